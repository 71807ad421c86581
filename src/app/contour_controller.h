#pragma once
// The logic of the contour-analysis page without a window: the visible stretch and its heart rate,
// the analysis of the selected fragment (reference rate, the regular/irregular decision, the
// averaged complex and its markers), hand-placed markers and the report. The page, the command line
// and the tests drive it alike.

#include "contour/averaged_complex.h"
#include "contour/diagnose_matrix.h"
#include "contour/diagnose_report.h"
#include "foundation/mstring.h"
#include "signal/beatfinder.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class ContourAnalyzer;
class RecordSource;
class SignalHost;
class VarAnalyzer;

class ContourController {
public:
    // The heart rate of the `seconds` from `from`, per minute; 0 when none is found. Without one set,
    // the HRV analysis finds it, as for the cardiogram's heart-rate label.
    using ReferenceRate = std::function<double(RecordSource &record, double from, double seconds)>;
    // Seconds of the reference stretch and the rate assumed when it has none.
    static constexpr double kReferenceSeconds = 10;
    static constexpr double kFallbackRate = 15;

    ContourController(ContourAnalyzer &analyzer, AveragedComplex &complex, CADiagnoseMatrix &matrix);
    ~ContourController();
    ContourController(const ContourController &) = delete;
    ContourController &operator=(const ContourController &) = delete;

    void SetReferenceRate(ReferenceRate rate) { referenceRate_ = std::move(rate); }
    void SetHasChestLead(bool has) { hasChestLead_ = has; }
    // The detector whose beats are the complexes (and, without a reference rate set, the rate).
    void SetQrsDetector(QrsDetectorKind kind) { detector_ = kind; }
    QrsDetectorKind QrsDetector() const { return detector_; }
    // The translator of the graph texts and the report; none keeps them in Russian.
    void SetHost(const SignalHost *host) { host_ = host; }
    bool HasChestLead() const { return hasChestLead_; }
    const SignalHost *Host() const { return host_; }
    // A text in the interface language of the host (as it is without one).
    MString Translate(const MString &text) const;

    // The scroll handling: loads the visible stretch at the fragment graph's resolution (no finer
    // than needed: at most 0.02 s) and takes the page heart rate from it. Returns the samples loaded.
    int AnalyseVisible(RecordSource &record, double start, double end, double unitsPerPixel);

    struct FragmentOutcome {
        bool built = false;     // the averaged complex and its markers were made anew
        bool reportDue = false; // the caller should remake the report now
    };
    // Analyses the selected fragment [start, end]; the step follows the lead panels' resolution.
    FragmentOutcome AnalyseFragment(RecordSource &record, double start, double end, double leadUnitsPerPixel);

    // A marker dropped by hand keeps its time through every later analysis until the reset.
    void DropMarker(int marker, double time);
    void ResetMarkers();
    bool IsHandPlaced(int marker) const { return (handPlaced_ >> marker) & 1u; }
    uint32_t HandPlacedSet() const { return handPlaced_; }
    void SetHandPlacedSet(uint32_t set) { handPlaced_ = set & 0x7FFu; }
    double HandPlacedTime(int marker) const { return handTimes_[static_cast<size_t>(marker)]; }
    void SetHandPlacedTime(int marker, double time) { handTimes_[static_cast<size_t>(marker)] = time; }

    bool RefreshPending() const { return refreshPending_; }
    void SetRefreshPending(bool pending) { refreshPending_ = pending; }
    // 50 while printing, else 0: a report is made after every analysis while it is set.
    void SetPrintIndent(int indent) { printIndent_ = indent; }
    int PrintIndent() const { return printIndent_; }

    double PageHeartRate() const { return pageRate_; }
    double PageMinHeartRate() const { return pageMin_; }
    double PageMaxHeartRate() const { return pageMax_; }
    // Of the last fragment: the rate the complex was built with, its spread, and whether its beats
    // were averaged (regular rhythm) or its first period taken as it is.
    double FragmentRate() const { return fragmentRate_; }
    double FragmentMinHeartRate() const { return fragmentMin_; }
    double FragmentMaxHeartRate() const { return fragmentMax_; }
    double FragmentReferenceRate() const { return referenceUsed_; }
    bool FragmentAveraged() const { return averaged_; }

    // "ЧСС: 72 уд/мин (min:70; max:75)" [+ "; RR: 833 ms"] for the fragment graph.
    MString HeartRateText(bool showRR) const;
    // "ЧСС: 72 уд/мин (min:70, max:75)" [+ RR] + "; ЭОС: 60°" for the complex graph.
    MString ComplexText(bool showRR) const;

    ParameterVector Parameters() const;
    DiagnoseResult Evaluate();
    ReportInput MakeReportInput(const MString &chestLabel);
    // The filled report from HelpFolder + "DiagnoseTpl.rtf"; false with the reason, leaving `rtf`
    // empty, when there is no help folder or no template.
    bool MakeReport(const MString &helpFolder, const MString &chestLabel, std::string &rtf, MString &error);

    AveragedComplex &Complex() { return complex_; }
    ContourAnalyzer &Analyzer() { return analyzer_; }

private:
    double ReferenceRateFrom(RecordSource &record, double from);
    MString Tr(const char16_t *text) const;

    ContourAnalyzer &analyzer_;
    AveragedComplex &complex_;
    CADiagnoseMatrix &matrix_;
    ReferenceRate referenceRate_;
    std::unique_ptr<VarAnalyzer> hrv_; // for the default reference rate
    bool hasChestLead_ = false;
    QrsDetectorKind detector_ = QrsDetectorKind::Standard;
    const SignalHost *host_ = nullptr;

    struct Visible {
        RecordSource *record = nullptr;
        double start = 0, end = 0, unitsPerPixel = 0;
    } visible_;
    double pageRate_ = 0, pageMin_ = 0, pageMax_ = 0;
    double visibleRate_ = 0, visibleMin_ = 0, visibleMax_ = 0; // of the last visible stretch
    double fragmentRate_ = 0, fragmentMin_ = 0, fragmentMax_ = 0, referenceUsed_ = 0;
    bool averaged_ = false;
    bool busy_ = false;

    uint32_t handPlaced_ = 0;
    std::array<double, kMarkerCount> handTimes_{};
    bool refreshPending_ = false;
    int printIndent_ = 0;
};
