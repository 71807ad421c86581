#pragma once
// The program's clock for scheduling and timing: monotonic, so wall-clock changes never make a task
// wait an hour or a link look silent.

#include <cstdint>

// Microseconds since an arbitrary fixed point (the machine's start).
double NowMicroseconds();

// Whole milliseconds on the same clock; the tick used for "last received" and similar stamps.
std::uint64_t TickMilliseconds();
