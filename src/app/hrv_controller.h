#pragma once
// The logic of the HRV page without a window: the fragment start and its slider, the analysis of the
// fragment and what each chart and memo shows, the patient kind and the analysis length, and the
// norms the conclusion is drawn from. The page, `corvanta-cli hrv` and the tests drive it alike; an
// R-R series from a chest strap or Holter export takes the same path as a recording.

#include "foundation/mstring.h"
#include "hrv/hrv_charts.h"
#include "hrv/var_analyzer.h"

#include <cstddef>
#include <string>

class RecordSource;
class SignalHost;

// What the HRV page shows. The Qt page implements it; tests use a fake.
class HrvPageUi {
public:
    virtual ~HrvPageUi() = default;

    // "VsrBegLabel": the fragment start as a duration.
    virtual void ShowFragmentStart(const MString &text) = 0;
    // The start slider's range and position, whole seconds of the record.
    virtual void SetStartSlider(int first, int last, int position) = 0;
    // Emptied when the analysis found no interval; the rest of the page then keeps what it showed.
    virtual void ShowRhythmogram(const HrvCharts &charts) = 0;
    virtual void ShowScattergram(const HrvCharts &charts) = 0;
    virtual void ShowHistogram(const HrvCharts &charts) = 0;
    virtual void ShowReports(const MString &shortReport, const MString &fullReport) = 0;
    // Animals: the scattergram's axes and the histogram's bottom axis follow the intervals from now on.
    virtual void UseAutomaticAxes() = 0;
};

class HrvController {
public:
    // A move of the slider by this many seconds or less keeps the fragment.
    static constexpr int kSliderDeadBand = 1;

    explicit HrvController(const SignalHost *host = nullptr);

    VarAnalyzer &Analyzer() { return analyzer_; }
    const VarAnalyzer &Analyzer() const { return analyzer_; }

    // The norms replace those loaded before (a language change loads its own); false, with no
    // norms, when the file is missing or unreadable: the conclusion then finds nothing.
    bool LoadNorms(const MString &path);
    void SetHuman(bool human);
    bool IsHuman() const { return analyzer_.IsHuman(); }
    void SetAnalysisLength(double seconds) { analyzer_.SetAnalysisLength(seconds); }

    // The fragment [start, start + length] of a record, as the page analyses it; the heart rate per
    // minute (0 when none).
    double AnalyseRecord(RecordSource &record, double start);

    struct SeriesOutcome {
        double heartRate = 0; // per minute, from the mean interval; 0 when none
        size_t dropped = 0;   // intervals outside 0.1 to 4 s
    };
    // An R-R export read from `path` (intervals, or beat times with beatTimes); the stretch from
    // `start` of the analysis length. False with `why` when the file cannot be read or parsed.
    bool AnalyseSeries(const MString &path, bool beatTimes, double start, SeriesOutcome &out, std::string &why);

    // What the charts show after the last analysis.
    HrvCharts Charts() const { return BuildHrvCharts(analyzer_.Core(), analyzer_.IsHuman()); }

    // The page. The record is the active record buffer; none: the page shows nothing.
    void AttachPage(HrvPageUi *ui) { ui_ = ui; }
    void SetRecord(RecordSource *record) { record_ = record; }
    int FragmentStart() const { return fragmentStart_; }
    // Whole seconds of the record; analysed when the page is shown next.
    void SetFragmentStart(int start) { fragmentStart_ = start; }
    // The page is shown: the start clamped to the record, the slider set, the fragment analysed.
    void PageShow();
    // The slider moved to `position`: a move of more than a second analyses the new fragment.
    void StartSliderChange(int position);
    // The patient kind chosen in the menu; an animal makes the axes automatic for good. A page not
    // shown is analysed when it is shown next.
    void PatientKindChanged(bool human, bool pageShown);
    // The interface refresh while the page is shown: a record that grew widens the slider.
    void RefreshInterface();
    // Analyses the fragment from `start` and fills the page; a failure keeps what it showed.
    void ShowAnalysis(int start);

private:
    static void SliderRange(RecordSource &record, int &first, int &last);

    VarAnalyzer analyzer_;
    HrvPageUi *ui_ = nullptr;
    RecordSource *record_ = nullptr;
    int fragmentStart_ = 0;
    int rangeFirst_ = 0, rangeLast_ = -1; // what the slider was last given
};
