#pragma once
// The desktop program put together: the attachment's device shell, the live signal path, the
// recording control and the main window with its recording panel. main() makes one; tests make one too.

#include "app/application.h"
#include "app/device_shell.h"
#include "app/live_signal_path.h"
#include "app/recording_shell.h"
#include "forms/graph_ts.h"
#include "forms/live_cardiogram.h"
#include "forms/main_form.h"
#include "forms/recording_panel.h"
#include "forms/secondary_windows.h"

#include <memory>

class DesktopProgram {
public:
    DesktopProgram(Application &app, MainFormOptions options, DevProxyOptions device = {});
    ~DesktopProgram();
    DesktopProgram(const DesktopProgram &) = delete;
    DesktopProgram &operator=(const DesktopProgram &) = delete;

    TMainForm &Form() { return *form_; }
    TRecordingPanel &Panel() { return *panel_; }
    RecordingController &Recording() { return shell_.Recording(); }
    LiveSignalPath &Live() { return live_; }
    DeviceShell &Device() { return device_; }
    // The live path's view: the cardiogram page while the window exists.
    LiveViewRelay &LiveView() { return view_; }
    TSecondaryWindows &Windows() { return *windows_; }

private:
    void AttachGraphPage();
    void DetachGraphPage();

    Application &app_;
    // The live path feeds the cardiogram page through this; without a window it draws nothing.
    LiveViewRelay view_;
    // The attachment's link outlives the window, whose closing stops it.
    DeviceShell device_;
    LiveSignalPath live_;
    ActiveRecordSource activeRecord_;
    RecordingShell shell_;
    std::unique_ptr<TMainForm> form_;
    TRecordingPanel *panel_ = nullptr; // a child of the window
    std::unique_ptr<TSecondaryWindows> windows_;
};
