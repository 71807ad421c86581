#include "signal/filebuffer.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstddef>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <limits>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

static_assert(std::endian::native == std::endian::little, "records are copied as they lie on disk");

namespace {

constexpr int64_t kCopyChunk = 100000;
constexpr double kNothingStored = -1.0;
constexpr double kFloatMax = std::numeric_limits<float>::max();

// A rename reaches the disk with its folder.
void SyncFolderOf(const std::string &path)
{
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    FileHandle dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir)
        ::fsync(dir.Get());
}

void LengthBytes(uint32_t length, uint8_t raw[4])
{
    for (int i = 0; i < 4; ++i)
        raw[i] = static_cast<uint8_t>(length >> (8 * i));
}

} // namespace

FileBuffer::FileBuffer() { window_.resize(static_cast<size_t>(capacity_)); }

FileBuffer::~FileBuffer() { Close(); }

// ---- file primitives -------------------------------------------------------------------------

bool FileBuffer::OpenFile(bool forWriting, bool create)
{
    CloseFile();
    if (fileName_.IsEmpty())
        return false;
    file_ = FileHandle(create ? OpenForWriting(fileName_) : forWriting ? OpenForUpdate(fileName_)
                                                                        : OpenForReading(fileName_));
    if (file_.Valid() && !stream_.Attach(file_.Get(), !(create || forWriting)))
        file_.Close();
    return file_.Valid();
}

void FileBuffer::CloseFile()
{
    stream_.Detach();
    file_.Close();
}

int64_t FileBuffer::FileSize() { return file_.Valid() ? stream_.GetSize() : 0; }

bool FileBuffer::FileReadAt(int64_t position, void *data, int64_t length)
{
    if (!file_.Valid() || position < 0 || length < 0)
        return false;
    // Loads of the window go straight into it: through the stream's cache each byte would be
    // copied twice. The stream first hands the system anything it still holds.
    constexpr int64_t kDirect = 64 * 1024;
    if (length >= kDirect && stream_.Flush()) {
        auto *out = static_cast<uint8_t *>(data);
        while (length > 0) {
            const ssize_t n = ::pread(file_.Get(), out, static_cast<size_t>(length), static_cast<off_t>(position));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            out += n;
            position += n;
            length -= n;
        }
        return true;
    }
    return length == 0 || (stream_.Seek(position) == position && stream_.Read(data, length) == length);
}

bool FileBuffer::FileWriteAt(int64_t position, const void *data, int64_t length)
{
    if (!file_.Valid() || position < 0 || length < 0)
        return false;
    return length == 0 || (stream_.Seek(position) == position && stream_.Write(data, length));
}

// The stream knows nothing of cutting: flush it, cut underneath, and attach again so it learns the
// new size.
bool FileBuffer::FileCut(int64_t size)
{
    if (!file_.Valid() || !stream_.Flush())
        return false;
    const bool cut = ::ftruncate(file_.Get(), static_cast<off_t>(size)) == 0;
    stream_.Detach();
    return stream_.Attach(file_.Get(), false) && cut;
}

// ---- open, close, rewind ---------------------------------------------------------------------

bool FileBuffer::Open(int windowBytes, int channels, const MString &fileName, bool writeMode)
{
    Close();
    int capacity = std::clamp(windowBytes, kMinWindow, kMaxWindow);
    capacity -= capacity % (2 * kRecordSize);
    try {
        window_.assign(static_cast<size_t>(capacity), 0);
        channels_.assign(static_cast<size_t>(std::clamp(channels, 1, kMaxChannels)), CBData{});
    } catch (const std::bad_alloc &) {
        return false;
    }
    capacity_ = capacity;
    for (size_t c = 0; c < channels_.size(); ++c)
        channels_[c].channel = static_cast<uint8_t>(c);
    writeMode_ = writeMode;
    fileName_ = fileName;
    headerLength_ = 0;
    damagedTail_ = 0;
    recordsStart_ = 4;
    open_ = true;
    Rewind();

    if (fileName_.IsEmpty())
        return writeMode;
    if (writeMode) {
        if (!OpenFile(true, true))
            return false;
        const uint8_t zero[4] = {0, 0, 0, 0};
        if (!FileWriteAt(0, zero, 4)) {
            CloseFile();
            return false;
        }
        writePos_ = 4;
        return true;
    }
    if (!OpenFile(false, false))
        return false;
    ReadFileBounds();
    return true;
}

