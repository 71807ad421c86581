#pragma once
// What a running desktop program has, apart from its window: the attachment's link (the device
// controller with the input resamplers and the acquisition clock it feeds, the stream task), the
// live signal path with its record buffers, the record shown on the cardiogram page and the
// recording control. It is made before the window and outlives it. Attaching the window's logic
// makes the connect button's controller (whose view that logic is), the link watcher and the
// recording control; the window lets go of them before it closes.
//
//   Session session(app);
//   TMainForm form(app, session, options);
//   session.AttachWindow(form.Controller(), recordingPanel);

#include "app/application.h"
#include "app/connect_controller.h"
#include "app/live_signal_path.h"
#include "app/live_view_relay.h"
#include "app/recording_controller.h"
#include "app/session_control.h"
#include "device/dev_proxy.h"
#include "device/device_tasks.h"
#include "signal/dataprocessor.h"

#include <memory>

class MainController;

class Session : public SessionControl, private LiveWindow {
public:
    explicit Session(Application &app, DevProxyOptions device = {});
    ~Session() override;
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    // The window's logic answers the connect button's controller; the recording control reports to
    // the window's recording panel `ui`.
    void AttachWindow(MainController &controller, RecordingUi &ui);
    // Before the window goes: the link watcher and the connect button's controller go with it.
    void DetachWindow();

    Application &App() { return app_; }
    DevProxy &Proxy() { return *proxy_; }
    AcquisitionClock &Clock() { return clock_; }
    AcquisitionResamplers &Resamplers() { return resamplers_; }
    LiveSignalPath &Live() { return live_; }
    // The live path's view: the cardiogram page while a window is attached.
    LiveViewRelay &LiveView() { return view_; }
    // The record buffer active at each read: live, recording or viewed.
    RecordSource &ActiveRecord() { return activeRecord_; }
    // Made by AttachWindow.
    RecordingController &Recording() { return *recording_; }

    // SessionControl: the link.
    bool IsDeviceConnected() const override { return proxy_->LinkAlive(); }
    void StopDeviceStream() override;
    void StopAndCloseDevice() override;
    void ConnectButtonClick() override;
    void KeepDeviceLinkAlive() override;
    void ShowLinkStatusAgain() override;

    // SessionControl: recording files and lists.
    void WriteRecord(const MString &path) override;
    void OpenRecordFromDialogName() override;
    void OpenRecentFile(int index) override;
    void NextConnectButtonClick() override;
    void FillRecentLists() override;
    void AddRecentDatabase(const MString &path, const MString &label) override;
    void RefreshCaption() override;
    void RefreshRecording() override;

    // SessionControl: record buffers and the filters.
    void ReleaseViewBuffer() override;
    void SelectActiveBuffer(WorkModes mode) override;
    void ApplyFilterPreset(int kind) override { live_.SetFilterPreset(kind); }

private:
    // LiveWindow: the attached window's steps; without a window there is no page to clear or show.
    void ClearLiveCardiogram() override;
    bool FilterPageShown() const override;

    Application &app_;
    // The live path feeds the page through this; without a window it draws nothing.
    LiveViewRelay view_;
    // The attachment's link outlives the window, whose closing stops it.
    AcquisitionResamplers resamplers_;
    AcquisitionClock clock_;
    StoreDeviceSettings settings_;
    std::unique_ptr<DevProxy> proxy_;
    std::unique_ptr<tCh340DevHandler> streamTask_;
    LiveSignalPath live_;
    ActiveRecordSource activeRecord_;
    // Made by AttachWindow; the connect button's controller and its watcher go at DetachWindow.
    MainController *window_ = nullptr;
    std::unique_ptr<ConnectController> connect_;
    std::unique_ptr<tConnectChecker> watcher_;
    std::unique_ptr<RecordingController> recording_;
};
