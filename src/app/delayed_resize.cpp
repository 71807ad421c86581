#include "app/delayed_resize.h"

#include "foundation/mclock.h"

tDelayedResize::tDelayedResize(std::function<void()> layout, MTaskManager manager, std::function<double()> clockMs)
    : MTaskBase(std::move(manager)), layout_(std::move(layout)), clock_(std::move(clockMs))
{
}

tDelayedResize::~tDelayedResize() { TaskManager().RemoveTask(this); }

double tDelayedResize::NowMs() const
{
    return clock_ ? clock_() : static_cast<double>(TickMilliseconds());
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
