// The paper: grid lines at millimetre spacing, value and time labels and their placement rules,
// axis arrows, free texts.
#include "graph/g2dfonts.h"
#include "graph/g2dgraph.h"
#include "graph_test_util.h"

#include <QFontMetrics>

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace graphtest;

namespace {

// Adds 0.5 and truncates, which rounds to nearest for the non-negative pixel positions used here;
// for example, 7.56 gives 8.
int RoundHalfUp(double v) { return static_cast<int>(v + 0.5); }

// One parameter set, with the same meaning as the matching Paper fields: speed is mm per X unit
// and gain is mm per Y unit.
struct Resolution {
    int dpi;
    double speed, gain;
};

class GridLines : public testing::TestWithParam<Resolution> {};

// Columns (or rows) covered by lines every 2 mm: {position -> pen width}.
std::map<int, int> ExpectedLines(const std::vector<int> &positions, const std::vector<int> &pens)
{
    // A line of pen width p covers p pixels starting p/2 before its position, so a 4 px pen at 100
    // covers 98..101. A later line overwrites the width of any pixel it shares with an earlier
    // one.
    std::map<int, int> covered;
    for (size_t i = 0; i < positions.size(); ++i)
        for (int k = 0; k < pens[i]; ++k)
            covered[positions[i] - pens[i] / 2 + k] = pens[i];
    return covered;
}

TEST_P(GridLines, LieEveryTwoMillimetresWithEveryFifthThick)
{
    const Resolution r = GetParam();
    Paper paper;
    paper.dpi = r.dpi;
    paper.speed = r.speed;
    paper.gain = r.gain;
    // The picture is 8 by 4 inches plus 4 px; panes are inset 2 px on each side (see the layout
    // test), so the pane itself is exactly 8 by 4 inches.
    paper.rect = QRect(0, 0, 8 * r.dpi + 4, 4 * r.dpi + 4);
    auto graph = paper.Make();
    graph->Draw(false);
    const G2dChannel &channel = *graph->GetChannel(0);
    const G2dGrid &grid = channel.Grid();
    const double ppmm = PixelsPerMm(r.dpi);
    // The thin pen is 0.3 mm rounded, never under one pixel. At 96 dpi, 0.3 * 3.78 = 1.13 gives 1,
    // so thick is 2. At 300 dpi, 3.54 gives 4, so thick is 8.
    const int thin = std::max(1, RoundHalfUp(0.3 * ppmm)), thick = 2 * thin;
    EXPECT_EQ(grid.ThinPen(), thin);
    const int w = channel.Width(), h = channel.Height();

    // Vertical lines of the first page: 2 mm apart in world X whatever the speed.
    std::vector<int> columns, pens;
    // One expected line per 2 mm across the pane, with every fifth one thick. At 96 dpi, j = 1
    // gives 7.56, which rounds to column 8, and j = 5 gives 37.8, which rounds to 38 and is thick.
    // The modulo wraps a line that falls exactly on the width to column 0.
    for (int j = 1; j * 2 * ppmm <= w; ++j) {
        columns.push_back(RoundHalfUp(j * 2 * ppmm) % w);
        pens.push_back(j % 5 == 0 ? thick : thin);
    }
    const auto vertical = ExpectedLines(columns, pens);
    // Vertical lines live on the background image; at a third of the height, each column must be
    // grid colour exactly when a line covers it.
    for (int x = 0; x < w; ++x)
        EXPECT_EQ(Is(grid.Background(), x, h / 3, grid.gridColour), vertical.count(x) == 1) << "column " << x;
    // 2 mm is 7.56 px at 96 dpi, so per-line rounding makes the gaps alternate between 7 and 8 px
    // instead of drifting.
    if (r.dpi == 96) {
        for (size_t i = 1; i < columns.size(); ++i)
            EXPECT_TRUE(columns[i] - columns[i - 1] == 7 || columns[i] - columns[i - 1] == 8);
    }

    // Horizontal lines around the zero line at mid-height.
    std::vector<int> rows, rowPens;
    const double origin = h * 0.5;
    // Rows count up from the bottom, with zero at mid height. j runs from -200 to 200 (±400 mm),
    // far beyond half of any pane used here, and rows outside the pane are skipped.
    for (int j = -200; j <= 200; ++j) {
        const int y = h - static_cast<int>(std::trunc(j * 2 * ppmm + origin + 0.5));
        if (y < 0 || y >= h)
            continue;
        rows.push_back(y);
        // The zero line is drawn with twice the thick pen.
        rowPens.push_back(j == 0 ? 2 * thick : (j % 5 == 0 ? thick : thin));
    }
    const auto horizontal = ExpectedLines(rows, rowPens);
    const int zeroRow = h - RoundHalfUp(origin);
    for (int y = 0; y < h; ++y) {
        // Horizontal lines live on the overlay, where line pixels are fully opaque; every other
        // pixel must be partly transparent.
        const bool line = qAlpha(grid.Overlay().pixel(w / 2, y)) == 255;
        EXPECT_EQ(line, horizontal.count(y) == 1) << "row " << y;
        if (line) {
            // Pixels within a thick pen of the zero row belong to the zero line's band and use its
            // colour.
            EXPECT_TRUE(Is(grid.Overlay(), w / 2, y, std::abs(y - zeroRow) <= thick ? grid.zeroColour : grid.gridColour))
                << "row " << y;
        }
    }

    // The composed picture shows both.
    const QRect pane = channel.PaneRect();
    // The probe is a row just clear of the zero line's band, in the first vertical line. Grid
    // colour there shows the background through the overlay in the composed picture.
    EXPECT_TRUE(Is(graph->Picture(), pane.left() + columns[0], pane.top() + zeroRow + thick + thin + 1, grid.gridColour));
}

// Test names come out as, for example, dpi96_speed25_gain10, with speed and gain truncated to
// integers.
INSTANTIATE_TEST_SUITE_P(Resolutions, GridLines,
                         testing::Values(Resolution{96, 25, 10}, Resolution{96, 50, 20}, Resolution{300, 25, 10},
                                         Resolution{72, 5, 5}),
                         [](const testing::TestParamInfo<Resolution> &info) {
                             return "dpi" + std::to_string(info.param.dpi) + "_speed" +
                                    std::to_string(static_cast<int>(info.param.speed)) + "_gain" +
                                    std::to_string(static_cast<int>(info.param.gain));
                         });

TEST(GridLines, FollowTheSweepAndTheScroll)
{
    // Whatever the mode, a line stands wherever the world X is a multiple of 2 mm.
    for (int mode : {1, 2}) {
        // Mode 2 is given a 10 mm lead; mode 1 has no lead.
        SCOPED_TRACE(mode);
        Paper paper;
        paper.mode = mode;
        paper.leadMm = mode == 2 ? 10 : 0;
        auto graph = paper.Make();
        const G2dChannel &channel = *graph->GetChannel(0);
        // Several half-unit feeds, each followed by a draw, with jumps of more than a pane between
        // some of them. The grid must keep up with each new end.
        for (double end : {1.0, 3.3, 9.7, 12.05}) {
            Feed(*graph, 0, end - 0.5, end, Wave);
            graph->Draw(false);
        }
        // At 25 mm per unit, 2 mm is 0.08 units; lines are checked over the last 2 units before
        // the newest X.
        const double ppx = channel.PixelsPerX(), newest = channel.NewestX(), step = 0.08;
        const int w = channel.Width();
        const QImage &bg = channel.Grid().Background();
        for (int j = static_cast<int>((newest - 2) / step); j * step <= newest; ++j) {
            const double x = j * step;
            int column;
            // In mode 2 a world X sits at its own column modulo the width. In the other mode the
            // image is rotated so that the current position (newest plus the lead gap) lands on
            // column 0 modulo the width.
            if (mode == 2) {
                column = RoundHalfUp(x * ppx) % w;
            } else {
                const double current = newest + channel.LeadGap() / ppx;
                column = (RoundHalfUp(x * ppx) + w - RoundHalfUp(current * ppx) % w) % w;
            }
            // Row 5 of the background is near the top, away from any labels.
            EXPECT_TRUE(Is(bg, column, 5, channel.Grid().gridColour)) << "x " << x;
        }
    }
}

// Dark pixels in a band of rows of the overlay around `y`, in the label columns.
bool LabelAt(const QImage &overlay, int y, int left, int right)
{
    // An 11-row band centred on y, between the two columns; any opaque dark pixel counts as a
    // label.
    return Any(overlay, QRect(left, y - 5, right - left, 11), [&](int x, int yy) { return Dark(overlay, x, yy); });
}

TEST(GridLabels, ValueLabelsKeepSixMillimetresFromTheEdges)
{
    Paper paper;
    paper.yLabels = true;
    paper.rect = QRect(0, 0, 400, 174); // pane 170 px high
    paper.originFlags = 0;               // Y = 0 at the bottom ...
    paper.originOffset = -0.5;           // ... lowered by half a millivolt
    auto graph = paper.Make();
    const G2dChannel &channel = *graph->GetChannel(0);
    const QImage &overlay = channel.Grid().Overlay();
    const int h = channel.Height(), w = channel.Width();
    const double ppy = channel.PixelsPerY();
    // 3 mm at 96 dpi is 11.34 px, truncated to 11; labels are searched in a 12-column strip that
    // starts there on each side.
    const int inset = static_cast<int>(3 * PixelsPerMm(96));
    struct Case {
        int value;
        bool labelled;
    };
    // 1 mV lies 5 mm above the bottom and 5 mV on the top edge: both too near.
    const Case cases[] = {{1, false}, {2, true}, {3, true}, {4, true}, {5, false}};
    for (const auto &c : cases) {
        // With the 0.5 offset, v mV sits (v - 0.5) * ppy px above the bottom, where ppy is about
        // 37.8 at 10 mm/mV. So 1 mV sits at 18.9 px (5 mm), and 5 mV at 170 px, the pane's top
        // edge.
        const int y = h - static_cast<int>(std::trunc((c.value - 0.5) * ppy + 0.5));
        EXPECT_EQ(LabelAt(overlay, y, inset, inset + 12), c.labelled) << c.value << " mV, left";
        EXPECT_EQ(LabelAt(overlay, y, w - inset - 12, w - inset), c.labelled) << c.value << " mV, right";
    }
}

TEST(GridLabels, ValueLabelsStandAtRoundValuesWhateverTheGain)
{
    Paper paper;
    paper.yLabels = true;
    // With the round-step rule, the 0,6667 mV label spacing rounds up to 1 mV, as in the
    // G2dRoundStep test.
    paper.gain = 15; // 10 mm would be 0,6667 mV
    paper.rect = QRect(0, 0, 400, 304);
    paper.originFlags = 0;
    auto graph = paper.Make();
    const G2dChannel &channel = *graph->GetChannel(0);
    const QImage &overlay = channel.Grid().Overlay();
    const int h = channel.Height();
    const double ppy = channel.PixelsPerY();
    const int inset = static_cast<int>(3 * PixelsPerMm(96));
    auto labelled = [&](double mv) {
        return LabelAt(overlay, h - static_cast<int>(std::trunc(mv * ppy + 0.5)), inset, inset + 12);
    };
    EXPECT_TRUE(labelled(1));
    EXPECT_TRUE(labelled(2));
    // Values that 10 mm lines would fall on must carry no label.
    EXPECT_FALSE(labelled(2.0 / 3));
    EXPECT_FALSE(labelled(4.0 / 3));
}

TEST(GridLabels, LargeValuesAreWrittenWithARaisedExponent)
{
    Paper paper;
    paper.yLabels = true;
    paper.rect = QRect(0, 0, 300, 204);
    // 20000 units are 10 mm; the test expects the 20000 line at half the pane height.
    paper.gain = 10.0 / 20000; // 10 mm per 20000 units
    paper.originOffset = -20000;
    auto graph = paper.Make();
    const G2dChannel &channel = *graph->GetChannel(0);
    const QImage &overlay = channel.Grid().Overlay();
    const int y = channel.Height() - static_cast<int>(channel.Height() * 0.5 + 0.5); // the 20000 line
    const int inset = static_cast<int>(3 * PixelsPerMm(96));
    auto ink = [&](int x, int yy) { return Dark(overlay, x, yy); };
    const QRect label = Box(overlay, QRect(inset, y - 14, 80, 29), ink);
    ASSERT_FALSE(label.isNull());
    // Height of the label font, used to measure how far the exponent is raised.
    const int lineHeight = QFontMetrics(G2dFont(8, 96)).height();
    // "2·10" and "4": the first glyph and the last one, the last raised by half a line.
    const QRect first = Box(overlay, QRect(label.left(), label.top(), 5, label.height()), ink);
    const QRect last = Box(overlay, QRect(label.right() - 3, label.top(), 4, label.height()), ink);
    // The last glyph (the exponent) must end at least a third of a line higher than the first.
    EXPECT_GE(first.bottom() - last.bottom(), lineHeight / 3);
    // The label must be about as wide as the whole text "2·104", allowing 4 px of slack.
    EXPECT_GE(label.width(), QFontMetrics(G2dFont(8, 96)).horizontalAdvance(QStringLiteral(u"2·104")) - 4);
}

// Runs of dark columns in the band where the bottom X labels stand.
std::vector<std::pair<int, int>> BottomLabels(const G2dGraph &graph, int channelIndex)
{
    const G2dChannel &channel = *graph.GetChannel(channelIndex);
    const QRect pane = channel.PaneRect();
    // The labels are looked for in a 16-row band whose bottom is 3 mm above the pane's bottom.
    // Columns less than 5 apart merge, so each label gives one run.
    const int lift = static_cast<int>(3 * channel.PixelsPerMm());
    const QRect band(pane.left(), pane.bottom() - lift - 16, pane.width(), 16);
    const QImage &picture = graph.Picture();
    return ColumnRuns(picture, band, 4, [&](int x, int y) { return Dark(picture, x, y); });
}

TEST(GridLabels, TimeLabelsStandAtRoundSecondsAtLeastTwentyMillimetresApartAwayFromTheSides)
{
    struct Case {
        double speed;
        int paneWidthPx;
        std::vector<double> mm; // where labels are expected
    };
    const double ppmm = PixelsPerMm(96);
    const Case cases[] = {
        // 25 mm/s: every second; at 65 mm the label at 75 mm is off the pane.
        {25, static_cast<int>(65 * ppmm) + 1, {25, 50}},
        // 250 mm: labels up to 225 mm, the one at 250 mm too near the side.
        {25, static_cast<int>(250 * ppmm) + 1, {25, 50, 75, 100, 125, 150, 175, 200, 225}},
        // 50 mm/s: every half second; 30 mm/s: every second, not every 0,667 s.
        {50, static_cast<int>(120 * ppmm) + 1, {25, 50, 75, 100}},
        {30, static_cast<int>(120 * ppmm) + 1, {30, 60, 90}},
    };
    // At 50 mm/s a half second is 25 mm, which is at least 20 mm, so labels fall every half
    // second. At 30 mm/s the 0,667 s step (20 mm) is not a round value, so labels fall every
    // second at 30 mm.
    for (const auto &c : cases) {
        Paper paper;
        paper.speed = c.speed;
        paper.xLabels = true;
        // The 4 extra pixels cover the 2 px inset on each side, so the pane has exactly
        // paneWidthPx columns.
        paper.rect = QRect(0, 0, c.paneWidthPx + 4, 200);
        auto graph = paper.Make();
        graph->Draw(false);
        const auto runs = BottomLabels(*graph, 0);
        ASSERT_EQ(runs.size(), c.mm.size()) << c.paneWidthPx;
        const int left = graph->GetChannel(0)->PaneRect().left();
        for (size_t i = 0; i < runs.size(); ++i) {
            // The centre of each run, relative to the pane's left edge, must lie within 3 px of
            // its expected millimetre.
            const double centre = (runs[i].first + runs[i].second) / 2.0 - left;
            EXPECT_NEAR(centre, c.mm[i] * ppmm, 3) << i;
            if (i > 0) {
                // Besides the 4-column merge, separate labels must be more than 4 px apart.
                EXPECT_GT(runs[i].first, runs[i - 1].second + 4); // boxes apart
            }
        }
    }
}

TEST(GridLabels, SweepKeepsTheLeadGapFreeOfLabels)
{
    Paper paper;
    paper.xLabels = true;
    paper.mode = 2;
    paper.leadMm = 10;
    paper.rect = QRect(0, 0, 800, 200);
    auto graph = paper.Make();
    const G2dChannel &channel = *graph->GetChannel(0);
    const double span = channel.VisibleSpan();
    // Sweep positions chosen so that a label would fall into the gap.
    for (double newest : {span + 0.75, span + 1.55, 2 * span + 4.0}) {
        SCOPED_TRACE(newest);
        graph->Clear();
        Feed(*graph, 0, newest - 2, newest, [](double) { return 0.0; });
        graph->Draw(false);
        // The sweep column is the newest X modulo the width; the LeadGap pixels right after it
        // must hold no part of any label.
        const int sweep = static_cast<int>(newest * channel.PixelsPerX() + 0.5) % channel.Width();
        const auto runs = BottomLabels(*graph, 0);
        EXPECT_GE(runs.size(), 3u);
        const int left = channel.PaneRect().left();
        for (const auto &run : runs) {
            const int a = run.first - left, b = run.second - left;
            EXPECT_TRUE(b < sweep || a >= sweep + channel.LeadGap()) << a << ".." << b << " sweep " << sweep;
        }
    }
}

TEST(GridAxes, ArrowsOnlyOnPanesTallerThanFortyMillimetres)
{
    const double ppmm = PixelsPerMm(96);
    struct Case {
        double paneMm;
        bool axes, arrows;
    };
    // Arrows need axes turned on and a pane taller than 40 mm; exactly 40 mm still gets none.
    const Case cases[] = {{38, true, false}, {40, true, false}, {60, true, true}, {60, false, false}};
    for (const auto &c : cases) {
        Paper paper;
        paper.axes = c.axes;
        paper.rect = QRect(0, 0, 600, static_cast<int>(c.paneMm * ppmm) + 4);
        auto graph = paper.Make();
        const G2dChannel &channel = *graph->GetChannel(0);
        const QImage &overlay = channel.Grid().Overlay();
        // The probes sit 10 mm along each axis from an origin 20 mm from the left and 15 mm above
        // the bottom.
        const int ox = static_cast<int>(20 * ppmm), oy = channel.Height() - static_cast<int>(15 * ppmm);
        const bool xArrow = Dark(overlay, ox + static_cast<int>(10 * ppmm), oy);
        const bool yArrow = Dark(overlay, ox, oy - static_cast<int>(10 * ppmm));
        EXPECT_EQ(xArrow, c.arrows) << c.paneMm;
        EXPECT_EQ(yArrow, c.arrows) << c.paneMm;
    }
}

struct PlacedText {
    unsigned char flags;
    double x, y;
};

TEST(GridTexts, PictureTextsSitAtTheirCornersWithoutOverlapping)
{
    // The texts of a cardiogram picture, on a picture of the exported size.
    const PlacedText texts[] = {{9, 20, 10}, {12, 20, 10}, {10, 0, 10}, {33, 20, -10}, {36, 20, -10}, {34, 0, -10}};
    Paper paper;
    paper.rect = QRect(0, 0, 1500, 1100);
    auto graph = paper.Make();
    G2dChannel &channel = *graph->GetChannel(0);
    // A white zero line is not Dark, so only the texts count as ink.
    channel.Grid().zeroColour = 0xFFFFFF;
    graph->SetColours(0xFFFFFF, 0xFF0000, 0.3);
    for (const auto &t : texts)
        channel.Grid().AddText(MString(u"ЧСС 72 Запись"), t.flags, t.x, t.y, g2dPictureMm, 0);
    graph->Draw(false);
    const QImage &picture = graph->Picture();
    const QFontMetrics metrics(G2dFont(8, 96));
    const int tw = metrics.horizontalAdvance(QStringLiteral(u"ЧСС 72 Запись")), th = metrics.height();
    const double ppmm = PixelsPerMm(96);
    const int W = picture.width(), H = picture.height();
    std::vector<QRect> inks;
    for (const auto &t : texts) {
        // mm to pixels: 20 mm is 75.6 px, giving 76; -10 mm gives -37.8 + 0.5, which truncates to
        // -37.
        const int x = static_cast<int>(t.x * ppmm + 0.5), y = static_cast<int>(std::trunc(t.y * ppmm + 0.5));
        int left = t.flags & 1 ? x : (t.flags & 2 ? W / 2 + x - tw / 2 : W - x - tw);
        int top = t.flags & 8 ? y : H + y - th;
        const QRect expected(left, top, tw, th);
        // Ink is searched 6 px around the expected box but must fit within 1 px of it.
        const QRect ink = Box(picture, expected.adjusted(-6, -6, 6, 6), [&](int px, int py) { return Dark(picture, px, py); });
        SCOPED_TRACE(testing::Message() << "flags " << int(t.flags));
        ASSERT_FALSE(ink.isNull());
        EXPECT_TRUE(expected.adjusted(-1, -1, 1, 1).contains(ink));
        if (t.flags & 1)
            EXPECT_LE(std::abs(ink.left() - expected.left()), 2);
        else if (t.flags & 4)
            EXPECT_LE(std::abs(ink.right() - expected.right()), 2);
        else
            EXPECT_LE(std::abs(ink.center().x() - expected.center().x()), 2);
        // The anchored edge must lie within half a text height of the expected box.
        if (t.flags & 8)
            EXPECT_LT(ink.top() - expected.top(), th / 2);
        else
            EXPECT_LT(expected.bottom() - ink.bottom(), th / 2);
        // No two texts' ink may overlap.
        for (const QRect &other : inks)
            EXPECT_FALSE(other.intersects(ink));
        inks.push_back(ink);
    }
}

TEST(GridTexts, PaneTextsAreDrawnOnTheOverlay)
{
    Paper paper;
    paper.rect = QRect(0, 0, 600, 300);
    auto graph = paper.Make();
    G2dChannel &channel = *graph->GetChannel(0);
    // Flags 36 put the text right-bottom, 15 mm from the right side and 10 mm above the bottom, in
    // pane millimetres.
    channel.Grid().AddText(MString(u"RR 500"), 36, 15, -10, g2dPaneMm, 0);
    graph->MarkGridDirty();
    graph->Draw(false);
    const QImage &overlay = channel.Grid().Overlay();
    const double ppmm = PixelsPerMm(96);
    const QRect ink = Box(overlay, overlay.rect(), [&](int x, int y) { return Dark(overlay, x, y); });
    ASSERT_FALSE(ink.isNull());
    EXPECT_NEAR(ink.right(), channel.Width() - 15 * ppmm, 3);
    // The text must end above the 10 mm line, by less than 8 px.
    EXPECT_LT(ink.bottom(), channel.Height() - 10 * ppmm);
    EXPECT_GT(ink.bottom(), channel.Height() - 10 * ppmm - 8);
}

TEST(GridTexts, WorldTextsScrolledOutAreRemoved)
{
    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        Paper paper;
        paper.mode = mode;
        paper.leadMm = 5;
        auto graph = paper.Make();
        G2dChannel &channel = *graph->GetChannel(0);
        const double span = channel.VisibleSpan();
        Feed(*graph, 0, 0, 2, Wave);
        channel.Grid().AddText(MString(u"P"), 1, 1.0, 0.5, g2dWorld, 0);
        // A text in picture millimetres does not scroll, so it must survive.
        channel.Grid().AddText(MString(u"kept"), 9, 5, 5, g2dPictureMm, 0);
        graph->Draw(false);
        EXPECT_EQ(channel.Grid().TextCount(), 2);
        Feed(*graph, 0, 2, span * 0.9, Wave);
        graph->Draw(false);
        // At 0.9 span the world text at X 1 is still visible.
        EXPECT_EQ(channel.Grid().TextCount(), 2);
        Feed(*graph, 0, span * 0.9, span + 2, Wave);
        graph->Draw(false);
        // Once data reaches span + 2, X = 1 has left the visible span and its text is removed.
        EXPECT_EQ(channel.Grid().TextCount(), 1);
        EXPECT_EQ(channel.Grid().Text(0)->text, MString(u"kept"));
    }
}

} // namespace
