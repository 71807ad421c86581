#pragma once
// The abstract byte stream every reader and writer of the program works against, plus the
// little-endian helpers the serialised forms are built from.

#include <cstdint>

class MBaseStream {
public:
    MBaseStream() = default;
    MBaseStream(const MBaseStream &) = delete;
    MBaseStream &operator=(const MBaseStream &) = delete;
    virtual ~MBaseStream() = default;

    virtual bool Write(const void *data, int64_t length) = 0;
    // The new position, or -1.
    virtual int64_t Seek(int64_t position) = 0;
    virtual int64_t GetPosition() = 0;
    virtual int64_t GetSize() = 0;
    // The number of bytes read, or -1.
    virtual int64_t Read(void *data, int64_t length) = 0;
};

// Exact reads and writes of fixed-size little-endian values; a short read is a failure.
namespace mstreamio {

inline bool ReadExact(MBaseStream &stream, void *data, int64_t length)
{
    return length == 0 || stream.Read(data, length) == length;
}

inline bool WriteU8(MBaseStream &stream, uint8_t value) { return stream.Write(&value, 1); }

inline bool WriteU32(MBaseStream &stream, uint32_t value)
{
    const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                              static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    return stream.Write(bytes, 4);
}

inline bool WriteI32(MBaseStream &stream, int32_t value) { return WriteU32(stream, static_cast<uint32_t>(value)); }

inline bool WriteU64(MBaseStream &stream, uint64_t value)
{
    return WriteU32(stream, static_cast<uint32_t>(value)) && WriteU32(stream, static_cast<uint32_t>(value >> 32));
}

inline bool ReadU8(MBaseStream &stream, uint8_t &value) { return ReadExact(stream, &value, 1); }

inline bool ReadU32(MBaseStream &stream, uint32_t &value)
{
    uint8_t b[4];
    if (!ReadExact(stream, b, 4))
        return false;
    value = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
            static_cast<uint32_t>(b[3]) << 24;
    return true;
}

inline bool ReadI32(MBaseStream &stream, int32_t &value)
{
    uint32_t raw;
    if (!ReadU32(stream, raw))
        return false;
    value = static_cast<int32_t>(raw);
    return true;
}

inline bool ReadU64(MBaseStream &stream, uint64_t &value)
{
    uint32_t lo, hi;
    if (!ReadU32(stream, lo) || !ReadU32(stream, hi))
        return false;
    value = static_cast<uint64_t>(hi) << 32 | lo;
    return true;
}

} // namespace mstreamio
