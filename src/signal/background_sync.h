#pragma once
// fdatasync on a thread of its own: the disk's wait (milliseconds, seconds on a slow or busy disk)
// never holds up the thread that writes the samples. The bytes are already with the system when a
// sync is asked for, so only a power cut or a system crash could still take them.

#include <condition_variable>
#include <mutex>
#include <thread>

class BackgroundSync {
public:
    BackgroundSync() = default;
    ~BackgroundSync();
    BackgroundSync(const BackgroundSync &) = delete;
    BackgroundSync &operator=(const BackgroundSync &) = delete;

    // Has the file behind `fd` synced soon. A duplicate descriptor is kept, so the caller may close
    // its own at once; a request not yet taken up is replaced.
    void Request(int fd);
    // Waits until no sync is asked for or under way.
    void Wait();
    // The first failure (an errno value) since the last Reset; 0 while there was none.
    int Error();
    void Reset();

private:
    void Run();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::thread thread_; // started at the first request
    int pending_ = -1;   // the duplicate waiting to be synced
    bool busy_ = false;
    bool stop_ = false;
    int error_ = 0;
};
