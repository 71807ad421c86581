// The marker searches one by one, on waves of known shape: bell-shaped (Gaussian) waves, which a
// clinician reads as lasting from two widths before to two widths after their centre.
#include "contour/marker_search.h"
#include "contour/parameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

// One Gaussian component: at one width from its centre it falls to about 61 % of its height, and a
// negative height gives a downward wave.
struct Wave {
    double centre, width, height; // seconds, seconds, mV
};

// One lead along the axis sampled every `step` seconds, with its slopes.
struct Beat {
    double step;
    // The sampled lead and its slope smoothed three ways: over the QRS, the general wave and the T
    // slope widths.
    std::vector<double> x, slope, broad, wide;

    // Sums every wave onto a constant offset at round(seconds / step) samples from t = 0. For
    // example, 0.9 s at 0.004 s gives 225 samples, the last at 0.896 s.
    Beat(double seconds, const std::vector<Wave> &waves, double offset = 0, double step_ = 0.004) : step(step_)
    {
        const int n = static_cast<int>(std::lround(seconds / step));
        for (int i = 0; i < n; ++i) {
            const double t = i * step;
            double v = offset;
            for (const Wave &w : waves)
                v += w.height * std::exp(-(t - w.centre) * (t - w.centre) / (2 * w.width * w.width));
            x.push_back(v);
        }
        markersearch::SmoothedSlope(x, step, markersearch::kQrsSlopeWidth, slope);
        markersearch::SmoothedSlope(x, step, markersearch::kWaveSlopeWidth, broad);
        markersearch::SmoothedSlope(x, step, markersearch::kTSlopeWidth, wide);
    }
    // Fills the trace in order: samples, the three smoothed slopes with one member left empty, and
    // the step.
    markersearch::Trace Trace() const { return {x, slope, broad, {}, step, wide}; }
    // Rounds to the nearest sample: 0.5 s is sample 125 at 0.004 s and sample 180 at 1/360 s.
    int Sample(double t) const { return static_cast<int>(std::lround(t / step)); }
    double Time(int i) const { return i * step; }
    int Size() const { return static_cast<int>(x.size()); }
};

// A normal beat with R at 0.5 s.
std::vector<Wave> NormalBeat(double tHeight = 0.4, double pHeight = 0.2)
{
    // P at 0.34 s, 25 ms wide; q, R and s at 0.475, 0.5 and 0.525 s, 8 ms wide; T at 0.77 s, 60 ms
    // wide. Two widths each side put P at 0.29 to 0.39 s and T's end near 0.89 s, as
    // WholeBeatInOrder expects.
    return {{0.34, 0.025, pHeight}, {0.475, 0.008, -0.2}, {0.5, 0.008, 1.2}, {0.525, 0.008, -0.3},
            {0.77, 0.06, tHeight}};
}

TEST(MarkerSearch, SmoothedSlopeOfALineIsItsSlopeAtAnyStep)
{
    // The line rises 1.5 mV/s at every step, so the smoothed slope must not depend on the step.
    for (double step : {0.001, 0.002, 0.004}) {
        std::vector<double> line, slope;
        for (int i = 0; i < 200; ++i)
            line.push_back(0.3 + 1.5 * i * step);
        markersearch::SmoothedSlope(line, step, 0.01, slope);
        ASSERT_EQ(slope.size(), line.size());
        // Away from the ends, where the line is held flat.
        for (size_t i = 40; i < 160; ++i)
            EXPECT_NEAR(slope[i], 1.5, 1e-9) << step;
    }
}

TEST(MarkerSearch, RPeakNeedsAPeakOfSomeHeight)
{
    struct Case {
        const char *what;
        std::vector<Wave> waves;
        double from, to; // seconds
        bool found;
    };
    // The range ending at 0.49 s stops before R's top at 0.5 s, so it holds only a rising edge and
    // no peak is expected.
    const Case cases[] = {
        {"a normal QRS", NormalBeat(), 0.44, 0.56, true},
        {"a QRS of 0.08 mV", {{0.5, 0.01, 0.08}}, 0.44, 0.56, false},
        {"a rising edge cut by the range", NormalBeat(), 0.44, 0.49, false},
        {"a flat line", {}, 0.44, 0.56, false},
    };
    for (const Case &c : cases) {
        const Beat beat(0.9, c.waves);
        const auto r = markersearch::FindRPeak(beat.Trace(), beat.Sample(c.from), beat.Sample(c.to));
        EXPECT_EQ(r.has_value(), c.found) << c.what;
        // The position is checked only when a peak was both found and expected, so a wrong
        // presence fails once, on the line above.
        if (r && c.found) {
            EXPECT_EQ(*r, beat.Sample(0.5)) << c.what;
        }
    }
}

