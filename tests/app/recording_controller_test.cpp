// The recording control with a real live path (no attachment), real record files in a temp folder
// and a window that answers as told.
#include "app/recording_controller.h"
#include "files/cardio_info.h"
#include "tests/app/fake_recording_ui.h"
#include "tests/app/test_application.h"
#include "tests/foundation/test_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace {

// Tests the recording controller end to end. A fixture builds a test application, a device with no
// ports, a live signal path, a fake window and a fake UI, and gives the controller probes that
// read the fixture's alive, contact and now fields on every call. Each test drives the controller
// through its button handlers and RefreshInterface, and feeds synthetic samples into the active
// buffer. It then checks the application state, what the fake UI was told, and the record files
// read back with ReadCardioInfo. Many transitions finish only at the next RefreshInterface, so a
// click is usually followed by a refresh.
class RecordingControllerTest : public testing::Test {
protected:
    RecordingControllerTest()
    {
        // Built first because every later member takes the application; the standalone device,
        // live path, window and controller are then made in dependency order, since the live path
        // takes the device's parts and the controller takes the live path and window.
        app = MakeTestApplication(dir.File("appdata"));
        app->State().StartCaption = u"Corvanta";
        app->State().WorkMode = wmDevice;
        app->State().HelpFolder = MString::FromUtf8(dir.File("help/"));
        DevProxyOptions device;
        // An empty port list keeps the device from finding any port, so the live path runs without
        // an attachment.
        device.portList = [] { return std::vector<std::string>{}; };
        standalone = std::make_unique<StandaloneDevice>(*app, device);
        live = std::make_unique<LiveSignalPath>(*app, view, standalone->Parts(), liveWindow);
        window = std::make_unique<FakeRecordingWindow>(app->State());
        window->dbCaption = u"CAMind";
        RecordingProbes probes;
        // The probes capture this and read the fields at each call, so a test changes the link,
        // contact or time just by assigning alive, contact or now.
        probes.linkAlive = [this] { return alive; };
        probes.contactGood = [this] { return contact; };
        probes.nowSeconds = [this] { return now; };
        // A fixed date lets tests compare the clock's start date and the date a new record gets
        // against the exact value 45000.25.
        probes.nowDate = [] { return 45000.25; };
        rec = std::make_unique<RecordingController>(*app, ui, *live, *window, probes);
    }

    AppState &State() { return app->State(); }
    FileBuffer &View() { return live->Buffers().view; }
    MString Path(const std::string &name) { return MString::FromUtf8(dir.File(name)); }

    // Samples of leads II and III into whatever buffer is active, as the processing pass stores them.
    void Feed(double from, double to, double step = 0.002)
    {
        // Times run from from up to but not including to in steps of 2 ms, e.g. Feed(0.002, 10)
        // gives about 5000 samples; both leads get the same sin(7t) values.
        std::vector<double> t, v;
        for (double x = from; x < to; x += step) {
            t.push_back(x);
            v.push_back(std::sin(x * 7));
        }
        // Samples go in chunks of at most 1000, both channels per chunk, so roughly 5000 samples
        // arrive as four full chunks and a shorter last one.
        for (size_t at = 0; at < t.size(); at += 1000) {
            const int n = static_cast<int>(std::min<size_t>(1000, t.size() - at));
            for (int channel : {0, 1})
                live->Buffers().Active().Store(v.data() + at, t.data() + at, n, channel);
        }
    }

    // Start with a file chosen in the save dialog and let one refresh do the transition's work.
    void StartRecording(const std::string &name = "rec.cardio")
    {
        // Queues the answer for the save dialog that the Rec press opens when no file is named
        // yet.
        ui.savePaths.push_back(Path(name));
        rec->PauseBtnClick(RecordButton::Rec);
        rec->RefreshInterface();
    }

    CardioInfo Info(const std::string &name)
    {
        // A file that cannot be read fails the test with the reader's reason, yet a default info
        // is still returned so the caller's checks run.
        CardioInfo info;
        MString why;
        EXPECT_TRUE(ReadCardioInfo(Path(name), info, why)) << why.ToUtf8();
        return info;
    }

