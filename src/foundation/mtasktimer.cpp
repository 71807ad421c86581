/*
 * Drives the scheduler from a timer tick: six RunNext calls, message processing after every third
 * call and once more at the end, guarded against re-entry.
 */
#include "foundation/mtasktimer.h"

TaskTimerDriver::TaskTimerDriver(MTaskManager manager, MLogHook log, std::function<void()> processMessages)
    : manager_(std::move(manager)), log_(std::move(log)), processMessages_(std::move(processMessages))
{
}

void TaskTimerDriver::ProcessMessages()
{
    if (processMessages_)
        processMessages_();
}

void TaskTimerDriver::Tick()
{
    if (running_)
        return;
    running_ = true;
    // Cleared on every way out, so one bad tick cannot stop the scheduler for good.
    struct Clear {
        bool &flag;
        ~Clear() { flag = false; }
    } clear{running_};
    // Each call's exception is caught on its own, so one failing task costs only its own run.
    for (int i = 1; i <= kRunsPerTick; ++i) {
        try {
            manager_.RunNext();
        } catch (...) {
            WriteLogLine(log_, "OOPS! Exception in TaskManTimerTimer!");
        }
        if (i % 3 == 0)
            ProcessMessages();
    }
    ProcessMessages();
}
