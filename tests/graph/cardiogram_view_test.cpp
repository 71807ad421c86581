// The cardiogram page's picture: leads, the calibration pulse, paging, dragging, the heart-rate label
// and the picture texts, rendered offscreen and read back from the pixels.
#include "graph/annotation_markers.h"
#include "graph/cardiogram_view.h"
#include "hrv/var_analyzer.h"
#include "signal/leads.h"
#include "tests/graph/graph_test_util.h"
#include "tests/graph/record_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace graphtest;

namespace {

constexpr int kNavy = 0x800000;

// The constructor sets the record and settings first and rebuilds the view before applying
// geometry. Tests that change settings afterwards call RebuildView again.
struct Page {
    std::unique_ptr<FileBuffer> record;
    G2dGraph graph;
    CardiogramView view{graph};
    QImage screen{800, 400, QImage::Format_RGB32};

    explicit Page(const RecordSignals &input, uint32_t mask = 0x783)
    {
        record = MakeRecord(input);
        view.SetRecord(record.get());
        view.settings.leadsMask = mask;
        view.settings.lineColour = kNavy;
        view.record = {u"Иванов", u"01.02.2023", 3};
        view.RebuildView();
        view.ApplyGeometry(G2dTarget(&screen), 96, screen.rect());
    }
    // This is a reference to the graph's own image, so it shows whatever the latest ShowPage drew.
    const QImage &Picture() const { return graph.Picture(); }
};

// A pixel counts as trace only when Is matches it against the line colour the fixture sets.
bool Trace(const QImage &image, int x, int y) { return Is(image, x, y, kNavy); }

} // namespace

TEST(CardiogramView, CalibrationPulseReplacesTheLimbLeadsInTheFirstEightTenths)
{
    // II = 0.5 mV everywhere, III = 0: so I = 0.5, aVF = 0.25 after 0.8 s; before it every limb
    // lead shows the 1 mV, 0.1 s pulse from 0.4 s to 0.5 s.
    RecordSignals s;
    s.ii = [](double) { return 0.5; };
    Page page(s, LeadMaskBit(LeadI) | LeadMaskBit(LeadII) | LeadMaskBit(LeadAVF));
    page.view.ShowPage(0, false);
    const QImage &img = page.Picture();
    const double ppmm = PixelsPerMm(96);
    ASSERT_EQ(page.graph.ChannelCount(), 3);
    const double levels[3] = {0.5, 0.5, 0.25};
    for (int c = 0; c < 3; ++c) {
        const G2dChannel &ch = *page.graph.GetChannel(c);
        const QRect pane = ch.PaneRect();
        // PixelY is measured within the pane, so pane.top() is added to reach image rows.
        const int mid = pane.top() + ch.PixelY(0);
        // The pulse: a run of trace 10 mm above the zero line, 0.1 s (2.5 mm) wide.
        const int top = pane.top() + ch.PixelY(1.0);
        EXPECT_NEAR(mid - top, 10 * ppmm, 1.0);
        // Scans a three-row band around the pulse's top level across the whole pane. A single run
        // means the flat top of the pulse and nothing else reaches that height.
        const auto runs = ColumnRuns(img, QRect(pane.left(), top - 1, pane.width(), 3), 1,
                                     [&](int x, int y) { return Trace(img, x, y); });
        ASSERT_EQ(runs.size(), 1u) << "pane " << c;
        // 0.1 s at 25 mm/s is 2.5 mm, about 9.4 px at 96 dpi. The 2 px tolerance allows for
        // smoothed edges.
        EXPECT_NEAR(runs[0].second - runs[0].first + 1, 2.5 * ppmm, 2.0);
        // Before 0.4 s the trace lies on the zero line; after 0.8 s it shows the signal.
        const int pulseLeft = runs[0].first;
        // Three pixels left of the pulse is still before 0.4 s, where the trace sits on the zero
        // line.
        EXPECT_TRUE(Any(img, QRect(pulseLeft - 3, mid - 1, 1, 3), [&](int x, int y) { return Trace(img, x, y); }));
        // 0.6 s after the pulse starts at 0.4 s is 1.0 s, past the pulse section: 0.6 × 25 × 3.78
        // ≈ 56.7, truncated to 56 px.
        const int later = pulseLeft + static_cast<int>(0.6 * 25 * ppmm);
        const int signalY = pane.top() + ch.PixelY(levels[c]);
        EXPECT_TRUE(Any(img, QRect(later, signalY - 1, 1, 3), [&](int x, int y) { return Trace(img, x, y); }))
            << "pane " << c;
    }
}

