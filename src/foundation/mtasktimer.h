#pragma once
// What the main thread's 5 ms timer does on every tick, for the GUI and the command line alike:
// advance the scheduler six times, let pending messages through after the third and the sixth
// advance and once more at the end. A task that throws is logged and the others keep running.
// The GUI passes QCoreApplication::processEvents as processMessages; the command line passes none.

#include <functional>

#include "foundation/mloghook.h"
#include "foundation/mtaskmanager.h"

class TaskTimerDriver {
public:
    static constexpr int kRunsPerTick = 6;

    explicit TaskTimerDriver(MTaskManager manager, MLogHook log = {}, std::function<void()> processMessages = {});

    // Returns at once when called again from inside itself (through message processing).
    void Tick();
    bool Running() const { return running_; }

private:
    void ProcessMessages();

    MTaskManager manager_;
    MLogHook log_;
    std::function<void()> processMessages_;
    bool running_ = false;
};
