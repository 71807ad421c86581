#include "app/heart_rate_meter.h"

#include "app/qrs_detector_choice.h"
#include "hrv/var_analyzer.h"

HeartRateMeter::HeartRateMeter() : analyzer_(std::make_unique<VarAnalyzer>()) {}

HeartRateMeter::~HeartRateMeter() = default;

double HeartRateMeter::Measure(RecordSource &record, double from, double seconds)
{
    // Only the rate: the series the HRV page shows is left alone.
    return HeartRateWith(detector_, *analyzer_, record, from, seconds);
}