// A record holding lead II alone (as a one-lead import): II is drawn, the leads that need III stay
// empty rather than taking the whole page with them.
TEST(CardiogramView, ARecordWithoutLeadIIIStillShowsLeadII)
{
    RecordSignals s;
    s.ii = [](double) { return 0.5; };
    s.iii = nullptr;
    Page page(s, LeadMaskBit(LeadI) | LeadMaskBit(LeadII) | LeadMaskBit(LeadAVF));
    page.view.ShowPage(2, false);
    ASSERT_EQ(page.graph.ChannelCount(), 3);
    EXPECT_EQ(page.graph.GetChannel(0)->PointCount(), 0);
    EXPECT_EQ(page.graph.GetChannel(2)->PointCount(), 0);
    const G2dChannel &ii = *page.graph.GetChannel(1);
    // More than 100 points shows that II carries the recorded samples rather than a two-point flat
    // line.
    ASSERT_GT(ii.PointCount(), 100);
    const QImage &img = page.Picture();
    const QRect pane = ii.PaneRect();
    const int level = pane.top() + ii.PixelY(0.5);
    EXPECT_TRUE(Any(img, QRect(pane.left() + pane.width() / 2, level - 1, 1, 3),
                    [&](int x, int y) { return Trace(img, x, y); }));
}

// The panes left empty stand at the page's time too, so the time labels over and under the strips
// read the record's seconds, not seconds before 0.
TEST(CardiogramView, EmptyPanesOfARecordWithoutLeadIIIStandAtThePagesTime)
{
    RecordSignals s;
    s.ii = [](double) { return 0.5; };
    s.iii = nullptr;
    s.seconds = 120;
    Page page(s, LeadMaskBit(LeadI) | LeadMaskBit(LeadII) | LeadMaskBit(LeadAVF));
    // Two starts, one near the beginning and one mid-record, check that the empty panes follow
    // each move and do not keep the first time.
    for (double start : {2.0, 60.0}) {
        page.view.ShowPage(start, false);
        const double newest = page.graph.GetChannel(1)->NewestX();
        EXPECT_NEAR(newest, start + page.graph.VisibleSpan(), 0.05) << start;
        for (int pane : {0, 2}) {
            EXPECT_EQ(page.graph.GetChannel(pane)->PointCount(), 0) << pane;
            // Compared exactly, so the empty panes must report the very same newest time as lead
            // II.
            EXPECT_EQ(page.graph.GetChannel(pane)->NewestX(), newest) << "pane " << pane << " at " << start;
        }
    }
}

TEST(CardiogramView, AuxiliaryInputsAreNotReplacedByThePulse)
{
    RecordSignals s;
    Page page(s, LeadMaskBit(LeadII) | LeadMaskBit(LeadAI1));
    page.view.ShowPage(0, false);
    const G2dChannel &ai = *page.graph.GetChannel(1);
    // Nothing recorded on AI1: a flat line at 0 across the page, no pulse.
    ASSERT_EQ(ai.PointCount(), 2);
    EXPECT_EQ(ai.Point(0).y, 0);
    EXPECT_EQ(ai.Point(1).y, 0);
}

