/*
 * Keeps samples in ring_, a circular array read oldest first through At, with oldest_ the first
 * record, next_ the slot the next Put fills and count_ the number held. Every public method holds
 * lock_ for its whole body; At, Put and Reserve take no lock and are reached only from locked
 * methods. A full ring first asks Reserve to grow up to growthLimit_, and only at that limit
 * overwrites its oldest record, counting it in dropped_.
 */
#include "signal/timeinterpolator.h"

#include <algorithm>
#include <cmath>
#include <new>

TimeInterpolator::TimeInterpolator(int capacity)
{
    try {
        // On a failed allocation capacity_ stays 0, and Append and AppendBatch then refuse every
        // sample.
        ring_.resize(static_cast<size_t>(std::max(capacity, 0)));
        capacity_ = std::max(capacity, 0);
    } catch (const std::bad_alloc &) {
        capacity_ = 0;
    }
    growthLimit_ = capacity_;
}

void TimeInterpolator::SetGrowthLimit(int records)
{
    MAutoLock guard(lock_);
    // Never below the current capacity, so the limit never asks for less than is already
    // allocated.
    growthLimit_ = std::max(records, capacity_);
}

int TimeInterpolator::GrowthLimit() const
{
    MAutoLock guard(lock_);
    return growthLimit_;
}

int TimeInterpolator::Capacity() const
{
    MAutoLock guard(lock_);
    return capacity_;
}

int64_t TimeInterpolator::Dropped() const
{
    MAutoLock guard(lock_);
    return dropped_;
}

bool TimeInterpolator::Reserve(int records)
{
    if (records <= capacity_)
        return true;
    if (capacity_ >= growthLimit_)
        return false;
    // Doubling keeps the copies few; the oldest record moves to the front.
    const int grown = std::min(growthLimit_, std::max(records, 2 * capacity_));
    std::vector<ATS> ring;
    try {
        ring.resize(static_cast<size_t>(grown));
    } catch (const std::bad_alloc &) {
        return false;
    }
    // The records are copied oldest first, so afterwards oldest_ is 0 and next_ is the slot just
    // past them.
    for (int i = 0; i < count_; ++i)
        ring[static_cast<size_t>(i)] = At(i);
    ring_.swap(ring);
    capacity_ = grown;
    oldest_ = 0;
    next_ = count_ % capacity_;
    return true;
}

void TimeInterpolator::SetOffsetScale(double offset, double scale)
{
    MAutoLock guard(lock_);
    // A NaN fails both comparisons, so it falls back as well.
    scale_ = scale >= -1e6 && scale <= 1e6 ? scale : 1.0;
    offset_ = offset >= -1e6 && offset <= 1e6 ? offset : 0.0;
}

void TimeInterpolator::Clear()
{
    MAutoLock guard(lock_);
    count_ = oldest_ = next_ = 0;
}

void TimeInterpolator::Put(double time, double value)
{
    // When Reserve cannot grow, next_ equals oldest_ here, so the write replaces the oldest record
    // and the else branch moves oldest_ on.
    if (count_ == capacity_)
        Reserve(count_ + 1);
    ring_[static_cast<size_t>(next_)] = {time, value};
    next_ = (next_ + 1) % capacity_;
    if (count_ < capacity_) {
        ++count_;
    } else {
        oldest_ = (oldest_ + 1) % capacity_;
        ++dropped_;
    }
}

bool TimeInterpolator::Append(double time, double value, bool withScaling)
{
    MAutoLock guard(lock_);
    if (capacity_ == 0)
        return false;
    Put(time, withScaling ? (value + offset_) * scale_ : value);
    return true;
}

bool TimeInterpolator::AppendBatch(const double *times, const double *values, bool withScaling, int count)
{
    MAutoLock guard(lock_);
    if (capacity_ == 0 || count <= 0 || !times || !values)
        return false;
    // Only the oldest stored time is compared; a batch starting inside the stored span is appended
    // as it is.
    if (count_ > 0 && times[0] < At(0).time)
        count_ = oldest_ = next_ = 0;
    Reserve(count_ + count);
    // Only the newest `capacity` records of a long batch would survive anyway.
    const int skipped = std::max(0, count - capacity_);
    dropped_ += skipped;
    for (int i = skipped; i < count; ++i)
        Put(times[i], withScaling ? (values[i] + offset_) * scale_ : values[i]);
    return true;
}

int TimeInterpolator::Count() const
{
    MAutoLock guard(lock_);
    return count_;
}

double TimeInterpolator::FirstTime() const
{
    MAutoLock guard(lock_);
    return count_ > 0 ? At(0).time : 0.0;
}

double TimeInterpolator::LastTime() const
{
    MAutoLock guard(lock_);
    return count_ > 0 ? At(count_ - 1).time : 0.0;
}

double TimeInterpolator::LastValue() const
{
    MAutoLock guard(lock_);
    return count_ > 0 ? At(count_ - 1).value : 0.0;
}

int TimeInterpolator::Take(double limit, int count, double *times, double *values)
{
    MAutoLock guard(lock_);
    int taken = 0;
    while (taken < count && count_ > 0) {
        const ATS &r = ring_[static_cast<size_t>(oldest_)];
        if (limit > 0 && r.time > limit)
            break;
        if (times)
            times[taken] = r.time;
        if (values)
            values[taken] = r.value;
        oldest_ = (oldest_ + 1) % capacity_;
        --count_;
        ++taken;
    }
    return taken;
}

double TimeInterpolator::ValueAt(double time) const
{
    MAutoLock guard(lock_);
    if (count_ == 0)
        return 0.0;
    const double t0 = At(0).time;
    int k = 0;
    // With 16 or more records, jump to the proportional guess and step back to a record not after
    // time, so the forward walk below stays short.
    if (count_ >= 16) {
        // Evenly spaced samples put the answer near the proportional position.
        const double span = At(count_ - 1).time - t0;
        if (time > t0 && time - t0 <= span)
            k = static_cast<int>(std::min<double>(count_, std::trunc(count_ * (time - t0) / span)));
        k = std::min(k, count_);
        if (k > 0)
            --k;
        while (k > 0 && At(k).time > time)
            --k;
    }
    // k ends at the first record not before time, or at the last one; records k-1 and k then
    // bracket time.
    while (At(k).time < time && k < count_ - 1)
        ++k;

    if (time <= t0)
        return At(0).value;
    if (time > At(count_ - 1).time)
        return At(count_ - 1).value;
    if (k == 0)
        return At(0).value;
    const ATS &a = At(k - 1);
    const ATS &b = At(k);
    return b.time > a.time ? a.value + (time - a.time) * (b.value - a.value) / (b.time - a.time) : a.value;
}
