// The marker searches one by one, on waves of known shape: bell-shaped (Gaussian) waves, whose
// tangent at the steepest flank meets the baseline two widths from the centre.
#include "contour/marker_search.h"
#include "contour/parameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr double kStep = 0.004;

struct Wave {
    double centre, width, height; // seconds, seconds, mV
};

// One lead along the axis sampled every 4 ms, with its slopes: leads I = x and aVF = 0, so the
// spatial slope is the magnitude of x's own.
struct Beat {
    std::vector<double> x, slope, spatial;

    Beat(double seconds, const std::vector<Wave> &waves, double offset = 0, double tremor = 0)
    {
        const int n = static_cast<int>(std::lround(seconds / kStep));
        for (int i = 0; i < n; ++i) {
            const double t = i * kStep;
            double v = offset + tremor * std::sin(2 * std::numbers::pi * 25 * t);
            for (const Wave &w : waves)
                v += w.height * std::exp(-(t - w.centre) * (t - w.centre) / (2 * w.width * w.width));
            x.push_back(v);
        }
        markersearch::Slope(x, kStep, slope);
        markersearch::SpatialSlope(x, std::vector<double>(x.size(), 0.0), kStep, spatial);
    }
    markersearch::Trace Trace() const { return {x, slope, spatial, kStep}; }
};

int Sample(double t) { return static_cast<int>(std::lround(t / kStep)); }

// A normal beat with R at 0.5 s.
std::vector<Wave> NormalBeat(double tHeight = 0.4)
{
    return {{0.34, 0.025, 0.2}, {0.475, 0.008, -0.2}, {0.5, 0.008, 1.2}, {0.525, 0.008, -0.3}, {0.77, 0.06, tHeight}};
}

TEST(MarkerSearch, TangentMeetsTheLevelTwoWidthsFromTheCentre)
{
    struct Case {
        const char *what;
        double height, offset;
    };
    const Case cases[] = {{"upright", 0.3, 0}, {"inverted", -0.3, 0}, {"on a raised level", 0.3, 0.15},
                          {"small", 0.03, -0.05}};
    constexpr double kCentre = 0.4, kWidth = 0.04;
    for (const Case &c : cases) {
        const Beat beat(0.8, {{kCentre, kWidth, c.height}}, c.offset);
        const markersearch::Trace t = beat.Trace();
        const int peak = Sample(kCentre);
        const auto onset = markersearch::TangentOnset(t, c.offset, peak, peak - Sample(0.12));
        const auto end = markersearch::TangentEnd(t, c.offset, peak, peak + Sample(0.12));
        ASSERT_TRUE(onset && end) << c.what;
        EXPECT_NEAR(*onset, Sample(kCentre - 2 * kWidth), 1) << c.what;
        EXPECT_NEAR(*end, Sample(kCentre + 2 * kWidth), 1) << c.what;
    }
}

TEST(MarkerSearch, TangentOutsideTheWindowIsNotFound)
{
    // A wave whose onset lies before the window's start and whose end lies after its end.
    const Beat early(0.3, {{0.05, 0.04, 0.3}});
    EXPECT_FALSE(markersearch::TangentOnset(early.Trace(), 0, Sample(0.05), 0));
    const Beat late(0.3, {{0.25, 0.04, 0.3}});
    EXPECT_FALSE(markersearch::TangentEnd(late.Trace(), 0, Sample(0.25), Sample(0.3) - 1));
    // Nothing to take a tangent of.
    const Beat flat(0.3, {}, 0.1);
    EXPECT_FALSE(markersearch::TangentEnd(flat.Trace(), 0, Sample(0.1), Sample(0.2)));
}

