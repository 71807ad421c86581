#pragma once
// A locked ring of time-stamped samples. Link threads append what the attachment sends; the main
// thread takes them for filtering or reads values at any instant by linear interpolation.

#include "foundation/mlock.h"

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

    // With scaling the stored value is (value + offset) * scale. A full ring drops its oldest
    // record. False when the ring could not be allocated.
    bool Append(double time, double value, bool withScaling);
    // A batch starting before the oldest stored time replaces the ring's content (a new clock).
    bool AppendBatch(const double *times, const double *values, bool withScaling, int count);

    int Capacity() const { return capacity_; }
    int Count() const;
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

    mutable MCriticalSection lock_;
    std::vector<ATS> ring_;
    int capacity_ = 0;
    int count_ = 0;
    int oldest_ = 0;
    int next_ = 0;
    double scale_ = 1;
    double offset_ = 0;
};
