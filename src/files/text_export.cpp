/*
 * Writes a stretch of a record as text: one column per lead, resampled at a chosen rate, then
 * optionally the R-R intervals and the HRV indices. Export analyses the stretch in pieces of at
 * most kPieceSamples with the contour analyzer, and FormatPiece turns each piece into text that is
 * appended to one temporary file per lead. The header needs the sample total, so the columns are
 * copied to the output only after the last piece. EstimateSize runs the same formatting on a short
 * probe to predict the file's size. The separator helpers convert between the edit's 'n' and the
 * stored CR LF.
 */
#include "files/text_export.h"

#include "foundation/fileutils.h"
#include "foundation/mfilestream.h"
#include "hrv/rpeak_detector.h"
#include "hrv/var_analyzer.h"
#include "signal/contouranalyzer.h"
#include "signal/filebuffer.h"
#include "signal/leads.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

namespace {

constexpr const char *kLineBreak = "\r\n";
// The lines above the columns (not translated: other programs read them).
constexpr const char *kRateTitle = "Частота дискретизации (Гц):";
constexpr const char *kSpanTitle = "Длительность фрагмента (сек):";
constexpr const char *kSamplesTitle = "Количество экспортированных сэмплов по каждому отведению:";

int64_t TruncSaturated(double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= 9.2e18)
        return std::numeric_limits<int64_t>::max();
    if (v <= -9.2e18)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(v);
}

int64_t ColumnValue(int lead, double value)
{
    // Digital inputs are rounded half up for non-negative values (0.6 + 0.5 truncates to 1). Other
    // leads are scaled by 1000 and truncated, so 1.2345 mV is written as 1234.
    if (lead == LeadDI1 || lead == LeadDI2)
        return TruncSaturated(value + 0.5);
    return TruncSaturated(value * 1000); // mV to uV, AI to its thousandths
}

// The text of one column while the pieces are analysed: the header needs the sample total, which
// is known only at the end, so the values wait in a scratch file the system removes on closing.
struct ScratchFile {
    struct Closer {
        void operator()(std::FILE *f) const { std::fclose(f); }
    };
    // Null when tmpfile fails; unique_ptr calls Closer only for a file that was opened.
    std::unique_ptr<std::FILE, Closer> file{std::tmpfile()};
};

class TextSink {
public:
    explicit TextSink(MFileStream &stream) : stream_(stream) {}
    // After the first failed write ok_ stays false, and later text is no longer written at all.
    void Add(const std::string &text) { ok_ = ok_ && stream_.Write(text.data(), static_cast<int64_t>(text.size())); }
    bool Ok() const { return ok_; }

private:
    MFileStream &stream_;
    bool ok_ = true;
};

bool CopyScratch(std::FILE *from, TextSink &to)
{
    // Flushing first puts the buffered column text in the file before it is reread from the start.
    if (std::fflush(from) != 0 || std::fseek(from, 0, SEEK_SET) != 0)
        return false;
    std::string chunk(1 << 16, '\0');
    for (;;) {
        const size_t got = std::fread(chunk.data(), 1, chunk.size(), from);
        if (got > 0)
            to.Add(chunk.substr(0, got));
        // A short read means end of file or an error, and ferror tells which.
        if (got < chunk.size())
            return std::ferror(from) == 0 && to.Ok();
    }
}

} // namespace

MString SeparatorFromEdit(const MString &edit)
{
    // An empty edit becomes one space. Every 'n' becomes CR LF, so ";n" is stored as ";\r\n", and
    // a separator cannot hold a literal letter n.
    if (edit.IsEmpty())
        return MString(u" ");
    std::u16string out;
    for (char16_t c : edit.View()) {
        if (c == u'n')
            out += u"\r\n";
        else
            out += c;
    }
    return MString(out);
}

