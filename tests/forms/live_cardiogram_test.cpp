// The cardiogram page of the desktop program put together, offscreen: connected to the simulated
// attachment, samples flow through the data pass into the page, and the picture the paint box
// shows sweeps like a monitor, with a blank band and the pen dot ahead of the newest point; a
// record opened for viewing is what the page shows, annotations included. Also the relay that
// joins the live path to the page.
#include "files/cardio_file.h"
#include "forms/graph_ts.h"
#include "signal/leads.h"
#include "tests/app/test_application.h"
#include "tests/files/recording_fields.h"
#include "tests/forms/simulated_desktop.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

constexpr int kTraceColour = 0x800000; // the default trace colour, 0x00BBGGRR
constexpr double kHeartRate = 72;
constexpr int kSpeed = 10; // mm/s

bool IsTrace(const QImage &image, int x, int y)
{
    if (!image.rect().contains(x, y))
        return false;
    return (image.pixel(x, y) & 0xFFFFFF) == (G2dColour(kTraceColour).rgb() & 0xFFFFFF);
}

// The dot's outline is smoothed: navy blended with what lies under it, never the grid's pale blue.
bool IsTraceInk(const QImage &image, int x, int y)
{
    if (!image.rect().contains(x, y))
        return false;
    const QRgb p = image.pixel(x, y);
    return qRed(p) < 0x80 && qGreen(p) < 0x80 && qBlue(p) >= 0x80;
}

// One grab of the paint box with where the sweep stood when it was painted.
struct SweepShot {
    QImage image;
    QRect pane;    // channel 0's pane on the image
    int tip = 0;   // pane column and row where the pen stands
    int tipRow = 0;
    int leadGap = 0;
    double newest = 0;

    // Of the 60 columns just behind the pen, those the trace crosses.
    int TracedBehind() const
    {
        int traced = 0;
        for (int back = 6; back < 66; ++back)
            traced += TraceInColumn(tip - back) ? 1 : 0;
        return traced;
    }

    bool TraceInColumn(int column) const
    {
        if (pane.width() <= 0)
            return false;
        const int x = pane.left() + ((column % pane.width()) + pane.width()) % pane.width();
        for (int y = pane.top(); y <= pane.bottom(); ++y)
            if (IsTrace(image, x, y))
                return true;
        return false;
    }
};

SweepShot Grab(TGraphPage &page)
{
    SweepShot shot;
    // No timer runs while the widget paints itself, so the channel still holds what was painted.
    shot.image = page.CGPaintBox->grab().toImage().convertToFormat(QImage::Format_RGB32);
    G2dGraph &graph = page.CardiogramGraph();
    MAutoLock lock(graph.Lock());
    const G2dChannel &channel = *graph.GetChannel(0);
    shot.pane = channel.PaneRect();
    shot.newest = channel.NewestX();
    shot.leadGap = channel.LeadGap();
    QPoint tip;
    EXPECT_TRUE(channel.PenTip(tip));
    shot.tip = tip.x();
    shot.tipRow = tip.y();
    return shot;
}

class LiveCardiogramTest : public SimulatedDesktopTest {
protected:
    LiveCardiogramTest() { simOptions.ecg.heartRate = kHeartRate; }
};

