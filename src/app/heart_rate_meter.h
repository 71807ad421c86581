#pragma once
// The heart rate the cardiogram page's label shows: the rate over a stretch of the record, per
// minute, from the chosen QRS detector (the HRV analysis's R peaks for the standard one); 0 where
// it finds none.

#include "signal/beatfinder.h"

#include <memory>

class RecordSource;
class VarAnalyzer;

class HeartRateMeter {
public:
    HeartRateMeter();
    ~HeartRateMeter();
    HeartRateMeter(const HeartRateMeter &) = delete;
    HeartRateMeter &operator=(const HeartRateMeter &) = delete;

    double Measure(RecordSource &record, double from, double seconds);
    void SetDetector(QrsDetectorKind kind) { detector_ = kind; }

private:
    std::unique_ptr<VarAnalyzer> analyzer_;
    QrsDetectorKind detector_ = QrsDetectorKind::Standard;
};
