#pragma once
// Identity and liveness of the calling thread. A std::thread id cannot be asked whether its thread
// still exists, so every thread that asks gets a token: a process-unique 32-bit id (never 0, never
// reused) and a flag that its thread_local owner clears when the thread ends. Whoever keeps a copy of
// the flag can later see that the thread is gone.

#include <atomic>
#include <cstdint>
#include <memory>

struct MThreadLife {
    std::uint32_t id = 0;
    std::shared_ptr<const std::atomic<bool>> alive;

    bool IsAlive() const { return alive && alive->load(std::memory_order_acquire); }
};

// The calling thread's token, made on first use.
const MThreadLife &CurrentThreadLife();

inline std::uint32_t CurrentThreadId() { return CurrentThreadLife().id; }
