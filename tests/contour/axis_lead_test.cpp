// The analyser's low-passed axis lead against the plain projection of the limb leads.
#include "signal/contouranalyzer.h"
#include "tests/contour/function_source.h"
#include "tests/signal/synthetic_ecg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

// A range whose ends lie on different levels (a drifting baseline) must not ring at its edges: the
// low pass keeps the axis lead on the projection of I and aVF there as in the middle.
TEST(AxisLead, FollowsTheLimbLeadsUpToTheEdgesOfARangeWithADriftingBaseline)
{
    SyntheticEcg ecg;
    ecg.beats = SyntheticEcg::Regular(0.5, 11.5, 60);
    for (const double drift : {0.0, 0.3, -2.0}) { // mV over the range
        const double seconds = 10;
        FunctionSource source(0, seconds);
        source.Set(LeadII, [&](double t) { return ecg.LeadII(t) + drift * t / seconds; });
        source.Set(LeadIII, [&](double t) { return ecg.LeadIII(t) + 0.5 * drift * t / seconds; });
        for (const double step : {0.002, 0.004}) {
            ContourAnalyzer analyzer;
            const int n = analyzer.AnalyseRange(0, seconds, step, source);
            ASSERT_GT(n, 1000);
            const double rad = analyzer.Axis() * std::numbers::pi / 180;
            const std::vector<double> &x = analyzer.Channel(LeadI0);
            std::vector<double> off(static_cast<size_t>(n));
            for (size_t j = 0; j < off.size(); ++j) {
                const double projected =
                    analyzer.Channel(LeadI)[j] * std::cos(rad) + analyzer.Channel(LeadAVF)[j] * std::sin(rad);
                off[j] = x[j] - projected;
            }
            // The axis lead is levelled by one constant; beyond it they differ only by what the low
            // pass takes off the sharpest QRS slopes.
            std::vector<double> sorted = off;
            std::nth_element(sorted.begin(), sorted.begin() + n / 2, sorted.end());
            const double level = sorted[static_cast<size_t>(n / 2)];
            const size_t edge = static_cast<size_t>(0.2 / step);
            double worstEdge = 0;
            for (size_t j = 0; j < off.size(); ++j) {
                if (j < edge || j + edge >= off.size())
                    worstEdge = std::max(worstEdge, std::fabs(off[j] - level));
            }
            EXPECT_LT(worstEdge, 0.02) << "drift " << drift << " mV, step " << step << " s";
        }
    }
}

} // namespace
