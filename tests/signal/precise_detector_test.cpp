// The precise QRS detector on signals made in the test: premature ventricular beats (wide, low,
// inverted) among normal ones, baseline wander and muscle noise, and signals with no heart in them
// at all, which must give few or no beats and never hang.
#include "signal/beatfinder.h"
#include "signal/filebuffer.h"
#include "signal/precise_qrs_detector.h"
#include "tests/foundation/test_files.h"
#include "tests/signal/sim_recording.h"
#include "tests/signal/synthetic_ecg.h"
#include "tests/signal/wfdb_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

namespace {

// Normal beats and, every `every`-th beat, a premature ventricular one: no P wave, a QRS about
// 140 ms wide and `vHeight` of the normal R, inverted, and a T wave opposite to it.
struct EctopicEcg {
    double rate = 360;
    std::vector<double> beats;
    std::vector<bool> ventricular;
    double vHeight = -0.5;

    static double Bump(double x, double sigma) { return std::exp(-x * x / (2 * sigma * sigma)); }
    double At(double t) const
    {
        double e = 0;
        for (size_t k = 0; k < beats.size(); ++k) {
            const double x = t - beats[k];
            if (x < -0.4 || x > 0.6)
                continue;
            if (ventricular[k])
                e += vHeight * Bump(x, 0.035) - 0.6 * vHeight * Bump(x - 0.3, 0.06);
            else
                e += 0.15 * Bump(x + 0.16, 0.025) - 0.1 * Bump(x + 0.025, 0.008) + 1.2 * Bump(x, 0.010) -
                     0.25 * Bump(x - 0.025, 0.010) + 0.3 * Bump(x - 0.28, 0.05);
        }
        return e;
    }
    // Regular rhythm at `perMinute`; each `every`-th beat is ventricular and comes at 65 % of the
    // interval, but not before the T wave has passed (0.36 s), followed by a compensatory pause.
    void Build(double seconds, double perMinute, int every)
    {
        const double rr = 60 / perMinute;
        int n = 0;
        for (double sinus = 0.5; sinus < seconds; sinus += rr, ++n) {
            const bool v = every > 0 && n % every == every - 1;
            beats.push_back(v ? sinus - rr + std::max(0.65 * rr, 0.36) : sinus);
            ventricular.push_back(v);
        }
    }
};

int CountNear(const std::vector<double> &found, double t, double window)
{
    int n = 0;
    for (double f : found)
        n += std::fabs(f - t) <= window;
    return n;
}

std::vector<double> Seconds(const std::vector<int> &indices, double rate)
{
    std::vector<double> t;
    for (int i : indices)
        t.push_back(i / rate);
    return t;
}

} // namespace

TEST(PreciseQrsDetector, FindsPrematureVentricularBeatsAmongNormalOnes)
{
    struct Case {
        double perMinute;
        int every;
        double vHeight;
        double noise;  // mV, white
        double wander; // mV at 0.3 Hz
    };
    for (const Case c : {Case{40, 4, -0.5, 0.0, 0.0}, Case{75, 3, -0.8, 0.05, 0.5}, Case{150, 5, -1.0, 0.05, 0.0},
                         Case{75, 2, 1.2, 0.1, 1.0}, Case{95, 6, -0.8, 0.03, 0.3}}) {
        SCOPED_TRACE(testing::Message() << c.perMinute << " per minute, every " << c.every << ", V height "
                                        << c.vHeight);
        EctopicEcg ecg;
        ecg.vHeight = c.vHeight;
        ecg.Build(120, c.perMinute, c.every);
        std::mt19937 random(7);
        std::normal_distribution<double> gauss(0, 1);
        std::vector<double> lead(static_cast<size_t>(120 * ecg.rate));
        for (size_t i = 0; i < lead.size(); ++i) {
            const double t = static_cast<double>(i) / ecg.rate;
            lead[i] = ecg.At(t) + c.noise * gauss(random) + c.wander * std::sin(2 * std::numbers::pi * 0.3 * t);
        }
        PreciseQrsDetector detector;
        const std::vector<double> found =
            Seconds(detector.Detect({lead.data()}, static_cast<int>(lead.size()), ecg.rate), ecg.rate);
        std::vector<double> truth(ecg.beats.begin(), ecg.beats.end());
        const BeatScore s = ScoreBeats(truth, found, 1, 0.150, 119);
        EXPECT_EQ(s.falseNegatives, 0);
        EXPECT_EQ(s.falsePositives, 0);
        for (size_t k = 0; k < ecg.beats.size(); ++k) {
            if (ecg.ventricular[k] && ecg.beats[k] > 1 && ecg.beats[k] < 119) {
                EXPECT_EQ(CountNear(found, ecg.beats[k], 0.1), 1) << "ventricular beat at " << ecg.beats[k];
            }
        }
    }
}

