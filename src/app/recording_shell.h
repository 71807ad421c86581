#pragma once
// The recording side of the main window's hooks: writing and opening records, the recent lists,
// the record buffers and the periodic recording control, all through one RecordingController.
// The link's hooks go on to the device shell when one is given.

#include "app/live_signal_path.h"
#include "app/recording_controller.h"
#include "app/shell_hooks.h"

#include <memory>

class MainController;

class RecordingShell : public ShellHooks {
public:
    // device: where the link's hooks go (none: no attachment is connected).
    RecordingShell(Application &app, LiveSignalPath &live, LinkHooks *device = nullptr);
    ~RecordingShell() override;

    // Makes the controller once the window and its logic exist.
    void Attach(MainController &controller, RecordingUi &ui);
    RecordingController &Recording() { return *recording_; }

    // The link.
    bool IsDeviceConnected() const override { return device_ && device_->IsDeviceConnected(); }
    void StopDeviceStream() override;
    void StopAndCloseDevice() override;
    void ConnectButtonClick() override;
    void KeepDeviceLinkAlive() override;
    void ShowLinkStatusAgain() override;

    // Recording files and lists.
    void WriteRecord(const MString &path) override;
    void OpenRecordFromDialogName() override;
    void OpenRecentFile(int index) override;
    void NextConnectButtonClick() override;
    void FillRecentLists() override;
    void AddRecentDatabase(const MString &path, const MString &label) override;
    void RefreshCaption() override;
    void RefreshRecording() override;

    // Record buffers and the filters.
    void ReleaseViewBuffer() override;
    void SelectActiveBuffer(WorkModes mode) override;
    void ClearCardiogramGraph() override { live_.ClearCardiogram(); }
    void ApplyFilterPreset(int kind) override;

private:
    Application &app_;
    LiveSignalPath &live_;
    LinkHooks *device_;
    std::unique_ptr<RecordingController> recording_;
};
