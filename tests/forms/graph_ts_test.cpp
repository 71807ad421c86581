// The cardiogram page in the real main window, offscreen: its controls, paging through a record,
// dragging, printing to a PDF file and saving a picture.
#include "forms/graph_ts.h"
#include "forms/main_form.h"
#include "signal/filebuffer.h"
#include "signal/leads.h"
#include "tests/app/test_application.h"
#include "tests/foundation/test_files.h"
#include "tests/forms/simulated_desktop.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QSocketNotifier>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <numbers>
#include <unistd.h>

namespace
{

namespace fs = std::filesystem;

class GraphPageTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The application keeps its data in the fixture's own temporary folder, the same folder
        // File() builds paths in, so the PDF and PNG files the tests write land beside it.
        app_ = MakeTestApplication(folder_.string());
        MainFormOptions formOptions = DesktopFormOptions();
        // The printer check is made to answer yes whatever the machine has, so the print tests run
        // the same on any host.
        formOptions.printerPresent = [] { return true; };
        form_ = std::make_unique<TMainForm>(*app_, WindowAlone(), std::move(formOptions));
        form_->show();
        // page_ points into the form and is valid only until TearDown resets form_.
        page_ = &form_->GraphPage();
    }
    // The form is destroyed here, before the fixture's members go, because the page holds a
    // pointer to record_ from SetRecord and record_ is destroyed before form_ in member order.
    void TearDown() override { form_.reset(); }

    // A 30-second record of II and III in memory, viewed as a file.
    void ViewRecord(double seconds = 30)
    {
        // The record is opened in memory with the largest window and every stored channel, and no
        // file name is given.
        record_.Open(FileBuffer::kMaxWindow, kStoredChannelCount, MString(), true);
        std::vector<double> t, ii, iii;
        // Samples are taken at 250 Hz and both ends are included: for 30 s, i runs from 0 to 7500,
        // which gives 7501 samples with t from 0 to 30.0.
        for (int i = 0; i <= static_cast<int>(seconds * 250); ++i) {
            t.push_back(i / 250.0);
            // Lead II is a 1.2 Hz sine of amplitude 0.5 and lead III a 0.7 Hz sine of amplitude
            // 0.2, so both traces change across every page.
            ii.push_back(0.5 * std::sin(2 * std::numbers::pi * 1.2 * i / 250.0));
            iii.push_back(0.2 * std::sin(2 * std::numbers::pi * 0.7 * i / 250.0));
        }
        // Both leads are stored against the one shared time axis.
        record_.Store(ii.data(), t.data(), static_cast<int>(t.size()), LeadII);
        record_.Store(iii.data(), t.data(), static_cast<int>(t.size()), LeadIII);
        // File mode is set before SetRecord and RebuildView, so the page builds the file-viewing
        // controls: the print panel, the scroll bar and the page number.
        app_->State().WorkMode = wmFile;
        page_->SetRecord(&record_);
        // The name typed here is what the record's caption line must start with in the paging
        // test.
        form_->findChild<QLineEdit *>(QStringLiteral("NameEdit"))->setText(QStringLiteral("Иванов"));
        // The paint box gets a known size before the view is rebuilt and laid out for it.
        page_->CGPaintBox->resize(800, 400);
        page_->RebuildView();
        page_->ApplyGeometry();
    }

    // Returns the path of a file inside the fixture's folder.
    std::string File(const char *name) const { return (folder_ / name).string(); }

    // The record viewed from its first page, with a run of 25 s set to print into run.pdf.
    std::unique_ptr<QPrinter> PrintRunToPdf()
    {
        ViewRecord();
        // Printing is planned from the start of page 1, so the 25 s run covers most of the
        // record's 30 s.
        page_->CGPageNumEdit->setValue(1);
        page_->PrintSecondsEdit->setValue(25);
        // A high-resolution printer set to PDF output writes a file, so no real printer is needed.
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(QString::fromStdString(File("run.pdf")));
        return printer;
    }

    TempDir dir_;
    const fs::path folder_ = dir_.Path();
    std::unique_ptr<Application> app_;
    std::unique_ptr<TMainForm> form_;
    TGraphPage *page_ = nullptr;
    FileBuffer record_;
};