MString SeparatorToEdit(const MString &stored)
{
    std::u16string out;
    const std::u16string_view text = stored.View();
    for (size_t i = 0; i < text.size(); ++i) {
        // Only the CR LF pair turns back into 'n'; a lone CR or LF stays. So
        // SeparatorToEdit(SeparatorFromEdit(x)) returns x for any non-empty x without CR or LF.
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            out += u'n';
            ++i;
        } else {
            out += text[i];
        }
    }
    return MString(out);
}

MString ExportSizeText(double bytes)
{
    // Decimal kilobytes, truncated: 1'234'567 bytes shows as "1234 kB".
    return MString::FromInt64(TruncSaturated(bytes) / 1000) + MString(u" kB");
}

const char *ExportColumnHeader(int lead)
{
    switch (lead) {
    case LeadI: return "#I[uV]";
    case LeadII: return "#II[uV]";
    case LeadIII: return "#III[uV]";
    case LeadAVR: return "#avR[uV]";
    case LeadAVL: return "#avL[uV]";
    case LeadAVF: return "#avF[uV]";
    case LeadV: return "#V[uV]";
    case LeadAI1: return "#AI1[mV]";
    case LeadAI2: return "#AI2[mV]";
    case LeadDI1: return "#DI1[0|1]";
    case LeadDI2: return "#DI2[0|1]";
    default: return "";
    }
}

std::vector<int> TextExport::ExportedLeads()
{
    std::vector<int> leads;
    for (int lead : kLeadDisplayOrder) {
        // A lead that is neither a user input nor a detector channel is listed even without
        // records, except V without the chest electrode. Every other lead is listed only when the
        // record holds data for it.
        const bool always = !IsUserInputLead(lead) && !IsDetectorChannel(lead) && (lead != LeadV || hasChestLead_);
        if (always || record_.ChannelHasRecords(lead))
            leads.push_back(lead);
    }
    return leads;
}

void TextExport::FormatPiece(const std::vector<int> &leads, double from, double to, int got,
                             const std::string &separator, std::vector<std::string> &columns)
{
    std::vector<double> inputValues, inputTimes;
    columns.resize(leads.size());
    for (size_t c = 0; c < leads.size(); ++c) {
        const int lead = leads[c];
        std::string &text = columns[c];
        text.clear();
        // User inputs are read from the record itself: at most `got` values between from and to,
        // and only the values actually read are written. Every value in every column is followed
        // by the separator, the last one too.
        if (IsUserInputLead(lead)) {
            inputValues.resize(static_cast<size_t>(std::max(got, 0)));
            inputTimes.resize(inputValues.size());
            const int read = record_.ReadChannel(lead, from, to, got, inputValues.data(), inputTimes.data());
            for (int k = 0; k < read; ++k)
                text += std::to_string(ColumnValue(lead, inputValues[static_cast<size_t>(k)])) + separator;
        } else if (lead != LeadV || hasChestLead_) {
            // Without the chest electrode V is never derived: its column is the header alone.
            const std::vector<double> &row = contour_.Channel(lead);
            for (int k = 0; k < got; ++k)
                text += std::to_string(ColumnValue(lead, row[static_cast<size_t>(k)])) + separator;
        }
    }
}

