/*
 * Keeps a list of task registrations under one lock, and on each RunNext walks it round-robin from
 * a cursor until one entry is due, then runs that task with the lock released. Removing a task
 * only marks its entry; the walk erases the entry when it reaches it. Periodic entries are timed
 * on NowMs; unperiodic ones are timed on a pass count that rises each time the cursor wraps.
 * Default handles share one core, which lives as long as some handle holds it.
 */
#include "foundation/mtaskmanager.h"

#include <cmath>
#include <mutex>
#include <new>

#include "foundation/mclock.h"

namespace {
constexpr float kUnperiodic = 0.01f;
// A task that fell behind catches up at most this much.
constexpr double kMaxLatenessMs = 1000.0;
} // namespace

MTmCore::MTmCore(ClockMs clockMs) : clock_(std::move(clockMs)) {}

double MTmCore::NowMs() const { return clock_ ? clock_() : NowMicroseconds() * 0.001; }

bool MTmCore::AddTask(MTaskBase *task, std::int32_t divider, float periodMs)
{
    MAutoLock lock(lock_);
    MTaskInfo info;
    info.task = task;
    info.divider = divider;
    info.period = periodMs;
    if (periodMs != 0)
        info.next = std::trunc(NowMs()) + 10;
    try {
        entries_.push_back(info);
    } catch (const std::bad_alloc &) {
        return false;
    }
    // With the cursor at 0, the next scan starts at index 1, and index 0 is reached on the wrap,
    // which also starts a new pass.
    cursor_ = 0;
    return true;
}

void MTmCore::RemoveTask(MTaskBase *task)
{
    MAutoLock lock(lock_);
    for (auto &entry : entries_) {
        // Only the first live match is marked, so a task added twice needs two calls.
        if (entry.task == task && !entry.removed) {
            entry.task = nullptr;
            entry.removed = true;
            break;
        }
    }
    cursor_ = 0;
}

bool MTmCore::RunNext()
{
    MTaskBase *due = nullptr;
    {
        // The lock is not held while the task runs: a task may add or remove tasks, itself included.
        MAutoLock lock(lock_);
        const auto count = static_cast<std::int32_t>(entries_.size());
        if (count == 0)
            return false;
        const double now = NowMs();
        for (std::int32_t step = 0; step < count && !due; ++step) {
            // The cursor advances before use, so each call resumes after the entry it visited
            // last, and at most count entries are looked at per call.
            if (++cursor_ >= count) {
                cursor_ = 0;
                ++pass_;
            }
            MTaskInfo &entry = entries_[static_cast<std::size_t>(cursor_)];
            if (entry.removed) {
                entries_.erase(entries_.begin() + cursor_);
                // Erasing counts as this call's one action, so no task runs on this call.
                return true;
            }
            if (!entry.task)
                continue;
            if (entry.period <= kUnperiodic) {
                // With divider 3, such an entry runs only on passes 0, 3, 6 and so on.
                if (entry.divider != 0 && pass_ % entry.divider != 0)
                    continue;
            } else {
                double lateness = now - entry.next;
                if (lateness <= 0)
                    continue;
                // Example: period 100, next 1000. At now 1050 the lateness is 50 and next becomes
                // 1100. At now 5000 the lateness is cut to 1000 and next becomes 4100, so the task
                // stays due on the following calls until next passes now.
                if (lateness > kMaxLatenessMs)
                    lateness = kMaxLatenessMs;
                // Keeps a fixed cadence while the task keeps up.
                entry.next = now - lateness + entry.period;
            }
            due = entry.task;
        }
    }
    if (!due)
        return false;
    due->Run();
    return true;
}

int MTmCore::Count() const
{
    MAutoLock lock(lock_);
    return static_cast<int>(entries_.size());
}

int MTmCore::Pass() const
{
    MAutoLock lock(lock_);
    return pass_;
}

int MTmCore::Cursor() const
{
    MAutoLock lock(lock_);
    return cursor_;
}

MTaskInfo MTmCore::Entry(int index) const
{
    MAutoLock lock(lock_);
    if (index < 0 || static_cast<std::size_t>(index) >= entries_.size())
        return {};
    return entries_[static_cast<std::size_t>(index)];
}

namespace {

// The process-wide core: made by the first default handle, gone with the last.
std::shared_ptr<MTmCore> ProcessCore()
{
    static std::mutex mutex;
    static std::weak_ptr<MTmCore> weak;
    std::lock_guard lock(mutex);
    // The weak pointer does not keep the core alive, so once the last handle is gone a later call
    // makes a fresh core.
    auto core = weak.lock();
    if (!core) {
        core = std::make_shared<MTmCore>();
        weak = core;
    }
    return core;
}

} // namespace

MTaskManager::MTaskManager() : core_(ProcessCore()) {}

// A null core falls back to the process-wide one.
MTaskManager::MTaskManager(std::shared_ptr<MTmCore> core) : core_(core ? std::move(core) : ProcessCore()) {}
