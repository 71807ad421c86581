// Printed pages and pictures of the cardiogram page: the print plan, pictures at the screen's
// resolution, and a printed PDF page read back with poppler-utils compared with the same page drawn
// directly at the printer's resolution.
#include "graph/cardiogram_print.h"
#include "signal/leads.h"
#include "tests/foundation/test_files.h"
#include "tests/graph/graph_test_util.h"
#include "tests/graph/record_fixture.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <numbers>

using namespace graphtest;

TEST(CardiogramPrintPlan, PagesFollowThePrintableWidthAndSpeed)
{
    struct Case {
        double screenStart, first, last, widthMm, speed;
        int minutes, seconds;
        double start, end;
        bool capped;
        int pages;
    };
    const Case cases[] = {
        // 277 mm at 25 mm/s: 11.08 s a page; a minute from the screen page gives 6 pages.
        {0, 0, 600, 277, 25, 1, 0, 0, 60, false, 6},
        // The first printed page begins where the screen page begins.
        {28.92, 0, 600, 277, 25, 0, 5, 28.92, 33.92, false, 1},
        // Never before the record's start.
        {1, 2, 600, 277, 25, 0, 30, 2, 32, false, 3},
        // More than the record holds: the end is the record's end.
        {8.92, 0, 30, 277, 25, 2, 0, 8.92, 30, true, 2},
        {14.46, 0, 30, 277, 50, 0, 10, 14.46, 24.46, false, 2},
        // Exactly two pages of time make two pages, not a third that would begin at the end.
        {0, 0, 600, 250, 25, 0, 20, 0, 20, false, 2},
        // Nothing left to print after the start.
        {30, 0, 30, 277, 25, 0, 5, 30, 30, true, 0},
    };
    for (const Case &c : cases) {
        const CardiogramPrintPlan plan =
            PlanPrintFromScreen(c.screenStart, c.first, c.last, c.widthMm, c.speed, c.minutes, c.seconds);
        EXPECT_NEAR(plan.secondsPerPage, c.widthMm / c.speed, 1e-9);
        EXPECT_NEAR(plan.start, c.start, 1e-9) << c.screenStart;
        EXPECT_NEAR(plan.end, c.end, 1e-9) << c.screenStart;
        EXPECT_EQ(plan.endCapped, c.capped) << c.screenStart;
        EXPECT_EQ(plan.Pages(), c.pages) << c.screenStart;
    }
    EXPECT_EQ(PlanPrintFromScreen(10, 0, 60, 277, 0, 1, 0).Pages(), 0);
}

namespace {

struct PrintedRecord {
    std::unique_ptr<FileBuffer> record;
    G2dGraph graph;
    CardiogramView view{graph};
    QImage screen{800, 400, QImage::Format_RGB32};

    PrintedRecord()
    {
        RecordSignals s;
        s.seconds = 60;
        s.ii = [](double t) { return 0.8 * std::sin(2 * std::numbers::pi * 1.2 * t); };
        s.iii = [](double t) { return 0.3 * std::sin(2 * std::numbers::pi * 0.7 * t); };
        record = MakeRecord(s);
        view.SetRecord(record.get());
        view.record = {u"Петров", u"03.04.2024", 1};
        view.RebuildView();
        view.ApplyGeometry(G2dTarget(&screen), 96, screen.rect());
        view.ShowPageNumber(2);
    }
};

bool HaveTool(const char *name)
{
    const std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

bool Close(QRgb p, QRgb q)
{
    return std::abs(qRed(p) - qRed(q)) <= 48 && std::abs(qGreen(p) - qGreen(q)) <= 48 &&
           std::abs(qBlue(p) - qBlue(q)) <= 48;
}

// Share of pixels of `a` with no close pixel of `b` at the same place (shifted by dx, dy) or next
// to it: the rasteriser may smooth a line by a fraction of a pixel, but nothing may move or change.
double Mismatch(const QImage &a, const QImage &b, int dx, int dy)
{
    int64_t bad = 0, all = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            bool found = false;
            for (int j = -1; j <= 1 && !found; ++j)
                for (int i = -1; i <= 1 && !found; ++i) {
                    const int bx = x + dx + i, by = y + dy + j;
                    found = b.valid(bx, by) && Close(p, b.pixel(bx, by));
                }
            ++all;
            bad += found ? 0 : 1;
        }
    }
    return all ? static_cast<double>(bad) / static_cast<double>(all) : 1.0;
}

} // namespace