double TextExport::EstimateSize(double start, double end, const TextExportOptions &options)
{
    const double span = end - start;
    // A non-positive, NaN or infinite span gives 0.
    if (!(span > 0) || !std::isfinite(span))
        return 0;
    const std::string separator = options.separator.IsEmpty() ? std::string(" ") : options.separator.ToUtf8();
    // A non-finite rate falls back to the default before clamping, as in Export, so the estimate
    // and the file use the same rate.
    const double rate = std::clamp(std::isfinite(options.rate) ? options.rate : TextExportOptions::kDefaultRate,
                                   TextExportOptions::kMinRate, TextExportOptions::kMaxRate);
    double size = 0;
    if (options.leadSignals) {
        const std::vector<int> leads = ExportedLeads();
        // The expected sample count is trunc(span × rate): 600 s at 100 Hz gives 60000. Export
        // writes the count actually delivered instead. The lengths below are bytes, as strlen
        // counts the UTF-8 titles. There are seven line breaks: six in the header and one after
        // all the columns.
        const double samples = std::trunc(span * rate);
        // The texts around the columns, as Export writes them.
        size += static_cast<double>(std::strlen(kRateTitle) + std::strlen(kSpanTitle) + std::strlen(kSamplesTitle) +
                                    6 * std::strlen(kLineBreak) + std::to_string(TruncSaturated(rate)).size() +
                                    std::to_string(TruncSaturated(span)).size() +
                                    std::to_string(TruncSaturated(samples)).size() + std::strlen(kLineBreak));
        // Each column adds its header line and the line break after its values.
        for (int lead : leads)
            size += static_cast<double>(std::strlen(ExportColumnHeader(lead)) + 2 * std::strlen(kLineBreak));
        // The values' width is measured on the stretch's first samples: a digit count guessed
        // without looking misses a real cardiogram by a third or more.
        const double probeEnd = std::min(end, start + kProbeSamples / rate);
        // This runs the analysis, so afterwards the contour analyzer holds the probe's channels.
        // The probe ends at most 1000 samples in: at 100 Hz that is 10 s after start.
        const int got = contour_.AnalyseRange(start, probeEnd, 1 / rate, record_, hasChestLead_);
        if (got > 0) {
            std::vector<std::string> columns;
            FormatPiece(leads, start, probeEnd, got, separator, columns);
            double bytes = 0;
            for (const std::string &column : columns)
                bytes += static_cast<double>(column.size());
            // Average bytes per sample over all columns, times the expected samples. For example
            // 30000 bytes over 1000 samples is 30 a sample, or 1.8 MB for 60000 samples. A probe
            // that yields nothing leaves the columns out of the estimate.
            size += bytes / got * samples;
        }
    }
    // About 1.3 beats a second, each a few digits and the separator, and the indices' lines.
    if (options.intervals)
        size += span * kBeatsPerSecond * static_cast<double>(separator.size() + kIntervalDigits) + kIndicesBytes;
    // For 600 s with a one-byte separator, the interval part above is 600 × 1.3 × 4 + 700 = 3820
    // bytes.
    return size;
}

