#include "hrv/var_analyzer.h"

#include "hrv/hrv_report.h"

double VarAnalyzer::Analyze(RecordSource &record, double start, double length, bool full)
{
    if (!full)
        return detector_.Detect(record, start, length, false, nullptr);

    // A stretch too short to scan leaves the previous series and results as they were.
    stretch_ = RPeakDetector::Bounds(record, start, length);
    if (!(stretch_.end - stretch_.start >= RPeakDetector::kShortestStretch))
        return 0;
    core_.ClearSeries();
    const auto sink = [this](double time, double heartRate) {
        core_.AddInterval(time, heartRate, VariabilityCore::kAnalysisEntries);
    };
    const double rate = detector_.Detect(record, start, length, true, sink, &stretch_);
    core_.Calculate(0, core_.IntervalCount());
    const bool tooFew =
        stretch_.accepted < kEnoughIntervals || 0.9 * analysisLength_ > stretch_.end - stretch_.start;
    Report(core_.IntervalCount(), tooFew);
    return rate;
}

void VarAnalyzer::Report(int intervalCount, bool tooFew)
{
    diagnose_.TakeValues(core_.Results());
    conclusion_ = human_ ? diagnose_.Assess() : MString(kHrvAnimalText);
    shortReport_ = HrvShortReport(core_.Results());
    fullReport_ = HrvFullReport(core_.Results(), intervalCount, tooFew, conclusion_);
}