TEST(MarkerSearch, QrsBoundariesBeyondItsOutermostWaves)
{
    struct Case {
        const char *what;
        std::vector<Wave> waves;
        double onsetAfter, onsetBefore, endAfter, endBefore; // seconds
    };
    // Q and S 8 ms wide at 25 ms from R: the QRS begins and ends two to three widths beyond them.
    const Case cases[] = {
        {"qRs", NormalBeat(), 0.475 - 3 * 0.008, 0.475 - 1.5 * 0.008, 0.525 + 1.5 * 0.008, 0.525 + 3 * 0.008},
        // No q: the QRS begins with R's own upstroke, two to three and a half of its widths before it
        // (the slope's own smoothing widens it a little).
        {"Rs", {{0.5, 0.008, 1.2}, {0.525, 0.008, -0.3}}, 0.5 - 3.5 * 0.008, 0.5 - 1.5 * 0.008, 0.525 + 1.5 * 0.008,
         0.525 + 3 * 0.008},
        // A gentle q, a sixth of R's slope, still belongs to the QRS.
        {"gentle q", {{0.47, 0.012, -0.15}, {0.5, 0.008, 1.2}, {0.525, 0.008, -0.3}}, 0.47 - 3.2 * 0.012,
         0.47 - 1.5 * 0.012, 0.525 + 1.5 * 0.008, 0.525 + 3 * 0.008},
    };
    // For example, in the qRs case the onset must lie from 0.451 to 0.463 s and the end from 0.537
    // to 0.549 s.
    for (const Case &c : cases) {
        const Beat beat(0.9, c.waves);
        const markersearch::Trace t = beat.Trace();
        const int r = beat.Sample(0.5);
        const auto onset = markersearch::FindQrsOnset(t, r);
        const auto end = markersearch::FindQrsEnd(t, r);
        ASSERT_TRUE(onset && end) << c.what;
        EXPECT_GE(beat.Time(*onset), c.onsetAfter - 1e-9) << c.what;
        EXPECT_LE(beat.Time(*onset), c.onsetBefore + 1e-9) << c.what;
        EXPECT_GE(beat.Time(*end), c.endAfter - 1e-9) << c.what;
        EXPECT_LE(beat.Time(*end), c.endBefore + 1e-9) << c.what;
        // Three widths from the outer waves their tails are under a few µV, and there is no
        // offset, so the level at onset should be near zero.
        EXPECT_NEAR(markersearch::IsoelectricLevel(t, *onset), 0, 0.01) << c.what;
    }
    // Q and S are the turning points inside.
    const Beat beat(0.9, NormalBeat());
    const markersearch::Trace t = beat.Trace();
    const int r = beat.Sample(0.5);
    // Falling back to 0 keeps the test running after a failed search, so the checks below fail
    // instead of reading an empty value.
    const int onset = markersearch::FindQrsOnset(t, r).value_or(0), end = markersearch::FindQrsEnd(t, r).value_or(0);
    // Onset and R are left out of the search, so the lowest point is q's trough: 0.475 s rounds to
    // sample 119.
    EXPECT_EQ(markersearch::LowestBetween(t, onset + 1, r - 1).value_or(-1), beat.Sample(0.475));
    EXPECT_EQ(markersearch::LowestBetween(t, r + 1, end - 1).value_or(-1), beat.Sample(0.525));
}

