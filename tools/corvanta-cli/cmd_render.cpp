// corvanta-cli render FILE (--png OUT | --pdf OUT) [...]: the cardiogram page of a recording as a
// picture (the page that starts at --start, as the window would show it) or as the printed run of
// A4 landscape pages starting there; with --page hrv, the HRV page of the fragment from --start as
// the window draws it (the same widgets, off screen); with --page contour, the contour page's four
// areas for the fragment [--from, --to] as its picture is saved from the window.
#include "cli_command.h"
#include "cli_contour_page.h"

#include "app/app_paths.h"
#include "app/hrv_controller.h"
#include "files/cardio_header.h"
#include "files/cardio_info.h"
#include "forms/hrv_page.h"
#include "graph/cardiogram_print.h"
#include "hrv/var_analyzer.h"
#include "signal/bufproxy.h"
#include "signal/leads.h"

#include <QApplication>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Usage text listing the three page kinds and the options each accepts.
const char *const kUsage =
    "render FILE (--png OUT | --pdf OUT) [--page cardiogram] [--start S] [--speed MM_S] [--gain MM_MV] [--leads MASK] "
    "[--dpi N] [--minutes M] [--seconds S]\n"
    "       render FILE --page hrv --png OUT [--start S] [--length S (300)] [--animal]\n"
    "       render FILE --page contour --png OUT [--from S (0)] [--to S (from + 10)] [--db FILE]";

// The HRV page's picture, as large as the window's page at its design size.
constexpr int kHrvPictureWidth = 1100;
// Height of the off-screen HRV page, paired with kHrvPictureWidth.
constexpr int kHrvPictureHeight = 640;

// Default resolution for a PNG when --dpi is not given.
constexpr int kPictureDpi = 96;
// Default resolution for the PDF when --dpi is not given.
constexpr int kPrintDpi = 300;
// Margin on each side of the A4 landscape page, in millimetres.
constexpr double kMarginMm = 10;

// The whole string must be consumed, so "12.5x" fails; infinities and NaN fail too. out is changed
// only on success.
bool ParseNumber(const std::string &text, double lo, double hi, double &out)
{
    if (text.empty())
        return false;
    char *end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(v) || v < lo || v > hi)
        return false;
    out = v;
    return true;
}

// Base 0 accepts decimal, 0x hex and also octal for a leading 0, so "010" is 8. An overflow clamps
// to LONG_MAX or LONG_MIN, which the range check then rejects.
bool ParseInt(const std::string &text, long lo, long hi, long &out)
{
    if (text.empty())
        return false;
    char *end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 0); // decimal, or 0x… for masks
    if (end != text.c_str() + text.size() || v < lo || v > hi)
        return false;
    out = v;
    return true;
}

// "DD.MM.YYYY", as the record's date field shows it; nothing for a record without a date.
MString DateText(double date)
{
    const std::string iso = CardioHasDate(date) ? CardioDateIso(date) : std::string();
    // Rearranges the ISO form "YYYY-MM-DD..." by substrings into "DD.MM.YYYY". Text shorter than
    // ten characters, including the empty string for a dateless record, gives nothing.
    if (iso.size() < 10)
        return MString();
    return MString::FromUtf8(iso.substr(8, 2) + "." + iso.substr(5, 2) + "." + iso.substr(0, 4));
}

// Everything parsed from the command line. from, to, db and toGiven apply only to the contour
// page; animal and length only to the HRV page.
struct RenderOptions {
    std::string file, png, pdf;
    bool hrv = false;
    bool contour = false;
    double from = 0, to = 0;
    bool toGiven = false;
    std::string db;
    bool animal = false;
    double length = VarAnalyzer::kDefaultAnalysisLength;
    double start = 0;
    // Defaults: 25 mm/s, 10 mm/mV and lead mask 1923. A dpi of 0 means kPictureDpi for a PNG and
    // kPrintDpi for a PDF.
    long speed = 25, gain = 10, leads = 1923, dpi = 0;
    bool timeGiven = false;
    // Print length in seconds, used only when timeGiven is set.
    double seconds = 0;
};

