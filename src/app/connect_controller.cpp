/*
 * Carries out connecting and disconnecting the device and turns the link watcher's news into log
 * lines and the window's link status. ConnectButtonClick sets the work mode through the view, then
 * chooses Disconnect or Connect from whether the link is alive. The closedOnPurpose_ flag, set by
 * Disconnect and cleared by Connect and LinkLost, lets LinkLost tell a deliberate close from a
 * lost link. shown_ remembers the last status so it can be shown again in a newly chosen language.
 */
#include "app/connect_controller.h"

#include <chrono>
#include <thread>

namespace {
using namespace std::chrono_literals;
constexpr auto kStopPause = 100ms;
} // namespace

ConnectController::ConnectController(DevProxy &proxy, AppState &state, ConnectView &view, DeviceLog log,
                                     ConverterHooks *hooks)
    : proxy_(proxy), state_(state), view_(view), log_(std::move(log)), hooks_(hooks)
{
}

void ConnectController::ConnectButtonClick()
{
    // The view may keep a different mode than the one asked for, so the state is read back and
    // nothing happens unless the device mode took effect.
    view_.SetWorkMode(wmDevice);
    if (state_.WorkMode != wmDevice)
        return;
    proxy_.Samples().SetRecordUserInputs(view_.RecordInputsChecked());
    view_.ShowCurrentDateTime();
    view_.ShowSystemTab();
    if (proxy_.LinkAlive())
        Disconnect();
    else
        Connect();
}

void ConnectController::Disconnect()
{
    // Set before the link closes so that the LinkLost this causes is not reported as a lost link
    // and does not switch pages.
    closedOnPurpose_ = true;
    proxy_.SendByName(u"stop");
    // The stop command gets 100 ms before the link is closed under it; this blocks the calling
    // thread for that time.
    std::this_thread::sleep_for(kStopPause);
    proxy_.CloseLink();
    state_.RecordState = rsWaiting;
    view_.ClearViewStatusText();
    view_.ApplyViewGeometry();
}

void ConnectController::Connect()
{
    closedOnPurpose_ = false;
    state_.RecordFileName = MString();
    view_.ClearAnnotations();
    log_.Translated(u"Подключение к устройству");
    if (!proxy_.LinkAlive()) {
        log_.Translated(u"Устройство не подключено. Поиск устройства...");
        proxy_.FindDevice();
        // The search can fail; the user is then shown the system page with the error in the log,
        // and the converter is never started.
        if (!proxy_.LinkAlive()) {
            log_.Translated(u"Критическая ошибка! Устройство не удалось подключить.");
            view_.ActivateSystemPage();
            state_.RecordState = rsWaiting;
            return;
        }
    }
    const int firmware = proxy_.FirmwareVersion();
    log_.Translated(u"Прошивка v.", MString(firmware) + u"." + MString(proxy_.Hardware()));

    const bool chest = proxy_.HasChestLead();
    const bool aux = proxy_.HasAuxInputs();
    // The window's settings are reapplied only when the lead or input capabilities differ from
    // those already in the state.
    if (chest != state_.HasChestLead || aux != state_.HasAuxInputs) {
        state_.HasChestLead = chest;
        state_.HasAuxInputs = aux;
        view_.ApplySettings();
    }
    if (proxy_.LinkAlive())
        proxy_.SetupAndStartConverter(hooks_);
}

void ConnectController::LinkEstablished()
{
    log_.Translated(u"Подключение установлено");
    ShowStatus(Shown::Connected);
}

void ConnectController::LinkLost()
{
    // The flag is read and cleared together, so only this one closing counts as deliberate; any
    // later loss is reported.
    const bool lost = !closedOnPurpose_;
    closedOnPurpose_ = false;
    if (lost)
        log_.Translated(u"Слежение: Потеряна связь с устройством!");
    state_.RecordState = rsWaiting;
    log_.Translated(u"Устройство отключено");
    ShowStatus(Shown::Disconnected);
    if (lost)
        view_.ActivateStartPage();
}

// With Nothing stored, neither branch runs, so ShowLinkStatusAgain before any news leaves the
// label untouched.
void ConnectController::ShowStatus(Shown status)
{
    shown_ = status;
    if (status == Shown::Connected)
        view_.ShowLinkStatus(log_.Text(u"Подключение установлено"), true, log_.Text(u"Отключить"));
    else if (status == Shown::Disconnected)
        view_.ShowLinkStatus(log_.Text(u"Нет сигнала"), false, log_.Text(u"Подключить"));
}

void ConnectController::ShowLinkStatusAgain() { ShowStatus(shown_); }

void ConnectController::SendKeepalive()
{
    // Sent only in device mode, over the command protocol, while the link is alive; otherwise each
    // refresh does nothing here.
    if (state_.WorkMode == wmDevice && proxy_.IsCommandProtocol() && proxy_.LinkAlive())
        proxy_.SendByName(u"keepalive");
}
