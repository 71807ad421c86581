// The real corvanta-cli binary: render a recording made through the record writer to a PNG picture
// and to printed PDF pages, read back with Qt and pdftoppm.
#include "files/cardio_file.h"
#include "tests/files/recording_fields.h"
#include "tests/foundation/test_files.h"
#include "tests/hrv/sim_recording.h"
#include "tests/tools/cli_runner.h"

#include <QGuiApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>

namespace {

// The renderer draws with Qt, which needs no display offscreen.
const std::vector<std::string> kOffscreen = {"QT_QPA_PLATFORM=offscreen"};

// A 60-second recording: small waves on II and III, so the traces stay near their zero lines and
// clear of the texts at the corners.
std::string MakeRecording(const TempDir &dir, double seconds)
{
    const std::string path = dir.File("rec.cardio");
    BufProxy buffers;
    // CardioFile is given `buffers`. After WriteRecord opens the file, the samples are stored
    // through buffers.view and Close finishes it.
    CardioFile file(buffers);
    CardioWriteFields fields = RecordingFields(u"Сидоров");
    fields.filterPreset = 3;
    EXPECT_TRUE(file.WriteRecord(MString::FromUtf8(path), fields).ok);
    std::vector<double> t, ii, iii;
    // At 250 samples a second, inclusive of the end, 60 s gives 15001 samples.
    for (int i = 0; i <= static_cast<int>(seconds * 250); ++i) {
        t.push_back(i / 250.0);
        // II is 0.15 in amplitude at 1.1 Hz. III is 0.1 at 0.6 Hz.
        ii.push_back(0.15 * std::sin(2 * std::numbers::pi * 1.1 * i / 250.0));
        iii.push_back(0.1 * std::sin(2 * std::numbers::pi * 0.6 * i / 250.0));
    }
    const int n = static_cast<int>(t.size());
    // Both channels share one time array, so II (channel 0) and III (channel 1) line up sample for
    // sample.
    EXPECT_TRUE(buffers.view.Store(ii.data(), t.data(), n, 0));
    EXPECT_TRUE(buffers.view.Store(iii.data(), t.data(), n, 1));
    buffers.view.Close();
    return path;
}

bool HaveTool(const char *name)
{
    // `command -v` exits 0 only when the tool is found on PATH. Its output is thrown away.
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

bool AnyDark(const QImage &image, const QRect &rect)
{
    // Clipping to the image keeps a box that runs past the page edge from reading outside it. A
    // box wholly off the page yields false.
    const QRect r = rect.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                return true;
    return false;
}

} // namespace

TEST(RenderCliTest, PdfOfAMinuteAtTwentyFiveMillimetresIsSixPagesEachWithItsTexts)
{
    TempDir dir;
    const std::string record = MakeRecording(dir, 60);
    const std::string pdf = dir.File("run.pdf");
    const RunResult r = RunCli(dir, {"render", record, "--pdf", pdf, "--speed", "25", "--dpi", "100"}, kOffscreen);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // A4 landscape less 10 mm margins: 277 mm, 11.08 s a page.
    const int expected = static_cast<int>(60 / 11.08 + 1);
    EXPECT_NE(r.out.find(std::to_string(expected) + " pages"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("11.08 s a page"), std::string::npos) << r.out;

    if (!HaveTool("pdftoppm"))
        GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
    // pdftoppm renders at the same 100 dpi as the PDF was asked for and names its pages p-1.png
    // onwards.
    ASSERT_EQ(RunProgram(dir, {"pdftoppm", "-r", "100", "-png", pdf, dir.File("p")}).exitCode, 0);
    int argc = 1;
    char name[] = "test";
    char *argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The offscreen platform is set before the application is built, so no display is needed to
    // load the pages.
    QGuiApplication app(argc, argv);
    // 100 dpi ÷ 25.4 is about 3.937 pixels a millimetre. So box(30, 20, 40, 3) becomes the pixel
    // rectangle (118, 78, 157, 11).
    const double mm = 100 / 25.4;
    const auto box = [mm](double x, double y, double w, double h) {
        return QRect(static_cast<int>(x * mm), static_cast<int>(y * mm), static_cast<int>(w * mm),
                     static_cast<int>(h * mm));
    };
    int pages = 0;
    // The loop runs one past the expected count, so an extra page is counted and fails the final
    // check. It stops at the first missing file.
    for (int i = 1; i <= expected + 1; ++i) {
        QImage page(QString::fromStdString(dir.File("p-" + std::to_string(i) + ".png")));
        if (page.isNull())
            break;
        ++pages;
        EXPECT_GT(page.width(), page.height()) << "landscape, page " << i;
        // Printable area from 10 mm; the texts stand 10 mm inside it, 20 mm from its sides.
        const double right = 297 - 10, bottom = 210 - 10;
        EXPECT_TRUE(AnyDark(page, box(30, 20, 40, 3))) << "speed and gain, page " << i;
        // right is 287 mm, so the heart-rate box starts at 287 − 20 − 30 = 237 mm.
        EXPECT_TRUE(AnyDark(page, box(right - 20 - 30, 20, 30, 5))) << "heart rate, page " << i;
        // bottom is 200 mm, so the name box's top is at 200 − 10 − 3 = 187 mm.
        EXPECT_TRUE(AnyDark(page, box(30, bottom - 10 - 3, 40, 3))) << "name, date and filter, page " << i;
        EXPECT_TRUE(AnyDark(page, box(right - 20 - 25, bottom - 10 - 3, 25, 3))) << "page number, page " << i;
    }
    EXPECT_EQ(pages, expected);
}

TEST(RenderCliTest, PngIsTheWindowsPictureOfThePage)
{
    TempDir dir;
    const std::string record = MakeRecording(dir, 30);
    const std::string png = dir.File("page.png");
    const RunResult r = RunCli(dir, {"render", record, "--png", png, "--start", "4", "--leads", "0x83"}, kOffscreen);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // 1500 pixels at 96 pixels per inch and 25 mm/s; the strips, 4 pixels narrower, hold 15.83 s.
    EXPECT_NE(r.out.find("1500x1100, 15.83 s from 4.00"), std::string::npos) << r.out;
    QImage picture(QString::fromStdString(png));
    EXPECT_EQ(picture.size(), QSize(1500, 1100));
}

// Pixels of exactly this colour: the HRV page's chart fills are drawn in their own colours.
int CountColour(const QImage &image, QRgb colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += (image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF) ? 1 : 0;
    return count;
}

TEST(RenderCliTest, HrvPageShowsItsChartsAndReportsForTheFragment)
{
    TempDir dir;
    SimRecordingPlan plan;
    // 150 s at 70 beats a minute leaves the 20 s to 140 s stretch fully inside the recording.
    plan.seconds = 150;
    plan.heartRate = 70;
    plan.hrvSd = 0.04;
    const std::string record = dir.File("hrv.cardio");
    ASSERT_TRUE(WriteSimRecording(record, plan));
    const std::string png = dir.File("hrv.png");
    const RunResult r =
        RunCli(dir, {"render", record, "--page", "hrv", "--png", png, "--start", "20", "--length", "120"}, kOffscreen);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("1100x640, HRV of 20.00 s"), std::string::npos) << r.out;
    QImage picture(QString::fromStdString(png));
    ASSERT_EQ(picture.size(), QSize(1100, 640));
    // Only pixels of the exact fill colour count, so anti-aliased edges add nothing to the 2000.
    EXPECT_GT(CountColour(picture, qRgb(0x99, 0xCC, 0xFF)), 2000) << "the rhythmogram's area";
    EXPECT_GT(CountColour(picture, qRgb(0xE0, 0x60, 0x40)), 200) << "the histogram's bars";

    // The same numbers as the hrv command for the same stretch.
    const RunResult hrv = RunCli(dir, {"hrv", record, "--start", "20", "--length", "120"}, kOffscreen);
    ASSERT_EQ(hrv.exitCode, 0) << hrv.err;
    const size_t intervals = hrv.out.find("intervals: ");
    ASSERT_NE(intervals, std::string::npos);
    // 11 is the length of "intervals: ". The substring runs to the line's end, giving the count as
    // text, which must reappear in the render's summary.
    const std::string count = hrv.out.substr(intervals + 11, hrv.out.find('\n', intervals) - intervals - 11);
    EXPECT_NE(r.out.find(", " + count + " intervals"), std::string::npos) << r.out << " vs " << count;
}

TEST(RenderCliTest, ContourPageShowsItsFourAreas)
{
    TempDir dir;
    SimRecordingPlan plan;
    plan.seconds = 40;
    plan.heartRate = 70;
    const std::string record = dir.File("contour.cardio");
    ASSERT_TRUE(WriteSimRecording(record, plan));
    const std::string png = dir.File("contour.png");
    const RunResult r = RunCli(dir, {"render", record, "--page", "contour", "--png", png, "--from", "5", "--to", "13"},
                               kOffscreen);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("1500x1100, fragment "), std::string::npos) << r.out;
    QImage picture(QString::fromStdString(png));
    ASSERT_EQ(picture.size(), QSize(1500, 1100));
    // Each area holds a trace: dark pixels inside the middle of the first lead panel (450 x 770),
    // the second (450..900), the complex (900..1500) and the strip below (770..1100).
    EXPECT_TRUE(AnyDark(picture, QRect(40, 40, 370, 690))) << "first lead panel";
    EXPECT_TRUE(AnyDark(picture, QRect(490, 40, 370, 690))) << "second lead panel";
    EXPECT_TRUE(AnyDark(picture, QRect(940, 40, 520, 690))) << "complex";
    EXPECT_TRUE(AnyDark(picture, QRect(40, 800, 1420, 260))) << "fragment strip";
    // The selection's red frame in the strip, the markers' red lines on the complex.
    int redStrip = 0, redComplex = 0;
    // The strip counts only exact pure red. The complex test is looser (red above 200, green below
    // 80), so anti-aliased marker lines still count.
    for (int y = 770; y < 1100; ++y)
        for (int x = 0; x < 1500; ++x)
            redStrip += picture.pixel(x, y) == qRgb(255, 0, 0) ? 1 : 0;
    for (int y = 0; y < 770; ++y)
        for (int x = 900; x < 1500; ++x)
            redComplex += qRed(picture.pixel(x, y)) > 200 && qGreen(picture.pixel(x, y)) < 80 ? 1 : 0;
    EXPECT_GT(redStrip, 200);
    EXPECT_GT(redComplex, 200);

