// The synthetic ECG: beats where the signal peaks, the rate, variability and axis that were asked,
// artefacts of the asked size, and the same signal for the same seed.
#include "sim/engine/lead_synth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>
#include <vector>

using namespace vitrelsim;

namespace {

struct Recording {
    std::vector<LeadSample> samples;
    std::vector<double> beats;
};

Recording record(const EcgOptions &options, double rate, double seconds)
{
    LeadSynthesizer synth(options, rate);
    Recording r;
    const auto n = static_cast<size_t>(rate * seconds);
    r.samples.reserve(n);
    double beat = 0.0;
    for (size_t k = 0; k < n; ++k) {
        r.samples.push_back(synth.next());
        while (synth.takeBeat(beat))
            r.beats.push_back(beat);
    }
    return r;
}

EcgOptions clean(double hr, double axis = 60.0)
{
    EcgOptions o;
    o.heartRate = hr;
    o.hrvSd = 0.0;
    o.noiseMv = 0.0;
    o.axisDegrees = axis;
    return o;
}

std::vector<double> intervals(const std::vector<double> &beats)
{
    std::vector<double> rr;
    for (size_t i = 1; i < beats.size(); ++i)
        rr.push_back(beats[i] - beats[i - 1]);
    return rr;
}

double mean(const std::vector<double> &v) { return std::accumulate(v.begin(), v.end(), 0.0) / double(v.size()); }

double sd(const std::vector<double> &v)
{
    const double m = mean(v);
    double sum = 0.0;
    for (double x : v)
        sum += (x - m) * (x - m);
    return std::sqrt(sum / double(v.size() - 1));
}

struct BeatCase {
    double hr;
    double hrv;
    double axis;
};

class EcgBeats : public ::testing::TestWithParam<BeatCase> {};

TEST_P(EcgBeats, ListedBeatsAreThePeaksOfTheSignalAndNoPeakIsMissing)
{
    const BeatCase c = GetParam();
    EcgOptions o = clean(c.hr, c.axis);
    o.hrvSd = c.hrv;
    constexpr double kRate = 1000.0;
    const Recording r = record(o, kRate, 30.0);
    ASSERT_GT(r.beats.size(), 10u);

    // The cardiac vector seen through both leads, whatever the axis hides from one of them.
    LeadSynthesizer probe(o, kRate);
    std::vector<double> vector;
    for (const LeadSample &s : r.samples)
        vector.push_back(s.ii * probe.leadIIGain() + s.iii * probe.leadIIIGain());

    for (double beat : r.beats) {
        const auto centre = static_cast<long>(std::lround(beat * kRate));
        const long from = std::max(0L, centre - 40), to = std::min(long(vector.size()) - 1, centre + 40);
        const long top = long(std::max_element(vector.begin() + from, vector.begin() + to + 1) - vector.begin());
        EXPECT_LE(std::fabs(double(top) / kRate - beat), 1.0 / kRate) << "beat at " << beat;
    }

    // Every tall peak of the signal is a listed beat.
    const double tallest = *std::max_element(vector.begin(), vector.end());
    size_t peaks = 0;
    for (size_t k = 1; k + 1 < vector.size(); ++k) {
        if (vector[k] > 0.6 * tallest && vector[k] >= vector[k - 1] && vector[k] > vector[k + 1])
            ++peaks;
    }
    EXPECT_NEAR(double(peaks), double(r.beats.size()), 1.0);
}

INSTANTIATE_TEST_SUITE_P(Rhythms, EcgBeats,
                         ::testing::Values(BeatCase{60, 0.05, 60}, BeatCase{150, 0.02, -30}, BeatCase{45, 0.08, 100},
                                           BeatCase{240, 0.01, 30}));

TEST(EcgRate, SteadyRhythmHasExactlyTheAskedInterval)
{
    for (double hr : {30.0, 60.0, 72.0, 120.0, 200.0, 400.0}) {
        const Recording r = record(clean(hr), 1000.0, 20.0);
        const std::vector<double> rr = intervals(r.beats);
        ASSERT_GT(rr.size(), 5u) << hr;
        for (double interval : rr)
            EXPECT_NEAR(interval, 60.0 / hr, 0.0015) << "at " << hr << " bpm";
    }
}

TEST(EcgRate, VariabilityHasTheAskedSizeAndItsLfHfBalanceShowsInBeatToBeatChange)
{
    // Mostly respiratory (0.25 Hz) variability changes a lot from one beat to the next; mostly
    // slow (0.1 Hz) variability changes little. RMSSD / SDNN tells them apart.
    struct Case {
        double lfhf;
        bool fastChanges;
    };
    for (const Case c : {Case{0.1, true}, Case{10.0, false}}) {
        EcgOptions o = clean(60.0);
        o.hrvSd = 0.05;
        o.lfHfRatio = c.lfhf;
        const std::vector<double> rr = intervals(record(o, 250.0, 600.0).beats);
        ASSERT_GT(rr.size(), 500u);
        EXPECT_NEAR(mean(rr), 1.0, 0.02) << c.lfhf;
        EXPECT_NEAR(sd(rr), 0.05, 0.0175) << c.lfhf;
        std::vector<double> diffs;
        for (size_t i = 1; i < rr.size(); ++i)
            diffs.push_back((rr[i] - rr[i - 1]) * (rr[i] - rr[i - 1]));
        const double ratio = std::sqrt(mean(diffs)) / sd(rr);
        if (c.fastChanges)
            EXPECT_GT(ratio, 1.1) << c.lfhf;
        else
            EXPECT_LT(ratio, 0.9) << c.lfhf;
    }
}

TEST(EcgAxis, LeadsIIAndIIIAreProjectionsOfOneVectorAtTheAskedAxis)
{
    constexpr double kRate = 1000.0;
    for (double axis : {-30.0, 0.0, 45.0, 60.0, 90.0, 120.0, 150.0}) {
        const Recording r = record(clean(70.0, axis), kRate, 10.0);
        ASSERT_GT(r.beats.size(), 5u);
        for (size_t b = 1; b < r.beats.size(); ++b) {
            const LeadSample &s = r.samples[size_t(std::lround(r.beats[b] * kRate))];
            const double leadI = s.ii - s.iii;
            const double vertical = (s.ii + s.iii) / std::sqrt(3.0); // aVF seen at full length
            EXPECT_NEAR(std::atan2(vertical, leadI) * 180.0 / std::numbers::pi, axis, 1.0) << "axis " << axis;
            EXPECT_NEAR(std::hypot(leadI, vertical), 1.2, 0.04) << "axis " << axis;
            // The program forms V = (II + III) / 3 - chest; at R it is the chest projection.
            EXPECT_NEAR((s.ii + s.iii) / 3.0 - s.chest, LeadSynthesizer::kChestGain * 1.2, 0.06) << axis;
        }
    }
}

// An adult heart keeps its QRS and its P wave whatever the rate, shortens PQ a little and QT with
// the square root of RR; above 180 per minute (animal hearts) the whole beat shrinks with the cycle.
TEST(EcgWaves, DurationsFollowTheRateAsAHeartsDo)
{
    struct Case {
        double hr;
        double pq; // seconds, within 10 ms
    };
    for (const Case c : {Case{40, 0.19}, Case{60, 0.18}, Case{100, 0.165}, Case{180, 0.15}, Case{240, 0.1125},
                         Case{400, 0.0675}}) {
        const double adult = std::min(c.hr, 180.0);
        const double shrink = adult / c.hr;
        const WaveBounds b = waveBounds(c.hr);
        EXPECT_NEAR(b.qrsEnd - b.qrsOnset, 0.084 * shrink, 0.001) << c.hr;
        EXPECT_NEAR(b.pEnd - b.pOnset, 0.100 * shrink, 0.001) << c.hr;
        EXPECT_NEAR(b.qrsOnset - b.pOnset, c.pq, 0.010) << c.hr;
        EXPECT_NEAR(b.tEnd - b.qrsOnset, 0.42 * std::sqrt(60.0 / adult) * shrink, 0.002) << "QT at " << c.hr;
        // T ends well before the next QRS begins.
        EXPECT_LT(b.tEnd, 60.0 / c.hr + b.qrsOnset - 0.05 * shrink) << c.hr;
    }
    const WaveBounds slower = waveBounds(100), faster = waveBounds(150);
    EXPECT_GT(slower.qrsOnset - slower.pOnset, faster.qrsOnset - faster.pOnset) << "PQ shortens as the rate rises";
}

// The QRS of a beat does not stretch with its own R-R interval: a short beat is as tall and as wide
// as a long one (the detector and the averaged complex see the same beat throughout).
TEST(EcgWaves, QrsKeepsItsShapeFromShortToLongIntervals)
{
    constexpr double kRate = 1000.0;
    for (double hr : {60.0, 120.0, 180.0}) {
        EcgOptions o = clean(hr); // along lead II: II is the cardiac vector itself
        o.hrvSd = 0.15 * 60.0 / hr;
        const Recording r = record(o, kRate, 60.0);
        const std::vector<double> rr = intervals(r.beats);
        ASSERT_GT(sd(rr), 0.08 * 60.0 / hr) << "the intervals vary";
        double lowHeight = 1e9, highHeight = -1e9, lowWidth = 1e9, highWidth = -1e9;
        for (size_t b = 1; b + 1 < r.beats.size(); ++b) {
            const auto peak = static_cast<long>(std::lround(r.beats[b] * kRate));
            const auto at = [&](long k) { return r.samples[static_cast<size_t>(k)].ii; };
            // R above the level 42 ms before it (the onset of Q), and its width at half that height.
            const double base = at(peak - 42), half = base + (at(peak) - base) / 2;
            long left = peak, right = peak;
            while (at(left - 1) > half)
                --left;
            while (at(right + 1) > half)
                ++right;
            const double width = (right - left) + (at(left) - half) / (at(left) - at(left - 1)) +
                                 (at(right) - half) / (at(right) - at(right + 1));
            lowHeight = std::min(lowHeight, at(peak) - base), highHeight = std::max(highHeight, at(peak) - base);
            lowWidth = std::min(lowWidth, width), highWidth = std::max(highWidth, width);
        }
        EXPECT_LT(highHeight / lowHeight, 1.03) << hr;
        EXPECT_LT(highWidth - lowWidth, 0.5) << hr << ": half-height width in ms";
    }
}

// A normal beat's J point lies on the level of its PQ segment: where the QRS ends the signal is
// within 0.02 mV of the level 10 ms before Q begins, at any rate and whether T is upright or inverted.
// (The published model's relaxation, and S's Gaussian tail, put it 0.04-0.08 mV below.)
TEST(EcgWaves, JPointLiesOnThePqLevel)
{
    constexpr double kRate = 1000.0;
    for (double hr : {50.0, 70.0, 120.0}) {
        for (double tWave : {1.0, -1.0}) {
            EcgOptions o = clean(hr); // along lead II: II is the cardiac vector itself
            o.tWave = tWave;
            const Recording r = record(o, kRate, 20.0);
            const WaveBounds b = waveBounds(hr);
            ASSERT_GT(r.beats.size(), 10u);
            for (size_t k = 2; k + 2 < r.beats.size(); ++k) {
                const auto at = [&](double fromR) {
                    return r.samples[static_cast<size_t>(std::lround((r.beats[k] + fromR) * kRate))].ii;
                };
                EXPECT_NEAR(at(b.qrsEnd), at(b.qrsOnset - 0.010), 0.02) << hr << "/min T " << tWave;
            }
        }
    }
}

TEST(EcgSeed, SameSeedSameSignalOtherSeedOtherSignal)
{
    EcgOptions o;
    o.hrvSd = 0.05;
    o.noiseMv = 0.05;
    o.wanderMv = 0.2;
    o.mainsMv = 0.05;
    auto leadII = [](const EcgOptions &options) {
        std::vector<double> v;
        for (const LeadSample &s : record(options, 500.0, 20.0).samples)
            v.push_back(s.ii);
        return v;
    };
    const std::vector<double> first = leadII(o);
    EXPECT_EQ(first, leadII(o));
    o.seed = 2;
    EXPECT_NE(first, leadII(o));
}

TEST(EcgArtefacts, EachArtefactAddsWhatWasAsked)
{
    // With the same seed the heart is the same, so the difference to a clean run is the artefact.
    constexpr double kRate = 1000.0;
    EcgOptions base = clean(60.0);
    const Recording quiet = record(base, kRate, 8.0);
    auto difference = [&](const EcgOptions &o) {
        const Recording r = record(o, kRate, 8.0);
        std::vector<double> d;
        for (size_t k = 0; k < r.samples.size(); ++k)
            d.push_back(r.samples[k].ii - quiet.samples[k].ii);
        return d;
    };

    EcgOptions noisy = base;
    noisy.noiseMv = 0.05;
    EXPECT_NEAR(sd(difference(noisy)), 0.05, 0.0025);

    for (double hz : {50.0, 60.0}) {
        EcgOptions hum = base;
        hum.mainsHz = hz;
        hum.mainsMv = 0.2;
        const std::vector<double> d = difference(hum);
        double in = 0.0, quadrature = 0.0;
        for (size_t k = 0; k < d.size(); ++k) {
            const double phase = 2.0 * std::numbers::pi * hz * double(k) / kRate;
            in += d[k] * std::sin(phase);
            quadrature += d[k] * std::cos(phase);
        }
        EXPECT_NEAR(2.0 * std::hypot(in, quadrature) / double(d.size()), 0.2, 0.005) << hz << " Hz";
    }

    EcgOptions drifting = base;
    drifting.wanderMv = 0.3;
    const std::vector<double> d = difference(drifting);
    const double reach = std::max(*std::max_element(d.begin(), d.end()), -*std::min_element(d.begin(), d.end()));
    EXPECT_GT(reach, 0.15);
    EXPECT_LE(reach, 0.3 + 1e-9);
}

TEST(EcgElectrodesOff, LeadsSaturateAndNoBeatsAreListed)
{
    EcgOptions o = clean(60.0);
    o.electrodesOff = true;
    const Recording r = record(o, 500.0, 5.0);
    EXPECT_TRUE(r.beats.empty());
    EXPECT_TRUE(std::all_of(r.samples.begin(), r.samples.end(), [](const LeadSample &s) { return s.saturated; }));
}

} // namespace

