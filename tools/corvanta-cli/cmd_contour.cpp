// corvanta-cli contour FILE [--from S] [--to S] [--marking-lead N] [--db FILE] [--json] [--report OUT.rtf]
// [--visible-from S] [--visible-to S] [--print OUT.pdf]: contour analysis of a fragment of a .cardio
// recording as the analysis page runs it, and its printout as "Распечатать" prints it, in the interface
// language the window would take (its stored choice, else LANG).
#include "cli_command.h"
#include "cli_contour_page.h"
#include "cli_desktop_settings.h"
#include "cli_open_recording.h"

#include "app/app_paths.h"
#include "app/app_version.h"
#include "app/contour_controller.h"
#include "app/diagnosis_databases.h"
#include "contour/text_file.h"
#include "files/cardio_header.h"
#include "files/cardio_info.h"
#include "files/cardio_open.h"
#include "foundation/json.h"
#include "signal/bufproxy.h"
#include "signal/contouranalyzer.h"
#include "signal/filebuffer.h"
#include "signal/leads.h"
#include "signal/signalhost.h"

#include <QDateTime>
#include <QLocale>
#include <QPrinter>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

// The defaults shown in parentheses match runContour: --from "0", --to from plus kDefaultLength,
// and --marking-lead "11".
const char *const kUsage =
    "contour FILE [--from S (0)] [--to S (from + 10)] [--marking-lead N (11)] [--db FILE] [--json] [--report OUT.rtf]\n"
    "        [--visible-from S (from)] [--visible-to S (to)] [--print OUT.pdf]";

// What the analysis page offers as its marking lead.
constexpr int kMarkingLeads[] = {LeadI0, LeadI, LeadII, LeadIII, LeadAVR, LeadAVL, LeadAVF, LeadV};
// The page's steps: the fragment at 4 ms, the visible stretch at 10 ms.
constexpr double kLeadUnitsPerPixel = ContourGraphs::kLeadUnitsPerPixel;
// Fragment length in seconds when --to is missing. For example, --from 5 alone gives the fragment
// 5 s to 15 s after the first sample.
constexpr double kDefaultLength = 10;
constexpr double kVisibleUnitsPerPixel = ContourGraphs::kVisibleUnitsPerPixel;

// "DD.MM.YYYY", as the record's date field shows it; nothing for a record without a date.
MString DateText(double date)
{
    // The ISO text is expected to start YYYY-MM-DD. Characters 8–9, 5–6 and 0–3 are reordered into
    // day, month and year. A text shorter than ten characters gives an empty date instead of an
    // out-of-range substr.
    const std::string iso = CardioHasDate(date) ? CardioDateIso(date) : std::string();
    if (iso.size() < 10)
        return MString();
    return MString::FromUtf8(iso.substr(8, 2) + "." + iso.substr(5, 2) + "." + iso.substr(0, 4));
}

MString FromQ(const QString &text)
{
    // Hands over the QString's UTF-16 code units and their count, so characters outside the basic
    // plane pass through as their surrogate pairs.
    return MString(reinterpret_cast<const char16_t *>(text.utf16()), static_cast<size_t>(text.size()));
}

// The page of the fragment printed as "Распечатать" prints it: the graphs, then the report.
int PrintPage(const std::string &path, FileBuffer &record, const CardioOpenResult &info, double start, double end,
              int markingLead, const MString &rules, const SignalHost &host, const MString &helpFolder,
              const std::string &out, bool json)
{
    // gui is declared first, so it is destroyed last, after the page and the printer that depend
    // on it.
    CliGuiApplication gui;
    CliContourPage page(&host, helpFolder);
    // The look is set before Prepare, so the prepared graphs mark the chosen lead and carry the
    // recording's annotations.
    page.graphs.look.markingLead = markingLead;
    page.graphs.look.annotations = info.Header.Extra.Find(MVariant(kCardioAnnotationsKey));
    std::string why;
    // On failure, Prepare leaves its reason in why, and nothing is printed.
    if (!page.Prepare(record, info.Header.Name, info.HasChest, start, end, rules, why)) {
        std::fprintf(stderr, "contour: %s: %s\n", path.c_str(), why.c_str());
        return kCliFailed;
    }
    // The selection is read only after Prepare has built the graphs. Its x and width are in record
    // time and are turned into seconds from the first sample in the summary line.
    const G2dSelection s = page.graphs.Selection();
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(out));
    ContourPrintJob job;
    job.printer = &printer;
    job.graphs = &page.graphs;
    job.controller = &page.model.controller;
    job.report = &page.report;
    job.additions.patientName = info.Header.Name;
    job.additions.recordDate = DateText(info.Header.Date);
    job.additions.lowPassPreset = info.FilterIndex;
    job.additions.notes = info.Header.Notes;
    // The moment of printing, in the default locale's short date-time format.
    job.additions.currentDateTime = FromQ(QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat));
    job.additions.versionText = AppVersionText();
    job.additions.webAddress = MString(kMakerWebAddress);
    QString failed;
    // Zero pages counts as failure, with the printer's reason left in failed.
    const int pages = PrintContourAnalysis(job, failed);
    if (pages == 0) {
        std::fprintf(stderr, "contour: %s: %s\n", out.c_str(), failed.toStdString().c_str());
        return kCliFailed;
    }
    // A missing report does not stop the printout. The pages are already written, so it is only a
    // warning.
    if (!page.reportWhy.IsEmpty())
        std::fprintf(stderr, "contour: %s: no report: %s\n", path.c_str(), page.reportWhy.ToUtf8().c_str());
    // With --json, stdout holds the JSON alone.
    std::fprintf(json ? stderr : stdout, "%s: %d pages, fragment %.3f s to %.3f s\n", out.c_str(), pages,
                 s.x - record.FirstTime(),
                s.x + s.width - record.FirstTime());
    return kCliOk;
}