TEST_F(LiveCardiogramTest, LiveDataSweepsWithABlankBandAndThePenDotAhead)
{
    TMainForm &form = program->Form();
    TGraphPage &page = form.GraphPage();
    EXPECT_EQ(program->LiveView().Attached(), &page.View());

    // A slower paper makes a sweep last longer than any stall of a busy machine.
    app->Settings().WriteIntSetting(SettingKey::GraphSpeed, kSpeed);
    page.RebuildView();

    form.findChild<QPushButton *>(QStringLiteral("ConnectButton"))->click();
    ASSERT_TRUE(program->Live().Proxy().LinkAlive());
    ASSERT_EQ(app->State().WorkMode, wmDevice);
    ASSERT_TRUE(RunUntil([&] { return form.IsTabVisible(Page::GraphTS); }));
    form.SetActivePage(Page::GraphTS);
    ASSERT_TRUE(page.CGPaintBox->isVisible());

    // The page is in sweep mode with its 10 mm band and reads the live buffer.
    G2dGraph &graph = page.CardiogramGraph();
    ASSERT_GT(graph.ChannelCount(), 0);
    EXPECT_EQ(graph.GetChannel(0)->ScrollMode(), g2dSweep);
    EXPECT_DOUBLE_EQ(graph.MmPerX(), kSpeed);
    ASSERT_EQ(page.View().Record() != nullptr, true);

    // Let a few seconds flow through the data pass and the redraw task.
    ASSERT_TRUE(RunUntil([&] {
        MAutoLock lock(graph.Lock());
        return graph.GetChannel(0)->NewestX() > 3 && graph.GetChannel(0)->PointCount() > 50;
    })) << "the live trace never reached the page";
    EXPECT_GT(page.View().DisplayClock(), 3);
    EXPECT_GT(page.View().Record()->LastTime(), 3);

    // The trace is drawn behind the newest point. A machine that stalls for longer than a sweep
    // restarts the sweep from a blank strip, so wait for a picture with some of it behind the pen.
    SweepShot first;
    ASSERT_TRUE(RunUntil([&] {
        first = Grab(page);
        return first.TracedBehind() > 45;
    })) << "trace columns behind the newest point: " << first.TracedBehind();
    ASSERT_FALSE(first.image.isNull());
    ASSERT_GT(first.leadGap, 30); // 10 mm at the screen's resolution

    // Nothing of the trace in the band ahead of it.
    for (int ahead = 5; ahead < first.leadGap; ++ahead)
        EXPECT_FALSE(first.TraceInColumn(first.tip + ahead)) << "band column " << first.tip + ahead;

    // The pen dot: a white centre ringed in the trace colour at the newest point.
    const int tipX = first.pane.left() + first.tip, tipY = first.pane.top() + first.tipRow;
    EXPECT_EQ(first.image.pixel(tipX, tipY) & 0xFFFFFF, 0xFFFFFFu) << "dot centre";
    int ring = 0;
    for (const QPoint d : {QPoint(-2, 0), QPoint(2, 0), QPoint(0, -2), QPoint(0, 2)})
        ring += IsTraceInk(first.image, tipX + d.x(), tipY + d.y()) ? 1 : 0;
    EXPECT_GE(ring, 3) << "dot ring";

    // The sweep moves on between two grabs.
    ASSERT_TRUE(RunUntil([&] {
        MAutoLock lock(graph.Lock());
        return graph.GetChannel(0)->NewestX() > first.newest + 1;
    }));
    const SweepShot second = Grab(page);
    EXPECT_GT(second.newest, first.newest);
    if (second.newest - first.newest < 0.9 * graph.VisibleSpan()) {
        EXPECT_NE(second.tip, first.tip);
    }
    EXPECT_NE(second.image, first.image);
    for (int ahead = 5; ahead < second.leadGap; ++ahead)
        EXPECT_FALSE(second.TraceInColumn(second.tip + ahead)) << "band column " << second.tip + ahead;
    // Where the band stood before, the trace has been drawn since (unless the sweep came round
    // exactly to it again).
    if (std::abs(second.tip - first.tip) > 2 * first.leadGap) {
        EXPECT_TRUE(second.TraceInColumn(first.tip + first.leadGap / 2));
    }

    // Once 7 s are in the live buffer the label shows the simulated rate, in green.
    const G2dText *rate = page.View().HeartRateText();
    ASSERT_NE(rate, nullptr);
    ASSERT_TRUE(RunUntil([&] {
        MAutoLock lock(graph.Lock());
        return rate->text != MString(u"ЧСС --") && !rate->text.IsEmpty();
    })) << rate->text.ToUtf8();
    {
        MAutoLock lock(graph.Lock());
        const std::string text = rate->text.ToUtf8();
        ASSERT_EQ(text.rfind("ЧСС ", 0), 0u) << text;
        EXPECT_NEAR(std::stoi(text.substr(std::string("ЧСС ").size())), kHeartRate, 8) << text;
        EXPECT_EQ(rate->colour, 0x8000) << text;
    }

    // The filter page's plot is fed while that page is shown.
    ASSERT_TRUE(RunUntil([&] { return form.IsTabVisible(Page::DSPTS); }));
    form.SetActivePage(Page::DSPTS);
    G2dGraph &filterGraph = page.FilterGraph();
    ASSERT_TRUE(RunUntil([&] {
        MAutoLock lock(filterGraph.Lock());
        return filterGraph.ChannelCount() == 2 && filterGraph.GetChannel(0)->PointCount() > 50 &&
               filterGraph.GetChannel(1)->PointCount() > 50;
    })) << "the filter page's plot was never fed";

    form.close();
}

