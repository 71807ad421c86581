/*
 * Tests the time-stamped ring that interpolates incoming records, the spline, and the acquisition
 * input rings. ValueAt is checked on hand-made edge cases and against a plain linear scan over
 * random bursty data. Append, AppendBatch and Take are checked for scaling, overflow, restarted
 * clocks and a producer thread racing a consumer. Rings with a growth limit are checked to keep
 * their newest records in order and to count the ones they drop.
 */
#include "signal/dataprocessor.h"
#include "signal/spliner.h"
#include "signal/timeinterpolator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <thread>
#include <vector>

namespace {

// Straightforward reading of the same rule, to check the guessed start position against.
double ReferenceValueAt(const std::vector<TimeInterpolator::ATS> &r, double t)
{
    // Empty gives 0; times outside the records clamp to the end values; otherwise the first record
    // at or after t is interpolated with the one before it.
    if (r.empty())
        return 0;
    if (t <= r.front().time)
        return r.front().value;
    if (t > r.back().time)
        return r.back().value;
    size_t k = 0;
    while (r[k].time < t)
        ++k;
    const auto &a = r[k - 1], &b = r[k];
    return b.time > a.time ? a.value + (t - a.time) * (b.value - a.value) / (b.time - a.time) : a.value;
}

} // namespace

TEST(TimeInterpolator, ValueAtEdgeCases)
{
    struct Case {
        const char *what;
        std::vector<TimeInterpolator::ATS> records;
        double t;
        double expected;
    };
    // Halfway gives 5 + 0.5 × (7 − 5) = 6; at two equal times of 1, the earlier record, value 5,
    // is expected.
    const Case cases[] = {
        {"empty", {}, 1.0, 0.0},
        {"before the oldest", {{1, 5}, {2, 7}}, 0.5, 5.0},
        {"at the oldest", {{1, 5}, {2, 7}}, 1.0, 5.0},
        {"after the newest", {{1, 5}, {2, 7}}, 9.0, 7.0},
        {"halfway between the two newest", {{0, 0}, {1, 5}, {2, 7}}, 1.5, 6.0},
        {"at a pair of equal times", {{0, 0}, {1, 5}, {1, 9}, {2, 9}}, 1.0, 5.0},
        {"single record", {{3, 4}}, 3.5, 4.0},
    };
    for (const Case &c : cases) {
        TimeInterpolator ring;
        for (auto r : c.records)
            ring.Append(r.time, r.value, false);
        EXPECT_DOUBLE_EQ(ring.ValueAt(c.t), c.expected) << c.what;
    }
    // A long ring with a pair of equal times, so the guessed start can land on either of them.
    TimeInterpolator ring;
    // Times run 0 to 19 and then repeat 19 before climbing to 38, so time 19 holds values 19 and
    // 20, and the earlier value is expected.
    for (int i = 0; i < 40; ++i)
        ring.Append(i < 20 ? i : i - 1, i, false);
    EXPECT_DOUBLE_EQ(ring.ValueAt(19.0), 19.0);
}

TEST(TimeInterpolator, GuessedStartAgreesWithAFullWalk)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> gap(0.0, 0.004), value(-2, 2);
    for (int size : {3, 16, 17, 500, 10000, 12000}) {
        TimeInterpolator ring;
        std::vector<TimeInterpolator::ATS> kept;
        double t = 100;
        for (int i = 0; i < size; ++i) {
            // Every 50th record jumps 0.5 ahead; the others advance by at most 4 ms, possibly by
            // zero.
            t += i % 50 == 0 ? 0.5 : gap(rng); // bursts and pauses, as a flaky link gives
            const double v = value(rng);
            ring.Append(t, v, false);
            kept.push_back({t, v});
        }
        // The reference keeps only the newest 10000, the count the default ring is expected to
        // hold.
        if (kept.size() > 10000)
            kept.erase(kept.begin(), kept.end() - 10000);
        std::uniform_real_distribution<double> when(kept.front().time - 1, kept.back().time + 1);
        for (int q = 0; q < 2000; ++q) {
            // The first two queries hit the oldest and newest times exactly; the others reach up
            // to 1 beyond either end, exercising the clamps.
            const double at = q < 2 ? kept[static_cast<size_t>(q) * (kept.size() - 1)].time : when(rng);
            ASSERT_DOUBLE_EQ(ring.ValueAt(at), ReferenceValueAt(kept, at)) << size << " at " << at;
        }
    }
}