    // Declared first so the temp folder exists before the application uses it and is removed only
    // after every member holding files in it is destroyed.
    TempDir dir;
    std::unique_ptr<Application> app;
    HeadlessLiveView view;
    // No page to clear or plot on: the records are checked in their buffers and files.
    struct : LiveWindow {
        // Clearing does nothing, and the filter page always reports not shown.
        void ClearLiveCardiogram() override {}
        bool FilterPageShown() const override { return false; }
    } liveWindow;
    std::unique_ptr<StandaloneDevice> standalone;
    std::unique_ptr<LiveSignalPath> live;
    FakeRecordingUi ui;
    std::unique_ptr<FakeRecordingWindow> window;
    std::unique_ptr<RecordingController> rec;
    // The link starts alive, the leads without contact, and the time at 1000, which the
    // delayed-start test counts from.
    bool alive = true;
    bool contact = false;
    int64_t now = 1000;
};

TEST_F(RecordingControllerTest, StartWithoutAFileAsksForOneAndCancellingCancels)
{
    // The patient name holds slashes and dots so the suggested file name can be checked for them.
    ui.name = u"Иванов/../etc";
    rec->PauseBtnClick(RecordButton::Rec);
    EXPECT_EQ(State().RecordState, rsWaiting);
    EXPECT_TRUE(State().RecordFileName.IsEmpty());
    ASSERT_EQ(ui.saveDialogs.size(), 1u);
    const FileDialogRequest &request = ui.saveDialogs[0];
    EXPECT_EQ(request.title, MString(u"Сохранить кардиограмму в файл"));
    EXPECT_EQ(request.filter, MString(u"Кардиограмма *.cardio|*.cardio|Все файлы *.*|*.*"));
    EXPECT_EQ(request.defaultExtension, MString(u".cardio"));
    EXPECT_TRUE(request.overwritePrompt);
    // Each slash in the name becomes an underscore, so the dots stay but lead nowhere.
    EXPECT_EQ(request.fileName, MString(u"Иванов_.._etc")) << "a name never leads into another folder";

    StartRecording();
    EXPECT_EQ(State().RecordState, rsRecording);
    EXPECT_EQ(State().RecordFileName, Path("rec.cardio"));
    EXPECT_TRUE(live->Buffers().ViewIsActive());
    // The caption joins the start caption, the database caption in brackets and the record's file
    // name.
    EXPECT_EQ(ui.caption, MString(u"Corvanta[db:CAMind] - rec.cardio"));
    EXPECT_EQ(Info("rec.cardio").Header.Version, MString(u"Cardio file v2.1"));
}

TEST_F(RecordingControllerTest, ButtonsAndStatusFollowTheState)
{
    struct Step {
        RecordButton press;
        int state;
        bool rec, pause, stop;
        const char16_t *status, *pauseCaption;
    } steps[] = {
        {RecordButton::Pause, rsWaiting, true, false, false, u"Ожидание", u"Пауза"}, // disabled: nothing starts
        {RecordButton::Rec, rsRecording, false, true, true, u"Запись 00", u"Пауза"},
        // Paused: the button offers to go on, and the recording may be ended from here.
        {RecordButton::Pause, rsPaused, false, true, true, u"Пауза", u"Продолжить"},
        {RecordButton::Stop, rsWaiting, true, false, false, u"Ожидание", u"Пауза"},
    };
    // One path is queued because only the table's single Rec press opens the save dialog.
    ui.savePaths.push_back(Path("rec.cardio"));
    for (const Step &s : steps) {
        rec->PauseBtnClick(s.press);
        rec->RefreshInterface();
        EXPECT_EQ(State().RecordState, s.state) << int(s.press);
        EXPECT_EQ(ui.rec, s.rec);
        EXPECT_EQ(ui.pause, s.pause);
        EXPECT_EQ(ui.stop, s.stop);
        // A position of 0 means the status begins with the expected text; the recording status,
        // for one, goes on after "Запись 00".
        EXPECT_EQ(ui.status.Find(MString(s.status)), 0) << ui.status.ToUtf8();
        EXPECT_EQ(ui.pauseCaption, MString(s.pauseCaption));
    }
    EXPECT_EQ(State().RecordState, rsWaiting);

    // Without a live link the panel goes and the status is empty; nothing else runs.
    alive = false;
    // With the link dead, the refresh leaves the status empty.
    rec->RefreshInterface();
    EXPECT_TRUE(ui.status.IsEmpty());
}

