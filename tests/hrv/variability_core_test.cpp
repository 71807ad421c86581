/*
 * Tests VariabilityCore on R-R series built in code, so every expected figure can be worked out by
 * hand. Each series goes in through the shared FillCore helper, then Calculate runs over an index
 * range and the results are read back through ResultValue or the results tree. Some tests refill
 * the same core and calculate again, which checks that a new calculation replaces the previous
 * results rather than adding to them. The last test reads a fixture of 1000 intervals from the
 * test data folder and is skipped when that file is absent.
 */
#include "hrv/hrv_indices.h"
#include "hrv/variability_core.h"
#include "hrv_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <string>

namespace {

// Every interval has the same length. For example, Regular(11, 0.8) gives eleven 0.8 s intervals,
// which is 60 / 0.8 = 75 beats per minute.
std::vector<double> Regular(int count, double rr) { return std::vector<double>(static_cast<size_t>(count), rr); }

// R-R varying as a sine of the time of the beat that starts each interval.
std::vector<double> Sinusoid(double mean, double amplitude, double frequency, double seconds)
{
    // The sine is sampled at the time where each interval starts, and t then moves on by that
    // interval. With mean 0.8 the first interval is r = 0.8 at t = 0, and the next sample is taken
    // at t = 0.8.
    std::vector<double> rr;
    for (double t = 0; t < seconds;) {
        const double r = mean + amplitude * std::sin(2 * std::numbers::pi * frequency * t);
        // An interval that would run past `seconds` is not added, so the intervals always add up
        // to at most `seconds`.
        if (t + r > seconds)
            break;
        rr.push_back(r);
        t += r;
    }
    return rr;
}

TEST(VariabilityCore, TenIntervalsLeaveResultsEmptyElevenFillThem)
{
    VariabilityCore core;
    FillCore(core, Regular(10, 0.8));
    core.Calculate(0, core.IntervalCount());
    EXPECT_EQ(core.Results().ChildCount(), 0);

    FillCore(core, Regular(11, 0.8));
    core.Calculate(0, core.IntervalCount());
    EXPECT_NEAR(ResultValue(core, hrv::kHeartRate), 75.0, 1e-4);
    const MVarArray *hr = core.Results().Find(MVariant(hrv::kHeartRate));
    ASSERT_NE(hr, nullptr);
    // Besides its value, the heart-rate entry carries its normal range as text under "Lim".
    EXPECT_EQ(hr->Find(MVariant("Lim"))->Value.AsString().ToUtf8(), "55-85");

    // A later short stretch empties what the previous one filled.
    core.Calculate(0, 9);
    EXPECT_EQ(core.Results().ChildCount(), 0);
}

TEST(VariabilityCore, RegularRhythmHasNoSpreadAndFlooredPowers)
{
    VariabilityCore core;
    FillCore(core, Regular(300, 0.8));
    core.Calculate(0, core.IntervalCount());
    EXPECT_NEAR(ResultValue(core, hrv::kHeartRate), 75.0, 1e-4);
    EXPECT_EQ(ResultValue(core, hrv::kSdnn), 0);
    EXPECT_EQ(ResultValue(core, hrv::kRmssd), 0);
    EXPECT_EQ(ResultValue(core, hrv::kPnn50), 0);
    EXPECT_EQ(ResultValue(core, hrv::kMo), 800);
    EXPECT_EQ(ResultValue(core, hrv::kTp), 10); // the 0.00001 s^2 floor
    EXPECT_EQ(ResultValue(core, hrv::kHf), 10);
    // All 300 intervals are identical, so the bin at 0.8 holds all of them. The band looked up at
    // 0.82 still covers 0.8, but the band at 0.86 does not.
    EXPECT_EQ(core.HistogramBin(0.8), 300);
    EXPECT_EQ(core.HistogramBand(0.82), 300);
    EXPECT_EQ(core.HistogramBand(0.86), 0);
    EXPECT_GT(core.Density(0.8), 0.5);
    EXPECT_GE(core.Density(0.4), 0.0);
}

TEST(VariabilityCore, AllIndicesWrittenWithTheirTexts)
{
    VariabilityCore core;
    FillCore(core, Sinusoid(0.8, 0.05, 0.25, 300));
    core.Calculate(0, core.IntervalCount());
    size_t count = 0;
    const HrvIndexText *table = hrv::IndexTable(count);
    // The index table must have 22 rows. Each row must appear in the results with a "Val" child
    // and with its "Des" text copied unchanged from the table.
    ASSERT_EQ(count, 22u);
    for (size_t i = 0; i < count; ++i) {
        const MVarArray *entry = core.Results().Find(MVariant(table[i].name));
        ASSERT_NE(entry, nullptr) << table[i].name;
        EXPECT_NE(entry->Find(MVariant("Val")), nullptr) << table[i].name;
        EXPECT_EQ(entry->Find(MVariant("Des"))->Value.AsString().ToUtf8(), table[i].des);
    }
    EXPECT_EQ(ResultValue(core, hrv::kMxRMn) > 1, true);
    EXPECT_GT(ResultValue(core, hrv::kSi), 0);
}

TEST(VariabilityCore, HistogramAccessorsAtTheEdges)
{
    VariabilityCore core;
    // These values sit at or beyond the histogram's edges. Padding the list to 20 with 0.8 s takes
    // the stretch past the ten-interval minimum, so Calculate fills the histogram. The 14 padding
    // intervals then give bin and band 14 at 0.8.
    std::vector<double> rr = {0.04, 0.05, 0.3, 1.94, 1.99, 2.5};
    rr.resize(20, 0.8);
    FillCore(core, rr);
    core.Calculate(0, core.IntervalCount());
    struct Case {
        double rr;
        int bin, band;
    } cases[] = {
        {0.04, 1, 0}, {0.05, 1, 2}, {0.3, 1, 1}, {1.94, 1, 1}, {1.95, 0, 0}, {1.99, 1, 0},
        {2.5, 0, 0},  {-1, 0, 0},   {0.8, 14, 14},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(core.HistogramBin(c.rr), c.bin) << c.rr;
        EXPECT_EQ(core.HistogramBand(c.rr), c.band) << c.rr;
    }
}

TEST(VariabilityCore, SeriesKeepsTheNewestAndClampsIndices)
{
    VariabilityCore core;
    // The third argument limits the series to three entries, so after five adds only the times 3,
    // 4 and 5 remain.
    for (int i = 1; i <= 5; ++i)
        core.AddInterval(i, 60, 3);
    ASSERT_EQ(core.IntervalCount(), 3);
    // Indices out of range are clamped: -4 reads the oldest entry and 99 reads the newest.
    EXPECT_EQ(core.IntervalAt(-4).Time, 3.0f);
    EXPECT_EQ(core.IntervalAt(99).Time, 5.0f);
    EXPECT_EQ(core.IntervalAt(0).RR, 1.0f);
    // A time between two entries gives the earlier index (3.5 gives 1). A time past the end gives
    // the last index (9 gives 2).
    EXPECT_EQ(core.IndexOfTime(3.5), 1);
    EXPECT_EQ(core.IndexOfTime(9), 2);
    // With a limit of 10 the series grows to four entries. A second argument of 0 is read back as
    // an RR of 0.
    core.AddInterval(6, 0, 10);
    EXPECT_EQ(core.IntervalAt(3).RR, 0.0f);
    core.ClearSeries();
    EXPECT_EQ(core.IntervalAt(0).Time, 0.0f);
}

// Sinusoidal R-R patterns: amplitude^2 / 2 belongs in one band whatever the stretch's length.
struct Pattern {
    const char *band;
    double mean, amplitude, frequency;
};

class SinusoidalPattern : public testing::TestWithParam<Pattern> {};

TEST_P(SinusoidalPattern, PowerLandsInItsBandAndDoesNotScaleWithLength)
{
    const Pattern &p = GetParam();
    // The expected power is amplitude^2 / 2 in s^2, converted to ms^2. For the HF case, 0.035^2 /
    // 2 = 0.0006125 s^2, which is 612.5 ms^2.
    const double expected = p.amplitude * p.amplitude / 2 * 1e6;
    double powers[3] = {};
    const double lengths[3] = {60, 300, 600};
    for (int i = 0; i < 3; ++i) {
        VariabilityCore core;
        FillCore(core, Sinusoid(p.mean, p.amplitude, p.frequency, lengths[i]));
        core.Calculate(0, core.IntervalCount());
        powers[i] = ResultValue(core, p.band);
        // The band must hold between 75 % and 105 % of the expected power, and the total power at
        // most 110 %. The 300 s and 600 s results must also match the 60 s result within 5 %.
        EXPECT_GE(powers[i], 0.75 * expected) << lengths[i] << " s";
        EXPECT_LE(powers[i], 1.05 * expected) << lengths[i] << " s";
        EXPECT_LE(ResultValue(core, hrv::kTp), 1.1 * expected) << lengths[i] << " s";
    }
    for (int i = 1; i < 3; ++i)
        EXPECT_NEAR(powers[i], powers[0], 0.05 * powers[0]) << lengths[i] << " s";
}

// The three cases are 0.25 Hz for HF, 0.1 Hz for LF and a 30 s period for VLF. The VLF case uses 3
// s intervals, so its expected power is 0.28^2 / 2 = 0.0392 s^2, or 39200 ms^2.
INSTANTIATE_TEST_SUITE_P(Bands, SinusoidalPattern,
                         testing::Values(Pattern{hrv::kHf, 0.8, 0.035, 0.25}, Pattern{hrv::kLf, 1.0, 0.070, 0.1},
                                         Pattern{hrv::kVlf, 3.0, 0.280, 1.0 / 30}));

TEST(VariabilityCore, LfHfOrderingFollowsTheDominantBand)
{
    // The same core is refilled. A 0.1 Hz swing must give an LF/HF ratio above 1, and a 0.3 Hz
    // swing a ratio below 1.
    VariabilityCore core;
    FillCore(core, Sinusoid(0.8, 0.03, 0.1, 300));
    core.Calculate(0, core.IntervalCount());
    EXPECT_GT(ResultValue(core, hrv::kLfHf), 1);
    FillCore(core, Sinusoid(0.8, 0.03, 0.3, 300));
    core.Calculate(0, core.IntervalCount());
    EXPECT_LT(ResultValue(core, hrv::kLfHf), 1);
}

// Independent time-domain figures of a published library's fixture (1000 intervals in ms).
TEST(VariabilityCore, PinnedFixture)
{
    const std::string path = std::string(CORVANTA_TESTDATA_DIR) + "/hrv/hrvanalysis_fixture/test_nn_intervals.txt";
    std::ifstream in(path);
    if (!in)
        GTEST_SKIP() << "reference data absent: " << path;
    std::vector<double> rr;
    // The file holds one interval in milliseconds per entry, and each is converted to seconds as
    // it is read.
    for (double ms; in >> ms;)
        rr.push_back(ms / 1000);
    ASSERT_EQ(rr.size(), 1000u);

    VariabilityCore core;
    FillCore(core, rr);
    core.Calculate(0, core.IntervalCount());
    // Mean of the per-interval rates; SDNN about the mean interval over N (43.0915 ms; the fixture's
    // 43.113 divides by N - 1); RMSSD over the 999 successive pairs; 24 pairs beyond 50 ms.
    EXPECT_NEAR(ResultValue(core, hrv::kHeartRate), 83.84733227281252, 1e-3);
    EXPECT_EQ(ResultValue(core, hrv::kSdnn), 43);
    EXPECT_EQ(ResultValue(core, hrv::kRmssd), 19);
    // 24 of the 999 pairs is 2.40 %, which truncates to 2.
    EXPECT_EQ(ResultValue(core, hrv::kPnn50), 2);
    EXPECT_EQ(ResultValue(core, hrv::kCv), 5); // 6.0 % with N - 1 and the mean interval: 5.99 truncates
    // 43.0915^2 is about 1856.9, and the result truncates it to 1856.
    EXPECT_EQ(ResultValue(core, hrv::kVariance), 1856); // 43.0915^2
}

} // namespace