TextExport::Result TextExport::Export(const MString &path, double start, double end, const TextExportOptions &options,
                                      const Progress &progress, const StopRequest &stop)
{
    // The counters are reset first, so ExportedSamples and the other getters describe this call
    // even when it returns early.
    samples_ = 0;
    pieces_ = 0;
    intervals_ = 0;
    if (!(start < end) || !std::isfinite(start) || !std::isfinite(end))
        return Result::NothingToExport;
    // The file is created or replaced before anything is analysed; a failed open or attach gives
    // CannotCreate.
    FileHandle handle(OpenForWriting(path));
    MFileStream stream;
    if (!handle || !stream.Attach(handle.Get(), false))
        return Result::CannotCreate;
    TextSink out(stream);
    const std::string separator = options.separator.IsEmpty() ? std::string(" ") : options.separator.ToUtf8();
    const double rate = std::clamp(std::isfinite(options.rate) ? options.rate : TextExportOptions::kDefaultRate,
                                   TextExportOptions::kMinRate, TextExportOptions::kMaxRate);
    const double span = end - start;
    bool scratchOk = true;

    if (options.leadSignals) {
        const std::vector<int> leads = ExportedLeads();
        // One temporary file per column. If any fails to open, no piece is analysed, and the
        // export ends as WriteFailed after writing the header.
        std::vector<ScratchFile> columns(leads.size());
        for (const ScratchFile &c : columns)
            scratchOk = scratchOk && c.file;
        const int64_t total = TruncSaturated(span * rate);
        // total / 5000 + 1 equal time slices keep each piece within kPieceSamples: 12000 samples
        // give 3 pieces of about 4000 each, and 0 samples still give one piece.
        const int64_t pieces = scratchOk ? total / kPieceSamples + 1 : 0;
        std::vector<std::string> texts;
        for (int64_t i = 0; i < pieces && scratchOk; ++i) {
            const double from = start + span * static_cast<double>(i) / static_cast<double>(pieces);
            const double to = start + span * static_cast<double>(i + 1) / static_cast<double>(pieces);
            // samples_ adds what each piece actually delivered, and the header reports that figure
            // rather than total.
            const int got = contour_.AnalyseRange(from, to, 1 / rate, record_, hasChestLead_);
            samples_ += got;
            FormatPiece(leads, from, to, got, separator, texts);
            for (size_t c = 0; c < leads.size(); ++c) {
                const std::string &text = texts[c];
                scratchOk = scratchOk &&
                            (text.empty() || std::fwrite(text.data(), 1, text.size(), columns[c].file.get()) == text.size());
            }
            ++pieces_;
            if (progress)
                progress(static_cast<int>(i * 100 / pieces));
            if (stop && stop()) {
                // Nothing has reached the output yet, so a stop leaves it empty as created; the
                // temporary files close when `columns` goes.
                stream.Detach();
                handle.Close();
                return Result::Cancelled;
            }
        }
        out.Add(std::string(kRateTitle) + kLineBreak + std::to_string(TruncSaturated(rate)) + kLineBreak + kSpanTitle +
                kLineBreak + std::to_string(TruncSaturated(span)) + kLineBreak + kSamplesTitle + kLineBreak +
                std::to_string(samples_) + kLineBreak);
        // Each column gets its header line, the copied values and a line break; a failed copy
        // stops the remaining columns.
        for (size_t c = 0; c < leads.size() && scratchOk; ++c) {
            out.Add(std::string(ExportColumnHeader(leads[c])) + kLineBreak);
            scratchOk = CopyScratch(columns[c].file.get(), out);
            out.Add(kLineBreak);
        }
        out.Add(kLineBreak);
    }

    // A stretch too short to analyse would leave the previous analysis's intervals in the series.
    const RPeakStretch bounds = RPeakDetector::Bounds(record_, start, span);
    // Intervals are written only when the stretch reaches RPeakDetector::kShortestStretch and the
    // columns were written without error.
    if (options.intervals && scratchOk && bounds.end - bounds.start >= RPeakDetector::kShortestStretch) {
        hrv_.Analyze(record_, start, span, true);
        const VariabilityCore &core = hrv_.Core();
        // Both ends are included: indices 10 to 14 give 5 intervals.
        const int first = core.IndexOfTime(start), last = core.IndexOfTime(end);
        if (core.IntervalCount() > 0 && last >= first) {
            intervals_ = last - first + 1;
            std::string text = std::string("Количество экспортированных кардиоинтервалов:") + kLineBreak +
                               std::to_string(intervals_) + kLineBreak +
                               "Длительности кардиоинтервалов выражены в миллисекундах:" + kLineBreak;
            for (int i = first; i <= last; ++i)
                text += std::to_string(TruncSaturated(static_cast<double>(core.IntervalAt(i).RR) * 1000)) + separator;
            text += std::string(kLineBreak) + kLineBreak;
            const MVarArray &results = core.Results();
            // Each result child is written as its key, " = ", and the text of its "Val" child, or
            // nothing after the sign when it has none.
            for (int i = 0; i < results.ChildCount(); ++i) {
                const MVarArray &entry = *results.Child(i);
                const MVarArray *val = entry.Find(MVariant("Val"));
                text += entry.Key.AsString().ToUtf8() + " = " + (val ? val->Value.AsString().ToUtf8() : std::string()) +
                        kLineBreak;
            }
            text += kLineBreak;
            // The whole interval section is built in memory and written in one call.
            out.Add(text);
        }
    }

    // The stream is flushed and detached before the handle is closed, and a failure in any of
    // these steps gives WriteFailed.
    const bool flushed = stream.Flush();
    stream.Detach();
    const bool closed = handle.Close();
    if (!scratchOk || !out.Ok() || !flushed || !closed)
        return Result::WriteFailed;
    if (progress)
        progress(100);
    return Result::Ok;
}