TEST(CardiogramView, UntickingEveryLeadLeavesLeadI)
{
    RecordSignals s;
    Page page(s, 1u << 14);
    ASSERT_EQ(page.graph.ChannelCount(), 1);
    EXPECT_EQ(page.graph.GetChannel(0)->title, MString(LeadLongNameText(LeadI)));
    EXPECT_TRUE(LeadMaskHas(page.view.settings.leadsMask, LeadI));
}

TEST(CardiogramView, ChannelsFollowTheDisplayOrderAndRememberV)
{
    RecordSignals s;
    s.chest = [](double) { return 0.0; };
    // The mask cannot carry an order, so the channel order below comes from the view alone.
    // VChannel reports V's position after that ordering.
    Page page(s, LeadMaskBit(LeadV) | LeadMaskBit(LeadII) | LeadMaskBit(LeadAVR) | LeadMaskBit(LeadDI2));
    ASSERT_EQ(page.graph.ChannelCount(), 4);
    const int expected[] = {LeadII, LeadAVR, LeadV, LeadDI2};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(page.graph.GetChannel(i)->title, MString(LeadLongNameText(expected[i]))) << i;
    EXPECT_EQ(page.view.VChannel(), 2);
}

TEST(CardiogramView, VTitleCarriesTheAnnotationOfMidPage)
{
    RecordSignals s;
    s.chest = [](double) { return 0.0; };
    Page page(s, LeadMaskBit(LeadV));
    page.view.settings.hasChestLead = true;
    double askedAt = -1;
    // The callback records the time it was asked about, so the test can check that it was asked at
    // mid-page: start 5 plus half the span.
    page.view.annotationAt = [&](double t) {
        askedAt = t;
        return MString(u"V3");
    };
    page.view.ShowPage(5, false);
    const double span = page.graph.VisibleSpan();
    EXPECT_NEAR(askedAt, 5 + span / 2, 1e-9);
    EXPECT_EQ(page.graph.GetChannel(0)->title, MString(LeadLongNameText(LeadV)) + u" : V3");
}

// Builds a tree keyed by whole seconds with text values. The callers pass the items out of order,
// and the lookups below still return results by time.
MVarArray Annotations(std::initializer_list<std::pair<int, const char16_t *>> items)
{
    MVarArray tree;
    for (const auto &[second, text] : items)
        tree.Item(MVariant(second)).Value = MVariant(MString(text));
    return tree;
}

TEST(CardiogramAnnotations, TextValidAtATime)
{
    const MVarArray tree = Annotations({{12, u"V2"}, {3, u"V1"}, {40, u"V5"}});
    // Times before the first key take the first annotation. A time exactly on a key takes that
    // key, and anything past the last key, up to 1e9, takes the last. An empty tree gives an empty
    // string.
    const struct {
        double t;
        const char16_t *text;
    } cases[] = {{0, u"V1"}, {2.9, u"V1"}, {3, u"V1"}, {11.99, u"V1"}, {12, u"V2"}, {39.5, u"V2"}, {40, u"V5"}, {1e9, u"V5"}};
    for (const auto &c : cases)
        EXPECT_EQ(annotation::At(tree, c.t), MString(c.text)) << c.t;
    EXPECT_EQ(annotation::At(MVarArray(), 5), MString());
}

