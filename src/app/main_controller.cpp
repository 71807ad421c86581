/*
 * Runs the main window: it reads stored options into the shared application state and the window's
 * menus and boxes, writes each user choice back to the settings store, and asks the session and
 * the observer to act on them. FormCreate, FormShow, the task timer's RefreshInterface ticks,
 * FormClose and FormDestroy make up the window's life, and FormShow applies the settings before it
 * acts on the command line. Page changes all go through MainPageControlChange, which can turn a
 * device session into file mode before an analysis page shows. Small menu tables keep lead, VSR
 * and delay items in step with state_.
 */
#include "app/main_controller.h"

#include "app/app_version.h"
#include "app/command_line.h"
#include "app/page_tabs.h"
#include "app/qrs_detector_choice.h"
#include "app/settings_rules.h"
#include "signal/leads.h"

#include "foundation/fileutils.h"
#include "foundation/mclock.h"

#include <array>
#include <utility>

namespace
{

// The marking-lead menu items and the leads they choose, in menu order.
constexpr std::array<std::pair<MenuItem, int>, 8> kMarkingMenu = {{
    {MenuItem::MarkingI0, LeadI0},
    {MenuItem::MarkingI, LeadI},
    {MenuItem::MarkingII, LeadII},
    {MenuItem::MarkingIII, LeadIII},
    {MenuItem::MarkingAVR, LeadAVR},
    {MenuItem::MarkingAVL, LeadAVL},
    {MenuItem::MarkingAVF, LeadAVF},
    {MenuItem::MarkingV, LeadV},
}};

// The VSR length items and the seconds each stands for; CheckVsrItem ticks the item with matching
// seconds, so a length missing from the table leaves every item unticked.
constexpr std::array<std::pair<MenuItem, int>, 4> kVsrMenu = {{
    {MenuItem::Vsr1Minute, 60},
    {MenuItem::Vsr3Minutes, 180},
    {MenuItem::Vsr5Minutes, 300},
    {MenuItem::Vsr10Minutes, 600},
}};

// The record-delay items in menu order; the index RecordDelayItem returns picks which one is
// ticked.
constexpr std::array<MenuItem, 3> kRecDelayMenu = {MenuItem::RecDelay5, MenuItem::RecDelay10,
                                                   MenuItem::RecDelay15};

// The mask bit that stands for no lead: it keeps a mask with nothing ticked non-zero.
constexpr int kLeadNone = kLeadCount;

// The six limb leads as the visible-leads box lists them first.
constexpr std::array<int, 6> kLimbLeads = {LeadI, LeadII, LeadIII, LeadAVR, LeadAVL, LeadAVF};

} // namespace

// The diagnosis editor's two callbacks route to the session: one adds a recent database under a
// label, the other refreshes the caption.
MainController::MainController(Application &app, MainWindowUi &ui, SessionControl &session, SessionObserver &observer)
    : app_(app), state_(app.State()), ui_(ui), session_(session), observer_(observer), textHost_(app), hrv_(&textHost_),
      diagnoses_(&textHost_),
      editor_(diagnoses_, textHost_,
              {[this](const MString &path, const MString &label) { session_.AddRecentDatabase(path, label); },
               [this] { session_.RefreshCaption(); }})
{
}

// The refresh and language callbacks capture this, so they are cleared to leave the application
// holding nothing that calls into a destroyed controller.
MainController::~MainController()
{
    app_.InterfaceUpdater().SetRefresh({});
    app_.Translator().SetLanguageApplied({});
}

void MainController::FormCreate()
{
    PrepareLikeWindow(app_);
    // The task timer's interface refresh runs RefreshInterface from now on; the destructor clears
    // it.
    app_.InterfaceUpdater().SetRefresh([this] { RefreshInterface(); });
    // The notifier gets the stored update host and this build's version number; RefreshInterface
    // polls it on each tick.
    updateNotifier_ =
        std::make_unique<UpdateNotifier>(app_.Settings().ReadTextSetting(SettingKey::UpdateHost), AppVersionNumber());
}

