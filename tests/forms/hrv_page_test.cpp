// The HRV page in the desktop program put together offscreen: choosing its tab after opening a
// recording fills the three charts and both reports with the numbers of `corvanta-cli hrv` for the
// stretch at the slider; the slider, the patient kind, the maximise button and the hover labels.
#include "forms/hrv_page.h"
#include "tests/app/test_application.h"
#include "tests/forms/simulated_desktop.h"
#include "tests/hrv/sim_recording.h"
#include "tests/tools/cli_runner.h"

#include <QAreaSeries>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QLabel>
#include <QLineSeries>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScatterSeries>
#include <QScrollBar>
#include <QTabWidget>

#include <QLineF>

#include <gtest/gtest.h>

namespace {

// Converts a report into the form a QPlainTextEdit gives back: UTF-8 to QString with CRLF line
// ends turned into LF, so memo text and report compare equal.
QString Lf(const MString &text)
{
    QString q = QString::fromStdString(text.ToUtf8());
    q.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return q;
}

// The value after "NAME = " in a short report.
std::string ShortValue(const std::string &report, const std::string &name)
{
    // Returns an empty string when "NAME = " is absent; otherwise the value ends at the first
    // space or line end, or runs to the end of the report, so "SDNN = 48 ms" gives "48".
    const size_t at = report.find(name + " = ");
    if (at == std::string::npos)
        return {};
    const size_t from = at + name.size() + 3;
    return report.substr(from, report.find_first_of(" \r\n", from) - from);
}

class HrvPageTest : public testing::Test {
protected:
    // One recording serves every test in the suite: 130 s at 72 beats per minute with hrvSd 0.05,
    // written once into a folder that lives until TearDownTestSuite.
    static void SetUpTestSuite()
    {
        dir_ = new TempDir;
        SimRecordingPlan plan;
        plan.seconds = 130;
        plan.heartRate = 72;
        plan.hrvSd = 0.05;
        ASSERT_TRUE(WriteSimRecording(dir_->File("hrv.cardio"), plan));
    }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override
    {
        // Each test gets its own appdata folder, but all of them read the suite's single
        // recording.
        app = MakeTestApplication(dir.File("appdata"));
        program = std::make_unique<DesktopProgram>(*app, DesktopFormOptions(), NoAttachment());
        program->Form().show();
        // One minute, so that the slider has room to move.
        program->Form().Controller().VsrLengthClick(60);
        // The file is opened through the recent-files list, adding it and then clicking its first
        // entry.
        program->Recording().AddRecentFile(MString::FromUtf8(Record()));
        program->Recording().FilesListBoxClick(0);
        QApplication::processEvents();
        // The test waits until loading has made the HRV tab visible before choosing it, then pumps
        // events so the work triggered by the tab change runs.
        ASSERT_TRUE(RunUntil([this] { return program->Form().IsTabVisible(Page::VsrAnalyseTS); }));
        Tabs()->setCurrentIndex(static_cast<int>(Page::VsrAnalyseTS));
        QApplication::processEvents();
    }
    void TearDown() override { program.reset(); }

    static std::string Record() { return dir_->File("hrv.cardio"); }
    QTabWidget *Tabs() { return program->Form().findChild<QTabWidget *>(QStringLiteral("MainPageControl")); }
    TVsrPage &Page() { return program->Form().VsrPage(); }
    HrvController &Hrv() { return program->Form().Controller().Hrv(); }