// Header length, where the records lie, and the first and last time of a file opened to read.
void FileBuffer::ReadFileBounds()
{
    const int64_t size = FileSize();
    uint8_t raw[4];
    headerLength_ = 0;
    damagedTail_ = 0;
    if (size >= 4 && FileReadAt(0, raw, 4)) {
        const uint32_t length = static_cast<uint32_t>(raw[0]) | static_cast<uint32_t>(raw[1]) << 8 |
                                static_cast<uint32_t>(raw[2]) << 16 | static_cast<uint32_t>(raw[3]) << 24;
        if (length != 0 && static_cast<int64_t>(length) < size)
            headerLength_ = length;
    }
    recordsStart_ = headerLength_ + 4;
    // A torn last record is left out.
    const int64_t usable = std::max<int64_t>(0, size - recordsStart_);
    writePos_ = recordsStart_ + usable - usable % kRecordSize;
    // A tail that holds together is taken as it is, so opening a long file costs one look at its end;
    // otherwise the records are checked from the start up to the first that cannot belong.
    constexpr int64_t kTailRecords = 4096;
    const int64_t tailStart = std::max(recordsStart_, writePos_ - kTailRecords * kRecordSize);
    if (EndOfPlausibleRecords(tailStart, writePos_) != writePos_) {
        const int64_t end = EndOfPlausibleRecords(recordsStart_, writePos_);
        damagedTail_ = size - end;
        writePos_ = end;
    }
    loadedEnd_ = recordsStart_;
    held_ = 0;
    cursor_ = 0;
    firstTime_ = lastTime_ = 0;
    CBData first{}, last{};
    if (writePos_ > recordsStart_ && FileReadAt(recordsStart_, &first, kRecordSize) &&
        FileReadAt(writePos_ - kRecordSize, &last, kRecordSize)) {
        firstTime_ = first.time;
        lastTime_ = last.time;
    }
}

int64_t FileBuffer::EndOfPlausibleRecords(int64_t from, int64_t end)
{
    std::vector<double> channelLast(channels_.size(), -std::numeric_limits<double>::infinity());
    double latest = 0;
    bool seen = false;
    constexpr int64_t kChunkRecords = 8192;
    std::vector<CBData> chunk;
    try {
        chunk.resize(static_cast<size_t>(kChunkRecords));
    } catch (const std::bad_alloc &) {
        return end; // nothing is checked rather than nothing is read
    }
    for (int64_t at = from; at < end;) {
        const int64_t n = std::min(kChunkRecords, (end - at) / kRecordSize);
        if (!FileReadAt(at, chunk.data(), n * kRecordSize))
            return at;
        for (int64_t i = 0; i < n; ++i, at += kRecordSize) {
            const CBData r = chunk[static_cast<size_t>(i)];
            const double time = r.time;
            if (r.channel >= channels_.size() || !std::isfinite(r.value) || !std::isfinite(time) ||
                !(time > channelLast[r.channel]) || (seen && std::fabs(time - latest) > kMaxTimeJump))
                return at;
            channelLast[r.channel] = time;
            latest = seen ? std::max(latest, time) : time;
            seen = true;
        }
    }
    return end;
}

int64_t FileBuffer::DamagedTailBytes()
{
    MAutoLock guard(lock_);
    return writeMode_ ? 0 : damagedTail_;
}

void FileBuffer::Close()
{
    if (writeMode_ && file_.Valid()) {
        if (FlushLocked(FlushTo::Disk))
            writePos_ += held_;
        held_ = flushed_ = 0;
        cursor_ = 0;
    }
    CloseFile();
    open_ = false;
    deadBand_ = kDeadBand;
}

void FileBuffer::SetDeadBand(double millivolts)
{
    MAutoLock guard(lock_);
    deadBand_ = std::isfinite(millivolts) && millivolts > 0 ? millivolts : 0;
}

void FileBuffer::SetTimeLimit(double seconds)
{
    MAutoLock guard(lock_);
    timeLimit_ = std::isnan(seconds) ? std::numeric_limits<double>::infinity() : seconds;
}

bool FileBuffer::Flush(FlushTo to)
{
    MAutoLock guard(lock_);
    return FlushLocked(to);
}

