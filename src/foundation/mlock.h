#pragma once
// Re-entrant mutual exclusion with a scoped guard. Re-entrant because link code calls locked
// operations from inside other locked operations of the same object.

#include <mutex>

class MCriticalSection {
public:
    MCriticalSection() = default;
    MCriticalSection(const MCriticalSection &) = delete;
    MCriticalSection &operator=(const MCriticalSection &) = delete;

    void Enter() { mutex_.lock(); }
    bool TryEnter() { return mutex_.try_lock(); }
    void Leave() { mutex_.unlock(); }

private:
    std::recursive_mutex mutex_;
};

class MAutoLock {
public:
    explicit MAutoLock(MCriticalSection *section) : section_(section)
    {
        if (section_)
            section_->Enter();
    }
    explicit MAutoLock(MCriticalSection &section) : MAutoLock(&section) {}
    ~MAutoLock()
    {
        if (section_)
            section_->Leave();
    }
    MAutoLock(const MAutoLock &) = delete;
    MAutoLock &operator=(const MAutoLock &) = delete;

private:
    MCriticalSection *section_;
};

// The names the serial-port code uses for the same types.
using CCritSection = MCriticalSection;
using CAutoLock = MAutoLock;
