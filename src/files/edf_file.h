#pragma once
// An EDF file opened for reading: its header parsed and checked, then one data record at a time.
//
//     EdfFileReader edf;
//     MString why;
//     if (!edf.Open(path, why)) { log why; }
//     while (edf.ReadDataRecord()) { edf.Record().Signals[i].Samples ... }

#include "files/edf_record.h"
#include "foundation/fileutils.h"
#include "foundation/mfilestream.h"
#include "foundation/mstring.h"

class EdfFileReader {
public:
    EdfFileReader() = default;
    EdfFileReader(const EdfFileReader &) = delete;
    EdfFileReader &operator=(const EdfFileReader &) = delete;
    ~EdfFileReader() { Close(); }

    // False, with `why`, when the file cannot be opened or its header fails a check.
    bool Open(const MString &path, MString &why);
    // The next data record into the signals' Samples; false at the end of the data.
    bool ReadDataRecord() { return open_ && record_.ReadDataRecord(stream_); }
    // Back to the first data record.
    bool Rewind();
    void Close();

    bool IsOpen() const { return open_; }
    EdfPlusRecord &Record() { return record_; }
    const EdfPlusRecord &Record() const { return record_; }
    // Complete data records the file holds after its header (may differ from what it declares).
    int64_t RecordsInFile();

private:
    FileHandle file_;
    MFileStream stream_;
    EdfPlusRecord record_;
    bool open_ = false;
};
