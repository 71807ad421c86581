#pragma once
// Export of a stretch of the record to EDF, shared by the export dialog and the command line:
// whole seconds from start to end, each second one data record of `rate` samples per signal, the
// selected leads (II, III, V, I, aVR, aVL, aVF, in millivolts) and user inputs (AI1, AI2 in volts,
// DI1, DI2 as 0 or 1), in lead-index order.
//
// The analog inputs are written as 0..11000 for 0..1.1 V with the physical maximum "1.1" in the
// header, so any reader scales them back to volts (a sample is a tenth of a millivolt).

#include "files/edf_record.h"
#include "foundation/mstring.h"

#include <cstdint>
#include <functional>

class ContourAnalyzer;
class FileBuffer;

inline constexpr const char16_t *kEdfNothingToExportText = u"Ошибка! Нечего экспортировать!";
inline constexpr const char16_t *kEdfCannotCreateText = u"Ошибка! Не удается создать указанный файл!";
inline constexpr const char16_t *kEdfExportWhileRecordingText = u"Экспорт во время записи недоступен!";

struct EdfExportSettings {
    // Whole seconds on the record's own time base.
    int StartSecond = 0;
    int EndSecond = 0;
    int Rate = 1000;
    // Bit i selects lead i (0..10).
    uint32_t LeadsMask = 0x7FF;
    MString PatientName;
    // The record's start date-time, days since 30 December 1899.
    double RecordStartDate = 0;
};

enum class EdfExportStatus {
    Done,
    NothingToExport, // start not before end, or no available lead selected
    CannotCreate,
    StoppedEarly,    // the record ran out of samples; the header was corrected to what was written
    WriteFailed,
    Cancelled,       // stopped at the user's word; the file holds the records written so far
};

struct EdfExportResult {
    EdfExportStatus Status = EdfExportStatus::NothingToExport;
    int StartSecond = 0;
    int EndSecond = 0;
    int Rate = 0;
    uint32_t LeadsMask = 0; // what was written
    int64_t DataRecords = 0; // written
    // The user's message for a failure (untranslated); empty when done.
    MString Message;
};

class EdfExporter {
public:
    static constexpr int kMinRate = 10;
    static constexpr int kMaxRate = 10000;
    static constexpr int kDefaultRate = 1000;
    static constexpr int kLastExportedLead = 10;
    static constexpr uint32_t kAllLeadsMask = 0x7FF;
    // Where a moved start pushes an end that it passed.
    static constexpr int kEndAfterStart = 5;
    // Percent done, 0..100, after each data record.
    using Progress = std::function<void(int percent)>;
    // Asked after each data record; true stops the export.
    using StopRequest = std::function<bool()>;

    // The analyzer is the program's single one; an export overwrites what it last analysed.
    EdfExporter(FileBuffer &buffer, ContourAnalyzer &analyzer) : buffer_(buffer), analyzer_(analyzer) {}

    // The whole seconds the dialog offers: trunc(first time + 1) .. trunc(last time - 1).
    int FirstSecond();
    int LastSecond();
    // II, III and the leads made from them always; V and the user inputs when the record has
    // samples on their channel.
    bool LeadAvailable(int lead);
    uint32_t AvailableMask();

    static int ClampRate(int rate);
    // The end once the start bar moved to `start`: unchanged while after it, else 5 s later (at
    // most `last`).
    static int EndForStart(int start, int end, int last);
    // "Выполнено 42%".
    static MString ProgressText(int percent);

    // The header (without data) an export with these settings writes.
    static EdfPlusRecord MakeRecord(const EdfExportSettings &settings);

    // Writes `path` (replacing it). Start and end are kept within the record (from the second its
    // first sample falls in to the last whole second), the rate within 10..10000, the leads to the
    // available ones.
    EdfExportResult Export(const MString &path, const EdfExportSettings &settings, const Progress &progress = {},
                           const StopRequest &stop = {});

private:
    FileBuffer &buffer_;
    ContourAnalyzer &analyzer_;
};
