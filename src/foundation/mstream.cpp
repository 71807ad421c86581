/*
 * Keeps MStream's bytes in one locked growable buffer and stores them in the file container.
 * Write, Read and Seek work on the buffer. Compress and ExpandWithin switch it between plain data
 * and an LZO block with an 8-byte header, and marker_ records which form it holds. SaveToHandle
 * writes a signed 32-bit length, negative for compressed data, and then the buffer. LoadFrom
 * parses that header, or the older marker-then-length form, from a Source that hides whether bytes
 * come from a descriptor or memory, and it reads the data straight into the buffer.
 */
#include "foundation/mstream.h"

#include "foundation/mlzo.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

bool writeAll(int fd, const void *data, size_t length)
{
    const auto *p = static_cast<const uint8_t *>(data);
    while (length > 0) {
        // A write may be cut short or interrupted by a signal: a short count loops for the rest,
        // EINTR retries, and a zero or error result stops with false.
        ssize_t n = ::write(fd, p, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

void putU32(uint8_t *p, uint32_t v)
{
    // Little-endian: 300 is stored as 44, 1, 0, 0, and getU32 reverses it.
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

uint32_t getU32(const uint8_t *p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

} // namespace

// Where the container's bytes come from: a file descriptor or memory.
class MStream::Source {
public:
    virtual ~Source() = default;
    // Exactly `length` bytes or false.
    virtual bool Read(void *data, size_t length) = 0;
    // Bytes left, or -1 when unknown (a pipe).
    virtual int64_t Remaining() = 0;
    // Bytes read so far.
    int64_t Consumed() const { return consumed_; }

protected:
    int64_t consumed_ = 0;
};

class MStream::FdSource : public Source {
public:
    explicit FdSource(int fd) : fd_(fd) {}
    bool Read(void *data, size_t length) override
    {
        auto *p = static_cast<uint8_t *>(data);
        while (length > 0) {
            ssize_t n = ::read(fd_, p, length);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            p += n;
            length -= static_cast<size_t>(n);
            // Only bytes that actually arrived are counted, so after a failed Read the count still
            // matches what was read.
            consumed_ += n;
        }
        return true;
    }
    int64_t Remaining() override
    {
        struct stat st {};
        // Pipes, sockets and terminals have no size to compare with, so LoadFrom skips its length
        // checks for them.
        if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))
            return -1;
        off_t at = ::lseek(fd_, 0, SEEK_CUR);
        // The descriptor may already be past some bytes, so only the part after the current offset
        // counts, and never less than zero.
        return at < 0 ? -1 : std::max<int64_t>(0, st.st_size - at);
    }

private:
    int fd_;
};

class MStream::MemorySource : public Source {
public:
    // A null pointer counts as no bytes, so every Read of more than zero bytes fails.
    MemorySource(const uint8_t *bytes, size_t length) : bytes_(bytes), left_(bytes ? length : 0) {}
    bool Read(void *data, size_t length) override
    {
        if (length > left_)
            return false;
        if (length > 0)
            std::memcpy(data, bytes_, length);
        bytes_ += length;
        left_ -= length;
        consumed_ += static_cast<int64_t>(length);
        return true;
    }
    int64_t Remaining() override { return static_cast<int64_t>(left_); }

private:
    const uint8_t *bytes_;
    size_t left_;
};

// Availability is fixed at construction, and Compress refuses to run when it was false.
MStream::MStream() : compressionAvailable_(mlzo::Available()) {}

bool MStream::Reallocate(int64_t capacity)
{
    // A failed resize empties the whole stream, so a false result means the data are lost, not
    // only the resize.
    if (!buffer_.Resize(static_cast<size_t>(capacity))) {
        buffer_.Clear();
        position_ = 0;
        size_ = 0;
        return false;
    }
    return true;
}

bool MStream::Write(const void *data, int64_t length)
{
    MAutoLock lock(lock_);
    // The bound keeps position_ + length and the step rounding below far from INT64_MAX.
    if (length < 0 || (!data && length > 0) || length > INT64_MAX / 2 - position_)
        return false;
    const int64_t needed = position_ + length;
    const int64_t capacity = Capacity();
    if (needed > capacity) {
        // Capacity moves to the next 4096 step above the need: 5,000 bytes give 8192, and exactly
        // 4096 also gives 8192.
        if (!Reallocate(kGrowthStep * (needed / kGrowthStep + 1)))
            return false;
    } else if (shrinkTarget_ >= needed && shrinkTarget_ < capacity) {
        // After SetSize or a load, the first write that fits gives back any capacity above the
        // size set then, as long as that size still holds this write.
        if (!Reallocate(shrinkTarget_))
            return false;
    }
    if (length > 0)
        std::memcpy(buffer_.Data() + position_, data, static_cast<size_t>(length));
    // The data end becomes the end of this write, so bytes written past it earlier can no longer
    // be read.
    position_ = size_ = needed;
    // Any write makes the buffer count as plain data, even when it lands on a compressed block.
    marker_ = kMarkerPlain;
    return true;
}

int64_t MStream::Seek(int64_t position)
{
    MAutoLock lock(lock_);
    // Seeking is bounded by capacity, not by size; a Read from past the data end returns 0.
    if (position < 0 || position >= Capacity())
        return -1;
    position_ = position;
    return position_;
}

int64_t MStream::GetPosition()
{
    MAutoLock lock(lock_);
    return position_;
}

int64_t MStream::GetSize()
{
    MAutoLock lock(lock_);
    return size_;
}

int64_t MStream::Capacity()
{
    MAutoLock lock(lock_);
    return static_cast<int64_t>(buffer_.Count());
}

int64_t MStream::Read(void *data, int64_t length)
{
    MAutoLock lock(lock_);
    if (length < 0 || (!data && length > 0))
        return -1;
    // Example: size 6 and position 10 give -4, which is clamped to 0 bytes.
    const int64_t count = std::clamp<int64_t>(size_ - position_, 0, length);
    if (count > 0)
        std::memcpy(data, buffer_.Data() + position_, static_cast<size_t>(count));
    position_ += count;
    return count;
}

bool MStream::SetSize(int64_t n)
{
    MAutoLock lock(lock_);
    if (n < 0 || !Reallocate(n))
        return false;
    shrinkTarget_ = n;
    position_ = 0;
    size_ = n;
    return true;
}

void MStream::SetDataEnd(int64_t n)
{
    MAutoLock lock(lock_);
    // Values outside 0..capacity-1 are ignored without any report.
    if (n >= 0 && n < Capacity())
        size_ = n;
}

bool MStream::ReplaceData(const uint8_t *data, int64_t length)
{
    // SetSize has already set position 0 and the size, so only the bytes remain to be copied.
    if (!SetSize(length))
        return false;
    if (length > 0)
        std::memcpy(buffer_.Data(), data, static_cast<size_t>(length));
    return true;
}

int64_t MStream::Compress()
{
    MAutoLock lock(lock_);
    if (!compressionAvailable_)
        return -1;
    if (IsCompressed())
        return size_;
    // Data below 200 bytes or above the limit stay plain, and 0 is returned, which is not an
    // error.
    if (size_ < kCompressThreshold || size_ > static_cast<int64_t>(kMaxExpandedLength))
        return 0;
    std::vector<uint8_t> packed;
    // A result that is not smaller than the input is dropped, and the stream stays plain.
    if (!mlzo::Compress(buffer_.Data(), static_cast<size_t>(size_), packed) ||
        static_cast<int64_t>(packed.size()) >= size_)
        return 0;
    // The block holds the expanded length, then the byte sum of the packed bytes, then the packed
    // bytes: 1,000 bytes packed to 300 become a 308-byte block of size 308.
    std::vector<uint8_t> block(packed.size() + 8);
    putU32(block.data(), static_cast<uint32_t>(size_));
    putU32(block.data() + 4, mlzo::ByteSum(packed.data(), packed.size()));
    std::memcpy(block.data() + 8, packed.data(), packed.size());
    // When ReplaceData fails, Reallocate has already emptied the buffer, hence -1 rather than 0.
    if (!ReplaceData(block.data(), static_cast<int64_t>(block.size())))
        return -1;
    marker_ = kMarkerCompressed;
    return size_;
}

int64_t MStream::Expand()
{
    MString why;
    return ExpandWithin(kMaxExpandedLength, why);
}

int64_t MStream::ExpandWithin(int64_t maxLength, MString &why)
{
    MAutoLock lock(lock_);
    if (!IsCompressed())
        return size_;
    if (size_ < 8) {
        why = u"the compressed data is shorter than its own header";
        return -1;
    }
    const uint8_t *block = buffer_.Data();
    const uint32_t expanded = getU32(block);
    const uint32_t sum = getU32(block + 4);
    const size_t packedLength = static_cast<size_t>(size_ - 8);
    // Zero is refused too, since Compress never stores an empty block.
    if (expanded < 1 || expanded > kMaxExpandedLength || expanded > maxLength) {
        why = MString(u"the compressed data claims to expand to ") + MString::FromInt64(expanded) +
              u" bytes, beyond the limit of " + MString::FromInt64(std::min<int64_t>(maxLength, kMaxExpandedLength)) +
              u" for this kind of file";
        return -1;
    }
    // The sum is checked first, so damaged data are refused before anything of the expanded size
    // is allocated.
    if (mlzo::ByteSum(block + 8, packedLength) != sum) {
        why = u"the compressed data does not match its check sum";
        return -1;
    }
    std::vector<uint8_t> plain;
    if (!mlzo::Decompress(block + 8, packedLength, expanded, plain)) {
        why = u"the compressed data cannot be expanded (damaged)";
        return -1;
    }
    // The expanded bytes become the buffer as they are: one copy, not two.
    buffer_.Adopt(std::move(plain));
    // shrinkTarget_ follows the new size so that a later Write does not shrink the buffer below
    // the expanded data.
    shrinkTarget_ = size_ = static_cast<int64_t>(buffer_.Count());
    position_ = 0;
    marker_ = kMarkerPlain;
    return size_;
}

bool MStream::SaveToHandle(int fd, bool compress)
{
    MAutoLock lock(lock_);
    if (fd < 0)
        return false;
    // Compress replaces the buffer, so after a compressed save the stream in memory stays
    // compressed until Expand is called.
    if (compress && !IsCompressed() && size_ >= kCompressThreshold)
        Compress(); // stays plain when compression does not pay
    // The length word is a signed 32-bit value, so larger data cannot be described.
    if (size_ > INT32_MAX)
        return false;
    // Example: a 308-byte compressed block is written with the word -308, and a 500-byte plain
    // buffer with 500.
    const int32_t word = IsCompressed() ? -static_cast<int32_t>(size_) : static_cast<int32_t>(size_);
    uint8_t header[4];
    putU32(header, static_cast<uint32_t>(word));
    return writeAll(fd, header, 4) && writeAll(fd, buffer_.Data(), static_cast<size_t>(size_));
}

bool MStream::LoadFromHandle(int fd, bool expand, int64_t maxLength, MString *why)
{
    MString said;
    bool ok = false;
    if (fd < 0) {
        said = u"the file is not open";
    } else {
        FdSource source(fd);
        // said is copied out on success as well as on failure.
        ok = LoadFrom(source, expand, maxLength, said);
    }
    if (why)
        *why = said;
    return ok;
}

bool MStream::LoadFromMemory(const uint8_t *bytes, size_t length, bool expand, int64_t maxLength, MString *why)
{
    MemorySource source(bytes, length);
    MString said;
    const bool ok = LoadFrom(source, expand, maxLength, said);
    if (why)
        *why = said;
    return ok;
}

bool MStream::LoadFrom(Source &source, bool expand, int64_t maxLength, MString &why)
{
    MAutoLock lock(lock_);
    uint8_t word[4];
    if (!source.Read(word, 4)) {
        why = u"the file is shorter than the container's 4-byte length";
        return false;
    }
    const int32_t first = static_cast<int32_t>(getU32(word));
    int64_t length = 0;
    bool compressed = false;
    // Example: the word 4321 followed by exactly 4321 bytes is a current plain container. Followed
    // by anything else, it is the older form: the next word is the length, and the data are plain.
    if (first == kMarkerCompressed || first == kMarkerPlain) {
        // The older form puts a marker before the length. A current plain container whose length
        // happens to be 1234 or 4321 is told apart by its data filling the rest of the file exactly.
        if (source.Remaining() == first) {
            length = first;
        } else {
            if (!source.Read(word, 4)) {
                why = u"the file ends inside the container's length";
                return false;
            }
            length = static_cast<int32_t>(getU32(word));
            if (length < 0) {
                why = MString(u"the container's length ") + MString::FromInt64(length) + u" is negative";
                return false;
            }
            // In the older form only the 1234 marker means compressed.
            compressed = first == kMarkerCompressed;
        }
    } else {
        // For INT32_MIN the negation is done in 64 bits, giving 2,147,483,648, which the limit
        // check below refuses.
        compressed = first < 0;
        length = first < 0 ? -static_cast<int64_t>(first) : first;
    }
    // Checked before anything is allocated: a claimed length is outside input.
    const int64_t limit = std::min<int64_t>(maxLength, kMaxExpandedLength);
    if (length > limit) {
        why = MString(u"the container claims ") + MString::FromInt64(length) + u" bytes of data, beyond the limit of " +
              MString::FromInt64(limit) + u" for this kind of file";
        return false;
    }
    const int64_t remaining = source.Remaining();
    // Both checks are skipped when Remaining is -1, so data cut short in a pipe only show up when
    // Read fails.
    if (remaining >= 0 && length > remaining) {
        why = MString(u"the container claims ") + MString::FromInt64(length) + u" bytes of data but only " +
              MString::FromInt64(remaining) + u" follow (cut short)";
        return false;
    }
    // Consumed is the header bytes read so far, 4 or 8, so the reported end counts from the start
    // of the container.
    if (remaining > length) {
        why = MString(u"the container's data ends at byte ") + MString::FromInt64(source.Consumed() + length) +
              u" but the file goes on for " + MString::FromInt64(remaining - length) + u" bytes more (another format)";
        return false;
    }

    // Read into the buffer itself so that nothing is held twice; from a pipe in slices, so that a
    // claimed length is not reserved before its bytes arrive.
    buffer_.Clear();
    position_ = size_ = 0;
    // Data of known size are read in one call, and the max with 1 keeps the slice positive. From a
    // pipe the buffer grows by 1 MiB at a time: 3,000,000 bytes arrive as 1,048,576, then
    // 1,048,576, then 902,848.
    const int64_t slice = remaining >= 0 ? std::max<int64_t>(length, 1) : int64_t{1} << 20;
    int64_t got = 0;
    while (got < length) {
        const int64_t take = std::min(slice, length - got);
        if (!buffer_.Resize(static_cast<size_t>(got + take)) ||
            !source.Read(buffer_.Data() + got, static_cast<size_t>(take))) {
            // On failure the stream is left empty rather than half filled.
            buffer_.Clear();
            why = u"the container's data cannot be read (cut short or out of memory)";
            return false;
        }
        got += take;
    }
    shrinkTarget_ = size_ = length;
    position_ = 0;
    marker_ = compressed ? kMarkerCompressed : kMarkerPlain;
    // ExpandWithin applies the same maxLength to the expanded size, so a small stored block cannot
    // claim a large result.
    if (expand && compressed && ExpandWithin(maxLength, why) < 0)
        return false;
    position_ = 0;
    return true;
}
