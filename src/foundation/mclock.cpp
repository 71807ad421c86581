/*
 * Reads the monotonic steady clock, as fractional microseconds for timing and as truncated whole
 * milliseconds for stamps.
 */
#include "foundation/mclock.h"

#include <chrono>

double NowMicroseconds()
{
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration<double, std::micro>(since).count();
}

std::uint64_t TickMilliseconds()
{
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}
