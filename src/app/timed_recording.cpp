/*
 * Runs one recording with nobody at the window. It builds the device, the live signal path, the
 * connect controller and the recording controller, and acts as their window itself. It then
 * connects, starts recording and drives the window's task timer by hand until the record reaches
 * its length or something ends it. Finish closes the link and the record's file on every way out
 * of Run, and the destructor removes the interface refresh that Run points at this object.
 */
#include "app/timed_recording.h"

#include "app/settings_store.h"
#include "device/device_tasks.h"
#include "foundation/mtasktimer.h"

#include <cstdio>
#include <thread>

namespace {

using namespace std::chrono_literals;
constexpr auto kTurn = 5ms;          // the window's task timer
constexpr auto kProgressEvery = 1s;  // wall time between progress lines
// The last stored sample lies within one sample period of the limit; the slowest attachment
// sends 50 samples a second.
constexpr double kLimitReach = 0.05;

} // namespace

const char *TimedRecordingEndText(TimedRecordingEnd end)
{
    switch (end) {
    case TimedRecordingEnd::Complete: return "complete";
    case TimedRecordingEnd::Stopped: return "stopped early";
    case TimedRecordingEnd::LinkLost: return "the link to the attachment was lost";
    case TimedRecordingEnd::Stalled: return "no samples arrived";
    case TimedRecordingEnd::NoDevice: return "no attachment answered";
    case TimedRecordingEnd::NotSaved: return "the record's file could not be made";
    case TimedRecordingEnd::WriteFailed: return "writing the record's file failed; it holds what was written before";
    }
    // Reached only for a value outside the enumeration.
    return "";
}

TimedRecording::TimedRecording(Application &app, TimedRecordingOptions options)
    : app_(app), options_(std::move(options))
{
}

TimedRecording::~TimedRecording()
{
    // Run's refresh lambda captures this, so the refresh is removed before the object goes.
    app_.InterfaceUpdater().SetRefresh({});
}

void TimedRecording::Report(const MString &line)
{
    if (options_.report)
        options_.report(line);
}

void TimedRecording::FlushLog()
{
    const MString moved = app_.Log().FlushAll();
    if (!moved.IsEmpty())
        Report(moved);
}

bool TimedRecording::AskSavePath(const FileDialogRequest &, MString &path)
{
    // The configured path stands in for the save dialog. An empty path answers false, as a dialog
    // with no name chosen would.
    path = options_.path;
    return !path.IsEmpty();
}

void TimedRecording::SetWorkMode(WorkModes mode)
{
    app_.State().WorkMode = mode;
    live_->Buffers().SelectActive(false, mode == wmFile);
}