TEST(TimeInterpolator, ScalingTakeAndBatches)
{
    TimeInterpolator ring(8);
    ring.SetOffsetScale(1.0, 2.0);
    // With offset 1 and scale 2, a value of 3 is stored as 8, which matches (3 + 1) × 2.
    ASSERT_TRUE(ring.Append(0.1, 3.0, true));
    EXPECT_EQ(ring.LastValue(), 8.0);
    ring.SetOffsetScale(1e7, std::nan(""));
    ring.Append(0.2, 3.0, true);
    EXPECT_EQ(ring.LastValue(), 3.0) << "bad settings fall back to 0 and 1";

    const double t[6] = {0.3, 0.4, 0.5, 0.6, 0.7, 0.8}, v[6] = {1, 2, 3, 4, 5, 6};
    // Two earlier records plus 6 fill the 8 slots; appending one more drops the record at 0.1.
    ASSERT_TRUE(ring.AppendBatch(t, v, false, 6));
    EXPECT_EQ(ring.Count(), 8);
    ring.Append(0.9, 7, false);
    EXPECT_EQ(ring.Count(), 8);
    EXPECT_DOUBLE_EQ(ring.FirstTime(), 0.2) << "a full ring drops its oldest";

    double tt[8], vv[8];
    // Take returns the records before the given time, up to the count: 0.2, 0.3 and 0.4. With a
    // time of 0 or below, the next two are 0.5 and 0.6 (values 3 and 4), and the last call drains
    // the remaining three with null outputs.
    EXPECT_EQ(ring.Take(0.45, 8, tt, vv), 3);
    EXPECT_DOUBLE_EQ(tt[2], 0.4);
    EXPECT_EQ(ring.Take(0, 2, tt, vv), 2);
    EXPECT_DOUBLE_EQ(vv[1], 4.0);
    EXPECT_EQ(ring.Take(-1, 100, nullptr, nullptr), 3);
    EXPECT_EQ(ring.Count(), 0);
    EXPECT_EQ(ring.FirstTime(), 0.0);
    EXPECT_EQ(ring.LastValue(), 0.0);

    // Times 0.6 to 0.8 go in first; the next batch starts older than them and leaves only its own
    // 2 records.
    ring.AppendBatch(t + 3, v + 3, false, 3);
    ring.AppendBatch(t, v, false, 2); // starts before the oldest: a restarted clock
    EXPECT_EQ(ring.Count(), 2);
    EXPECT_DOUBLE_EQ(ring.FirstTime(), 0.3);
    EXPECT_FALSE(ring.AppendBatch(t, v, false, 0));

    // Twenty records into 8 slots keep the last 8, times 13 to 20, ending at value 19.
    std::vector<double> lt(20), lv(20);
    for (int i = 0; i < 20; ++i)
        lt[static_cast<size_t>(i)] = 1 + i, lv[static_cast<size_t>(i)] = i;
    ring.AppendBatch(lt.data(), lv.data(), false, 20);
    EXPECT_EQ(ring.Count(), 8);
    EXPECT_DOUBLE_EQ(ring.FirstTime(), 13.0);
    EXPECT_DOUBLE_EQ(ring.LastValue(), 19.0);

    TimeInterpolator none(0);
    EXPECT_FALSE(none.Append(1, 1, false));
    EXPECT_FALSE(none.AppendBatch(t, v, false, 2));
    EXPECT_EQ(none.ValueAt(1), 0.0);
}

TEST(TimeInterpolator, LinkThreadAppendsWhileMainThreadTakes)
{
    TimeInterpolator ring;
    constexpr int kTotal = 200000;
    std::thread link([&] {
        for (int i = 0; i < kTotal; ++i)
            ring.Append(i * 0.001, i, false);
    });
    // Takes up to 256 at a time, checks that times rise strictly, and stops once the last appended
    // time has been seen.
    long long seen = 0;
    double last = -1;
    bool ordered = true;
    std::vector<double> t(256), v(256);
    while (seen < kTotal) {
        const int n = ring.Take(0, 256, t.data(), v.data());
        for (int i = 0; i < n; ++i) {
            ordered = ordered && t[static_cast<size_t>(i)] > last;
            last = t[static_cast<size_t>(i)];
        }
        seen += n;
        if (n == 0 && !link.joinable())
            break;
        if (n == 0)
            std::this_thread::yield();
        if (last >= (kTotal - 1) * 0.001)
            break;
    }
    link.join();
    EXPECT_TRUE(ordered);
    EXPECT_LE(seen, kTotal); // records overwritten while the ring was full are gone, never duplicated
}