TEST_F(GraphPageTest, ControlsCarryTheirNamesRangesAndTexts)
{
    struct Spin {
        const char *name;
        int min, max, step, value;
    };
    const Spin spins[] = {
        {"GraphSpeedEdit", 5, 200, 5, 25}, {"GraphAmplEdit", 5, 100, 5, 10},
        {"PrintMinutesEdit", 0, 60, 1, 0}, {"PrintSecondsEdit", 1, 600, 1, 5},
    };
    for (const Spin &s : spins) {
        // Widgets are looked up by object name across the whole window, so a renamed or missing
        // widget fails with its name in the message.
        auto *edit = form_->findChild<QSpinBox *>(QString::fromLatin1(s.name));
        ASSERT_NE(edit, nullptr) << s.name;
        EXPECT_EQ(edit->minimum(), s.min) << s.name;
        EXPECT_EQ(edit->maximum(), s.max) << s.name;
        EXPECT_EQ(edit->singleStep(), s.step) << s.name;
        EXPECT_EQ(edit->value(), s.value) << s.name;
    }
    const struct {
        const char *name;
        const char16_t *text;
    } buttons[] = {{"RecBtn", u"Начать запись"}, {"RecDelayedBtn", u"Начать запись с задержкой"},
                   {"PauseBtn", u"Пауза"},        {"StopBtn", u"Окончить запись"},
                   {"PrintButton", u"Печатать"},  {"PrintSetupButton", u"Принтер..."}};
    for (const auto &b : buttons) {
        auto *button = form_->findChild<QPushButton *>(QString::fromLatin1(b.name));
        ASSERT_NE(button, nullptr) << b.name;
        EXPECT_EQ(button->text(), QString::fromUtf16(b.text)) << b.name;
    }
    EXPECT_NE(form_->findChild<QWidget *>(QStringLiteral("CGPaintBox")), nullptr);
    EXPECT_NE(form_->findChild<QScrollBar *>(QStringLiteral("CGScrollBar")), nullptr);
    EXPECT_NE(form_->findChild<QSpinBox *>(QStringLiteral("CGPageNumEdit")), nullptr);
    EXPECT_EQ(page_->PrintAsImageItem->text(), QString::fromUtf16(u"Сохранить как картинку (PNG)"));
    EXPECT_EQ(page_->PrintButton->toolTip(), QString::fromUtf16(u"Сразу печатает на принтер!"));
}