TEST(CardiogramAnnotations, MarkersOnVAtTheirSecondsAndInTheTitleOfEachPage)
{
    RecordSignals s;
    s.chest = [](double) { return 0.0; };
    const MVarArray tree = Annotations({{20, u"V4"}, {6, u"V1"}, {12, u"V2"}});
    Page page(s, LeadMaskBit(LeadII) | LeadMaskBit(LeadV));
    page.view.settings.hasChestLead = true;
    // The tree is a local that outlives every use below, and RebuildView is needed after setting
    // the pointer for the markers to appear.
    page.view.annotations = &tree;
    page.view.RebuildView();
    ASSERT_EQ(page.view.VChannel(), 1);
    const G2dChannel &v = *page.graph.GetChannel(1);
    ASSERT_EQ(v.MarkerCount(), 3);
    const double seconds[] = {6, 12, 20};
    for (int i = 0; i < 3; ++i) {
        const G2dMarker &m = *v.Marker(i);
        // The markers come out sorted by second even though the items were given as 20, 6, 12.
        EXPECT_EQ(m.x, seconds[i]) << i;
        EXPECT_EQ(m.colour, 255);
        EXPECT_FALSE(m.showLevel);
        EXPECT_FALSE(m.pixelFixed);
        EXPECT_FLOAT_EQ(m.widthMm, 0.6f);
        EXPECT_EQ(m.fontSize, 12);
    }
    EXPECT_EQ(page.graph.GetChannel(0)->MarkerCount(), 0) << "only V carries annotations";

    // The marker of the page's second is drawn in red across the V strip.
    const double span = page.graph.VisibleSpan();
    // This start puts second 12, the second marker, at mid-page.
    page.view.ShowPage(12 - span / 2, false);
    const int column = v.Marker(1)->column;
    // A positive column means the marker was placed on the visible page.
    ASSERT_GT(column, 0);
    const QRect pane = v.PaneRect();
    // A 7-pixel window around the column at the pane's centre height lets a smoothed line land on
    // a neighbouring column.
    EXPECT_TRUE(Any(page.Picture(), QRect(pane.left() + column - 3, pane.center().y(), 7, 1),
                    [&](int x, int y) { return Is(page.Picture(), x, y, 255); }));

    // Titles: mid-page before the first annotation takes the first; later ones the last made.
    const struct {
        double mid;
        const char16_t *text;
    } pages[] = {{span / 2, u"V1"}, {13, u"V2"}, {25, u"V4"}};
    // Mid-page at span/2 is before 6, so it takes V1. At 13 it takes V2 (from 12), and at 25 it
    // takes V4 (from 20).
    for (const auto &p : pages) {
        page.view.ShowPage(p.mid - span / 2, false);
        EXPECT_EQ(v.title, MString(LeadLongNameText(LeadV)) + u" : " + p.text) << p.mid;
    }
}

TEST(CardiogramView, PagesAreNumberedFromTheFirstTime)
{
    RecordSignals s;
    s.seconds = 30;
    Page page(s);
    const double span = page.graph.VisibleSpan();
    // Six strips on 800 x 400 stand in two columns of three; a page is one strip wide.
    EXPECT_NEAR(span, page.graph.GetChannel(0)->Width() / (25 * 96 / 25.4), 1e-6);
    EXPECT_EQ(page.graph.GetChannel(0)->Width(), 400 - 4);
    // Length over span plus one, truncated. For about 30 s, 30 / 4.19 + 1 ≈ 8.2 gives 8 pages.
    const int pages = static_cast<int>((page.record->LastTime() - page.record->FirstTime()) / span + 1);
    CardiogramPagination shown;
    // The callback's copy is checked too, so what onPagination receives must agree with what
    // UpdatePagination returns.
    page.view.onPagination = [&](const CardiogramPagination &p) { shown = p; };
    for (int n = 1; n <= pages; ++n) {
        page.view.ShowPageNumber(n);
        const CardiogramPagination p = page.view.UpdatePagination();
        EXPECT_EQ(p.pageCount, pages);
        EXPECT_EQ(p.currentPage, n) << "page " << n;
        EXPECT_EQ(page.view.PageText()->text, MString(u"Страница ") + MString(n));
        EXPECT_EQ(shown.currentPage, n);
    }
    page.view.ShowPageNumber(1);
    // DisplayClock is the end of the visible page, so subtracting the span gives the start, which
    // for page 1 is the record's first time.
    EXPECT_NEAR(page.view.DisplayClock() - span, page.record->FirstTime(), 1e-9);
    const CardiogramPagination p = page.view.UpdatePagination();
    // scrollMax is in whole seconds: the latest start that still leaves a full page, truncated.
    EXPECT_EQ(p.scrollMax, static_cast<int>(page.record->LastTime() - page.record->FirstTime() - span));
}

