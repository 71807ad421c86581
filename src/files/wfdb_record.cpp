/*
 * Loads a single-segment WFDB record into memory. Open reads the header, groups signals by the
 * file that holds them, and works out from the file sizes how many frames every file holds. It
 * then decodes each file in chunks with SampleDecoder, dealing the samples round-robin to that
 * file's signals. Samples holds one vector of raw ADC values per signal, all of equal length after
 * a successful Open and empty after a failed one. ToPhysical, Millivolts and IsInvalid index it by
 * signal and frame, so they need a successful Open and indices in range. A short file or a
 * checksum mismatch sets Warning instead of failing.
 */
#include "files/wfdb_record.h"

#include "foundation/fileutils.h"

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Appends ".hea" unless the path already ends in it, so "mitdb/100" and "mitdb/100.hea" name the
// same header.
std::string EndsWithHea(const std::string &path)
{
    return path.size() > 4 && path.compare(path.size() - 4, 4, ".hea") == 0 ? path : path + ".hea";
}

// The lowest value of each format marks a missing sample: -2048 for 212, -128 for 80, and -32768
// for 16.
int InvalidSample(int format)
{
    switch (format) {
    case 212:
        return -2048;
    case 80:
        return -128;
    default:
        return -32768;
    }
}

// Turns a signal file's bytes into samples, a chunk at a time; a pair of 212 samples never
// straddles two chunks because chunks are a multiple of three bytes.
class SampleDecoder {
public:
    explicit SampleDecoder(int format) : format_(format) {}

    template <typename Emit>
    void Decode(const uint8_t *bytes, size_t count, bool last, Emit &&emit) const
    {
        // Format 16 is little-endian two's complement: bytes 0x34 0x12 give 0x1234 = 4660. A
        // trailing odd byte yields no sample.
        size_t at = 0;
        switch (format_) {
        case 16:
            for (; at + 2 <= count; at += 2)
                emit(static_cast<int16_t>(static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8)));
            break;
        // Each byte is offset by 128, so 0x80 gives 0 and 0x00 gives -128.
        case 80:
            for (; at < count; ++at)
                emit(static_cast<int16_t>(static_cast<int>(bytes[at]) - 128));
            break;
        // Three bytes hold two 12-bit samples. The first takes byte 0 plus the low nibble of byte
        // 1 as its top bits; the second takes byte 2 plus the high nibble of byte 1. Bytes 0xFF
        // 0x0F 0x00 give 4095, which becomes -1, and 0.
        case 212:
            for (; at + 3 <= count; at += 3) {
                emit(Twelve(bytes[at] | (bytes[at + 1] & 0x0F) << 8));
                emit(Twelve(bytes[at + 2] | (bytes[at + 1] & 0xF0) << 4));
            }
            if (last && count - at == 2) // a last odd sample takes two bytes
                emit(Twelve(bytes[at] | (bytes[at + 1] & 0x0F) << 8));
            break;
        }
    }

    // Samples in a file of `bytes` bytes.
    int64_t SamplesIn(int64_t bytes) const
    {
        // For 212, every three bytes give two samples and a leftover pair gives one more: 7 bytes
        // give 4 samples, and 8 bytes give 5.
        switch (format_) {
        case 16:
            return bytes / 2;
        case 80:
            return bytes;
        default:
            return bytes / 3 * 2 + (bytes % 3 == 2 ? 1 : 0);
        }
    }

private:
    // Sign-extends 12 bits: 2047 stays 2047, 2048 becomes -2048, and 4095 becomes -1.
    static int16_t Twelve(int value) { return static_cast<int16_t>(value > 2047 ? value - 4096 : value); }
    int format_;
};

} // namespace

MString WfdbRecord::HeaderPath(const MString &path)
{
    return MString::FromUtf8(EndsWithHea(NativePath(path).ToUtf8()));
}

