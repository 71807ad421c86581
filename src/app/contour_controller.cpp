/*
 * Runs the contour page's analysis over a record, without a window. AnalyseVisible loads the
 * visible stretch and sets the page heart rate; AnalyseFragment then analyses the selected
 * fragment against a reference rate, builds the averaged complex and places its markers. The
 * visible stretch's rates are saved so that each fragment starts from them, and a fragment
 * analysis with no page rate yet repeats the last visible analysis. Hand-placed marker times and
 * the pending-refresh flag carry over between analyses until they are reset.
 */
#include "app/contour_controller.h"

#include "app/qrs_detector_choice.h"
#include "hrv/var_analyzer.h"
#include "signal/contouranalyzer.h"
#include "signal/signalhost.h"

#include <cmath>
#include <limits>

namespace {

// Whole part of a rate or angle for the graph texts.
MString Whole(double value)
{
    // Non-finite values and any beyond the int32 range print as "-", others are truncated toward
    // zero: 72.9 gives "72" and -0.5 gives "0".
    if (!std::isfinite(value) || std::fabs(value) >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return MString(u"-");
    return MString(static_cast<int32_t>(std::trunc(value)));
}

MString RRPart(bool showRR, double rate)
{
    // The negated test also rejects NaN. At 72 per minute the interval is 60000 / 72 = 833.3,
    // shown as "RR: 833 ms".
    if (!showRR || !(rate > 1))
        return MString();
    return MString(u"; RR: ") + Whole(60000 / rate) + MString(u" ms");
}

// Sets the flag for its own lifetime and clears it on every way out of the scope, early returns
// included.
class BusyGuard {
public:
    explicit BusyGuard(bool &flag) : flag_(flag) { flag_ = true; }
    ~BusyGuard() { flag_ = false; }
    BusyGuard(const BusyGuard &) = delete;
    BusyGuard &operator=(const BusyGuard &) = delete;

private:
    bool &flag_;
};

} // namespace

ContourController::ContourController(ContourAnalyzer &analyzer, AveragedComplex &complex, CADiagnoseMatrix &matrix)
    : analyzer_(analyzer), complex_(complex), matrix_(matrix)
{
}

ContourController::~ContourController() = default;

double ContourController::ReferenceRateFrom(RecordSource &record, double from)
{
    double rate = 0;
    // A rate function that was set takes precedence. Otherwise the VarAnalyzer is made on first
    // use and kept for later fragments.
    if (referenceRate_) {
        rate = referenceRate_(record, from, kReferenceSeconds);
    } else {
        // Only the rate: the HRV series of the HRV page is left alone.
        if (!hrv_)
            hrv_ = std::make_unique<VarAnalyzer>();
        rate = HeartRateWith(detector_, *hrv_, record, from, kReferenceSeconds);
    }
    // A NaN, infinite, zero or negative rate becomes 0, which AnalyseFragment treats as having no
    // reference.
    return std::isfinite(rate) && rate > 0 ? rate : 0;
}

int ContourController::AnalyseVisible(RecordSource &record, double start, double end, double unitsPerPixel)
{
    // Remembered so that AnalyseFragment can repeat this analysis when there is no page rate yet.
    visible_ = {&record, start, end, unitsPerPixel};
    // The step is the pixel width only when it is positive and finer than 0.02 s: 0.005 stays
    // 0.005, while 0.05 and 0 both become 0.02.
    const double step = unitsPerPixel > 0 && unitsPerPixel < 0.02 ? unitsPerPixel : 0.02;
    const int n = analyzer_.AnalyseRange(start, end, step, record, hasChestLead_);
    // With no samples loaded, the page and visible rates keep their earlier values.
    if (n == 0)
        return 0;
    SelectComplexesWith(detector_, analyzer_, record, start, end);
    pageRate_ = analyzer_.HeartRateStats();
    pageMin_ = analyzer_.MinHeartRate();
    pageMax_ = analyzer_.MaxHeartRate();
    visibleRate_ = pageRate_;
    visibleMin_ = pageMin_;
    visibleMax_ = pageMax_;
    return n;
}

ContourController::FragmentOutcome ContourController::AnalyseFragment(RecordSource &record, double start, double end,
                                                                      double leadUnitsPerPixel)
{
    FragmentOutcome outcome;
    // A call made while an analysis is still running returns built = false and changes nothing.
    if (busy_)
        return outcome;
    BusyGuard busy(busy_);
    // Each fragment starts from the visible stretch's rates: those an irregular fragment put in
    // their place do not carry over to the next fragment.
    if (visibleRate_ > 0) {
        pageRate_ = visibleRate_;
        pageMin_ = visibleMin_;
        pageMax_ = visibleMax_;
    }
    if (pageRate_ == 0 && visible_.record)
        AnalyseVisible(*visible_.record, visible_.start, visible_.end, visible_.unitsPerPixel);

    const double half = leadUnitsPerPixel / 2;
    // Half the lead panel's pixel width, capped at 0.004 s: 0.002 gives 0.001, and 0.01 gives
    // 0.005, which is capped to 0.004.
    const double step = half > 0 && half < 0.004 ? half : 0.004;
    const double reference = ReferenceRateFrom(record, start);
    analyzer_.AnalyseRange(start, end, step, record, hasChestLead_);
    SelectComplexesWith(detector_, analyzer_, record, start, end);
    double lo = 0, hi = 0;
    const double g = analyzer_.HeartRateStats(&lo, &hi);

    // Beats are averaged only when the fragment's rate agrees with the reference and its spread is
    // small; otherwise its first period is shown at the reference rate.
    const bool regular = std::fabs(g - reference) < 0.2 * reference && 0.3 * g > hi - lo;
    double rate = g;
    if (!regular) {
        rate = reference != 0 ? reference : kFallbackRate;
        pageRate_ = pageMin_ = pageMax_ = rate;
        lo = hi = rate;
    }
    // A page rate below 10 per minute is replaced by the fragment's rate.
    if (pageRate_ < 10)
        pageRate_ = pageMin_ = pageMax_ = rate;

    // A rate of 0 asks for averaging; a non-zero rate builds the first period at that rate. When
    // the build fails, the page rates may already have been changed, but the fragment fields keep
    // their previous values.
    if (!complex_.BuildComplex(analyzer_, regular ? 0.0f : static_cast<float>(rate)))
        return outcome;
    outcome.built = true;
    fragmentRate_ = rate;
    fragmentMin_ = lo;
    fragmentMax_ = hi;
    referenceUsed_ = reference;
    averaged_ = regular;
    complex_.SetHeartRates(pageRate_, pageMin_, pageMax_);

    // Markers not found, and those placed by hand, take the hand-placed times.
    for (int k = 0; k < kMarkerCount; ++k) {
        // A marker index of 0 means the marker was not found. Such markers take the stored hand
        // time even if they were never placed by hand.
        if (complex_.MarkerIndex(k) == 0 || IsHandPlaced(k))
            complex_.SetMarkerTime(k, handTimes_[static_cast<size_t>(k)]);
    }
    // The times set above are turned into positions in the complex only after all markers have
    // been set.
    complex_.MarkerTimesToIndices();

    // Clearing the flag here means a pending refresh is reported once. While printing, every
    // analysis is reported.
    outcome.reportDue = printIndent_ > 0 || refreshPending_;
    if (outcome.reportDue)
        refreshPending_ = false;
    return outcome;
}

void ContourController::DropMarker(int marker, double time)
{
    if (marker < 0 || marker >= kMarkerCount)
        return;
    // Each marker is one bit of handPlaced_, so the range check above also keeps the shift inside
    // the mask.
    handPlaced_ |= 1u << marker;
    handTimes_[static_cast<size_t>(marker)] = time;
    refreshPending_ = true;
}

void ContourController::ResetMarkers()
{
    // Only the bits are cleared. The stored times remain and still fill markers that a later
    // analysis does not find.
    handPlaced_ = 0;
    refreshPending_ = true;
}

MString ContourController::Tr(const char16_t *text) const
{
    return Translate(MString(text));
}

MString ContourController::Translate(const MString &text) const
{
    // Without a host the Russian text is returned unchanged.
    return host_ ? host_->Translate(text) : text;
}

MString ContourController::HeartRateText(bool showRR) const
{
    // Uses the page rates and separates min and max with ";".
    return Tr(u"ЧСС: ") + Whole(pageRate_) + Tr(u" уд/мин (min:") + Whole(pageMin_) + MString(u"; max:") +
           Whole(pageMax_) + MString(u")") + RRPart(showRR, pageRate_);
}

MString ContourController::ComplexText(bool showRR) const
{
    // Uses the last fragment's rates, separates min and max with ",", and appends the electrical
    // axis from the complex.
    return Tr(u"ЧСС: ") + Whole(fragmentRate_) + Tr(u" уд/мин (min:") + Whole(fragmentMin_) + MString(u", max:") +
           Whole(fragmentMax_) + MString(u")") + RRPart(showRR, fragmentRate_) + Tr(u"; ЭОС: ") +
           Whole(complex_.AxisCopy()) + MString(u"°");
}

ParameterVector ContourController::Parameters() const { return FormParameterVector(complex_.State()); }

DiagnoseResult ContourController::Evaluate() { return matrix_.Evaluate(Parameters()); }

ReportInput ContourController::MakeReportInput(const MString &chestLabel)
{
    ReportInput input;
    input.state = complex_.State();
    // The diagnosis is evaluated from the same complex state that the input carries.
    input.result = matrix_.Evaluate(FormParameterVector(input.state));
    input.chestLabel = chestLabel;
    input.hasChestLead = hasChestLead_;
    input.host = host_;
    return input;
}

bool ContourController::MakeReport(const MString &helpFolder, const MString &chestLabel, std::string &rtf,
                                   MString &error)
{
    return MakeReportRtf(helpFolder, MakeReportInput(chestLabel), rtf, error);
}
