/*
 * Runs fdatasync on one worker thread, fed with duplicated descriptors through a single slot,
 * pending_, while busy_ marks a sync in progress. All state is guarded by mutex_. changed_ wakes
 * the worker when a request or stop arrives, and wakes Wait when a sync ends.
 */
#include "signal/background_sync.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

BackgroundSync::~BackgroundSync()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the lock so the worker cannot check its predicate, miss the flag and then
        // sleep forever.
        stop_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable())
        thread_.join();
    if (pending_ >= 0)
        ::close(pending_);
}

void BackgroundSync::Request(int fd)
{
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    std::lock_guard<std::mutex> lock(mutex_);
    if (copy < 0) {
        if (error_ == 0)
            error_ = errno;
        return;
    }
    // A request the worker has not taken up yet is dropped and its duplicate closed, never synced.
    if (pending_ >= 0)
        ::close(pending_);
    pending_ = copy;
    if (!thread_.joinable())
        thread_ = std::thread([this] { Run(); });
    changed_.notify_all();
}

void BackgroundSync::Wait()
{
    std::unique_lock<std::mutex> lock(mutex_);
    // Also returns once no worker exists, as when every duplicate so far has failed.
    changed_.wait(lock, [this] { return (pending_ < 0 && !busy_) || !thread_.joinable(); });
}

int BackgroundSync::Error()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return error_;
}

void BackgroundSync::Reset()
{
    std::lock_guard<std::mutex> lock(mutex_);
    error_ = 0;
}

void BackgroundSync::Run()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stop_ || pending_ >= 0; });
        if (pending_ < 0)
            return; // stopping with nothing left to sync
        const int fd = pending_;
        pending_ = -1;
        busy_ = true;
        // The lock is released for the disk wait, so Request, Wait and Error never block behind a
        // slow sync.
        lock.unlock();
        const int result = ::fdatasync(fd) == 0 ? 0 : errno;
        ::close(fd);
        lock.lock();
        busy_ = false;
        // Only the first failure is kept until Reset.
        if (result != 0 && error_ == 0)
            error_ = result;
        changed_.notify_all();
    }
}
