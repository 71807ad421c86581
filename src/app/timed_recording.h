#pragma once
// A recording of a set length without a window: connect as the connect button does, start the
// converter, record through the same live path and recording control the window uses (the task
// manager driven from a loop), stop and write the record. A stop request or a lost link ends it
// early, and the file still holds every sample stored so far.

#include "app/application.h"
#include "app/connect_controller.h"
#include "app/live_signal_path.h"
#include "app/recording_controller.h"
#include "app/recording_ui.h"

#include <chrono>
#include <functional>
#include <memory>

struct TimedRecordingOptions {
    MString path;           // the record's .cardio file
    double seconds = 60;    // of the record's own time
    int filterPreset = -1;  // -1: the one in the settings
    int delaySeconds = 0;   // a delayed start when above 0
    MString name, notes;
    DevProxyOptions device;
    // Without any new sample for this long (wall time) the recording is given up.
    std::chrono::milliseconds stallPatience{30000};
    // Asked on every turn of the loop; true ends the recording early.
    std::function<bool()> stopRequested;
    // Log lines and progress, as they come.
    std::function<void(const MString &line)> report;
    // Called on every turn with the record's time so far (tests pause and resume from here).
    std::function<void(double recordSeconds)> onTurn;
};

enum class TimedRecordingEnd {
    Complete, // the set length was recorded
    Stopped,  // a stop request ended it early
    LinkLost, // the attachment went away
    Stalled,  // no samples came for too long
    NoDevice, // nothing answered
    NotSaved, // the file could not be made
    WriteFailed, // writing the file failed (a full disk): it holds what was written before
};

const char *TimedRecordingEndText(TimedRecordingEnd end);

class TimedRecording : private RecordingUi, private ConnectView, private RecordingWindowLogic, private LiveWindow {
public:
    TimedRecording(Application &app, TimedRecordingOptions options);
    ~TimedRecording() override;

    TimedRecordingEnd Run();

    // Valid during Run (for onTurn).
    RecordingController &Controller() { return *controller_; }
    LiveSignalPath &Live() { return *live_; }
    // Of the record written, after Run.
    double RecordedSeconds() const { return recorded_; }

private:
    void Report(const MString &line);
    void FlushLog();
    void Finish();

    // RecordingUi
    void ShowMessage(const MString &text) override { Report(text); }
    bool Confirm(const MString &, const MString &) override { return true; }
    bool AskSavePath(const FileDialogRequest &, MString &path) override;
    bool AskOpenPath(const FileDialogRequest &, MString &) override { return false; }
    MString RecordName() const override { return options_.name; }
    MString RecordNotes() const override { return options_.notes; }
    void SetRecordName(const MString &) override {}
    void SetRecordNotes(const MString &) override {}
    void SetRecordDate(double) override {}
    void SetSavePanel(bool, bool, bool) override {}
    void SetRecordButtons(bool, bool, bool) override {}
    void SetViewStatusText(const MString &text) override { status_ = text; }
    // The log line that goes with it is reported already.
    void ShowStatusBarText(const MString &) override {}
    void SetPauseButtonCaption(const MString &) override {}
    void RestartViewAtBeginning() override {}
    void ShowRecentFiles(const std::vector<MString> &) override {}
    void SelectRecentFile(int) override {}
    void ShowRecentDatabases(const std::vector<MString> &) override {}
    void SetCaption(const MString &) override {}
    Page ActivePage() const override { return Page::GraphTS; }
    // Without a window there are no panels, tabs, help or markers to show.
    void RemoveVMarkers() override {}
    void SetRecordPanelVisible(bool) override {}
    void SetActivePage(Page) override {}
    void SetTabVisible(Page, bool) override {}
    bool IsTabVisible(Page) const override { return false; }
    void SetNextConnectVisible(bool) override {}
    bool LoadStartHelp(const MString &) override { return true; }
    void SetStartHelpText(const MString &) override {}
    void SetRecentFilesHint(const MString &) override {}
    void ShowRecordFilterPreset(int) override {}

    // ConnectView and RecordingWindowLogic. Without a window there are no pages, tabs, settings to
    // show or diagnosis bases: the link's steps that a window would show are left undone here.
    void SetWorkMode(WorkModes mode) override;
    bool RecordInputsChecked() const override { return app_.State().RecordUserInputs; }
    void ShowCurrentDateTime() override {}
    void ShowSystemTab() override {}
    void ActivateSystemPage() override {}
    void ActivateStartPage() override {}
    void ClearViewStatusText() override { status_ = MString(); }
    void ApplyViewGeometry() override {}
    void ClearAnnotations() override {}
    void ApplySettings() override {}
    void ShowLinkStatus(const MString &, bool, const MString &) override {}
    void MainPageControlChange() override {}
    void ShowTabsByRules() override {}
    bool TakeCommandLineRecord() override { return false; }

    // LiveWindow: the samples go to the record buffers only; there is no cardiogram or filter page.
    void ClearLiveCardiogram() override {}
    bool FilterPageShown() const override { return false; }
    MString DiagnosisDbCaption() override { return MString(); }
    void ImportDiagnosisDb(const MString &) override {}

    Application &app_;
    TimedRecordingOptions options_;
    HeadlessLiveView view_;
    std::unique_ptr<StandaloneDevice> device_;
    std::unique_ptr<LiveSignalPath> live_;
    std::unique_ptr<ConnectController> connect_;
    std::unique_ptr<RecordingController> controller_;
    MString status_;
    double recorded_ = 0;
};
