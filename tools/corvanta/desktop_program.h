#pragma once
// The desktop program put together: the session (the attachment's link, the live signal path, the
// recording control) and the main window with its recording panel and secondary windows. main()
// makes one; tests make one too.

#include "app/session.h"
#include "forms/graph_ts.h"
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
    Session &Running() { return session_; }
    RecordingController &Recording() { return session_.Recording(); }
    LiveSignalPath &Live() { return session_.Live(); }
    LiveViewRelay &LiveView() { return session_.LiveView(); }
    TSecondaryWindows &Windows() { return *windows_; }

private:
    void AttachGraphPage();
    void DetachGraphPage();

    Application &app_;
    Session session_;
    std::unique_ptr<TMainForm> form_;
    TRecordingPanel *panel_ = nullptr; // a child of the window
    std::unique_ptr<TSecondaryWindows> windows_;
};
