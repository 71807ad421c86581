#pragma once
// The heart rate the cardiogram page's label shows: the HRV analysis's rate over a stretch of the
// record, per minute; 0 where it finds none.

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

private:
    std::unique_ptr<VarAnalyzer> analyzer_;
};