void MainController::FormShow(const ShowEnvironment &environment)
{
    ui_.ClearLogView();
    app_.Log().ClearLines();
    ui_.SetMenuVisible(MenuItem::UpdateReady, false);
    updateShown_ = false;
    // From here on, every language the translator applies runs ApplySettings again, so menus, help
    // and data bases follow the language.
    app_.Translator().SetLanguageApplied([this] { ApplySettings(); });
    Log(u"Программа запущена");

    // The fit's base size later serves as the resize bound in FormResize and
    // MainPageControlChange, and as the default for a stored window place.
    fit_ = FitWindowToWorkArea(environment.workArea, environment.windowSize.width,
                               environment.windowSize.height);
    state_.SmallDisplay = fit_.SmallDisplay;
    ui_.ApplyWindowFit(fit_);
    RestoreWindowPlace(environment.workArea);
    if (fit_.SmallDisplay)
        app_.AddLogLine(app_.Translate(u"Работаю в режиме маленького дисплея: ") + MString(fit_.BaseWidth) +
                        u"x" + MString(fit_.BaseHeight));

    Log(u"Проверяю принтер");
    // printerPresent is a callable that may be empty; an empty one counts as no printer.
    state_.PrinterPresent = environment.printerPresent && environment.printerPresent();
    Log(state_.PrinterPresent ? u"Принтер найден" : u"Принтер не установлен!");

    state_.StartCaption = environment.caption;
    // Writes a record only if a file name is already set, then resets the record fields, the
    // device stream and the view buffer.
    ClearCurrentRecord();
    ui_.SetActivePage(Page::ConnectTS);
    ui_.SetFilterKind(
        ClampFilterKind(app_.Settings().ReadIntSetting(SettingKey::FilterKind, SettingDefault::FilterKind)));
    state_.HelpMissingText = environment.helpDesignText;
    session_.FillRecentLists();
    // Settings are applied before the command line is handled, so the work mode it sets acts on
    // loaded options.
    ApplySettings();
    ui_.StartTaskTimer();
    ActOnCommandLine();
    app_.Translator().Apply(false);
    // The translator relabels the window with its design caption; the base in force is named again.
    session_.RefreshCaption();
    // Run once by hand so the start page's show actions happen and the window becomes resizable.
    MainPageControlChange();
}

// Reloads everything that depends on language or data paths, then reads each stored option into
// state_ and the menus. The data paths are rebuilt before the HRV norms and diagnosis bases load
// from the paths in state_.
void MainController::ApplySettings()
{
    SettingsStore &settings = app_.Settings();
    settings.WriteTextSetting(SettingKey::LangName, app_.Translator().LanguageName());
    ui_.ApplyInterfaceLanguage(app_.Translator().EnglishName());
    session_.ShowLinkStatusAgain();
    app_.RebuildDataPaths();
    hrv_.LoadNorms(state_.HrvNormsPath);
    diagnoses_.LoadDelivered(state_.DefaultMindDbPath, state_.UserMindDbPath);
    session_.RefreshCaption();

    ui_.SetGraphAmpl(settings.ReadIntSetting(SettingKey::GraphAmpl, SettingDefault::GraphAmpl));
    ui_.SetGraphSpeed(settings.ReadIntSetting(SettingKey::GraphSpeed, SettingDefault::GraphSpeed));
    ui_.SetGridColor(settings.ReadIntSetting(SettingKey::GraphGridColor, SettingDefault::GraphGridColor));
    ui_.SetLineColor(settings.ReadIntSetting(SettingKey::GraphLineColor, SettingDefault::GraphLineColor));

    state_.RequireStopApproval =
        settings.ReadIntSetting(SettingKey::RequireStopApproval, SettingDefault::RequireStopApproval) != 0;
    ui_.SetMenuChecked(MenuItem::RequireStopApproval, state_.RequireStopApproval);
    state_.ShowRRInsteadOfHR =
        settings.ReadIntSetting(SettingKey::RRinsteadOfHR, SettingDefault::RRinsteadOfHR) != 0;
    ui_.SetMenuChecked(MenuItem::RRInsteadOfHR, state_.ShowRRInsteadOfHR);
    state_.QrsDetector =
        QrsDetectorFromSetting(settings.ReadIntSetting(SettingKey::QrsDetector, SettingDefault::QrsDetector));
    ui_.SetMenuChecked(MenuItem::QrsStandard, state_.QrsDetector == QrsDetectorKind::Standard);
    ui_.SetMenuChecked(MenuItem::QrsPrecise, state_.QrsDetector == QrsDetectorKind::Precise);

    state_.IsHuman = settings.ReadIntSetting(SettingKey::IsHuman, SettingDefault::IsHuman) != 0;
    state_.VsrDurationSec = settings.ReadIntSetting(SettingKey::VsrDuration, SettingDefault::VsrDuration);
    // PatientKindClick updates the menus and image, writes the value back and tells the observer
    // and the HRV page.
    PatientKindClick(state_.IsHuman);
    // The normalized length sets the check mark, and VsrLengthClick writes it back, so a stored
    // length the menu lacks is replaced.
    const int vsr = NormalizeVsrDuration(state_.VsrDurationSec);
    CheckVsrItem(vsr);
    VsrLengthClick(vsr);

    state_.RecordDelaySec = settings.ReadIntSetting(SettingKey::RecDelaySec, SettingDefault::RecDelaySec);
    // The delay is kept as read; an index outside 0..2 leaves every delay item unticked.
    const int delayItem = RecordDelayItem(state_.RecordDelaySec);
    for (int i = 0; i < static_cast<int>(kRecDelayMenu.size()); ++i)
        ui_.SetMenuChecked(kRecDelayMenu[static_cast<size_t>(i)], i == delayItem);

    state_.CAMarkingLead = settings.ReadIntSetting(SettingKey::CAMarkingLead, SettingDefault::CAMarkingLead);
    // CheckMarkingLeadMenu may change CAMarkingLead to suit the chest lead; the box is filled
    // afterwards so menu and box show the same lead.
    CheckMarkingLeadMenu();
    RefillMarkingLeadBox();

    state_.RecordUserInputs =
        settings.ReadIntSetting(SettingKey::RecordUserInputs, SettingDefault::RecordUserInputs) != 0;
    ui_.SetMenuChecked(MenuItem::RecordInputs, state_.RecordUserInputs);
    state_.VisibleLeadsMask =
        settings.ReadIntSetting(SettingKey::GraphLeadsMask, SettingDefault::GraphLeadsMask);
    // RefillLeadsBox drops mask bits for leads this setup lacks and rebuilds the cardiogram view.
    RefillLeadsBox();
    observer_.RebuildFilterGraph();
    observer_.RecomputePrintPages();

    ShowHelp(HelpView::FilterHelp, state_.HelpFolder + u"Filter.rtf");
    ShowHelp(HelpView::SelectRegimHelp, state_.HelpFolder + u"02Open.rtf");
    observer_.RebuildContourPage();

}