bool WfdbRecord::Open(const MString &path, MString &why)
{
    Samples.clear();
    Warning = MString();
    const std::string headerPath = HeaderPath(path).ToUtf8();
    if (!Header.Load(MString::FromUtf8(headerPath), why))
        return false;
    // folder keeps its trailing '/', or is empty for a header in the current folder, so folder +
    // name is the signal file's path.
    const size_t slash = headerPath.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : headerPath.substr(0, slash + 1);

    // The signals of each file, in the order the header lists them; a frame holds one sample of each.
    struct SignalFile {
        std::string name;
        std::vector<int> signals;
        int64_t sizeBytes = 0;
    };
    std::vector<SignalFile> files;
    for (size_t s = 0; s < Header.Signals.size(); ++s) {
        const std::string &name = Header.Signals[s].FileName;
        auto it = std::find_if(files.begin(), files.end(), [&name](const SignalFile &f) { return f.name == name; });
        if (it == files.end()) {
            files.push_back({name, {}, 0});
            it = files.end() - 1;
        }
        it->signals.push_back(static_cast<int>(s));
    }

    // Frames every file really holds, from its size on disk.
    int64_t frames = -1;
    // Each file's frames are its samples after ByteOffset divided by its signal count, and the
    // record takes the smallest over all files. For example, 650000 bytes holding two format-212
    // signals give 433333 samples and so 216666 frames.
    for (SignalFile &file : files) {
        const WfdbSignalSpec &spec = Header.Signals[static_cast<size_t>(file.signals[0])];
        struct stat info {};
        const std::string full = folder + file.name;
        if (::stat(full.c_str(), &info) != 0) {
            why = MString::FromUtf8("the signal file '" + file.name + "' is missing beside the header");
            return false;
        }
        if (!S_ISREG(info.st_mode)) {
            why = MString::FromUtf8("the signal file '" + file.name + "' is not a regular file");
            return false;
        }
        file.sizeBytes = info.st_size;
        const int64_t data = std::max<int64_t>(0, file.sizeBytes - spec.ByteOffset);
        const int64_t held = SampleDecoder(spec.Format).SamplesIn(data) / static_cast<int64_t>(file.signals.size());
        frames = frames < 0 ? held : std::min(frames, held);
    }
    // The header's count caps frames. Fewer frames than announced only sets a warning, so a
    // truncated record still opens.
    if (Header.SampleCount > 0 && frames > Header.SampleCount)
        frames = Header.SampleCount;
    if (Header.SampleCount > 0 && frames < Header.SampleCount)
        Warning = MString::FromUtf8("the signal files hold " + std::to_string(frames) + " of the " +
                                    std::to_string(Header.SampleCount) + " samples per signal the header announces");
    // The limit is divided by the number of signals so that the total held in Samples stays within
    // kMaxSamples.
    if (frames > kMaxSamples / static_cast<int64_t>(Header.Signals.size())) {
        why = MString::FromUtf8("the record holds " + std::to_string(frames) + " samples per signal, more than the " +
                                std::to_string(kMaxSamples / static_cast<int64_t>(Header.Signals.size())) +
                                " that can be read at once");
        return false;
    }
    Samples.assign(Header.Signals.size(), {});
    for (auto &signal : Samples)
        signal.reserve(static_cast<size_t>(frames));

    for (const SignalFile &file : files) {
        const WfdbSignalSpec &spec = Header.Signals[static_cast<size_t>(file.signals[0])];
        FileHandle handle(OpenForReading(MString::FromUtf8(folder + file.name)));
        // The seek must land exactly on ByteOffset, the start of this file's samples.
        if (!handle || ::lseek(handle.Get(), spec.ByteOffset, SEEK_SET) != spec.ByteOffset) {
            why = MString::FromUtf8("the signal file '" + file.name + "' cannot be read");
            Samples.clear();
            return false;
        }
        const SampleDecoder decoder(spec.Format);
        const int64_t wanted = frames * static_cast<int64_t>(file.signals.size());
        int64_t taken = 0;
        // Samples are interleaved by frame within a file, so sample number taken goes to signal
        // (taken mod the file's signal count). Samples past wanted are counted but dropped, which
        // is how reading stops at the frame limit.
        auto emit = [&](int16_t sample) {
            if (taken < wanted)
                Samples[static_cast<size_t>(file.signals[static_cast<size_t>(taken % static_cast<int64_t>(file.signals.size()))])]
                    .push_back(sample);
            ++taken;
        };
        // Reads accumulate until the buffer is full or the file ends, so even short reads decode
        // only whole buffers and a 212 byte triple is never split.
        std::vector<uint8_t> chunk(65532); // a multiple of 2 and 3
        size_t fill = 0;
        for (;;) {
            const ssize_t got = ::read(handle.Get(), chunk.data() + fill, chunk.size() - fill);
            if (got < 0) {
                why = MString::FromUtf8("the signal file '" + file.name + "' cannot be read");
                Samples.clear();
                return false;
            }
            fill += static_cast<size_t>(got);
            // A read returning 0 means end of file. The remainder is then decoded with last set,
            // so that a final pair of 212 bytes yields its odd sample.
            const bool last = got == 0;
            if (fill == chunk.size() || last) {
                decoder.Decode(chunk.data(), fill, last, emit);
                fill = 0;
            }
            if (last || taken >= wanted)
                break;
        }
        if (taken < wanted) { // the file shrank while it was read
            why = MString::FromUtf8("the signal file '" + file.name + "' ended early");
            Samples.clear();
            return false;
        }
    }

    // Checksums are compared only when every announced sample was read, since a partial sum could
    // not match. A mismatch only warns, and the check stops at the first signal that fails.
    if (Header.SampleCount > 0 && frames == Header.SampleCount) {
        for (size_t s = 0; s < Header.Signals.size(); ++s) {
            const WfdbSignalSpec &spec = Header.Signals[s];
            if (!spec.HasChecksum)
                continue;
            uint16_t sum = 0;
            for (int16_t v : Samples[s])
                sum = static_cast<uint16_t>(sum + static_cast<uint16_t>(v));
            // Both sides are compared as 16-bit values, so a header checksum written as 65535 or
            // as -1 matches a sum of 0xFFFF.
            if (static_cast<int16_t>(sum) != static_cast<int16_t>(static_cast<uint16_t>(spec.Checksum))) {
                Warning = MString::FromUtf8("the samples of signal " + std::to_string(s + 1) + " (" +
                                            spec.Description + ") do not match the header's checksum");
                break;
            }
        }
    }
    return true;
}

// Computes (adc − Baseline) / Gain: adc 1224 with baseline 1024 and gain 200 gives 1.0 in the
// signal's units.
double WfdbRecord::ToPhysical(int signal, int adc) const
{
    const WfdbSignalSpec &spec = Header.Signals[static_cast<size_t>(signal)];
    return (adc - spec.Baseline) / spec.Gain;
}

// Scales to millivolts when the units are a voltage; otherwise the physical value is returned
// unscaled.
double WfdbRecord::Millivolts(int signal, int64_t frame) const
{
    const WfdbSignalSpec &spec = Header.Signals[static_cast<size_t>(signal)];
    const double physical = ToPhysical(signal, Samples[static_cast<size_t>(signal)][static_cast<size_t>(frame)]);
    const double scale = spec.MillivoltsPerUnit();
    return scale > 0 ? physical * scale : physical;
}

// Compares the raw sample with its format's marker from InvalidSample.
bool WfdbRecord::IsInvalid(int signal, int64_t frame) const
{
    return Samples[static_cast<size_t>(signal)][static_cast<size_t>(frame)] ==
           InvalidSample(Header.Signals[static_cast<size_t>(signal)].Format);
}
