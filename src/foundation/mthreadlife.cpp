/*
 * Hands each thread, on its first call, a thread_local owner that draws a fresh id from a shared
 * counter and clears the shared alive flag when the thread ends.
 */
#include "foundation/mthreadlife.h"

namespace {

std::atomic<std::uint32_t> lastThreadId{0};

// Lives in thread_local storage: destroyed when its thread ends, which is what marks it dead.
class ThreadLifeOwner {
public:
    ThreadLifeOwner()
    {
        auto flag = std::make_shared<std::atomic<bool>>(true);
        flag_ = flag;
        // fetch_add returns the old count, so adding 1 gives the first thread the id 1 rather than
        // 0.
        life_.id = lastThreadId.fetch_add(1, std::memory_order_relaxed) + 1;
        life_.alive = std::move(flag);
    }
    ~ThreadLifeOwner() { flag_->store(false, std::memory_order_release); }
    ThreadLifeOwner(const ThreadLifeOwner &) = delete;
    ThreadLifeOwner &operator=(const ThreadLifeOwner &) = delete;

    const MThreadLife &Life() const { return life_; }

private:
    std::shared_ptr<std::atomic<bool>> flag_;
    MThreadLife life_;
};

} // namespace

const MThreadLife &CurrentThreadLife()
{
    thread_local ThreadLifeOwner owner;
    return owner.Life();
}
