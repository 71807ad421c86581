#include "platform/thread_priority.h"

#include <algorithm>
#include <cerrno>
#include <sys/resource.h>
#include <unistd.h>

namespace {
constexpr int kNiceSteps = 2;
constexpr int kMaxNice = 19;
} // namespace

bool LowerCurrentThreadPriority()
{
    // On Linux a thread id given to PRIO_PROCESS addresses that thread alone.
    const auto tid = static_cast<id_t>(gettid());
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, tid);
    if (current == -1 && errno != 0)
        return false;
    return setpriority(PRIO_PROCESS, tid, std::min(kMaxNice, current + kNiceSteps)) == 0;
}