TEST(PreciseQrsDetector, NoHeartNoBeatsAndNeverAHang)
{
    const double rate = 500;
    const int n = 30 * 500;
    std::mt19937 random(3);
    std::normal_distribution<double> gauss(0, 1);
    struct Case {
        const char *what;
        double (*make)(int i, std::mt19937 &r, std::normal_distribution<double> &g);
        int mostBeats;
    };
    const Case cases[] = {
        {"flat zero", [](int, std::mt19937 &, std::normal_distribution<double> &) { return 0.0; }, 0},
        {"saturated", [](int, std::mt19937 &, std::normal_distribution<double> &) { return 5.0; }, 0},
        {"step", [](int i, std::mt19937 &, std::normal_distribution<double> &) { return i < 7000 ? -5.0 : 5.0; }, 1},
        {"clipped square", [](int i, std::mt19937 &, std::normal_distribution<double> &) {
             return (i / 250) % 2 ? 5.0 : -5.0; }, 60},
        {"not a number", [](int i, std::mt19937 &, std::normal_distribution<double> &) {
             return i % 7 ? std::nan("") : std::numeric_limits<double>::infinity(); }, 0},
        {"white noise", [](int, std::mt19937 &r, std::normal_distribution<double> &g) { return g(r); }, 150},
        {"huge values", [](int i, std::mt19937 &, std::normal_distribution<double> &) {
             return 1e300 * std::sin(i * 0.1); }, 150},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<double> lead(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            lead[static_cast<size_t>(i)] = c.make(i, random, gauss);
        PreciseQrsDetector detector;
        const std::vector<int> found = detector.Detect({lead.data(), lead.data()}, n, rate);
        EXPECT_LE(static_cast<int>(found.size()), c.mostBeats);
        for (size_t k = 1; k < found.size(); ++k)
            EXPECT_GT(found[k], found[k - 1]);
        for (int at : found)
            EXPECT_TRUE(at >= 0 && at < n);
    }
    // Too slow a rate, too short a block, no leads: nothing, without reading.
    std::vector<double> some(1000, 1.0);
    PreciseQrsDetector detector;
    EXPECT_TRUE(detector.Detect({some.data()}, 1000, 40).empty());
    EXPECT_TRUE(detector.Detect({some.data()}, 100, 500).empty());
    EXPECT_TRUE(detector.Detect({}, 1000, 500).empty());
    EXPECT_TRUE(detector.Detect({some.data()}, 1000, std::nan("")).empty());
}

TEST(PreciseQrsDetector, KeepsFindingBeatsAfterOneHugeArtefact)
{
    EctopicEcg ecg;
    ecg.Build(60, 70, 0);
    std::vector<double> lead(static_cast<size_t>(60 * ecg.rate));
    for (size_t i = 0; i < lead.size(); ++i)
        lead[i] = ecg.At(static_cast<double>(i) / ecg.rate);
    // An electrode knocked at 20 s: 40 mV for 0.1 s.
    for (size_t i = static_cast<size_t>(20.2 * ecg.rate); i < static_cast<size_t>(20.3 * ecg.rate); ++i)
        lead[i] += 40;
    PreciseQrsDetector detector;
    const std::vector<double> found =
        Seconds(detector.Detect({lead.data()}, static_cast<int>(lead.size()), ecg.rate), ecg.rate);
    const BeatScore s = ScoreBeats(ecg.beats, found, 22, 0.150, 59);
    EXPECT_EQ(s.falseNegatives, 0);
    EXPECT_EQ(s.falsePositives, 0);
}

TEST(PreciseQrsDetector, ReadsARecordInMinutesWithoutDoublingBeatsAtTheirSeams)
{
    // 150 s at 1 kHz through a real record buffer; the precise finder reads it in 60 s pieces.
    SyntheticEcg ecg;
    ecg.beats = SyntheticEcg::Regular(0.3, 149.5, 72);
    FileBuffer buffer;
    ASSERT_TRUE(buffer.Open(4000000, 7, MString(), true));
    ecg.StoreInto(buffer, 150);
    for (const auto &[from, to] : {std::pair{0.0, 1e9}, std::pair{12.25, 131.5}}) {
        const BeatList list = FindBeatsPrecise(buffer, from, to);
        std::vector<double> truth;
        for (double b : ecg.beats)
            if (b >= from && b <= to)
                truth.push_back(b);
        const BeatScore s = ScoreBeats(truth, list.times, from, 0.01);
        EXPECT_EQ(s.falseNegatives, 0) << from;
        EXPECT_EQ(s.falsePositives, 0) << from;
        EXPECT_NEAR(list.meanHeartRate, 72, 0.5);
    }
    // Nothing of the record in the asked stretch.
    EXPECT_TRUE(FindBeatsPrecise(buffer, 200, 300).times.empty());
    EXPECT_TRUE(FindBeatsPrecise(buffer, 10, 5).times.empty());
}

// The simulated attachment with premature ventricular and atrial beats and noise, recorded as a
// live recording is, at slow, normal and fast rates: nearly every true beat found, the
// ventricular ones included, and nearly every detection a true beat. At 1 kHz read at the 500 Hz
// the detector was first held to; at the attachment's own 3 kHz read at that rate and averaged
// down to 500 Hz.
TEST(PreciseQrsDetector, SimulatedEctopicBeatsInNoise)
{
    struct Case {
        double perMinute;
        int recordRate;
        double readRate; // 0: the record's own
    };
    for (const Case c : {Case{40, 1000, kPreciseReadRate}, Case{75, 1000, kPreciseReadRate},
                         Case{150, 1000, kPreciseReadRate}, Case{40, 3000, 0}, Case{75, 3000, 0}, Case{150, 3000, 0}}) {
        const double perMinute = c.perMinute;
        SCOPED_TRACE(testing::Message() << perMinute << " per minute at " << c.recordRate << " Hz");
        vitrelsim::EcgOptions options;
        options.heartRate = perMinute;
        options.noiseMv = 0.05;
        options.ventricularEctopy = 0.15;
        options.atrialEctopy = 0.05;
        options.seed = 11;
        TempDir dir;
        const double seconds = 60 * 250 / perMinute; // about 250 beats
        const SimRecording rec =
            RecordSimulated(options, seconds, FilterStandard, dir.File("sim.cardio"), {}, c.recordRate);
        ASSERT_TRUE(rec.ok);
        FileBuffer buffer;
        ASSERT_TRUE(buffer.Open(BufProxy::kViewWindowBytes, BufProxy::kViewChannels,
                                MString::FromUtf8(dir.File("sim.cardio")), false));
        const BeatList found = FindBeatsPrecise(buffer, 0, 1e9, c.readRate);
        const double from = 2, to = rec.lastTime - 1;
        const BeatScore s = ScoreBeats(rec.beats, found.times, from, 0.150, to);
        int ventricular = 0, ventricularFound = 0;
        for (size_t k = 0; k < rec.beats.size(); ++k) {
            if (rec.kinds[k] != 'V' || rec.beats[k] < from || rec.beats[k] >= to)
                continue;
            ++ventricular;
            ventricularFound += CountNear(found.times, rec.beats[k], 0.150) > 0;
        }
        std::printf("simulator at %.0f per minute, %d Hz: TP %d FN %d FP %d, ventricular %d of %d\n", perMinute,
                    c.recordRate, s.truePositives, s.falseNegatives, s.falsePositives, ventricularFound, ventricular);
        EXPECT_GE(s.Sensitivity(), 99.5);
        EXPECT_GE(s.PositivePredictivity(), 99.5);
        EXPECT_GT(ventricular, 20);
        EXPECT_GE(ventricularFound, ventricular * 0.95);
    }
}

// The simulated attachment recorded at 250 Hz and at 1 kHz, with ectopic beats and noise: the
// precise finder reads each at its own rate, told by the record's sample spacing (thinned by the
// dead band as a live recording is), and finds the beats it finds at the 500 Hz it was first
// built for, within the usual 150 ms.
TEST(PreciseQrsDetector, ReadsARecordAtItsOwnRate)
{
    for (const int recordRate : {250, 1000}) {
        SCOPED_TRACE(testing::Message() << recordRate << " Hz");
        vitrelsim::EcgOptions options;
        options.heartRate = 75;
        options.noiseMv = 0.05;
        options.ventricularEctopy = 0.15;
        options.atrialEctopy = 0.05;
        options.seed = 5;
        TempDir dir;
        const SimRecording rec =
            RecordSimulated(options, 200, FilterStandard, dir.File("sim.cardio"), {}, recordRate);
        ASSERT_TRUE(rec.ok);
        FileBuffer buffer;
        ASSERT_TRUE(buffer.Open(BufProxy::kViewWindowBytes, BufProxy::kViewChannels,
                                MString::FromUtf8(dir.File("sim.cardio")), false));
        EXPECT_NEAR(PreciseReadRate(buffer), recordRate, recordRate * 0.01);
        const BeatList own = FindBeatsPrecise(buffer, 0, 1e9);
        const BeatList at500 = FindBeatsPrecise(buffer, 0, 1e9, kPreciseReadRate);
        const double from = 2, to = rec.lastTime - 1;
        const BeatScore same = ScoreBeats(at500.times, own.times, from, 0.150, to);
        const BeatScore truth = ScoreBeats(rec.beats, own.times, from, 0.150, to);
        std::printf("%d Hz: against 500 Hz TP %d FN %d FP %d; against the truth TP %d FN %d FP %d\n", recordRate,
                    same.truePositives, same.falseNegatives, same.falsePositives, truth.truePositives,
                    truth.falseNegatives, truth.falsePositives);
        EXPECT_GT(same.truePositives, 200);
        EXPECT_EQ(same.falseNegatives, 0);
        EXPECT_EQ(same.falsePositives, 0);
        EXPECT_GE(truth.Sensitivity(), 99.5);
        EXPECT_GE(truth.PositivePredictivity(), 99.5);
    }
}

// A record buffer tells the spacing of what was stored into it, whether every sample was kept or
// the dead band thinned them; one with no samples of the channel cannot tell.
TEST(PreciseQrsDetector, RecordBufferTellsItsSampleSpacing)
{
    for (const double rate : {128.0, 360.0, 2000.0}) {
        SCOPED_TRACE(rate);
        SyntheticEcg ecg;
        ecg.rate = rate;
        ecg.beats = SyntheticEcg::Regular(0.3, 29.5, 72);
        FileBuffer buffer;
        ASSERT_TRUE(buffer.Open(4000000, 7, MString(), true));
        ecg.StoreInto(buffer, 30);
        EXPECT_NEAR(buffer.SampleSpacing(0), 1 / rate, 1e-9);
        EXPECT_EQ(buffer.SampleSpacing(3), 0);
        EXPECT_EQ(buffer.SampleSpacing(-1), 0);
        EXPECT_EQ(buffer.SampleSpacing(400), 0);
    }
}
