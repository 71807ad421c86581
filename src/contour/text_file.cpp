/*
 * Reads or writes a whole file through an MFileStream attached to a FileHandle, and reports each
 * failure as an MString reason.
 */
#include "contour/text_file.h"

#include "foundation/fileutils.h"
#include "foundation/mfilestream.h"

bool ReadSmallFile(const MString &path, int64_t maxBytes, std::string &bytes, MString &error)
{
    // Cleared first, so a failed open or size check leaves bytes empty.
    bytes.clear();
    FileHandle file(OpenForReading(path));
    MFileStream stream;
    if (!file || !stream.Attach(file.Get(), true)) {
        error = MString(u"cannot open ") + path;
        return false;
    }
    const int64_t size = stream.GetSize();
    if (size < 0 || size > maxBytes) {
        error = path + MString(u" is larger than ") + MString(maxBytes) + MString(u" bytes");
        return false;
    }
    bytes.resize(static_cast<size_t>(size));
    // A short read clears bytes, so the caller never gets part of the file.
    if (stream.Read(bytes.data(), size) != size) {
        bytes.clear();
        error = MString(u"cannot read ") + path;
        return false;
    }
    return true;
}

bool WriteSmallFile(const MString &path, const std::string &bytes, MString &error)
{
    FileHandle file(OpenForWriting(path));
    MFileStream stream;
    if (!file || !stream.Attach(file.Get(), false)) {
        error = MString(u"cannot create ") + path;
        return false;
    }
    const bool written = stream.Write(bytes.data(), static_cast<int64_t>(bytes.size())) && stream.Flush() &&
                         stream.Detach();
    // Close runs even when writing failed, so the handle is released before the error is reported.
    if (!file.Close() || !written) {
        error = MString(u"cannot write ") + path;
        return false;
    }
    return true;
}
