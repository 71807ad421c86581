// corvanta-cli hrv: heart-rate variability of a stretch of a .cardio recording, as the HRV page
// runs it, or of an R-R series exported by a chest strap or Holter software; and the build of the
// delivered rule base VHR.ddb from its readable source.
#include "cli_command.h"
#include "cli_open_recording.h"

#include "app/app_paths.h"
#include "app/hrv_controller.h"
#include "files/cardio_open.h"
#include "foundation/fileutils.h"
#include "foundation/json.h"
#include "hrv/hrv_charts.h"
#include "hrv/hrv_indices.h"
#include "hrv/hrv_rule_source.h"
#include "hrv/var_analyzer.h"
#include "signal/filebuffer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

// Three forms: a recording, an R-R series with --rr, or a rule build with --build-rules.
const char *const kUsage = "hrv FILE [--start S] [--length S (300)] [--animal] [--rules FILE] [--json]\n"
                           "       hrv --rr FILE [--beat-times] [--start S] [--length S] [--animal] [--rules FILE] "
                           "[--json]\n"
                           "       hrv --build-rules SOURCE OUT";

// R-R exports and rule sources are small; a file beyond this is not one.
constexpr int64_t kMaxTextFileBytes = int64_t{64} << 20;

// Files larger than kMaxTextFileBytes (64 MiB) are refused by ReadFileText, with the reason in
// why.
bool ReadTextFile(const std::string &path, std::string &out, std::string &why)
{
    return ReadFileText(MString::FromUtf8(path), kMaxTextFileBytes, out, why);
}

bool ParseSeconds(const std::string &text, double &value)
{
    // The whole text must be a finite number of at least 0 seconds.
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && ptr == text.data() + text.size() && std::isfinite(value) && value >= 0;
}

// Integer results stay integers in JSON. Every other kind goes through AsReal.
JsonValue ResultJson(const MVariant &v)
{
    if (v.Kind() == vkInt)
        return JsonValue(static_cast<int64_t>(v.AsInt()));
    return JsonValue(v.AsReal());
}

// Each chart point becomes a two-element array [x, y].
JsonValue PointsJson(const std::vector<HrvChartPoint> &points)
{
    JsonValue array = JsonValue::MakeArray();
    for (const HrvChartPoint &p : points) {
        JsonValue pair = JsonValue::MakeArray();
        pair.Append(p.x);
        pair.Append(p.y);
        array.Append(std::move(pair));
    }
    return array;
}

// The memo texts break lines with CR LF; a terminal wants LF.
std::string TerminalText(const MString &text)
{
    std::string s = text.ToUtf8();
    // Removing every CR turns CR LF into LF. A lone CR is removed as well.
    s.erase(std::remove(s.begin(), s.end(), '\r'), s.end());
    return s;
}

// Reads the readable source, parses it into rules and saves them. A read or parse failure reports
// the reason; a save failure reports only the path.
int BuildRules(const std::string &source, const std::string &out)
{
    std::string text, why;
    MVarArray rules;
    if (!ReadTextFile(source, text, why) || !ParseHrvRuleSource(text, rules, why)) {
        std::fprintf(stderr, "hrv: %s: %s\n", source.c_str(), why.c_str());
        return kCliFailed;
    }
    if (!rules.SaveToFile(MString::FromUtf8(out))) {
        std::fprintf(stderr, "hrv: cannot write %s\n", out.c_str());
        return kCliFailed;
    }
    std::printf("%d rules written to %s\n", rules.ChildCount(), out.c_str());
    return kCliOk;
}

// Options shared by both analyses. human is true unless --animal is given.
struct Request {
    bool json = false;
    bool human = true;
    double start = 0;
    // runHrv always overwrites length from --length or its text default "300".
    double length = VarAnalyzer::kDefaultAnalysisLength;
};