TEST_F(GraphPageTest, PageNumberScrollBarAndDraggingMoveThroughTheRecord)
{
    ViewRecord();
    const double span = page_->CardiogramGraph().VisibleSpan();
    // The page count is the record's length over the visible span plus one for the part page,
    // truncated: a 30 s record with a 10 s span gives 30/10 + 1 = 4 pages.
    const int pages = static_cast<int>((record_.LastTime() - record_.FirstTime()) / span + 1);
    EXPECT_EQ(page_->CGPageNumEdit->maximum(), pages);
    EXPECT_EQ(page_->CGPagesLabel->text(), QString::fromUtf16(u"из ") + QString::number(pages));
    // The scroll bar counts whole seconds up to the last start that still fills the screen, which
    // is the record's length minus one span.
    EXPECT_EQ(page_->CGScrollBar->maximum(), static_cast<int>(record_.LastTime() - record_.FirstTime() - span));

    page_->CGPageNumEdit->setValue(3);
    // DisplayClock is the time at the screen's right edge, so page 3 of a record starting at 0
    // ends at 3 spans.
    EXPECT_NEAR(page_->View().DisplayClock(), 3 * span, 0.01);
    EXPECT_EQ(page_->View().PageText()->text, MString(u"Страница 3"));
    // The record's text takes the start page's name and date and the record's filter.
    const MString recordText = page_->View().RecordText()->text;
    EXPECT_TRUE(recordText.View().starts_with(u"Иванов ")) << recordText.ToUtf8();
    EXPECT_TRUE(recordText.View().ends_with(u" ФНЧ:Стандарт")) << recordText.ToUtf8();

    page_->CGScrollBar->setValue(2);
    // Scroll value 2 puts the screen's left edge 2 s after the record's first sample.
    EXPECT_NEAR(page_->View().DisplayClock() - span, record_.FirstTime() + 2, 1e-9);
    const double clock = page_->View().DisplayClock();
    // The page number is derived back from the clock, and a screen that starts more than a tenth
    // of a span into a page counts as the next page: with a left edge of 2 s and a span of 10 s
    // this gives (12 - 1)/10 + 1 = 2.1, so page 2.
    EXPECT_EQ(page_->CGPageNumEdit->value(), static_cast<int>((clock - record_.FirstTime() - 0.1 * span) / span + 1));
    // Updating the page number from the scroll bar must not push a value back into the scroll bar.
    EXPECT_EQ(page_->CGScrollBar->value(), 2);

    // Pulling the paper 80 pixels to the right shows earlier time.
    page_->CGPageNumEdit->setValue(3);
    const double before = page_->View().DisplayClock();
    QWidget *box = page_->CGPaintBox;
    // A press at x = 100 followed by a move to x = 180 with the left button held is an 80-pixel
    // drag to the right.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(100, 50), box->mapToGlobal(QPointF(100, 50)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box, &press);
    QMouseEvent move(QEvent::MouseMove, QPointF(180, 50), box->mapToGlobal(QPointF(180, 50)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box, &move);
    // The drag moves time by pixels divided by pixels per second at 25 mm/s: at 96 dpi that is 25
    // * 96 / 25.4 ≈ 94.5 px/s, so 80 px moves the view about 0.85 s earlier.
    EXPECT_NEAR(before - page_->View().DisplayClock(), 80 / (25 * page_->CGPaintBox->logicalDpiX() / 25.4), 1e-6);
}

TEST_F(GraphPageTest, InterfaceRefreshKeepsThePageControlsAndPanelsInStep)
{
    ViewRecord();
    form_->SetTabVisible(Page::GraphTS, true);
    form_->SetActivePage(Page::GraphTS);
    const double span = page_->CardiogramGraph().VisibleSpan();
    // A page shown by other means (printing returns the screen this way) is caught up with.
    page_->View().ShowPage(record_.FirstTime() + 2 * span, false);
    EXPECT_EQ(page_->CGPageNumEdit->value(), 1);
    form_->Controller().RefreshInterface();
    // RefreshInterface reads the view's position back into the edit and into the page caption.
    EXPECT_EQ(page_->CGPageNumEdit->value(), 3);
    EXPECT_EQ(page_->View().PageText()->text, MString(u"Страница 3"));

    // No link in either mode: no recording buttons; printing only for a viewed record.
    const struct {
        WorkModes mode;
        bool printPanel;
    } cases[] = {{wmFile, true}, {wmDevice, false}};
    // In neither mode is the start/stop panel shown, while the print panel follows the mode;
    // isVisibleTo the parent checks the widget's own show state without needing it on screen.
    for (const auto &c : cases) {
        app_->State().WorkMode = c.mode;
        form_->Controller().RefreshInterface();
        EXPECT_FALSE(page_->StartStopPanel->isVisibleTo(page_->StartStopPanel->parentWidget())) << c.mode;
        EXPECT_EQ(page_->PrintPanel->isVisibleTo(page_->PrintPanel->parentWidget()), c.printPanel) << c.mode;
    }
}

// Printing lets messages through between its pages; a close asked for meanwhile (a close signal's
// byte in the pipe the event loop watches, the close box) waits until the last page is out.
TEST_F(GraphPageTest, ACloseDuringPrintingWaitsForTheLastPage)
{
    std::unique_ptr<QPrinter> pdf = PrintRunToPdf();
    QPrinter &printer = *pdf;
    // The byte written to this nonblocking pipe reaches the form only through the event loop, the
    // way a close signal's byte does.
    int fds[2] = {-1, -1};
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
    bool asked = false;
    {
        QSocketNotifier notifier(fds[0], QSocketNotifier::Read);
        // The handler drains the pipe, records that a close was asked for and asks the form to
        // close, all from inside the message pumping PrintTo does between pages.
        QObject::connect(&notifier, &QSocketNotifier::activated, form_.get(), [&] {
            char byte;
            while (::read(fds[0], &byte, 1) > 0) {
            }
            asked = true;
            form_->close();
        });
        const char byte = 1;
        // The byte is written before printing starts, so the notifier can fire only while PrintTo
        // lets messages through.
        ASSERT_EQ(::write(fds[1], &byte, 1), 1);
        const int printed = page_->PrintTo(printer);
        EXPECT_TRUE(asked) << "the close came while the pages went out";
        EXPECT_GE(printed, 2);
        // The close was asked for during printing, yet Closing is still false when PrintTo
        // returns, so the close was held back past the last page.
        EXPECT_FALSE(app_->State().Closing) << "no close before the last page";
        // RunUntil pumps events until the held-back close takes effect.
        EXPECT_TRUE(RunUntil([&] { return app_->State().Closing; })) << "the close came after it";
    }
    EXPECT_FALSE(form_->isVisible());
    for (int fd : fds)
        ::close(fd);
}

TEST_F(GraphPageTest, PrintsTheRunToAPdfFileAndSavesAPicture)
{
    std::unique_ptr<QPrinter> pdf = PrintRunToPdf();
    QPrinter &printer = *pdf;
    // The title, clock and page start are kept from before printing, to show the window comes back
    // unchanged.
    const QString caption = form_->windowTitle();
    const double clock = page_->View().DisplayClock();
    const double pageStart = page_->View().PageStart();
    const int printed = page_->PrintTo(printer);
    const int r = PrinterResolution(printer);
    // The print is planned again independently from the saved page start over the whole record at
    // the printer's printable width, and its page count must equal what PrintTo reported.
    const CardiogramPrintPlan plan = PlanPrintFromScreen(pageStart, record_.FirstTime(), record_.LastTime(),
                                                         PrintableWidthMm(printer, r), 25, 0, 25);
    EXPECT_EQ(printed, plan.Pages());
    // After printing, the label shows the printed count without "всего".
    EXPECT_EQ(page_->PrinterPagesLabel->text(), QStringLiteral("(%1 стр.)").arg(printed));
    EXPECT_GE(printed, 2);
    // More than 1000 bytes shows that drawn pages were written and not just an empty file.
    EXPECT_TRUE(fs::file_size(File("run.pdf")) > 1000);
    // The window comes back as it was, on the same page.
    EXPECT_EQ(form_->windowTitle(), caption);
    EXPECT_TRUE(form_->isEnabled());
    EXPECT_NEAR(page_->View().DisplayClock(), clock, 1e-9);
    // The screen picture is redrawn at the paint box's size after printing rather than left at the
    // printer's size.
    EXPECT_EQ(page_->CardiogramGraph().Picture().size(), page_->CGPaintBox->size());

    ASSERT_TRUE(page_->SavePicture(QString::fromStdString(File("page.png"))));
    const QImage picture(QString::fromStdString(File("page.png")));
    // The saved picture is 1500x1100 whatever the 800x400 paint box is, and saving it does not
    // move the view.
    EXPECT_EQ(picture.size(), QSize(1500, 1100));
    EXPECT_NEAR(page_->View().DisplayClock(), clock, 1e-9);
}

TEST_F(GraphPageTest, APrintFromThisPageBeginsWhereTheScreensPageBeginsAndPrintsThePagesItAnnounces)
{
    ViewRecord(60);
    // The page's own printer is used, the same one the label counts pages for.
    QPrinter &printer = page_->Printer();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(File("from page 3.pdf")));
    page_->PrintSecondsEdit->setValue(20);
    page_->CGPageNumEdit->setValue(3);
    const double pageStart = page_->View().PageStart();
    // Page 3 of a 60 s record starts well after the record's start, so printing from 0 could not
    // pass this test.
    ASSERT_GT(pageStart, 1);
    EXPECT_NEAR(pageStart, page_->View().DisplayClock() - page_->CardiogramGraph().VisibleSpan(), 1e-9);
    const int r = PrinterResolution(printer);
    // PrintPlan is the same plan the label's announced count comes from.
    const CardiogramPrintPlan plan = page_->PrintPlan(printer, r);
    EXPECT_NEAR(plan.start, pageStart, 1e-9);
    const QString announced = page_->PrinterPagesLabel->text();
    EXPECT_EQ(announced, QStringLiteral("(%1 стр. всего)").arg(plan.Pages()));
    const int printed = page_->PrintTo(printer);
    EXPECT_EQ(printed, plan.Pages());
    // The text read before printing matched the number of pages that then came out.
    EXPECT_EQ(announced, QStringLiteral("(%1 стр. всего)").arg(printed));
    // Paging on moves the start, and the count follows it.
    page_->CGPageNumEdit->setValue(page_->CGPageNumEdit->maximum());
    EXPECT_EQ(page_->PrinterPagesLabel->text(),
              QStringLiteral("(%1 стр. всего)").arg(page_->PrintPlan(printer, r).Pages()));
    EXPECT_NEAR(page_->PrintPlan(printer, r).start, page_->View().PageStart(), 1e-9);

    // The translator puts the label's design text back when it relabels the window; the next
    // refresh counts the pages again.
    page_->PrinterPagesLabel->setText(QString::fromUtf16(u"(30 стр. всего)"));
    page_->RefreshInterface(false);
    EXPECT_EQ(page_->PrinterPagesLabel->text(),
              QStringLiteral("(%1 стр. всего)").arg(page_->PrintPlan(printer, r).Pages()));
}

