/*
 * Writes a span of a recording as an EDF file of one-second data records. The electrode leads come
 * from the contour analyzer, run over each second. The other channels are read from the buffer
 * through a source that holds the first sample back to the start of its second. Export trims the
 * requested span and leads to what the file holds, writes the header, then writes one record per
 * second. After an early stop it rewrites the header's record count. Each value is scaled to a
 * 16-bit digital sample whose range is fixed by the signal kind.
 */
#include "files/edf_export.h"

#include "foundation/fileutils.h"
#include "foundation/mfilestream.h"
#include "signal/contouranalyzer.h"
#include "signal/filebuffer.h"
#include "signal/leads.h"
#include "signal/recordsource.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// Electrode leads map ±4 mV onto ±20000, so 1.5 mV is stored as 7500. Analog inputs map 0..1.1 V
// onto 0..11000.
constexpr int kLeadDigitalLimit = 20000;
constexpr double kLeadPerMillivolt = 5000;    // -4..4 mV over -20000..20000
constexpr int kAnalogDigitalMax = 11000;
constexpr double kAnalogPerVolt = 10000;      // 0..1.1 V over 0..11000
// A digital input is scaled by 1.1 and truncated, so it gives 1 only from about 0.91 up. For
// example, 1 becomes 1.1 and then 1, while 0.9 becomes 0.99 and then 0.
constexpr double kDigitalInputScale = 1.1;
// Offset of the data-record count in the header, for correcting it after an early stop.
constexpr int64_t kDataRecordsOffset = 236;

// Leads II and III, and every lead numbered from LeadV to LeadAVF, are the ones Export takes from
// the analyzer.
bool IsElectrodeLead(int lead) { return lead == LeadII || lead == LeadIII || (lead >= LeadV && lead <= LeadAVF); }
bool IsAnalogInput(int lead) { return lead == LeadAI1 || lead == LeadAI2; }

int16_t ClampedTrunc(double value, int low, int high)
{
    if (std::isnan(value))
        return 0;
    // NaN becomes 0. Other values are cut toward zero and clamped before the cast, so the int16
    // never overflows; for example, 25000.7 with limits ±20000 gives 20000.
    return static_cast<int16_t>(std::clamp(std::trunc(value), static_cast<double>(low), static_cast<double>(high)));
}

int16_t SampleOf(int lead, double value)
{
    if (IsElectrodeLead(lead))
        return ClampedTrunc(value * kLeadPerMillivolt, -kLeadDigitalLimit, kLeadDigitalLimit);
    if (IsAnalogInput(lead))
        return ClampedTrunc(value * kAnalogPerVolt, 0, kAnalogDigitalMax);
    return ClampedTrunc(value * kDigitalInputScale, 0, 1);
}

EdfPlusSignal SignalFor(int lead, int rate)
{
    EdfPlusSignal s;
    s.Label = MString(LeadShortNameText(lead));
    s.Lead = lead;
    // Because each record lasts one second, samples per record equal the rate.
    s.SamplesPerRecord = rate;
    s.SamplesPerSecond = rate;
    if (IsElectrodeLead(lead)) {
        s.Transducer = u"ECG Electrode";
        s.PhysicalDimension = u"mV";
        s.PhysicalMin = -4;
        s.PhysicalMax = 4;
        s.DigitalMin = -kLeadDigitalLimit;
        s.DigitalMax = kLeadDigitalLimit;
        s.Prefiltering = u"Digital FFT";
    } else if (IsAnalogInput(lead)) {
        s.Transducer = u"User input";
        s.PhysicalDimension = u"V";
        s.PhysicalMin = 0;
        s.PhysicalMax = 1.1;
        s.DigitalMin = 0;
        s.DigitalMax = kAnalogDigitalMax;
        s.Prefiltering = u"None";
    } else {
        s.Transducer = u"User input";
        s.PhysicalDimension = u"0|1";
        s.PhysicalMin = 0;
        s.PhysicalMax = 1;
        s.DigitalMin = 0;
        s.DigitalMax = 1;
        s.Prefiltering = u"None";
    }
    return s;
}

// The record as the export reads it: the second the first sample falls in is exportable, and the
// stretch before that sample holds its value (the buffer itself would start the grid late there).
class HeldFromSecondStart : public RecordSource {
public:
    explicit HeldFromSecondStart(FileBuffer &buffer) : buffer_(buffer) {}

    // Truncating the first time makes the whole second it falls in exportable: a first sample at
    // 12.3 s gives 12.
    double FirstTime() override { return std::trunc(buffer_.FirstTime()); }
    double LastTime() override { return buffer_.LastTime(); }

