/*
 * Tests the main window's logic by building, for each run, an Application, a FakeUi and
 * RecordingHooks, wiring them to a MainController and driving it through the calls the window
 * would make: FormCreate, FormShow, page changes, option clicks, FormClose and FormDestroy. A
 * Shell owns all four pieces, so the controller's references and the clock lambda all point into
 * one heap object, and the test sets clockMs to decide which scheduled tasks fall due. Settings
 * are seeded before a run through StoreSettings and read back from the live store or the saved
 * file. Effects show up as FakeUi fields and as the ordered names RecordingHooks logged. Most
 * tests use Start, which sets the command line before FormCreate and FormShow; tests that must
 * change state between construction and FormCreate call MakeShell and run those two steps
 * themselves.
 */
#include "app/main_controller.h"

#include "fake_main_window.h"
#include "../update/test_http_server.h"
#include "tests/app/test_application.h"
#include "tests/foundation/test_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <thread>
#include <sstream>

namespace
{

namespace fs = std::filesystem;

// Reads the whole file in binary mode, so line ends come back exactly as written and the log's LF
// endings can be compared.
std::string ReadText(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Collects the key of each top-level child as UTF-8, so a test can compare exactly which settings
// a store or saved file holds, regardless of their values.
std::set<std::string> Keys(const MVarArray &tree)
{
    std::set<std::string> keys;
    for (int i = 0; i < tree.ChildCount(); ++i)
        keys.insert(tree.Child(i)->Key.AsString().ToUtf8());
    return keys;
}

// Lists item texts in box order; with onlyChecked set it keeps only the ticked ones, which is how
// tests read which leads or which marking lead a box shows as chosen.
std::vector<std::string> Texts(const std::vector<CheckItem> &items, bool onlyChecked = false)
{
    std::vector<std::string> texts;
    for (const CheckItem &item : items) {
        if (!onlyChecked || item.checked)
            texts.push_back(item.text.ToUtf8());
    }
    return texts;
}

// One run of the shell: application, fake window, hooks and the window's logic.
struct Shell {
    std::unique_ptr<Application> app;
    FakeUi ui;
    // Logs the name of each call the controller makes outside the window, in order; tests use
    // Called for presence and Position for order, and clear calls just before the step they
    // examine.
    RecordingHooks hooks;
    // Built last in MakeShell because it takes references to app, ui and hooks; keeping the Shell
    // behind a unique_ptr keeps those references and the clock lambda's pointer valid.
    std::unique_ptr<MainController> controller;
    // Milliseconds the application's clock reports; raising it makes scheduled tasks, such as the
    // interface refresh, fall due when the task manager runs.
    double clockMs = 0;
};

class MainControllerTest : public testing::Test
{
protected:
    fs::path AppData() const { return folder_ / "appdata"; }

    // The executable's file name picks the names of the settings and log files, so two names keep
    // two separate sets, as TwoExecutableNamesKeepSeparateSettings shows.
    std::unique_ptr<Shell> MakeShell(const char *executable = "/opt/corvanta/bin/corvanta")
    {
        auto shell = std::make_unique<Shell>();
        ApplicationOptions options = TestApplicationOptions(AppData().string(), (folder_ / "data").string());
        options.ExecutablePath = MString(executable);
        options.ClockMs = [s = shell.get()] { return s->clockMs; };
        shell->app = std::make_unique<Application>(std::move(options));
        // A fixed time of day makes every log line begin with the same ten-character prefix, so
        // tests can compare log text exactly.
        shell->app->Log().SetTimeText([] { return MString(u"10:00:00"); });
        // The same hooks object is passed for both hook parameters, so every outside call lands in
        // one ordered list.
        shell->controller = std::make_unique<MainController>(*shell->app, shell->ui, shell->hooks, shell->hooks);
        return shell;
    }

    // 816 by 550 is the base size on a roomy screen: FormResize never goes below it, and a
    // restored window that is too small is raised to it. The printer flag is captured by value, so
    // the lambda stays valid after this call returns.
    static MainController::ShowEnvironment Screen(WorkArea area = {0, 0, 1920, 1040}, bool printer = false)
    {
        MainController::ShowEnvironment environment;
        environment.workArea = area;
        environment.windowSize = {816, 550};
        environment.printerPresent = [printer] { return printer; };
        environment.caption = u"Corvanta";
        environment.helpDesignText = u"Здесь должна быть справочная информация.";
        return environment;
    }

    // The command line is set before FormCreate and FormShow because they read it to choose the
    // work mode.
    std::unique_ptr<Shell> Start(const MString &commandLine = MString(), WorkArea area = {0, 0, 1920, 1040})
    {
        auto shell = MakeShell();
        shell->controller->SetCommandLine(commandLine);
        shell->controller->FormCreate();
        shell->controller->FormShow(Screen(area));
        return shell;
    }

    // A settings file as an earlier run left it.
    void StoreSettings(const std::function<void(SettingsStore &)> &fill)
    {
        // The folder is created first because no run has made it yet. ASSERT_TRUE inside a void
        // helper ends only the helper, so a failed save is reported while the calling test goes
        // on.
        fs::create_directories(AppData());
        SettingsStore settings;
        fill(settings);
        ASSERT_TRUE(settings.SaveSettings(MString((AppData() / "corvanta.bin").string())));
    }

    // Reads the file as it was saved on disk rather than the live store, so it shows what a
    // refresh or FormDestroy actually wrote.
    MVarArray SavedSettings(const char *name = "corvanta.bin")
    {
        MVarArray tree;
        EXPECT_TRUE(tree.LoadFromFile(MString((AppData() / name).string())));
        return tree;
    }

    TempDir dir_;
    // dir_ is declared before folder_, so the temporary folder already exists when folder_ is
    // initialised from it.
    const fs::path folder_ = dir_.Path();
};

TEST_F(MainControllerTest, FirstStartShowsTheDefaultsAndStoresOnlyWhatItSets)
{
    // With no command line and no stored settings, only the start page is shown and the work mode
    // stays wmNone.
    auto shell = Start();
    const FakeUi &ui = shell->ui;
    EXPECT_EQ(ui.active, Page::ConnectTS);
    EXPECT_TRUE(ui.Tab(Page::ConnectTS));
    for (Page hidden : {Page::GraphTS, Page::AnalyzeTS, Page::VsrAnalyseTS, Page::CAMatrixTS, Page::DSPTS})
        EXPECT_FALSE(ui.Tab(hidden)) << static_cast<int>(hidden);
    EXPECT_TRUE(ui.humanImage);
    EXPECT_TRUE(ui.Checked(MenuItem::Human));
    EXPECT_FALSE(ui.Checked(MenuItem::Animal));
    EXPECT_EQ(ui.ampl, 10);
    EXPECT_EQ(ui.speed, 25);
    EXPECT_EQ(ui.gridColor, 16768210);
    EXPECT_EQ(ui.lineColor, 8388608);
    EXPECT_EQ(ui.filterKind, 3);
    EXPECT_EQ(Texts(ui.leadsItems, true), (std::vector<std::string>{"I", "II", "III", "aVR", "aVL", "aVF"}));
    EXPECT_EQ(ui.leadsItems.size(), 6u);
    EXPECT_TRUE(ui.Checked(MenuItem::Vsr5Minutes));
    EXPECT_TRUE(ui.Checked(MenuItem::RecDelay10));
    EXPECT_TRUE(ui.Checked(MenuItem::MarkingI0));
    EXPECT_FALSE(ui.enabled.at(MenuItem::MarkingV));
    EXPECT_EQ(Texts(ui.markingItems),
              (std::vector<std::string>{"I @ 0°", "I", "II", "III", "aVR", "aVL", "aVF"}));
    EXPECT_FALSE(ui.Checked(MenuItem::RRInsteadOfHR));
    EXPECT_FALSE(ui.Checked(MenuItem::RequireStopApproval));
    EXPECT_FALSE(ui.Checked(MenuItem::RecordInputs));
    EXPECT_FALSE(ui.visible.at(MenuItem::UpdateReady));
    EXPECT_FALSE(ui.nextConnectVisible);
    EXPECT_TRUE(ui.timerRunning);
    EXPECT_TRUE(ui.resizable);
    EXPECT_EQ(shell->app->State().WorkMode, wmNone);
    // No help files in the data folder: the design text and the path stand in.
    EXPECT_EQ(ui.helpText.at(HelpView::SelectRegimHelp),
              MString(u"Здесь должна быть справочная информация.") +
                  MString((folder_ / "data/lang/ru/Help/02Open.rtf").string()));

    // Only the three values the start itself writes are in the store; every other default stays in
    // the state alone until a handler changes it.
    EXPECT_EQ(Keys(shell->app->Settings().Tree()),
              (std::set<std::string>{"Lang_Name", "Options_IsHuman", "Options_VsrDuration"}));
    EXPECT_EQ(shell->app->Settings().ReadTextSetting(u"Lang_Name"), MString(u"Untranslated"));
    EXPECT_EQ(shell->app->Settings().ReadIntSetting(u"Options_IsHuman", -1), 1);
    EXPECT_EQ(shell->app->Settings().ReadIntSetting(u"Options_VsrDuration", -1), 300);
}

TEST_F(MainControllerTest, StoredValuesOutsideTheirSetsAreReplaced)
{
    struct Case {
        const char *name;
        std::function<void(SettingsStore &)> store;
        bool chestLead;
        std::function<void(const Shell &)> check;
    };
    // Each case stores one value that is out of range or depends on the attachment, and checks
    // what the start makes of it. 120 s is not an offered length and becomes 300, while 600 is
    // kept. Filter kind 9 is brought down to 4 and -2 up to 0. Marking lead 6 stands only when the
    // chest lead is present and otherwise becomes 11. A 7 s delay is kept even though no menu item
    // matches it.
    const Case cases[] = {
        {"VsrDuration120", [](SettingsStore &s) { s.WriteIntSetting(u"Options_VsrDuration", 120); }, false,
         [](const Shell &s) {
             EXPECT_TRUE(s.ui.Checked(MenuItem::Vsr5Minutes));
             EXPECT_FALSE(s.ui.Checked(MenuItem::Vsr1Minute));
             EXPECT_EQ(s.app->State().VsrDurationSec, 300);
             EXPECT_EQ(s.app->Settings().ReadIntSetting(u"Options_VsrDuration", -1), 300);
         }},
        {"VsrDuration600", [](SettingsStore &s) { s.WriteIntSetting(u"Options_VsrDuration", 600); }, false,
         [](const Shell &s) {
             EXPECT_TRUE(s.ui.Checked(MenuItem::Vsr10Minutes));
             EXPECT_EQ(s.app->State().VsrDurationSec, 600);
         }},
        {"FilterKind9", [](SettingsStore &s) { s.WriteIntSetting(u"Filter_Kind", 9); }, false,
         [](const Shell &s) { EXPECT_EQ(s.ui.filterKind, 4); }},
        {"FilterKindNegative", [](SettingsStore &s) { s.WriteIntSetting(u"Filter_Kind", -2); }, false,
         [](const Shell &s) { EXPECT_EQ(s.ui.filterKind, 0); }},
        {"MarkingVWithoutChest", [](SettingsStore &s) { s.WriteIntSetting(u"Options_CAMarkingLead", 6); },
         false,
         [](const Shell &s) {
             EXPECT_EQ(s.app->State().CAMarkingLead, 11);
             EXPECT_TRUE(s.ui.Checked(MenuItem::MarkingI0));
             EXPECT_FALSE(s.ui.Checked(MenuItem::MarkingV));
             EXPECT_EQ(Texts(s.ui.markingItems, true), std::vector<std::string>{"I @ 0°"});
         }},
        {"MarkingVWithChest", [](SettingsStore &s) { s.WriteIntSetting(u"Options_CAMarkingLead", 6); }, true,
         [](const Shell &s) {
             EXPECT_EQ(s.app->State().CAMarkingLead, 6);
             EXPECT_TRUE(s.ui.Checked(MenuItem::MarkingV));
             EXPECT_TRUE(s.ui.enabled.at(MenuItem::MarkingV));
             EXPECT_EQ(Texts(s.ui.markingItems, true), std::vector<std::string>{"V"});
         }},
        {"MarkingUnknown", [](SettingsStore &s) { s.WriteIntSetting(u"Options_CAMarkingLead", 3); }, true,
         [](const Shell &s) { EXPECT_TRUE(s.ui.Checked(MenuItem::MarkingI0)); }},
        {"RecDelay7", [](SettingsStore &s) { s.WriteIntSetting(u"RecDelaySec", 7); }, false,
         [](const Shell &s) {
             EXPECT_EQ(s.app->State().RecordDelaySec, 7);
             for (MenuItem item : {MenuItem::RecDelay5, MenuItem::RecDelay10, MenuItem::RecDelay15})
                 EXPECT_FALSE(s.ui.Checked(item));
         }},
        {"Animal", [](SettingsStore &s) { s.WriteIntSetting(u"Options_IsHuman", 0); }, false,
         [](const Shell &s) {
             EXPECT_FALSE(s.app->State().IsHuman);
             EXPECT_TRUE(s.ui.Checked(MenuItem::Animal));
             EXPECT_FALSE(s.ui.humanImage);
             EXPECT_TRUE(s.hooks.Called("Animal"));
         }},
        {"LeadsMaskWithoutChestDropsV",
         [](SettingsStore &s) { s.WriteIntSetting(u"Graph_LeadsMask", (1 << 7) | (1 << 6) | (1 << 2)); },
         false,
         [](const Shell &s) {
             EXPECT_EQ(s.app->State().VisibleLeadsMask, (1 << 7) | (1 << 2));
             EXPECT_EQ(Texts(s.ui.leadsItems, true), std::vector<std::string>{"I"});
         }},
        {"LeadsMaskWithChestDropsAI",
         [](SettingsStore &s) { s.WriteIntSetting(u"Graph_LeadsMask", (1 << 6) | (1 << 2) | (1 << 3)); },
         true,
         [](const Shell &s) {
             EXPECT_EQ(s.app->State().VisibleLeadsMask, 1 << 6);
             EXPECT_EQ(Texts(s.ui.leadsItems),
                       (std::vector<std::string>{"I", "II", "III", "aVR", "aVL", "aVF", "V"}));
         }},
    };
    // The app data folder is wiped before each case, so each run starts from nothing but the one
    // value its case stores.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(AppData());
        StoreSettings(c.store);
        auto shell = MakeShell();
        // The chest flag is set between construction and FormCreate because the stored marking
        // lead and leads mask are judged against the attachment during FormCreate and FormShow.
        shell->app->State().HasChestLead = c.chestLead;
        shell->controller->FormCreate();
        shell->controller->FormShow(Screen());
        c.check(*shell);
    }
}

TEST_F(MainControllerTest, TwoExecutableNamesKeepSeparateSettings)
{
    // Each run is closed and destroyed so its settings reach its own file; the first name picks
    // human and the second picks animal.
    for (const char *name : {"corvanta", "corvanta-vet"}) {
        auto shell = MakeShell((std::string("/opt/corvanta/bin/") + name).c_str());
        shell->controller->FormCreate();
        shell->controller->FormShow(Screen());
        shell->controller->PatientKindClick(std::string(name) == "corvanta");
        shell->controller->FormClose();
        shell->controller->FormDestroy();
    }
    EXPECT_EQ(SavedSettings("corvanta.bin").Find(MVariant(u"Options_IsHuman"))->Value.AsInt(), 1);
    EXPECT_EQ(SavedSettings("corvanta-vet.bin").Find(MVariant(u"Options_IsHuman"))->Value.AsInt(), 0);
    EXPECT_TRUE(fs::exists(AppData() / "corvanta.log"));
    EXPECT_TRUE(fs::exists(AppData() / "corvanta-vet.log"));

    // A fresh run under the second name reads that name's file back and comes up in animal mode.
    auto again = MakeShell("/opt/corvanta/bin/corvanta-vet");
    again->controller->FormCreate();
    again->controller->FormShow(Screen());
    EXPECT_FALSE(again->app->State().IsHuman);
}

TEST_F(MainControllerTest, CommandLineChoosesTheWorkMode)
{
    // A Cyrillic file name checks that the path survives MString and the existence check
    // unchanged; the file only needs to exist, whatever it holds.
    const fs::path recording = folder_ / "Иванов И.cardio";
    std::ofstream(recording) << "x";
    const MString recordingPath(recording.string());

    struct Case {
        const char *name;
        MString line;
        WorkModes mode;
        std::function<void(const Shell &)> check;
    };
    // Switch letters work in either case. A save folder alone sets both dialog folders and does
    // not connect. A save file name connects at once. An existing recording opens in file mode and
    // remains as the command line. A path to nothing leaves no mode and clears the line.
    const Case cases[] = {
        {"SaveFolderInCapitals", u"-SD=/Some/Folder", wmDevice,
         [](const Shell &s) {
             EXPECT_EQ(s.app->State().SaveDialogFolder, MString(u"/Some/Folder"));
             EXPECT_EQ(s.app->State().OpenDialogFolder, MString(u"/Some/Folder"));
             EXPECT_TRUE(s.controller->CommandLine().IsEmpty());
             EXPECT_FALSE(s.hooks.Called("ConnectButtonClick"));
         }},
        {"SaveFileConnects", u"-sf=Петров", wmDevice,
         [](const Shell &s) {
             EXPECT_EQ(s.app->State().SaveDialogFileName, MString(u"Петров"));
             EXPECT_TRUE(s.hooks.Called("ConnectButtonClick"));
             EXPECT_TRUE(s.controller->CommandLine().IsEmpty());
         }},
        {"ExistingRecording", recordingPath, wmFile,
         [recordingPath](const Shell &s) {
             EXPECT_EQ(s.app->State().OpenDialogFileName, recordingPath);
             EXPECT_TRUE(s.hooks.Called("OpenRecordFromDialogName"));
             EXPECT_EQ(s.controller->CommandLine(), recordingPath);
             const MString &pending = s.app->Log().PendingLog();
             EXPECT_GE(pending.Find(u"10:00:00> Открываю файл " + recordingPath), 0) << pending.ToUtf8();
         }},
        {"MissingRecording", recordingPath + u"x.cardio", wmNone,
         [](const Shell &s) {
             EXPECT_TRUE(s.controller->CommandLine().IsEmpty());
             EXPECT_FALSE(s.hooks.Called("OpenRecordFromDialogName"));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto shell = Start(c.line);
        EXPECT_EQ(shell->app->State().WorkMode, c.mode);
        // Whatever the command line, the filter preset box is enabled only in device mode.
        EXPECT_EQ(shell->ui.filterPresetEnabled, c.mode == wmDevice);
        c.check(*shell);
    }
}

TEST_F(MainControllerTest, SmallDisplayClampsTheWindowAndSaysSo)
{
    // A 640 by 480 work area is smaller than the 816 by 550 base size, so the base shrinks to the
    // work area itself and the change is logged.
    auto shell = Start(MString(), {0, 0, 640, 480});
    EXPECT_TRUE(shell->app->State().SmallDisplay);
    EXPECT_EQ(shell->ui.fit.BaseWidth, 640);
    EXPECT_EQ(shell->ui.fit.BaseHeight, 480);
    const MString &pending = shell->app->Log().PendingLog();
    EXPECT_GE(pending.Find(u"10:00:00> Работаю в режиме маленького дисплея: 640x480"), 0) << pending.ToUtf8();
    // The window may be resized, though never below the base size.
    EXPECT_EQ(shell->controller->FormResize({1000, 700}), (WindowSize{1000, 700}));
    // A request below the base is raised to it: 300 by 200 comes back as 640 by 480 here, and as
    // 816 by 550 on the roomy screen below, while 1000 by 700 passes unchanged on both.
    EXPECT_EQ(shell->controller->FormResize({300, 200}), (WindowSize{640, 480}));

    // On a full HD work area the base stays at the window size Screen gives, and nothing about a
    // small display is logged.
    auto roomy = Start();
    EXPECT_FALSE(roomy->app->State().SmallDisplay);
    EXPECT_LT(roomy->app->Log().PendingLog().Find(u"маленького"), 0);
    EXPECT_EQ(roomy->controller->FormResize({1000, 700}), (WindowSize{1000, 700}));
    EXPECT_EQ(roomy->controller->FormResize({300, 200}), (WindowSize{816, 550}));
}

TEST_F(MainControllerTest, StartLogsPrinterCheckInOrder)
{
    // Both printer answers are tried. The pending log holds the start, the check and its result in
    // that order, joined by CR LF, with no separator after the last line.
    for (bool printer : {false, true}) {
        auto shell = MakeShell();
        shell->controller->FormCreate();
        shell->controller->FormShow(Screen({0, 0, 1920, 1040}, printer));
        EXPECT_EQ(shell->app->State().PrinterPresent, printer);
        EXPECT_EQ(shell->app->Log().PendingLog(),
                  MString(u"10:00:00> Программа запущена\r\n10:00:00> Проверяю принтер\r\n10:00:00> ") +
                      (printer ? u"Принтер найден" : u"Принтер не установлен!"));
    }
}

TEST_F(MainControllerTest, LoggedTextsGoThroughTheTranslator)
{
    auto shell = MakeShell();
    // Translations are set before FormCreate, so both the start line and the marking box's item
    // texts are built from them.
    shell->app->Translator().SetTranslation(u"Программа запущена", u"Program started");
    shell->app->Translator().SetTranslation(u"I @ 0°", u"I at 0°");
    shell->controller->FormCreate();
    shell->controller->FormShow(Screen());
    // Position 0 means the translated start line is the very first text in the pending log.
    EXPECT_EQ(shell->app->Log().PendingLog().Find(u"10:00:00> Program started"), 0);
    EXPECT_EQ(shell->ui.markingItems.front().text, MString(u"I at 0°"));
}

TEST_F(MainControllerTest, RefreshKeepsTheLinkAliveOnlyInDeviceMode)
{
    auto shell = Start();
    // Calls are cleared for each mode, so each result reflects only that one refresh.
    for (const WorkModes mode : {wmNone, wmFile, wmDevice}) {
        shell->app->State().WorkMode = mode;
        shell->hooks.calls.clear();
        shell->controller->RefreshInterface();
        EXPECT_EQ(shell->hooks.Called("KeepDeviceLinkAlive"), mode == wmDevice) << mode;
    }
}

TEST_F(MainControllerTest, CloseWritesTheRecordKeepsItsFileThenLogsLastAndSavesSettings)
{
    // A log from an earlier run is put in place to show that this run's log replaces it rather
    // than adding to it.
    fs::create_directories(AppData());
    std::ofstream(AppData() / "corvanta.log") << "previous run\n";
    auto shell = Start();
    shell->controller->RefreshInterface(); // the start lines reach the on-screen log
    shell->app->State().RecordFileName = u"/records/a.cardio";
    shell->app->State().RecordState = rsRecording;
    // A recording in progress on a connected device gives the close a record to write and a link
    // to stop.
    shell->hooks.connected = true;
    shell->hooks.calls.clear();

    shell->controller->FormClose();
    EXPECT_FALSE(shell->ui.timerRunning);
    EXPECT_TRUE(shell->ui.hidden);
    EXPECT_FALSE(shell->ui.Tab(Page::AboutUsTS));
    EXPECT_TRUE(shell->app->State().Closing);
    EXPECT_EQ(shell->app->State().RecordState, rsWaiting);
    // Closing stops the device before writing the record, and releases the view buffer only after
    // the file is written.
    const int stop = shell->hooks.Position("StopAndCloseDevice");
    const int write = shell->hooks.Position("WriteRecord /records/a.cardio");
    const int release = shell->hooks.Position("ReleaseViewBuffer");
    ASSERT_GE(stop, 0);
    ASSERT_GT(write, stop);
    EXPECT_GT(release, write);

    const std::string log = ReadText(AppData() / "corvanta.log");
    EXPECT_EQ(log.find("previous run"), std::string::npos);
    // The file ends each line with a plain LF, unlike the CR LF in the pending log, and it begins
    // with the start line.
    EXPECT_EQ(log.rfind("10:00:00> Программа запущена\n", 0), 0u) << log;
    const std::string last = "10:00:00> Программа закрыта\n";
    ASSERT_GE(log.size(), last.size());
    EXPECT_EQ(log.substr(log.size() - last.size()), last);
    // Index 10 is just past the "10:00:00> " prefix, so the last on-screen line is the close
    // message itself.
    EXPECT_EQ(shell->ui.logView.back().Find(u"Программа закрыта"), 10);

    // The refresh has written the settings as they changed; the window's end writes them again.
    EXPECT_TRUE(fs::exists(AppData() / "corvanta.bin"));
    // A change made after FormClose still reaches the file, because FormDestroy writes the
    // settings again.
    shell->controller->RecOptionRequireStopApprovalClick(true);
    shell->controller->FormDestroy();
    EXPECT_EQ(Keys(SavedSettings()),
              (std::set<std::string>{"Lang_Name", "Options_IsHuman", "Options_VsrDuration",
                                     "Options_RequireStopApproval"}));

    // A second close (a signal arriving while closing) changes nothing.
    shell->hooks.calls.clear();
    shell->controller->FormClose();
    EXPECT_TRUE(shell->hooks.calls.empty());
}

TEST_F(MainControllerTest, OptionHandlersStoreAtOnce)
{
    auto shell = Start();
    MainController &c = *shell->controller;
    SettingsStore &settings = shell->app->Settings();
    struct Case {
        const char *name;
        std::function<void()> act;
        const char16_t *key;
        int stored;
    } cases[] = {
        {"RequireStopApproval", [&] { c.RecOptionRequireStopApprovalClick(true); },
         u"Options_RequireStopApproval", 1},
        {"RecordInputs", [&] { c.RecordInputsClick(true); }, u"Options_RecordUserInputs", 1},
        {"Animal", [&] { c.PatientKindClick(false); }, u"Options_IsHuman", 0},
        {"Vsr3", [&] { c.VsrLengthClick(180); }, u"Options_VsrDuration", 180},
        {"Delay15", [&] { c.RecDelayClick(15); }, u"RecDelaySec", 15},
        {"RR", [&] { c.RR_HR_MenuItemClick(true); }, u"Options_RRinsteadOfHR", 1},
        {"MarkingII", [&] { c.CAMarkingLeadMenuClick(0); }, u"Options_CAMarkingLead", 0},
        {"Ampl", [&] { c.GraphAmplChange(20); }, u"Graph_Ampl", 20},
        {"Speed", [&] { c.GraphSpeedChange(50); }, u"Graph_Speed", 50},
        {"Grid", [&] { c.GridColorChosen(0x123456); }, u"Graph_GridColor", 0x123456},
        {"Line", [&] { c.LineColorChosen(0x654321); }, u"Graph_LineColor", 0x654321},
    };
    // Each handler is checked right after it runs. The default -1 makes a key that was never
    // written fail the check instead of matching.
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        k.act();
        EXPECT_EQ(settings.ReadIntSetting(k.key, -1), k.stored);
    }
    // The handlers also change the state and the menu ticks; these are checked once, after every
    // case has run.
    const AppState &state = shell->app->State();
    EXPECT_TRUE(state.RequireStopApproval);
    EXPECT_FALSE(state.IsHuman);
    EXPECT_EQ(state.VsrDurationSec, 180);
    EXPECT_EQ(state.RecordDelaySec, 15);
    EXPECT_TRUE(shell->ui.Checked(MenuItem::RecDelay15));
    EXPECT_FALSE(shell->ui.Checked(MenuItem::RecDelay10));
    EXPECT_TRUE(state.ShowRRInsteadOfHR);
    EXPECT_EQ(state.CAMarkingLead, 0);
    EXPECT_TRUE(shell->ui.Checked(MenuItem::MarkingII));
    EXPECT_EQ(Texts(shell->ui.markingItems, true), std::vector<std::string>{"II"});
    // With the inputs recorded, the leads box offers DI1 and DI2 (AI only on attachments that have them).
    EXPECT_EQ(Texts(shell->ui.leadsItems),
              (std::vector<std::string>{"I", "II", "III", "aVR", "aVL", "aVF", "DI1", "DI2"}));
}

TEST_F(MainControllerTest, MarkingLeadBoxKeepsOneChoice)
{
    struct Case {
        const char *name;
        int current;
        std::vector<std::pair<const char16_t *, bool>> ticks;
        int chosen;
        std::vector<std::string> ticked;
    };
    // current is the marking lead before the change, ticks is the box as the user left it, and
    // chosen is the lead kept. Among ticks that were not already on, the first in box order wins:
    // in FirstNewTickWins, I @ 0° comes before II, so 11 is kept. When no new tick remains, even
    // if the current lead is still ticked, the choice falls back to 11.
    const Case cases[] = {
        {"NewTickWins", 11, {{u"I @ 0°", true}, {u"I", false}, {u"II", true}}, 0, {"II"}},
        {"FirstNewTickWins", 7, {{u"I @ 0°", true}, {u"I", true}, {u"II", true}}, 11, {"I @ 0°"}},
        {"NothingTickedFallsBack", 0, {{u"I @ 0°", false}, {u"I", false}, {u"II", false}}, 11, {"I @ 0°"}},
        {"OnlyTheCurrentTicked", 7, {{u"I @ 0°", false}, {u"I", true}}, 11, {"I @ 0°"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto shell = Start();
        // The current lead is set through the menu handler, so the state and the stored value both
        // start from it.
        shell->controller->CAMarkingLeadMenuClick(c.current);
        std::vector<CheckItem> items;
        for (const auto &[text, checked] : c.ticks)
            items.push_back({text, checked});
        shell->hooks.calls.clear();
        // Only the first items of the box are passed, not all of them.
        shell->controller->CAMarkingLeadCBChange(items);
        EXPECT_EQ(shell->app->State().CAMarkingLead, c.chosen);
        EXPECT_EQ(shell->app->Settings().ReadIntSetting(u"Options_CAMarkingLead", -1), c.chosen);
        EXPECT_EQ(Texts(shell->ui.markingItems, true), c.ticked);
    }
}

TEST_F(MainControllerTest, LeadsBoxFollowsTheAttachmentAndNeverShowsNothing)
{
    auto shell = Start();
    AppState &state = shell->app->State();
    state.HasChestLead = true;
    state.HasAuxInputs = true;
    // With both the chest lead and auxiliary inputs present, turning on input recording makes the
    // leads box offer all eleven entries.
    shell->controller->RecordInputsClick(true);
    EXPECT_EQ(Texts(shell->ui.leadsItems), (std::vector<std::string>{"I", "II", "III", "aVR", "aVL", "aVF",
                                                                     "V", "AI1", "AI2", "DI1", "DI2"}));

    std::vector<CheckItem> items = shell->ui.leadsItems;
    for (CheckItem &item : items)
        item.checked =
            item.text == MString(u"V") || item.text == MString(u"DI2") || item.text == MString(u"II");
    shell->controller->LeadsComboBoxChange(items);
    // Bit 14 is in both expected masks in this test, alongside the bits of the ticked leads.
    const int expected = (1 << 14) | (1 << 0) | (1 << 6) | (1 << 5);
    EXPECT_EQ(state.VisibleLeadsMask, expected);
    EXPECT_EQ(shell->app->Settings().ReadIntSetting(u"Graph_LeadsMask", -1), expected);

    for (CheckItem &item : items)
        item.checked = false;
    shell->controller->LeadsComboBoxChange(items);
    EXPECT_EQ(state.VisibleLeadsMask, (1 << 14) | (1 << 7));
    EXPECT_EQ(Texts(shell->ui.leadsItems, true), std::vector<std::string>{"I"});
}

TEST_F(MainControllerTest, FilterControlsActOnlyWhereAllowedAndAgree)
{
    auto shell = Start();
    MainController &c = *shell->controller;
    SettingsStore &settings = shell->app->Settings();

    c.FilterRGClick(1); // the start page is showing: ignored
    EXPECT_FALSE(settings.HasSetting(u"Filter_Kind"));
    shell->ui.active = Page::DSPTS;
    c.FilterRGClick(1);
    EXPECT_EQ(settings.ReadIntSetting(u"Filter_Kind", -1), 1);
    EXPECT_TRUE(shell->hooks.Called("ApplyFilterPreset 1"));

    c.FilterPresetComboBoxChange({false, true, false, false, true}); // not live: ignored
    EXPECT_EQ(shell->ui.filterKind, 1);
    // Only in device mode does the preset box take effect.
    c.SetWorkMode(wmDevice);
    // Against the current kind 1, items 0 and 4 are the new ticks, so 4 is chosen and stored.
    c.FilterPresetComboBoxChange({true, true, false, false, true});
    EXPECT_EQ(shell->ui.filterKind, 4); // the last newly ticked item wins
    EXPECT_EQ(settings.ReadIntSetting(u"Filter_Kind", -1), 4);
    // An all-unticked box changes nothing, and the kind stays 4.
    c.FilterPresetComboBoxChange({false, false, false, false, false});
    EXPECT_EQ(shell->ui.filterKind, 4);
    EXPECT_EQ(settings.ReadIntSetting(u"Filter_Kind", -1), 4);
}

TEST_F(MainControllerTest, EveryPageMayBeResizedAndAPageChangeLeavesTheWindowAsItWas)
{
    auto shell = Start();
    MainController &c = *shell->controller;
    FakeUi &ui = shell->ui;
    EXPECT_TRUE(ui.resizable);
    // Both window states are tried, showing that a page change keeps a maximised window maximised
    // and a normal one normal.
    for (bool maximized : {false, true}) {
        ui.maximized = maximized;
        for (Page page : {Page::GraphTS, Page::ConnectTS, Page::AnalyzeTS, Page::DSPTS, Page::CAMatrixTS}) {
            ui.active = page;
            c.MainPageControlChange();
            EXPECT_TRUE(ui.resizable) << static_cast<int>(page);
            EXPECT_EQ(ui.maximized, maximized) << static_cast<int>(page);
        }
    }
    // Passing through the system page redraws its filter graph.
    EXPECT_TRUE(shell->hooks.Called("RedrawFilterGraph"));
}

TEST_F(MainControllerTest, TheWindowComesBackWhereItWasClosedAsFarAsTheScreenAllows)
{
    struct Case {
        const char *name;
        WindowPlace closed;
        WorkArea next;
        WindowPlace expected;
    } cases[] = {
        {"same screen", {100, 50, 1200, 800, false}, {0, 0, 1920, 1040}, {100, 50, 1200, 800, false}},
        {"maximised", {10, 20, 900, 700, true}, {0, 0, 1920, 1040}, {10, 20, 900, 700, true}},
        // A smaller screen: the window shrinks onto it, never below the base size.
        {"smaller screen", {1500, 900, 1800, 1000}, {0, 0, 1280, 720}, {0, 0, 1280, 720, false}},
        {"off the screen", {-3000, 5000, 500, 300}, {0, 0, 1920, 1040}, {0, 490, 816, 550, false}},
    };
    // Off the screen, the 500 by 300 window is raised to the base 816 by 550, its left edge is
    // moved to 0 and its top to 1040 - 550 = 490, the lowest place where it still fits. On the
    // smaller screen, 1800 by 1000 shrinks to the 1280 by 720 work area at its origin.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The first shell lives in its own block, so it is closed, destroyed and gone before
            // the second one reads the saved place.
            auto first = Start();
            first->ui.place = c.closed;
            first->controller->FormClose();
            first->controller->FormDestroy();
        }
        auto second = Start(MString(), c.next);
        EXPECT_EQ(second->ui.place, c.expected);
        // Removing the settings file keeps the next case from starting with this case's window
        // place.
        std::filesystem::remove(second->app->State().SettingsFilePath.ToUtf8());
    }
}

TEST_F(MainControllerTest, AnalysisPageDuringLiveWorkSwitchesToTheSavedFile)
{
    // A lower-case save folder switch puts the shell in device mode without connecting.
    auto shell = Start(u"-sd=/x");
    shell->app->State().RecordFileName = u"/records/b.cardio";
    shell->hooks.calls.clear();
    shell->ui.active = Page::AnalyzeTS;
    shell->controller->MainPageControlChange();
    EXPECT_EQ(shell->app->State().WorkMode, wmFile);
    EXPECT_EQ(shell->ui.active, Page::AnalyzeTS);
    // Leaving live work writes the record first, as the very first outside call, then opens the
    // most recent file, and only after that moves the connect controller on.
    const int write = shell->hooks.Position("WriteRecord /records/b.cardio");
    ASSERT_EQ(write, 0);
    EXPECT_GT(shell->hooks.Position("OpenRecentFile 0"), write);
    EXPECT_GT(shell->hooks.Position("NextConnectButtonClick"), shell->hooks.Position("OpenRecentFile 0"));
}

TEST_F(MainControllerTest, ChangingModesClearsTheRecordAndDropsTheLink)
{
    auto shell = Start(u"-sd=/x");
    shell->hooks.connected = true;
    shell->app->State().RecordFileName = u"/records/c.cardio";
    shell->ui.tabs[static_cast<size_t>(Page::GraphTS)] = true;
    shell->hooks.calls.clear();
    // The count is taken after the start, so the check below sees exactly one clearing, caused by
    // the mode change.
    const int cleared = shell->ui.recordFieldsCleared;

    shell->controller->SetWorkMode(wmFile);
    EXPECT_EQ(shell->app->State().WorkMode, wmFile);
    // Dropping the link comes first, as the very first outside call.
    EXPECT_EQ(shell->hooks.Position("ConnectButtonClick"), 0);
    EXPECT_GT(shell->hooks.Position("ReleaseViewBuffer"),
              shell->hooks.Position("WriteRecord /records/c.cardio"));
    EXPECT_GT(shell->hooks.Position("ClearLiveCardiogram"), shell->hooks.Position("ReleaseViewBuffer"))
        << "the cardiogram is emptied once the record is put away";
    EXPECT_TRUE(shell->app->State().RecordFileName.IsEmpty());
    EXPECT_EQ(shell->ui.recordFieldsCleared, cleared + 1);
    EXPECT_FALSE(shell->ui.Tab(Page::GraphTS));
    EXPECT_FALSE(shell->ui.filterPresetEnabled);

    shell->hooks.calls.clear();
    shell->controller->SetWorkMode(wmFile); // the same mode: nothing happens
    EXPECT_TRUE(shell->hooks.calls.empty());
}

TEST_F(MainControllerTest, InterfaceRefreshRunsEvery500msAndMovesTheLog)
{
    auto shell = Start();
    // Both tabs are shown by hand so the refresh can set them right: the VSR tab comes to follow
    // the analysis tab, and the other about tab is hidden again.
    shell->ui.tabs[static_cast<size_t>(Page::AnalyzeTS)] = true;
    shell->ui.tabs[static_cast<size_t>(Page::NorvaleAboutTS)] = true;
    EXPECT_TRUE(shell->ui.logView.empty());

    shell->clockMs = 20; // registered at 0, first due at 10, then every 500 ms
    while (shell->app->TaskManager().RunNext()) {
    }
    // All three start lines arrive as one entry, because the refresh moves the whole pending log
    // at once and then empties it.
    ASSERT_EQ(shell->ui.logView.size(), 1u);
    EXPECT_EQ(shell->ui.logView[0].Find(u"10:00:00> Программа запущена"), 0);
    EXPECT_TRUE(shell->app->Log().PendingLog().IsEmpty());
    EXPECT_TRUE(shell->ui.Tab(Page::VsrAnalyseTS));
    EXPECT_FALSE(shell->ui.Tab(Page::NorvaleAboutTS));

    shell->app->LogTranslated(u"next");
    shell->clockMs = 400; // not due yet
    while (shell->app->TaskManager().RunNext()) {
    }
    EXPECT_EQ(shell->ui.logView.size(), 1u);
    // 600 is past the next due time of 510, so the line logged above appears as a second entry.
    shell->clockMs = 600;
    while (shell->app->TaskManager().RunNext()) {
    }
    EXPECT_EQ(shell->ui.logView.size(), 2u);
}

TEST_F(MainControllerTest, NewerVersionShowsTheMenuItemWhichOpensTheDownloadPage)
{
    // The server answers each request on a connection with a 16-byte body that matches its
    // Content-Length, until the client sends no more.
    TestHttpServer server([](TestHttpServer::Conn &c) {
        while (!c.ReadRequest().empty()) {
            if (!c.Send("HTTP/1.1 200 OK\r\nContent-Length: 16\r\n\r\nCorvanta;413;x;\n"))
                return;
        }
    });
    // The update host is stored before the start, so the update check goes to this server.
    StoreSettings([&](SettingsStore &s) { s.WriteTextSetting(u"Update_Host", MString(server.Address())); });
    auto shell = Start();
    EXPECT_FALSE(shell->ui.Visible(MenuItem::UpdateReady));

    // The check runs on its own thread; refreshes keep coming until its answer is taken in.
    for (int i = 0; i < 400 && !shell->ui.Visible(MenuItem::UpdateReady); ++i) {
        // Each round advances the clock by one refresh period and sleeps 50 ms of real time to
        // give the check's thread a turn; 400 rounds cap the wait at about 20 s.
        shell->clockMs += 500;
        while (shell->app->TaskManager().RunNext()) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(shell->ui.Visible(MenuItem::UpdateReady));
    // Repeated refreshes do not ask again: there is only one request in all.
    EXPECT_EQ(server.Requests().size(), 1u);

    // The page opened is built from the same host plus a fixed path.
    shell->controller->UpdateReadyItemClick();
    ASSERT_EQ(shell->ui.openedUrls.size(), 1u);
    EXPECT_EQ(shell->ui.openedUrls[0], "http://" + server.Address() + "/ru/usb-kardiograf/programmnoe-obespechenie/");
}

TEST_F(MainControllerTest, EditingTheDiagnosisDatabaseOpensItsPage)
{
    auto shell = Start();
    // The database page is shown and made active, and the window stays resizable.
    shell->controller->EditDiagnosisDbClick();
    EXPECT_TRUE(shell->ui.Tab(Page::CAMatrixTS));
    EXPECT_EQ(shell->ui.active, Page::CAMatrixTS);
    EXPECT_TRUE(shell->ui.resizable);
}

} // namespace

// The window's logic is the connect button controller's view: each of its steps reaches the window
// (its widgets or its observer) itself, with nothing in between that could leave one undone.
TEST_F(MainControllerTest, TheConnectButtonControllersStepsReachTheWindow)
{
    // Each step pairs one ConnectView call with the widget state or hook call it must produce; the
    // MainController is passed through its ConnectView base.
    struct Step {
        const char *name;
        std::function<void(ConnectView &)> take;
        std::function<bool(const FakeUi &, const RecordingHooks &)> shown;
    };
    // ShowSystemTab shows the tab but leaves the start page active, while ActivateSystemPage also
    // switches to it, redraws the filter graph and closes help.
    const std::vector<Step> steps = {
        {"date shown", [](ConnectView &v) { v.ShowCurrentDateTime(); },
         [](const FakeUi &ui, const RecordingHooks &) { return ui.recordDateShown == 1; }},
        {"system tab", [](ConnectView &v) { v.ShowSystemTab(); },
         [](const FakeUi &ui, const RecordingHooks &) { return ui.Tab(Page::DSPTS) && ui.active == Page::ConnectTS; }},
        {"system page", [](ConnectView &v) { v.ActivateSystemPage(); },
         [](const FakeUi &ui, const RecordingHooks &h) {
             return ui.Tab(Page::DSPTS) && ui.active == Page::DSPTS && h.Called("RedrawFilterGraph") &&
                    h.Called("CloseHelpWindow");
         }},
        {"start page", [](ConnectView &v) { v.ActivateStartPage(); },
         [](const FakeUi &ui, const RecordingHooks &h) { return ui.active == Page::ConnectTS && h.Called("CloseHelpWindow"); }},
        {"status text", [](ConnectView &v) { v.ClearViewStatusText(); },
         [](const FakeUi &, const RecordingHooks &h) { return h.Called("ClearViewStatusText"); }},
        {"geometry", [](ConnectView &v) { v.ApplyViewGeometry(); },
         [](const FakeUi &, const RecordingHooks &h) { return h.Called("ApplyViewGeometry"); }},
        {"annotations", [](ConnectView &v) { v.ClearAnnotations(); },
         [](const FakeUi &, const RecordingHooks &h) { return h.Called("ClearAnnotations"); }},
        {"link status", [](ConnectView &v) { v.ShowLinkStatus(u"Нет сигнала", false, u"Подключить"); },
         [](const FakeUi &ui, const RecordingHooks &) {
             return ui.linkStatus == MString(u"Нет сигнала") && !ui.linkOk && ui.connectCaption == MString(u"Подключить");
         }},
    };
    // Each step gets a fresh shell on the start page, with the system tab hidden, the date counter
    // at zero and no calls recorded, so its check can pass only through that step's own effect.
    for (const Step &step : steps) {
        auto shell = Start();
        shell->ui.SetActivePage(Page::ConnectTS);
        shell->ui.SetTabVisible(Page::DSPTS, false);
        shell->ui.recordDateShown = 0;
        shell->hooks.calls.clear();
        step.take(*shell->controller);
        EXPECT_TRUE(step.shown(shell->ui, shell->hooks)) << step.name;
    }
}