// Premature beats: a ventricular one comes early with an inverted, wide QRS and leaves a
// compensatory pause (the beats around it two intervals apart); an atrial one comes early and the
// rhythm starts again from it. Both are listed with their kind at their peaks.
TEST(EcgEctopy, PrematureBeatsComeEarlyWithTheirShapeAndPause)
{
    for (double hr : {40.0, 75.0, 150.0}) {
        SCOPED_TRACE(testing::Message() << hr << " per minute");
        EcgOptions o = clean(hr);
        o.ventricularEctopy = 0.2;
        o.atrialEctopy = 0.1;
        const double rate = 1000.0, rr = 60.0 / hr;
        LeadSynthesizer synth(o, rate);
        std::vector<double> ii, beats;
        std::vector<char> kinds;
        double beat = 0.0;
        char kind = 'N';
        for (int k = 0; k < static_cast<int>(rate * 300 * rr); ++k) {
            ii.push_back(synth.next().ii);
            while (synth.takeBeatWithKind(beat, kind))
                beats.push_back(beat), kinds.push_back(kind);
        }
        int counts[3] = {};
        for (size_t k = 2; k + 1 < beats.size(); ++k) {
            const double before = beats[k] - beats[k - 1], after = beats[k + 1] - beats[k];
            const double peak = ii[static_cast<size_t>(std::lround(beats[k] * rate))];
            if (kinds[k] == 'V') {
                ++counts[1];
                if (kinds[k - 1] == 'N') {
                    EXPECT_LT(before, 0.9 * rr) << beats[k];
                }
                EXPECT_LT(peak, -0.3) << beats[k];
                if (kinds[k - 1] == 'N' && kinds[k + 1] == 'N') {
                    EXPECT_NEAR(beats[k + 1] - beats[k - 1], 2 * rr, 0.01) << beats[k];
                }
            } else if (kinds[k] == 'A') {
                ++counts[2];
                if (kinds[k - 1] == 'N') {
                    EXPECT_NEAR(before, 0.75 * rr, 0.01) << beats[k];
                }
                EXPECT_GT(peak, 0.3) << beats[k];
                if (kinds[k + 1] == 'N') {
                    EXPECT_NEAR(after, rr, 0.01) << beats[k];
                }
            } else {
                ASSERT_EQ(kinds[k], 'N');
                ++counts[0];
                EXPECT_GT(peak, 0.3) << beats[k];
            }
        }
        // About the asked shares of 300 beats.
        EXPECT_NEAR(counts[1], 60, 25);
        EXPECT_NEAR(counts[2], 30, 18);
    }
    // Without ectopy every beat is normal.
    LeadSynthesizer plain(clean(75), 1000.0);
    double beat = 0.0;
    char kind = 'X';
    for (int k = 0; k < 5000; ++k) {
        plain.next();
        while (plain.takeBeatWithKind(beat, kind)) {
            EXPECT_EQ(kind, 'N');
        }
    }
}