TEST(CardiogramView, ShortRecordShowsOnePage)
{
    RecordSignals s;
    s.seconds = 3;
    Page page(s);
    // Asking for page 4 of a one-page record yields page 1 and a scroll range of zero.
    page.view.ShowPageNumber(4);
    const CardiogramPagination p = page.view.UpdatePagination();
    EXPECT_EQ(p.pageCount, 1);
    EXPECT_EQ(p.currentPage, 1);
    EXPECT_EQ(p.scrollMax, 0);
    EXPECT_EQ(p.scrollPosition, 0);
}

TEST(CardiogramView, DraggingRightShowsEarlierTime)
{
    RecordSignals s;
    s.seconds = 30;
    Page page(s);
    page.view.ShowPageNumber(3);
    const double before = page.view.DisplayClock();
    page.view.DragStart(100);
    page.view.DragTo(180);
    // 80 px at 25 mm/s and 96 dpi is 80 / 94.49 ≈ 0.847 s earlier.
    EXPECT_NEAR(before - page.view.DisplayClock(), 80 / (25 * 96 / 25.4), 1e-6);
    // Dragging left again goes back; a move of no pixels does nothing.
    page.view.DragTo(180);
    // Returning to the starting pixel restores the clock, so each move counts from the previous
    // DragTo position.
    page.view.DragTo(100);
    EXPECT_NEAR(page.view.DisplayClock(), before, 1e-6);
}

TEST(CardiogramView, ScrollingShowsThePageFromThatSecond)
{
    RecordSignals s;
    s.seconds = 30;
    Page page(s);
    bool moved = true;
    // moved starts true, so only a callback reporting false passes. A scroll request does not ask
    // the scroll bar to move back.
    page.view.onPagination = [&](const CardiogramPagination &p) { moved = p.moveScrollBar; };
    page.view.ScrollTo(12);
    EXPECT_NEAR(page.view.DisplayClock() - page.graph.VisibleSpan(), page.record->FirstTime() + 12, 1e-9);
    EXPECT_FALSE(moved);
}

TEST(CardiogramView, HeartRateLabel)
{
    struct Case {
        double bpm;
        bool rr, human;
        const char16_t *text;
        int colour;
    };
    // Rounding decides the band: 54.4 gives 54 and 90.5 gives 91, both drawn in 255, while 55 and
    // 90 take the normal colour, like 72. RR is 60000 / bpm, so 120 gives 500. A rate of 1.4, zero
    // or NaN shows dashes. With human false, the colour is the same whatever the value.
    const Case cases[] = {
        {1.4, false, true, u"ЧСС --", 255},   {0, true, true, u"RR --", 255},     {72, false, true, u"ЧСС 72", 0x8000},
        {120, true, true, u"RR 500", 255},    {54.4, false, true, u"ЧСС 54", 255}, {54.5, false, true, u"ЧСС 55", 0x8000},
        {90.4, false, true, u"ЧСС 90", 0x8000}, {90.5, false, true, u"ЧСС 91", 255}, {72, false, false, u"ЧСС 72", 0x2A2AA5},
        {0, false, false, u"ЧСС --", 0x2A2AA5}, {NAN, false, true, u"ЧСС --", 255},
    };
    for (const Case &c : cases) {
        const HeartRateLabel label = CardiogramView::HeartRateLabelFor(c.bpm, c.rr, c.human);
        EXPECT_EQ(label.text, MString(c.text)) << c.bpm;
        EXPECT_EQ(label.colour, c.colour) << c.bpm;
    }
}

