#pragma once
// Writing a recording from another format into a new .cardio file through the view buffer: the
// header of the first version (date, name, notes), then each lead's samples in batches the
// buffer's window takes. A failed or abandoned import leaves no half-made file behind.
//
//     CardioImportWriter writer(view);
//     if (!writer.Create(path, startDays, name, notes, why)) ...
//     if (!writer.Store(values, times, count, LeadII)) ...
//     writer.Finish();

#include "foundation/mstring.h"

#include <cstddef>

class FileBuffer;

class CardioImportWriter {
public:
    explicit CardioImportWriter(FileBuffer &view);
    // Abandons an import that was neither finished nor abandoned.
    ~CardioImportWriter();
    CardioImportWriter(const CardioImportWriter &) = delete;
    CardioImportWriter &operator=(const CardioImportWriter &) = delete;

    // Creates `path` (replacing a file there) with a header dated `startDays` (days since
    // 30 December 1899). `deadBand` (mV) thins the samples as a recording does; 0 keeps every one.
    bool Create(const MString &path, double startDays, const MString &name, const MString &notes, double deadBand,
                MString &why);
    // Stores `count` samples of one channel (times in seconds from the record's start).
    bool Store(const double *values, const double *times, size_t count, int channel);
    // Writes what is left and closes the file.
    void Finish();
    // Closes and removes the file.
    void Abandon();

private:
    FileBuffer &view_;
    MString path_;
    bool writing_ = false;
};
