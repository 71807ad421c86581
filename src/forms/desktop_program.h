#pragma once
// The desktop program put together: the attachment's device shell, the live signal path, the
// recording control and the main window with its recording panel. main() makes one; tests make one too.

#include "app/application.h"
#include "app/device_shell.h"
#include "app/live_signal_path.h"
#include "app/recording_shell.h"
#include "forms/main_form.h"
#include "forms/recording_panel.h"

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

private:
    // Until the cardiogram page draws the live signal, the display clock runs without a picture.
    HeadlessLiveView view_;
    // The attachment's link outlives the window, whose closing stops it.
    DeviceShell device_;
    LiveSignalPath live_;
    RecordingShell shell_;
    std::unique_ptr<TMainForm> form_;
    TRecordingPanel *panel_ = nullptr; // a child of the window
};
