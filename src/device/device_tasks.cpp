/*
 * Registers two periodic tasks with the task manager on construction and removes them on
 * destruction. The stream task passes each tick to ServiceStream. The watcher polls LinkAlive and
 * reports only changes.
 */
#include "device/device_tasks.h"

#include "device/dev_proxy.h"

tCh340DevHandler::tCh340DevHandler(DevProxy &proxy, MTaskManager manager) : MTaskBase(std::move(manager)), proxy_(proxy)
{
    TaskManager().AddTask(this, 0, kPeriodMs);
}

tCh340DevHandler::~tCh340DevHandler() { TaskManager().RemoveTask(this); }

void tCh340DevHandler::Run() { proxy_.ServiceStream(); }

tConnectChecker::tConnectChecker(DevProxy &proxy, LinkWatchListener &listener, MTaskManager manager)
    : MTaskBase(std::move(manager)), proxy_(proxy), listener_(listener)
{
    TaskManager().AddTask(this, 0, kPeriodMs);
}

tConnectChecker::~tConnectChecker() { TaskManager().RemoveTask(this); }

void tConnectChecker::Run()
{
    const bool alive = proxy_.LinkAlive();
    // The listener hears about each transition once, not about every poll.
    if (!shownConnected_ && alive) {
        shownConnected_ = true;
        listener_.LinkEstablished();
    } else if (shownConnected_ && !alive) {
        shownConnected_ = false;
        listener_.LinkLost();
    }
}
