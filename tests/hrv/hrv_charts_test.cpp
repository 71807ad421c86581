/*
 * Checks the chart data BuildHrvCharts derives from a calculated VariabilityCore: fixed human
 * ranges, ranges that follow the intervals in animal mode, and empty charts for an empty core.
 */
#include "hrv/hrv_charts.h"
#include "hrv_test_util.h"

#include <gtest/gtest.h>

namespace {

TEST(HrvCharts, HumanRangesAndFiftyMillisecondBars)
{
    VariabilityCore core;
    // Twelve intervals near 0.8 s; FillCore adds them at cumulative times 0.8, 1.62 and so on.
    FillCore(core, {0.8, 0.82, 0.78, 0.8, 0.81, 0.79, 0.8, 0.8, 0.83, 0.77, 0.8, 0.8});
    core.Calculate(0, core.IntervalCount());
    const HrvCharts charts = BuildHrvCharts(core, true);
    ASSERT_TRUE(charts.hasIntervals);
    EXPECT_DOUBLE_EQ(charts.lo, static_cast<double>(0.3f));
    EXPECT_DOUBLE_EQ(charts.hi, static_cast<double>(1.6f));
    ASSERT_EQ(charts.identityLine.size(), 2u);
    EXPECT_EQ(charts.identityLine[1].x, charts.identityLine[1].y);

    // Rhythmogram from the first interval's time; scattergram pairs each with the next, the last
    // with itself.
    ASSERT_EQ(charts.rhythmogram.size(), 12u);
    // Rhythmogram times count from the first interval's end, so the second point sits at 1.62 −
    // 0.8 = 0.82.
    EXPECT_EQ(charts.rhythmogram[0].x, 0);
    EXPECT_NEAR(charts.rhythmogram[1].x, 0.82, 1e-5);
    EXPECT_NEAR(charts.scattergram[0].y, 0.82, 1e-6);
    EXPECT_EQ(charts.scattergram[11].x, charts.scattergram[11].y);

    // 0.30, 0.35 .. 1.60 in single-precision steps; each bar counts the 50 ms around it, so 0.77 s
    // and 0.83 s fall to the bars beside 0.8 s.
    ASSERT_EQ(charts.histogram.size(), 27u);
    double total = 0;
    for (const HrvChartPoint &bar : charts.histogram)
        total += bar.y;
    // A total of 12 shows no interval is counted twice or missed; bar 10 sits at 0.3 + 10 × 0.05 =
    // 0.8 s and holds the ten intervals from 0.78 to 0.82.
    EXPECT_EQ(total, 12);
    EXPECT_NEAR(charts.histogram[10].x, 0.8, 1e-5);
    EXPECT_EQ(charts.histogram[10].y, 10);
    EXPECT_EQ(charts.histogram[9].y, 1);
    EXPECT_GT(charts.density.size(), 430u);
    for (const HrvChartPoint &p : charts.density)
        ASSERT_GE(p.y, 0);
}

TEST(HrvCharts, AnimalRangesFollowTheIntervals)
{
    VariabilityCore core;
    std::vector<double> rr;
    for (int i = 0; i < 40; ++i)
        rr.push_back(0.25 + 0.15 * (i % 4) / 3);
    FillCore(core, rr);
    core.Calculate(0, core.IntervalCount());
    const HrvCharts charts = BuildHrvCharts(core, false);
    EXPECT_NEAR(charts.lo, 0.2, 1e-6);
    EXPECT_NEAR(charts.hi, 0.48, 1e-6);
    ASSERT_GE(charts.histogram.size(), 28u);
    EXPECT_NEAR(charts.histogram.front().x, 0.2, 1e-6);
    for (size_t i = 1; i < charts.histogram.size(); ++i)
        EXPECT_NEAR(charts.histogram[i].x - charts.histogram[i - 1].x, 0.01, 1e-5);
    EXPECT_LE(charts.histogram.back().x, 0.48 + 1e-6);
    EXPECT_EQ(charts.histogram[5].y, 10); // 0.25 s
}

TEST(HrvCharts, NoIntervalsNoCharts)
{
    VariabilityCore core;
    const HrvCharts charts = BuildHrvCharts(core, true);
    EXPECT_FALSE(charts.hasIntervals);
    EXPECT_TRUE(charts.rhythmogram.empty());
    EXPECT_TRUE(charts.histogram.empty());
}

} // namespace
