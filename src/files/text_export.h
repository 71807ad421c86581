#pragma once
// Writing a stretch of the record as plain text: the leads resampled at a chosen rate, one column
// per lead, and optionally the R-R intervals with the HRV indices. The export dialog and the
// command line share this; the dialog only maps its controls to the options and shows messages.

#include "foundation/mstring.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class ContourAnalyzer;
class FileBuffer;
class VarAnalyzer;

struct TextExportOptions {
    static constexpr double kMinRate = 10;
    static constexpr double kMaxRate = 2000;
    static constexpr double kDefaultRate = 100;

    double rate = kDefaultRate;     // samples per second, clamped to 10..2000
    MString separator = MString(u" "); // as stored: line breaks are CR LF
    bool leadSignals = true; // the lead columns
    bool intervals = true;
};

// Settings keys of the dialog.
inline constexpr const char16_t *kExportRateKey = u"ExportSampleF";
inline constexpr const char16_t *kExportDelimiterKey = u"ExportDelimiter";
inline constexpr const char16_t *kExportSignalsKey = u"LeadsDataCBChecked";
inline constexpr const char16_t *kExportIntervalsKey = u"HRateCBChecked";

// Messages (translated by the caller before they are shown).
inline constexpr const char *kExportNothingText = "Ошибка! Нечего экспортировать!";
inline constexpr const char *kExportCannotCreateText = "Ошибка! Не удается создать указанный файл!";
inline constexpr const char *kExportWhileRecordingText = "Экспорт во время записи недоступен!";

// The separator edit's text as stored: each 'n' becomes a line break, an empty edit one space.
MString SeparatorFromEdit(const MString &edit);
// The stored separator as the edit shows it: line breaks back to 'n'.
MString SeparatorToEdit(const MString &stored);

// "1234 kB" from a size in bytes; sizes above a megabyte are shown in red by the dialog.
MString ExportSizeText(double bytes);
inline bool ExportSizeIsLarge(double bytes) { return bytes > 1'000'000; }

// The column header of a lead, empty for a lead that is never written.
const char *ExportColumnHeader(int lead);

class TextExport {
public:
    enum class Result { Ok, NothingToExport, CannotCreate, WriteFailed, Cancelled };
    // Percent done after each piece of the signal.
    using Progress = std::function<void(int percent)>;
    // Asked after each piece; true stops the export (the file is then incomplete).
    using StopRequest = std::function<bool()>;

    // Longest piece of the signal analysed at once, in samples.
    static constexpr int kPieceSamples = 5000;
    // Samples the size estimate formats to learn how wide the values are.
    static constexpr int kProbeSamples = 1000;
    // The interval series in the estimate: beats a second, digits an interval, the indices' lines.
    static constexpr double kBeatsPerSecond = 1.3;
    static constexpr int kIntervalDigits = 3;
    static constexpr double kIndicesBytes = 700;

    TextExport(FileBuffer &record, ContourAnalyzer &contour, VarAnalyzer &hrv, bool hasChestLead)
        : record_(record), contour_(contour), hrv_(hrv), hasChestLead_(hasChestLead)
    {
    }

    // Leads written, in display order: those with records, and the limb leads (V only with the
    // chest electrode) even without.
    std::vector<int> ExportedLeads();

    // Approximate size of the file in bytes, as the dialog shows it: the texts as written and the
    // values as wide as those of the stretch's first samples.
    double EstimateSize(double start, double end, const TextExportOptions &options);

    // Writes [start, end] of the record to `path` (created or replaced).
    Result Export(const MString &path, double start, double end, const TextExportOptions &options,
                  const Progress &progress = nullptr, const StopRequest &stop = nullptr);

    // Samples written per lead by the last export.
    int64_t ExportedSamples() const { return samples_; }
    int ExportedPieces() const { return pieces_; }
    int ExportedIntervals() const { return intervals_; }

private:
    // The text of each lead's column over one analysed piece (`got` points from `from` to `to`).
    void FormatPiece(const std::vector<int> &leads, double from, double to, int got, const std::string &separator,
                     std::vector<std::string> &columns);

    FileBuffer &record_;
    ContourAnalyzer &contour_;
    VarAnalyzer &hrv_;
    bool hasChestLead_;
    int64_t samples_ = 0;
    int pieces_ = 0;
    int intervals_ = 0;
};
