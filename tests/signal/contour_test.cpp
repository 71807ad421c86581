/*
 * Tests ContourAnalyzer on live FileBuffers filled either with hand-made samples or with
 * SyntheticEcg output, and checks ArrayApproximator::Rescale. Each test opens a buffer with
 * OpenLive and stores samples in it, runs AnalyseRange or FindBeats, then reads back the
 * analyzer's lead rows, range times, axis, complexes or heart-rate figures. Where samples are
 * stored by hand, lead II goes to channel 0 and lead III to channel 1.
 */
#include "signal/beatfinder.h"
#include "signal/contouranalyzer.h"
#include "tests/signal/synthetic_ecg.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Smallest difference between two angles in degrees, in 0..180, so wrap-around counts as near;
// e.g. -90 and 180 give fmod(270, 360) = 270, which is over 180, so the result is 90.
double AngleBetween(double a, double b)
{
    double d = std::fmod(std::fabs(a - b), 360.0);
    return d > 180 ? 360 - d : d;
}

// ASSERT_TRUE inside a void helper returns only from the helper, so the calling test carries on
// even if the open fails.
void OpenLive(FileBuffer &b) { ASSERT_TRUE(b.Open(10000000, 7, MString(), true)); }

} // namespace

TEST(ContourAnalyzer, RangeLimits)
{
    // Samples every 0.25 s make the counts exact.
    FileBuffer b;
    OpenLive(b);
    // Only the first three times are a quarter second apart, and the rest are whole seconds;
    // values simply count up.
    const double t[] = {0, 0.25, 0.5, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, v[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    b.Store(v, t, 13, 0);
    b.Store(v, t, 13, 1);
    ContourAnalyzer a;
    struct Case {
        double t0, t1, step;
        int expected;
    };
    // The counts exclude the end time: 1.0..3.5 in 0.25 steps is 1.0, 1.25 … 3.25, which is 10
    // points, and the clamped 0..10 s in 0.5 steps is 20. A range that gives fewer than 10 points
    // returns 0.
    const Case cases[] = {
        {1.0, 3.25, 0.25, 0},   // 9 samples
        {1.0, 3.5, 0.25, 10},   // exactly 10
        {-50, 1e9, 0.5, 20},    // clamped to the buffer's 0 .. 10 s
        {5, 4, 0.25, 0},        // t1 before t0
        {11, 20, 0.25, 0},      // after the end
        {1, 9, 0, 0},           // no step
        {1, 9, std::nan(""), 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(a.AnalyseRange(c.t0, c.t1, c.step, b), c.expected) << c.t0 << ".." << c.t1 << " / " << c.step;
    // Analysing a range leaves the buffer's first time where it was.
    EXPECT_DOUBLE_EQ(b.FirstTime(), 0.0);
}

TEST(ContourAnalyzer, ChestLeadOnlyWhenPresent)
{
    SyntheticEcg ecg;
    ecg.beats = SyntheticEcg::Regular(0.5, 9.5, 70);
    FileBuffer without, with;
    OpenLive(without);
    OpenLive(with);
    // The last argument chooses whether the chest lead is stored, so only `with` has a V channel.
    ecg.StoreInto(without, 10, false);
    ecg.StoreInto(with, 10, true);

    ContourAnalyzer a;
    // Asking for the chest lead on a buffer that lacks it makes AnalyseRange return 0 and do
    // nothing else.
    EXPECT_EQ(a.AnalyseRange(1, 9, 0.001, without, true), 0) << "a chest lead asked for but not recorded";
    // Fills the V row with a marker, so a row that is left untouched can be told apart from one
    // that was read or derived.
    a.Channel(LeadV).assign(a.Channel(LeadV).size(), 123.0);
    const int n = a.AnalyseRange(1, 9, 0.001, without, false);
    // 1..9 s at 1 ms is about 8000 points; the bound of 7000 leaves room for trimming at the
    // edges.
    ASSERT_GT(n, 7000);
    EXPECT_EQ(a.Channel(LeadV)[100], 123.0) << "the V row is neither read nor derived";

    ASSERT_GT(a.AnalyseRange(1, 9, 0.001, with, true), 7000);
    for (size_t j : {10u, 2000u, 5000u}) {
        const double ii = a.Channel(LeadII)[j], iii = a.Channel(LeadIII)[j];
        // Besides V, the checks hold the limb leads to Einthoven's I + III = II and to aVR + aVL +
        // aVF = 0, both to rounding.
        EXPECT_NEAR(a.Channel(LeadV)[j], (ii + iii) / 3 - ecg.LeadII(a.RangeTimes()[j]) * 0.5, 0.02);
        EXPECT_NEAR(a.Channel(LeadI)[j] + iii, ii, 1e-12);
        EXPECT_NEAR(a.Channel(LeadAVR)[j] + a.Channel(LeadAVL)[j] + a.Channel(LeadAVF)[j], 0, 1e-12);
    }
}

TEST(ContourAnalyzer, AxisAndEveryComplexAcrossTheFrontalPlane)
{
    // Ten axes from -90 to 180 degrees in 30-degree steps; AngleBetween makes -90 and 270 count as
    // the same.
    for (int axis = -90; axis <= 180; axis += 30) {
        SyntheticEcg ecg;
        ecg.axisDegrees = axis;
        ecg.beats = SyntheticEcg::Regular(0.4, 11.6, 72);
        FileBuffer b;
        OpenLive(b);
        ecg.StoreInto(b, 12);
        ContourAnalyzer a;
        ASSERT_GT(a.AnalyseRange(1, 11, 0.001, b), 9000) << axis;
        EXPECT_LT(AngleBetween(a.Axis(), axis), 10) << "axis " << axis << " measured " << a.Axis();

        std::vector<double> expected;
        // Only beats from 1.2 to 10.8 s are compared, which keeps 0.2 s clear of each end of the
        // analysed 1..11 s range.
        for (double t : ecg.beats)
            if (t > 1.2 && t < 10.8)
                expected.push_back(t);
        std::vector<double> found;
        for (const QRSData &q : a.Complexes())
            if (q.time > 1.2 && q.time < 10.8)
                found.push_back(q.time);
        ASSERT_EQ(found.size(), expected.size()) << "axis " << axis;
        for (size_t k = 0; k < found.size(); ++k)
            EXPECT_NEAR(found[k], expected[k], 0.03) << "axis " << axis;
    }
}

TEST(ContourAnalyzer, DetectsAcrossHeartRates)
{
    for (double rate : {40.0, 72.0, 120.0, 180.0, 200.0}) {
        SyntheticEcg ecg;
        ecg.beats = SyntheticEcg::Regular(0.3, 30, rate);
        FileBuffer b;
        OpenLive(b);
        ecg.StoreInto(b, 30);
        ContourAnalyzer a;
        const BeatList beats = FindBeats(a, b, 0, 30);
        std::vector<double> inside;
        for (double t : ecg.beats)
            if (t > 0.5 && t < 29.5)
                inside.push_back(t);
        size_t matched = 0;
        // Each pair closer than 50 ms counts once. A duplicated detection could push this count
        // up, which is why every detection is also checked against the nearest true beat below.
        for (double t : inside)
            for (double d : beats.times)
                matched += std::fabs(d - t) < 0.05;
        EXPECT_EQ(matched, inside.size()) << rate;
        for (double d : beats.times) {
            double nearest = 1e9;
            for (double t : ecg.beats)
                nearest = std::min(nearest, std::fabs(d - t));
            EXPECT_LT(nearest, 0.05) << "false beat at " << d << " with " << rate << " per minute";
        }
        // The mean rate must be within 2 % of the rate that was set, e.g. 4 per minute at 200.
        EXPECT_NEAR(beats.meanHeartRate, rate, rate * 0.02) << rate;
    }
}

TEST(ContourAnalyzer, FlatSignalHasNoComplexesAndFlatLimbLeadsKeepAxisZero)
{
    FileBuffer b;
    OpenLive(b);
    std::vector<double> t, ii, iii;
    // Three seconds of constant levels at 1 ms. They are stored in blocks of 101 samples that
    // start 100 apart, so each block repeats the previous block's last sample.
    for (int i = 0; i <= 3000; ++i)
        t.push_back(i * 0.001), ii.push_back(0.3), iii.push_back(0.1);
    for (int at = 0; at < 3000; at += 100) {
        b.Store(ii.data() + at, t.data() + at, 101, 0);
        b.Store(iii.data() + at, t.data() + at, 101, 1);
    }
    ContourAnalyzer a;
    ASSERT_GT(a.AnalyseRange(0.5, 2.5, 0.001, b), 1000);
    // With constant limb leads the axis stays at exactly 0, and the LeadI0 row matches LeadI.
    EXPECT_EQ(a.Axis(), 0.0);
    for (size_t j : {0u, 700u, 1500u})
        EXPECT_NEAR(a.Channel(LeadI0)[j], a.Channel(LeadI)[j], 1e-9);
    EXPECT_TRUE(a.Complexes().empty());
    EXPECT_EQ(a.HeartRateStats(), 0.0);
}

TEST(ContourAnalyzer, HeartRateStats)
{
    struct Case {
        std::vector<double> times;
        double returned;
        double storedMean;
        double min, max;
    };
    // Rates come from the gaps between complexes: 0.25 s gives 60 / 0.25 = 240. Gaps of 1, 0.5 and
    // 1 s give 60, 120 and 60, so the mean is 80, the minimum 60 and the maximum 120. A single 0.2
    // s gap gives 300, which is stored as the mean while HeartRateStats returns 0.
    const Case cases[] = {
        {{1.0}, 0, 0, 0, 0},
        {{1.0, 1.25}, 240, 240, 240, 240},
        {{1.0, 1.2}, 0, 300, 300, 300},
        {{1.0, 2.0, 2.5, 3.5}, 80, 80, 60, 120},
    };
    for (const Case &c : cases) {
        ContourAnalyzer a;
        for (double t : c.times)
            a.Complexes().push_back(QRSData{0, t, 1, 0});
        // lo and hi start at -1 so that unwritten values would show; they are checked only when
        // there are two or more complexes.
        double lo = -1, hi = -1;
        EXPECT_NEAR(a.HeartRateStats(&lo, &hi), c.returned, 1e-9);
        EXPECT_NEAR(a.MeanHeartRate(), c.storedMean, 1e-9);
        if (c.times.size() >= 2) {
            EXPECT_NEAR(lo, c.min, 1e-9);
            EXPECT_NEAR(hi, c.max, 1e-9);
        }
        EXPECT_EQ(a.Complexes().front().heartRate, 0.0) << "the first complex has no rate";
    }
}

TEST(ArrayApproximator, Rescale)
{
    ArrayApproximator ap;
    std::vector<double> v = {2, 4, 3};
    // Maps the span 2..4 onto 0..2, so 2, 4 and 3 become 0, 2 and 1. A constant array, a count of
    // 1 or equal bounds give false, and the last check shows that the failed calls left v as it
    // was.
    EXPECT_TRUE(ap.Rescale(v.data(), 3, 0, 2));
    EXPECT_EQ(v, (std::vector<double>{0, 2, 1}));
    std::vector<double> same = {5, 5, 5};
    EXPECT_FALSE(ap.Rescale(same.data(), 3, 0, 2));
    EXPECT_FALSE(ap.Rescale(v.data(), 1, 0, 2));
    EXPECT_FALSE(ap.Rescale(v.data(), 3, 2, 2));
    EXPECT_EQ(v, (std::vector<double>{0, 2, 1}));
}
