#pragma once
// What a running desktop program has, apart from its window: the attachment's link, the live
// signal path with its record buffers, the record shown on the cardiogram page and the recording
// control. It is made before the window and outlives it; the window attaches to its parts and lets
// go of them before it closes.

#include "app/application.h"
#include "app/device_shell.h"
#include "app/live_signal_path.h"
#include "app/live_view_relay.h"
#include "app/recording_shell.h"

class Session {
public:
    explicit Session(Application &app, DevProxyOptions device = {});
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    Application &App() { return app_; }
    DeviceShell &Device() { return device_; }
    LiveSignalPath &Live() { return live_; }
    // The live path's view: the cardiogram page while a window is attached.
    LiveViewRelay &LiveView() { return view_; }
    // The record buffer active at each read: live, recording or viewed.
    RecordSource &ActiveRecord() { return activeRecord_; }
    // The window's hooks into the link, the recording files and the record buffers.
    RecordingShell &Shell() { return shell_; }
    RecordingController &Recording() { return shell_.Recording(); }

private:
    Application &app_;
    // The live path feeds the page through this; without a window it draws nothing.
    LiveViewRelay view_;
    // The attachment's link outlives the window, whose closing stops it.
    DeviceShell device_;
    LiveSignalPath live_;
    ActiveRecordSource activeRecord_;
    RecordingShell shell_;
};