TEST_F(RecordingControllerTest, StopAsksWhenApprovalIsRequired)
{
    StartRecording();
    State().RequireStopApproval = true;
    // The first answer, No, leaves the recording running; the second, Yes, stops it, and both
    // presses ask.
    ui.confirmAnswers = {false, true};
    rec->PauseBtnClick(RecordButton::Stop);
    EXPECT_EQ(State().RecordState, rsRecording);
    rec->PauseBtnClick(RecordButton::Stop);
    EXPECT_EQ(State().RecordState, rsWaiting);
    ASSERT_EQ(ui.questions.size(), 2u);
    EXPECT_EQ(ui.questions[0], MString(u"Подтвердите: Действительно прервать запись?"));
}

TEST_F(RecordingControllerTest, DelayedStartCountsDownOnlyOnTheCardiogramPage)
{
    State().RecordDelaySec = 5;
    ui.savePaths.push_back(Path("rec.cardio"));
    rec->PauseBtnClick(RecordButton::RecDelayed);
    // The start time is the probe's now, 1000, plus the 5 s delay.
    EXPECT_EQ(rec->DelayedStartTime(), 1005);
    // Refreshes at times 1000 to 1004 show 5 down to 1 seconds left; after the loop now is 1005,
    // the start time.
    for (int left = 5; left >= 1; --left) {
        rec->RefreshInterface();
        EXPECT_EQ(ui.status, MString(u"Ожидание ") + MString(left));
        ++now;
    }
    // The start time has come, but on the connect page the refresh does not start the recording.
    ui.page = Page::ConnectTS;
    rec->RefreshInterface();
    EXPECT_EQ(State().RecordState, rsWaiting) << "the countdown fires only where it is seen";
    ui.page = Page::GraphTS;
    rec->RefreshInterface();
    EXPECT_EQ(State().RecordState, rsRecording);
    EXPECT_EQ(rec->DelayedStartTime(), 0);
}

TEST_F(RecordingControllerTest, PauseLeavesNoGapAndItsSamplesStayOutOfTheRecord)
{
    // The clock is put in a non-start state first so the reset done by starting can be seen.
    live->Clock().Set({12.5, 7, 1.0});
    StartRecording();
    EXPECT_EQ(live->Clock().Elapsed(), 0) << "a new recording restarts the clock";
    EXPECT_EQ(live->Clock().StartDateTime(), 45000.25);
    Feed(0.002, 10);
    rec->PauseBtnClick(RecordButton::Pause);
    rec->RefreshInterface();
    EXPECT_FALSE(live->Buffers().ViewIsActive());
    Feed(10, 30); // twenty seconds of pause go to the live buffer
    EXPECT_NEAR(View().LastTime(), 10, 0.01);

    // The clock is moved on past the pause, so a resume that kept the clock's own time would leave
    // a twenty-second hole.
    live->Clock().Set({30, 7, 45000.25});
    rec->PauseBtnClick(RecordButton::Pause);
    rec->RefreshInterface();
    EXPECT_TRUE(live->Buffers().ViewIsActive());
    // On resume the elapsed time is taken from the view buffer's last sample, about 10, not the 30
    // the clock was set to.
    const double resumed = live->Clock().Elapsed();
    EXPECT_NEAR(resumed, View().LastTime(), 1e-9) << "the clock goes on from the last stored sample";
    Feed(resumed + 0.002, resumed + 10);
    rec->PauseBtnClick(RecordButton::Stop);
    rec->RefreshInterface();

    // Twenty seconds recorded around a twenty-second pause: a hole would make it forty.
    const CardioInfo info = Info("rec.cardio");
    EXPECT_NEAR(info.LastTime - info.FirstTime, 20, 0.05);
}

