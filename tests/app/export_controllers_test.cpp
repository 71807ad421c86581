// The export dialogs' logic over a simulated recording, with a fake dialog: the bars, the options
// kept in the settings, the refusals, and a cancelled or failed export leaving nothing behind.
#include "app/edf_export_controller.h"
#include "app/text_export_controller.h"
#include "files/cardio_open.h"
#include "files/edf_export.h"
#include "signal/filebuffer.h"
#include "signal/leads.h"
#include "tests/app/test_application.h"
#include "tests/foundation/test_files.h"
#include "tests/hrv/sim_recording.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace {

// Stands in for the export dialog. Every call is kept in the public fields below, and the test
// steers the controller through answer and onEvents.
class FakeExportDialog : public ExportDialogUi {
public:
    void ShowMessage(const MString &text) override { messages.push_back(text.ToUtf8()); }
    bool AskSavePath(const FileDialogRequest &request, MString &path) override
    {
        // The request is kept even when the dialog refuses, so a test can read the proposed name.
        // An empty answer acts as the user closing the dialog: it returns false and leaves path
        // untouched.
        lastRequest = request;
        if (answer.IsEmpty())
            return false;
        path = answer;
        return true;
    }
    void ShowProgress(int percent, const MString &) override { progress.push_back(percent); }
    void SetExportRunning(bool running) override { runningStates.push_back(running); }
    // Controllers pump events while an export runs. A test puts an action here, such as pressing
    // Cancel, to have it happen in the middle of an export.
    void ProcessPendingEvents() override
    {
        if (onEvents)
            onEvents();
    }

    MString answer;
    FileDialogRequest lastRequest;
    std::vector<std::string> messages;
    std::vector<int> progress;
    std::vector<bool> runningStates;
    std::function<void()> onEvents;
};