TEST(CardiogramPicture, CoversTheScreenResolutionsSpanAndReturnsToTheScreen)
{
    PrintedRecord p;
    CardiogramOutput output(p.view);
    EXPECT_NEAR(output.PictureSpan(96), 1500 / (96 / 25.4) / 25, 1e-9);
    const double clock = p.view.DisplayClock();
    const QImage picture = output.Picture(96, p.view.PageStart());
    EXPECT_EQ(picture.size(), QSize(1500, 1100));
    EXPECT_EQ(picture.format(), QImage::Format_RGB888);
    // The strips are 4 pixels narrower than the picture.
    EXPECT_NEAR(p.graph.VisibleSpan(), (1500 - 4) / (96 / 25.4) / 25, 1e-6);
    // Something was drawn: the navy trace.
    EXPECT_TRUE(Any(picture, picture.rect(), [&](int x, int y) { return Is(picture, x, y, 0x800000); }));
    output.RestoreScreen(clock);
    EXPECT_EQ(p.graph.Picture().size(), QSize(800, 400));
    EXPECT_NEAR(p.view.DisplayClock(), clock, 1e-9);
    EXPECT_EQ(p.view.PageText()->text, MString(u"Страница 2"));
}

TEST(CardiogramPrint, PdfPageIsTheSamePictureAtThePrintersResolution)
{
    if (!HaveTool("pdfimages") || !HaveTool("pdftoppm"))
        GTEST_SKIP() << "pdfimages and pdftoppm (poppler-utils) are not installed";
    TempDir dir;
    const std::string pdf = dir.File("page.pdf");
    constexpr int kDpi = 150;
    PrintedRecord p;
    const double clock = p.view.DisplayClock();
    QImage reference;
    {
        QPdfWriter writer(QString::fromStdString(pdf));
        writer.setResolution(kDpi);
        // A wide page of whole inches with half-inch margins: the picture starts on a whole pixel.
        writer.setPageLayout(QPageLayout(QPageSize(QSizeF(11.5, 8), QPageSize::Inch), QPageLayout::Portrait,
                                         QMarginsF(36, 36, 36, 36), QPageLayout::Point));
        const int r = PrinterResolution(writer);
        ASSERT_EQ(r, kDpi);
        EXPECT_NEAR(PrintableWidthMm(writer, r), 10.5 * 25.4, 0.5);
        QPainter painter(&writer);
        CardiogramOutput output(p.view);
        const CardiogramPrintPlan plan = PlanPrintFrom(10, 0, 60, PrintableWidthMm(writer, r), 25, 5);
        ASSERT_EQ(output.PrintPages(writer, painter, r, plan), 1);
        painter.end();

        // The same page drawn straight onto a picture of the printable area.
        reference = QImage(writer.width(), writer.height(), QImage::Format_RGB32);
        reference.fill(Qt::white);
        p.graph.SetGeometry(G2dTarget(&reference), r, 10, 25, reference.rect());
        p.graph.SetScrollMode(g2dScroll, 0);
        p.view.SetPageText(1);
        p.view.ShowPage(10, true);
        output.RestoreScreen(clock);
    }

    // The page carries the picture pixel for pixel, losslessly, at the printer's resolution.
    const std::string list = dir.File("list.txt");
    ASSERT_EQ(std::system(("pdfimages -list '" + pdf + "' > '" + list + "'").c_str()), 0);
    const std::vector<uint8_t> listed = ReadWholeFile(list);
    const std::string text(listed.begin(), listed.end());
    const std::string expected = std::to_string(reference.width()) + " +" + std::to_string(reference.height()) +
                                 " +rgb +3 +8 +image .* " + std::to_string(kDpi) + " +" + std::to_string(kDpi) + " ";
    EXPECT_THAT(text, testing::ContainsRegex(expected)) << text;
    ASSERT_EQ(std::system(("pdfimages -png '" + pdf + "' '" + dir.File("img") + "'").c_str()), 0);
    const QImage embedded = QImage(QString::fromStdString(dir.File("img-000.png"))).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(embedded.size(), reference.size());
    EXPECT_EQ(embedded, reference);

    // And it stands at the margin: rendered back, it matches there and nowhere near.
    ASSERT_EQ(std::system(("pdftoppm -r " + std::to_string(kDpi) + " -png -singlefile '" + pdf + "' '" +
                           dir.File("page") + "'").c_str()),
              0);
    const QImage printed(QString::fromStdString(dir.File("page.png")));
    ASSERT_EQ(printed.size(), QSize(11.5 * kDpi, 8 * kDpi));
    const int margin = kDpi / 2;
    QPoint best;
    double least = 2;
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx)
            if (const double m = Mismatch(reference, printed, margin + dx, margin + dy); m < least) {
                least = m;
                best = QPoint(dx, dy);
            }
    EXPECT_EQ(best, QPoint(0, 0));
    EXPECT_LT(least, 0.01);
}