// extra carries what differs between the two inputs: the dropped count for a series, or the
// analysed start and end for a recording. It is merged into the top level of the output.
void Print(const VarAnalyzer &analyzer, double heartRate, const Request &request, JsonValue extra)
{
    const VariabilityCore &core = analyzer.Core();
    size_t indexCount = 0;
    // The index table fixes which results are reported and in what order.
    const HrvIndexText *table = hrv::IndexTable(indexCount);
    if (request.json) {
        JsonValue out = JsonValue::MakeObject();
        out.Set("heart_rate", heartRate);
        for (const auto &[name, value] : extra.Members())
            out.Set(name, value);
        JsonValue intervals = JsonValue::MakeArray();
        for (int i = 0; i < core.IntervalCount(); ++i) {
            const VHRData d = core.IntervalAt(i);
            JsonValue item = JsonValue::MakeObject();
            item.Set("time", static_cast<double>(d.Time));
            item.Set("rr", static_cast<double>(d.RR));
            intervals.Append(std::move(item));
        }
        out.Set("intervals", std::move(intervals));
        JsonValue results = JsonValue::MakeObject();
        // An index is reported only if the results hold an entry for it with a Val child. Others
        // are skipped without a message.
        for (size_t i = 0; i < indexCount; ++i)
            if (const MVarArray *entry = core.Results().Find(MVariant(table[i].name)))
                if (const MVarArray *val = entry->Find(MVariant("Val")))
                    results.Set(table[i].name, ResultJson(val->Value));
        out.Set("results", std::move(results));
        out.Set("conclusion", analyzer.Conclusion().ToUtf8());
        out.Set("short_report", analyzer.ShortReport().ToUtf8());
        out.Set("full_report", analyzer.FullReport().ToUtf8());
        // The charts are built from the same core, with the human flag passed to BuildHrvCharts.
        const HrvCharts charts = BuildHrvCharts(core, request.human);
        out.Set("rhythmogram", PointsJson(charts.rhythmogram));
        out.Set("scattergram", PointsJson(charts.scattergram));
        out.Set("histogram", PointsJson(charts.histogram));
        out.Set("density", PointsJson(charts.density));
        std::printf("%s\n", JsonWrite(out, 2).c_str());
        return;
    }
    std::printf("heart rate: %s\nintervals: %d\n", JsonRealText(heartRate).c_str(), core.IntervalCount());
    for (const auto &[name, value] : extra.Members())
        std::printf("%s: %s\n", name.c_str(), JsonWrite(value).c_str());
    // An empty result set prints the hint instead of the indices.
    if (core.Results().ChildCount() == 0)
        std::printf("too few intervals for the indices (at least 11)\n");
    for (size_t i = 0; i < indexCount; ++i)
        if (const MVarArray *entry = core.Results().Find(MVariant(table[i].name)))
            if (const MVarArray *val = entry->Find(MVariant("Val")))
                std::printf("%s: %s\n", table[i].name, JsonWrite(ResultJson(val->Value)).c_str());
    std::printf("\n%s\n\n%s\n", TerminalText(analyzer.ShortReport()).c_str(),
                TerminalText(analyzer.FullReport()).c_str());
}

int AnalyseSeries(HrvController &hrv, const std::string &path, bool beatTimes, const Request &request)
{
    std::string why;
    HrvController::SeriesOutcome outcome;
    // The series is read and analysed from request.start. On failure the controller's reason is
    // printed.
    if (!hrv.AnalyseSeries(MString::FromUtf8(path), beatTimes, request.start, outcome, why)) {
        std::fprintf(stderr, "hrv: %s: %s\n", path.c_str(), why.c_str());
        return kCliFailed;
    }
    JsonValue extra = JsonValue::MakeObject();
    extra.Set("dropped", static_cast<int64_t>(outcome.dropped));
    Print(hrv.Analyzer(), outcome.heartRate, request, std::move(extra));
    return kCliOk;
}

