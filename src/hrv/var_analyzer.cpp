/*
 * Analyze either asks the detector for a rate alone, keeping its running estimate, or restarts
 * detection. On restart, a sink appends each accepted interval to the cleared series, the indices
 * are calculated over the whole series, and Report takes over. Report hands the results to the
 * assessment before their norm and description texts are replaced with translations, then builds
 * the conclusion and both reports.
 */
#include "hrv/var_analyzer.h"

#include "hrv/hrv_indices.h"
#include "hrv/hrv_report.h"
#include "signal/signalhost.h"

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
    // IntervalCount() as the end index is clamped by Calculate to the last entry.
    core_.Calculate(0, core_.IntervalCount());
    // With the default 300 s asked for, a 250 s stretch draws the warning, since 0.9 × 300 = 270
    // exceeds 250.
    const bool tooFew =
        stretch_.accepted < kEnoughIntervals || 0.9 * analysisLength_ > stretch_.end - stretch_.start;
    Report(core_.IntervalCount(), tooFew);
    return rate;
}

void VarAnalyzer::Report(int intervalCount, bool tooFew)
{
    diagnose_.TakeValues(core_.Results());
    TranslateIndexTexts();
    const MString animal(kHrvAnimalText);
    // Non-human patients get the fixed text, translated only when a host is set.
    conclusion_ = human_ ? diagnose_.Assess(host_) : host_ ? host_->Translate(animal) : animal;
    shortReport_ = HrvShortReport(core_.Results(), host_);
    fullReport_ = HrvFullReport(core_.Results(), intervalCount, tooFew, conclusion_, host_);
}

void VarAnalyzer::TranslateIndexTexts()
{
    if (!host_)
        return;
    MVarArray &results = core_.Results();
    for (int i = 0; i < results.ChildCount(); ++i) {
        MVarArray &entry = *results.Child(i);
        // From the table, not from the entry: a second report of the same results must not
        // translate a translation.
        const HrvIndexText *text = hrv::FindIndex(entry.Key.AsString().ToUtf8().c_str());
        if (!text)
            continue;
        for (const auto &[field, source] : {std::pair{"Lim", text->lim}, std::pair{"Des", text->des}}) {
            const MString original(source);
            entry.Item(MVariant(field)).Value = MVariant(original.IsEmpty() ? original : host_->Translate(original));
        }
    }
}