bool FileBuffer::FlushLocked(FlushTo to)
{
    if (!writeMode_ || !file_.Valid() || writeFailed_)
        return false;
    if (const int error = sync_.Error()) {
        FailWrites(error);
        return false;
    }
    if (flushed_ < held_ && !WriteWindow(flushed_, held_))
        return false;
    flushed_ = held_;
    // With the system the bytes outlive the program; the disk's wait is the syncing thread's.
    if (!withSystem_) {
        if (!stream_.Flush()) {
            FailWrites(errno);
            return false;
        }
        withSystem_ = true;
    }
    if (to == FlushTo::System)
        return true;
    if (!synced_) {
        synced_ = true;
        sync_.Request(file_.Get());
    }
    if (to == FlushTo::DiskSoon)
        return true;
    sync_.Wait();
    if (const int error = sync_.Error()) {
        FailWrites(error);
        return false;
    }
    return true;
}

bool FileBuffer::WriteWindow(int from, int to)
{
    if (!file_.Valid() || writeFailed_)
        return false;
    synced_ = withSystem_ = false;
    if (!FileWriteAt(writePos_ + from, window_.data() + from, to - from)) {
        FailWrites(errno);
        return false;
    }
    return true;
}

void FileBuffer::FailWrites(int error)
{
    writeFailed_ = true;
    writeError_ = MString::FromUtf8(std::strerror(error != 0 ? error : EIO));
    // The stream would try the refused bytes again before any other write, the header's included:
    // attached afresh it lets them go.
    stream_.Detach();
    if (!stream_.Attach(file_.Get(), false))
        CloseFile();
}

bool FileBuffer::WriteFailed()
{
    MAutoLock guard(lock_);
    if (const int error = sync_.Error(); error != 0 && !writeFailed_)
        FailWrites(error);
    return writeFailed_;
}

MString FileBuffer::WriteError()
{
    MAutoLock guard(lock_);
    return writeError_;
}

void FileBuffer::Rewind()
{
    MAutoLock guard(lock_);
    recordsStart_ = headerLength_ + 4;
    if (writeMode_) {
        writePos_ = recordsStart_;
        if (file_.Valid())
            FileCut(recordsStart_);
    }
    loadedEnd_ = recordsStart_;
    // A last stored time below 0 marks a channel with nothing stored yet, so its first sample, at
    // the record's time 0, is kept like any other.
    for (CBData &c : channels_)
        c = CBData{c.channel, 0.0f, kNothingStored};
    held_ = flushed_ = 0;
    cursor_ = 0;
    synced_ = withSystem_ = true;
    sync_.Wait();
    sync_.Reset();
    writeFailed_ = false;
    writeError_ = MString();
    firstTime_ = lastTime_ = 0;
    timesSeen_ = false;
    startTime_ = -1;
}

// ---- storing ---------------------------------------------------------------------------------

void FileBuffer::AppendRecord(const CBData &record)
{
    if (held_ + kRecordSize >= capacity_) {
        // Half the window goes to the file (or is let go without one); the newest half stays. What
        // a flush already wrote is not written again.
        const int half = capacity_ / 2;
        if (file_.Valid() && !writeFailed_ && (flushed_ >= half || WriteWindow(flushed_, half)))
            writePos_ += half;
        flushed_ = std::max(0, flushed_ - half);
        std::memmove(window_.data(), window_.data() + half, static_cast<size_t>(held_ - half));
        held_ -= half;
        cursor_ = std::max(0, cursor_ - half / kRecordSize);
    }
    std::memcpy(window_.data() + held_, &record, kRecordSize);
    held_ += kRecordSize;
}

bool FileBuffer::Store(const double *values, const double *times, int count, int channel)
{
    MAutoLock guard(lock_);
    if (!writeMode_ || channel < 0 || channel >= ChannelCount() || count < 0 ||
        static_cast<int64_t>(count) * kRecordSize > capacity_)
        return false;
    if (count > 0 && (!values || !times))
        return false;
    CBData &last = channels_[static_cast<size_t>(channel)];
    for (int i = 0; i < count; ++i) {
        if (!std::isfinite(times[i]))
            continue;
        if (startTime_ < 0)
            startTime_ = times[i];
        const double r = times[i] - startTime_;
        if (r > timeLimit_)
            break; // a batch is in time order: the rest lies beyond the limit too
        // Samples before the one that started the record are not part of it.
        if (!(r >= 0))
            continue;
        if (!timesSeen_ || r < firstTime_)
            firstTime_ = r;
        if (!timesSeen_ || r > lastTime_)
            lastTime_ = r;
        timesSeen_ = true;
        if (!(r > last.time))
            continue;
        const bool lastOfBatch = i == count - 1 || times[i + 1] - startTime_ > timeLimit_;
        const bool keep =
            r - last.time > kMaxGap || std::fabs(values[i] - last.value) > deadBand_ || i == 0 || lastOfBatch;
        if (!keep)
            continue;
        // Out-of-range values saturate: the record holds a single.
        const double v = std::isnan(values[i]) ? values[i] : std::clamp(values[i], -kFloatMax, kFloatMax);
        last = CBData{static_cast<uint8_t>(channel), static_cast<float>(v), r};
        AppendRecord(last);
    }
    return true;
}