int AnalyseRecord(HrvController &hrv, const std::string &path, const Request &request)
{
    const VarAnalyzer &analyzer = hrv.Analyzer();
    FileBuffer buffer;
    CardioOpenResult opened;
    if (!cliOpenRecording("hrv", path, buffer, opened))
        return kCliFailed;
    // The stretch actually analysed is read back from the analyzer, not taken from the request.
    const double heartRate = hrv.AnalyseRecord(buffer, request.start);
    const RPeakStretch &stretch = analyzer.LastStretch();
    // Nothing in the asked stretch: the work cannot be done, as for every other command.
    if (stretch.end - stretch.start < RPeakDetector::kShortestStretch) {
        std::fprintf(stderr, "hrv: %s: the recording runs from %s s to %s s; the asked stretch holds less than %g s, "
                             "nothing was analysed\n",
                     path.c_str(), JsonRealText(buffer.FirstTime()).c_str(), JsonRealText(buffer.LastTime()).c_str(),
                     RPeakDetector::kShortestStretch);
        return kCliFailed;
    }
    JsonValue extra = JsonValue::MakeObject();
    extra.Set("start", stretch.start);
    extra.Set("end", stretch.end);
    Print(analyzer, heartRate, request, std::move(extra));
    return kCliOk;
}

int runHrv(const CliArgs &input)
{
    CliArgs args = input;
    std::string buildSource;
    // --build-rules is handled first and alone. OUT must be the only argument left, so any other
    // option makes it a usage error.
    if (cliTakeOption(args, "--build-rules", buildSource)) {
        if (args.size() != 1 || buildSource.empty())
            return cliUsageError(kUsage);
        return BuildRules(buildSource, args[0]);
    }

    Request request;
    request.json = cliTakeFlag(args, "--json");
    request.human = !cliTakeFlag(args, "--animal");
    const bool beatTimes = cliTakeFlag(args, "--beat-times");
    std::string rrPath, rulesPath, startText = "0", lengthText = "300";
    const bool haveRR = cliTakeOption(args, "--rr", rrPath);
    const bool haveRules = cliTakeOption(args, "--rules", rulesPath);
    cliTakeOption(args, "--start", startText);
    cliTakeOption(args, "--length", lengthText);
    // Both texts go through ParseSeconds, so the defaults "0" and "300" are checked like user
    // input.
    if (!ParseSeconds(startText, request.start) || !ParseSeconds(lengthText, request.length) ||
        (haveRules && rulesPath.empty()))
        return cliUsageError(kUsage);
    std::string recordPath;
    // --rr excludes a recording argument. --beat-times is accepted only together with --rr.
    if (haveRR) {
        if (!args.empty() || rrPath.empty())
            return cliUsageError(kUsage);
    } else {
        if (args.size() != 1 || args[0].empty() || args[0][0] == '-' || beatTimes)
            return cliUsageError(kUsage);
        recordPath = args[0];
    }

    HrvController hrv;
    hrv.SetHuman(request.human);
    hrv.SetAnalysisLength(request.length);
    // Without --rules, the norms come from the default language data's HRV norms path.
    const MString rules = haveRules ? MString::FromUtf8(rulesPath) : DefaultLanguageDataPaths().HrvNorms;
    // An explicit --rules that cannot be read is fatal. A missing default base only warns, and the
    // analysis goes on with an empty conclusion.
    if (!hrv.LoadNorms(rules)) {
        if (haveRules) {
            std::fprintf(stderr, "hrv: %s: cannot read the rules\n", rulesPath.c_str());
            return kCliFailed;
        }
        std::fprintf(stderr, "hrv: %s: no rule base; the conclusion stays empty\n", rules.ToUtf8().c_str());
    }
    return haveRR ? AnalyseSeries(hrv, rrPath, beatTimes, request) : AnalyseRecord(hrv, recordPath, request);
}

const CliCommand command("hrv", kUsage, runHrv);

} // namespace
