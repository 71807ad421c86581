// Any bytes as a record file: opening, reading channels onto grids, searching both ways, finding
// beats and rewriting the header must all return, whatever the file holds.
#include "signal/beatfinder.h"
#include "signal/contouranalyzer.h"
#include "signal/filebuffer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A fixed buffer, not a std::string: the atexit handler runs after static strings are destroyed.
char tempPath[64] = "/tmp/corvanta-fuzz-filebuffer-XXXXXX";

std::string TempPath()
{
    static const bool made = [] {
        const int fd = ::mkstemp(tempPath);
        if (fd >= 0)
            ::close(fd);
        std::atexit([] { std::remove(tempPath); });
        return true;
    }();
    (void)made;
    return tempPath;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string path = TempPath();
    if (FILE *f = std::fopen(path.c_str(), "wb")) {
        if (size > 0)
            std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    FileBuffer buffer;
    buffer.Open(10000, 14, MString::FromUtf8(path), false);
    const double first = buffer.FirstTime(), last = buffer.LastTime();
    std::vector<double> values(257), times(257);
    for (int channel = 0; channel < 15; ++channel) {
        buffer.ReadChannel(channel, first, last, 257, values.data(), times.data());
        buffer.ReadChannel(channel, -1e300, 1e300, 257, values.data(), times.data());
        if (std::isfinite(first) && std::isfinite(last))
            buffer.ReadChannel(channel, (first + last) / 2, last + 1, 64, values.data(), times.data());
        buffer.ChannelHasRecords(channel);
    }
    CBData record;
    for (int k = 0; k < 100000 && buffer.NextRecordOfChannel(size % 7, record); ++k) {
    }
    for (int k = 0; k < 100000 && buffer.PreviousRecordOfChannel(size % 7, record); ++k) {
    }
    // The beat finder on whatever the channels hold, over a stretch short enough that a far-off
    // last time cannot make one input run long.
    if (std::isfinite(first) && std::isfinite(last)) {
        ContourAnalyzer analyzer;
        FindBeats(analyzer, buffer, first, std::min(last, first + 25));
    }
    std::vector<uint8_t> header(static_cast<size_t>(buffer.HeaderLength() > 0 ? buffer.HeaderLength() : 0));
    buffer.ReadHeader(header.data(), static_cast<int>(header.size()));
    const int newLength = static_cast<int>(size % 300);
    std::vector<uint8_t> replacement(static_cast<size_t>(newLength), 0x5A);
    buffer.WriteHeader(replacement.data(), newLength);
    buffer.ReadChannel(0, first, last, 32, values.data(), times.data());
    return 0;
}