TEST_F(RecordingControllerTest, StopWritesEverySampleAtTheNextRefresh)
{
    StartRecording();
    ui.name = u"Петров";
    ui.notes = u"покой";
    Feed(0.002, 12);
    rec->PauseBtnClick(RecordButton::Stop);
    // Stopping alone writes no header yet; the name is still empty.
    EXPECT_EQ(Info("rec.cardio").Header.Name, MString()) << "not before the refresh";
    rec->RefreshInterface();
    // Read by a second reader while the view buffer still holds the file open.
    const CardioInfo info = Info("rec.cardio");
    EXPECT_EQ(info.Header.Name, MString(u"Петров"));
    EXPECT_EQ(info.Header.Notes, MString(u"покой"));
    EXPECT_NEAR(info.LastTime, 12, 0.01);
    // Twelve seconds at 2 ms steps is about 6000 samples, well over 2000.
    EXPECT_GT(info.Records[0], 2000);
    EXPECT_TRUE(ui.Tab(Page::AnalyzeTS)) << "more than 10 s recorded";

    // Starting again over a record of more than 10 s asks first; No keeps it.
    rec->PauseBtnClick(RecordButton::Rec);
    // The confirmation got no Yes, so the state stays waiting and the earlier record is kept.
    EXPECT_EQ(State().RecordState, rsWaiting);
    EXPECT_EQ(ui.questions.back(), MString(u"Подтвердите: Ранее сделанная запись будет удалена. Продолжить?"));
}

TEST_F(RecordingControllerTest, LostLinkStopsAndTheRecordIsWritten)
{
    StartRecording();
    Feed(0.002, 4);
    State().RecordState = rsWaiting; // what the link watcher does
    alive = false;
    rec->RefreshInterface();
    EXPECT_NEAR(Info("rec.cardio").LastTime, 4, 0.01);
}

TEST_F(RecordingControllerTest, SaveAsDuringLiveWorkStartsTheNewFileEmpty)
{
    StartRecording("first.cardio");
    Feed(0.002, 3);
    // The second path answers the dialog that SaveAsBitBtnClick opens.
    ui.savePaths.push_back(Path("second.cardio"));
    rec->SaveAsBitBtnClick();
    EXPECT_EQ(State().RecordFileName, Path("second.cardio"));
    EXPECT_NEAR(Info("first.cardio").LastTime, 3, 0.01);
    // The new file gets no samples from the first file's three seconds.
    EXPECT_EQ(Info("second.cardio").Records[0], 0);
    EXPECT_EQ(ui.recentFiles, (std::vector<MString>{u"second.cardio", u"first.cardio"}));
}

TEST_F(RecordingControllerTest, NewRecordWritesTheOldOneAndForgetsIt)
{
    ui.name = u"Сидоров";
    StartRecording();
    Feed(0.002, 3);
    // Writes the running record with the name from the window, then clears the file name, the
    // fields and the view buffer.
    rec->NewRecordButtonClick();
    EXPECT_EQ(Info("rec.cardio").Header.Name, MString(u"Сидоров"));
    EXPECT_NEAR(Info("rec.cardio").LastTime, 3, 0.01);
    EXPECT_TRUE(State().RecordFileName.IsEmpty());
    EXPECT_EQ(State().RecordState, rsWaiting);
    EXPECT_TRUE(ui.name.IsEmpty());
    // The date field is reset to the value the date probe gives.
    EXPECT_EQ(ui.date, 45000.25);
    EXPECT_FALSE(View().IsOpen());
}