TimedRecordingEnd TimedRecording::Run()
{
    AppState &state = app_.State();
    state.RecordUserInputs =
        app_.Settings().ReadIntSetting(SettingKey::RecordUserInputs, SettingDefault::RecordUserInputs) != 0;
    state.RequireStopApproval = false; // nobody is there to approve
    device_ = std::make_unique<StandaloneDevice>(app_, options_.device);
    live_ = std::make_unique<LiveSignalPath>(app_, view_, device_->Parts(), static_cast<LiveWindow &>(*this));
    if (options_.filterPreset >= 0)
        live_->SetFilterPreset(options_.filterPreset);
    DeviceLog log{[this](const MString &line) { app_.AddLogLine(line); },
                  [this](const MString &text) { return app_.Translate(text); }};
    ConnectView &connectView = *this;
    connect_ = std::make_unique<ConnectController>(live_->Proxy(), state, connectView, log, live_.get());
    RecordingUi &ui = *this;
    RecordingWindowLogic &window = *this;
    controller_ = std::make_unique<RecordingController>(app_, ui, *live_, window);

    // The link is tested right after the connect click; a dead link ends the run as NoDevice
    // before any task runs.
    connect_->ConnectButtonClick();
    FlushLog();
    if (!live_->Proxy().LinkAlive()) {
        Finish();
        return TimedRecordingEnd::NoDevice;
    }

    // The same tasks as in the window, driven like its 5 ms timer.
    tConnectChecker watcher(live_->Proxy(), *connect_, app_.TaskManager());
    // Each interface refresh runs the recording controller's refresh, as the window's timer would.
    app_.InterfaceUpdater().SetRefresh([this] { controller_->RefreshInterface(); });
    TaskTimerDriver driver(app_.TaskManager(), [this](const std::string &line) {
        app_.AddLogLine(MString::FromUtf8(line));
    });

    // A zero or negative delay keeps the stored RecordDelaySec and starts recording at once.
    if (options_.delaySeconds > 0)
        state.RecordDelaySec = options_.delaySeconds;
    controller_->PauseBtnClick(options_.delaySeconds > 0 ? RecordButton::RecDelayed : RecordButton::Rec);
    FlushLog();
    // An empty record file name after the start ends the run as NotSaved before any sample is
    // awaited.
    if (state.RecordFileName.IsEmpty()) {
        Finish();
        return TimedRecordingEnd::NotSaved;
    }
    FileBuffer &view = live_->Buffers().view;
    view.SetTimeLimit(options_.seconds);

    TimedRecordingEnd end = TimedRecordingEnd::Complete;
    bool started = false;
    double lastProgress = -1;
    auto progressAt = std::chrono::steady_clock::now();
    auto movedAt = progressAt;
    for (;;) {
        driver.Tick();
        std::this_thread::sleep_for(kTurn);
        const auto now = std::chrono::steady_clock::now();
        // started latches: during a delayed start it stays false until the state first becomes
        // rsRecording, and stays true from then on.
        started = started || state.RecordState == rsRecording;
        const double recorded = started ? view.LastTime() : 0;
        if (options_.onTurn)
            options_.onTurn(recorded);
        // Before the start, and whenever the recorded time moves, the stall clock is reset. So
        // Stalled means the recorded time stood still for longer than stallPatience after
        // recording began.
        if (recorded != lastProgress || !started)
            movedAt = now;
        if (now - progressAt >= kProgressEvery) {
            progressAt = now;
            FlushLog();
            char line[96];
            std::snprintf(line, sizeof line, "record: %.1f s of %.1f s", recorded, options_.seconds);
            // At most once a second, the log is flushed and then the recorded time is reported, or
            // status_ before the start.
            Report(started ? MString::FromUtf8(line) : status_);
        }
        lastProgress = recorded;

        // Because of this order, a link lost in the same turn that reaches the limit is reported
        // as the loss, since Complete also needs rsRecording.
        if (started && state.RecordState == rsWaiting) {
            // The link's watcher or a failed write ended it.
            end = view.WriteFailed() ? TimedRecordingEnd::WriteFailed : TimedRecordingEnd::LinkLost;
            break;
        }
        // Before the start, only this test catches a dead link, since the stall clock is not yet
        // running.
        if (!started && !live_->Proxy().LinkAlive()) {
            end = TimedRecordingEnd::LinkLost;
            break;
        }
        if (options_.stopRequested && options_.stopRequested()) {
            end = TimedRecordingEnd::Stopped;
            break;
        }
        // The limit counts as met within kLimitReach: with a 60 s limit, a recorded time of 59.95
        // s ends the run as Complete.
        if (started && state.RecordState == rsRecording && recorded >= options_.seconds - kLimitReach) {
            end = TimedRecordingEnd::Complete;
            break;
        }
        if (now - movedAt > options_.stallPatience) {
            end = TimedRecordingEnd::Stalled;
            break;
        }
    }
    // Stop is pressed only when the recording is not already over.
    if (state.RecordState != rsWaiting)
        controller_->PauseBtnClick(RecordButton::Stop);
    // Shown at once rather than at the next refresh: the record ends here, not half a second on.
    controller_->RefreshInterface();
    // The last samples and the header may be what no longer fits.
    if (view.WriteFailed())
        end = TimedRecordingEnd::WriteFailed;
    // The span runs from the first to the last sample time, so 12.0 s to 72.0 s gives 60 s.
    recorded_ = view.LastTime() - view.FirstTime();
    Finish();
    return end;
}

void TimedRecording::Finish()
{
    if (live_) {
        DevProxy &proxy = live_->Proxy();
        // stop is sent only over a live link; the link and the view buffer are closed either way.
        if (proxy.LinkAlive())
            proxy.SendByName(u"stop");
        proxy.CloseLink();
        // Closing writes what the window still holds.
        live_->Buffers().view.Close();
    }
    app_.State().RecordState = rsWaiting;
    FlushLog();
}
