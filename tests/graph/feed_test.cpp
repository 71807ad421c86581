// The smooth live feed: samples pushed in bursts are released evenly on the display tick.
#include "graph/g2dgraph.h"
#include "graph_test_util.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace graphtest;

namespace {

// A graph on a clock the test moves by hand.
struct LiveGraph {
    double now = 100'000;
    std::unique_ptr<G2dGraph> graph;

    explicit LiveGraph(int channels = 2)
    {
        Paper paper;
        paper.channels = channels;
        paper.mode = 2;
        paper.leadMm = 10;
        paper.rect = QRect(0, 0, 800, 300);
        graph = paper.Make();
        graph->SetClock([this] { return now; });
    }

    // Pushes samples (one per pixel column) from `from` up to `to` on every channel.
    void Push(double from, double to)
    {
        const double step = graph->UnitsPerPixel();
        std::vector<double> xs, ys;
        for (double x = from; x < to; x += step) {
            xs.push_back(x);
            ys.push_back(Wave(x));
        }
        for (int c = 0; c < graph->ChannelCount(); ++c)
            graph->PushBuffered(c, xs.data(), static_cast<int>(xs.size()), ys.data());
    }
};

TEST(LiveFeed, BurstsArePlayedEvenly)
{
    LiveGraph live;
    const double start = live.now;
    double pushedUpTo = 0, lastNewest = -1;
    std::vector<double> steps;
    // Every 100 ms a burst of 100 ms of signal (1 s of signal per second); a tick every 30 ms.
    for (int ms = 0; ms <= 4000; ms += 10) {
        live.now = start + ms;
        if (ms % 100 == 0) {
            live.Push(pushedUpTo, ms / 1000.0 + 0.1);
            pushedUpTo = ms / 1000.0 + 0.1;
        }
        if (ms % 30 == 0) {
            live.graph->Play();
            const double newest = live.graph->GetChannel(0)->NewestX();
            EXPECT_LE(live.graph->PlayPosition(), pushedUpTo);
            if (ms > 1000 && lastNewest >= 0)
                steps.push_back(newest - lastNewest);
            lastNewest = newest;
        }
    }
    ASSERT_GT(steps.size(), 50u);
    for (double s : steps) {
        EXPECT_GT(s, 0.030 * 0.5);
        EXPECT_LT(s, 0.030 * 1.5);
    }
    EXPECT_NEAR(live.graph->PlayRate(), 0.001, 0.0002);
    // Both channels are played to the same position, and the released point lies on the signal.
    const G2dChannel &a = *live.graph->GetChannel(0), &b = *live.graph->GetChannel(1);
    EXPECT_EQ(a.NewestX(), b.NewestX());
    EXPECT_NEAR(a.Point(a.PointCount() - 1).y, Wave(a.NewestX()), 0.01);
}

TEST(LiveFeed, BackwardsTimeResetsEveryChannelAtTheNextMeasurement)
{
    LiveGraph live(3);
    live.Push(0, 2);
    live.now += 30;
    live.graph->Play();
    EXPECT_GT(live.graph->GetChannel(2)->PointCount(), 1);
    live.now += 600;
    live.Push(1, 1.1); // a new acquisition starting over
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(live.graph->GetChannel(c)->PointCount(), 0) << c;
    EXPECT_NEAR(live.graph->PlayPosition(), 1.1 - live.graph->UnitsPerPixel(), 0.02);
}

TEST(LiveFeed, StalledFeedDoesNotGrowTheTrace)
{
    LiveGraph live;
    live.Push(0, 1);
    for (int i = 0; i < 2000; ++i) {
        live.now += 30;
        live.graph->Play();
    }
    const G2dChannel &channel = *live.graph->GetChannel(0);
    EXPECT_LE(channel.PointCount(), static_cast<int>(1 / live.graph->UnitsPerPixel()) + 3);
}

TEST(LiveFeed, UnplayedBufferIsDroppedInsteadOfGrowing)
{
    LiveGraph live;
    for (int i = 0; i < 100; ++i) {
        live.now += 100;
        live.Push(i * 0.5, (i + 1) * 0.5);
        EXPECT_LE(live.graph->BufferCapacity(), 5000 + 200);
    }
    // Bad calls are ignored.
    const double x = 1, y = 1;
    live.graph->PushBuffered(7, &x, 1, &y);
    live.graph->PushBuffered(0, &x, 0, &y);
    live.graph->PushBuffered(-1, &x, 1, &y);
    G2dGraph empty;
    empty.Play();
}

TEST(LiveFeed, FeedingAndDrawingFromTwoThreads)
{
    // The data task and the redraw task may run on different threads; the graph's lock keeps
    // them apart (sanitizer builds catch what it would miss).
    Paper paper;
    paper.channels = 3;
    paper.mode = 2;
    paper.leadMm = 10;
    auto graph = paper.Make();
    std::atomic<bool> done{false};
    std::thread feeder([&] {
        const double step = 0.004;
        double x = 0;
        for (int i = 0; i < 400; ++i) {
            double xs[10], ys[10];
            for (double &v : xs) {
                v = x;
                x += step;
            }
            for (int k = 0; k < 10; ++k)
                ys[k] = Wave(xs[k]);
            for (int c = 0; c < 3; ++c)
                graph->PushBuffered(c, xs, 10, ys);
        }
        done = true;
    });
    int ticks = 0;
    while (!done || ticks < 20) {
        graph->Play();
        if (++ticks % 50 == 0)
            graph->SetGeometry(G2dTarget(), 96, 10, 25, QRect(0, 0, 700 + ticks % 200, 300));
    }
    feeder.join();
    graph->Draw(true);
}

} // namespace