    int ReadChannel(int channel, double from, double to, int count, double *values, double *times) override
    {
        const double first = buffer_.FirstTime();
        // Reads that start at or after the first sample, or that are too short to have a step, go
        // straight to the buffer.
        if (from >= first || count < 2 || !(to > from))
            return buffer_.ReadChannel(channel, from, to, count, values, times);
        const double step = (to - from) / (count - 1);
        // The first sample's value, held back to the start of its second.
        double v[2], t[2];
        // A two-point read at the first sample fetches its value; if that read is empty, no
        // samples are returned at all.
        if (buffer_.ReadChannel(channel, first, first + step, 2, v, t) <= 0)
            return 0;
        int before = 0;
        // Take from 12.0, first 12.3, step 0.1 and count 11. The points at about 12.0, 12.1 and
        // 12.2 get the held value, and the remaining eight come from the buffer.
        while (before < count && from + before * step < first) {
            values[before] = v[0];
            times[before] = from + before * step;
            ++before;
        }
        int got = 0;
        const double start = from + before * step;
        if (count - before >= 2) {
            got = buffer_.ReadChannel(channel, start, to, count - before, values + before, times + before);
        } else if (before < count && buffer_.ReadChannel(channel, start, start + step, 2, v, t) > 0) {
            values[before] = v[0];
            times[before] = t[0];
            got = 1;
        }
        return before + got;
    }

private:
    FileBuffer &buffer_;
};

// Keeps the last two digits, zero-padded: 7 gives "07" and 123 gives "23".
std::string TwoDigits(int v) { return std::string{static_cast<char>('0' + v / 10 % 10), static_cast<char>('0' + v % 10)}; }

} // namespace

int EdfExporter::FirstSecond()
{
    const double first = buffer_.FirstTime();
    // Returns the first whole second after the first sample, so 12.3 gives 13. Non-finite times
    // give 0, and the clamp keeps the int cast in range.
    return std::isfinite(first) ? static_cast<int>(std::clamp(std::trunc(first + 1), -1e9, 1e9)) : 0;
}

int EdfExporter::LastSecond()
{
    const double last = buffer_.LastTime();
    // Returns one second before the last sample, truncated, so 50.7 gives 49.
    return std::isfinite(last) ? static_cast<int>(std::clamp(std::trunc(last - 1), -1e9, 1e9)) : 0;
}

bool EdfExporter::LeadAvailable(int lead)
{
    if (lead < 0 || lead > kLastExportedLead)
        return false;
    // The chest lead and the user inputs need records of their own. Every other lead in range
    // needs records on both II and III.
    if (lead == LeadV || IsUserInputLead(lead))
        return buffer_.ChannelHasRecords(lead);
    return buffer_.ChannelHasRecords(LeadII) && buffer_.ChannelHasRecords(LeadIII);
}

uint32_t EdfExporter::AvailableMask()
{
    uint32_t mask = 0;
    for (int lead = 0; lead <= kLastExportedLead; ++lead)
        if (LeadAvailable(lead))
            mask |= LeadMaskBit(lead);
    return mask;
}

int EdfExporter::ClampRate(int rate) { return std::clamp(rate, kMinRate, kMaxRate); }

int EdfExporter::EndForStart(int start, int end, int last)
{
    // A start that is not before the end is given a default span: start plus kEndAfterStart, but
    // no later than last.
    return start < end ? end : std::min(start + kEndAfterStart, last);
}

MString EdfExporter::ProgressText(int percent) { return MString(u"Выполнено ") + MString::FromInt64(percent) + u"%"; }

