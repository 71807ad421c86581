// Opening one record after another in the desktop program put together offscreen: the new record
// starts on its first page with its own page count and caption, and an EDF file that cannot be
// imported says why and leaves nothing of the record before it behind.
#include "files/edf_export.h"
#include "forms/graph_ts.h"
#include "signal/contouranalyzer.h"
#include "tests/app/simulated_recording.h"
#include "tests/app/test_application.h"
#include "tests/forms/simulated_desktop.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QSpinBox>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Closes the next message box once it is shown and keeps its text.
void AnswerMessageBox(QString *text)
{
    QTimer::singleShot(0, [text] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            AnswerMessageBox(text);
            return;
        }
        *text = box->text();
        box->accept();
    });
}

class OpenAnotherRecord : public testing::Test {
protected:
    void SetUp() override
    {
        app = MakeTestApplication(dir.File("appdata"));
        program = std::make_unique<DesktopProgram>(*app, DesktopFormOptions(), NoAttachment());
        program->Form().show();
    }
    void TearDown() override { program.reset(); }

    // Opens as the recent list does and goes on to the cardiogram page.
    void Open(const std::string &path)
    {
        program->Recording().AddRecentFile(MString::FromUtf8(path));
        program->Recording().FilesListBoxClick(0);
        program->Recording().FilesListBoxDblClick();
        QApplication::processEvents();
    }
    TGraphPage &Page() { return program->Form().GraphPage(); }
    QString PagesLabel() { return Page().CGPagesLabel->text(); }

    TempDir dir;
    std::unique_ptr<Application> app;
    std::unique_ptr<DesktopProgram> program;
};

// The filter a record was made with is what the filter's buttons show once it is open.
TEST_F(OpenAnotherRecord, ShowsTheFilterEachRecordWasMadeWith)
{
    for (int filter : {2, 0, 1}) {
        const std::string path = dir.File("filter" + std::to_string(filter) + ".cardio");
        ASSERT_TRUE(WriteSimulatedCardio(path, vitrelsim::EcgOptions{}, 5, nullptr, false, filter));
        Open(path);
        EXPECT_EQ(program->Form().FilterKind(), filter);
    }
}

TEST_F(OpenAnotherRecord, StartsOnItsFirstPageWithItsOwnPageCount)
{
    const std::string longer = dir.File("long.cardio"), shorter = dir.File("short.cardio");
    ASSERT_TRUE(WriteSimulatedCardio(longer, vitrelsim::EcgOptions{}, 80));
    ASSERT_TRUE(WriteSimulatedCardio(shorter, vitrelsim::EcgOptions{}, 20));
    Open(longer);
    const int longPages = Page().CGPageNumEdit->maximum();
    ASSERT_GE(longPages, 4);
    Page().CGPageNumEdit->setValue(longPages - 1);
    ASSERT_EQ(Page().CGPageNumEdit->value(), longPages - 1);

    // Opened by a click in the list, without "Далее >>": the page is shown by its tab.
    program->Recording().AddRecentFile(MString::FromUtf8(shorter));
    program->Recording().FilesListBoxClick(0);
    QApplication::processEvents();
    EXPECT_EQ(Page().CGPageNumEdit->value(), 1);
    const CardiogramPagination expected = Page().View().UpdatePagination();
    EXPECT_LT(expected.pageCount, longPages);
    EXPECT_EQ(Page().CGPageNumEdit->maximum(), expected.pageCount);
    EXPECT_EQ(PagesLabel(), QStringLiteral("из %1").arg(expected.pageCount));
    EXPECT_EQ(program->Form().windowTitle(), QStringLiteral("Corvanta - short.cardio"));
}

TEST_F(OpenAnotherRecord, AnEdfFileWithoutLeadsIIAndIIISaysWhyAndLeavesNothingOpen)
{
    const std::string good = dir.File("good.cardio"), source = dir.File("source.cardio");
    const std::string edf = dir.File("only I.edf");
    ASSERT_TRUE(WriteSimulatedCardio(good, vitrelsim::EcgOptions{}, 40));
    ASSERT_TRUE(WriteSimulatedCardio(source, vitrelsim::EcgOptions{}, 20));
    {
        FileBuffer buffer;
        ASSERT_TRUE(buffer.Open(BufProxy::kViewWindowBytes, BufProxy::kViewChannels, MString::FromUtf8(source), false));
        ContourAnalyzer analyzer;
        EdfExporter exporter(buffer, analyzer);
        EdfExportSettings settings;
        settings.StartSecond = 0;
        settings.EndSecond = 15;
        settings.Rate = 500;
        settings.LeadsMask = (1u << LeadI) | (1u << LeadAVF);
        const EdfExportResult result = exporter.Export(MString::FromUtf8(edf), settings, {});
        ASSERT_EQ(result.Status, EdfExportStatus::Done) << result.Message.ToUtf8();
    }
    Open(good);
    Page().CGPageNumEdit->setValue(3);

    QString message;
    AnswerMessageBox(&message);
    EXPECT_FALSE(program->Recording().OpenRecord(MString::FromUtf8(edf)));
    EXPECT_TRUE(message.startsWith(QStringLiteral("Не удалось импортировать данные из EDF файла!"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("нет сигналов II и III"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("I, aVF"))) << message.toStdString();
    // Nothing names the record that was open before.
    EXPECT_TRUE(app->State().RecordFileName.IsEmpty()) << app->State().RecordFileName.ToUtf8();
    EXPECT_EQ(program->Form().windowTitle(), QStringLiteral("Corvanta"));
    EXPECT_EQ(Page().CGPageNumEdit->value(), 1);
    EXPECT_EQ(Page().CGPageNumEdit->maximum(), 1);
}

} // namespace
