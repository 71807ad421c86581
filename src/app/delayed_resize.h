#pragma once
// A relayout that waits for a window resize to settle: every resize event pushes it back, and it
// runs once, from the task timer, when no resize has come for kSettleMs.

#include "foundation/mtaskmanager.h"

#include <functional>

class tDelayedResize : public MTaskBase {
public:
    static constexpr float kPeriodMs = 50;
    static constexpr double kSettleMs = 200;

    // `clockMs` must be the clock of the task manager's core; empty: that core's own clock.
    tDelayedResize(std::function<void()> layout, MTaskManager manager = MTaskManager(),
                   std::function<double()> clockMs = {});
    ~tDelayedResize() override;
    tDelayedResize(const tDelayedResize &) = delete;
    tDelayedResize &operator=(const tDelayedResize &) = delete;

    // A resize event of the watched control.
    void Resized();
    bool Pending() const { return lastMs_ != 0; }
    void Run() override;

private:
    double NowMs();

    std::function<void()> layout_;
    std::function<double()> clock_;
    double lastMs_ = 0; // 0: no resize pending
};
