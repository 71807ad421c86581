/*
 * Tests ThreadManager, which starts workers from a function plus user data or from a callable
 * returning an exit code. It hands out non-zero handles and keeps a record per thread that
 * FindThread returns. StopThread waits up to a grace period and then forgets the handle; a worker
 * still running after that is left running and reported through the log hook. A record fetched
 * earlier stays readable after its handle is forgotten, which is how the tests read exit codes.
 */
#include "foundation/mthread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

struct LogLines {
    std::mutex mutex;
    std::vector<std::string> lines;
    // The hook may be called from a worker thread, so pushes go under the mutex.
    MLogHook Hook()
    {
        return [this](const std::string &line) {
            std::lock_guard lock(mutex);
            lines.push_back(line);
        };
    }
};

void WaitUntil(const std::atomic<bool> &flag)
{
    // The 60 s cap turns a thread that never signals into a test failure instead of a hang.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!flag.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
}

unsigned ReturnSeven(void *userData)
{
    // Counting through userData lets tests tell whether the worker ran; 7 is checked later as the
    // exit code.
    static_cast<std::atomic<int> *>(userData)->fetch_add(1);
    return 7;
}

TEST(ThreadManager, CooperativeThreadStopsAndIsForgotten)
{
    ThreadManager manager;
    std::atomic<int> calls{0};
    const MThreadHandle handle = manager.StartThread(&calls, ReturnSeven);
    ASSERT_NE(handle, 0u);
    const auto record = manager.FindThread(handle);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->UserData(), &calls);
    EXPECT_EQ(record->Function(), &ReturnSeven);
    // The worker returns at once, so stopping within 60 s succeeds and the record already holds
    // the exit code.
    EXPECT_TRUE(manager.StopThread(handle, 60s));
    EXPECT_EQ(manager.FindThread(handle), nullptr);
    EXPECT_TRUE(record->Finished());
    EXPECT_EQ(record->ExitCode(), 7u);
    EXPECT_EQ(calls.load(), 1);
    // Handles the manager does not know, 0 included, count as already stopped and give true.
    EXPECT_TRUE(manager.StopThread(handle)); // unknown by now: ignored
    EXPECT_TRUE(manager.StopThread(0));
}

TEST(ThreadManager, WorkerThatNeverReturnsIsLeftRunningAfterItsGracePeriod)
{
    LogLines log;
    // The thread owns a share of what it uses, as the rule for abandoned threads asks.
    struct Shared {
        std::atomic<bool> release{false};
        std::atomic<bool> done{false};
    };
    // The worker lambda holds a share of Shared, so the flags outlive both the manager and this
    // scope.
    auto shared = std::make_shared<Shared>();
    {
        // 50 ms is the default grace that StopThread uses below when given no timeout.
        ThreadManager manager(log.Hook(), 50ms);
        const MThreadHandle handle = manager.StartThread([shared] {
            while (!shared->release.load())
                std::this_thread::sleep_for(1ms);
            shared->done.store(true);
            return 0u;
        });
        ASSERT_NE(handle, 0u);
        // The worker spins until released, so the stop times out and returns false, yet the handle
        // is still forgotten and no longer counted.
        EXPECT_FALSE(manager.StopThread(handle));
        EXPECT_EQ(manager.FindThread(handle), nullptr);
        EXPECT_EQ(manager.Count(), 0u);
    }
    // The manager's destruction did not wait for the abandoned worker, since release is only set
    // after the scope has ended.
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("did not stop"), std::string::npos) << log.lines[0];
    // The abandoned thread still ends on its own once its owner lets it.
    shared->release.store(true);
    WaitUntil(shared->done);
    EXPECT_TRUE(shared->done.load());
}

TEST(ThreadManager, SuspendedThreadRunsOnlyWhenResumed)
{
    ThreadManager manager;
    std::atomic<int> calls{0};
    // The third argument creates the thread suspended.
    const MThreadHandle stopped = manager.StartThread(&calls, ReturnSeven, true);
    const MThreadHandle resumed = manager.StartThread(&calls, ReturnSeven, true);
    ASSERT_NE(stopped, 0u);
    ASSERT_NE(resumed, 0u);
    EXPECT_TRUE(manager.FindThread(stopped)->CreatedSuspended());
    // Stopping a thread that was never resumed succeeds without its function being called, as
    // calls stays 0.
    EXPECT_TRUE(manager.StopThread(stopped, 60s)); // never ran
    EXPECT_EQ(calls.load(), 0);
    EXPECT_TRUE(manager.ResumeThread(resumed));
    EXPECT_TRUE(manager.StopThread(resumed, 60s));
    EXPECT_EQ(calls.load(), 1);
    // After StopThread the handle is gone, so resuming it fails.
    EXPECT_FALSE(manager.ResumeThread(resumed));
}

TEST(ThreadManager, PurgeDropsFinishedThreadsOnlyAndDestructionStopsTheRest)
{
    auto release = std::make_shared<std::atomic<bool>>(false);
    std::atomic<int> calls{0};
    {
        // The 60 s grace gives the destructor room to stop the slow worker once it is released.
        ThreadManager manager(MLogHook{}, 60s);
        const MThreadHandle slow = manager.StartThread([release] {
            while (!release->load())
                std::this_thread::sleep_for(1ms);
            return 0u;
        });
        const MThreadHandle quick = manager.StartThread(&calls, ReturnSeven);
        const auto quickRecord = manager.FindThread(quick);
        ASSERT_NE(quickRecord, nullptr);
        // Polling until the quick worker has finished ensures PurgeFinished has a finished thread
        // to drop.
        while (!quickRecord->Finished())
            std::this_thread::sleep_for(1ms);
        manager.PurgeFinished();
        EXPECT_EQ(manager.FindThread(quick), nullptr);
        EXPECT_NE(manager.FindThread(slow), nullptr);
        // Releasing before the scope ends lets the destructor's stop of the slow worker complete
        // within its grace.
        release->store(true);
    } // waits for the slow one
    EXPECT_EQ(calls.load(), 1);
}

TEST(ThreadManager, ThrowingWorkerEndsWithAnExitCodeAndALogLine)
{
    LogLines log;
    ThreadManager manager(log.Hook());
    const MThreadHandle handle = manager.StartThread([]() -> unsigned { throw std::runtime_error("bad port"); });
    const auto record = manager.FindThread(handle);
    EXPECT_TRUE(manager.StopThread(handle, 60s));
    // A worker that throws still ends, with a fixed exit code, and the exception's message reaches
    // the log.
    EXPECT_EQ(record->ExitCode(), MThread::kExceptionExitCode);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("bad port"), std::string::npos);
}

} // namespace
