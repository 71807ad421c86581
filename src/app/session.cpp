#include "app/session.h"

#include "app/main_controller.h"

#include <chrono>
#include <thread>

namespace {
using namespace std::chrono_literals;
// Closing the program: the attachment gets "stop" and a moment to take it before the port goes.
constexpr auto kStopPause = 100ms;

DeviceLog LogOf(Application &app)
{
    DeviceLog log;
    log.addLine = [&app](const MString &line) { app.AddLogLine(line); };
    log.translate = [&app](const MString &text) { return app.Translate(text); };
    return log;
}
} // namespace

Session::Session(Application &app, DevProxyOptions device)
    : app_(app), settings_(app.Settings()),
      proxy_(std::make_unique<DevProxy>(clock_, resamplers_.input, LogOf(app), &settings_, std::move(device))),
      streamTask_(std::make_unique<tCh340DevHandler>(*proxy_, app.TaskManager())),
      live_(app, view_, {clock_, resamplers_, *proxy_}, *this), activeRecord_(live_.Buffers())
{
}

Session::~Session()
{
    // The tasks go before what they serve: the watcher before the connect button's controller, the
    // stream task before the device controller.
    DetachWindow();
    recording_.reset();
}

void Session::AttachWindow(MainController &controller, RecordingUi &ui)
{
    ConnectView &view = controller;
    // The converter start resets the filters and the live buffer of this session's live path.
    connect_ = std::make_unique<ConnectController>(*proxy_, app_.State(), view, LogOf(app_), &live_);
    watcher_ = std::make_unique<tConnectChecker>(*proxy_, *connect_, app_.TaskManager());

    recording_ = std::make_unique<RecordingController>(app_, ui, live_, controller);
    window_ = &controller;
}

void Session::DetachWindow()
{
    watcher_.reset();
    connect_.reset();
    window_ = nullptr;
}

void Session::ClearLiveCardiogram()
{
    if (window_)
        window_->ClearLiveCardiogram();
}

bool Session::FilterPageShown() const { return window_ && window_->FilterPageShown(); }

void Session::StopDeviceStream() { proxy_->SendByName(u"stop"); }

void Session::StopAndCloseDevice()
{
    proxy_->SendByName(u"stop");
    std::this_thread::sleep_for(kStopPause);
    proxy_->CloseLink();
}

// Before the window's logic is attached there is no button to have pressed and no status shown.
void Session::ConnectButtonClick()
{
    if (connect_)
        connect_->ConnectButtonClick();
}

void Session::KeepDeviceLinkAlive()
{
    if (connect_)
        connect_->SendKeepalive();
}

void Session::ShowLinkStatusAgain()
{
    if (connect_)
        connect_->ShowLinkStatusAgain();
}

// Before the window is attached there is no recording control: nothing is recorded, open or listed.
void Session::WriteRecord(const MString &path)
{
    // Switching to an analysis page writes the record whether or not a name was chosen.
    if (recording_ && !path.IsEmpty())
        recording_->WriteRecord(path);
}

void Session::OpenRecordFromDialogName()
{
    if (recording_)
        recording_->OpenButtonClick(false);
}

void Session::OpenRecentFile(int index)
{
    if (recording_)
        recording_->FilesListBoxClick(index);
}

void Session::NextConnectButtonClick()
{
    if (recording_)
        recording_->NextConnectButtonClick();
}

void Session::AddRecentDatabase(const MString &path, const MString &label)
{
    if (recording_)
        recording_->AddRecentDatabase(path, label);
}

void Session::RefreshCaption()
{
    if (recording_)
        recording_->RefreshCaption();
}

void Session::FillRecentLists()
{
    if (!recording_)
        return;
    recording_->RebuildRecentFiles();
    recording_->RebuildRecentDatabases();
}

void Session::RefreshRecording()
{
    if (recording_)
        recording_->RefreshInterface();
}

void Session::ReleaseViewBuffer()
{
    if (recording_)
        recording_->ReleaseViewBuffer();
}

void Session::SelectActiveBuffer(WorkModes mode)
{
    live_.Buffers().SelectActive(mode == wmDevice && app_.State().RecordState == rsRecording, mode == wmFile);
}