TEST_F(RecordingControllerTest, OpenAndTheRecentFiles)
{
    // Each pass records 3 s to its own file, stops, writes it on the refresh and clears for the
    // next one, so both files are in the recent list, newest first.
    for (const char *name : {"a.cardio", "b.cardio"}) {
        StartRecording(name);
        Feed(0.002, 3);
        rec->PauseBtnClick(RecordButton::Stop);
        rec->RefreshInterface();
        rec->NewRecordButtonClick();
    }
    EXPECT_EQ(ui.recentFiles, (std::vector<MString>{u"b.cardio", u"a.cardio"}));

    // Opening a.cardio moves it to the front of the recent list and selects it.
    ui.openPaths.push_back(Path("a.cardio"));
    rec->OpenButtonClick(true);
    ASSERT_EQ(ui.openDialogs.size(), 1u);
    EXPECT_EQ(ui.openDialogs[0].title, MString(u"Открыть кардиограмму из файла"));
    EXPECT_EQ(ui.openDialogs[0].filter, MString(u"Кардиограмма *.cardio, *.edf, *.hea|*.cardio;*.edf;*.hea|Все файлы *.*|*.*"));
    EXPECT_EQ(State().WorkMode, wmFile);
    EXPECT_EQ(State().RecordFileName, Path("a.cardio"));
    EXPECT_EQ(ui.recentFiles, (std::vector<MString>{u"a.cardio", u"b.cardio"}));
    EXPECT_EQ(ui.selectedFile, 0);

    // Index 1 in the list, now a then b, is b.cardio, which is opened and shown as the hint.
    rec->FilesListBoxClick(1);
    EXPECT_EQ(State().RecordFileName, Path("b.cardio"));
    EXPECT_EQ(ui.hint, Path("b.cardio"));
    EXPECT_EQ(ui.selectedFile, 1);
    const int pageChanges = window->pageChanges, tabRuleRuns = window->tabRuleRuns;
    rec->FilesListBoxDblClick();
    EXPECT_EQ(ui.page, Page::GraphTS);
    EXPECT_TRUE(ui.Tab(Page::AnalyzeTS));
    // The window's logic takes the page it was moved to, and the tabs that follow others.
    EXPECT_EQ(window->pageChanges, pageChanges + 1);
    EXPECT_GT(window->tabRuleRuns, tabRuleRuns);
    // Each record opened starts the view at its beginning, and "Далее >>" once more.
    EXPECT_EQ(ui.viewRestarts, 3);

    // Hiding index 0 removes a.cardio from the list, leaving b.cardio.
    rec->HideFileItemClick(0);
    EXPECT_EQ(ui.recentFiles, (std::vector<MString>{u"b.cardio"}));
    rec->ClearFileListItemClick();
    EXPECT_TRUE(ui.recentFiles.empty());

    // Cancelling the open dialog changes nothing.
    rec->OpenButtonClick(true);
    // No open path is queued, so the dialog returns nothing and b.cardio stays the record.
    EXPECT_EQ(State().RecordFileName, Path("b.cardio"));
}