// A help file is shown only if it exists and the view loads it; otherwise the view shows the
// translated missing-help text followed by the path. Only the regime help remembers its path in
// lastHelpPath_.
void MainController::ShowHelp(HelpView view, const MString &path)
{
    if (PathExists(path) && ui_.LoadHelpFile(view, path)) {
        if (view == HelpView::SelectRegimHelp)
            lastHelpPath_ = path;
    } else {
        ui_.SetHelpText(view, app_.Translate(state_.HelpMissingText) + path);
    }
}

void MainController::CheckVsrItem(int seconds)
{
    for (const auto &[item, itemSeconds] : kVsrMenu)
        ui_.SetMenuChecked(item, itemSeconds == seconds);
}

void MainController::CheckMarkingLeadMenu()
{
    // The V item is enabled only with a chest lead, and NormalizeMarkingLead adjusts the lead to
    // that before any item is ticked.
    ui_.SetMenuEnabled(MenuItem::MarkingV, state_.HasChestLead);
    state_.CAMarkingLead = NormalizeMarkingLead(state_.CAMarkingLead, state_.HasChestLead);
    for (const auto &[item, lead] : kMarkingMenu)
        ui_.SetMenuChecked(item, lead == state_.CAMarkingLead);
}

void MainController::RefillLeadsBox()
{
    // The box lists the six limb leads first, then V with a chest lead, then the user inputs;
    // LeadsComboBoxChange relies on this order to map positions back to leads.
    std::vector<int> leads(kLimbLeads.begin(), kLimbLeads.end());
    uint32_t mask = static_cast<uint32_t>(state_.VisibleLeadsMask);
    if (state_.HasChestLead) {
        leads.push_back(LeadV);
        // With a chest lead the AI1 and AI2 bits are cleared, and without one the V bit; the
        // trimmed mask goes back into state_ but not to the settings.
        mask &= ~(LeadMaskBit(LeadAI1) | LeadMaskBit(LeadAI2));
    } else {
        mask &= ~LeadMaskBit(LeadV);
    }
    state_.VisibleLeadsMask = static_cast<int>(mask);
    // AI1 and AI2 are listed only when aux inputs exist, while DI1 and DI2 are listed whenever
    // user inputs are recorded.
    if (state_.RecordUserInputs) {
        if (state_.HasAuxInputs) {
            leads.push_back(LeadAI1);
            leads.push_back(LeadAI2);
        }
        leads.push_back(LeadDI1);
        leads.push_back(LeadDI2);
    }
    std::vector<CheckItem> items;
    for (int lead : leads)
        items.push_back({app_.Translate(MString(LeadShortNameText(lead))), LeadMaskHas(mask, lead)});
    ui_.SetLeadsBoxItems(items);
    observer_.RebuildCardiogramView();
}

