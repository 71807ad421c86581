/*
 * Builds the lock from one mutex and one condition variable. Each Enter waits in WaitWhile on a
 * blocked test that is re-run under the mutex, and FindHolder drops holders whose threads ended
 * along the way. Register then records the caller whether or not it got in, and Leave undoes one
 * Register and wakes all waiters. writers_ counts waiting and holding writers together, and
 * closing_ releases every waiter before the destructor returns.
 */
#include "foundation/mrwlock.h"

#include <algorithm>
#include <chrono>

namespace {
// Dead holders are only noticed by looking, so a waiter looks at least this often.
constexpr auto kPollStep = std::chrono::milliseconds(1);
} // namespace

MCriticalSectionRW::~MCriticalSectionRW()
{
    Lock lock(guard_);
    closing_ = true;
    holders_.clear();
    writers_ = 0;
    changed_.notify_all();
    // Waits until every thread inside WaitWhile has seen closing_ and left, each notifying on its
    // way out, so that none still uses the mutex after destruction.
    changed_.wait(lock, [this] { return waiting_ == 0; });
}

MCriticalSectionRW::ThrInfo *MCriticalSectionRW::FindHolder(std::uint32_t threadId)
{
    // Entries of threads that ended are dropped on the way, write access included; the last entry
    // takes the place of a dropped one.
    for (std::size_t i = holders_.size(); i-- > 0;) {
        // The walk runs backwards so that RemoveAt, which moves the last entry into the freed
        // slot, only moves an entry already checked. An entry with no alive token counts as ended,
        // and the caller's own entry is always kept.
        ThrInfo &entry = holders_[i];
        if (entry.threadId == threadId || (entry.alive && entry.alive->load(std::memory_order_acquire)))
            continue;
        writers_ = std::max(0, writers_ - entry.writeCount);
        RemoveAt(i);
    }
    for (auto &entry : holders_)
        if (entry.threadId == threadId)
            return &entry;
    return nullptr;
}

void MCriticalSectionRW::RemoveAt(std::size_t index)
{
    if (index + 1 != holders_.size())
        holders_[index] = std::move(holders_.back());
    holders_.pop_back();
}

void MCriticalSectionRW::Register(const MThreadLife &me, bool write)
{
    if (closing_)
        return;
    ThrInfo *entry = FindHolder(me.id);
    if (!entry) {
        holders_.push_back(ThrInfo{me.id, 0, 0, me.alive});
        entry = &holders_.back();
    }
    ++entry->count;
    if (write)
        ++entry->writeCount;
}

template <class Blocked>
bool MCriticalSectionRW::WaitWhile(Lock &lock, int attempts, Blocked blocked)
{
    // A negative budget counts as zero, so a blocked caller fails at once.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, attempts));
    ++waiting_;
    bool ok = true;
    while (!closing_ && blocked()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            ok = false;
            break;
        }
        // Wakes on a notify or after at most kPollStep, so the blocked test, and with it the
        // dropping of dead holders, runs again even when no one notifies.
        changed_.wait_until(lock, std::min(deadline, now + kPollStep));
    }
    --waiting_;
    if (closing_) {
        changed_.notify_all();
        return false;
    }
    return ok;
}

bool MCriticalSectionRW::EnterRead(int attempts)
{
    const MThreadLife &me = CurrentThreadLife();
    Lock lock(guard_);
    const bool ok = WaitWhile(lock, attempts, [&] {
        const bool holds = FindHolder(me.id) != nullptr; // drops holders that have ended first
        return writers_ > 0 && !holds;
    });
    Register(me, false);
    return ok;
}

bool MCriticalSectionRW::EnterWrite(int attempts)
{
    const MThreadLife &me = CurrentThreadLife();
    Lock lock(guard_);
    if (!closing_)
        ++writers_; // from now on new readers wait
    const bool ok = WaitWhile(lock, attempts, [&] {
        FindHolder(me.id); // drops holders that have ended
        // Blocked while any other thread holds the lock; a caller that alone holds read access is
        // the upgrade case and passes.
        return !holders_.empty() && !(holders_.size() == 1 && holders_.front().threadId == me.id);
    });
    Register(me, true);
    return ok;
}

void MCriticalSectionRW::Leave(bool write)
{
    Lock lock(guard_);
    if (closing_)
        return;
    if (write)
        writers_ = std::max(0, writers_ - 1);
    ThrInfo *entry = FindHolder(CurrentThreadId());
    if (entry) {
        if (write && entry->writeCount > 0)
            --entry->writeCount;
        // entry points into holders_, and FindHolder finished its removals before returning it, so
        // the index from the pointer difference is current.
        if (--entry->count <= 0)
            RemoveAt(static_cast<std::size_t>(entry - holders_.data()));
    }
    changed_.notify_all();
}

void MCriticalSectionRW::LeaveRead() { Leave(false); }
void MCriticalSectionRW::LeaveWrite() { Leave(true); }

int MCriticalSectionRW::HolderCount() const
{
    std::lock_guard lock(guard_);
    return static_cast<int>(holders_.size());
}

int MCriticalSectionRW::WriterCount() const
{
    std::lock_guard lock(guard_);
    return writers_;
}