TEST(MarkerSearch, WavePeakOfEitherSign)
{
    const Beat beat(0.8, {{0.2, 0.03, 0.1}, {0.5, 0.05, -0.3}}, 0.05);
    const markersearch::Trace t = beat.Trace();
    struct Case {
        int from, to;
        double minHeight;
        int expected; // -1: none
    };
    const Case cases[] = {
        {0, Sample(0.79), 0.02, Sample(0.5)},  // the inverted wave is the larger
        {0, Sample(0.35), 0.02, Sample(0.2)},  // the upright one alone
        {0, Sample(0.35), 0.2, -1},            // too small to count
        {Sample(0.7), Sample(0.6), 0.0, -1},   // an empty range
        {-50, 1000000, 0.02, Sample(0.5)},     // a range beyond the window is cut to it
    };
    for (const Case &c : cases) {
        const auto peak = markersearch::FindWavePeak(t, 0.05, c.from, c.to, c.minHeight);
        EXPECT_EQ(peak.value_or(-1), c.expected) << c.from << ".." << c.to;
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
    const Case cases[] = {
        {"a normal QRS", NormalBeat(), 0.44, 0.56, true},
        {"a QRS of 0.08 mV", {{0.5, 0.01, 0.08}}, 0.44, 0.56, false},
        {"a rising edge cut by the range", NormalBeat(), 0.44, 0.49, false},
        {"a flat line", {}, 0.44, 0.56, false},
    };
    for (const Case &c : cases) {
        const Beat beat(0.9, c.waves);
        const auto r = markersearch::FindRPeak(beat.Trace(), Sample(c.from), Sample(c.to));
        EXPECT_EQ(r.has_value(), c.found) << c.what;
        if (r && c.found) {
            EXPECT_EQ(*r, Sample(0.5)) << c.what;
        }
    }
}

TEST(MarkerSearch, QrsBoundariesWhereTheSlopeSettles)
{
    const Beat beat(0.9, NormalBeat());
    const markersearch::Trace t = beat.Trace();
    const int r = Sample(0.5);
    const auto rise = markersearch::SteepestBefore(t, r);
    const auto fall = markersearch::SteepestAfter(t, r);
    ASSERT_LT(rise.at, r);
    ASSERT_GT(fall.at, r);
    const double steepest = std::max(rise.value, fall.value);
    const auto onset = markersearch::FindQrsOnset(t, r, rise.at, markersearch::kQrsOnsetSlope * steepest);
    const auto end = markersearch::FindQrsEnd(t, r, fall.at, markersearch::kQrsEndSlope * steepest);
    ASSERT_TRUE(onset && end);
    // Q and S, 8 ms wide at 25 ms from R: the QRS begins and ends about two widths beyond them.
    EXPECT_GE(*onset, Sample(0.475 - 2.6 * 0.008));
    EXPECT_LE(*onset, Sample(0.475 - 1.6 * 0.008));
    EXPECT_GE(*end, Sample(0.525 + 1.6 * 0.008));
    EXPECT_LE(*end, Sample(0.525 + 2.6 * 0.008));
    // Past the turning points of Q and S, whose slope is 0 for an instant.
    EXPECT_NEAR(markersearch::LowestBetween(t, *onset + 1, r - 1).value_or(-1), Sample(0.475), 1);
    EXPECT_NEAR(markersearch::LowestBetween(t, r + 1, *end - 1).value_or(-1), Sample(0.525), 1);
    EXPECT_NEAR(markersearch::IsoelectricLevel(t, *onset), 0, 0.01);

    // A q wave too gentle to pass the slope threshold: its foot is not taken for the onset, which
    // comes before the q begins to fall.
    const Beat gentle(0.9, {{0.34, 0.025, 0.2}, {0.47, 0.012, -0.08}, {0.5, 0.008, 1.2}, {0.525, 0.008, -0.3}});
    const markersearch::Trace gt = gentle.Trace();
    const auto gentleRise = markersearch::SteepestBefore(gt, r);
    const double gentleSteepest = std::max(gentleRise.value, markersearch::SteepestAfter(gt, r).value);
    ASSERT_LT(0.08 * 0.61 / 0.012, markersearch::kQrsOnsetSlope * gentleSteepest) << "the q is gentle";
    const auto gentleOnset =
        markersearch::FindQrsOnset(gt, r, gentleRise.at, markersearch::kQrsOnsetSlope * gentleSteepest);
    ASSERT_TRUE(gentleOnset);
    EXPECT_LE(*gentleOnset, Sample(0.47 - 1.5 * 0.012));
    EXPECT_GE(*gentleOnset, Sample(0.47 - 3 * 0.012));

    // A QRS in a 25 Hz tremor, whose slope never settles for long, has neither.
    const Beat riding(0.9, NormalBeat(), 0, 0.2);
    const markersearch::Trace rt = riding.Trace();
    const auto rr = markersearch::FindRPeak(rt, Sample(0.44), Sample(0.56));
    ASSERT_TRUE(rr);
    const double threshold = markersearch::kQrsEndSlope * markersearch::SteepestBefore(rt, *rr).value;
    EXPECT_FALSE(markersearch::FindQrsOnset(rt, *rr, markersearch::SteepestBefore(rt, *rr).at, threshold));
    EXPECT_FALSE(markersearch::FindQrsEnd(rt, *rr, markersearch::SteepestAfter(rt, *rr).at, threshold));
}

TEST(MarkerSearch, WholeBeatInOrder)
{
    for (double tHeight : {0.4, -0.4}) {
        const Beat beat(0.9, NormalBeat(tHeight), 0.1);
        const markersearch::Found found = markersearch::PlaceMarkers(beat.Trace(), Sample(0.44), Sample(0.56));
        for (int k = 0; k < kMarkerCount; ++k)
            ASSERT_TRUE(found[static_cast<size_t>(k)].has_value()) << k << " T " << tHeight;
        for (int k = 1; k < kMarkerCount; ++k)
            EXPECT_LT(*found[static_cast<size_t>(k - 1)], *found[static_cast<size_t>(k)]) << k;
        EXPECT_GT(*found[mkP0], 0);
        EXPECT_EQ(*found[mkR], Sample(0.5));
        EXPECT_NEAR(*found[mkP0], Sample(0.34 - 0.05), 1);
        EXPECT_NEAR(*found[mkP1], Sample(0.34 + 0.05), 1);
        EXPECT_NEAR(*found[mkT], Sample(0.77), 1);
        EXPECT_NEAR(*found[mkT1], Sample(0.77 + 0.12), 2);
    }
    // A flat period: nothing at all.
    const Beat flat(0.9, {}, 0.2);
    for (const auto &marker : markersearch::PlaceMarkers(flat.Trace(), Sample(0.44), Sample(0.56)))
        EXPECT_FALSE(marker.has_value());
}

} // namespace
