/*
 * Ties the HRV page to its VarAnalyzer. The page's show, slider and refresh calls keep a fragment
 * start clamped to the record's whole seconds. When that start moves, they rerun the analysis and
 * push charts and reports through HrvPageUi. An R-R file takes a parallel path: it fills the
 * analyser's core series directly and reports as a record would. rangeFirst_ and rangeLast_
 * remember what the slider was last given, so a refresh resets it only when the record's span
 * changes.
 */
#include "app/hrv_controller.h"

#include "foundation/fileutils.h"
#include "hrv/rr_series.h"
#include "signal/recordsource.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <vector>

namespace {
// R-R exports are small; a file beyond this is not one.
constexpr int64_t kMaxSeriesFileBytes = int64_t{64} << 20;

// Whole seconds of a record time, kept inside an int.
int WholeSeconds(double t)
{
    // NaN or infinite times give 0; other times truncate toward zero, so -2.7 gives -2, and are
    // clamped to the int range.
    if (!std::isfinite(t))
        return 0;
    const double limit = static_cast<double>(std::numeric_limits<int>::max());
    return static_cast<int>(std::clamp(std::trunc(t), -limit, limit));
}
} // namespace

HrvController::HrvController(const SignalHost *host)
{
    analyzer_.SetHost(host);
}

bool HrvController::LoadNorms(const MString &path)
{
    // Cleared first, so a failed load leaves no norms rather than the previous set.
    analyzer_.Diagnose().Rules().Clear();
    return analyzer_.Diagnose().LoadRules(path);
}

void HrvController::SetHuman(bool human)
{
    analyzer_.SetHuman(human);
}

double HrvController::AnalyseRecord(RecordSource &record, double start)
{
    return analyzer_.Analyze(record, start, analyzer_.AnalysisLength(), true);
}

bool HrvController::AnalyseSeries(const MString &path, bool beatTimes, double start, SeriesOutcome &out,
                                  std::string &why)
{
    std::string text;
    RRParseResult parsed;
    if (!ReadFileText(path, kMaxSeriesFileBytes, text, why) || !ParseRRText(text, beatTimes, parsed, why))
        return false;
    const double length = analyzer_.AnalysisLength();
    const std::vector<RRInterval> stretch = SelectRRStretch(parsed.intervals, start, length);

    VariabilityCore &core = analyzer_.Core();
    core.ClearSeries();
    double sum = 0;
    for (const RRInterval &r : stretch) {
        sum += r.rr;
        // Each entry is a rate per minute: an interval of 0.8 s gives 75.
        core.AddInterval(r.time, 60.0 / r.rr, VariabilityCore::kAnalysisEntries);
    }
    const double mean = stretch.empty() ? 0 : sum / static_cast<double>(stretch.size());
    // A mean outside 0.1..4 s, or no interval at all, gives 0.
    out.heartRate = mean > 4 || mean < 0.1 ? 0 : 60 / mean;
    out.dropped = parsed.dropped;
    core.Calculate(0, core.IntervalCount());
    // The span the series covers inside the asked stretch, as the record's analysis measures it.
    const double last = parsed.intervals.empty() ? 0 : parsed.intervals.back().time;
    // Measured from the last parsed beat, not the stretch. Start 60, length 300 and last 200 give
    // a span of 140, below 270, so Report's flag comes out true. A last time before start makes
    // the span negative.
    const double span = std::min(start + length, last) - start;
    const int count = core.IntervalCount();
    analyzer_.Report(count, count < VarAnalyzer::kEnoughIntervals || 0.9 * length > span);
    return true;
}

void HrvController::SliderRange(RecordSource &record, int &first, int &last)
{
    first = WholeSeconds(record.FirstTime());
    last = std::max(first, WholeSeconds(record.LastTime()));
}

void HrvController::PageShow()
{
    if (!record_)
        return;
    int first = 0, last = 0;
    SliderRange(*record_, first, last);
    fragmentStart_ = std::clamp(fragmentStart_, first, last);
    rangeFirst_ = first;
    rangeLast_ = last;
    if (ui_)
        ui_->SetStartSlider(first, last, fragmentStart_);
    ShowAnalysis(fragmentStart_);
}

void HrvController::StartSliderChange(int position)
{
    // Widened to 64 bits so the difference cannot overflow. From 10, a move to 11 is ignored and a
    // move to 12 is analysed.
    if (std::abs(static_cast<int64_t>(position) - fragmentStart_) <= kSliderDeadBand)
        return;
    fragmentStart_ = position;
    ShowAnalysis(fragmentStart_);
}

void HrvController::PatientKindChanged(bool human, bool pageShown)
{
    SetHuman(human);
    // Applied even when the page is hidden, so the next show uses the new axes.
    if (!human && ui_)
        ui_->UseAutomaticAxes();
    if (pageShown)
        ShowAnalysis(fragmentStart_);
}

void HrvController::RefreshInterface()
{
    if (!record_ || !ui_)
        return;
    int first = 0, last = 0;
    SliderRange(*record_, first, last);
    // rangeLast_ starts at -1, which no range matches, so the first refresh always sets the
    // slider.
    if (first == rangeFirst_ && last == rangeLast_)
        return;
    rangeFirst_ = first;
    rangeLast_ = last;
    fragmentStart_ = std::clamp(fragmentStart_, first, last);
    ui_->SetStartSlider(first, last, fragmentStart_);
}

void HrvController::ShowAnalysis(int start)
{
    if (!ui_)
        return;
    ui_->ShowFragmentStart(MString::DurationText(start));
    if (!record_)
        return;
    // A failing analysis leaves the page as it was.
    try {
        AnalyseRecord(*record_, start);
        // A stretch too short to scan leaves the analyser's last series: the page shows none.
        const RPeakStretch &stretch = analyzer_.LastStretch();
        const bool scanned = stretch.end - stretch.start >= RPeakDetector::kShortestStretch;
        const HrvCharts charts = scanned ? Charts() : HrvCharts();
        ui_->ShowRhythmogram(charts);
        if (!charts.hasIntervals)
            return;
        ui_->ShowScattergram(charts);
        ui_->ShowHistogram(charts);
        ui_->ShowReports(analyzer_.ShortReport(), analyzer_.FullReport());
    } catch (const std::exception &) {
    }
}