TEST(MarkerSearch, WaveLastsAboutTwoWidthsEachSideOfItsCentre)
{
    struct Case {
        const char *what;
        double height, offset; // mV
        double width;          // seconds
    };
    // The offset cases pass their raised or lowered level to FindWave as the baseline, so height
    // is judged from it.
    const Case cases[] = {{"upright", 0.3, 0, 0.04}, {"inverted", -0.3, 0, 0.04}, {"on a raised level", 0.3, 0.15, 0.04},
                          {"small", 0.05, -0.05, 0.04}, {"narrow", 0.15, 0, 0.02}, {"broad", 0.3, 0, 0.07}};
    constexpr double kCentre = 0.4;
    for (const Case &c : cases) {
        const Beat beat(0.8, {{kCentre, c.width, c.height}}, c.offset);
        const markersearch::Trace t = beat.Trace();
        const markersearch::WaveRule rule{markersearch::kTOnsetFraction, markersearch::kTEndFraction, 0.25, 0.02};
        // The wave is searched from 0.05 to 0.75 s, inside a trace that runs from its first to its
        // last sample.
        const auto wave = markersearch::FindWave(t, c.offset, beat.Sample(0.05), beat.Sample(0.75), rule, 0, beat.Size() - 1);
        ASSERT_TRUE(wave) << c.what;
        EXPECT_EQ(wave->peak, beat.Sample(kCentre)) << c.what;
        // Within 1.8 to 3 widths of the centre at onset, 1.8 to 2.5 at the end.
        EXPECT_LE(beat.Time(wave->onset), kCentre - 1.8 * c.width + 1e-9) << c.what;
        EXPECT_GE(beat.Time(wave->onset), kCentre - 3 * c.width - 0.004) << c.what;
        EXPECT_GE(beat.Time(wave->end), kCentre + 1.8 * c.width - 1e-9) << c.what;
        EXPECT_LE(beat.Time(wave->end), kCentre + 2.5 * c.width + 0.004) << c.what;
    }
}

TEST(MarkerSearch, WaveThatIsFlatOrRunsBeyondTheWindowIsAbsent)
{
    const markersearch::WaveRule rule{markersearch::kTOnsetFraction, markersearch::kTEndFraction, 0.25, 0.05};
    struct Case {
        const char *what;
        std::vector<Wave> waves;
    };
    // A wave centred at 0.75 s lasts past 0.85 s, and one centred at 0.05 s begins before 0 s;
    // both overrun the trace, which ends at 0.796 s.
    const Case cases[] = {
        {"flat", {}},
        {"lower than the least height", {{0.4, 0.04, 0.03}}},
        {"ending after the window", {{0.75, 0.05, 0.3}}},
        {"beginning before the window", {{0.05, 0.05, 0.3}}},
    };
    for (const Case &c : cases) {
        const Beat beat(0.8, c.waves);
        EXPECT_FALSE(markersearch::FindWave(beat.Trace(), 0, beat.Sample(0.02), beat.Sample(0.79), rule, 0, beat.Size() - 1)) << c.what;
    }
}

TEST(MarkerSearch, WholeBeatInOrder)
{
    // Both T polarities on a baseline of 0.1 mV. The ordering check below needs the markers'
    // indices to run in time order.
    for (double tHeight : {0.4, -0.4}) {
        const Beat beat(0.9, NormalBeat(tHeight), 0.1);
        const markersearch::Found found =
            markersearch::PlaceMarkers(beat.Trace(), beat.Sample(0.44), beat.Sample(0.56));
        for (int k = 0; k < kMarkerCount; ++k)
            ASSERT_TRUE(found[static_cast<size_t>(k)].has_value()) << k << " T " << tHeight;
        for (int k = 1; k < kMarkerCount; ++k)
            EXPECT_LT(*found[static_cast<size_t>(k - 1)], *found[static_cast<size_t>(k)]) << k;
        EXPECT_EQ(*found[mkR], beat.Sample(0.5));
        // The P bounds expected are two widths of 25 ms on each side of 0.34 s, and T's end is two
        // widths of 60 ms after 0.77 s.
        EXPECT_NEAR(beat.Time(*found[mkP0]), 0.34 - 0.05, 0.01);
        EXPECT_NEAR(beat.Time(*found[mkP1]), 0.34 + 0.05, 0.012);
        EXPECT_NEAR(beat.Time(*found[mkT]), 0.77, beat.step + 1e-9); // 0.77 s lies between two samples
        EXPECT_NEAR(beat.Time(*found[mkT1]), 0.77 + 0.12, 0.012);
    }
    // A flat period: nothing at all.
    const Beat flat(0.9, {}, 0.2);
    // Without any wave there is no R in the range, so every marker is expected empty.
    for (const auto &marker : markersearch::PlaceMarkers(flat.Trace(), flat.Sample(0.44), flat.Sample(0.56)))
        EXPECT_FALSE(marker.has_value());
}