    static TempDir *dir_;
    TempDir dir;
    std::unique_ptr<Application> app;
    std::unique_ptr<DesktopProgram> program;
};

TempDir *HrvPageTest::dir_ = nullptr;

TEST_F(HrvPageTest, ChoosingTheTabShowsTheChartsAndReportsOfTheCommand)
{
    TVsrPage &page = Page();
    ASSERT_TRUE(page.isVisible());
    // Sixty seconds at 72 beats per minute gives about 72 intervals, hence more than 50 rate
    // points, and the scattergram has one point per rate point.
    EXPECT_GT(page.VsrRateSeries->upperSeries()->count(), 50);
    EXPECT_EQ(page.VsrScatSeries->count(), page.VsrRateSeries->upperSeries()->count());
    EXPECT_EQ(page.VsrMedianSeries->count(), 2);
    EXPECT_GT(page.VsrSpectSeries->upperSeries()->count(), 40);
    EXPECT_GT(page.VsrSmoothProbabSeries->count(), 400);
    EXPECT_EQ(page.VsrShortMemo->toPlainText(), Lf(Hrv().Analyzer().ShortReport()));
    EXPECT_EQ(page.VsrResMemo->toPlainText(), Lf(Hrv().Analyzer().FullReport()));
    EXPECT_EQ(page.VsrStartSB->minimum(), 0);
    // The slider covers every starting second of the 130 s recording, from 0 to 129.
    EXPECT_EQ(page.VsrStartSB->maximum(), 129);

    // The command line's numbers for the same stretch, through the same controller.
    TempDir run;
    // The command-line tool run on the same recording with the same start and length must print
    // the same short-report values as the page shows.
    const RunResult r = RunCli(run, {"hrv", Record(), "--start", "0", "--length", "60"}, {});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string shown = page.VsrShortMemo->toPlainText().toStdString();
    for (const char *index : {"SI", "Mo", "Amo", "CV", "HBR", "SDNN", "RMSSD", "PNN50", "TP"}) {
        EXPECT_FALSE(ShortValue(shown, index).empty()) << index;
        EXPECT_EQ(ShortValue(shown, index), ShortValue(r.out, index)) << index;
    }
}

TEST_F(HrvPageTest, TheSliderAnalysesTheFragmentItPointsAt)
{
    TVsrPage &page = Page();
    const QString before = page.VsrShortMemo->toPlainText();
    page.VsrStartSB->setValue(1);
    EXPECT_EQ(Hrv().FragmentStart(), 0) << "a move of one second keeps the fragment";
    // Moving to 40 shifts the fragment, updates the start label as a duration text and changes the
    // short report.
    page.VsrStartSB->setValue(40);
    EXPECT_EQ(Hrv().FragmentStart(), 40);
    EXPECT_EQ(page.VsrBegLabel->text().toStdString(), MString::DurationText(40).ToUtf8());
    EXPECT_NE(page.VsrShortMemo->toPlainText(), before);

    TempDir run;
    const RunResult r = RunCli(run, {"hrv", Record(), "--start", "40", "--length", "60"}, {});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ShortValue(page.VsrShortMemo->toPlainText().toStdString(), "SDNN"), ShortValue(r.out, "SDNN"));
}

TEST_F(HrvPageTest, AnAnimalGetsAutomaticAxesAndTheMaximiseButtonGivesTheRhythmogramThePanel)
{
    TVsrPage &page = Page();
    // PatientKindClick(false) selects the animal mode, and the full report then says so.
    program->Form().Controller().PatientKindClick(false);
    EXPECT_TRUE(page.AutomaticAxes());
    EXPECT_NE(page.VsrResMemo->toPlainText().toStdString().find("Режим неизвестного животного."), std::string::npos);
    program->Form().Controller().PatientKindClick(true);
    EXPECT_TRUE(page.AutomaticAxes()) << "the axes stay automatic";

    // The height before maximising is kept to check that the chart returns to it exactly.
    const int rateHeight = page.VsrRateChart->height();
    page.VsrRateChartMaximizeBtn->click();
    EXPECT_FALSE(page.VsrScatChart->isVisible());
    EXPECT_FALSE(page.VsrSpectChart->isVisible());
    EXPECT_FALSE(page.VsrShortMemo->isVisible());
    // When maximised, the rate chart fills the panel's height less 2 pixels, matching the layout
    // test below.
    EXPECT_EQ(page.VsrRateChart->height(), page.VsrPanel->height() - 2);
    EXPECT_GT(page.VsrRateChart->height(), rateHeight);
    page.VsrRateChartMaximizeBtn->click();
    EXPECT_TRUE(page.VsrScatChart->isVisible());
    EXPECT_EQ(page.VsrRateChart->height(), rateHeight);
}

