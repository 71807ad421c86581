#pragma once
// The acquisition clock: seconds since the first sample of the current acquisition, derived from
// the attachment's 16-bit sample counter, and the wall-clock date of that first sample (the date a
// recording's header carries). Decoders advance it from their link threads; the recording control
// sets it from the main thread; every access takes its lock.

#include "foundation/mlock.h"

#include <cstdint>

class AcquisitionClock {
public:
    struct State {
        double elapsed = 0;       // seconds; 0 = no sample yet
        int previousCounter = 0;  // the counter of the last lead II sample
        double startDateTime = 0; // days since 30 December 1899, local time
    };

    State Get() const;
    double Elapsed() const;
    double StartDateTime() const;
    // Sets all three (the recording control resumes a clock this way). Elapsed 0 starts afresh.
    void Set(const State &state);
    void Reset() { Set(State{}); }

    // Bumped by every Set to elapsed 0, so a decoder can drop frames it kept from the old run.
    std::uint64_t Generation() const;

    // For a decoder that reads and advances in one step.
    MCriticalSection &Lock() const { return lock_; }
    State &LockedState() { return state_; }

private:
    mutable MCriticalSection lock_;
    State state_;
    std::uint64_t generation_ = 0;
};

// The local wall-clock time as days since 30 December 1899.
double NowAsDayDateTime();
