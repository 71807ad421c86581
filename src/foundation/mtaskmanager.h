#pragma once
// The periodic task scheduler. Every background activity of the program is a small MTaskBase object
// registered with a period; a timer on the main thread calls RunNext, which runs at most one due task,
// round-robin. The scheduler owns no thread, so every task body runs on the main thread.
//
// Handles and cores: MTaskManager is a handle to a shared scheduler core (MTmCore). A default-made
// handle reaches the process-wide core, which the first such handle creates and the last one
// destroys, so the scheduler lives as long as any task does. A handle can also be made against an
// explicit core: the Application object owns its core that way, and tests make their own with a
// simulated clock, so no two of them share a scheduler.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "foundation/mlock.h"

class MTaskBase;

// One registration.
struct MTaskInfo {
    MTaskBase *task = nullptr; // not owned; null after removal
    std::int32_t divider = 0;  // unperiodic entries run only on passes divisible by it; 0 = every pass
    float period = 0;          // milliseconds; <= 0.01 means unperiodic
    double next = 0;           // milliseconds; when the entry is next due
    bool removed = false;      // deleted when the cursor next reaches it
};

class MTmCore {
public:
    using ClockMs = std::function<double()>;

    // clockMs returns the current time in milliseconds; empty = the program clock.
    explicit MTmCore(ClockMs clockMs = {});
    MTmCore(const MTmCore &) = delete;
    MTmCore &operator=(const MTmCore &) = delete;

    // False when the task could not be registered (no memory); nothing else changes then.
    bool AddTask(MTaskBase *task, std::int32_t divider, float periodMs);
    void RemoveTask(MTaskBase *task);
    // Runs at most one task; true when an entry was acted on (a task run or a removed entry deleted).
    bool RunNext();

    int Count() const;
    int Pass() const;
    int Cursor() const;
    // A copy of the entry at index, for inspection.
    MTaskInfo Entry(int index) const;
    // The time the tasks' periods are measured on, ms; a task that times something itself reads it.
    double NowMs() const;

private:

    std::vector<MTaskInfo> entries_;
    std::int32_t pass_ = 0;
    std::int32_t cursor_ = 0;
    mutable MCriticalSection lock_;
    ClockMs clock_;
};

class MTaskManager {
public:
    // A handle to the process-wide core.
    MTaskManager();
    explicit MTaskManager(std::shared_ptr<MTmCore> core);

    bool AddTask(MTaskBase *task, std::int32_t divider, float periodMs) { return core_->AddTask(task, divider, periodMs); }
    void RemoveTask(MTaskBase *task) { core_->RemoveTask(task); }
    bool RunNext() { return core_->RunNext(); }

    MTmCore &Core() const { return *core_; }

private:
    std::shared_ptr<MTmCore> core_;
};

// Base of every periodic task. A concrete task registers itself in its constructor with
// TaskManager().AddTask(this, 0, periodMs); destruction unregisters it.
class MTaskBase {
public:
    explicit MTaskBase(MTaskManager manager = MTaskManager()) : manager_(std::move(manager)) {}
    virtual ~MTaskBase() { manager_.RemoveTask(this); }
    MTaskBase(const MTaskBase &) = delete;
    MTaskBase &operator=(const MTaskBase &) = delete;

    virtual void Run() = 0;

    MTaskManager &TaskManager() { return manager_; }

private:
    MTaskManager manager_;
};
