#pragma once
// What the start page's "Подключить"/"Отключить" button does, and what the link watcher tells the
// user: connecting (search, version, capabilities, converter start), disconnecting, a lost link,
// and the keepalive of the interface refresh. The window's logic is its view.

#include "app/app_state.h"
#include "app/connect_view.h"
#include "app/settings_store.h"
#include "device/dev_proxy.h"
#include "device/device_log.h"
#include "device/device_tasks.h"

// The settings store as the device controller reads and writes "DeviceKind".
class StoreDeviceSettings : public DeviceSettings {
public:
    explicit StoreDeviceSettings(SettingsStore &store) : store_(store) {}
    int ReadIntSetting(const MString &key, int defaultValue) const override { return store_.ReadIntSetting(key, defaultValue); }
    void WriteIntSetting(const MString &key, int value) override { store_.WriteIntSetting(key, value); }

private:
    SettingsStore &store_;
};

class ConnectController : public LinkWatchListener {
public:
    // log: the system log (the controller translates its Russian texts through it).
    ConnectController(DevProxy &proxy, AppState &state, ConnectView &view, DeviceLog log, ConverterHooks *hooks);

    // "Подключить" when no link is alive, "Отключить" otherwise.
    void ConnectButtonClick();

    // The watcher's news.
    void LinkEstablished() override;
    void LinkLost() override;

    // The last status shown, again, in the language now chosen; nothing before the first.
    void ShowLinkStatusAgain();

    // On every interface refresh: the command protocol wants to hear from us.
    void SendKeepalive();

private:
    void Disconnect();
    void Connect();

    DevProxy &proxy_;
    AppState &state_;
    ConnectView &view_;
    DeviceLog log_;
    ConverterHooks *hooks_;
    // The link went because the user (or opening a file) closed it, not because it was lost.
    bool closedOnPurpose_ = false;
    enum class Shown { Nothing, Connected, Disconnected } shown_ = Shown::Nothing;
    void ShowStatus(Shown status);
};