bool ParseNumber(const std::string &text, double &value)
{
    // The whole text must be one finite number. "1.5s", "inf" and "" are refused. Negative values
    // pass here, so --from -2 starts two seconds before the first sample.
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && ptr == text.data() + text.size() && std::isfinite(value);
}

bool ParseLead(const std::string &text, int &lead)
{
    // The lead must be a whole integer and also one of kMarkingLeads. Any other number is refused
    // as a usage error.
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), lead);
    if (ec != std::errc() || ptr != text.data() + text.size())
        return false;
    for (int allowed : kMarkingLeads)
        if (allowed == lead)
            return true;
    return false;
}

// What the rule base has to say goes to stderr, in the window's language.
class StderrHost : public SignalHost {
public:
    // app_ is a reference, so the Application must outlive the host. In runContour, app is
    // declared before host.
    explicit StderrHost(Application &app) : app_(app) {}
    // Every log line from the rule base or the controller goes to stderr with the command's
    // prefix, keeping stdout for results.
    void AddLogLine(const MString &text) override { std::fprintf(stderr, "contour: %s\n", text.ToUtf8().c_str()); }
    MString Translate(const MString &text) const override { return app_.Translate(text); }

private:
    Application &app_;
};

// Returns kCliFailed, so callers can write return Fail(...) in one step.
int Fail(const std::string &path, const std::string &why)
{
    std::fprintf(stderr, "contour: %s: %s\n", path.c_str(), why.c_str());
    return kCliFailed;
}

// Each entry becomes {"number", "text"}, in the order the evaluation returned them.
JsonValue EntriesJson(const std::vector<DiagnoseEntry> &entries)
{
    JsonValue list = JsonValue::MakeArray();
    for (const DiagnoseEntry &e : entries) {
        JsonValue item = JsonValue::MakeObject();
        item.Set("number", static_cast<int64_t>(e.number));
        item.Set("text", e.text.ToUtf8());
        list.Append(std::move(item));
    }
    return list;
}

// An empty list prints a single dash, so both headings always have at least one line under them.
void PrintEntries(const char *title, const std::vector<DiagnoseEntry> &entries)
{
    std::printf("%s:\n", title);
    if (entries.empty())
        std::printf("  -\n");
    for (const DiagnoseEntry &e : entries)
        std::printf("  %d. %s\n", e.number, e.text.ToUtf8().c_str());
}