// The page count is Russian's abbreviation whatever the count; in English one page is "page".
TEST_F(GraphPageTest, PageCountReadsRightForOneAndForManyPagesInEachLanguage)
{
    // Language files are looked for in the build's data folder, and with fewer than two found the
    // test is skipped rather than failed.
    const MString languages = MString::FromUtf8(std::string(CORVANTA_BIN_DIR) + "/data/lang/");
    if (app_->Translator().ScanFolder(languages) < 2)
        GTEST_SKIP() << "the language files are not built in " << languages.ToUtf8();
    struct Case {
        const char16_t *language;
        const char16_t *one, *many; // many: after the count
        const char16_t *printedOne;
    };
    const Case cases[] = {
        {u"English", u"(1 page in all)", u" pages in all)", u"(1 page)"},
        {u"Русский", u"(1 стр. всего)", u" стр. всего)", u"(1 стр.)"},
    };
    ViewRecord();
    for (const Case &c : cases) {
        SCOPED_TRACE(MString(c.language).ToUtf8());
        ASSERT_TRUE(app_->Translator().SelectByName(c.language));
        // From page 1 with 1 s to print, the run fits on one page, so the singular text is
        // expected.
        page_->CGPageNumEdit->setValue(1);
        page_->PrintSecondsEdit->setValue(1);
        EXPECT_EQ(page_->PrinterPagesLabel->text(), QString::fromUtf16(c.one));
        page_->PrintSecondsEdit->setValue(25);
        const QString many = page_->PrinterPagesLabel->text();
        // With 25 s the expected count comes from the plan, and the line below makes sure it is
        // more than one, so the plural text is what gets tested.
        EXPECT_EQ(many, QStringLiteral("(%1").arg(page_->PrintPlan(page_->Printer(), PrinterResolution(page_->Printer())).Pages()) +
                            QString::fromUtf16(c.many));
        EXPECT_FALSE(many.startsWith(QStringLiteral("(1 "))) << many.toStdString();

        // While one page prints, the label says so in the same way.
        page_->PrintSecondsEdit->setValue(1);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(File("one.pdf")));
        // Exactly one page is printed, after which the label takes the printed form without "in
        // all" or "всего".
        ASSERT_EQ(page_->PrintTo(printer), 1);
        EXPECT_EQ(page_->PrinterPagesLabel->text(), QString::fromUtf16(c.printedOne));
    }
}