// What opening a record brings to the window: the record's fields, or the reason it cannot be
// viewed, said to the user and in the log, with nothing named after it.
TEST_F(RecordingControllerTest, OpeningARecordFillsTheFieldsOrSaysWhyNot)
{
    ui.name = u"Петров";
    StartRecording("long.cardio");
    Feed(0.002, 3);
    rec->PauseBtnClick(RecordButton::Stop);
    rec->RefreshInterface();
    rec->NewRecordButtonClick();
    ui.name = u"Петров";
    StartRecording("short.cardio");
    Feed(0.002, 1);
    rec->PauseBtnClick(RecordButton::Stop);
    rec->RefreshInterface();
    rec->NewRecordButtonClick();
    // Eight arbitrary bytes make a file that exists but cannot be read as a record.
    WriteWholeFile(dir.File("bad.cardio"), {1, 2, 3, 4, 5, 6, 7, 8});
    ASSERT_TRUE(ui.messages.empty());

    const struct {
        const char *file;
        bool opened;
        const char16_t *said; // in the message, and with the file's name in the log; none when null
        bool named;           // the record stays named in the window
    } cases[] = {
        {"long.cardio", true, nullptr, true},
        {"short.cardio", true, u" корректный, но не содержит записи", false},
        {"bad.cardio", false, u"Неподдерживаемый формат файла!", false},
        {"none.cardio", false, nullptr, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        // Messages, the name field and the work mode are reset for each case so that only what
        // this open does is seen.
        ui.messages.clear();
        ui.name = u"";
        State().WorkMode = wmDevice;
        // The log as it stands before the open; the search below starts after its length, so only
        // new entries are found.
        const MString log = app->Log().PendingLog();
        EXPECT_EQ(rec->OpenRecord(Path(c.file)), c.opened);
        if (c.said) {
            ASSERT_EQ(ui.messages.size(), 1u);
            EXPECT_GE(ui.messages[0].Find(MString(c.said)), 0) << ui.messages[0].ToUtf8();
        } else {
            EXPECT_TRUE(ui.messages.empty());
        }
        if (c.said && !c.opened) {
            // The file's full path must appear in the part of the log written by this open.
            EXPECT_GE(app->Log().PendingLog().Find(Path(c.file), static_cast<int>(log.Length())), 0)
                << "the log names the file";
        }
        EXPECT_EQ(State().RecordFileName, c.named ? Path(c.file) : MString());
        if (c.opened) {
            EXPECT_EQ(State().WorkMode, wmFile);
            EXPECT_EQ(ui.name, MString(u"Петров"));
            EXPECT_EQ(ui.filterPreset, live->FilterPreset()) << "the preset it was recorded with";
        }
    }
}

TEST_F(RecordingControllerTest, RecentDatabasesShowTheirLabels)
{
    WriteWholeFile(dir.File("one.data"), {1});
    WriteWholeFile(dir.File("two.data"), {2});
    // An empty label adds the path alone; a non-empty one is shown after the name in brackets, and
    // the newest entry comes first.
    rec->AddRecentDatabase(Path("one.data"), u"");
    rec->AddRecentDatabase(Path("two.data"), u"кардио");
    EXPECT_EQ(ui.recentDatabases, (std::vector<MString>{u"two.data[кардио]", u"one.data"}));
    // Of the two menu items, only item 2 leads to an import, and that import is one.data.
    rec->DbOpenUserMindFileDynamicMenuItemClick(2);
    rec->DbOpenUserMindFileDynamicMenuItemClick(3);
    EXPECT_EQ(window->imported, (std::vector<MString>{Path("one.data")}));
}

TEST_F(RecordingControllerTest, StartPageGuidesThroughTheSteps)
{
    struct Case {
        WorkModes mode;
        bool alive, named, contact;
        const char *help;
        bool group, next;
    } cases[] = {
        {wmDevice, false, false, false, "02Open.rtf", false, false},
        {wmDevice, true, false, false, "03Save.rtf", true, false},
        {wmDevice, true, true, false, "04Leads.rtf", true, true},
        {wmDevice, true, true, true, "05Leads_Ok.rtf", true, true},
        {wmFile, false, false, false, "02Open.rtf", false, false},
    };
    // The connect page is where the start page's help and buttons are refreshed.
    ui.page = Page::ConnectTS;
    for (const Case &c : cases) {
        State().WorkMode = c.mode;
        alive = c.alive;
        contact = c.contact;
        State().RecordFileName = c.named ? Path("x.cardio") : MString();
        rec->RefreshInterface();
        // Each expected help path begins with the missing: mark; nothing is written under the help
        // folder.
        EXPECT_EQ(ui.helpPath, MString::FromUtf8("missing:" + dir.File("help/") + c.help)) << c.help;
        EXPECT_EQ(ui.saveGroup, c.group) << c.help;
        EXPECT_EQ(ui.saveButton, !c.named) << c.help;
        EXPECT_EQ(ui.newRecordButton, c.mode == wmDevice && c.named) << c.help;
        // The next button is checked only for live device work, where the table gives it a defined
        // value.
        if (c.mode == wmDevice && c.alive) {
            EXPECT_EQ(ui.nextConnect, c.next) << c.help;
        }
    }
}

} // namespace