int runContour(const CliArgs &input)
{
    // The copy is consumed option by option. Exactly one positional argument, the recording, must
    // remain.
    CliArgs args = input;
    const bool json = cliTakeFlag(args, "--json");
    // Text defaults go through the same parsers as given values, so "0" and "11" are checked like
    // user input.
    std::string fromText = "0", toText, leadText = "11", dbPath, reportPath;
    cliTakeOption(args, "--from", fromText);
    const bool haveTo = cliTakeOption(args, "--to", toText);
    cliTakeOption(args, "--marking-lead", leadText);
    const bool haveDb = cliTakeOption(args, "--db", dbPath);
    const bool haveReport = cliTakeOption(args, "--report", reportPath);
    std::string visibleFromText, visibleToText, printPath;
    const bool haveVisibleFrom = cliTakeOption(args, "--visible-from", visibleFromText);
    const bool haveVisibleTo = cliTakeOption(args, "--visible-to", visibleToText);
    const bool havePrint = cliTakeOption(args, "--print", printPath);
    double visibleFrom = 0, visibleTo = 0;
    double from = 0, to = 0;
    int markingLead = LeadI0;
    // The recording path must not start with '-', which catches a misspelt option left in args.
    // Options that take a file refuse an empty value.
    if (args.size() != 1 || args[0].empty() || args[0][0] == '-' || !ParseNumber(fromText, from) ||
        (haveTo && !ParseNumber(toText, to)) || !ParseLead(leadText, markingLead) || (haveDb && dbPath.empty()) ||
        (haveReport && reportPath.empty()) || (haveVisibleFrom && !ParseNumber(visibleFromText, visibleFrom)) ||
        (haveVisibleTo && !ParseNumber(visibleToText, visibleTo)) || (havePrint && printPath.empty()))
        return cliUsageError(kUsage);
    // Missing bounds are derived only after parsing. For example, --from 3 --to 8 with no visible
    // options gives a visible stretch of 3 s to 8 s.
    if (!haveTo)
        to = from + kDefaultLength;
    if (!haveVisibleFrom)
        visibleFrom = from;
    if (!haveVisibleTo)
        visibleTo = to;
    const std::string &path = args[0];

    FileBuffer record;
    CardioOpenResult info;
    if (!cliOpenRecording("contour", path, record, info))
        return kCliFailed;
    // The chest lead V can be marked only when the recording has a chest electrode. Otherwise
    // marking falls back to LeadI0 with a warning instead of failing.
    if (markingLead == LeadV && !info.HasChest) {
        std::fprintf(stderr, "contour: %s: no chest electrode in this recording; marking \"I @ 0°\" instead\n",
                     path.c_str());
        markingLead = LeadI0;
    }
    // Times on the command line count from the recording's first sample.
    const double start = record.FirstTime() + from;
    // end equal to start is refused too. For example, --from 5 --to 5 gives an empty fragment.
    const double end = record.FirstTime() + to;
    if (!(end > start))
        return Fail(path, "the fragment is empty (--to must lie after --from)");
    const double visibleStart = record.FirstTime() + visibleFrom;
    const double visibleEnd = record.FirstTime() + visibleTo;
    // The visible bounds are checked only for order. The code does not require them to contain the
    // fragment.
    if (!(visibleEnd > visibleStart))
        return Fail(path, "the visible stretch is empty (--visible-to must lie after --visible-from)");

    // The window's rules (the delivered base of its language with the user's over it), or a base
    // file given with --db, refused when it is not one.
    Application app(cliDesktopOptions());
    // The Application holds the window's state, which supplies the rule base paths and the help
    // folder used below.
    PrepareLikeWindow(app);
    StderrHost host(app);
    // rules reports through host, and host translates through app, so these three are declared in
    // this order and live until the function returns.
    DiagnosisDatabases rules(&host);
    MString rulesWhy;
    if (haveDb) {
        // An explicit --db file that cannot be imported ends the command with the import's reason.
        if (!rules.Import(MString::FromUtf8(dbPath), rulesWhy))
            return Fail(dbPath, "cannot read the rule base: " + rulesWhy.ToUtf8());
    } else {
        // LoadDelivered returns no status, so success is judged by the matrix holding at least one
        // diagnosis.
        rules.LoadDelivered(app.State().DefaultMindDbPath, app.State().UserMindDbPath);
        if (rules.Matrix().DiagnosisCount() < 1)
            return Fail(app.State().DefaultMindDbPath.ToUtf8(), "no diagnosis base could be read");
    }
    // matrix refers into rules, so rules must stay alive for as long as the controller uses it.
    CADiagnoseMatrix &matrix = rules.Matrix();

    ContourAnalyzer analyzer;
    AveragedComplex complex;
    ContourController controller(analyzer, complex, matrix);
    controller.SetHost(&host);
    controller.SetHasChestLead(info.HasChest);
    // The page's visible stretch holds the selected fragment (its heart rate is the page's); without
    // --visible-from and --visible-to they are the same.
    if (controller.AnalyseVisible(record, visibleStart, visibleEnd, kVisibleUnitsPerPixel) == 0)
        return Fail(path, "nothing to analyse between --from and --to");
    // The controller's results land in complex, which is read only after both analyses succeed.
    if (!controller.AnalyseFragment(record, start, end, kLeadUnitsPerPixel).built)
        return Fail(path, "no averaged complex could be built (too few samples or no heart rate)");

    // The parameter vector comes from this one state snapshot, and the diagnoses come from
    // evaluating that vector against the matrix.
    const ContourState state = complex.State();
    const bool valid = MarkersValid(state);
    const ParameterVector v = FormParameterVector(state);
    const DiagnoseResult result = matrix.Evaluate(v);

    if (haveReport) {
        const MString chestLabel = info.HasChest ? MString(u"V") : MString();
        std::string rtf;
        MString error;
        // If MakeReport fails, the file is not written. error holds the reason from whichever step
        // failed.
        if (!controller.MakeReport(app.State().HelpFolder, chestLabel, rtf, error) ||
            !WriteSmallFile(MString::FromUtf8(reportPath), rtf, error))
            return Fail(reportPath, error.ToUtf8());
    }

    if (havePrint) {
        // The printout's page reads the file the rules in force came from (a saved user base holds
        // them whole).
        const int printed =
            PrintPage(path, record, info, start, end, markingLead, rules.SourcePath(), host, app.State().HelpFolder,
                      printPath, json);
        // A failed printout ends the command before any results are printed.
        if (printed != kCliOk)
            return printed;
    }

    // Each description pairs a key and a caption with an index into v. JSON and text output both
    // walk this same list.
    const auto &descs = CAParamDescs();
    // The JSON branch returns early, so stdout holds the JSON alone.
    if (json) {
        JsonValue out = JsonValue::MakeObject();
        out.Set("heart_rate", complex.MeanHeartRate());
        out.Set("min_heart_rate", complex.MinHeartRate());
        out.Set("max_heart_rate", complex.MaxHeartRate());
        out.Set("axis", complex.AxisCopy());
        out.Set("averaged", controller.FragmentAveraged());
        out.Set("valid", valid);
        JsonValue absent = JsonValue::MakeArray();
        for (int w = 0; w < kWaveCount; ++w) {
            // Wave names are listed only for waves flagged absent in the state.
            if (state.absent[static_cast<size_t>(w)])
                absent.Append(MString(WaveName(w)).ToUtf8());
        }
        out.Set("absent", std::move(absent));
        JsonValue markers = JsonValue::MakeObject();
        for (int k = 0; k < kMarkerCount; ++k) {
            JsonValue m = JsonValue::MakeObject();
            // Each marker is keyed by its name and holds its sample index and time.
            m.Set("index", static_cast<int64_t>(complex.MarkerIndex(k)));
            m.Set("time", complex.MarkerTime(k));
            markers.Set(MString(MarkerName(k)).ToUtf8(), std::move(m));
        }
        out.Set("markers", std::move(markers));
        JsonValue parameters = JsonValue::MakeObject();
        for (const tCAPAramDesc &d : descs)
            parameters.Set(d.key.ToUtf8(), v[static_cast<size_t>(d.index)]);
        out.Set("parameters", std::move(parameters));
        out.Set("diseases", EntriesJson(result.diseases));
        out.Set("explanations", EntriesJson(result.explanations));
        // Written with an indent of 2.
        std::printf("%s\n", JsonWrite(out, 2).c_str());
        return kCliOk;
    }

    std::printf("%s\n", controller.ComplexText(false).ToUtf8().c_str());
    std::printf("beats %s; markers %s\n", controller.FragmentAveraged() ? "averaged" : "not averaged (irregular rhythm)",
                valid ? "valid" : "not valid (too complex a form for automatic analysis)");
    std::string absent;
    for (int w = 0; w < kWaveCount; ++w) {
        if (state.absent[static_cast<size_t>(w)])
            absent += (absent.empty() ? "" : ", ") + MString(WaveName(w)).ToUtf8();
    }
    if (!absent.empty())
        std::printf("waves not found: %s (the parameters measured on them are left at 0)\n", absent.c_str());
    std::printf("marking lead: %s\n", LeadShortName(markingLead, nullptr).ToUtf8().c_str());
    // Marker indices are positions in the marking lead's window channel.
    const std::vector<double> &lead = complex.WindowChannel(markingLead);
    for (int k = 0; k < kMarkerCount; ++k) {
        const int32_t index = complex.MarkerIndex(k);
        // An index outside the channel, such as a negative one, prints 0 mV instead of reading out
        // of range.
        const double value = index >= 0 && static_cast<size_t>(index) < lead.size() ? lead[static_cast<size_t>(index)] : 0;
        std::printf("  %-2s %4d  %8.4f s  %8.4f mV\n", MString(MarkerName(k)).ToUtf8().c_str(), index,
                    complex.MarkerTime(k), value);
    }
    // Captions go through the host, so they appear in the window's language. Values use the same
    // number text as JSON.
    for (const tCAPAramDesc &d : descs)
        std::printf("%s: %s\n", host.Translate(d.caption).ToUtf8().c_str(),
                    JsonRealText(v[static_cast<size_t>(d.index)]).c_str());
    PrintEntries("diseases", result.diseases);
    PrintEntries("explanations", result.explanations);
    return kCliOk;
}

// Registers the command under its name with its usage text.
const CliCommand command("contour", kUsage, runContour);

} // namespace
