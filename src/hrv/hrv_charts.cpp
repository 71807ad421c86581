/*
 * Turns the intervals of a VariabilityCore into chart points in one pass: rhythmogram and
 * scattergram points per interval, tracking the shortest and longest R-R. That range, or the fixed
 * human one, bounds the identity line and the x sweeps that sample the histogram and the density.
 */
#include "hrv/hrv_charts.h"

#include <algorithm>

namespace {
constexpr int kMaxPoints = 100000;
}

HrvCharts BuildHrvCharts(const VariabilityCore &core, bool human)
{
    HrvCharts charts;
    const int count = core.IntervalCount();
    if (count <= 0)
        return charts;
    charts.hasIntervals = true;

    // Times are taken from the first interval, so the rhythmogram starts at 0.
    const VHRData first = core.IntervalAt(0);
    double min = 1000, max = -1000;
    charts.rhythmogram.reserve(static_cast<size_t>(count));
    charts.scattergram.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const VHRData d = core.IntervalAt(i);
        charts.rhythmogram.push_back({static_cast<double>(d.Time) - first.Time, d.RR});
        // The last interval pairs with itself.
        charts.scattergram.push_back({d.RR, core.IntervalAt(i + 1).RR});
        min = std::min<double>(min, d.RR);
        max = std::max<double>(max, d.RR);
    }

    // Both loops step a single-precision x, as the page's axes do.
    const float lo = human ? static_cast<float>(kHrvHumanLo) : static_cast<float>(0.8 * min);
    const float hi = human ? static_cast<float>(kHrvHumanHi) : static_cast<float>(1.2 * max);
    charts.lo = lo;
    charts.hi = hi;
    charts.identityLine = {{lo, lo}, {hi, hi}};

    // The count guards against ranges where a float step no longer moves x.
    const float barStep = human ? 0.05f : 0.01f;
    int points = 0;
    for (float x = lo; x <= hi && points < kMaxPoints; x += barStep, ++points)
        charts.histogram.push_back({x, static_cast<double>(human ? core.HistogramBand(x) : core.HistogramBin(x))});
    points = 0;
    for (float x = lo; x <= hi && points < kMaxPoints; x += 0.003f, ++points)
        charts.density.push_back({x, core.Density(x)});
    return charts;
}