TEST_F(HrvPageTest, TheMouseOverAPointLabelsOnlyThatPoint)
{
    TVsrPage &page = Page();
    QChart *chart = page.VsrScatChart->chart();
    const QPointF point = page.VsrScatSeries->at(3);
    // The fourth scatter point is mapped from series values to chart, scene and then view pixels,
    // the coordinates a mouse position comes in.
    const QPoint pixel = page.VsrScatChart->mapFromScene(chart->mapToScene(chart->mapToPosition(point, page.VsrScatSeries)));
    page.ChartMouseMove(TVsrPage::ScatChart, pixel);
    const int hovered = page.HoverIndex(TVsrPage::ScatChart);
    ASSERT_GE(hovered, 0);
    const QPointF shown = chart->mapToPosition(page.VsrScatSeries->at(hovered), page.VsrScatSeries);
    const QPointF asked = chart->mapFromScene(page.VsrScatChart->mapToScene(pixel));
    // The hovered point may differ from point 3 when points lie close together; the test only
    // requires it to be within kHoverPixels of the mouse.
    EXPECT_LE(QLineF(shown, asked).length(), TVsrPage::kHoverPixels);
    // Point (1, 1) lies in the view's corner, away from every point, so nothing is hovered.
    page.ChartMouseMove(TVsrPage::ScatChart, QPoint(1, 1));
    EXPECT_EQ(page.HoverIndex(TVsrPage::ScatChart), -1);
}

// The texts a chart shows (axis labels and titles), as drawn: Qt Charts cuts a label that finds
// no room to "...".
QStringList ChartTexts(QChartView *view)
{
    QStringList texts;
    // Only visible text items are collected, so a hidden label cannot affect the check.
    for (QGraphicsItem *item : view->scene()->items()) {
        if (auto *text = dynamic_cast<QGraphicsTextItem *>(item); text && text->isVisible())
            texts << text->toPlainText();
    }
    return texts;
}

TEST_F(HrvPageTest, EveryAxisLabelIsReadableFromTheSmallestWindowUp)
{
    TMainForm &form = program->Form();
    TVsrPage &page = Page();
    const QSize sizes[] = {form.minimumSize(), QSize(1000, 700), QSize(1600, 1000)};
    for (const QSize &size : sizes) {
        form.resize(size);
        // Posted and pending events are flushed so the resize and the charts' relayout finish
        // before their texts are read.
        QApplication::sendPostedEvents();
        QApplication::processEvents();
        for (QChartView *view : {page.VsrRateChart, page.VsrScatChart, page.VsrSpectChart}) {
            const QStringList texts = ChartTexts(view);
            // Both axes of a chart carry at least two labels each.
            EXPECT_GE(texts.size(), 4) << view->objectName().toStdString() << " at " << size.width();
            for (const QString &text : texts) {
                // Both three dots and the single ellipsis character U+2026 count as a cut label.
                EXPECT_FALSE(text.contains(QStringLiteral("...")) || text.contains(QChar(0x2026)))
                    << view->objectName().toStdString() << " at " << size.width() << ": " << text.toStdString();
            }
        }
    }
}

TEST(VsrPanelLayout, PartsShareThePanelAsThePageLaysThemOut)
{
    const struct {
        QSize panel;
        bool maximised;
    } cases[] = {{{800, 500}, false}, {{500, 300}, false}, {{1600, 900}, false}, {{800, 500}, true}};
    for (const auto &c : cases) {
        // With 190 passed in, the short memo starts at m = width - 190 and takes the panel's right
        // part.
        const VsrPanelLayout l = LayOutVsrPanel(c.panel, 190, c.maximised);
        if (c.maximised) {
            EXPECT_EQ(l.rate, QRect(0, 0, c.panel.width(), c.panel.height() - 2));
            continue;
        }
        const int m = c.panel.width() - 190;
        const int h = l.scat.height();
        EXPECT_EQ(l.shortMemo.left(), m);
        EXPECT_EQ(l.rate.bottom() + 1, l.scat.top() - 2) << "2 pixels above the scattergram";
        EXPECT_EQ(l.hist.height(), h);
        EXPECT_EQ(l.hist.top(), l.scat.top());
        EXPECT_EQ(l.hist.left(), l.scat.right() + 1 + 2) << "2 pixels right of the scattergram";
        // The histogram is a - 10 wide and the scattergram m - a, where a is the larger of (h +
        // 10)/2 and m - h - 10: for an 800-wide panel m is 610, and if h were 300 then a =
        // max(155, 300) = 300, making the scattergram 310 wide and the histogram 290.
        const int a = std::max((h + 10) / 2, m - h - 10);
        EXPECT_EQ(l.scat.width(), std::max(m - a, 0));
        EXPECT_EQ(l.hist.width(), std::max(a - 10, 0));
        // The scattergram reaches the panel's bottom edge.
        EXPECT_EQ(l.scat.bottom() + 1, c.panel.height());
    }
}

} // namespace
