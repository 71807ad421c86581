// Contour analysis on a real recording: MIT-BIH Arrhythmia Database record 100, a regular sinus
// rhythm, cut into 10-second fragments as a user would pick them. Each fragment's markers should
// come out in order and its intervals physiological; the spread across the half hour is printed.
#include "contour/averaged_complex.h"
#include "signal/contouranalyzer.h"
#include "tests/contour/function_source.h"
#include "tests/signal/wfdb_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace {

const std::string kRecord = std::string(CORVANTA_TESTDATA_DIR) + "/mitdb/100";

// The sample of `row` at time t by linear interpolation; 0 outside the recording.
double Sampled(const std::vector<double> &row, double rate, double t)
{
    const double at = t * rate;
    if (!(at >= 0) || at >= static_cast<double>(row.size() - 1))
        return 0;
    const size_t i = static_cast<size_t>(at);
    const double f = at - static_cast<double>(i);
    return row[i] * (1 - f) + row[i + 1] * f;
}

double Quantile(std::vector<double> v, double q)
{
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(q * static_cast<double>(v.size() - 1))];
}

// The averaged complex of the ten seconds from `from`, with its heart rates, at the page's 4 ms step.
void AnalyseFragment(ContourAnalyzer &analyzer, AveragedComplex &complex, FunctionSource &source, double from)
{
    ASSERT_GT(analyzer.AnalyseRange(from, from + 10, 0.004, source), 2000);
    double lo = 0, hi = 0;
    const double rate = analyzer.HeartRateStats(&lo, &hi);
    ASSERT_TRUE(complex.BuildComplex(analyzer, 0));
    complex.SetHeartRates(rate, lo, hi);
}

struct Interval {
    const char *name;
    int first, last; // markers
    double low, high; // physiological range for an adult at rest, seconds
    std::vector<double> values;
};

TEST(ContourOnMitBih, Record100FragmentsAreMeasuredInPhysiologicalRanges)
{
    if (!std::filesystem::exists(kRecord + ".dat"))
        GTEST_SKIP() << "reference recording not found: " << kRecord;
    const WfdbMillivolts rec = ReadWfdbMillivolts(kRecord);
    ASSERT_EQ(rec.error, "");
    ASSERT_FALSE(rec.millivolts.empty());
    const std::vector<double> &mlii = rec.millivolts[0];
    const double seconds = static_cast<double>(mlii.size()) / rec.rate;
    ASSERT_GT(seconds, 1700);

    // The modified lead II as lead II; the attachment's lead III is not in the recording.
    FunctionSource source(0, seconds);
    source.Set(LeadII, [&](double t) { return Sampled(mlii, rec.rate, t); });
    source.Set(LeadIII, [](double) { return 0.0; });

    // Physiological ranges for an adult at rest, seconds.
    Interval intervals[] = {
        {"PQ", mkP0, mkQ0, 0.10, 0.24, {}},
        {"QRS", mkQ0, mkJ, 0.05, 0.12, {}},
        {"QT", mkQ0, mkT1, 0.30, 0.50, {}}, // up to a prolonged QT
    };
    int fragments = 0, throughJ = 0, valid = 0;
    ContourAnalyzer analyzer;
    AveragedComplex complex;
    for (double from = 1; from + 10 < seconds; from += 10) {
        ++fragments;
        ASSERT_NO_FATAL_FAILURE(AnalyseFragment(analyzer, complex, source, from)) << from;
        // P0 to J, the part of the period every fragment shows in full, in order.
        bool ordered = complex.MarkerIndex(mkP0) > 0;
        for (int k = mkP; k <= mkJ; ++k)
            ordered = ordered && complex.MarkerIndex(k - 1) < complex.MarkerIndex(k);
        if (!ordered)
            continue;
        ++throughJ;
        intervals[0].values.push_back(complex.MarkerTime(mkQ0) - complex.MarkerTime(mkP0));
        intervals[1].values.push_back(complex.MarkerTime(mkJ) - complex.MarkerTime(mkQ0));
        if (!MarkersValid(complex.State()))
            continue;
        ++valid;
        intervals[2].values.push_back(complex.MarkerTime(mkT1) - complex.MarkerTime(mkQ0));
    }
    // This recording's T wave is low (under 0.1 mV) and late: its peak lies about 0.36 s after R and
    // its tangent reaches the isoelectric level only after the window ends, 55 % of an R-R interval
    // after R. Where that happens T1 is not placed and the markers stay invalid, as they should.
    std::printf("[ measured ] record 100: P0 to J in order on %d of %d fragments, all markers valid on %d\n",
                throughJ, fragments, valid);
    EXPECT_GE(throughJ, fragments * 9 / 10);
    for (const Interval &i : intervals) {
        if (i.values.empty())
            continue;
        const double inside = static_cast<double>(std::count_if(i.values.begin(), i.values.end(), [&](double v) {
            return v >= i.low && v <= i.high;
        }));
        std::printf("[ measured ] %s on %zu fragments: median %.0f ms, 5-95 %% %.0f-%.0f ms, %.0f %% in %.0f-%.0f ms\n",
                    i.name, i.values.size(), 1000 * Quantile(i.values, 0.5), 1000 * Quantile(i.values, 0.05),
                    1000 * Quantile(i.values, 0.95), 100 * inside / static_cast<double>(i.values.size()),
                    1000 * i.low, 1000 * i.high);
        EXPECT_GE(inside, 0.9 * static_cast<double>(i.values.size())) << i.name;
    }
    // One person's PQ and QRS barely change over half an hour at rest.
    for (const Interval &i : {intervals[0], intervals[1]}) {
        ASSERT_FALSE(i.values.empty()) << i.name;
        EXPECT_LT(Quantile(i.values, 0.95) - Quantile(i.values, 0.05), 0.03) << i.name;
    }
}

