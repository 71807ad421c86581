/*
 * Builds and owns the device side of the program and forwards calls between it and the window. The
 * constructor wires a DevProxy to the clock, input resampler and settings, a ConnectController
 * that reports back through this object's ConnectView and ConverterHooks faces, and the stream and
 * watcher tasks on the application's task manager. LinkHooks calls go to the proxy or the connect
 * controller. View and converter calls are passed to the controller, window, observer or converter
 * hooks, and each is skipped while that pointer is null: before AttachWindow, after DetachWindow,
 * or before SetConverterHooks.
 */
#include "app/device_shell.h"

#include "app/main_controller.h"
#include "app/main_window_ui.h"

#include <chrono>
#include <thread>

namespace {
using namespace std::chrono_literals;
// Closing the program: the attachment gets "stop" and a moment to take it before the port goes.
constexpr auto kStopPause = 100ms;
} // namespace

DeviceShell::DeviceShell(Application &app, DevProxyOptions options) : app_(app), settings_(app.Settings())
{
    DeviceLog log;
    // Both lambdas capture the application by reference, so the application must outlive the proxy
    // and the connect controller.
    log.addLine = [&app](const MString &line) { app.AddLogLine(line); };
    log.translate = [&app](const MString &text) { return app.Translate(text); };
    // clock_, resamplers_ and settings_ are declared before proxy_, so they exist when the proxy
    // takes them and are destroyed only after it.
    proxy_ = std::make_unique<DevProxy>(clock_, resamplers_.input, log, &settings_, std::move(options));
    ConnectView &view = *this;
    ConverterHooks &converter = *this;
    // The converter hooks passed here are this object, which forwards to converterHooks_, so a
    // converter start resets nothing until SetConverterHooks is called.
    connect_ = std::make_unique<ConnectController>(*proxy_, app.State(), view, log, &converter);
    streamTask_ = std::make_unique<tCh340DevHandler>(*proxy_, app.TaskManager());
    // The watcher takes the connect controller, so it has to be built after connect_.
    watcher_ = std::make_unique<tConnectChecker>(*proxy_, *connect_, app.TaskManager());
}

DeviceShell::~DeviceShell()
{
    // The tasks go first: neither may run against a controller that is being taken apart.
    watcher_.reset();
    streamTask_.reset();
    connect_.reset();
    // The proxy goes last because the tasks and the controller all hold references to it.
    proxy_.reset();
}

void DeviceShell::AttachWindow(MainController &controller, MainWindowUi &ui, SessionObserver &observer)
{
    controller_ = &controller;
    ui_ = &ui;
    observer_ = &observer;
}

bool DeviceShell::IsDeviceConnected() const { return proxy_->LinkAlive(); }

void DeviceShell::StopDeviceStream() { proxy_->SendByName(u"stop"); }

void DeviceShell::StopAndCloseDevice()
{
    proxy_->SendByName(u"stop");
    // This blocks the calling thread for the whole pause.
    std::this_thread::sleep_for(kStopPause);
    proxy_->CloseLink();
}

void DeviceShell::ConnectButtonClick() { connect_->ConnectButtonClick(); }

void DeviceShell::KeepDeviceLinkAlive() { connect_->SendKeepalive(); }

void DeviceShell::SetWorkMode(WorkModes mode)
{
    // Without an attached window, the mode is written straight into the application state.
    if (controller_)
        controller_->SetWorkMode(mode);
    else
        app_.State().WorkMode = mode;
}

bool DeviceShell::RecordInputsChecked() const { return app_.State().RecordUserInputs; }

void DeviceShell::ShowCurrentDateTime()
{
    if (ui_)
        ui_->ShowRecordDateNow();
}

void DeviceShell::ShowSystemTab()
{
    if (ui_)
        ui_->SetTabVisible(Page::DSPTS, true);
}

void DeviceShell::ActivateSystemPage()
{
    if (!ui_)
        return;
    ui_->SetTabVisible(Page::DSPTS, true);
    ui_->SetActivePage(Page::DSPTS);
    if (controller_)
        controller_->MainPageControlChange();
}

void DeviceShell::ActivateStartPage()
{
    if (!ui_)
        return;
    ui_->SetActivePage(Page::ConnectTS);
    if (controller_)
        controller_->MainPageControlChange();
}

void DeviceShell::ClearViewStatusText()
{
    if (observer_)
        observer_->ClearViewStatusText();
}

void DeviceShell::ApplyViewGeometry()
{
    if (observer_)
        observer_->ApplyViewGeometry();
}

void DeviceShell::ClearAnnotations()
{
    if (observer_)
        observer_->ClearAnnotations();
}

void DeviceShell::ApplySettings()
{
    if (controller_)
        controller_->ApplySettings();
}

void DeviceShell::ShowLinkStatus(const MString &label, bool ok, const MString &buttonCaption)
{
    if (ui_)
        ui_->ShowLinkStatus(label, ok, buttonCaption);
}

void DeviceShell::ResetFiltersAndApplyPreset()
{
    if (converterHooks_)
        converterHooks_->ResetFiltersAndApplyPreset();
}

void DeviceShell::RewindLiveBuffer()
{
    if (converterHooks_)
        converterHooks_->RewindLiveBuffer();
}

void DeviceShell::ClearCardiogram()
{
    if (converterHooks_)
        converterHooks_->ClearCardiogram();
}
