#pragma once
// The attachment's side of the desktop program: the device controller with the input resamplers
// and the acquisition clock it feeds, the stream and watcher tasks on the program's scheduler, and
// the connect button's controller. The main window's link hooks land here; the window itself is
// reached through its logic (MainController) and MainWindowUi once it exists.
//
//   DeviceShell device(app);
//   MainFormOptions options; options.hooks = &device;
//   TMainForm form(app, options);
//   device.AttachWindow(form.Controller(), form, form.Observer());

#include "app/application.h"
#include "app/connect_controller.h"
#include "app/session_observer.h"
#include "app/shell_hooks.h"
#include "device/dev_proxy.h"
#include "device/device_tasks.h"
#include "signal/dataprocessor.h"

#include <memory>

class MainController;
class MainWindowUi;

class DeviceShell : public LinkHooks, private ConnectView, private ConverterHooks {
public:
    explicit DeviceShell(Application &app, DevProxyOptions options = {});
    ~DeviceShell() override;
    DeviceShell(const DeviceShell &) = delete;
    DeviceShell &operator=(const DeviceShell &) = delete;

    void AttachWindow(MainController &controller, MainWindowUi &ui, SessionObserver &observer);
    // Before the window goes: nothing of it may be reached afterwards.
    void DetachWindow()
    {
        controller_ = nullptr;
        ui_ = nullptr;
        observer_ = nullptr;
    }
    // What the converter start resets in the signal path; until set, nothing is reset.
    void SetConverterHooks(ConverterHooks *hooks) { converterHooks_ = hooks; }

    DevProxy &Proxy() { return *proxy_; }
    AcquisitionResamplers &Resamplers() { return resamplers_; }
    AcquisitionClock &Clock() { return clock_; }
    ConnectController &Connect() { return *connect_; }

    // LinkHooks
    bool IsDeviceConnected() const override;
    void StopDeviceStream() override;
    void StopAndCloseDevice() override;
    void ConnectButtonClick() override;
    void KeepDeviceLinkAlive() override;
    void ShowLinkStatusAgain() override { connect_->ShowLinkStatusAgain(); }

private:
    // ConnectView
    void SetWorkMode(WorkModes mode) override;
    bool RecordInputsChecked() const override;
    void ShowCurrentDateTime() override;
    void ShowSystemTab() override;
    void ActivateSystemPage() override;
    void ActivateStartPage() override;
    void ClearViewStatusText() override;
    void ApplyViewGeometry() override;
    void ClearAnnotations() override;
    void ApplySettings() override;
    void ShowLinkStatus(const MString &label, bool ok, const MString &buttonCaption) override;

    // ConverterHooks
    void ResetFiltersAndApplyPreset() override;
    void RewindLiveBuffer() override;
    void ClearCardiogram() override;

    Application &app_;
    AcquisitionResamplers resamplers_;
    AcquisitionClock clock_;
    StoreDeviceSettings settings_;
    std::unique_ptr<DevProxy> proxy_;
    std::unique_ptr<ConnectController> connect_;
    std::unique_ptr<tCh340DevHandler> streamTask_;
    std::unique_ptr<tConnectChecker> watcher_;
    MainController *controller_ = nullptr;
    MainWindowUi *ui_ = nullptr;
    SessionObserver *observer_ = nullptr;
    ConverterHooks *converterHooks_ = nullptr;
};