// Fragments every two minutes from 30 s, as a user would sample the recording. The QT of two of them
// was measured by hand on their averaged beats (12 beats each, aligned on the annotated R peaks,
// drawn at 0.5 ms and 0.5 µV per pixel in MLII and V5): from the start of the steep Q downstroke
// (50 and 51 ms before R) to where the terminal upstroke of the low, inverted-then-upright T wave
// levels off (338 and 332 ms after R; V5's inverted T returns to its baseline at the same time).
TEST(ContourOnMitBih, FragmentsEveryTwoMinutesHaveTheirMarkersAndTheHandMeasuredQt)
{
    if (!std::filesystem::exists(kRecord + ".dat"))
        GTEST_SKIP() << "reference recording not found: " << kRecord;
    const WfdbMillivolts rec = ReadWfdbMillivolts(kRecord);
    ASSERT_EQ(rec.error, "");
    const std::vector<double> &mlii = rec.millivolts[0];
    const double seconds = static_cast<double>(mlii.size()) / rec.rate;
    FunctionSource source(0, seconds);
    source.Set(LeadII, [&](double t) { return Sampled(mlii, rec.rate, t); });
    source.Set(LeadIII, [](double) { return 0.0; });
    struct HandQt {
        double from, qt; // seconds
    };
    const HandQt byHand[] = {{30, 0.388}, {150, 0.383}};
    int fragments = 0, valid = 0;
    ContourAnalyzer analyzer;
    AveragedComplex complex;
    for (double from = 30; from + 10 <= seconds && fragments < 14; from += 120) {
        ++fragments;
        ASSERT_NO_FATAL_FAILURE(AnalyseFragment(analyzer, complex, source, from)) << from;
        const bool ok = MarkersValid(complex.State());
        valid += ok;
        const double qt = complex.MarkerTime(mkT1) - complex.MarkerTime(mkQ0);
        std::printf("[ measured ] record 100 at %4.0f s: %s, QT %.0f ms\n", from, ok ? "valid" : "INVALID", 1000 * qt);
        for (const HandQt &h : byHand) {
            if (h.from == from) {
                EXPECT_TRUE(ok) << from;
                EXPECT_NEAR(qt, h.qt, 0.020) << from;
            }
        }
    }
    std::printf("[ measured ] record 100: markers valid on %d of %d fragments taken every two minutes\n", valid,
                fragments);
    EXPECT_EQ(fragments, 14);
    EXPECT_GE(valid, 13);
}

} // namespace