EdfPlusRecord EdfExporter::MakeRecord(const EdfExportSettings &settings)
{
    static constexpr const char *kMonths[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    EdfPlusRecord edf;
    edf.Version = 0;
    edf.Patient = EdfTransliterate(settings.PatientName);
    // The EDF start is the record's start date in seconds plus the first second of the exported
    // span.
    edf.Start = EdfDaysToSeconds(settings.RecordStartDate) + settings.StartSecond;
    int year, month, day, hour, minute, second;
    EdfCivilFromSeconds(edf.Start, year, month, day, hour, minute, second);
    // A month outside 1..12 is written as ERR instead of indexing past the table.
    const std::string monthText = month >= 1 && month <= 12 ? kMonths[month - 1] : "ERR";
    edf.Recording = MString::FromUtf8("Startdate " + TwoDigits(day) + "-" + monthText + "-" + std::to_string(year) +
                                      " HOME USER Vitrel");
    edf.Reserved = u"EDF";
    // There is one data record per second of the span, and an inverted span gives none.
    edf.DataRecords = std::max(0, settings.EndSecond - settings.StartSecond);
    edf.RecordDuration = 1.0;
    const int rate = ClampRate(settings.Rate);
    for (int lead = 0; lead <= kLastExportedLead; ++lead)
        if (LeadMaskHas(settings.LeadsMask, lead))
            edf.Signals.push_back(SignalFor(lead, rate));
    return edf;
}

EdfExportResult EdfExporter::Export(const MString &path, const EdfExportSettings &settings, const Progress &progress,
                                    const StopRequest &stop)
{
    EdfExportResult result;
    result.Rate = ClampRate(settings.Rate);
    HeldFromSecondStart source(buffer_);
    // The span is cut to whole seconds the source holds. For example, a request of 0..60 over a
    // record running from 12.3 to 50.7 s becomes 12..50.
    result.StartSecond = std::max(settings.StartSecond, static_cast<int>(std::clamp(source.FirstTime(), -1e9, 1e9)));
    result.EndSecond = std::min(settings.EndSecond, static_cast<int>(std::clamp(std::trunc(source.LastTime()), -1e9, 1e9)));
    // Only leads that are requested, known and present in the file are kept.
    result.LeadsMask = settings.LeadsMask & kAllLeadsMask & AvailableMask();
    if (result.StartSecond >= result.EndSecond || result.LeadsMask == 0) {
        result.Status = EdfExportStatus::NothingToExport;
        result.Message = kEdfNothingToExportText;
        return result;
    }

    EdfExportSettings chosen = settings;
    chosen.StartSecond = result.StartSecond;
    chosen.EndSecond = result.EndSecond;
    chosen.Rate = result.Rate;
    chosen.LeadsMask = result.LeadsMask;
    EdfPlusRecord edf = MakeRecord(chosen);

    FileHandle file(OpenForWriting(path));
    MFileStream out;
    if (!file || !out.Attach(file.Get(), false)) {
        result.Status = EdfExportStatus::CannotCreate;
        result.Message = kEdfCannotCreateText;
        return result;
    }
    // Detaches the stream and returns the result marked as a write failure; each failed write
    // below uses it.
    auto writeFailed = [&result, &out] {
        out.Detach();
        result.Status = EdfExportStatus::WriteFailed;
        result.Message = kEdfCannotCreateText;
        return result;
    };
    if (!edf.WriteHeader(out))
        return writeFailed();

    const int rate = result.Rate;
    const double step = 1.0 / rate;
    const bool chest = LeadMaskHas(result.LeadsMask, LeadV);
    // The analyzer runs only when at least one chosen signal is an electrode lead.
    bool needLeads = false;
    for (const EdfPlusSignal &s : edf.Signals)
        needLeads = needLeads || IsElectrodeLead(s.Lead);
    std::vector<double> values(static_cast<size_t>(rate)), times(static_cast<size_t>(rate));

    bool stopped = false;
    int64_t k = 0;
    for (; k < edf.DataRecords; ++k) {
        const double t0 = result.StartSecond + static_cast<double>(k);
        if (needLeads) {
            // One second split into `rate` intervals: with this step the analysis puts rate + 1
            // points on the second, so its grid falls on t0 + i / rate exactly.
            const int n = analyzer_.AnalyseRange(t0, t0 + 1.0, 1.0 / (rate + 1.5), source, chest);
            // Fewer than rate points means the analysis ran out of data. The loop then stops,
            // keeping the records already written.
            if (n < rate) {
                stopped = true;
                break;
            }
        }
        for (EdfPlusSignal &s : edf.Signals) {
            s.Samples.resize(static_cast<size_t>(rate));
            if (IsElectrodeLead(s.Lead)) {
                // This second's analysis supplies each electrode lead's row, and the check above
                // ensured it produced at least rate points.
                const std::vector<double> &row = analyzer_.Channel(s.Lead);
                for (size_t i = 0; i < static_cast<size_t>(rate); ++i)
                    s.Samples[i] = SampleOf(s.Lead, row[i]);
                continue;
            }
            // At rate 250 the step is 0.004 s, so 250 points are read from t0 to t0 + 0.996.
            const int got = std::max(0, source.ReadChannel(s.Lead, t0, t0 + (rate - 1) * step, rate, values.data(),
                                                            times.data()));
            // A channel that ends early holds its last level to the end of the record.
            const double hold = got > 0 ? values[static_cast<size_t>(got - 1)] : 0;
            for (size_t i = 0; i < static_cast<size_t>(rate); ++i)
                s.Samples[i] = SampleOf(s.Lead, i < static_cast<size_t>(got) ? values[i] : hold);
        }
        if (!edf.WriteDataRecord(out))
            return writeFailed();
        // Progress is the share of records written, so the 3rd record of 10 reports 30.
        if (progress)
            progress(static_cast<int>((k + 1) * 100 / edf.DataRecords));
        // A stop request counts the record just written, closes the file and returns Cancelled
        // straight away.
        if (stop && stop()) {
            ++k;
            result.DataRecords = k;
            out.Detach();
            file.Close();
            result.Status = EdfExportStatus::Cancelled;
            return result;
        }
    }
    result.DataRecords = k;

    if (stopped) {
        // The header must not promise records that are not there, or readers refuse the file.
        std::string count = std::to_string(k);
        // The EDF record count is an 8-character field padded with spaces on the right. For
        // example, 37 becomes "37" followed by six spaces, written over the field at byte 236.
        count.resize(8, ' ');
        if (out.Seek(kDataRecordsOffset) != kDataRecordsOffset || !out.Write(count.data(), 8))
            return writeFailed();
    }
    // A failure to detach the stream or close the file also reports a write failure.
    if (!out.Detach() || !file.Close()) {
        result.Status = EdfExportStatus::WriteFailed;
        result.Message = kEdfCannotCreateText;
        return result;
    }
    result.Status = stopped ? EdfExportStatus::StoppedEarly : EdfExportStatus::Done;
    // After an early stop, progress stays where the last written record left it.
    if (progress && !stopped)
        progress(100);
    return result;
}
