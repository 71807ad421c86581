#pragma once
// R-peak times over a stretch of any length. The standard detector runs on consecutive 10-second
// windows at a 1 ms step that overlap by 1 s; each window contributes the beats of its middle, so
// no beat is taken from a window's edge, and beats closer than 0.1 s are merged. The precise
// detector reads leads II and III in minutes with 5 s margins on either side, the same way.

#include <string_view>
#include <vector>

class ContourAnalyzer;
class RecordSource;

struct BeatList {
    std::vector<double> times; // seconds on the record's time base
    double meanHeartRate = 0;  // mean of 60 / interval over consecutive beats; 0 with fewer than 2
};

BeatList FindBeats(ContourAnalyzer &analyzer, RecordSource &record, double from, double to,
                   bool hasChestLead = false);

// The detectors a user can choose; the numbers are what the settings store.
enum class QrsDetectorKind { Standard = 0, Precise = 1 };
// "standard" or "precise"; false for anything else.
bool ParseQrsDetectorName(std::string_view name, QrsDetectorKind &kind);

// The precise detector reads lead II's own sampling rate (from its sample spacing, kept within
// the two limits, Hz) unless given a rate; at kPreciseReadRate when the record cannot tell. Above
// kPreciseWorkRate it averages runs of as many read samples as bring it down to that rate or below
// (each run's mean nulls what would fold onto the QRS band), so an hour costs the same at any
// rate past it and its band-pass and thresholds see the rate they were built for.
constexpr double kPreciseReadRate = 500;
constexpr double kPreciseWorkRate = 500;
constexpr double kPreciseHighestRate = 4000; // a damaged spacing must not ask for huge reads
BeatList FindBeatsPrecise(RecordSource &record, double from, double to, double rate = 0);
// The rate FindBeatsPrecise reads `record` at when given none, Hz.
double PreciseReadRate(RecordSource &record);

// The chosen detector over [from, to].
BeatList FindBeatsWith(QrsDetectorKind kind, ContourAnalyzer &analyzer, RecordSource &record, double from,
                       double to, bool hasChestLead = false);