TEST(MarkerSearch, AbsentWavesLeaveTheOthersInPlace)
{
    struct Case {
        const char *what;
        double pHeight, tHeight; // mV
        bool p, t;               // expected present
    };
    // Zero height removes a wave entirely; a T of 0.01 mV stands for one too flat to count.
    const Case cases[] = {{"no P (atrial fibrillation)", 0, 0.4, false, true},
                          {"a flat T", 0.2, 0.01, true, false},
                          {"neither", 0, 0, false, false}};
    for (const Case &c : cases) {
        const Beat beat(0.9, NormalBeat(c.tHeight, c.pHeight));
        const markersearch::Found found =
            markersearch::PlaceMarkers(beat.Trace(), beat.Sample(0.44), beat.Sample(0.56));
        for (int k : {mkQ0, mkQ, mkR, mkS, mkJ})
            EXPECT_TRUE(found[static_cast<size_t>(k)].has_value()) << c.what << " " << k;
        for (int k : {mkP0, mkP, mkP1})
            EXPECT_EQ(found[static_cast<size_t>(k)].has_value(), c.p) << c.what << " " << k;
        for (int k : {mkT0, mkT, mkT1})
            EXPECT_EQ(found[static_cast<size_t>(k)].has_value(), c.t) << c.what << " " << k;
    }
}

TEST(MarkerSearch, PAndTAreReadOnLeadTwoAndOnTheAxisLeadWhereLeadTwoShowsNone)
{
    // The axis lead's P and T peak 20 ms later than lead II's, so the peak found tells which lead
    // it was read on.
    struct Case {
        const char *what;
        double iiHeight, axisHeight; // P and T heights, mV
        double pPeak, tPeak;         // expected, seconds; 0 absent
    };
    const Case cases[] = {{"both leads show them", 0.2, 0.2, 0.33, 0.76},
                          {"only lead II", 0.2, 0, 0.33, 0.76},
                          {"only the axis lead", 0, 0.2, 0.35, 0.78},
                          {"neither", 0, 0, 0, 0}};
    for (const Case &c : cases) {
        // Only P and T move with the shift, and T is always twice P's height, so the QRS is the
        // same on both traces.
        const auto beat = [](double shift, double height) {
            return std::vector<Wave>{{0.33 + shift, 0.025, height}, {0.475, 0.008, -0.2}, {0.5, 0.008, 1.2},
                                     {0.525, 0.008, -0.3}, {0.76 + shift, 0.06, 2 * height}};
        };
        const Beat axis(0.9, beat(0.02, c.axisHeight)), ii(0.9, beat(0, c.iiHeight));
        const markersearch::Trace leadII = ii.Trace();
        // R and the QRS are searched on the axis trace, with lead II passed as the last argument
        // for P and T.
        const markersearch::Found found =
            markersearch::PlaceMarkers(axis.Trace(), axis.Sample(0.44), axis.Sample(0.56), &leadII);
        ASSERT_TRUE(found[mkQ0] && found[mkJ]) << c.what;
        for (const auto &[marker, expected] : {std::pair{mkP, c.pPeak}, std::pair{mkT, c.tPeak}}) {
            // An expected peak time of 0 means the wave should be absent.
            ASSERT_EQ(found[static_cast<size_t>(marker)].has_value(), expected > 0) << c.what << " " << marker;
            if (expected > 0) {
                EXPECT_NEAR(axis.Time(*found[static_cast<size_t>(marker)]), expected, axis.step + 1e-9)
                    << c.what << " " << marker;
            }
        }
    }
}

TEST(MarkerSearch, SameBeatAtAnyStepGivesTheSameTimes)
{
    // The reference beat is at 0.004 s; the same beat is then built at 1 ms, 1/360 s and 2 ms.
    const Beat reference(0.9, NormalBeat(), 0, 0.004);
    const markersearch::Found base =
        markersearch::PlaceMarkers(reference.Trace(), reference.Sample(0.44), reference.Sample(0.56));
    for (double step : {0.001, 1.0 / 360, 0.002}) {
        const Beat beat(0.9, NormalBeat(), 0, step);
        const markersearch::Found found = markersearch::PlaceMarkers(beat.Trace(), beat.Sample(0.44), beat.Sample(0.56));
        for (int k = 0; k < kMarkerCount; ++k) {
            ASSERT_TRUE(found[static_cast<size_t>(k)] && base[static_cast<size_t>(k)]) << step << " " << k;
            // Within the reference's step and this one's: each marker lies on its own grid.
            EXPECT_NEAR(beat.Time(*found[static_cast<size_t>(k)]), reference.Time(*base[static_cast<size_t>(k)]),
                        0.004 + step + 1e-9)
                << "step " << step << " marker " << MString(MarkerName(k)).ToUtf8();
        }
    }
}

} // namespace
