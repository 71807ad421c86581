#pragma once
// R-peak times over a stretch of any length: the QRS detector runs on consecutive 10-second
// windows at a 1 ms step that overlap by 1 s; each window contributes the beats of its middle, so
// no beat is taken from a window's edge, and beats closer than 0.1 s are merged.

#include <vector>

class ContourAnalyzer;
class RecordSource;

struct BeatList {
    std::vector<double> times; // seconds on the record's time base
    double meanHeartRate = 0;  // mean of 60 / interval over consecutive beats; 0 with fewer than 2
};

BeatList FindBeats(ContourAnalyzer &analyzer, RecordSource &record, double from, double to,
                   bool hasChestLead = false);