// Builds the HRV page off screen at its design size and processes events so it is laid out. It
// then sets the record and the fragment start, lets PageShow run, processes events again and grabs
// the widget.
int RenderHrv(const RenderOptions &o, FileBuffer &record)
{
    CliGuiApplication gui;
    HrvController hrv;
    hrv.SetHuman(!o.animal);
    hrv.SetAnalysisLength(o.length);
    const MString norms = DefaultLanguageDataPaths().HrvNorms;
    // A missing rule base is not fatal: the picture is still made, with an empty conclusion.
    if (!hrv.LoadNorms(norms))
        std::fprintf(stderr, "render: %s: no rule base; the conclusion stays empty\n", norms.ToUtf8().c_str());
    TVsrPage page(hrv);
    page.setAttribute(Qt::WA_DontShowOnScreen);
    page.resize(kHrvPictureWidth, kHrvPictureHeight);
    page.show();
    QApplication::processEvents();
    // In animal mode the controller is told twice: once through SetHuman before the page is built,
    // and once through PatientKindChanged after it is shown.
    if (o.animal)
        hrv.PatientKindChanged(false, false);
    // With a first sample at 12.7 s and --start 30, the fragment starts at trunc(42.7) = 42.
    hrv.SetRecord(&record);
    // Times on the command line count from the recording's first sample, whole seconds as the
    // page's slider moves.
    hrv.SetFragmentStart(static_cast<int>(std::trunc(record.FirstTime() + o.start)));
    hrv.PageShow();
    QApplication::processEvents();
    const QImage picture = page.grab().toImage();
    if (picture.isNull() || !picture.save(QString::fromStdString(o.png), "PNG")) {
        std::fprintf(stderr, "render: cannot write %s\n", o.png.c_str());
        return kCliFailed;
    }
    // Reports the stretch the analyzer last analysed and its interval count, not the requested
    // start and length.
    const RPeakStretch &stretch = hrv.Analyzer().LastStretch();
    std::printf("%s: %dx%d, HRV of %.2f s to %.2f s, %d intervals\n", o.png.c_str(), picture.width(),
                picture.height(), stretch.start, stretch.end, hrv.Analyzer().Core().IntervalCount());
    return kCliOk;
}

