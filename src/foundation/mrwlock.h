#pragma once
// Re-entrant reader/writer lock that keeps a list of the threads holding it.
//
// - Read and write access are re-entrant; a thread that is the only holder may upgrade from read to
//   write.
// - Writers are preferred: once a writer waits, threads that do not already hold the lock wait too.
// - An entry whose thread has ended is dropped the next time the list is walked, so a thread that died
//   holding the lock does not block the others for good. Liveness comes from MThreadLife tokens.
// - Waiting is bounded: `attempts` is the budget in milliseconds. When it runs out the caller is
//   registered as a holder all the same (so that Leave stays balanced) and gets false: a caller that
//   gets false must not touch the guarded data.
//
// The bookkeeping itself sits under a plain mutex held only inside these functions; no code of the
// caller runs under it, so it cannot be left held by a thread that ended.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "foundation/mthreadlife.h"

class MCriticalSectionRW {
public:
    // One holder: a thread and how many times it entered and has not left yet.
    struct ThrInfo {
        std::uint32_t threadId = 0;
        std::int32_t count = 0;
        std::int32_t writeCount = 0; // the part of count that is write access
        std::shared_ptr<const std::atomic<bool>> alive;
    };

    MCriticalSectionRW() = default;
    ~MCriticalSectionRW();
    MCriticalSectionRW(const MCriticalSectionRW &) = delete;
    MCriticalSectionRW &operator=(const MCriticalSectionRW &) = delete;

    bool EnterRead(int attempts);
    bool EnterWrite(int attempts);
    void LeaveRead();
    void LeaveWrite();

    // For inspection and tests: how many threads hold it, and how many writers wait or hold.
    int HolderCount() const;
    int WriterCount() const;

private:
    using Lock = std::unique_lock<std::mutex>;

    ThrInfo *FindHolder(std::uint32_t threadId);
    void RemoveAt(std::size_t index);
    void Register(const MThreadLife &me, bool write);
    void Leave(bool write);
    template <class Blocked>
    bool WaitWhile(Lock &lock, int attempts, Blocked blocked);

    mutable std::mutex guard_;
    std::condition_variable changed_;
    std::vector<ThrInfo> holders_;
    bool closing_ = false;
    int writers_ = 0; // threads waiting for or holding write access
    int waiting_ = 0; // threads inside Enter*, which the destructor lets out first
};

class MAutoLockR {
public:
    MAutoLockR(MCriticalSectionRW &lock, int attempts) : lock_(lock), acquired_(lock.EnterRead(attempts)) {}
    ~MAutoLockR() { lock_.LeaveRead(); }
    MAutoLockR(const MAutoLockR &) = delete;
    MAutoLockR &operator=(const MAutoLockR &) = delete;

    bool Acquired() const { return acquired_; }

private:
    MCriticalSectionRW &lock_;
    bool acquired_;
};

class MAutoLockW {
public:
    MAutoLockW(MCriticalSectionRW &lock, int attempts) : lock_(lock), acquired_(lock.EnterWrite(attempts)) {}
    ~MAutoLockW() { lock_.LeaveWrite(); }
    MAutoLockW(const MAutoLockW &) = delete;
    MAutoLockW &operator=(const MAutoLockW &) = delete;

    bool Acquired() const { return acquired_; }

private:
    MCriticalSectionRW &lock_;
    bool acquired_;
};