TEST(Spliner, InterpolatesNodesAndStaysFiniteOnRepeatedAbscissae)
{
    Spliner s;
    // An empty spline evaluates to 0, and a single node is not kept.
    EXPECT_EQ(s.Evaluate(1), 0.0);
    const double one[1] = {1};
    s.SetNodes(one, one, 1);
    EXPECT_EQ(s.NodeCount(), 0);

    // A straight line has zero second derivatives everywhere: the spline is the line.
    const double x[5] = {0, 1, 2.5, 3, 7}, y[5] = {1, 3, 6, 7, 15};
    s.SetNodes(x, y, 5);
    for (double at : {0.0, 0.3, 2.0, 2.75, 6.9})
        EXPECT_NEAR(s.Evaluate(at), 1 + 2 * at, 1e-12) << at;

    // A smooth curve comes back close between nodes and exactly at them.
    std::vector<double> cx, cy;
    // Samples of sin at steps of 0.25 over [0, 10]; 5.1 lies between the nodes at 5.0 and 5.25.
    for (int i = 0; i <= 40; ++i)
        cx.push_back(i * 0.25), cy.push_back(std::sin(i * 0.25));
    s.SetNodes(cx.data(), cy.data(), 41);
    for (size_t i = 0; i < cx.size(); ++i)
        EXPECT_NEAR(s.Evaluate(cx[i]), cy[i], 1e-12);
    EXPECT_NEAR(s.Evaluate(5.1), std::sin(5.1), 1e-3);

    // x = 1 appears three times; evaluation must stay finite around it, and all 5 nodes are kept.
    const double dx[5] = {0, 1, 1, 1, 2}, dy[5] = {0, 1, 2, 3, 4};
    s.SetNodes(dx, dy, 5);
    for (double at : {-0.5, 0.5, 1.0, 1.5, 2.5})
        EXPECT_TRUE(std::isfinite(s.Evaluate(at))) << at;
    EXPECT_EQ(s.NodeCount(), 5);
}

namespace {

// A ring allowed to grow keeps every record up to its growth limit, in order however it wrapped,
// and beyond the limit drops the oldest ones and counts them.
TEST(TimeInterpolator, GrowsUpToItsLimitAndCountsWhatItDrops)
{
    // Each case starts with 6 records in a ring of 8 limited to 50. growsOneByOne keeps 6 − 4 + 30
    // = 32 with none dropped. fullAtTheLimit holds 6 + 60 = 66 and keeps the newest 50, dropping
    // 16. batchBeyondTheLimit holds 76 and drops 26. Taken records never count as dropped.
    struct Case {
        const char *name;
        int taken;   // records taken after the first 6, so the ring has wrapped when it grows
        int appended; // one by one
        int batch;    // then in one batch
        int count;
        int64_t dropped;
    } cases[] = {
        {"withinTheCapacity", 0, 2, 0, 8, 0},
        {"growsOneByOne", 4, 30, 0, 32, 0},
        {"growsForABatch", 4, 0, 40, 42, 0},
        {"fullAtTheLimit", 0, 60, 0, 50, 16},
        {"batchBeyondTheLimit", 0, 0, 70, 50, 26},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TimeInterpolator ring(8);
        ring.SetGrowthLimit(50);
        double next = 0;
        for (int i = 0; i < 6; ++i, ++next)
            ring.Append(next, next, false);
        ASSERT_EQ(ring.Take(0, c.taken, nullptr, nullptr), c.taken);
        for (int i = 0; i < c.appended; ++i, ++next)
            ASSERT_TRUE(ring.Append(next, next, false));
        std::vector<double> t, v;
        for (int i = 0; i < c.batch; ++i, ++next)
            t.push_back(next), v.push_back(next);
        if (c.batch > 0) {
            ASSERT_TRUE(ring.AppendBatch(t.data(), v.data(), false, c.batch));
        }
        EXPECT_EQ(ring.Count(), c.count);
        EXPECT_EQ(ring.Dropped(), c.dropped);
        EXPECT_LE(ring.Capacity(), 50);
        // What is left is the newest `count` records, oldest first, none twice.
        std::vector<double> times(static_cast<size_t>(c.count)), values(static_cast<size_t>(c.count));
        ASSERT_EQ(ring.Take(0, c.count, times.data(), values.data()), c.count);
        // next is one past the newest time, so the kept times run from next − count to next − 1.
        for (int i = 0; i < c.count; ++i)
            ASSERT_EQ(times[static_cast<size_t>(i)], next - c.count + i) << i;
    }

    // Ten records into 8 slots with no limit: 8 kept, 2 dropped.
    TimeInterpolator fixed(8);
    for (int i = 0; i < 10; ++i)
        fixed.Append(i, i, false);
    EXPECT_EQ(fixed.Count(), 8) << "without a growth limit the capacity is the limit";
    EXPECT_EQ(fixed.Dropped(), 2);
}

// The link's inputs hold ten seconds of the fastest attachment without losing a sample.
TEST(TimeInterpolator, InputsHoldTenSecondsOfTheFastestRate)
{
    AcquisitionResamplers resamplers;
    TimeInterpolator &ii = resamplers.input[LeadII];
    constexpr int kFastest = 20000;
    // Ten seconds at 20000 per second is 200000 records into lead II's input.
    for (int i = 0; i < 10 * kFastest; ++i)
        ii.Append(i / double(kFastest), 0, false);
    EXPECT_EQ(ii.Count(), 10 * kFastest);
    EXPECT_EQ(resamplers.InputsDropped(), 0);
    EXPECT_EQ(resamplers.display[0].GrowthLimit(), TimeInterpolator::kDefaultCapacity)
        << "the display keeps its fixed span";
}

} // namespace