void MainController::RefillMarkingLeadBox()
{
    std::vector<CheckItem> items;
    bool any = false;
    // The V lead is skipped without a chest lead, so the list keeps seven or eight items.
    for (const auto &[item, lead] : kMarkingMenu) {
        if (lead == LeadV && !state_.HasChestLead)
            continue;
        const bool checked = lead == state_.CAMarkingLead;
        any = any || checked;
        items.push_back({app_.Translate(MString(LeadShortNameText(lead))), checked});
    }
    // When the stored lead is not in the list, the first item is ticked in the box only; state_
    // keeps its value. The list is never empty, so front() exists.
    if (!any)
        items.front().checked = true;
    ui_.SetMarkingLeadBoxItems(items);
}

void MainController::RecOptionRequireStopApprovalClick(bool checked)
{
    state_.RequireStopApproval = checked;
    app_.Settings().WriteIntSetting(SettingKey::RequireStopApproval, checked ? 1 : 0);
}

void MainController::RecordInputsClick(bool checked)
{
    state_.RecordUserInputs = checked;
    app_.Settings().WriteIntSetting(SettingKey::RecordUserInputs, checked ? 1 : 0);
    // The leads box is refilled so the input channels appear or disappear with the option.
    RefillLeadsBox();
}

void MainController::PatientKindClick(bool human)
{
    state_.IsHuman = human;
    ui_.SetMenuChecked(MenuItem::Human, human);
    ui_.SetMenuChecked(MenuItem::Animal, !human);
    ui_.ShowPatientImage(human);
    app_.Settings().WriteIntSetting(SettingKey::IsHuman, human ? 1 : 0);
    observer_.PatientKindChanged(human);
    // The HRV page is told whether it is the page shown now.
    hrv_.PatientKindChanged(human, ui_.ActivePage() == Page::VsrAnalyseTS);
}

void MainController::VsrLengthClick(int seconds)
{
    // The normalized length is what gets stored and passed to the HRV page.
    state_.VsrDurationSec = NormalizeVsrDuration(seconds);
    app_.Settings().WriteIntSetting(SettingKey::VsrDuration, state_.VsrDurationSec);
    // The page keeps its analysis until it is shown or scrolled again.
    hrv_.SetAnalysisLength(state_.VsrDurationSec);
}

void MainController::RecDelayClick(int seconds)
{
    state_.RecordDelaySec = seconds;
    app_.Settings().WriteIntSetting(SettingKey::RecDelaySec, seconds);
    // The check mark follows the delay now in use.
    const int item = RecordDelayItem(seconds);
    for (int i = 0; i < static_cast<int>(kRecDelayMenu.size()); ++i)
        ui_.SetMenuChecked(kRecDelayMenu[static_cast<size_t>(i)], i == item);
}

void MainController::RR_HR_MenuItemClick(bool checked)
{
    state_.ShowRRInsteadOfHR = checked;
    app_.Settings().WriteIntSetting(SettingKey::RRinsteadOfHR, checked ? 1 : 0);
    observer_.RebuildCardiogramView();
}

void MainController::QrsDetectorClick(QrsDetectorKind kind)
{
    state_.QrsDetector = kind;
    app_.Settings().WriteIntSetting(SettingKey::QrsDetector, static_cast<int>(kind));
    ui_.SetMenuChecked(MenuItem::QrsStandard, kind == QrsDetectorKind::Standard);
    ui_.SetMenuChecked(MenuItem::QrsPrecise, kind == QrsDetectorKind::Precise);
    observer_.RebuildCardiogramView();
}

void MainController::CAMarkingLeadMenuClick(int lead)
{
    // The lead is normalized for the chest lead before it is stored, so the setting always holds a
    // lead the menu can show.
    state_.CAMarkingLead = lead;
    CheckMarkingLeadMenu();
    RefillMarkingLeadBox();
    app_.Settings().WriteIntSetting(SettingKey::CAMarkingLead, state_.CAMarkingLead);
    observer_.RebuildContourPage();
}

// The menu item is mapped to its lead through the table; an item not in the table does nothing.
void MainController::CAMarkingLeadMenuClick(MenuItem item)
{
    for (const auto &[menuItem, lead] : kMarkingMenu)
        if (menuItem == item)
            CAMarkingLeadMenuClick(lead);
}

