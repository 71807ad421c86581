#pragma once
// A locked ring of time-stamped samples. Link threads append what the attachment sends; the main
// thread takes them for filtering or reads values at any instant by linear interpolation.

#include "foundation/mlock.h"

#include <cstdint>
#include <vector>

class TimeInterpolator {
public:
    struct ATS {
        double time;
        double value;
    };

    static constexpr int kDefaultCapacity = 10000;

    explicit TimeInterpolator(int capacity = kDefaultCapacity);
    TimeInterpolator(const TimeInterpolator &) = delete;
    TimeInterpolator &operator=(const TimeInterpolator &) = delete;

    // Out-of-range or non-number settings fall back to scale 1 and offset 0.
    void SetOffsetScale(double offset, double scale);
    void Clear();

    // A full ring grows up to this many records (never shrinks) rather than drop its oldest ones;
    // the growth limit is the capacity unless set.
    void SetGrowthLimit(int records);
    int GrowthLimit() const;

    // With scaling the stored value is (value + offset) * scale. A full ring at its growth limit
    // drops its oldest record, and counts it. False when the ring could not be allocated.
    bool Append(double time, double value, bool withScaling);
    // A batch starting before the oldest stored time replaces the ring's content (a new clock).
    bool AppendBatch(const double *times, const double *values, bool withScaling, int count);

    int Capacity() const;
    int Count() const;
    // Records dropped since the ring was made because it was full at its growth limit.
    int64_t Dropped() const;
    double FirstTime() const;
    double LastTime() const;
    double LastValue() const;

    // Removes up to `count` of the oldest records, stopping before the first later than `limit`
    // (no limit when limit <= 0). Null outputs discard. Returns how many were removed.
    int Take(double limit, int count, double *times, double *values);

    // Linear interpolation; the oldest or newest value outside the stored span, 0 when empty.
    double ValueAt(double time) const;

private:
    const ATS &At(int fromOldest) const { return ring_[static_cast<size_t>((oldest_ + fromOldest) % capacity_)]; }
    void Put(double time, double value);
    // Room for at least `records` records, within the growth limit; false when there is none.
    bool Reserve(int records);

    mutable MCriticalSection lock_;
    std::vector<ATS> ring_;
    int capacity_ = 0;
    int growthLimit_ = 0;
    int64_t dropped_ = 0;
    int count_ = 0;
    int oldest_ = 0;
    int next_ = 0;
    double scale_ = 1;
    double offset_ = 0;
};
