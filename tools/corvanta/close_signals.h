#pragma once
// SIGTERM, SIGINT and SIGHUP close the program the way closing its window does, so a session that
// logs out (or a Ctrl+C in a terminal) still gets the log and the settings written.

#include <functional>

class QObject;

namespace close_signals
{

// Installs the handlers. Call first thing in main(): a signal that arrives before the event loop
// runs waits in a pipe and is acted on once it does. Returns false when the pipe cannot be made.
bool Install();

// Runs onSignal on the event loop (once per burst of signals) after a signal arrived.
// The notifier lives as a child of owner.
void Watch(QObject *owner, std::function<void()> onSignal);

} // namespace close_signals