// ---- header ----------------------------------------------------------------------------------

int FileBuffer::HeaderLength()
{
    MAutoLock guard(lock_);
    return static_cast<int>(headerLength_);
}

bool FileBuffer::ReadHeader(void *buffer, int length)
{
    MAutoLock guard(lock_);
    if (!buffer || length < 0 || headerLength_ < length)
        return false;
    return FileReadAt(4, buffer, length);
}

// The file written anew beside the old one with the new header and the same bytes after it, then
// renamed over it: moving the records in place would leave a torn file behind a crash or a full disk.
bool FileBuffer::ReplaceWithHeader(const void *bytes, int length)
{
    if (!stream_.Flush())
        return false;
    const std::string named = NativePath(fileName_).ToUtf8();
    if (named.empty())
        return false;
    // Through a symbolic link the file it names is replaced, not the link.
    std::string native = named;
    if (char *real = ::realpath(named.c_str(), nullptr)) {
        native = real;
        std::free(real);
    }
    const std::string temporary = native + ".tmp";
    FileHandle copy(OpenForWriting(MString::FromUtf8(temporary)));
    if (!copy)
        return false;
    struct stat old {};
    if (::fstat(file_.Get(), &old) == 0)
        ::fchmod(copy.Get(), old.st_mode & 07777);

    uint8_t raw[4];
    LengthBytes(static_cast<uint32_t>(length), raw);
    MFileStream out;
    bool ok = out.Attach(copy.Get(), false) && out.Write(raw, 4) && (length == 0 || out.Write(bytes, length));
    const int64_t end = FileSize();
    std::vector<uint8_t> chunk;
    try {
        chunk.resize(static_cast<size_t>(kCopyChunk));
    } catch (const std::bad_alloc &) {
        ok = false;
    }
    for (int64_t at = recordsStart_; ok && at < end; at += kCopyChunk) {
        const int64_t n = std::min(kCopyChunk, end - at);
        ok = FileReadAt(at, chunk.data(), n) && out.Write(chunk.data(), n);
    }
    ok = out.Detach() && ok;
    ok = ok && ::fdatasync(copy.Get()) == 0 && ::rename(temporary.c_str(), native.c_str()) == 0;
    if (!ok) {
        ::unlink(temporary.c_str());
        return false;
    }
    SyncFolderOf(native);
    CloseFile();
    file_ = std::move(copy);
    if (!stream_.Attach(file_.Get(), false))
        file_.Close();
    return file_.Valid();
}

bool FileBuffer::WriteHeader(const void *bytes, int length)
{
    MAutoLock guard(lock_);
    if (length < 0 || (length > 0 && !bytes) || !open_ || fileName_.IsEmpty())
        return false;
    if (!writeMode_ && !OpenFile(true, false)) {
        OpenFile(false, false);
        return false;
    }
    if (!file_.Valid())
        return false;

    bool ok = false;
    const int64_t delta = length - headerLength_;
    if (delta != 0 && FileSize() > 0) {
        ok = ReplaceWithHeader(bytes, length);
        if (ok) {
            writePos_ += delta;
            loadedEnd_ += delta;
        }
    } else {
        uint8_t raw[4];
        LengthBytes(static_cast<uint32_t>(length), raw);
        ok = FileWriteAt(0, raw, 4) && FileWriteAt(4, bytes, length) && stream_.Flush() &&
             ::fdatasync(file_.Get()) == 0;
    }
    if (ok) {
        headerLength_ = length;
        recordsStart_ = headerLength_ + 4;
    }
    if (!writeMode_)
        OpenFile(false, false);
    return ok;
}

// ---- searching -------------------------------------------------------------------------------

CBData FileBuffer::RecordAt(int index) const
{
    CBData r;
    std::memcpy(&r, window_.data() + static_cast<size_t>(index) * kRecordSize, kRecordSize);
    return r;
}