void MainController::CAMarkingLeadCBChange(const std::vector<CheckItem> &items)
{
    // Maps a translated name back to its lead by scanning every lead; an unknown name gives
    // kLeadNone, which matches none of the scanned leads.
    auto leadOf = [this](const MString &name) {
        for (int lead = 0; lead < kLeadCount; ++lead) {
            if (app_.Translate(MString(LeadShortNameText(lead))) == name)
                return lead;
        }
        return kLeadNone;
    };
    // Takes the first ticked item whose lead differs from the current one, that is, the newly
    // ticked one; with II current and II and aVF ticked, the choice is aVF.
    int choice = -1;
    for (const CheckItem &item : items) {
        if (item.checked && leadOf(item.text) != state_.CAMarkingLead) {
            choice = leadOf(item.text);
            break;
        }
    }
    // With no new tick (the current lead was unticked or nothing else was ticked), the lead falls
    // back to LeadI0 and the box is rebuilt.
    if (choice < 0) {
        state_.CAMarkingLead = LeadI0;
        CheckMarkingLeadMenu();
        RefillMarkingLeadBox();
    } else {
        // Unticks every other ticked item while keeping at least one; with II and aVF ticked and
        // aVF chosen, the count is 2, II is unticked and the count drops to 1.
        std::vector<CheckItem> ticks = items;
        int ticked = 0;
        for (const CheckItem &item : ticks)
            ticked += item.checked ? 1 : 0;
        for (CheckItem &item : ticks) {
            if (ticked > 1 && item.checked && leadOf(item.text) != choice) {
                item.checked = false;
                --ticked;
            }
        }
        ui_.SetMarkingLeadBoxItems(ticks);
        state_.CAMarkingLead = choice;
        CheckMarkingLeadMenu();
    }
    // Both branches store the lead and rebuild the contour page.
    app_.Settings().WriteIntSetting(SettingKey::CAMarkingLead, state_.CAMarkingLead);
    observer_.RebuildContourPage();
}

void MainController::LeadsComboBoxChange(const std::vector<CheckItem> &items)
{
    // The mask starts with the no-lead bit, so it never becomes zero even when nothing is ticked.
    uint32_t mask = LeadMaskBit(kLeadNone);
    bool anyLead = false;
    for (size_t i = 0; i < items.size(); ++i) {
        int lead = -1;
        // Positions 0 to 5 are the limb leads and position 6 is V with a chest lead; later items
        // are found by name, since AI1 and AI2 may not be listed.
        if (i < kLimbLeads.size())
            lead = kLimbLeads[i];
        else if (i == kLimbLeads.size() && state_.HasChestLead)
            lead = LeadV;
        else {
            for (int input : {LeadAI1, LeadAI2, LeadDI1, LeadDI2}) {
                if (items[i].text == app_.Translate(MString(LeadShortNameText(input))))
                    lead = input;
            }
        }
        if (lead >= 0 && items[i].checked) {
            mask |= LeadMaskBit(lead);
            anyLead = true;
        }
    }
    // With nothing ticked, the first box item, which is lead I, is ticked again and its bit is
    // added, so the box and the mask agree.
    if (!anyLead && !items.empty()) {
        std::vector<CheckItem> ticks = items;
        ticks.front().checked = true;
        ui_.SetLeadsBoxItems(ticks);
        mask |= LeadMaskBit(LeadI);
    }
    state_.VisibleLeadsMask = static_cast<int>(mask);
    observer_.RebuildCardiogramView();
    app_.Settings().WriteIntSetting(SettingKey::GraphLeadsMask, state_.VisibleLeadsMask);
}

void MainController::FilterRGClick(int kind)
{
    // Clicks are ignored unless the filter page is the active page.
    if (ui_.ActivePage() != Page::DSPTS)
        return;
    kind = ClampFilterKind(kind);
    app_.Settings().WriteIntSetting(SettingKey::FilterKind, kind);
    ui_.SetFilterKind(kind);
    // The session applies the preset to the live path.
    session_.ApplyFilterPreset(kind);
}

