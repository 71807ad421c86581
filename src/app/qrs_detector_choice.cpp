/*
 * Picks between the HRV analyser and the precise beat finder by the stored detector setting. The
 * standard kind takes the rate from the HRV analysis and leaves the contour analyser's complexes
 * untouched; the precise kind feeds both from FindBeatsPrecise.
 */
#include "app/qrs_detector_choice.h"

#include "hrv/var_analyzer.h"
#include "signal/contouranalyzer.h"

#include <cmath>

QrsDetectorKind QrsDetectorFromSetting(int stored)
{
    return stored == static_cast<int>(QrsDetectorKind::Precise) ? QrsDetectorKind::Precise
                                                                 : QrsDetectorKind::Standard;
}

double HeartRateWith(QrsDetectorKind kind, VarAnalyzer &hrv, RecordSource &record, double from, double length)
{
    if (kind != QrsDetectorKind::Precise)
        return hrv.Analyze(record, from, length, false);
    const double rate = FindBeatsPrecise(record, from, from + length).meanHeartRate;
    // A NaN, infinite, zero or negative mean becomes 0, the "none found" value.
    return std::isfinite(rate) && rate > 0 ? rate : 0;
}

void SelectComplexesWith(QrsDetectorKind kind, ContourAnalyzer &analyzer, RecordSource &record, double from,
                         double to)
{
    if (kind != QrsDetectorKind::Precise || analyzer.SampleCount() == 0)
        return;
    analyzer.UseBeats(FindBeatsPrecise(record, from, to).times);
}
