// Layout of panes, the picture-size cap, hit testing, selection and scale fitting.
#include "graph/g2dgraph.h"
#include "graph_test_util.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <cmath>
#include <memory>

namespace {

// Every channel is named "ch"; no scroll mode or Y origin is set.
std::unique_ptr<G2dGraph> MakeGraph(int channels, const QRect &rect, int dpi = 96, double gain = 10, double speed = 25)
{
    auto graph = std::make_unique<G2dGraph>();
    for (int i = 0; i < channels; ++i)
        graph->AddChannel(MString(u"ch"));
    graph->SetGeometry(G2dTarget(), dpi, gain, speed, rect);
    return graph;
}

struct LayoutCase {
    int channels, width, height;
    int columns, rows; // of the first column
};

TEST(G2dGraphLayout, ChoosesColumnsAndRows)
{
    const LayoutCase cases[] = {
        {3, 798, 396, 1, 3},
        {3, 1800, 396, 3, 1},
        {1, 800, 400, 1, 1},
        {6, 1920, 1080, 1, 6},
        {5, 2400, 300, 5, 1},
        {4, 1600, 300, 2, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " on " << c.width << "x" << c.height);
        auto graph = MakeGraph(c.channels, QRect(0, 0, c.width, c.height));
        // Column width is width / columns. A later column may hold fewer channels, and each of its
        // panes gets height / rowsHere. For 4 channels on 1600x300, channel 3 gets QRect(802, 152,
        // 796, 146).
        const int cw = c.width / c.columns;
        for (int i = 0; i < c.channels; ++i) {
            const int g = i / c.rows, f = i % c.rows;
            const int rowsHere = std::min(c.rows, c.channels - g * c.rows);
            const int rh = c.height / rowsHere;
            EXPECT_EQ(graph->GetChannel(i)->PaneRect(), QRect(cw * g + 2, rh * f + 2, cw - 4, rh - 4)) << i;
        }
    }
}

TEST(G2dGraphLayout, TopAndBottomLabelsOnlyOnOuterRows)
{
    auto graph = MakeGraph(3, QRect(0, 0, 798, 396));
    // With three rows, top labels go only on the first row and bottom labels only on the last;
    // every pane keeps its side labels.
    EXPECT_TRUE(graph->GetChannel(0)->Grid().topLabels);
    EXPECT_FALSE(graph->GetChannel(0)->Grid().bottomLabels);
    EXPECT_FALSE(graph->GetChannel(1)->Grid().topLabels);
    EXPECT_FALSE(graph->GetChannel(1)->Grid().bottomLabels);
    EXPECT_TRUE(graph->GetChannel(2)->Grid().bottomLabels);
    EXPECT_TRUE(graph->GetChannel(2)->Grid().leftLabels && graph->GetChannel(2)->Grid().rightLabels);
}

TEST(G2dGraphLayout, DegenerateSizesBecomeTenPixels)
{
    const QRect rects[] = {QRect(0, 0, 0, 0), QRect(5, 5, -20, 3), QRect(0, 0, 300, 0)};
    for (const QRect &rect : rects) {
        auto graph = MakeGraph(2, rect);
        // Any side under 1 px becomes 10 px: width -20 becomes 10 while height 3 stays.
        EXPECT_EQ(graph->Picture().height(), rect.height() < 1 ? 10 : rect.height());
        EXPECT_EQ(graph->Picture().width(), rect.width() < 1 ? 10 : rect.width());
        graph->Draw(true); // tiny or empty panes draw without harm
    }
}

TEST(G2dGraphLayout, LargePicturesAreDrawnSmallerAndStretched)
{
    QImage target(4000, 2600, QImage::Format_RGB32);
    target.fill(Qt::black);
    G2dGraph graph;
    graph.AddChannel(MString(u"I"));
    const double t[] = {0, 1, 2, 3, 4, 5, 6};
    const double v[] = {0, 0, 0, 0, 0, 0, 0};
    graph.SetGeometry(G2dTarget(&target), 600, 10, 25, target.rect());
    graph.SetPoints(0, t, 7, v);
    graph.Draw(true);
    // The area is capped at 10,000,000 px. Here k = sqrt(1e7 / 1.04e7) ≈ 0.9806, giving 3922 x
    // 2549 px at 588 dpi.
    const double k = std::sqrt(10'000'000.0 / (4000.0 * 2600.0));
    EXPECT_TRUE(graph.Stretched());
    EXPECT_EQ(graph.Picture().width(), static_cast<int>(4000 * k));
    EXPECT_EQ(graph.Picture().height(), static_cast<int>(2600 * k));
    EXPECT_EQ(graph.PixelsPerInch(), static_cast<int>(600 * k));
    // The stretched picture covers the whole target.
    EXPECT_NE(target.pixel(3990, 2590) & 0xFFFFFF, 0u);
    EXPECT_NE(target.pixel(2000, 1300) & 0xFFFFFF, 0u);

    // Just under the cap nothing is scaled.
    graph.SetGeometry(G2dTarget(), 300, 10, 25, QRect(0, 0, 4000, 2500));
    EXPECT_FALSE(graph.Stretched());
    EXPECT_EQ(graph.Picture().size(), QSize(4000, 2500));
}

TEST(G2dGraphLayout, HitTestFindsPanesAndWorldPositions)
{
    auto graph = MakeGraph(2, QRect(0, 0, 400, 400));
    graph->SetYOrigin(0x10, 0);
    const double t[] = {0, 1, 2, 3};
    const double v[] = {0, 0, 0, 0};
    graph->SetPoints(1, t, 4, v);
    G2dChannel &second = *graph->GetChannel(1);
    const QRect pane = second.PaneRect(); // 2,202 .. 398,398
    struct Case {
        int x, y, channel;
    };
    // A point at left + width is one past QRect::right(), yet it still counts as inside the pane.
    const Case cases[] = {
        {0, 100, -1},                            // left of every pane
        {200, 200, -1},                          // the gap between the two rows
        {pane.left(), pane.top(), 1},            // edges count
        {pane.left() + pane.width(), pane.top() + pane.height(), 1},
        {100, 100, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(graph->HitTest(c.x, c.y).channel, c.channel) << c.x << "," << c.y;
    const G2dHit hit = graph->HitTest(pane.left() + pane.width() - 95, pane.top() + pane.height() / 2);
    // 95 px left of the right edge is 95 / ppx units before the newest X, 3. Mid-height is Y 0
    // under origin flag 0x10.
    EXPECT_NEAR(hit.x, 3 - 95 / second.PixelsPerX(), 1e-9);
    EXPECT_NEAR(hit.y, 0, 0.5 / second.PixelsPerY());
}

TEST(G2dGraphLayout, SelectionIsClampedAndMeasuredInUnits)
{
    auto graph = MakeGraph(1, QRect(0, 0, 600, 200));
    struct Case {
        int x, width, left, clampedWidth;
    };
    // Expected widths are in pixels: a 3 px selection widens to 10, and 2000 px shrinks to 590.
    // Each is compared in units, divided by PixelsPerX.
    const Case cases[] = {{-50, 3, 5, 10}, {900, 2000, 595, 590}, {100, 200, 100, 200}};
    for (const auto &c : cases) {
        graph->SetSelection(c.x, c.width);
        const G2dSelection s = graph->GetSelection();
        EXPECT_EQ(s.channel, 0);
        EXPECT_NEAR(s.width, c.clampedWidth / graph->GetChannel(0)->PixelsPerX(), 1e-12);
    }
    // A selection never turns an empty graph into a crash.
    G2dGraph empty;
    // An empty graph reports channel -1, span 0 and one unit per pixel.
    empty.SetSelection(10, 10);
    EXPECT_EQ(empty.GetSelection().channel, -1);
    EXPECT_EQ(empty.VisibleSpan(), 0);
    EXPECT_EQ(empty.UnitsPerPixel(), 1);
}

TEST(G2dGraphLayout, FrameAndSelectionAreDrawnOnThePicture)
{
    struct Case {
        bool frame, selection;
    };
    for (const Case &c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
        auto graph = MakeGraph(1, QRect(0, 0, 600, 300));
        graph->SetSelection(100, 200);
        graph->ShowSelection(c.selection);
        graph->Draw(c.frame);
        const QImage &picture = graph->Picture();
        // 96 / 25.4 = 3.78, truncated to 3.
        const int pen = static_cast<int>(96 / 25.4); // a millimetre, in whole pixels
        const int frameColour = graph->GetChannel(0)->Grid().gridColour;
        // The frame is probed at column 1, outside the 2 px pane inset, and 2 px above the bottom.
        EXPECT_EQ(graphtest::Is(picture, 1, 150, frameColour), c.frame);
        EXPECT_EQ(graphtest::Is(picture, 300, picture.height() - 2, frameColour), c.frame);
        // The selection's left and right sides, between the two inset ends.
        EXPECT_EQ(graphtest::Is(picture, 100, 150, 0x0000FF), c.selection);
        EXPECT_EQ(graphtest::Is(picture, 300, 150, 0x0000FF), c.selection);
        EXPECT_FALSE(graphtest::Is(picture, 200, 150, 0x0000FF));
        EXPECT_EQ(graphtest::Is(picture, 200, pen, 0x0000FF), c.selection);
    }
}

TEST(G2dGraphLayout, FitScaleMakesTheSpansFit)
{
    auto graph = MakeGraph(2, QRect(0, 0, 800, 400), 96);
    // 4 X units over 800 px gives 200 px per unit. 3 Y units fit half the 400 px, because the two
    // channels share the height.
    graph->FitScale(4.0, 3.0);
    const double ppmm = 96 / 25.4;
    EXPECT_NEAR(graph->MmPerX(), 800 / 4.0 / ppmm, 1e-6);
    EXPECT_NEAR(graph->MmPerY(), 400 / 2.0 / 3.0 / ppmm, 1e-6);
    EXPECT_NEAR(graph->GetChannel(0)->PixelsPerX(), 200, 1e-6);
    // A zero span leaves the previous scale untouched.
    graph->FitScale(0, 3.0); // ignored
    EXPECT_NEAR(graph->GetChannel(0)->PixelsPerX(), 200, 1e-6);
}

TEST(G2dGraphLayout, UnusableScalesKeepThePreviousOnes)
{
    auto graph = MakeGraph(1, QRect(0, 0, 400, 200), 96, 10, 25);
    // A negative gain and a NaN speed are rejected, keeping 10 and 25.
    graph->SetGeometry(G2dTarget(), 96, -1, std::nan(""), QRect(0, 0, 400, 200));
    EXPECT_EQ(graph->MmPerX(), 25);
    EXPECT_EQ(graph->MmPerY(), 10);
    graph->Draw(false);
}

} // namespace