void MainController::FilterPresetComboBoxChange(const std::vector<bool> &ticked)
{
    // The preset box acts only in device mode.
    if (state_.WorkMode != wmDevice)
        return;
    const int current = ui_.FilterKind();
    int chosen = -1;
    // Takes the last ticked index other than the current one; with current 1 and indices 1 and 3
    // ticked, the choice is 3.
    for (int i = 0; i < static_cast<int>(ticked.size()); ++i) {
        if (ticked[static_cast<size_t>(i)] && i != current)
            chosen = i;
    }
    if (chosen < 0) {
        // Unticking the current preset leaves it in force; the box shows it again.
        ui_.SetFilterKind(current);
        return;
    }
    chosen = ClampFilterKind(chosen);
    ui_.SetFilterKind(chosen);
    app_.Settings().WriteIntSetting(SettingKey::FilterKind, chosen);
    session_.ApplyFilterPreset(chosen);
}

// Each option is stored before the view is rebuilt: the view reads its settings from the store.
void MainController::GraphAmplChange(int mmPerMv)
{
    app_.Settings().WriteIntSetting(SettingKey::GraphAmpl, mmPerMv);
    observer_.RebuildCardiogramView();
}

void MainController::GraphSpeedChange(int mmPerS)
{
    app_.Settings().WriteIntSetting(SettingKey::GraphSpeed, mmPerS);
    observer_.RebuildCardiogramView();
    observer_.RecomputePrintPages();
}

// Colors are passed as BGR integers and shown before they are stored.
void MainController::GridColorChosen(int bgr)
{
    ui_.SetGridColor(bgr);
    app_.Settings().WriteIntSetting(SettingKey::GraphGridColor, bgr);
    observer_.RebuildCardiogramView();
}

void MainController::LineColorChosen(int bgr)
{
    ui_.SetLineColor(bgr);
    app_.Settings().WriteIntSetting(SettingKey::GraphLineColor, bgr);
    observer_.RebuildCardiogramView();
}

void MainController::EditDiagnosisDbClick()
{
    ui_.SetTabVisible(Page::CAMatrixTS, true);
    ui_.SetActivePage(Page::CAMatrixTS);
    MainPageControlChange();
}

void MainController::ShowMatrixTabClick()
{
    // A second click hides the tab; otherwise the tab is shown and activated just as from the
    // diagnosis menu.
    if (ui_.IsTabVisible(Page::CAMatrixTS)) {
        ui_.SetTabVisible(Page::CAMatrixTS, false);
        return;
    }
    EditDiagnosisDbClick();
}

void MainController::AboutMenuItemClick()
{
    ui_.SetTabVisible(Page::AboutUsTS, true);
    ui_.SetActivePage(Page::AboutUsTS);
    MainPageControlChange();
}

// The record is written before the view buffer is released, so an unsaved recording is kept. The
// device stream stops only if a device is connected.
void MainController::ClearCurrentRecord()
{
    if (!state_.RecordFileName.IsEmpty())
        session_.WriteRecord(state_.RecordFileName);
    observer_.CloseHelpWindow();
    ui_.ClearRecordFields();
    state_.SaveDialogFileName = MString();
    state_.RecordFileName = MString();

    ui_.SetNextConnectVisible(false);
    ApplyTabRules(ui_, TabMoment::RecordCleared);

    state_.RecordState = rsWaiting;
    if (session_.IsDeviceConnected())
        session_.StopDeviceStream();
    session_.ReleaseViewBuffer();
    observer_.ClearLiveCardiogram();
}

void MainController::SetWorkMode(WorkModes mode)
{
    // Choosing the mode already in force does nothing.
    if (mode == state_.WorkMode)
        return;
    // The first mode set from wmNone skips clearing. Otherwise, switching to file mode while
    // connected disconnects first through the connect button's handler.
    if (state_.WorkMode != wmNone) {
        if (mode == wmFile && session_.IsDeviceConnected()) {
            session_.ConnectButtonClick();
            // Opening a file ends live work; the user is told, not left to find out.
            ui_.ShowStatusText(app_.Translate(u"Устройство отключено"));
        }
        // The record is put away under the mode it was made in: written as the recording it is,
        // or left as the file it was opened from, never started anew as a live recording.
        ClearCurrentRecord();
        state_.WorkMode = mode;
    } else {
        state_.WorkMode = mode;
    }
    // The active buffer follows the new mode, and the preset box is enabled only in device mode;
    // setting the kind again refreshes the box.
    session_.SelectActiveBuffer(mode);
    ui_.SetFilterPresetEnabled(mode == wmDevice);
    if (mode == wmDevice)
        ui_.SetFilterKind(ui_.FilterKind());
    observer_.CardiogramModeChanged(mode);
}

