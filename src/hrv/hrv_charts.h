#pragma once
// What the HRV page plots after an analysis, as plain points: the rhythmogram (R-R against time in
// the fragment), the scattergram (each interval against the next) with its identity line, the
// histogram bars and the smoothed density. Humans get fixed ranges of 0.3..1.6 s and 50 ms bars;
// animals get ranges that follow their intervals and 10 ms bars.

#include "hrv/variability_core.h"

#include <vector>

struct HrvChartPoint {
    double x;
    double y;
};

struct HrvCharts {
    // False when the analysis found no interval: the page then empties only the rhythmogram and
    // leaves the other charts as they were.
    bool hasIntervals = false;
    std::vector<HrvChartPoint> rhythmogram;
    std::vector<HrvChartPoint> scattergram;
    std::vector<HrvChartPoint> identityLine; // (lo, lo) and (hi, hi)
    std::vector<HrvChartPoint> histogram;    // bar centre, intervals in the bar
    std::vector<HrvChartPoint> density;      // on the right axis
    double lo = 0; // display range of the scattergram and of the rhythmogram's R-R axis, s
    double hi = 0;
};

inline constexpr double kHrvHumanLo = 0.3;
inline constexpr double kHrvHumanHi = 1.6;
// The colour of the identity line, 0x00BBGGRR.
inline constexpr int kHrvIdentityLineColour = 3513587;

HrvCharts BuildHrvCharts(const VariabilityCore &core, bool human);