    // The contour page has no PDF form, so asking for one is a usage error with exit 2.
    const RunResult bad = RunCli(dir, {"render", record, "--page", "contour", "--pdf", dir.File("x.pdf")}, kOffscreen);
    EXPECT_EQ(bad.exitCode, 2);
}

TEST(RenderCliTest, RefusesBadUsageAndBadFiles)
{
    TempDir dir;
    const std::string record = MakeRecording(dir, 5);
    struct Case {
        std::vector<std::string> args;
        int code;
    };
    const std::string out = dir.File("x.png");
    // Usage and argument errors exit 2. This includes a length of 60 on a 5 s recording and an HRV
    // length of 2. The last three cases fail on files, reading the input or writing into a missing
    // folder, and exit 1.
    const Case cases[] = {
        {{"render", record}, 2},
        {{"render", record, "--png", out, "--pdf", dir.File("x.pdf")}, 2},
        {{"render", record, "--png", out, "--speed", "3"}, 2},
        {{"render", record, "--png", out, "--gain", "abc"}, 2},
        {{"render", record, "--png", out, "--dpi", "0"}, 2},
        {{"render", record, "--png", out, "--page", "contours"}, 2},
        {{"render", record, "--pdf", dir.File("x.pdf"), "--page", "hrv"}, 2},
        {{"render", record, "--png", out, "--page", "hrv", "--length", "2"}, 2},
        {{"render", record, "--png", out, "--length", "60"}, 2},
        {{"render", "--png", out}, 2},
        {{"render", dir.File("missing.cardio"), "--png", out}, 1},
        {{"render", dir.File("stdout.txt"), "--png", out}, 1},
        {{"render", record, "--png", dir.File("no/such/folder/x.png")}, 1},
    };
    for (const Case &c : cases) {
        const RunResult r = RunCli(dir, c.args, kOffscreen);
        // The last argument identifies the failing case in the message.
        EXPECT_EQ(r.exitCode, c.code) << c.args.back() << "\n" << r.err;
    }
}