void MainController::ActOnCommandLine()
{
    // The command line is kept only when the action asks for it, so that TakeCommandLineRecord can
    // still read it.
    const CommandLineAction action = ParseCommandLine(commandLine_, PathExists);
    if (!action.keepCommandLine)
        commandLine_ = MString();
    switch (action.kind) {
    // A folder sets both dialogs' folders and starts device mode without connecting.
    case CommandLineAction::SaveFolder:
        state_.SaveDialogFolder = action.value;
        state_.OpenDialogFolder = action.value;
        SetWorkMode(wmDevice);
        break;
    // A file name for saving starts device mode and connects at once.
    case CommandLineAction::SaveFileName:
        state_.SaveDialogFileName = action.value;
        SetWorkMode(wmDevice);
        session_.ConnectButtonClick();
        break;
    case CommandLineAction::OpenFile:
        // File mode is set first, so the file buffer is active before the record opens.
        SetWorkMode(wmFile);
        state_.OpenDialogFileName = action.value;
        session_.OpenRecordFromDialogName();
        app_.AddLogLine(app_.Translate(u"Открываю файл ") + action.value);
        break;
    case CommandLineAction::None:
        break;
    }
}

// The command line is consumed once: a second call returns false.
bool MainController::TakeCommandLineRecord()
{
    // An EDF file is opened as its converted copy and shown the same way as a .cardio file.
    if (!CommandLineNamesRecording(commandLine_))
        return false;
    commandLine_ = MString();
    return true;
}

void MainController::ActivateSystemPage()
{
    ui_.SetTabVisible(Page::DSPTS, true);
    ui_.SetActivePage(Page::DSPTS);
    MainPageControlChange();
}

void MainController::ActivateStartPage()
{
    ui_.SetActivePage(Page::ConnectTS);
    MainPageControlChange();
}

void MainController::MainPageControlChange()
{
    const Page requested = ui_.ActivePage();
    // Asking for an analysis page in device mode writes the recording, switches to file mode,
    // opens the first recent entry and reselects the requested page. If the mode is still device
    // afterwards, the graph page is shown instead.
    if (state_.WorkMode == wmDevice && (requested == Page::AnalyzeTS || requested == Page::VsrAnalyseTS)) {
        session_.WriteRecord(state_.RecordFileName);
        const WorkModes before = state_.WorkMode;
        SetWorkMode(wmFile);
        if (state_.WorkMode == before) {
            ui_.SetActivePage(Page::GraphTS);
            return;
        }
        session_.OpenRecentFile(0);
        session_.NextConnectButtonClick();
        ui_.SetActivePage(requested);
    }

    const Page page = ui_.ActivePage();
    // Leaving the editor offers its unsaved edits for saving; coming to it shows the base in force.
    if (shownPage_ == Page::CAMatrixTS && page != Page::CAMatrixTS && !closed_)
        editor_.CAMatrixTSHide();
    if (page == Page::CAMatrixTS && shownPage_ != Page::CAMatrixTS)
        editor_.CAMatrixTSShow();
    // shownPage_ remembers the page last shown, so the hide and show actions run only on a real
    // change of page.
    shownPage_ = page;
    if (page == Page::DSPTS)
        observer_.RedrawFilterGraph();
    if (page == Page::VsrAnalyseTS)
        hrv_.PageShow();
    if (page == Page::AnalyzeTS)
        observer_.ShowContourPage();
    // Every page may be resized and maximised; a change of page leaves the window as the user
    // made it.
    if (!resizableSet_) {
        // Done once, with the fit's base size as the bound.
        ui_.SetWindowResizable(true, {fit_.BaseWidth, fit_.BaseHeight});
        resizableSet_ = true;
    }
    observer_.CloseHelpWindow();
}

WindowSize MainController::FormResize(WindowSize requested) const
{
    // Requests are clamped against the fit's base size.
    return ClampWindowSize(true, requested, {fit_.BaseWidth, fit_.BaseHeight});
}

void MainController::RestoreWindowPlace(const WorkArea &area)
{
    SettingsStore &settings = app_.Settings();
    // The place is restored only when both width and height are stored; a missing left or top
    // falls back to the fit's values.
    if (!settings.HasSetting(SettingKey::WindowWidth) || !settings.HasSetting(SettingKey::WindowHeight))
        return;
    WindowPlace stored;
    stored.left = settings.ReadIntSetting(SettingKey::WindowLeft, fit_.Left);
    stored.top = settings.ReadIntSetting(SettingKey::WindowTop, fit_.Top);
    stored.width = settings.ReadIntSetting(SettingKey::WindowWidth, fit_.BaseWidth);
    stored.height = settings.ReadIntSetting(SettingKey::WindowHeight, fit_.BaseHeight);
    stored.maximized = settings.ReadIntSetting(SettingKey::WindowMaximized, 0) != 0;
    // FitStoredPlace fits the stored place into the current work area.
    ui_.PlaceWindow(FitStoredPlace(stored, area, {fit_.BaseWidth, fit_.BaseHeight}));
}

