// A recording named on the command line, in the desktop program put together offscreen: it opens in
// file view as the open button would, is logged, and once it has loaded the interface refresh takes
// it to the cardiogram page with the analysis tabs; a record too short to analyse stays on the start
// page. The date field and the page's caption show the record's date, or none for a record without one.
#include "app/command_line.h"
#include "files/edf_export.h"
#include "forms/graph_ts.h"
#include "forms/qt_text.h"
#include "signal/contouranalyzer.h"
#include "tests/app/simulated_recording.h"
#include "tests/app/test_application.h"
#include "tests/forms/simulated_desktop.h"

#include <QApplication>
#include <QDateEdit>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

namespace {

// A few interface refreshes, as the task timer runs them.
void Refresh(TMainForm &form, int times = 3)
{
    for (int i = 0; i < times; ++i) {
        form.Controller().RefreshInterface();
        QApplication::processEvents();
    }
}

struct OpenCase {
    const char *name;
    const char *file;     // as named on the command line
    double seconds;       // length of the record made
    bool edf;             // made as a .cardio, then exported to EDF under `file`
    bool toCardiogram;    // the refresh takes it to the cardiogram page
    const char *year;     // of the record's date; none: the record has no date
};

class CommandLineOpen : public testing::TestWithParam<OpenCase> {
protected:
    void Start(const MString &commandLine)
    {
        app = MakeTestApplication(dir.File("appdata"));
        MainFormOptions formOptions = DesktopFormOptions();
        formOptions.commandLine = commandLine;
        program = std::make_unique<DesktopProgram>(*app, std::move(formOptions), NoAttachment());
        program->Form().show();
    }
    void TearDown() override { program.reset(); }

    std::string LogText() const
    {
        auto *memo = program->Form().findChild<QPlainTextEdit *>(QStringLiteral("LogMemo"));
        return memo ? memo->toPlainText().toStdString() : std::string();
    }

    TempDir dir;
    std::unique_ptr<Application> app;
    std::unique_ptr<DesktopProgram> program;
};

// Makes the record the case names: a simulated ECG as .cardio, exported to EDF when asked.
void MakeRecord(const TempDir &dir, const OpenCase &c, const std::string &path)
{
    vitrelsim::EcgOptions ecg;
    if (!c.edf) {
        ASSERT_TRUE(WriteSimulatedCardio(path, ecg, c.seconds));
        return;
    }
    const std::string source = dir.File("source.cardio");
    ASSERT_TRUE(WriteSimulatedCardio(source, ecg, c.seconds));
    FileBuffer buffer;
    ASSERT_TRUE(buffer.Open(BufProxy::kViewWindowBytes, BufProxy::kViewChannels, MString::FromUtf8(source), false));
    ContourAnalyzer analyzer;
    EdfExporter exporter(buffer, analyzer);
    EdfExportSettings settings;
    settings.StartSecond = 0;
    settings.EndSecond = static_cast<int>(c.seconds) - 1;
    settings.Rate = 500;
    settings.LeadsMask = (1u << LeadII) | (1u << LeadIII);
    settings.PatientName = u"Симулятор";
    settings.RecordStartDate = 45000.5;
    const EdfExportResult result = exporter.Export(MString::FromUtf8(path), settings, {});
    ASSERT_EQ(result.Status, EdfExportStatus::Done) << result.Message.ToUtf8();
}

TEST_P(CommandLineOpen, OpensTheRecordAndShowsItWhereTheWindowWould)
{
    const OpenCase &c = GetParam();
    const std::string path = dir.File(c.file);
    MakeRecord(dir, c, path);
    if (HasFatalFailure())
        return;
    // What the program's entry makes of `corvanta "PATH"`: the quotes go.
    const std::string quoted = "\"" + path + "\"";
    const char *argv[] = {"corvanta", quoted.c_str()};
    Start(CommandLineFromArgs(2, argv));

    TMainForm &form = program->Form();
    AppState &state = app->State();
    EXPECT_EQ(state.WorkMode, wmFile);
    const MString recordFile = MString::FromUtf8(c.edf ? path + ".cardio" : path);
    EXPECT_EQ(state.RecordFileName, recordFile) << state.RecordFileName.ToUtf8();
    // The open action shows the record: the view buffer is the active one and holds the file.
    BufProxy &buffers = program->Live().Buffers();
    EXPECT_TRUE(buffers.ViewIsActive());
    EXPECT_NEAR(buffers.view.LastTime() - buffers.view.FirstTime(), c.seconds, 1.5);

    if (c.toCardiogram) {
        ASSERT_TRUE(RunUntil([&] { return form.ActivePage() == Page::GraphTS; }))
            << "the refresh did not take the record to the cardiogram page";
        EXPECT_TRUE(form.IsTabVisible(Page::AnalyzeTS));
        EXPECT_TRUE(form.IsTabVisible(Page::VsrAnalyseTS));
        EXPECT_TRUE(form.Controller().CommandLine().IsEmpty());
        // The page shows the record from its beginning.
        QApplication::processEvents();
        TGraphPage &page = form.GraphPage();
        ASSERT_NE(page.View().Record(), nullptr);
        EXPECT_NEAR(page.View().Record()->LastTime(), buffers.view.LastTime(), 1e-9);
        EXPECT_LT(page.View().DisplayClock(), c.seconds / 2);
        {
            G2dGraph &graph = page.CardiogramGraph();
            MAutoLock lock(graph.Lock());
            ASSERT_GT(graph.ChannelCount(), 0);
            EXPECT_GT(graph.GetChannel(0)->PointCount(), 100) << "the record's first page is drawn";
        }
        // The date field and the page's caption show the record's date, and a record without one
        // shows none (not the day the file's dates count from).
        const QString date = form.findChild<QDateEdit *>(QStringLiteral("DateEdit"))->text().trimmed();
        const std::string caption = page.View().RecordText()->text.ToUtf8();
        EXPECT_EQ(caption.find("1899"), std::string::npos) << caption;
        if (c.year) {
            EXPECT_TRUE(date.contains(QLatin1String(c.year))) << date.toStdString();
            EXPECT_NE(caption.find(" " + date.toStdString() + " "), std::string::npos) << caption;
        } else {
            EXPECT_TRUE(date.isEmpty()) << date.toStdString();
            EXPECT_EQ(caption.rfind("Симулятор ФНЧ:", 0), 0u) << caption;
        }
        // Once there, the user may go back to the start page and stay there.
        form.SetActivePage(Page::ConnectTS);
        Refresh(form);
        EXPECT_EQ(form.ActivePage(), Page::ConnectTS);
    } else {
        Refresh(form);
        EXPECT_EQ(form.ActivePage(), Page::ConnectTS);
        EXPECT_FALSE(form.IsTabVisible(Page::AnalyzeTS));
        EXPECT_FALSE(form.Controller().CommandLine().IsEmpty());
    }
    EXPECT_EQ(state.WorkMode, wmFile);
    EXPECT_NE(LogText().find("Открываю файл " + path), std::string::npos) << LogText();
}

INSTANTIATE_TEST_SUITE_P(
    Records, CommandLineOpen,
    testing::Values(OpenCase{"cardio", "Петров 2024.cardio", 20, false, true, nullptr},
                    OpenCase{"edf", "record.edf", 20, true, true, "2023"},
                    // 10 s or less cannot be analysed: the start page keeps it.
                    OpenCase{"shortCardio", "short.cardio", 8, false, false, nullptr}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