bool FileBuffer::LoadForward()
{
    if (writeMode_ || !file_.Valid())
        return false;
    // An eighth of the window stays for reads that step back a little (a stretch overlapping the
    // one before); the rest comes anew, so fewer bytes are moved down for each one loaded.
    int64_t d = std::max<int64_t>(capacity_ - held_, capacity_ - capacity_ / 8);
    d = std::min(d, writePos_ - loadedEnd_);
    d -= d % kRecordSize;
    if (d < kRecordSize)
        return false;
    const int64_t room = held_ + d - capacity_;
    if (room > 0) {
        const int drop = static_cast<int>((room + kRecordSize - 1) / kRecordSize * kRecordSize);
        std::memmove(window_.data(), window_.data() + drop, static_cast<size_t>(held_ - drop));
        held_ -= drop;
        cursor_ = std::max(0, cursor_ - drop / kRecordSize);
    }
    if (!FileReadAt(loadedEnd_, window_.data() + held_, d))
        return false;
    held_ += static_cast<int>(d);
    loadedEnd_ += d;
    return true;
}

bool FileBuffer::LoadBackward()
{
    if (writeMode_ || !file_.Valid())
        return false;
    const int64_t loadedStart = loadedEnd_ - held_;
    int64_t d = std::min<int64_t>(capacity_ / 2, loadedStart - recordsStart_);
    d -= d % kRecordSize;
    if (d < kRecordSize)
        return false;
    if (held_ + d > capacity_) {
        const int drop = static_cast<int>(held_ + d - capacity_);
        held_ -= drop;
        loadedEnd_ -= drop;
    }
    std::memmove(window_.data() + d, window_.data(), static_cast<size_t>(held_));
    if (!FileReadAt(loadedStart - d, window_.data(), d)) {
        // Leave the window as a consistent, empty view rather than half-shifted bytes.
        held_ = 0;
        cursor_ = 0;
        loadedEnd_ = loadedStart;
        return false;
    }
    held_ += static_cast<int>(d);
    cursor_ = std::min(cursor_ + static_cast<int>(d / kRecordSize), RecordsInWindow());
    return true;
}

bool FileBuffer::StepToNext(int channel, CBData &record)
{
    for (;;) {
        for (int i = cursor_; i < RecordsInWindow(); ++i) {
            const CBData r = RecordAt(i);
            if (r.channel == channel) {
                cursor_ = i + 1;
                record = r;
                return true;
            }
        }
        cursor_ = RecordsInWindow();
        if (!LoadForward())
            return false;
    }
}

bool FileBuffer::StepToPrevious(int channel, CBData &record)
{
    for (;;) {
        for (int i = std::min(cursor_, RecordsInWindow()) - 1; i >= 0; --i) {
            const CBData r = RecordAt(i);
            if (r.channel == channel) {
                cursor_ = i;
                record = r;
                return true;
            }
        }
        cursor_ = 0;
        if (!LoadBackward())
            return false;
    }
}

bool FileBuffer::NextRecordOfChannel(int channel, CBData &record)
{
    MAutoLock guard(lock_);
    return channel >= 0 && channel < ChannelCount() && StepToNext(channel, record);
}

bool FileBuffer::PreviousRecordOfChannel(int channel, CBData &record)
{
    MAutoLock guard(lock_);
    return channel >= 0 && channel < ChannelCount() && StepToPrevious(channel, record);
}

// ---- reading onto a grid ---------------------------------------------------------------------

namespace {

constexpr float kAbsentMark = 10.0f; // read mode: the channel's table entry says "no records"

} // namespace

int FileBuffer::ReadChannel(int channel, double from, double to, int count, double *values, double *times)
{
    MAutoLock guard(lock_);
    if (channel < 0 || channel >= ChannelCount() || !(to > from) || count <= 1 || !values || !times)
        return 0;
    CBData &entry = channels_[static_cast<size_t>(channel)];
    if (!writeMode_ && entry.value > 5)
        return 0;

    CBData held{};
    if (StepToPrevious(channel, held)) {
        // the gap is now before `held`
    } else if (StepToNext(channel, held)) {
        CBData same;
        StepToPrevious(channel, same);
    } else {
        if (!writeMode_)
            entry.value = kAbsentMark;
        return 0;
    }

    CBData r;
    while (held.time > from && StepToPrevious(channel, r))
        held = r;
    StepToNext(channel, r); // past `held` itself
    CBData next{};
    bool hasNext = StepToNext(channel, next);
    while (hasNext && next.time <= from) {
        held = next;
        hasNext = StepToNext(channel, next);
    }

    const double step = (to - from) / (count - 1);
    const double heldTime = held.time; // no references into the packed record
    double t = std::max(from, heldTime);
    int k = 0;
    while (t < to + step / 2 && k < count) {
        while (hasNext && t > next.time) {
            held = next;
            hasNext = StepToNext(channel, next);
        }
        values[k] = held.value;
        times[k] = t;
        ++k;
        if (!hasNext)
            break;
        t += step;
    }
    return k;
}

