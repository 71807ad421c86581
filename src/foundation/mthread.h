#pragma once
// Worker threads and their owner.
//
// ThreadManager starts threads, keeps a record of each and stops them. Stopping does not ask the
// thread to end: the thread's function watches a stop flag of its owner, the owner raises it, then
// calls StopThread, which waits for the function to return up to a grace period.
//
// There is no forced kill. A thread that does not end within its grace period is detached and left
// running (this is logged), its record is dropped and StopThread returns false. Rule for owners: when
// StopThread returns false the thread may still use what it was given, so the owner must not free it.
// The simplest way to keep that rule is to let the thread own a share of its data (StartThread with a
// callable that holds a std::shared_ptr), so the data lives until the thread ends on its own.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "foundation/mloghook.h"

using MThreadHandle = std::uint64_t; // 0 means "no thread"
using MThreadFunction = unsigned (*)(void *userData);

class ThreadManager;

// One worker thread. Shared between its manager and the running thread itself.
class MThread {
public:
    MThreadHandle Handle() const { return handle_; }
    void *UserData() const { return userData_; }
    MThreadFunction Function() const { return function_; }
    std::thread::id ThreadId() const { return threadId_; }
    bool CreatedSuspended() const { return suspended_; }
    bool Finished() const { return finished_.load(std::memory_order_acquire); }
    // What the function returned; meaningful once Finished().
    unsigned ExitCode() const { return exitCode_.load(std::memory_order_acquire); }

    // Exit code of a thread whose function threw instead of returning.
    static constexpr unsigned kExceptionExitCode = 0xE0E0E0E0u;

private:
    friend class ThreadManager;

    static void Entry(const std::shared_ptr<MThread> &self);
    bool WaitFinished(std::chrono::steady_clock::time_point deadline);

    MThreadHandle handle_ = 0;
    void *userData_ = nullptr;
    MThreadFunction function_ = nullptr;
    std::function<unsigned()> body_;
    bool suspended_ = false;
    MLogHook log_;

    std::thread thread_; // touched by the manager only
    std::thread::id threadId_;

    std::mutex mutex_;
    std::condition_variable changed_;
    bool released_ = false;  // a suspended thread may run
    bool cancelled_ = false; // stopped before it ever ran
    std::atomic<bool> finished_{false};
    std::atomic<unsigned> exitCode_{0};
};

class ThreadManager {
public:
    static constexpr std::chrono::milliseconds kDefaultGrace{100};

    explicit ThreadManager(MLogHook log = {}, std::chrono::milliseconds grace = kDefaultGrace);
    // Stops every thread still listed, sharing one grace period.
    ~ThreadManager();
    ThreadManager(const ThreadManager &) = delete;
    ThreadManager &operator=(const ThreadManager &) = delete;

    // Starts function(userData) on a new thread; a suspended thread waits for ResumeThread.
    // Returns 0 when the thread could not be created.
    MThreadHandle StartThread(void *userData, MThreadFunction function, bool suspended = false);
    MThreadHandle StartThread(std::function<unsigned()> body, bool suspended = false);
    bool ResumeThread(MThreadHandle handle);

    // Waits for the thread's function to return, up to the grace period, and drops its record.
    // True when the thread ended (or the handle is unknown), false when it was left running.
    bool StopThread(MThreadHandle handle);
    bool StopThread(MThreadHandle handle, std::chrono::milliseconds grace);

    std::shared_ptr<const MThread> FindThread(MThreadHandle handle) const;
    // Drops the records of threads whose function has returned.
    void PurgeFinished();
    std::size_t Count() const;

private:
    MThreadHandle Start(std::shared_ptr<MThread> record, bool suspended);
    bool Finish(const std::shared_ptr<MThread> &record, std::chrono::steady_clock::time_point deadline,
                std::chrono::milliseconds grace);
    void PurgeFinishedLocked();

    MLogHook log_;
    std::chrono::milliseconds grace_;
    mutable std::mutex listLock_;
    std::vector<std::shared_ptr<MThread>> threads_;
    MThreadHandle lastHandle_ = 0;
};
