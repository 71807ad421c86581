/*
 * Opens an EDF file, wrapping its handle in a stream and parsing its header into an EdfPlusRecord
 * before any data record may be read. Every failed step calls Close, so a failed Open leaves the
 * reader closed with `why` set, and open_ is set only once the header has passed.
 */
#include "files/edf_file.h"

bool EdfFileReader::Open(const MString &path, MString &why)
{
    Close();
    file_ = FileHandle(OpenForReading(path));
    if (IsFolderHandle(file_.Get())) {
        why = u"it is a folder, not an EDF file";
        Close();
        return false;
    }
    if (!file_ || !stream_.Attach(file_.Get(), true)) {
        why = u"the file cannot be opened for reading";
        Close();
        return false;
    }
    if (!record_.ReadHeader(stream_, why)) {
        Close();
        return false;
    }
    open_ = true;
    return true;
}

bool EdfFileReader::Rewind()
{
    // Seeks just past the header. The delivered counters are reset because ReadDataRecord stops
    // once RecordsDelivered reaches the declared count.
    if (!open_ || stream_.Seek(record_.HeaderBytes()) != record_.HeaderBytes())
        return false;
    record_.RecordsDelivered = 0;
    record_.SamplesDelivered = 0;
    return true;
}

void EdfFileReader::Close()
{
    stream_.Detach();
    file_.Close();
    open_ = false;
}

int64_t EdfFileReader::RecordsInFile()
{
    const int64_t bytes = record_.DataRecordBytes();
    if (!open_ || bytes <= 0)
        return 0;
    // Integer division drops a partial record at the end, so 1500 data bytes with 1000-byte
    // records count as 1.
    const int64_t data = stream_.GetSize() - record_.HeaderBytes();
    return data > 0 ? data / bytes : 0;
}
