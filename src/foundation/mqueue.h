#pragma once
// MQueue: a locked byte queue between a link thread and the main thread. Bytes go in at either
// end and come out at either end; the content is capped at 20,000,000 bytes.

#include "foundation/mlock.h"

#include <cstdint>
#include <vector>

class MQueue {
public:
    static constexpr int64_t kGrowthStep = 4096;
    static constexpr int64_t kShrinkStep = 4096;
    static constexpr int64_t kMaxContent = 20'000'000;

    MQueue();

    // `length`, or -1 when the content would pass the cap, the length is negative, the data are
    // missing or memory runs out.
    int64_t Push(const void *data, int64_t length, bool atEnd = true);
    // The number of bytes taken (data may be null to discard them), or -1.
    int64_t Pop(void *data, int64_t length, bool fromFront = true);
    void Clear();
    int64_t Size();
    int64_t Capacity();

    // For callers that need several operations as one.
    void Lock() { lock_.Enter(); }
    void Unlock() { lock_.Leave(); }

private:
    bool Reallocate(int64_t capacity);

    MCriticalSection lock_;
    std::vector<uint8_t> buffer_;
    int64_t content_ = 0;
};
