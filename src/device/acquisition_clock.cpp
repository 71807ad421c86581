/*
 * Guards one shared State with a critical section, so link threads and the main thread read and
 * replace it as a whole, and counts the restarts of a run.
 */
#include "device/acquisition_clock.h"

#include <chrono>
#include <ctime>

AcquisitionClock::State AcquisitionClock::Get() const
{
    MAutoLock lock(lock_);
    return state_;
}

double AcquisitionClock::Elapsed() const
{
    MAutoLock lock(lock_);
    return state_.elapsed;
}

double AcquisitionClock::StartDateTime() const
{
    MAutoLock lock(lock_);
    return state_.startDateTime;
}

void AcquisitionClock::Set(const State &state)
{
    MAutoLock lock(lock_);
    // A state with elapsed 0 marks a new run; resuming with a nonzero elapsed keeps the
    // generation.
    if (state.elapsed == 0)
        ++generation_;
    state_ = state;
}

std::uint64_t AcquisitionClock::Generation() const
{
    MAutoLock lock(lock_);
    return generation_;
}

double NowAsDayDateTime()
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    // Days from 1899-12-30 to 1970-01-01 is 25569; the local offset turns UTC into local time.
    const double utcSeconds = duration<double>(now.time_since_epoch()).count();
    // tm_gmtoff is the local offset in seconds; for example, three hours ahead of UTC adds 10800
    // before the division by 86400.
    return (utcSeconds + static_cast<double>(local.tm_gmtoff)) / 86400.0 + 25569.0;
}