// Reads the header first for name, date, filter and chest lead, then opens the samples with the
// view's window sizes. It fails before any drawing when either step fails or the record holds no
// samples.
int Render(const RenderOptions &o)
{
    const MString path = MString::FromUtf8(o.file);
    CardioInfo info;
    MString why;
    if (!ReadCardioInfo(path, info, why)) {
        std::fprintf(stderr, "render: %s: %s\n", o.file.c_str(), why.ToUtf8().c_str());
        return kCliFailed;
    }
    FileBuffer record;
    // Open and HasFile must both succeed before samples are used.
    if (!record.Open(BufProxy::kViewWindowBytes, BufProxy::kViewChannels, path, false) || !record.HasFile()) {
        std::fprintf(stderr, "render: %s: cannot read the samples\n", o.file.c_str());
        return kCliFailed;
    }
    // Written as a negation so NaN times also count as empty.
    if (!(record.LastTime() > record.FirstTime())) {
        std::fprintf(stderr, "render: %s: the recording holds no samples\n", o.file.c_str());
        return kCliFailed;
    }

    if (o.hrv)
        return RenderHrv(o, record);
    if (o.contour) {
        CliGuiApplication gui;
        CliContourPage page;
        // --from and --to count from the first sample, and --to defaults to from + 10; e.g. --from
        // 5 alone selects 5 s to 15 s past the first sample.
        const double start = record.FirstTime() + o.from;
        const double end = record.FirstTime() + (o.toGiven ? o.to : o.from + 10);
        const MString rules = o.db.empty() ? DefaultLanguageDataPaths().DiagnosisDb : MString::FromUtf8(o.db);
        // Annotations stored in the header's Extra map are handed to the contour graphs for
        // drawing.
        page.graphs.look.annotations = info.Header.Extra.Find(MVariant(kCardioAnnotationsKey));
        std::string why;
        // The empty-range check comes first so Prepare never gets end <= start. An empty why falls
        // back to a generic message; this why shadows the MString one above.
        if (!(end > start) || !page.Prepare(record, info.Header.Name, info.HasChest, start, end, rules, why)) {
            std::fprintf(stderr, "render: %s: %s\n", o.file.c_str(), why.empty() ? "the fragment is empty" : why.c_str());
            return kCliFailed;
        }
        // The selection is read after Prepare, and its bounds are printed relative to the first
        // sample, which may differ from the requested from and to.
        const G2dSelection s = page.graphs.Selection();
        const QImage picture = ContourPicture(page.graphs, CliContourPage::kScreenDpi, {});
        if (picture.isNull() || !picture.save(QString::fromStdString(o.png), "PNG")) {
            std::fprintf(stderr, "render: cannot write %s\n", o.png.c_str());
            return kCliFailed;
        }
        std::printf("%s: %dx%d, fragment %.3f s to %.3f s\n", o.png.c_str(), picture.width(), picture.height(),
                    s.x - record.FirstTime(), s.x + s.width - record.FirstTime());
        return kCliOk;
    }

    CliGuiApplication gui;
    G2dGraph graph;
    CardiogramView view(graph);
    VarAnalyzer rateAnalyzer;
    // The cardiogram view gets its heart rate through this callback, run by its own VarAnalyzer
    // with false as the last argument.
    view.heartRate = [&rateAnalyzer](RecordSource &source, double from, double length) {
        return rateAnalyzer.Analyze(source, from, length, false);
    };
    view.SetRecord(&record);
    view.settings.speed = static_cast<int>(o.speed);
    view.settings.gain = static_cast<int>(o.gain);
    view.settings.hasChestLead = info.HasChest;
    view.settings.leadsMask = static_cast<uint32_t>(o.leads);
    view.record = {info.Header.Name, DateText(info.Header.Date), info.FilterIndex};
    CardiogramOutput output(view);

    if (!o.png.empty()) {
        // For a PNG, the view is rebuilt and given the fixed picture rectangle at the chosen dpi
        // before Picture draws from --start.
        const int dpi = o.dpi > 0 ? static_cast<int>(o.dpi) : kPictureDpi;
        view.RebuildView();
        view.ApplyGeometry(G2dTarget(), dpi, QRect(0, 0, CardiogramOutput::kPictureWidth, CardiogramOutput::kPictureHeight));
        const QImage picture = output.Picture(dpi, o.start);
        if (picture.isNull() || !picture.save(QString::fromStdString(o.png), "PNG")) {
            std::fprintf(stderr, "render: cannot write %s\n", o.png.c_str());
            return kCliFailed;
        }
        // Reports the visible span and its start, taken as the display clock minus that span.
        std::printf("%s: %dx%d, %.2f s from %.2f s\n", o.png.c_str(), picture.width(), picture.height(),
                    graph.VisibleSpan(), view.DisplayClock() - graph.VisibleSpan());
        return kCliOk;
    }

    const int dpi = o.dpi > 0 ? static_cast<int>(o.dpi) : kPrintDpi;
    QPdfWriter writer(QString::fromStdString(o.pdf));
    writer.setTitle(QStringLiteral("Кардиограмма"));
    writer.setCreator(QStringLiteral("corvanta-cli"));
    writer.setResolution(dpi);
    // A4 landscape with equal margins given in millimetres; the view's geometry below uses the
    // writer's own width and height.
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                                     QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm), QPageLayout::Millimeter));
    // Geometry uses PrinterResolution of the writer rather than dpi directly.
    const int resolution = PrinterResolution(writer);
    view.RebuildView();
    view.ApplyGeometry(G2dTarget(), resolution, QRect(0, 0, writer.width(), writer.height()));
    const double first = record.FirstTime(), last = record.LastTime();
    // Without --minutes or --seconds, printing runs to the end of the record from the later of
    // --start and the first sample; e.g. first 0, last 600 and --start 120 give 480 s.
    const double seconds = o.timeGiven ? o.seconds : last - std::max(o.start, first);
    const CardiogramPrintPlan plan =
        PlanPrintFrom(o.start, first, last, PrintableWidthMm(writer, resolution), o.speed, seconds);
    QPainter painter;
    if (!painter.begin(&writer)) {
        std::fprintf(stderr, "render: cannot write %s\n", o.pdf.c_str());
        return kCliFailed;
    }
    // The progress callback reports each page on stderr and always returns true.
    const int pages = output.PrintPages(writer, painter, resolution, plan, [](int page) {
        std::fprintf(stderr, "render: page %d\n", page);
        return true;
    });
    // painter.end is checked before the page count, so a failed write is reported even when no
    // pages were made.
    if (!painter.end()) {
        std::fprintf(stderr, "render: cannot write %s\n", o.pdf.c_str());
        return kCliFailed;
    }
    if (pages == 0) {
        std::fprintf(stderr, "render: no time to print from %.2f s\n", o.start);
        return kCliFailed;
    }
    std::printf("%s: %d pages, %.2f s a page, %.2f s to %.2f s\n", o.pdf.c_str(), pages, plan.secondsPerPage,
                plan.start, plan.end);
    return kCliOk;
}