bool FileBuffer::ChannelHasRecords(int channel)
{
    MAutoLock guard(lock_);
    if (channel < 0 || channel >= ChannelCount())
        return false;
    CBData &entry = channels_[static_cast<size_t>(channel)];
    if (writeMode_)
        return entry.time >= 0;
    if (entry.value > 5)
        return false;
    CBData r;
    if (StepToPrevious(channel, r) || StepToNext(channel, r))
        return true;
    entry.value = kAbsentMark;
    return false;
}

double FileBuffer::SampleSpacing(int channel)
{
    constexpr int kRecordsLooked = 4096;
    MAutoLock guard(lock_);
    if (channel < 0 || channel >= ChannelCount())
        return 0;
    std::vector<double> gaps;
    CBData r;
    bool have = false;
    double last = 0;
    const auto take = [&](double t) {
        const double gap = std::fabs(t - last);
        if (have && gap > 0 && std::isfinite(gap))
            gaps.push_back(gap);
        last = t;
        have = true;
    };
    for (int k = 0; k < kRecordsLooked && StepToNext(channel, r); ++k)
        take(r.time);
    // Near the end of the records: look back as well.
    have = false;
    for (int k = 0; k < kRecordsLooked && StepToPrevious(channel, r); ++k)
        take(r.time);
    if (gaps.empty())
        return 0;
    const auto at = gaps.begin() + static_cast<std::ptrdiff_t>(gaps.size() / 10);
    std::nth_element(gaps.begin(), at, gaps.end());
    return *at;
}

double FileBuffer::FirstTime()
{
    MAutoLock guard(lock_);
    return firstTime_;
}

double FileBuffer::LastTime()
{
    MAutoLock guard(lock_);
    return lastTime_;
}

int64_t FileBuffer::RecordCount()
{
    MAutoLock guard(lock_);
    const int64_t inFile = std::max<int64_t>(0, writePos_ - recordsStart_) / kRecordSize;
    return writeMode_ ? inFile + RecordsInWindow() : inFile;
}

double FileBuffer::StartTime()
{
    MAutoLock guard(lock_);
    return startTime_;
}

