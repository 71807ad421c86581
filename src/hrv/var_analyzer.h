#pragma once
// The program's HRV analysis: R peaks of a stretch of the record, the interval series and its
// indices, their assessment against the norms and the two report texts. The same detection without
// the indices gives the running heart rate of the cardiogram view and the contour page.

#include "foundation/mstring.h"
#include "hrv/diagnose_manager.h"
#include "hrv/rpeak_detector.h"
#include "hrv/variability_core.h"

class RecordSource;
class SignalHost;

class VarAnalyzer {
public:
    static constexpr double kDefaultAnalysisLength = 300;
    // Fewer intervals than this make the full report open with a warning.
    static constexpr int kEnoughIntervals = 100;

    // Heart rate (per minute, 0 when none) of [start, start + length] of the record. With full the
    // interval series is refilled from the stretch, the indices computed and assessed, and the
    // reports built; without it only the rate is found and the series is left alone.
    double Analyze(RecordSource &record, double start, double length, bool full);

    // The patient kind: animals get no assessment against the human norms.
    void SetHuman(bool human) { human_ = human; }
    bool IsHuman() const { return human_; }
    // The length the page asks for; a stretch much shorter than it draws the warning.
    void SetAnalysisLength(double seconds) { analysisLength_ = seconds; }
    double AnalysisLength() const { return analysisLength_; }

    // The translator of the report texts and the index descriptions; none keeps them in Russian.
    void SetHost(const SignalHost *host) { host_ = host; }

    VariabilityCore &Core() { return core_; }
    const VariabilityCore &Core() const { return core_; }
    DiagnoseManager &Diagnose() { return diagnose_; }
    const RPeakDetector &Detector() const { return detector_; }

    const MString &FullReport() const { return fullReport_; }
    const MString &ShortReport() const { return shortReport_; }
    const MString &Conclusion() const { return conclusion_; }
    // The stretch the last full analysis scanned (or found too short to scan).
    const RPeakStretch &LastStretch() const { return stretch_; }

    // Rebuilds the assessment and the reports from the core's present results (after a Calculate
    // of intervals that did not come from a record).
    void Report(int intervalCount, bool tooFew);

private:
    // The norm and description texts of the results in the host's language.
    void TranslateIndexTexts();

    VariabilityCore core_;
    DiagnoseManager diagnose_;
    RPeakDetector detector_;
    RPeakStretch stretch_;
    const SignalHost *host_ = nullptr;
    bool human_ = true;
    double analysisLength_ = kDefaultAnalysisLength;
    MString fullReport_, shortReport_, conclusion_;
};