void MainController::StoreWindowPlace()
{
    const WindowPlace place = ui_.CurrentWindowPlace();
    // A place with no positive size is not stored, so the previous place survives.
    if (place.width <= 0 || place.height <= 0)
        return;
    SettingsStore &settings = app_.Settings();
    settings.WriteIntSetting(SettingKey::WindowLeft, place.left);
    settings.WriteIntSetting(SettingKey::WindowTop, place.top);
    settings.WriteIntSetting(SettingKey::WindowWidth, place.width);
    settings.WriteIntSetting(SettingKey::WindowHeight, place.height);
    settings.WriteIntSetting(SettingKey::WindowMaximized, place.maximized ? 1 : 0);
}

void MainController::FlushLogToView(bool everything)
{
    // Either the whole log or just the lines not yet shown are moved; an empty result does
    // nothing.
    const MString moved = everything ? app_.Log().FlushAll() : app_.Log().FlushPending();
    if (moved.IsEmpty())
        return;
    ui_.AppendLogView(moved);
    // The log file is saved only when both the app data folder and the log path are set.
    if (!state_.AppDataFolder.IsEmpty() && !state_.LogFilePath.IsEmpty())
        app_.Log().SaveLines(state_.LogFilePath);
}

void MainController::RefreshInterface()
{
    // A tick of the task timer already under way when the window closed ends without it.
    if (closed_)
        return;
    // The check runs on its own thread; a tick only starts one or takes in its answer.
    if (updateNotifier_ && !updateShown_ && updateNotifier_->Tick(static_cast<int64_t>(TickMilliseconds()))) {
        updateShown_ = true;
        ui_.SetMenuVisible(MenuItem::UpdateReady, true);
    }
    // The recording is refreshed before any page draws from it.
    session_.RefreshRecording();
    if (ui_.ActivePage() == Page::GraphTS)
        observer_.RefreshCardiogramPage(session_.IsDeviceConnected());
    if (ui_.ActivePage() == Page::VsrAnalyseTS)
        hrv_.RefreshInterface();
    // The contour page is refreshed on every tick, told whether it is the active page.
    observer_.RefreshContourPage(ui_.ActivePage() == Page::AnalyzeTS);
    if (state_.WorkMode == wmDevice)
        session_.KeepDeviceLinkAlive();
    FlushLogToView(false);
    // A run that ends without its close (a crash, a killed process) keeps its settings and log.
    app_.SaveChangedSettings();
    ApplyTabRules(ui_, TabMoment::Refresh);
}

void MainController::ShowTabsByRules()
{
    ApplyTabRules(ui_, TabMoment::Refresh);
}

void MainController::UpdateReadyItemClick()
{
    // The download page address is translated before it is opened.
    if (updateNotifier_ && !updateNotifier_->DownloadPageUrl().IsEmpty())
        ui_.OpenExternalUrl(app_.Translate(updateNotifier_->DownloadPageUrl()));
}

void MainController::FormClose()
{
    // A second close does nothing.
    if (closed_)
        return;
    closed_ = true;
    // The task timer stops first; the closed_ flag covers a tick already running.
    ui_.StopTaskTimer();
    updateNotifier_.reset(); // gives up a check in progress within a fraction of a second
    StoreWindowPlace();
    ApplyTabRules(ui_, TabMoment::Closing);
    observer_.StopAboutAnimation();
    if (session_.IsDeviceConnected())
        session_.StopAndCloseDevice();
    // Closing and rsWaiting are set before the record is written.
    state_.Closing = true;
    state_.RecordState = rsWaiting;
    // The record is written before the buffer lets go of it, so a recording is never cut short.
    if (!state_.RecordFileName.IsEmpty())
        session_.WriteRecord(state_.RecordFileName);
    session_.ReleaseViewBuffer();
    ui_.HideWindow();

    Log(u"Программа закрыта");
    FlushLogToView(true); // and the log file with it
}

void MainController::FormDestroy()
{
    // Settings are saved once more when the window is destroyed.
    app_.SaveSettings();
}
