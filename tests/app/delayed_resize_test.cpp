// The relayout after a resize, driven by the task timer on a clock the test moves: a burst of
// resize events lays out once, about 200 ms after the last of them, and a later burst once more.
#include "app/delayed_resize.h"
#include "foundation/mtasktimer.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

struct ResizeClock {
    double nowMs = 1000;
    std::shared_ptr<MTmCore> core = std::make_shared<MTmCore>([this] { return nowMs; });
    MTaskManager Handle() { return MTaskManager(core); }
};

// Advances the clock in timer ticks of `tickMs`, running the timer at each.
void Advance(ResizeClock &clock, TaskTimerDriver &timer, double ms, double tickMs = 10)
{
    for (double t = 0; t < ms; t += tickMs) {
        clock.nowMs += tickMs;
        timer.Tick();
    }
}

TEST(DelayedResize, ABurstOfResizesLaysOutOnceAfterItSettles)
{
    ResizeClock clock;
    std::vector<double> layouts;
    tDelayedResize resize([&] { layouts.push_back(clock.nowMs); }, clock.Handle(), [&] { return clock.nowMs; });
    TaskTimerDriver timer(clock.Handle());

    // Resize events every 30 ms for 600 ms, as a window edge dragged by the mouse sends them.
    double last = 0;
    for (int i = 0; i < 20; ++i) {
        resize.Resized();
        last = clock.nowMs;
        Advance(clock, timer, 30);
    }
    EXPECT_TRUE(layouts.empty()) << "no layout while the resizing goes on";
    EXPECT_TRUE(resize.Pending());
    Advance(clock, timer, 400);
    ASSERT_EQ(layouts.size(), 1u);
    EXPECT_GT(layouts[0] - last, tDelayedResize::kSettleMs);
    EXPECT_LE(layouts[0] - last, tDelayedResize::kSettleMs + tDelayedResize::kPeriodMs + 10);
    EXPECT_FALSE(resize.Pending());
    EXPECT_EQ(clock.core->Count(), 0) << "the task leaves the timer once it has laid out";

    // Nothing more without a resize; a single later resize lays out once more.
    Advance(clock, timer, 1000);
    EXPECT_EQ(layouts.size(), 1u);
    resize.Resized();
    Advance(clock, timer, 400);
    EXPECT_EQ(layouts.size(), 2u);
}

TEST(DelayedResize, GoingAwayWhilePendingLeavesTheTimerClean)
{
    ResizeClock clock;
    int layouts = 0;
    TaskTimerDriver timer(clock.Handle());
    {
        tDelayedResize resize([&] { ++layouts; }, clock.Handle(), [&] { return clock.nowMs; });
        resize.Resized();
        Advance(clock, timer, 50);
    }
    Advance(clock, timer, 400);
    EXPECT_EQ(layouts, 0);
}

} // namespace