// A record with the chest electrode and two annotations, written as a .cardio file.
std::string MakeChestRecord(const TempDir &dir, double seconds)
{
    const std::string path = dir.File("chest.cardio");
    BufProxy buffers;
    CardioFile file(buffers);
    CardioWriteFields fields = RecordingFields(u"Петров");
    fields.hasChestLead = true;
    MVarArray annotations;
    annotations.Item(MVariant(6)).Value = MVariant(MString(u"V2"));
    annotations.Item(MVariant(20)).Value = MVariant(MString(u"V5"));
    fields.annotations = &annotations;
    EXPECT_TRUE(file.WriteRecord(MString::FromUtf8(path), fields).ok);
    std::vector<double> t, ii, iii, v;
    for (int i = 0; i <= static_cast<int>(seconds * 250); ++i) {
        const double x = i / 250.0;
        t.push_back(x);
        ii.push_back(0.4 * std::sin(2 * std::numbers::pi * 1.1 * x));
        iii.push_back(0.2 * std::sin(2 * std::numbers::pi * 0.6 * x));
        v.push_back(0.3 * std::sin(2 * std::numbers::pi * 0.9 * x));
    }
    const int n = static_cast<int>(t.size());
    EXPECT_TRUE(buffers.view.Store(ii.data(), t.data(), n, LeadII));
    EXPECT_TRUE(buffers.view.Store(iii.data(), t.data(), n, LeadIII));
    EXPECT_TRUE(buffers.view.Store(v.data(), t.data(), n, LeadV));
    EXPECT_TRUE(file.WriteRecord(MString::FromUtf8(path), fields).ok);
    buffers.view.Close();
    return path;
}

TEST(DesktopCardiogramPage, ShowsTheOpenedRecordWithItsAnnotations)
{
    TempDir dir;
    const std::string path = MakeChestRecord(dir, 30);
    Application app(TestApplicationOptions(dir.File("appdata")));
    DesktopProgram program(app, DesktopFormOptions(), NoAttachment());
    TMainForm &form = program.Form();
    form.show();
    const int mask = SettingDefault::GraphLeadsMask | static_cast<int>(LeadMaskBit(LeadV));
    app.Settings().WriteIntSetting(SettingKey::GraphLeadsMask, mask);
    app.State().VisibleLeadsMask = mask;

    form.Controller().SetWorkMode(wmFile);
    ASSERT_TRUE(program.Recording().OpenRecord(MString::FromUtf8(path)));
    ASSERT_TRUE(app.State().HasChestLead);
    form.SetTabVisible(Page::GraphTS, true);
    form.SetActivePage(Page::GraphTS);
    QApplication::processEvents();

    TGraphPage &page = form.GraphPage();
    ASSERT_NE(page.View().Record(), nullptr);
    EXPECT_NEAR(page.View().Record()->LastTime(), 30, 0.01);
    G2dGraph &graph = page.CardiogramGraph();
    const int vIndex = page.View().VChannel();
    ASSERT_GE(vIndex, 0);
    {
        MAutoLock lock(graph.Lock());
        EXPECT_EQ(graph.GetChannel(0)->ScrollMode(), g2dScroll);
        EXPECT_GT(graph.GetChannel(0)->PointCount(), 100) << "the record's first page is drawn";
        const G2dChannel &v = *graph.GetChannel(vIndex);
        EXPECT_EQ(v.MarkerCount(), 2);
        // The first page ends before the first annotation: it takes the first one's text.
        EXPECT_EQ(v.title, MString(LeadLongNameText(LeadV)) + u" : V2") << v.title.ToUtf8();
    }
    const double span = graph.VisibleSpan();
    ASSERT_GT(span, 1);
    const int pages = static_cast<int>(30 / span + 1);
    EXPECT_EQ(page.CGPagesLabel->text(), QStringLiteral("из %1").arg(pages));

    // The last page shows the later annotation in the V title.
    page.CGPageNumEdit->setValue(pages);
    {
        MAutoLock lock(graph.Lock());
        EXPECT_EQ(graph.GetChannel(vIndex)->title, MString(LeadLongNameText(LeadV)) + u" : V5");
    }

    // The page the paint box shows carries the traces.
    const QImage shot = page.CGPaintBox->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QRect pane;
    {
        MAutoLock lock(graph.Lock());
        pane = graph.GetChannel(1)->PaneRect();
    }
    int traced = 0;
    for (int x = pane.left() + 80; x < pane.right() - 80; x += 10) {
        bool hit = false;
        for (int y = pane.top(); y <= pane.bottom() && !hit; ++y)
            hit = IsTrace(shot, x, y);
        traced += hit ? 1 : 0;
    }
    EXPECT_GT(traced, (pane.width() - 160) / 10 * 3 / 4);
    form.close();
}