void FileBuffer::ReadChannels(const int *channels, int channelCount, double from, double to, int count,
                              double *const *values, double *const *times, int *counts)
{
    if (channelCount <= 0 || !channels || !counts)
        return;
    if (channelCount > kMaxReadTogether || !values || !times) {
        RecordSource::ReadChannels(channels, channelCount, from, to, count, values, times, counts);
        return;
    }
    MAutoLock guard(lock_);
    // Each channel goes through the states of ReadChannel's walk: looking for the record held at
    // `from`, then putting points on the grid until the grid or the records end.
    struct Lane {
        int channel = -1;
        bool active = false;
        bool seeking = true; // the held record is not settled yet
        bool haveHeld = false;
        bool anchored = false; // the walk back has passed a record at or before `from`
        bool done = false;
        double heldTime = 0;
        double heldValue = 0;
        double t = 0;
        int k = 0;
    };
    Lane lanes[kMaxReadTogether];
    int active = 0;
    for (int k = 0; k < channelCount; ++k) {
        counts[k] = 0;
        Lane &lane = lanes[k];
        lane.channel = channels[k];
        if (lane.channel < 0 || lane.channel >= ChannelCount() || !(to > from) || count <= 1 || !values[k] ||
            !times[k])
            continue;
        if (!writeMode_ && channels_[static_cast<size_t>(lane.channel)].value > 5)
            continue;
        lane.active = true;
        ++active;
    }
    if (active == 0)
        return;
    const double step = (to - from) / (count - 1);
    const double end = to + step / 2;
    // Fields read straight from the packed bytes.
    auto timeAt = [this](int index) {
        double t;
        std::memcpy(&t, window_.data() + static_cast<size_t>(index) * kRecordSize + offsetof(CBData, time), sizeof t);
        return t;
    };
    auto valueAt = [this](int index) {
        float v;
        std::memcpy(&v, window_.data() + static_cast<size_t>(index) * kRecordSize + offsetof(CBData, value), sizeof v);
        return static_cast<double>(v);
    };

    // Back from the cursor until every channel has a record at or before `from`, or the records begin.
    int unanchored = active;
    for (;;) {
        int i = std::min(cursor_, RecordsInWindow()) - 1;
        for (; i >= 0 && unanchored > 0; --i) {
            const uint8_t channel = window_[static_cast<size_t>(i) * kRecordSize];
            for (int k = 0; k < channelCount; ++k) {
                Lane &lane = lanes[k];
                if (lane.active && !lane.anchored && lane.channel == channel && timeAt(i) <= from) {
                    lane.anchored = true;
                    --unanchored;
                }
            }
        }
        cursor_ = i + 1;
        if (unanchored == 0)
            break;
        cursor_ = 0;
        if (!LoadBackward())
            break;
    }

    // Forward once over the records of all the channels.
    auto put = [&](int k, Lane &lane, double nextTime, double nextValue) {
        if (lane.seeking) {
            if (nextTime <= from) {
                lane.heldTime = nextTime;
                lane.heldValue = nextValue;
                lane.haveHeld = true;
                return;
            }
            lane.seeking = false;
            if (!lane.haveHeld) {
                // Nothing at or before `from`: the grid starts at the channel's first record.
                lane.heldTime = nextTime;
                lane.heldValue = nextValue;
                lane.haveHeld = true;
                lane.t = std::max(from, nextTime);
                return;
            }
            lane.t = std::max(from, lane.heldTime);
        }
        // In locals: the stores into the rows could otherwise be the lane's own fields.
        double *const v = values[k], *const tt = times[k];
        double t = lane.t;
        int at = lane.k;
        const double held = lane.heldValue;
        for (;;) {
            if (!(t < end && at < count)) {
                lane.t = t;
                lane.k = at;
                lane.done = true;
                --active;
                return;
            }
            if (t > nextTime) {
                lane.t = t;
                lane.k = at;
                lane.heldTime = nextTime;
                lane.heldValue = nextValue;
                return;
            }
            v[at] = held;
            tt[at] = t;
            ++at;
            t += step;
        }
    };
    // A run of one channel's records is taken a chunk at a time.
    constexpr int kChunk = 256, kChunkPoints = 2048;
    double chunkTimes[kChunk], chunkValues[kChunk];
    int lastBefore[kChunkPoints + 1]; // per point: the last record of the chunk at or before it
    // The lane of each channel number; a channel asked for twice takes the general walk.
    int laneOf[256];
    std::fill(std::begin(laneOf), std::end(laneOf), -1);
    bool oneLaneEach = true;
    for (int k = 0; k < channelCount; ++k) {
        if (!lanes[k].active)
            continue;
        int &slot = laneOf[static_cast<uint8_t>(lanes[k].channel)];
        oneLaneEach = oneLaneEach && slot < 0;
        slot = k;
    }
    for (;;) {
        const int records = RecordsInWindow();
        int i = cursor_;
        if (oneLaneEach) {
            const uint8_t *const bytes = window_.data();
            auto recordTime = [](const uint8_t *r) {
                double t;
                std::memcpy(&t, r + offsetof(CBData, time), sizeof t);
                return t;
            };
            auto recordValue = [](const uint8_t *r) {
                float v;
                std::memcpy(&v, r + offsetof(CBData, value), sizeof v);
                return static_cast<double>(v);
            };
            while (i < records && active > 0) {
                const uint8_t *r = bytes + static_cast<size_t>(i) * kRecordSize;
                const int k = laneOf[r[0]];
                Lane *const lane = k < 0 ? nullptr : &lanes[k];
                if (!lane || lane->done || lane->seeking) {
                    if (lane && !lane->done)
                        put(k, *lane, recordTime(r), recordValue(r));
                    ++i;
                    continue;
                }
                // The run of this channel's records from here, the lane kept in locals: put's walk,
                // in which most records only become the one held.
                const uint8_t channel = r[0];
                double *const v = values[k], *const tt = times[k];
                double t = lane->t, heldTime = lane->heldTime, heldValue = lane->heldValue;
                int at = lane->k;
                bool finished = false;
                while (i < records && !finished) {
                    // Up to a chunk of the run, its times and values side by side.
                    int len = 0;
                    bool ordered = true;
                    for (; len < kChunk && i + len < records; ++len) {
                        const uint8_t *q = bytes + static_cast<size_t>(i + len) * kRecordSize;
                        if (q[0] != channel)
                            break;
                        chunkTimes[len] = recordTime(q);
                        chunkValues[len] = recordValue(q);
                        ordered &= len == 0 || chunkTimes[len] >= chunkTimes[len - 1];
                    }
                    if (len == 0)
                        break;
                    const double lastTime = chunkTimes[len - 1];
                    // Points the chunk puts, about (a record puts those up to its time).
                    const double points = (std::min(lastTime, end) - t) / step;
                    int used = 0; // records of the chunk passed
                    // (at most points + 2 of them: fewer than kChunkPoints unless the step is lost
                    // in the times' rounding, which the walk below then finishes)
                    if (ordered && points < std::min(8.0 * len, static_cast<double>(kChunkPoints - 8))) {
                        // Each point's time first, then each record's place among them, then each
                        // point's record: no step waits on how many records or points came before.
                        int n = 0;
                        while (t <= lastTime && t < end && at + n < count && n < kChunkPoints) {
                            tt[at + n] = t;
                            t += step;
                            ++n;
                        }
                        const double *pt = tt + at;
                        std::fill(lastBefore, lastBefore + n + 1, -1);
                        const double perStep = 1 / step;
                        for (int j = 0; j < len && n > 0; ++j) {
                            const double rj = chunkTimes[j];
                            // How many points lie at or before the record.
                            int g = static_cast<int>(
                                std::clamp((rj - pt[0]) * perStep + 1, 0.0, static_cast<double>(n)));
                            while (g > 0 && pt[g - 1] > rj)
                                --g;
                            while (g < n && pt[g] <= rj)
                                ++g;
                            lastBefore[g] = j;
                        }
                        int held = -1;
                        for (int q = 0; q < n; ++q) {
                            held = std::max(held, lastBefore[q]);
                            v[at + q] = held < 0 ? heldValue : chunkValues[held];
                        }
                        at += n;
                        if (!(t < end && at < count)) {
                            // The grid is full: the walk stops after the record that put the
                            // last point, the one after the last held.
                            finished = true;
                            used = std::min(len, held + 2);
                        } else {
                            // Every record before the next point has been passed.
                            used = t > lastTime ? len : static_cast<int>(std::lower_bound(chunkTimes, chunkTimes + len, t) - chunkTimes);
                            if (used > 0) {
                                heldTime = chunkTimes[used - 1];
                                heldValue = chunkValues[used - 1];
                            }
                        }
                    }
                    // Each record left puts the points up to it.
                    for (; !finished && used < len; ++used) {
                        const double nextTime = chunkTimes[used];
                        while (!(t > nextTime) && t < end && at < count) {
                            v[at] = heldValue;
                            tt[at] = t;
                            ++at;
                            t += step;
                        }
                        if (!(t < end && at < count)) {
                            finished = true;
                            ++used;
                            break;
                        }
                        heldTime = nextTime;
                        heldValue = chunkValues[used];
                    }
                    i += used;
                    if (len < kChunk && !finished)
                        break; // the run ended inside the chunk
                }
                lane->t = t;
                lane->k = at;
                lane->heldTime = heldTime;
                lane->heldValue = heldValue;
                if (finished) {
                    lane->done = true;
                    --active;
                }
            }
        } else {
            for (; i < records && active > 0; ++i) {
                const uint8_t channel = window_[static_cast<size_t>(i) * kRecordSize];
                for (int k = 0; k < channelCount; ++k) {
                    Lane &lane = lanes[k];
                    if (lane.channel == channel && lane.active && !lane.done)
                        put(k, lane, timeAt(i), valueAt(i));
                }
            }
        }
        cursor_ = i;
        if (active == 0 || !LoadForward())
            break;
    }

    // The records ended: the last one held gives one more point.
    for (int k = 0; k < channelCount; ++k) {
        Lane &lane = lanes[k];
        if (!lane.active)
            continue;
        if (!lane.done) {
            if (!lane.haveHeld) {
                // Every record was passed without one of this channel.
                if (!writeMode_)
                    channels_[static_cast<size_t>(lane.channel)].value = kAbsentMark;
                continue;
            }
            if (lane.seeking)
                lane.t = std::max(from, lane.heldTime);
            if (lane.t < end && lane.k < count) {
                values[k][lane.k] = lane.heldValue;
                times[k][lane.k] = lane.t;
                ++lane.k;
            }
        }
        counts[k] = lane.k;
    }
}
