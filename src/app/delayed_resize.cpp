#include "app/delayed_resize.h"

tDelayedResize::tDelayedResize(std::function<void()> layout, MTaskManager manager, std::function<double()> clockMs)
    : MTaskBase(std::move(manager)), layout_(std::move(layout)), clock_(std::move(clockMs))
{
}

tDelayedResize::~tDelayedResize() { TaskManager().RemoveTask(this); }

double tDelayedResize::NowMs()
{
    // The timer that runs the task reads the core's clock; the settling is measured on the same.
    return clock_ ? clock_() : TaskManager().Core().NowMs();
}

void tDelayedResize::Resized()
{
    const double now = NowMs();
    if (lastMs_ == 0)
        TaskManager().AddTask(this, 0, kPeriodMs);
    // A clock at 0 would read as "nothing pending".
    lastMs_ = now != 0 ? now : 1;
}

void tDelayedResize::Run()
{
    if (lastMs_ == 0 || NowMs() - lastMs_ <= kSettleMs)
        return;
    lastMs_ = 0;
    TaskManager().RemoveTask(this);
    if (layout_)
        layout_();
}
