// Connecting a second time in the desktop program put together, offscreen, with the simulated
// attachment in this process: the converter's start clears the cardiogram and rewinds the live
// buffer, so nothing of the first connection is drawn or kept.
#include "forms/graph_ts.h"
#include "tests/forms/simulated_desktop.h"

#include <QApplication>
#include <QPushButton>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// What channel 0 of the cardiogram holds: its points and the oldest and newest one's time.
struct Trace {
    int points = 0;
    double oldest = 0;
    double newest = 0;
};

Trace TraceOf(TGraphPage &page)
{
    G2dGraph &graph = page.CardiogramGraph();
    MAutoLock lock(graph.Lock());
    if (graph.ChannelCount() == 0)
        return {};
    const G2dChannel &channel = *graph.GetChannel(0);
    Trace trace{channel.PointCount(), 0, channel.NewestX()};
    for (int i = 0; i < channel.PointCount(); ++i)
        trace.oldest = i == 0 ? channel.Point(i).x : std::min(trace.oldest, channel.Point(i).x);
    return trace;
}

class Reconnect : public SimulatedDesktopTest {
protected:
    Reconnect() { simOptions.speed = 2; }
};

TEST_F(Reconnect, ASecondConnectStartsACleanCardiogram)
{
    TMainForm &form = program->Form();
    TGraphPage &page = form.GraphPage();
    FileBuffer &live = program->Live().Buffers().live;
    auto *connect = form.findChild<QPushButton *>(QStringLiteral("ConnectButton"));
    ASSERT_NE(connect, nullptr);
    // A slowed-down machine can miss the attachment's answer; a user would press again.
    auto connectOnce = [&] {
        for (int press = 0; press < 3 && !program->Live().Proxy().LinkAlive(); ++press)
            connect->click();
        return program->Live().Proxy().LinkAlive();
    };

    ASSERT_TRUE(connectOnce());
    form.SetTabVisible(Page::GraphTS, true);
    form.SetActivePage(Page::GraphTS);
    ASSERT_TRUE(RunUntil([&] { return live.LastTime() > 6 && TraceOf(page).points > 0; }))
        << "no live signal on the cardiogram";

    // Disconnecting leaves the last picture as it was, through the relayout that the recording
    // panel's going causes.
    connect->click();
    ASSERT_FALSE(program->Live().Proxy().LinkAlive());
    QApplication::sendPostedEvents();
    QApplication::processEvents();
    const Trace before = TraceOf(page);
    const double liveBefore = live.LastTime();
    ASSERT_GT(before.points, 0);
    ASSERT_GT(liveBefore, 6);

    ASSERT_TRUE(connectOnce());
    // The converter's start has cleared what the first connection left.
    const Trace cleared = TraceOf(page);
    EXPECT_EQ(cleared.points, 0);
    EXPECT_EQ(live.LastTime(), 0);
    EXPECT_EQ(live.FirstTime(), 0);

    // The acquisition clock runs on through the pause, so what is drawn now is all newer
    // than the old trace.
    ASSERT_TRUE(RunUntil([&] { return live.LastTime() > 1 && TraceOf(page).points > 0; }))
        << "no live signal after connecting again";
    const Trace after = TraceOf(page);
    EXPECT_GT(after.oldest, before.newest);
    // The live buffer holds only the new signal, from its start.
    EXPECT_LT(live.FirstTime(), 1);
    form.close();
}

// Disconnecting while the start page is shown and then choosing the cardiogram tab: the page's
// show starts the picture again, and the last span of the live buffer comes back on it rather than
// empty strips.
TEST_F(Reconnect, TheCardiogramTabShowsTheLastPictureAfterADisconnectElsewhere)
{
    TMainForm &form = program->Form();
    TGraphPage &page = form.GraphPage();
    FileBuffer &live = program->Live().Buffers().live;
    auto *connect = form.findChild<QPushButton *>(QStringLiteral("ConnectButton"));
    auto *tabs = form.findChild<QTabWidget *>(QStringLiteral("MainPageControl"));
    ASSERT_NE(connect, nullptr);
    ASSERT_NE(tabs, nullptr);
    for (int press = 0; press < 3 && !program->Live().Proxy().LinkAlive(); ++press)
        connect->click();
    ASSERT_TRUE(program->Live().Proxy().LinkAlive());
    form.SetTabVisible(Page::GraphTS, true);
    tabs->setCurrentIndex(static_cast<int>(Page::GraphTS));
    ASSERT_TRUE(RunUntil([&] { return live.LastTime() > 6 && TraceOf(page).points > 0; }))
        << "no live signal on the cardiogram";

    tabs->setCurrentIndex(static_cast<int>(Page::ConnectTS));
    connect->click();
    ASSERT_FALSE(program->Live().Proxy().LinkAlive());
    QApplication::sendPostedEvents();
    QApplication::processEvents();
    const double last = live.LastTime();
    const double span = page.CardiogramGraph().VisibleSpan();
    ASSERT_GT(last, span) << "the buffer should hold more than one span";

    tabs->setCurrentIndex(static_cast<int>(Page::GraphTS));
    QApplication::sendPostedEvents();
    QApplication::processEvents();
    ASSERT_TRUE(page.View().Record() != nullptr);
    const Trace shown = TraceOf(page);
    // One point a pixel column over (nearly) the whole span, ending where the sweep stopped.
    EXPECT_GT(shown.points, static_cast<int>(span / page.CardiogramGraph().UnitsPerPixel() / 2));
    EXPECT_LE(shown.newest, last + 1e-9);
    EXPECT_GT(shown.newest, last - 1);
    EXPECT_LT(shown.oldest, shown.newest - span * 0.9);
    EXPECT_EQ(live.LastTime(), last) << "nothing arrives without the link";
    form.close();
}

} // namespace
