#pragma once
// MFileStream: a buffered stream over a file descriptor opened by its user. A 1 MiB cache turns the
// many small writes of recordings and exports into a few large ones.

#include "foundation/containers.h"
#include "foundation/mbasestream.h"
#include "foundation/mlock.h"

#include <cstdint>

class MFileStream : public MBaseStream {
public:
    static constexpr int64_t kCacheSize = 1 << 20;

    MFileStream() = default;
    ~MFileStream() override;

    // Takes the descriptor without owning it; the stream starts at the descriptor's position.
    bool Attach(int fd, bool readOnly);
    // Flushes a writable stream and leaves the descriptor positioned where the stream was.
    bool Detach();
    bool IsAttached();

    bool Write(const void *data, int64_t length) override;
    int64_t Seek(int64_t position) override;
    int64_t GetPosition() override;
    int64_t GetSize() override;
    int64_t Read(void *data, int64_t length) override;
    // False when the cached bytes could not be written; they stay cached for a later try.
    bool Flush();

private:
    bool FlushLocked();
    void EmptyCacheAt(int64_t offset);
    int64_t CacheCapacity() const { return static_cast<int64_t>(cache_.Count()); }

    MCriticalSection lock_;
    ArrayT<uint8_t> cache_;
    int64_t cacheFill_ = 0;
    int64_t cacheCursor_ = 0;
    int64_t cacheFileOffset_ = 0;
    int64_t fileSize_ = 0;
    int64_t position_ = 0;
    int fd_ = -1;
    bool readOnly_ = true;
    bool dirty_ = false;
};