namespace {

// Counts the texts that contain part at least once, not how many times it occurs.
int Count(const std::vector<MString> &texts, const MString &part)
{
    int n = 0;
    for (const MString &text : texts)
        n += text.Find(part) >= 0 ? 1 : 0;
    return n;
}

bool Unfinished(const CardioInfo &info)
{
    // A header without the mark, or with the mark set to 0, counts as finished.
    const MVarArray *mark = info.Header.Extra.Find(MVariant(kCardioUnfinishedKey));
    return mark && mark->Value.AsInt() != 0;
}

// The file as a killed program leaves it, taken while the recording runs: it opens with what the
// last flush put there, says once that it was left so, and saving completes its header and changes
// nothing else.
TEST_F(RecordingControllerTest, AFileAKilledRecordingLeftSaysSoAndSavingCompletesIt)
{
    StartRecording();
    // Starting writes a header that already marks the recording as under way.
    EXPECT_TRUE(Unfinished(Info("rec.cardio"))) << "the header says the recording is under way";
    Feed(0, 5);
    // The copy taken after this flush is the file exactly as a killed program would leave it, with
    // 5 s of samples.
    ASSERT_TRUE(View().Flush(FileBuffer::FlushTo::System)); // as the processing pass does
    std::filesystem::copy_file(dir.File("rec.cardio"), dir.File("killed.cardio"));
    const std::vector<uint8_t> killed = ReadWholeFile(dir.File("killed.cardio"));
    Feed(5, 6);
    rec->PauseBtnClick(RecordButton::Stop);
    rec->RefreshInterface();
    EXPECT_FALSE(Unfinished(Info("rec.cardio"))) << "a stopped recording is whole";
    EXPECT_NEAR(Info("rec.cardio").LastTime, 6, 0.01);
    // A normal start and stop puts nothing in the status bar.
    EXPECT_TRUE(ui.statusBar.empty());

    const MString said = u"Запись в этот файл прервалась";
    // Opening the killed copy says once that its recording broke off, both in the status bar and
    // in the log.
    ASSERT_TRUE(rec->OpenRecord(Path("killed.cardio")));
    EXPECT_EQ(Count(ui.statusBar, said), 1);
    EXPECT_GE(app->Log().PendingLog().Find(said), 0);
    EXPECT_NEAR(View().LastTime(), 5, 0.01) << "every sample of the last flush";
    rec->RefreshInterface();
    EXPECT_EQ(Count(ui.statusBar, said), 1) << "said once";

    // Saving rewrites the killed copy with a completed header.
    rec->SaveBitBtnClick();
    const std::vector<uint8_t> saved = ReadWholeFile(dir.File("killed.cardio"));
    ASSERT_EQ(saved.size(), killed.size());
    // The first three bytes, read low byte first, plus 4 give the offset from which the two files
    // are compared.
    const size_t records = 4 + (static_cast<size_t>(killed[0]) | static_cast<size_t>(killed[1]) << 8 |
                                static_cast<size_t>(killed[2]) << 16);
    EXPECT_TRUE(std::equal(killed.begin() + static_cast<long>(records), killed.end(),
                           saved.begin() + static_cast<long>(records)))
        << "the samples stay as they were";
    // The files still differ, in the bytes before that offset.
    EXPECT_NE(killed, saved);
    EXPECT_FALSE(Unfinished(Info("killed.cardio")));
    ASSERT_TRUE(rec->OpenRecord(Path("killed.cardio")));
    EXPECT_EQ(Count(ui.statusBar, said), 1) << "a completed file says nothing";
}

// Samples the link's inputs had to let go (the signal path held up beyond their growth) are
// counted in the log and the status bar as they happen.
TEST_F(RecordingControllerTest, SamplesTheInputsDroppedAreSaid)
{
    TimeInterpolator &ii = live->Resamplers().input[LeadII];
    // Appends 250 samples past the input growth limit with nothing taking them, so 250 are
    // dropped.
    for (int i = 0; i < AcquisitionResamplers::kInputGrowthLimit + 250; ++i)
        ii.Append(i * 1e-4, 0, false);
    rec->RefreshInterface();
    const MString said = u"Программа не успевала обрабатывать отсчёты, потеряно: 250";
    ASSERT_EQ(Count(ui.statusBar, said), 1);
    EXPECT_GE(app->Log().PendingLog().Find(said), 0);
    // A second refresh with no new drops adds nothing to the status bar.
    rec->RefreshInterface();
    EXPECT_EQ(ui.statusBar.size(), 1u) << "nothing new, nothing said";
    // One more sample over the limit is reported as a count of 1, not added to the earlier 250.
    ii.Append(100, 0, false);
    rec->RefreshInterface();
    EXPECT_EQ(Count(ui.statusBar, MString(u"потеряно: 1")), 1);
}

} // namespace
