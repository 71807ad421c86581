/*
 * Polls the program every 100 ms, but only when the environment variable asks for it. Before the
 * recording starts, each tick waits for device mode and checks that a save file was given. It then
 * starts recording once the link is alive, or otherwise repeats the connect click every 30 polls,
 * three times at most. After a successful start, ticks only report progress and the end on stderr.
 */
#include "record_at_once.h"

#include "app/application.h"
#include "desktop_program.h"

#include <QTimer>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{

constexpr int kPollMs = 100;
// A search that found nothing is made again after this many polls, a few times at most.
constexpr int kPollsBeforeSearchingAgain = 30;
constexpr int kSearchesAgain = 3;

bool Asked()
{
    const char *value = std::getenv(RecordAtOnce::kEnvironmentVariable);
    // Unset, empty and "0" mean not asked; any other value, even "no", turns it on.
    return value && *value && std::strcmp(value, "0") != 0;
}

} // namespace

RecordAtOnce::RecordAtOnce(Application &app, DesktopProgram &program)
    : app_(app), program_(program)
{
    if (!Asked())
        return;
    timer_ = new QTimer(this);
    timer_->setInterval(kPollMs);
    connect(timer_, &QTimer::timeout, this, [this] { Tick(); });
    timer_->start();
}

void RecordAtOnce::Tick()
{
    if (started_) {
        Report();
        return;
    }
    const AppState &state = app_.State();
    if (state.WorkMode != wmDevice || state.Closing)
        return;
    if (state.SaveDialogFileName.IsEmpty()) {
        std::fprintf(stderr, "%s needs -sf=FILE on the command line\n", kEnvironmentVariable);
        timer_->stop();
        return;
    }
    if (program_.Running().Proxy().LinkAlive()) {
        Start();
        return;
    }
    // A slowed-down machine can miss the attachment's answer; a user would press "Подключить" again.
    if (++pollsWithoutLink_ % kPollsBeforeSearchingAgain == 0 && searchesAgain_ < kSearchesAgain) {
        ++searchesAgain_;
        program_.Running().ConnectButtonClick();
    }
}

void RecordAtOnce::Start()
{
    AppState &state = app_.State();
    RecordingController &recording = program_.Recording();
    const MString path = state.SaveDialogFileName;
    recording.SaveAs(path);
    // An empty RecordFileName after SaveAs counts as refusal; the timer stops and nothing is
    // retried.
    if (state.RecordFileName.IsEmpty()) {
        std::fprintf(stderr, "cannot record into %s\n", path.ToUtf8().c_str());
        timer_->stop();
        return;
    }
    recording.NextConnectButtonClick();
    recording.PauseBtnClick(RecordButton::Rec);
    // The refresh starts the record's clock afresh now rather than at its next turn.
    program_.Form().Controller().RefreshInterface();
    // Anything but rsRecording stops polling for good.
    started_ = state.RecordState == rsRecording;
    if (!started_) {
        std::fprintf(stderr, "the recording did not start\n");
        timer_->stop();
        return;
    }
    std::fprintf(stderr, "recording: %s\n", path.ToUtf8().c_str());
}

void RecordAtOnce::Report()
{
    const AppState &state = app_.State();
    // Reported once; a wait reached while closing stays silent.
    if (state.RecordState == rsWaiting && !state.Closing && !endReported_) {
        endReported_ = true;
        std::fprintf(stderr, "recording ended\n");
    }
    if (state.RecordState != rsRecording)
        return;
    // floor reports 12.9 s as 12; with reportedSeconds_ starting at 0, the first line is
    // "recorded: 1".
    const long seconds = static_cast<long>(std::floor(program_.Live().Buffers().view.LastTime()));
    if (seconds > reportedSeconds_) {
        reportedSeconds_ = seconds;
        std::fprintf(stderr, "recorded: %ld\n", seconds);
    }
}