TEST(CardiogramView, HeartRateIsTakenOverSixSecondsEndingASecondBeforeTheClock)
{
    RecordSignals s;
    s.seconds = 20;
    Page page(s);
    double from = 0, length = 0;
    // The stub records its arguments and returns 120 bpm, so the RR label reads 500.
    page.view.heartRate = [&](RecordSource &, double f, double l) {
        from = f;
        length = l;
        return 120.0;
    };
    page.view.settings.showRRInsteadOfHR = true;
    page.view.UpdateHeartRateLabel(50); // beyond the record: limited to its last time
    // The clock is limited to LastTime, and the window ends a second before it and lasts 6 s, so
    // it starts at LastTime - 7.
    EXPECT_NEAR(from, page.record->LastTime() - 7, 1e-9);
    EXPECT_EQ(length, 6);
    EXPECT_EQ(page.view.HeartRateText()->text, MString(u"RR 500"));
    // 120 bpm lies outside the normal band, so the colour is 255, as for 90.5 in the label table.
    EXPECT_EQ(page.view.HeartRateText()->colour, 255);
}

TEST(CardiogramView, PictureTextsDescribeThePage)
{
    RecordSignals s;
    s.seconds = 30;
    Page page(s);
    page.view.settings.speed = 50;
    page.view.settings.gain = 20;
    page.view.RebuildView();
    page.view.ShowPageNumber(2);
    page.view.UpdatePagination();
    EXPECT_EQ(page.view.SpeedText()->text, MString(u"50 мм/с  20 мм/мВ"));
    EXPECT_EQ(page.view.RecordText()->text, MString(u"Иванов 01.02.2023 ФНЧ:Стандарт"));
    EXPECT_EQ(page.view.PageText()->text, MString(u"Страница 2"));
    // No heartRate callback is set in this test, and the label shows dashes.
    EXPECT_EQ(page.view.HeartRateText()->text, MString(u"ЧСС --"));
    // Live, the filter is not named.
    page.view.settings.live = true;
    page.view.RebuildView();
    EXPECT_EQ(page.view.RecordText()->text, MString(u"Иванов 01.02.2023"));
    // Every text is on the picture: dark pixels near each corner.
    page.view.settings.live = false;
    page.view.RebuildView();
    page.view.ShowPageNumber(2);
    const QImage &img = page.Picture();
    // Truncated to 3 px per mm at 96 dpi, so the corner rectangles are drawn slightly inside the
    // true millimetre positions.
    const int mm = static_cast<int>(PixelsPerMm(96));
    const QRect corners[] = {
        {20 * mm, 10 * mm, 30 * mm, 4 * mm},                                   // speed and gain
        {img.width() - 50 * mm, 10 * mm, 30 * mm, 7 * mm},                     // heart rate
        {20 * mm, img.height() - 14 * mm, 30 * mm, 4 * mm},                    // name and date
        {img.width() - 50 * mm, img.height() - 14 * mm, 30 * mm, 4 * mm},      // page
    };
    for (const QRect &r : corners)
        EXPECT_TRUE(Any(img, r, [&](int x, int y) { return Dark(img, x, y); })) << r.x() << "," << r.y();
}

TEST(CardiogramView, LiveSamplesGoToTheVisibleLeadsInDisplayOrder)
{
    RecordSignals s;
    Page page(s, LeadMaskBit(LeadAVF) | LeadMaskBit(LeadI) | LeadMaskBit(LeadDI1) | LeadMaskBit(LeadV));
    double now = 1000;
    // The injected clock is advanced before the tick so that the redraw sees time has passed since
    // the samples arrived.
    page.graph.SetClock([&] { return now; });
    page.view.settings.live = true;
    page.view.RebuildView();
    // Samples one pixel of time apart, so 50 samples span 50 columns.
    const double step = page.view.UnitsPerPixel();
    // Every sample carries the same values, so the last point of each channel must equal the value
    // derived from them. The channels come out in the order I, aVF, V, DI1 whatever order the mask
    // bits were given in.
    for (int i = 0; i < 50; ++i)
        page.view.FeedLiveSample(i * step, 1.0, 0.25, 0.6, 0.0, 0.0, 1.0, 0.0);
    now += 1000;
    page.view.RedrawTick(false);
    ASSERT_EQ(page.graph.ChannelCount(), 4);
    const LimbLeads limb = DeriveLimbLeads(1.0, 0.25);
    const double expected[] = {limb.I, limb.aVF, DeriveChestLead(1.0, 0.25, 0.6), 1.0};
    for (int c = 0; c < 4; ++c) {
        const G2dChannel &ch = *page.graph.GetChannel(c);
        ASSERT_GT(ch.PointCount(), 0) << c;
        // Exact equality: each point keeps the derived value with no scaling.
        EXPECT_DOUBLE_EQ(ch.Point(ch.PointCount() - 1).y, expected[c]) << c;
    }
    // Live pages sweep; a page request does nothing.
    EXPECT_EQ(page.graph.GetChannel(0)->ScrollMode(), g2dSweep);
    const double clock = page.view.DisplayClock();
    page.view.ShowPage(0, false);
    EXPECT_EQ(page.view.DisplayClock(), clock);
}

