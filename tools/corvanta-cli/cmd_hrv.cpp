// corvanta-cli hrv --rr FILE [--beat-times] [--start S] [--length S] [--json]: heart-rate variability
// of an R-R series exported by a chest strap or Holter software.
#include "cli_command.h"

#include "foundation/fileutils.h"
#include "foundation/json.h"
#include "foundation/mfilestream.h"
#include "hrv/hrv_indices.h"
#include "hrv/rr_series.h"
#include "hrv/variability_core.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

const char *const kUsage = "hrv --rr FILE [--beat-times] [--start S] [--length S (300)] [--json]";

// R-R exports are small; a file beyond this is not one.
constexpr int64_t kMaxRRFileBytes = int64_t{64} << 20;

bool ReadTextFile(const std::string &path, std::string &out, std::string &why)
{
    FileHandle file(OpenForReading(MString::FromUtf8(path)));
    if (!file) {
        why = "cannot open the file";
        return false;
    }
    MFileStream stream;
    if (!stream.Attach(file.Get(), true)) {
        why = "cannot read the file";
        return false;
    }
    const int64_t size = stream.GetSize();
    if (size < 0 || size > kMaxRRFileBytes) {
        why = size < 0 ? "cannot size the file" : "larger than " + std::to_string(kMaxRRFileBytes) + " bytes";
        stream.Detach();
        return false;
    }
    out.resize(static_cast<size_t>(size));
    const int64_t got = size > 0 ? stream.Read(out.data(), size) : 0;
    stream.Detach();
    if (got != size) {
        why = "short read";
        return false;
    }
    return true;
}

bool ParseSeconds(const std::string &text, double &value)
{
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && ptr == text.data() + text.size() && std::isfinite(value) && value >= 0;
}

JsonValue ResultJson(const MVariant &v)
{
    if (v.Kind() == vkInt)
        return JsonValue(static_cast<int64_t>(v.AsInt()));
    return JsonValue(v.AsReal());
}

int runHrv(const CliArgs &input)
{
    CliArgs args = input;
    const bool json = cliTakeFlag(args, "--json");
    const bool beatTimes = cliTakeFlag(args, "--beat-times");
    std::string rrPath, startText = "0", lengthText = "300";
    const bool haveRR = cliTakeOption(args, "--rr", rrPath);
    cliTakeOption(args, "--start", startText);
    cliTakeOption(args, "--length", lengthText);
    double start = 0, length = 0;
    if (!haveRR || !args.empty() || rrPath.empty() || !ParseSeconds(startText, start) ||
        !ParseSeconds(lengthText, length))
        return cliUsageError(kUsage);

    std::string text, why;
    RRParseResult parsed;
    if (!ReadTextFile(rrPath, text, why) || !ParseRRText(text, beatTimes, parsed, why)) {
        std::fprintf(stderr, "hrv: %s: %s\n", rrPath.c_str(), why.c_str());
        return kCliFailed;
    }
    const std::vector<RRInterval> stretch = SelectRRStretch(parsed.intervals, start, length);

    VariabilityCore core;
    double sum = 0;
    for (const RRInterval &r : stretch) {
        sum += r.rr;
        core.AddInterval(r.time, 60.0 / r.rr, VariabilityCore::kAnalysisEntries);
    }
    const double mean = stretch.empty() ? 0 : sum / static_cast<double>(stretch.size());
    const double heartRate = mean > 4 || mean < 0.1 ? 0 : 60 / mean;
    core.Calculate(0, core.IntervalCount());

    size_t indexCount = 0;
    const HrvIndexText *table = hrv::IndexTable(indexCount);
    if (json) {
        JsonValue out = JsonValue::MakeObject();
        out.Set("heart_rate", heartRate);
        out.Set("dropped", static_cast<int64_t>(parsed.dropped));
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
        for (size_t i = 0; i < indexCount; ++i)
            if (const MVarArray *entry = core.Results().Find(MVariant(table[i].name)))
                if (const MVarArray *val = entry->Find(MVariant("Val")))
                    results.Set(table[i].name, ResultJson(val->Value));
        out.Set("results", std::move(results));
        std::printf("%s\n", JsonWrite(out, 2).c_str());
        return kCliOk;
    }
    std::printf("heart rate: %s\nintervals: %d (%zu dropped outside 0.1-4 s)\n", JsonRealText(heartRate).c_str(),
                core.IntervalCount(), parsed.dropped);
    if (core.Results().ChildCount() == 0)
        std::printf("too few intervals for the indices (at least 11)\n");
    for (size_t i = 0; i < indexCount; ++i)
        if (const MVarArray *entry = core.Results().Find(MVariant(table[i].name)))
            if (const MVarArray *val = entry->Find(MVariant("Val")))
                std::printf("%s: %s\n", table[i].name, JsonWrite(ResultJson(val->Value)).c_str());
    return kCliOk;
}

const CliCommand command("hrv", kUsage, runHrv);

} // namespace
