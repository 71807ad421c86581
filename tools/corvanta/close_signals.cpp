/*
 * Turns SIGTERM, SIGINT and SIGHUP into bytes on a pipe, so the reaction runs on the event loop
 * rather than inside the handler. Install makes the pipe once and routes the signals to a handler
 * that writes one byte. Watch's notifier then drains the pipe and calls the callback.
 */
#include "close_signals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace
{

int pipeFds[2] = {-1, -1};

extern "C" void onCloseSignal(int signo)
{
    // Only async-signal-safe work here: one byte into a non-blocking pipe.
    const int savedErrno = errno;
    const char byte = static_cast<char>(signo);
    [[maybe_unused]] const ssize_t n = write(pipeFds[1], &byte, 1);
    errno = savedErrno;
}

} // namespace

namespace close_signals
{

bool Install()
{
    if (pipeFds[0] >= 0)
        return true;
    // Non-blocking, so a full pipe drops a byte rather than stalling the handler.
    if (pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    struct sigaction action = {};
    action.sa_handler = onCloseSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signo : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signo, &action, nullptr);
    return true;
}

void Watch(QObject *owner, std::function<void()> onSignal)
{
    if (pipeFds[0] < 0)
        return;
    auto *notifier = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, owner, [onSignal = std::move(onSignal)] {
        char buffer[64];
        // Drains every queued byte, so a burst yields one callback.
        while (read(pipeFds[0], buffer, sizeof buffer) > 0) {
        }
        onSignal();
    });
}

} // namespace close_signals