TEST_F(GraphPageTest, PageCountFollowsThePrintEditsAndStopsAtTheRecordsEnd)
{
    ViewRecord();
    page_->CGPageNumEdit->setValue(1);
    page_->PrintSecondsEdit->setValue(10);
    EXPECT_TRUE(page_->PrinterPagesLabel->text().endsWith(QString::fromUtf16(u" стр. всего)")));
    // A minute more than the 30 s record holds: the edit that asked goes back by one.
    page_->PrintMinutesEdit->setValue(1);
    EXPECT_EQ(page_->PrintMinutesEdit->value(), 0);
}

TEST_F(GraphPageTest, LiveWorkShowsTheRecordingButtonsInsteadOfThePrintPanel)
{
    app_->State().WorkMode = wmDevice;
    // RebuildView alone, without any refresh, decides which panels show for the mode.
    page_->RebuildView();
    EXPECT_TRUE(page_->StartStopPanel->isVisibleTo(page_->StartStopPanel->parentWidget()));
    EXPECT_FALSE(page_->PrintPanel->isVisibleTo(page_->PrintPanel->parentWidget()));
    EXPECT_FALSE(page_->CGScrollBar->isVisibleTo(page_->CGPaintBox->parentWidget()));
    EXPECT_FALSE(page_->CGPageNumEdit->isVisibleTo(page_->CGPaintBox->parentWidget()));
    // In live work the first channel sweeps across the screen.
    EXPECT_EQ(page_->CardiogramGraph().GetChannel(0)->ScrollMode(), g2dSweep);
    app_->State().WorkMode = wmFile;
    page_->RebuildView();
    EXPECT_FALSE(page_->StartStopPanel->isVisibleTo(page_->StartStopPanel->parentWidget()));
    EXPECT_TRUE(page_->PrintPanel->isVisibleTo(page_->PrintPanel->parentWidget()));
    EXPECT_TRUE(page_->CGScrollBar->isVisibleTo(page_->CGPaintBox->parentWidget()));
    EXPECT_TRUE(page_->CGPageNumEdit->isVisibleTo(page_->CGPaintBox->parentWidget()));
}

} // namespace
