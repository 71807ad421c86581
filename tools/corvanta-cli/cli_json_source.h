/*
 * Reads the whole file in 64 KiB reads and appends it to out, retrying reads interrupted by a
 * signal.
 */
#pragma once
// Reading a readable source (JSON) given on the command line, refused beyond the JSON reader's limit.

#include "foundation/fileutils.h"
#include "foundation/json.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <unistd.h>

inline bool cliReadJsonSource(const std::string &path, std::string &out, std::string &error)
{
    FileHandle file(OpenForReading(MString::FromUtf8(path)));
    if (!file) {
        error = std::strerror(errno);
        return false;
    }
    const size_t limit = JsonLimits().maxBytes;
    char buf[65536];
    while (true) {
        const ssize_t n = ::read(file.Get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = std::strerror(errno);
            return false;
        }
        if (n == 0)
            return true;
        // The limit is checked before appending and counts whatever out already held, so out never
        // grows past it; on failure out keeps the part already read.
        if (out.size() + static_cast<size_t>(n) > limit) {
            error = "larger than " + std::to_string(limit) + " bytes";
            return false;
        }
        out.append(buf, static_cast<size_t>(n));
    }
}
