#pragma once
// MStream: a growable in-memory stream that can store itself in the file container
// (a signed 32-bit length, then the data plain or LZO1X-1 compressed).

#include "foundation/containers.h"
#include "foundation/mbasestream.h"
#include "foundation/mlock.h"
#include "foundation/mstring.h"

#include <cstdint>

class MStream : public MBaseStream {
public:
    static constexpr int64_t kGrowthStep = 4096;
    static constexpr int64_t kCompressThreshold = 200;
    static constexpr uint32_t kMaxExpandedLength = 2'000'000'000;
    static constexpr int32_t kMarkerPlain = 4321;
    static constexpr int32_t kMarkerCompressed = 1234;

    MStream();

    bool Write(const void *data, int64_t length) override;
    int64_t Seek(int64_t position) override;
    int64_t GetPosition() override;
    int64_t GetSize() override;
    // Reads up to the end of the data (never into unwritten capacity).
    int64_t Read(void *data, int64_t length) override;

    // The buffer becomes exactly n bytes of data (new bytes zero), position 0.
    bool SetSize(int64_t n);
    // The data end becomes n when n is below the capacity.
    void SetDataEnd(int64_t n);
    int64_t Capacity();
    uint8_t *Data() { return buffer_.Data(); }
    bool IsCompressed() const { return marker_ == kMarkerCompressed; }
    bool CompressionAvailable() const { return compressionAvailable_; }

    // New size, 0 when left plain, -1 on failure.
    int64_t Compress();
    // New size (the size itself for a plain stream) or -1.
    int64_t Expand();

    // The file container on a POSIX file descriptor. A load takes the rest of the file as the
    // container: bytes after its data are refused, as is a data length (stored or expanded) above
    // `maxLength`, before anything is allocated for it. `why` (when given) says what was wrong.
    bool SaveToHandle(int fd, bool compress);
    bool LoadFromHandle(int fd, bool expand, int64_t maxLength = kMaxExpandedLength, MString *why = nullptr);
    // The same container parsed from memory (the whole of `bytes` is the file's content).
    bool LoadFromMemory(const uint8_t *bytes, size_t length, bool expand, int64_t maxLength = kMaxExpandedLength,
                        MString *why = nullptr);

private:
    class Source;
    class FdSource;
    class MemorySource;
    bool LoadFrom(Source &source, bool expand, int64_t maxLength, MString &why);
    int64_t ExpandWithin(int64_t maxLength, MString &why);
    bool Reallocate(int64_t capacity);
    bool ReplaceData(const uint8_t *data, int64_t length);

    MCriticalSection lock_;
    ArrayT<uint8_t> buffer_;
    int64_t shrinkTarget_ = 0;
    int64_t position_ = 0;
    int64_t size_ = 0;
    bool compressionAvailable_ = false;
    int32_t marker_ = kMarkerPlain;
};