// The relay hands the display clock over when the page comes and goes, and keeps the live path
// running without a page.
TEST(LiveViewRelay, CarriesTheDisplayClockAcrossAttachAndDetach)
{
    G2dGraph graph;
    CardiogramView view(graph);
    view.settings.live = true;
    view.RebuildView();
    LiveViewRelay relay;
    EXPECT_EQ(relay.Attached(), nullptr);
    EXPECT_DOUBLE_EQ(relay.UnitsPerPixel(), HeadlessLiveView::kSecondsPerColumn);
    relay.SetDisplayClock(12.5);
    relay.FeedLiveSample(12.5, 1, 0.5, 0, 0, 0, 0, 0); // nowhere to draw: harmless

    relay.Attach(&view);
    EXPECT_EQ(relay.Attached(), &view);
    EXPECT_DOUBLE_EQ(view.DisplayClock(), 12.5);
    EXPECT_DOUBLE_EQ(relay.UnitsPerPixel(), graph.UnitsPerPixel());
    relay.SetDisplayClock(20);
    EXPECT_DOUBLE_EQ(view.DisplayClock(), 20);

    relay.Attach(nullptr);
    EXPECT_DOUBLE_EQ(relay.DisplayClock(), 20);
    view.SetDisplayClock(99); // the page no longer steers the live path
    EXPECT_DOUBLE_EQ(relay.DisplayClock(), 20);
}

// While the page shows a record, what is left in the live path after the link closed neither
// draws over the page nor moves its page clock.
TEST(LiveViewRelay, LeavesAViewedRecordAlone)
{
    G2dGraph graph;
    CardiogramView view(graph);
    view.RebuildView();
    bool live = false;
    LiveViewRelay relay;
    relay.Attach(&view, [&live] { return live; });
    view.SetDisplayClock(8);
    relay.SetDisplayClock(30);
    for (double t = 30; t < 31; t += 0.01)
        relay.FeedLiveSample(t, 1, 0.5, 0, 0, 0, 0, 0);
    relay.UpdateHeartRateLabel(31);
    EXPECT_DOUBLE_EQ(view.DisplayClock(), 8);
    EXPECT_EQ(graph.BufferCapacity(), 0) << "nothing was queued for the page";

    live = true;
    relay.FeedLiveSample(31, 1, 0.5, 0, 0, 0, 0, 0);
    EXPECT_GT(graph.BufferCapacity(), 0);
    relay.SetDisplayClock(31.01);
    EXPECT_DOUBLE_EQ(view.DisplayClock(), 31.01);
}

} // namespace
