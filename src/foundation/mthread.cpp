/*
 * Runs worker threads, each tied to a shared MThread record that is held by the list and by the
 * thread's own lambda. A new thread first blocks on the record's condition variable until
 * ResumeThread releases it or Finish cancels it; it then runs its body, stores the exit code and
 * sets finished. Stopping cancels a thread that was never released, waits until a deadline, and
 * then either joins the thread or detaches it with a log line. Finished records are joined and
 * dropped on each Start and on PurgeFinished; a handle of 0 marks a start that did not happen.
 */
#include "foundation/mthread.h"

#include <algorithm>
#include <exception>
#include <string>
#include <system_error>

void MThread::Entry(const std::shared_ptr<MThread> &self)
{
    bool cancelled = false;
    {
        std::unique_lock lock(self->mutex_);
        // The predicate makes a spurious wakeup, or a release that came before the wait, harmless.
        self->changed_.wait(lock, [&] { return self->released_ || self->cancelled_; });
        cancelled = self->cancelled_;
    }
    unsigned code = 0;
    if (!cancelled) {
        try {
            // An exception from the body becomes kExceptionExitCode plus a log line instead of
            // escaping the thread, which would end the process.
            code = self->body_();
        } catch (const std::exception &e) {
            code = kExceptionExitCode;
            WriteLogLine(self->log_, std::string("Worker thread ended by an exception: ") + e.what());
        } catch (...) {
            code = kExceptionExitCode;
            WriteLogLine(self->log_, "Worker thread ended by an exception");
        }
    }
    // The code is stored before finished is set with release order, so whoever sees finished also
    // sees the code.
    self->exitCode_.store(code, std::memory_order_release);
    {
        // Setting the flag under the mutex keeps WaitFinished from checking it just before it
        // changes and then sleeping through the notify.
        std::lock_guard lock(self->mutex_);
        self->finished_.store(true, std::memory_order_release);
    }
    self->changed_.notify_all();
}

bool MThread::WaitFinished(std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock lock(mutex_);
    return changed_.wait_until(lock, deadline, [this] { return finished_.load(std::memory_order_acquire); });
}

ThreadManager::ThreadManager(MLogHook log, std::chrono::milliseconds grace) : log_(std::move(log)), grace_(grace) {}

ThreadManager::~ThreadManager()
{
    std::lock_guard lock(listLock_);
    // One deadline serves all threads, so the whole destructor waits about grace in total, not
    // grace per thread.
    const auto deadline = std::chrono::steady_clock::now() + grace_;
    for (const auto &record : threads_)
        Finish(record, deadline, grace_);
    threads_.clear();
}

MThreadHandle ThreadManager::StartThread(void *userData, MThreadFunction function, bool suspended)
{
    if (!function)
        return 0;
    auto record = std::make_shared<MThread>();
    record->userData_ = userData;
    record->function_ = function;
    record->body_ = [function, userData] { return function(userData); };
    return Start(std::move(record), suspended);
}

MThreadHandle ThreadManager::StartThread(std::function<unsigned()> body, bool suspended)
{
    if (!body)
        return 0;
    auto record = std::make_shared<MThread>();
    record->body_ = std::move(body);
    return Start(std::move(record), suspended);
}

MThreadHandle ThreadManager::Start(std::shared_ptr<MThread> record, bool suspended)
{
    std::lock_guard lock(listLock_);
    PurgeFinishedLocked();
    record->suspended_ = suspended;
    record->released_ = !suspended;
    record->log_ = log_;
    try {
        // The lambda holds its own reference, so the record outlives its removal from the list,
        // even for a detached thread.
        record->thread_ = std::thread([record] { MThread::Entry(record); });
    } catch (const std::system_error &e) {
        WriteLogLine(log_, std::string("Cannot start a worker thread: ") + e.what());
        return 0;
    }
    record->threadId_ = record->thread_.get_id();
    // The handle is set only once the thread exists; a failed start returns 0 instead.
    record->handle_ = ++lastHandle_;
    threads_.push_back(std::move(record));
    return threads_.back()->handle_;
}

bool ThreadManager::ResumeThread(MThreadHandle handle)
{
    std::lock_guard lock(listLock_);
    for (const auto &record : threads_) {
        if (record->handle_ != handle)
            continue;
        {
            std::lock_guard recordLock(record->mutex_);
            record->released_ = true;
        }
        record->changed_.notify_all();
        return true;
    }
    return false;
}

bool ThreadManager::Finish(const std::shared_ptr<MThread> &record, std::chrono::steady_clock::time_point deadline,
                           std::chrono::milliseconds grace)
{
    {
        // A thread that never ran is let go without running its function.
        std::lock_guard recordLock(record->mutex_);
        if (!record->released_)
            record->cancelled_ = true;
    }
    record->changed_.notify_all();
    // Join is called only after finished is seen, so it cannot block past the deadline.
    if (record->WaitFinished(deadline)) {
        record->thread_.join(); // the function has returned; only the thread's exit is left
        return true;
    }
    record->thread_.detach();
    WriteLogLine(log_, "Worker thread " + std::to_string(record->handle_) + " did not stop within " +
                           std::to_string(grace.count()) + " ms and was left running");
    return false;
}

bool ThreadManager::StopThread(MThreadHandle handle) { return StopThread(handle, grace_); }

bool ThreadManager::StopThread(MThreadHandle handle, std::chrono::milliseconds grace)
{
    // Handle 0, from a failed start, and unknown handles count as already stopped.
    if (handle == 0)
        return true;
    std::lock_guard lock(listLock_);
    const auto it = std::find_if(threads_.begin(), threads_.end(),
                                 [handle](const auto &record) { return record->handle_ == handle; });
    if (it == threads_.end())
        return true;
    const bool ended = Finish(*it, std::chrono::steady_clock::now() + grace, grace);
    // The record leaves the list whether or not the thread ended.
    threads_.erase(it);
    return ended;
}

std::shared_ptr<const MThread> ThreadManager::FindThread(MThreadHandle handle) const
{
    std::lock_guard lock(listLock_);
    for (const auto &record : threads_)
        if (record->handle_ == handle)
            return record;
    return nullptr;
}

void ThreadManager::PurgeFinished()
{
    std::lock_guard lock(listLock_);
    PurgeFinishedLocked();
}

void ThreadManager::PurgeFinishedLocked()
{
    std::erase_if(threads_, [](const std::shared_ptr<MThread> &record) {
        if (!record->Finished())
            return false;
        // A finished thread is joined before its record is dropped, since destroying a joinable
        // std::thread ends the process.
        record->thread_.join();
        return true;
    });
}

std::size_t ThreadManager::Count() const
{
    std::lock_guard lock(listLock_);
    return threads_.size();
}
