#pragma once
// The logic behind the main window's handlers: start-up, settings pushed into the controls, the
// option handlers, work modes, page changes, window sizing, the log and closing. The window only
// forwards its events here and carries out what comes back through MainWindowUi. It asks the
// running program (the session) through SessionControl, tells the window through SessionObserver,
// and is what the session's connect button controller and recording control ask of the window.

#include "app/app_text_host.h"
#include "app/application.h"
#include "app/connect_view.h"
#include "app/diagnosis_databases.h"
#include "app/diagnosis_editor_controller.h"
#include "app/hrv_controller.h"
#include "app/main_window_ui.h"
#include "app/recording_window_logic.h"
#include "app/session_control.h"
#include "app/session_observer.h"
#include "app/window_geometry.h"
#include "update/update_notifier.h"

#include <functional>
#include <memory>
#include <vector>

class MainController : public ConnectView, public RecordingWindowLogic
{
public:
    // What FormShow needs to know about the screen and the window at first show.
    struct ShowEnvironment {
        WorkArea workArea;
        WindowSize windowSize;
        std::function<bool()> printerPresent; // asked between the two printer log lines
        MString caption;
        MString helpDesignText; // the filter help's design text
    };

    MainController(Application &app, MainWindowUi &ui, SessionControl &session, SessionObserver &observer);
    ~MainController() override;
    MainController(const MainController &) = delete;
    MainController &operator=(const MainController &) = delete;

    // The process command line, quotes removed.
    void SetCommandLine(const MString &commandLine) { commandLine_ = commandLine; }
    const MString &CommandLine() const { return commandLine_; }
    // True when the command line names a recording to open; the command line is emptied then, so
    // the record it named is taken to the cardiogram page only once.
    bool TakeCommandLineRecord() override;

    void FormCreate();
    void FormShow(const ShowEnvironment &environment);
    void FormClose();
    void FormDestroy();
    WindowSize FormResize(WindowSize requested) const;
    void MainPageControlChange() override;

    void ApplySettings() override;
    void ClearCurrentRecord();
    void SetWorkMode(WorkModes mode) override;
    void ActOnCommandLine();
    // The part of the interface refresh that exists so far: the keepalive, the log flush and the
    // tab rules.
    void RefreshInterface();
    // The tabs that follow others, and those never shown, set by the page table's rules.
    void ShowTabsByRules() override;

    // Option handlers; each stores its setting at once.
    void RecOptionRequireStopApprovalClick(bool checked);
    void RecordInputsClick(bool checked);
    void PatientKindClick(bool human);
    void VsrLengthClick(int seconds);
    void RecDelayClick(int seconds);
    void RR_HR_MenuItemClick(bool checked);
    void QrsDetectorClick(QrsDetectorKind kind);
    void CAMarkingLeadMenuClick(int lead);
    // The same by the menu's item (one of MenuItem::MarkingI0..MarkingV).
    void CAMarkingLeadMenuClick(MenuItem item);
    void CAMarkingLeadCBChange(const std::vector<CheckItem> &items);
    void LeadsComboBoxChange(const std::vector<CheckItem> &items);
    void FilterRGClick(int kind);
    void FilterPresetComboBoxChange(const std::vector<bool> &ticked);
    void GraphAmplChange(int mmPerMv);
    void GraphSpeedChange(int mmPerS);
    void GridColorChosen(int bgr);
    void LineColorChosen(int bgr);
    void EditDiagnosisDbClick();
    // "!" of the contour result window: the database editor's tab shown (and made active) or hidden.
    void ShowMatrixTabClick();
    // "О программе" of the help menu: the about page.
    void AboutMenuItemClick();
    // Opens the download page of the newer version (through the translator).
    void UpdateReadyItemClick();

    // ConnectView: what the connect button's controller shows through the window.
    bool RecordInputsChecked() const override { return state_.RecordUserInputs; }
    void ShowCurrentDateTime() override { ui_.ShowRecordDateNow(); }
    void ShowSystemTab() override { ui_.SetTabVisible(Page::DSPTS, true); }
    void ActivateSystemPage() override;
    void ActivateStartPage() override;
    void ClearViewStatusText() override { observer_.ClearViewStatusText(); }
    void ApplyViewGeometry() override { observer_.ApplyViewGeometry(); }
    void ClearAnnotations() override { observer_.ClearAnnotations(); }

    // The live path's steps, asked through the session.
    void ClearLiveCardiogram() { observer_.ClearLiveCardiogram(); }
    bool FilterPageShown() const { return ui_.ActivePage() == Page::DSPTS; }
    void ShowLinkStatus(const MString &label, bool ok, const MString &buttonCaption) override
    {
        ui_.ShowLinkStatus(label, ok, buttonCaption);
    }

    // RecordingWindowLogic: the diagnosis base the caption names, and one opened from the recent list.
    MString DiagnosisDbCaption() override { return diagnoses_.CaptionName(); }
    void ImportDiagnosisDb(const MString &path) override { editor_.ImportDb(path); }

    const WindowFit &Fit() const { return fit_; }
    // The HRV page's logic, with the norms ApplySettings loads.
    HrvController &Hrv() { return hrv_; }
    // The contour analysis's rule base, loaded by ApplySettings; the contour page and the editor use it.
    DiagnosisDatabases &Diagnoses() { return diagnoses_; }
    // The diagnosis database editor page's logic, also behind the menu's load and save of a base.
    DiagnosisEditorController &DiagnosisEditor() { return editor_; }

private:
    void Log(const MString &text) { app_.LogTranslated(text); }
    void FlushLogToView(bool everything);
    void CheckVsrItem(int seconds);
    void CheckMarkingLeadMenu();
    void RefillLeadsBox();
    void RefillMarkingLeadBox();
    void ShowHelp(HelpView view, const MString &path);
    // The window's place from the last run, fitted to this screen; none stored: the centred fit.
    void RestoreWindowPlace(const WorkArea &area);
    void StoreWindowPlace();

    Application &app_;
    AppState &state_;
    MainWindowUi &ui_;
    SessionControl &session_;
    SessionObserver &observer_;
    AppTextHost textHost_;
    HrvController hrv_;
    DiagnosisDatabases diagnoses_;
    DiagnosisEditorController editor_;
    Page shownPage_ = Page::ConnectTS; // the page the last page change left shown

    MString commandLine_;
    WindowFit fit_;
    bool resizableSet_ = false;
    bool closed_ = false;
    MString lastHelpPath_;
    std::unique_ptr<UpdateNotifier> updateNotifier_;
    bool updateShown_ = false;
};
