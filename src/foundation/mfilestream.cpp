/*
 * Wraps a descriptor with one byte cache that holds bytes waiting to be written (dirty_) or bytes
 * read ahead, under a re-entrant lock. Reads and seeks write a dirty cache out first. File access
 * goes through pread and pwrite at position_, leaving the descriptor's own offset alone until
 * Detach sets it.
 */
#include "foundation/mfilestream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool pwriteAll(int fd, const uint8_t *data, int64_t length, int64_t offset)
{
    while (length > 0) {
        const ssize_t n = ::pwrite(fd, data, static_cast<size_t>(length), static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        // A zero-byte write would repeat forever, so it counts as failure; EINTR retries.
        if (n <= 0)
            return false;
        data += n;
        length -= n;
        offset += n;
    }
    return true;
}

// Bytes read (short at the end of the file), or -1.
int64_t preadSome(int fd, uint8_t *data, int64_t length, int64_t offset)
{
    int64_t total = 0;
    while (total < length) {
        const ssize_t n = ::pread(fd, data + total, static_cast<size_t>(length - total), static_cast<off_t>(offset + total));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return total > 0 ? total : -1;
        if (n == 0)
            break;
        total += n;
    }
    return total;
}

} // namespace

MFileStream::~MFileStream() { Detach(); }

bool MFileStream::IsAttached()
{
    MAutoLock lock(lock_);
    return fd_ >= 0;
}

void MFileStream::EmptyCacheAt(int64_t offset)
{
    cacheFill_ = 0;
    cacheCursor_ = 0;
    cacheFileOffset_ = offset;
}

bool MFileStream::Attach(int fd, bool readOnly)
{
    MAutoLock lock(lock_);
    Detach();
    if (fd < 0)
        return false;
    struct stat st {};
    // lseek by 0 from SEEK_CUR only reports where the descriptor stands, and the stream starts
    // there.
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    if (::fstat(fd, &st) != 0 || at < 0)
        return false;
    fileSize_ = st.st_size;
    // No larger than the file at first, so a small read-only file costs only its size; Write grows
    // the cache to kCacheSize.
    if (!cache_.Resize(static_cast<size_t>(std::min<int64_t>(fileSize_, kCacheSize))))
        return false;
    fd_ = fd;
    readOnly_ = readOnly;
    dirty_ = false;
    position_ = at;
    EmptyCacheAt(at);
    return true;
}

bool MFileStream::Detach()
{
    MAutoLock lock(lock_);
    if (fd_ < 0)
        return true;
    const bool ok = readOnly_ || FlushLocked();
    ::lseek(fd_, static_cast<off_t>(position_), SEEK_SET);
    fd_ = -1;
    dirty_ = false;
    EmptyCacheAt(0);
    return ok;
}

bool MFileStream::FlushLocked()
{
    if (!dirty_)
        return true;
    if (!pwriteAll(fd_, cache_.Data(), cacheFill_, cacheFileOffset_))
        return false;
    const int64_t end = cacheFileOffset_ + cacheFill_;
    fileSize_ = std::max(fileSize_, end);
    // The stream now stands at the end of the written bytes and the cache restarts empty there.
    position_ = end;
    EmptyCacheAt(end);
    dirty_ = false;
    return true;
}

bool MFileStream::Flush()
{
    MAutoLock lock(lock_);
    return fd_ >= 0 && FlushLocked();
}

bool MFileStream::Write(const void *data, int64_t length)
{
    MAutoLock lock(lock_);
    if (readOnly_ || !data || length <= 0 || fd_ < 0)
        return false;
    if (CacheCapacity() < kCacheSize) {
        // Growing keeps the cached bytes; the cache is a plain byte array.
        if (!cache_.Resize(static_cast<size_t>(kCacheSize)))
            return false;
    }
    const auto *bytes = static_cast<const uint8_t *>(data);
    // Short writes are gathered in the cache: with 1,048,000 of 1,048,576 bytes used, a 1,000-byte
    // write flushes and starts a new cache at position_. Longer writes flush and go straight to
    // the file.
    if (length < CacheCapacity()) {
        if (cacheCursor_ + length > CacheCapacity()) {
            if (!FlushLocked())
                return false;
            EmptyCacheAt(position_);
        }
        std::memcpy(cache_.Data() + cacheCursor_, bytes, static_cast<size_t>(length));
        cacheCursor_ += length;
        cacheFill_ = cacheCursor_;
        dirty_ = true;
        position_ += length;
    } else {
        if (!FlushLocked() || !pwriteAll(fd_, bytes, length, position_))
            return false;
        position_ += length;
        EmptyCacheAt(position_);
    }
    fileSize_ = std::max(fileSize_, position_);
    return true;
}

int64_t MFileStream::Seek(int64_t position)
{
    MAutoLock lock(lock_);
    if (fd_ < 0)
        return -1;
    position = std::max<int64_t>(position, 0);
    // A read-only stream cannot seek past the end of the file; a writable one can, and the next
    // write lands there.
    if (readOnly_)
        position = std::min(position, fileSize_);
    if (!FlushLocked())
        return -1;
    if (position >= cacheFileOffset_ && position <= cacheFileOffset_ + cacheFill_)
        cacheCursor_ = position - cacheFileOffset_;
    else
        EmptyCacheAt(position);
    position_ = position;
    return position_;
}

int64_t MFileStream::GetPosition()
{
    MAutoLock lock(lock_);
    return position_;
}

int64_t MFileStream::GetSize()
{
    MAutoLock lock(lock_);
    return fileSize_;
}

int64_t MFileStream::Read(void *data, int64_t length)
{
    if (!data || length < 0)
        return -1;
    if (length == 0)
        return 0;
    MAutoLock lock(lock_);
    if (fd_ < 0 || !FlushLocked())
        return -1;
    auto *out = static_cast<uint8_t *>(data);
    const int64_t capacity = CacheCapacity();
    if (length > capacity) {
        const int64_t n = preadSome(fd_, out, length, position_);
        if (n < 0)
            return -1;
        position_ += n;
        EmptyCacheAt(position_);
        return n;
    }
    const bool cached = position_ >= cacheFileOffset_ && position_ + length <= cacheFileOffset_ + cacheFill_;
    if (!cached) {
        int64_t start = position_;
        // A file that fits the cache is read whole from 0; a short request gets a window beginning
        // half a cache before its end, so nearby earlier bytes stay cached: position 2,000,000,
        // length 100 and a 1 MiB cache start at 1,475,812. Otherwise the window starts at
        // position_.
        if (fileSize_ <= capacity)
            start = 0;
        else if (length < capacity / 2)
            start = std::max<int64_t>(0, position_ + length - capacity / 2);
        const int64_t n = preadSome(fd_, cache_.Data(), capacity, start);
        if (n < 0) {
            EmptyCacheAt(position_);
            return -1;
        }
        cacheFileOffset_ = start;
        cacheFill_ = n;
    }
    cacheCursor_ = position_ - cacheFileOffset_;
    // Past the end of the file no cached bytes remain and the count is 0; near it the read comes
    // back short.
    const int64_t count = std::clamp<int64_t>(cacheFill_ - cacheCursor_, 0, length);
    if (count > 0)
        std::memcpy(out, cache_.Data() + cacheCursor_, static_cast<size_t>(count));
    cacheCursor_ += count;
    position_ += count;
    return count;
}