TEST(CardiogramView, StatusColourCyclesOnTheDisplayTick)
{
    RecordSignals s;
    Page page(s);
    page.view.SetStatusText(u"Запись 00:05");
    page.view.RebuildView();
    EXPECT_EQ(page.view.StatusText()->text, MString(u"Запись 00:05"));
    page.view.RedrawTick(false);
    // phase 0.05: red = trunc(sin 0.05 * 125 + 125), green = trunc(sin 0.1 * ...), blue = trunc(sin 3.19 * ...)
    const int red = static_cast<int>(std::sin(0.05) * 125 + 125);
    const int green = static_cast<int>(std::sin(0.1) * 125 + 125);
    const int blue = static_cast<int>(std::sin(0.05 + 3.14) * 125 + 125);
    // Red sits in the low byte, then green, then blue. For example, trunc(6.25 + 125) = 131,
    // trunc(12.48 + 125) = 137 and trunc(-6.05 + 125) = 118 give 131 | 137 << 8 | 118 << 16.
    EXPECT_EQ(page.view.StatusText()->colour, red | green << 8 | blue << 16);
}

TEST(CardiogramView, EmptyRecordDrawsEmptyStrips)
{
    G2dGraph graph;
    CardiogramView view(graph);
    // With no record set, the view still builds channel 0, and ShowPage at 100 leaves it empty and
    // reports a single page.
    view.RebuildView();
    QImage screen(400, 300, QImage::Format_RGB32);
    view.ApplyGeometry(G2dTarget(&screen), 96, screen.rect());
    view.ShowPage(100, false);
    const CardiogramPagination p = view.UpdatePagination();
    EXPECT_EQ(p.pageCount, 1);
    EXPECT_EQ(graph.GetChannel(0)->PointCount(), 0);
}

TEST(CardiogramView, HeartRateOfAPageComesFromItsBeats)
{
    // Sharp R waves every 0.8 s: 75 beats a minute, in the normal range for a human.
    RecordSignals s;
    // At 500 samples a second, the 0.012 s wide R peak covers about six samples, enough for the
    // analyzer to find it.
    s.rate = 500;
    s.ii = [](double t) {
        const double phase = std::fmod(t, 0.8);
        // A tall narrow peak 0.3 s into each 0.8 s cycle and a low wide wave at 0.55 s: 60 / 0.8
        // gives 75 beats a minute.
        return 1.2 * std::exp(-std::pow((phase - 0.3) / 0.012, 2)) + 0.15 * std::exp(-std::pow((phase - 0.55) / 0.05, 2));
    };
    Page page(s);
    VarAnalyzer analyzer;
    page.view.heartRate = [&](RecordSource &record, double from, double length) {
        return analyzer.Analyze(record, from, length, false);
    };
    // ShowPage alone brings the label up to date through the analyzer, without any separate
    // UpdateHeartRateLabel call.
    page.view.ShowPage(12, false);
    EXPECT_EQ(page.view.HeartRateText()->text, MString(u"ЧСС 75"));
    // 75 lies inside the normal band, so the colour is the same as for 72 in the label table.
    EXPECT_EQ(page.view.HeartRateText()->colour, 0x8000);
}
