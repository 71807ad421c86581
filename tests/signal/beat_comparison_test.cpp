// The beat-by-beat comparison: one-to-one matches inside the window, the nearer neighbour winning a
// contested beat, and only the stretch asked for counting.
#include "signal/beat_comparison.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

struct Case {
    const char *what;
    std::vector<double> reference;
    std::vector<double> detected;
    BeatComparisonOptions options;
    int64_t matched, missed, extra;
};

BeatComparisonOptions From(double from, double to = INFINITY, double window = 0.15) { return {from, to, window}; }

TEST(BeatComparison, CountsMatchesMissesAndExtras)
{
    const Case cases[] = {
        {"identical lists", {1, 2, 3}, {1, 2, 3}, From(0), 3, 0, 0},
        {"within the window either way", {1, 2, 3}, {1.149, 1.851, 3.1}, From(0), 3, 0, 0},
        {"just outside the window", {1, 2}, {1.151, 2}, From(0), 1, 1, 1},
        {"a detected beat serves one reference beat only", {1.0, 1.1}, {1.05}, From(0), 1, 1, 0},
        {"two detections of one beat: one is extra", {1.0}, {0.95, 1.02}, From(0), 1, 0, 1},
        {"the nearer detection wins even when it comes second", {1.0}, {0.9, 1.01}, From(0), 1, 0, 1},
        {"the nearer reference beat wins the detection", {1.0, 1.2}, {1.15}, From(0), 1, 1, 0},
        {"nothing detected", {1, 2, 3}, {}, From(0), 0, 3, 0},
        {"no reference", {}, {1, 2}, From(0), 0, 0, 2},
        {"unsorted input", {3, 1, 2}, {2, 3, 1}, From(0), 3, 0, 0},
        {"before `from` nothing counts", {1, 2, 301, 302}, {5, 301, 302, 303}, From(300), 2, 0, 1},
        {"a detection just before `from` still matches the first beat", {300.05}, {299.95}, From(300), 1, 0, 0},
        {"an unmatched detection before `from` is not extra", {301}, {299.9, 301}, From(300), 1, 0, 0},
        {"after `to` nothing counts", {1, 2, 9}, {1, 2, 8, 9}, From(0, 5), 2, 0, 0},
        {"a wider window", {1, 2}, {1.3, 2.3}, From(0, INFINITY, 0.35), 2, 0, 0},
        {"not finite times are left out", {1, NAN}, {1, INFINITY}, From(0), 1, 0, 0},
    };
    for (const Case &c : cases) {
        std::vector<ReferenceBeat> reference;
        for (double t : c.reference)
            reference.push_back({t, BeatClass::Normal});
        const BeatComparison r = CompareBeats(reference, c.detected, c.options);
        EXPECT_EQ(r.matched, c.matched) << c.what;
        EXPECT_EQ(r.missed, c.missed) << c.what;
        EXPECT_EQ(r.extra, c.extra) << c.what;
    }
}

TEST(BeatComparison, RatesAndClasses)
{
    const std::vector<ReferenceBeat> reference{
        {1, BeatClass::Normal}, {2, BeatClass::Ventricular}, {3, BeatClass::Ventricular}, {4, BeatClass::Fusion}};
    const BeatComparison r = CompareBeats(reference, {1, 2, 4, 6, 7}, From(0));
    EXPECT_EQ(r.matched, 3);
    EXPECT_EQ(r.missed, 1);
    EXPECT_EQ(r.extra, 2);
    EXPECT_DOUBLE_EQ(r.Sensitivity(), 75);
    EXPECT_DOUBLE_EQ(r.PositivePredictivity(), 60);
    EXPECT_EQ(r.matchedOfClass[static_cast<size_t>(BeatClass::Ventricular)], 1);
    EXPECT_EQ(r.missedOfClass[static_cast<size_t>(BeatClass::Ventricular)], 1);
    EXPECT_EQ(r.matchedOfClass[static_cast<size_t>(BeatClass::Fusion)], 1);

    const BeatComparison none = CompareBeats({}, {}, From(0));
    EXPECT_EQ(none.Sensitivity(), -1) << "nothing to divide by";
    EXPECT_EQ(none.PositivePredictivity(), -1);
    EXPECT_EQ(BeatClassLetter(BeatClass::Supraventricular), 'S');
}

} // namespace