// Reads the whole file as bytes. A file that cannot be opened gives an empty string.
std::string Contents(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class ExportControllersTest : public testing::Test {
protected:
    // Writes a 20-second simulated recording with the inputs recorded, opens it and points source
    // at it. The EDF dialog takes its proposed name from the record file name set here, turning
    // "rec.cardio" into "rec.edf".
    void SetUp() override
    {
        app = MakeTestApplication(dir.File("appdata"));
        SimRecordingPlan plan;
        plan.seconds = 20;
        plan.inputs = true;
        ASSERT_TRUE(WriteSimRecording(dir.File("rec.cardio"), plan));
        CardioOpenResult opened;
        MString why;
        ASSERT_TRUE(OpenCardioForReading(MString::FromUtf8(dir.File("rec.cardio")), record, opened, why)) << why.ToUtf8();
        source.record = &record;
        source.patientName = u"Иванов";
        source.startDate = 45000.5;
        app->State().WorkMode = wmFile;
        app->State().RecordFileName = MString::FromUtf8(dir.File("rec.cardio"));
    }

    // No file is left under the export's name or beside it.
    void ExpectNothingWritten(const std::string &name)
    {
        EXPECT_FALSE(std::filesystem::exists(dir.File(name)));
        // The whole folder is scanned, so a leftover partial file under any name fails the check.
        for (const auto &entry : std::filesystem::directory_iterator(dir.Path()))
            EXPECT_EQ(entry.path().filename().string().find(".part"), std::string::npos) << entry.path();
    }

    // Declared first, so the folder is destroyed last, after the application and the opened
    // record.
    TempDir dir;
    std::unique_ptr<Application> app;
    FileBuffer record;
    ExportSource source;
    FakeExportDialog ui;
};

TEST_F(ExportControllersTest, EdfBarsRunOverTheRecordAndAMovedStartPushesTheEnd)
{
    EdfExportController edf(*app, ui);
    edf.FormShow(source);
    // For the 20-second record the EDF bars span seconds 1 to 18. The text dialog spans 0 to 19.
    EXPECT_EQ(edf.Range().First(), 1);
    EXPECT_EQ(edf.Range().Last(), 18);
    EXPECT_EQ(edf.Range().End(), 18);
    // With the end at 6, moving the start to 6 pushes the end to 6 + 5 = 11. From 16 the push
    // would reach 21, so it is held at the last second, 18.
    edf.EndBarChange(6);
    edf.StartBarChange(6);
    EXPECT_EQ(edf.Range().End(), 11);
    edf.StartBarChange(16);
    EXPECT_EQ(edf.Range().End(), 18); // five seconds on, but not past the record
    EXPECT_EQ(edf.Range().StartText(), MString::DurationText(16));
    // The inputs were recorded, the chest electrode was not.
    EXPECT_TRUE(edf.LeadEnabled(LeadAI1));
    EXPECT_FALSE(edf.LeadEnabled(LeadV));
}

TEST_F(ExportControllersTest, EdfRateTakesWholeNumbersClampedAndIgnoresTheRest)
{
    EdfExportController edf(*app, ui);
    const struct {
        const char16_t *typed;
        int rate;
    } cases[] = {{u"250", 250}, {u"5", 10}, {u"9999", 9999}, {u"", 9999}, {u"12a", 9999}, {u"-3", 9999}, {u"00100", 9999}};
    for (const auto &c : cases) {
        edf.RateEditChange(c.typed);
        EXPECT_EQ(edf.Rate(), c.rate) << MString(c.typed).ToUtf8();
    }
}

TEST_F(ExportControllersTest, BothDialogsRefuseWhileRecording)
{
    EdfExportController edf(*app, ui);
    TextExportController text(*app, ui);
    // Paused counts as recording for both dialogs.
    for (int state : {rsRecording, rsPaused}) {
        app->State().RecordState = state;
        EXPECT_FALSE(edf.MayOpen());
        EXPECT_FALSE(text.MayOpen());
    }
    app->State().RecordState = rsWaiting;
    EXPECT_TRUE(edf.MayOpen());
    EXPECT_TRUE(text.MayOpen());
    // Each refusal shows one message, and two states times two dialogs make four. They come in the
    // order EDF, then text. The allowed calls add no message.
    ASSERT_EQ(ui.messages.size(), 4u);
    EXPECT_EQ(ui.messages[0], MString(kEdfExportWhileRecordingText).ToUtf8());
    EXPECT_EQ(ui.messages[1], kExportWhileRecordingText);
}

TEST_F(ExportControllersTest, EdfExportProposesTheRecordsNameAndWritesTheChosenFile)
{
    EdfExportController edf(*app, ui);
    edf.FormShow(source);
    edf.StartBarChange(2);
    edf.EndBarChange(5);
    // Start 2, end 5 and 100 Hz give three one-second data records.
    edf.RateEditChange(u"100");
    ui.answer = MString::FromUtf8(dir.File("out.edf"));
    EXPECT_EQ(edf.ExportButtonClick(EdfExporter::kAllLeadsMask), ExportJob::Outcome::Done);
    EXPECT_EQ(ui.lastRequest.fileName.ToUtf8(), "rec.edf");
    EXPECT_EQ(ui.lastRequest.defaultExtension.ToUtf8(), ".edf");
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(ui.progress.back(), 100);
    EXPECT_EQ(ui.runningStates, (std::vector<bool>{true, false}));
    // Three data records of II, III, AI1, AI2, DI1, DI2 and the four derived leads at 100 Hz.
    EXPECT_EQ(std::filesystem::file_size(dir.File("out.edf")), 256u * 11 + 3u * 10 * 100 * 2);
    // No file is named "none", so this checks only that no partial file was left.
    ExpectNothingWritten("none");
}

TEST_F(ExportControllersTest, CancelledExportsLeaveTheChosenNameAsItWas)
{
    // A file already there keeps its contents; a new name is never made.
    std::ofstream(dir.File("old.edf")) << "earlier export";
    std::ofstream(dir.File("old.txt")) << "earlier text";
    EdfExportController edf(*app, ui);
    TextExportController text(*app, ui);
    edf.FormShow(source);
    text.FormShow(source);
    text.RateEditChange(u"2000");
    // Both controllers get Cancel at the first event pump, so each export stops after it has
    // begun.
    ui.onEvents = [&] {
        edf.CancelButtonClick();
        text.CancelButtonClick();
    };
    // "old" exists beforehand and "new" does not. Both must end as they began.
    for (const char *name : {"old", "new"}) {
        const std::string base = dir.File(name);
        EXPECT_EQ(edf.ExportTo(MString::FromUtf8(base + ".edf"), EdfExporter::kAllLeadsMask), ExportJob::Outcome::Cancelled);
        EXPECT_EQ(text.ExportTo(MString::FromUtf8(base + ".txt")), ExportJob::Outcome::Cancelled);
    }
    EXPECT_EQ(Contents(dir.File("old.edf")), "earlier export");
    EXPECT_EQ(Contents(dir.File("old.txt")), "earlier text");
    ExpectNothingWritten("new.edf");
    ExpectNothingWritten("new.txt");
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_FALSE(edf.Running());
}

TEST_F(ExportControllersTest, AFileThatCannotBeMadeIsReportedAndNothingIsLeft)
{
    EdfExportController edf(*app, ui);
    TextExportController text(*app, ui);
    edf.FormShow(source);
    text.FormShow(source);
    // The folder does not exist, so neither output file can be created.
    const MString missingFolder = MString::FromUtf8(dir.File("no/such/folder/out"));
    EXPECT_EQ(edf.ExportTo(missingFolder + u".edf", EdfExporter::kAllLeadsMask), ExportJob::Outcome::Failed);
    EXPECT_EQ(text.ExportTo(missingFolder + u".txt"), ExportJob::Outcome::Failed);
    ASSERT_EQ(ui.messages.size(), 2u);
    EXPECT_EQ(ui.messages[0], MString(kEdfCannotCreateText).ToUtf8());
    EXPECT_EQ(ui.messages[1], kExportCannotCreateText);
}

TEST_F(ExportControllersTest, NothingToExportIsSaidBeforeTheSaveDialog)
{
    EdfExportController edf(*app, ui);
    edf.FormShow(source);
    ui.answer = MString::FromUtf8(dir.File("x.edf"));
    // Two cases fail before the save dialog: an empty lead mask, and a start moved to the last
    // second, 18. Together they add the two messages counted below.
    EXPECT_EQ(edf.ExportButtonClick(0), ExportJob::Outcome::Failed);
    edf.StartBarChange(18);
    EXPECT_EQ(edf.ExportButtonClick(EdfExporter::kAllLeadsMask), ExportJob::Outcome::Failed);
    EXPECT_EQ(ui.messages.size(), 2u);
    EXPECT_TRUE(ui.lastRequest.defaultExtension.IsEmpty()); // never asked
    ExpectNothingWritten("x.edf");
}

TEST_F(ExportControllersTest, TextOptionsAreKeptInTheSettings)
{
    {
        TextExportController text(*app, ui);
        text.FormShow(source);
        EXPECT_EQ(text.RateText().ToUtf8(), "100");
        EXPECT_EQ(text.SeparatorText().ToUtf8(), " ");
        EXPECT_TRUE(text.Options().leadSignals);
        EXPECT_TRUE(text.Options().intervals);
        // 5000 is stored as 2000, the top of the range. The typed ";n" is shown as typed but
        // stored with "n" turned into a line break, ";\r\n".
        text.RateEditChange(u"5000");
        text.SeparatorEditChange(u";n");
        text.IntervalsCheckChange(false);
    }
    EXPECT_EQ(app->Settings().ReadIntSetting(kExportRateKey, 0), 2000);
    EXPECT_EQ(app->Settings().ReadTextSetting(kExportDelimiterKey).ToUtf8(), ";\r\n");
    EXPECT_EQ(app->Settings().ReadIntSetting(kExportIntervalsKey, 1), 0);
    // Only changed options get a key. The signals box was never touched, so no key was written for
    // it.
    EXPECT_FALSE(app->Settings().HasSetting(kExportSignalsKey));

    TextExportController again(*app, ui);
    again.FormShow(source);
    EXPECT_EQ(again.RateText().ToUtf8(), "2000");
    EXPECT_EQ(again.SeparatorText().ToUtf8(), ";n");
    EXPECT_FALSE(again.Options().intervals);
    // The text range covers the whole record, 0 to 19, unlike the EDF bars.
    EXPECT_EQ(again.Range().First(), 0);
    EXPECT_EQ(again.Range().Last(), 19);
}

TEST_F(ExportControllersTest, TextSizeEstimateFollowsTheOptions)
{
    TextExportController text(*app, ui);
    text.FormShow(source);
    const double all = text.EstimatedBytes();
    text.SignalsCheckChange(false);
    const double intervalsOnly = text.EstimatedBytes();
    text.IntervalsCheckChange(false);
    EXPECT_GT(all, intervalsOnly);
    EXPECT_GT(intervalsOnly, 0);
    // With both options off nothing would be written, so the estimate is exactly zero and is shown
    // as "0 kB".
    EXPECT_EQ(text.EstimatedBytes(), 0);
    EXPECT_EQ(text.SizeText().ToUtf8(), "0 kB");
}

} // namespace
