// Traces in page, scroll and sweep modes, the point window, the pen queue and markers.
#include "graph/g2dgraph.h"
#include "graph_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace graphtest;

namespace {

constexpr int kNavy = 0x800000;

// Trace pixels of the channel's colour on the composed picture, in pane coordinates.
bool TraceAt(const G2dGraph &graph, int channel, int x, int y, int colour = kNavy)
{
    const QRect pane = graph.GetChannel(channel)->PaneRect();
    return Is(graph.Picture(), pane.left() + x, pane.top() + y, colour);
}

bool TraceInColumn(const G2dGraph &graph, int channel, int x, int colour = kNavy)
{
    const G2dChannel &c = *graph.GetChannel(channel);
    for (int y = 0; y < c.Height(); ++y)
        if (TraceAt(graph, channel, x, y, colour))
            return true;
    return false;
}

std::unique_ptr<G2dGraph> MakeTrace(int mode, double leadMm, QRect rect = QRect(0, 0, 800, 204))
{
    Paper paper;
    paper.mode = mode;
    paper.leadMm = leadMm;
    paper.rect = rect;
    auto graph = paper.Make();
    graph->SetColours(0xFFDCD2, kNavy, 0.3);
    return graph;
}

TEST(Trace, CalibrationPulseIsTenMillimetresTallAtTenMillimetresPerMillivolt)
{
    // A page as the recording view shows it (scroll mode, one sample per pixel column), on the
    // screen and at printer resolutions: the same millimetres in every case.
    for (int dpi : {96, 300, 600}) {
        SCOPED_TRACE(dpi);
        Paper paper;
        paper.mode = 1;
        paper.dpi = dpi;
        paper.rect = QRect(0, 0, 8 * dpi, 2 * dpi + 4);
        auto graph = paper.Make();
        graph->SetColours(0xFFDCD2, kNavy, 0.3);
        const G2dChannel &channel = *graph->GetChannel(0);
        const int pen = std::max(1, static_cast<int>(0.3 * PixelsPerMm(dpi)));
        Feed(*graph, 0, 0, graph->VisibleSpan(), [](double t) { return t > 0.4 && t < 0.5 ? 1.0 : 0.0; });
        graph->Draw(false);
        const int base = channel.PixelY(0), top = channel.PixelY(1.0);
        EXPECT_NEAR(base - top, 10 * PixelsPerMm(dpi), 1.0);
        // The top of the pulse is a run of about 0.1 s at 25 mm/s.
        int run = 0;
        for (int x = 0; x < channel.Width(); ++x)
            run += TraceAt(*graph, 0, x, top) ? 1 : 0;
        EXPECT_NEAR(run, 0.1 * 25 * PixelsPerMm(dpi), pen + 2.0);
        // The baseline runs across the rest of the page and nothing lies above the pulse.
        EXPECT_TRUE(TraceAt(*graph, 0, channel.Width() / 2, base));
        for (int x = 0; x < channel.Width(); ++x)
            EXPECT_FALSE(TraceAt(*graph, 0, x, top - pen - 1)) << x;
    }
}

TEST(Trace, PassesThroughEverySampleInEachMode)
{
    struct Case {
        int mode;
        double leadMm;
    };
    for (const Case &c : {Case{0, 0}, Case{1, 0}, Case{2, 10}}) {
        SCOPED_TRACE(c.mode);
        auto graph = MakeTrace(c.mode, c.leadMm);
        const G2dChannel &channel = *graph->GetChannel(0);
        const double span = graph->VisibleSpan(), ppx = channel.PixelsPerX(), step = graph->UnitsPerPixel();
        const int w = channel.Width();
        // Fed in small bursts, the way live data arrives, ending inside the second page.
        for (double t = 0; t < span * 1.6; t += 20 * step) {
            Feed(*graph, 0, t, t + 19.5 * step, Wave);
            graph->Draw(false);
        }
        const double newest = channel.NewestX();
        const int64_t shift = w - channel.LeadGap() - static_cast<int64_t>(newest * ppx + 0.5) % w;
        int checked = 0;
        for (int i = 0; i < channel.PointCount(); i += 7) {
            const double x = channel.Point(i).x;
            if (c.mode == 0 && x < std::trunc(newest / span) * span)
                continue; // the earlier page is gone
            if (c.mode == 1 && x < newest - span + 0.1)
                continue; // scrolled out
            if (c.mode == 2 && x < newest - span + 2 * c.leadMm / 25)
                continue; // overwritten by the sweep and its gap
            int column;
            if (c.mode == 1)
                column = static_cast<int>(static_cast<int64_t>(x * ppx + static_cast<double>(shift) - 0.5) % w);
            else
                column = static_cast<int>(static_cast<int64_t>(x * ppx + 0.5) % w);
            EXPECT_TRUE(TraceAt(*graph, 0, column, channel.PixelY(Wave(x)))) << "x " << x;
            ++checked;
        }
        EXPECT_GT(checked, 20);
    }
}

TEST(Trace, PageModeStartsEachPageBlank)
{
    auto graph = MakeTrace(0, 0);
    const G2dChannel &channel = *graph->GetChannel(0);
    const double span = graph->VisibleSpan();
    Feed(*graph, 0, 0, span * 0.9, Wave);
    graph->Draw(false);
    EXPECT_TRUE(TraceInColumn(*graph, 0, channel.Width() * 3 / 4));
    Feed(*graph, 0, span * 0.9, span * 1.3, Wave);
    graph->Draw(false);
    const int newestColumn = static_cast<int>(0.3 * channel.Width());
    EXPECT_TRUE(TraceInColumn(*graph, 0, newestColumn / 2));
    for (int x = newestColumn + 3; x < channel.Width(); x += 5)
        EXPECT_FALSE(TraceInColumn(*graph, 0, x)) << x;
}

TEST(Trace, SweepLeavesABlankBandAndAWhiteDotAhead)
{
    struct Case {
        int mode;
        double leadMm;
        bool dot;
    };
    for (const Case &c : {Case{2, 10, true}, Case{1, 0, false}}) {
        SCOPED_TRACE(c.mode);
        auto graph = MakeTrace(c.mode, c.leadMm);
        const G2dChannel &channel = *graph->GetChannel(0);
        const double span = graph->VisibleSpan(), step = graph->UnitsPerPixel();
        for (double t = 0; t < span * 1.4; t += 25 * step) {
            Feed(*graph, 0, t, t + 24.5 * step, Wave);
            graph->Draw(false);
        }
        const double newest = channel.NewestX();
        const int w = channel.Width();
        int tipColumn;
        if (c.mode == 2)
            tipColumn = static_cast<int>(static_cast<int64_t>(newest * channel.PixelsPerX() + 0.5) % w);
        else
            tipColumn = w - channel.LeadGap() - 1;
        const int tipRow = channel.PixelY(Wave(newest));
        const QRect pane = channel.PaneRect();
        EXPECT_EQ(graph->Picture().pixel(pane.left() + tipColumn, pane.top() + tipRow) == qRgb(255, 255, 255), c.dot);
        if (c.mode == 2) {
            EXPECT_EQ(channel.LeadGap(), static_cast<int>(10 * PixelsPerMm(96)));
            for (int x = tipColumn + 4; x < tipColumn + channel.LeadGap(); ++x)
                EXPECT_FALSE(TraceInColumn(*graph, 0, x % w)) << "band column " << x;
            for (int x = tipColumn + channel.LeadGap() + 4; x < tipColumn + channel.LeadGap() + 40; x += 3)
                EXPECT_TRUE(TraceInColumn(*graph, 0, x % w)) << "previous sweep column " << x;
        }
    }
}

// A stopped stream leaves its last picture; the panels that change then resize the graph, and the
// trace is drawn again at the new size rather than wiped. What no longer fits goes.
TEST(Trace, NewGeometryKeepsTheSweptTrace)
{
    auto graph = MakeTrace(2, 10);
    const double step = graph->UnitsPerPixel();
    const double span = graph->VisibleSpan();
    Feed(*graph, 0, 0, span * 0.8, Wave);
    graph->Draw(false);
    const G2dChannel &channel = *graph->GetChannel(0);
    const int before = channel.PointCount();
    const double newest = channel.NewestX();

    graph->SetGeometry(G2dTarget(), 96, 10, 25, QRect(0, 0, 800, 260)); // taller
    EXPECT_EQ(channel.PointCount(), before);
    EXPECT_EQ(channel.NewestX(), newest);
    graph->Draw(false);
    for (double x = step * 4; x < newest - step * 4; x += span / 10)
        EXPECT_TRUE(TraceInColumn(*graph, 0, static_cast<int>(x * channel.PixelsPerX()))) << x;

    graph->SetGeometry(G2dTarget(), 96, 10, 25, QRect(0, 0, 400, 260)); // half the span
    EXPECT_LE(channel.Point(0).x, newest - channel.VisibleSpan());
    EXPECT_GT(channel.Point(1).x, newest - channel.VisibleSpan());
    // New points carry on the line rather than starting a segment.
    const double x = newest + step, y = 0;
    graph->SetPoints(0, &x, 1, &y);
    EXPECT_FALSE(channel.Point(channel.PointCount() - 1).segmentStart);
}

TEST(Trace, OnePointDrawsNothing)
{
    auto graph = MakeTrace(0, 0);
    Feed(*graph, 0, 0, 3, Wave);
    graph->Draw(false);
    const int w = graph->GetChannel(0)->Width();
    EXPECT_TRUE(TraceInColumn(*graph, 0, 100));
    // A jump beyond the span leaves a single point: not even the old pane bitmap shows.
    const double x = 100, y = 0;
    graph->SetPoints(0, &x, 1, &y);
    EXPECT_EQ(graph->GetChannel(0)->PointCount(), 1);
    graph->Draw(false);
    for (int column = 0; column < w; column += 3)
        EXPECT_FALSE(TraceInColumn(*graph, 0, column)) << column;
}

TEST(Trace, PointWindowRules)
{
    auto graph = MakeTrace(1, 0);
    G2dChannel &channel = *graph->GetChannel(0);
    const double span = channel.VisibleSpan();
    struct Step {
        double from, to, by;
        int count; // -1: about one span of points plus the one before the window
    };
    const Step steps[] = {
        {0, 1, 0.1, 11},
        {1.1, 2, 0.1, 21},
        {0.5, 0.5, 1, 1},                // older than the newest: everything before goes
        {0.6, 0.6 + span * 3, 0.01, -1},   // more than a span: the oldest go
        {100, 100.5, 0.1, 6},            // a jump past the span starts afresh
    };
    for (const Step &s : steps) {
        std::vector<double> xs, ys;
        for (double x = s.from; x <= s.to + 1e-9; x += s.by) {
            xs.push_back(x);
            ys.push_back(0);
        }
        channel.AppendPoints(xs.data(), ys.data(), static_cast<int>(xs.size()));
        if (s.count >= 0) {
            EXPECT_EQ(channel.PointCount(), s.count) << s.from;
        } else {
            EXPECT_NEAR(channel.PointCount(), span / s.by + 1, 2) << s.from;
            EXPECT_LE(channel.Point(0).x, channel.NewestX() - span);
            EXPECT_GT(channel.Point(1).x, channel.NewestX() - span);
        }
    }
    EXPECT_NEAR(channel.NewestX(), 100.5, 1e-9);
    // Only the first point after a reset starts a segment.
    channel.Reset();
    const double xs[] = {1, 2, 3}, ys[] = {0, 0, 0};
    channel.AppendPoints(xs, ys, 3);
    channel.AppendPoints(xs + 2, ys, 1);
    EXPECT_TRUE(channel.Point(0).segmentStart);
    EXPECT_FALSE(channel.Point(1).segmentStart);
    EXPECT_FALSE(channel.Point(3).segmentStart);
}

TEST(Trace, WildValuesDrawWithoutHarm)
{
    auto graph = MakeTrace(2, 10);
    const double xs[] = {0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6};
    const double ys[] = {0, 1e300, -1e300, std::nan(""), std::numeric_limits<double>::infinity(), 0, 0};
    graph->SetPoints(0, xs, 7, ys);
    graph->Draw(true);
    EXPECT_TRUE(TraceInColumn(*graph, 0, static_cast<int>(0.55 * graph->GetChannel(0)->PixelsPerX())));
}

TEST(Trace, QueuedPenTakesOverAtItsStart)
{
    auto graph = MakeTrace(2, 10);
    G2dChannel &channel = *graph->GetChannel(0);
    constexpr int kRed = 0x0000FF;
    channel.AddPen(0.3, kRed, 2.0);
    channel.AddPen(0.3, kRed, 2.5); // same pen: not queued twice
    EXPECT_EQ(channel.PenQueueLength(), 2); // behind the colour set at once
    for (double t = 0; t < 4; t += 0.25) {
        Feed(*graph, 0, t, t + 0.24, [](double) { return 0.0; });
        graph->Draw(false);
    }
    const double ppx = channel.PixelsPerX();
    EXPECT_TRUE(TraceAt(*graph, 0, static_cast<int>(1.0 * ppx), channel.PixelY(0), kNavy));
    EXPECT_TRUE(TraceAt(*graph, 0, static_cast<int>(3.0 * ppx), channel.PixelY(0), kRed));
    // Not before its start: at most one pen check (10 pixels) late, never early.
    for (int x = static_cast<int>(1.2 * ppx); x < static_cast<int>(2.0 * ppx) - 1; ++x)
        EXPECT_FALSE(TraceAt(*graph, 0, x, channel.PixelY(0), kRed)) << x;
    EXPECT_EQ(channel.PenQueueLength(), 0);
}

TEST(Markers, AddMarkerPlacesOutsidersAtTheEdges)
{
    auto graph = MakeTrace(1, 0);
    G2dChannel &channel = *graph->GetChannel(0);
    Feed(*graph, 0, 0, 20, Wave);
    const double span = channel.VisibleSpan(), newest = channel.NewestX(), left = newest - span;
    struct Case {
        double x, placed;
    };
    const Case cases[] = {
        {newest - 1, newest - 1},
        {0, left + 0.02 * span * 1},                  // second marker, too far left
        {1000, newest - 0.02 * span * (15 - 2)},      // third marker, ahead of the data
        {left - 5, left + 0.02 * span * 3},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(channel.AddMarker(MString(u"M"), c.x)->x, c.placed, 1e-9) << c.x;
    EXPECT_EQ(channel.Marker(0)->colour, 255);

    // Pixel-fixed markers survive the clean-up; markers moved outside do not.
    channel.Marker(1)->x = left - 1;
    channel.Marker(2)->pixelFixed = true;
    channel.Marker(2)->x = 5;
    channel.RemoveMarkersOutside();
    EXPECT_EQ(channel.MarkerCount(), 3);
    EXPECT_EQ(channel.Marker(1)->pixelFixed, true);
}

TEST(Markers, DrawnAtTheirColumnAndFoundNearIt)
{
    for (int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        auto graph = MakeTrace(mode, mode == 2 ? 10 : 0);
        G2dChannel &channel = *graph->GetChannel(0);
        Feed(*graph, 0, 0, 6, Wave);
        G2dMarker *a = channel.AddMarker(MString(u"R"), 3.0);
        G2dMarker *b = channel.AddMarker(MString(u"T"), 4.0);
        G2dMarker *c = channel.AddMarker(MString(u"S"), 3.0);
        a->colour = c->colour = 0x00FF00;
        graph->Draw(false);
        const double ppx = channel.PixelsPerX();
        const int expected = mode == 2 ? static_cast<int>(3.0 * ppx + 0.5)
                                       : static_cast<int>(channel.Width() - (channel.NewestX() - 3.0) * ppx);
        EXPECT_EQ(a->column, expected);
        EXPECT_NEAR(a->level, Wave(3.0), 0.02);
        for (int y : {35, channel.Height() / 3, channel.Height() - 35})
            EXPECT_TRUE(TraceAt(*graph, 0, a->column, y, 0x00FF00)) << y;
        EXPECT_EQ(channel.FindMarkerNear(a->column + 10), c); // equally near: the later marker
        EXPECT_EQ(channel.FindMarkerNear(b->column + 1000), b);
        EXPECT_EQ(channel.FindMarkerNear(b->column + 3 * channel.Width()), nullptr);
        EXPECT_EQ(channel.MarkerIndex(b), 1);
    }
}

} // namespace
