/*
 * Checks that LowerCurrentThreadPriority raises the nice value of the calling thread only, reading
 * per-thread nice values by passing thread ids to getpriority, as Linux allows.
 */
#include "platform/thread_priority.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

int NiceOf(pid_t tid) { return getpriority(PRIO_PROCESS, static_cast<id_t>(tid)); }

TEST(ThreadPriority, LowersOnlyTheCallingThread)
{
    const int mainBefore = NiceOf(gettid());
    int before = 0, after = 0;
    bool lowered = false;
    std::thread worker([&] {
        before = NiceOf(gettid());
        lowered = LowerCurrentThreadPriority();
        after = NiceOf(gettid());
    });
    worker.join();
    // At nice 19 there is no lower priority left, so the call could show no effect.
    if (before >= 19)
        GTEST_SKIP() << "already at the lowest priority";
    ASSERT_TRUE(lowered);
    EXPECT_GT(after, before);
    EXPECT_EQ(NiceOf(gettid()), mainBefore);
}

} // namespace