// Takes options out in turn and validates each against the page kind. The single remaining
// argument is the recording.
int runRender(const CliArgs &input)
{
    CliArgs args = input;
    RenderOptions o;
    std::string value;
    const bool png = cliTakeOption(args, "--png", o.png);
    const bool pdf = cliTakeOption(args, "--pdf", o.pdf);
    // Exactly one of --png and --pdf must be given, with a non-empty path.
    if (png == pdf || (png && o.png.empty()) || (pdf && o.pdf.empty()))
        return cliUsageError(kUsage);
    if (cliTakeOption(args, "--page", value)) {
        if (value == "hrv")
            o.hrv = true;
        else if (value == "contour")
            o.contour = true;
        else if (value != "cardiogram")
            return cliUsageError(kUsage);
    }
    o.animal = cliTakeFlag(args, "--animal");
    // --length is allowed only for the HRV page, from 5 s to one day.
    if (cliTakeOption(args, "--length", value) && (!o.hrv || !ParseNumber(value, 5, 24 * 3600, o.length)))
        return cliUsageError(kUsage);
    // The HRV and contour pages produce only PNG, and --animal belongs to the HRV page.
    if ((o.hrv && pdf) || (o.animal && !o.hrv) || (o.contour && pdf))
        return cliUsageError(kUsage);
    const bool fromGiven = cliTakeOption(args, "--from", value);
    if (fromGiven && (!o.contour || !ParseNumber(value, 0, 1e9, o.from)))
        return cliUsageError(kUsage);
    o.toGiven = cliTakeOption(args, "--to", value);
    if (o.toGiven && (!o.contour || !ParseNumber(value, 0, 1e9, o.to)))
        return cliUsageError(kUsage);
    if (cliTakeOption(args, "--db", o.db) && (!o.contour || o.db.empty()))
        return cliUsageError(kUsage);
    // --start may be negative and applies to every page except contour.
    if (cliTakeOption(args, "--start", value) && !ParseNumber(value, -1e9, 1e9, o.start))
        return cliUsageError(kUsage);
    if (cliTakeOption(args, "--speed", value) && !ParseInt(value, 5, 200, o.speed))
        return cliUsageError(kUsage);
    if (cliTakeOption(args, "--gain", value) && !ParseInt(value, 5, 100, o.gain))
        return cliUsageError(kUsage);
    // The lead mask is limited to 15 bits, up to 0x7FFF.
    if (cliTakeOption(args, "--leads", value) && !ParseInt(value, 0, 0x7FFF, o.leads))
        return cliUsageError(kUsage);
    if (cliTakeOption(args, "--dpi", value) && !ParseInt(value, 20, 1200, o.dpi))
        return cliUsageError(kUsage);
    double minutes = 0, seconds = 0;
    if (cliTakeOption(args, "--minutes", value)) {
        if (!ParseNumber(value, 0, 24 * 60, minutes))
            return cliUsageError(kUsage);
        o.timeGiven = true;
    }
    if (cliTakeOption(args, "--seconds", value)) {
        if (!ParseNumber(value, 0, 24 * 3600, seconds))
            return cliUsageError(kUsage);
        o.timeGiven = true;
    }
    // Minutes and seconds add, e.g. --minutes 2 --seconds 30 gives 150 s. Either option alone sets
    // timeGiven, even with a value of 0.
    o.seconds = 60 * minutes + seconds;
    if (args.size() != 1 || args[0].empty() || args[0][0] == '-')
        return cliUsageError(kUsage);
    o.file = args[0];
    return Render(o);
}

const CliCommand command("render", kUsage, runRender);

} // namespace
