/*
 * Holds the queue in one vector whose front is always index 0. Push copies in at the end, or
 * shifts the content up to make room at the front. Pop copies out of either end and shifts the
 * rest down after a front pop. Capacity grows in 4096-byte steps and gives back at most one step
 * per Pop. Every public call takes lock_, and Lock/Unlock let a caller hold it across several
 * calls.
 */
#include "foundation/mqueue.h"

#include <algorithm>
#include <cstring>
#include <new>

MQueue::MQueue() { Reallocate(kGrowthStep); }

bool MQueue::Reallocate(int64_t capacity)
{
    try {
        buffer_.resize(static_cast<size_t>(capacity));
        buffer_.shrink_to_fit();
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

int64_t MQueue::Push(const void *data, int64_t length, bool atEnd)
{
    MAutoLock lock(lock_);
    // Written as a subtraction so that content_ + length cannot overflow before the cap is tested.
    if (!data || length < 0 || length > kMaxContent - content_)
        return -1;
    const int64_t needed = content_ + length;
    // Grows to the next step above the need: 5,000 bytes give 4096 * 2 = 8192.
    if (needed > static_cast<int64_t>(buffer_.size()) &&
        !Reallocate(kGrowthStep * (needed / kGrowthStep + 1)))
        return -1;
    uint8_t *base = buffer_.data();
    if (atEnd) {
        std::memcpy(base + content_, data, static_cast<size_t>(length));
    } else {
        std::memmove(base + length, base, static_cast<size_t>(content_));
        std::memcpy(base, data, static_cast<size_t>(length));
    }
    content_ = needed;
    return length;
}

int64_t MQueue::Pop(void *data, int64_t length, bool fromFront)
{
    MAutoLock lock(lock_);
    if (length < 0)
        return -1;
    const int64_t count = std::min(length, content_);
    uint8_t *base = buffer_.data();
    if (fromFront) {
        if (data && count > 0)
            std::memcpy(data, base, static_cast<size_t>(count));
        std::memmove(base, base + count, static_cast<size_t>(content_ - count));
    } else if (data && count > 0) {
        std::memcpy(data, base + content_ - count, static_cast<size_t>(count));
    }
    content_ -= count;
    const int64_t capacity = static_cast<int64_t>(buffer_.size());
    // Only one step is released per call: a capacity of 16,384 with 100 bytes left becomes 12,288.
    if (capacity - content_ > kShrinkStep && !Reallocate(capacity - kShrinkStep))
        return -1;
    return count;
}

void MQueue::Clear()
{
    MAutoLock lock(lock_);
    content_ = 0;
    Reallocate(kGrowthStep);
}

int64_t MQueue::Size()
{
    MAutoLock lock(lock_);
    return content_;
}

int64_t MQueue::Capacity()
{
    MAutoLock lock(lock_);
    return static_cast<int64_t>(buffer_.size());
}
