/*
 * Keeps the bytes in a vector plus a recorded capacity_ limited to 0..kMaxCapacity. SetSize grows
 * that capacity through SetCapacity, Assign copies in through SetSize, and the stream form is an
 * int32 byte count followed by the raw bytes.
 */
#include "foundation/mblob.h"

#include "foundation/mbasestream.h"

#include <cstring>
#include <new>

bool MBlob::SetCapacity(int64_t capacity)
{
    if (capacity < 0 || capacity > kMaxCapacity)
        return false;
    try {
        if (capacity < Size())
            bytes_.resize(static_cast<size_t>(capacity));
        // reserve never shrinks a vector, so a lower request is pushed down with shrink_to_fit,
        // which the library may ignore; capacity_ records the request either way.
        bytes_.reserve(static_cast<size_t>(capacity));
        if (static_cast<size_t>(capacity) < bytes_.capacity())
            bytes_.shrink_to_fit();
    } catch (const std::bad_alloc &) {
        return false;
    }
    capacity_ = capacity;
    return true;
}

bool MBlob::SetSize(int64_t size)
{
    if (size < 0 || (size > capacity_ && !SetCapacity(size)))
        return false;
    bytes_.resize(static_cast<size_t>(size));
    return true;
}

bool MBlob::Assign(const void *data, int64_t length)
{
    if (length < 0 || (!data && length > 0) || !SetSize(length))
        return false;
    if (length > 0)
        std::memcpy(bytes_.data(), data, static_cast<size_t>(length));
    return true;
}

bool MBlob::Write(MBaseStream &stream) const
{
    if (Size() > INT32_MAX)
        return false;
    return mstreamio::WriteI32(stream, static_cast<int32_t>(Size())) &&
           (bytes_.empty() || stream.Write(bytes_.data(), Size()));
}

bool MBlob::Read(MBaseStream &stream)
{
    // Cleared first, so every failure below leaves an empty blob rather than part of an old one.
    bytes_.clear();
    int32_t count = 0;
    if (!mstreamio::ReadI32(stream, count) || count < 0 || count > kMaxCapacity)
        return false;
    // A count beyond the stream's data cannot be satisfied: fail before allocating for it.
    if (count > stream.GetSize() - stream.GetPosition())
        return false;
    if (!SetSize(count))
        return false;
    if (!mstreamio::ReadExact(stream, bytes_.data(), count)) {
        bytes_.clear();
        return false;
    }
    return true;
}
