/*
 * Builds a new .cardio file from an import on the view buffer. Create opens the file and writes a
 * version 2.0 header, and Store feeds one channel's samples in batches the window holds. Finish
 * closes the file, while Abandon closes it and deletes it. Store works only while writing_ is set,
 * and the destructor abandons a file still being written.
 */
#include "files/cardio_import_writer.h"

#include "files/cardio_header.h"
#include "foundation/fileutils.h"
#include "foundation/mbasestream.h"
#include "signal/bufproxy.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

CardioImportWriter::CardioImportWriter(FileBuffer &view) : view_(view) {}

CardioImportWriter::~CardioImportWriter()
{
    if (writing_)
        Abandon();
}

bool CardioImportWriter::Create(const MString &path, double startDays, const MString &name, const MString &notes,
                                double deadBand, MString &why)
{
    // Closes whatever the shared buffer had open before it is reused for the new file.
    view_.Close();
    path_ = path;
    if (!view_.Open(BufProxy::kViewWindowBytes, BufProxy::kViewChannels, path, true) || !view_.HasFile()) {
        why = MString(u"cannot create ") + path;
        view_.Close();
        return false;
    }
    writing_ = true;
    view_.SetDeadBand(deadBand);
    // The first version's fields, no extras: an import has no filter, annotations or chest flag.
    MStream bytes;
    uint64_t raw;
    // The date is stored as the 8-byte bit pattern of the double.
    std::memcpy(&raw, &startDays, sizeof raw);
    if (!mstreamio::WriteU64(bytes, raw) || !MString(kCardioVersion20).Write(bytes) || !name.Write(bytes) ||
        !notes.Write(bytes) || !view_.WriteHeader(bytes.Data(), static_cast<int>(bytes.GetSize()))) {
        // If the header cannot be written, the file is removed so that no headerless file stays
        // behind.
        Abandon();
        why = u"cannot write the header of the new file";
        return false;
    }
    return true;
}

bool CardioImportWriter::Store(const double *values, const double *times, size_t count, int channel)
{
    if (!writing_)
        return false;
    // A batch must fit the buffer's window; long stretches go in several.
    const size_t batch = static_cast<size_t>(std::max(1, view_.WindowCapacity() / FileBuffer::kRecordSize - 1));
    // With a window of, say, 100 records, each batch is 99 samples, so 250 samples go in as 99, 99
    // and 52. A failing batch ends the loop, and the earlier batches stay stored.
    for (size_t from = 0; from < count; from += batch) {
        const int n = static_cast<int>(std::min(count - from, batch));
        if (!view_.Store(values + from, times + from, n, channel))
            return false;
    }
    return true;
}

void CardioImportWriter::Finish()
{
    view_.Close();
    writing_ = false;
}

void CardioImportWriter::Abandon()
{
    view_.Close();
    writing_ = false;
    std::error_code ec;
    // The error code keeps a failed removal from throwing; in that case the file stays where it
    // is.
    std::filesystem::remove(NativePath(path_).ToUtf8(), ec);
}
