/*
 * Converts an EDF file into a .cardio file through CardioImportWriter. EdfFileReader opens the EDF
 * and the signals labelled exactly II and III are found. The target file is then created, and for
 * every data record both leads are scaled to millivolts and stored with their times on channels 0
 * and 1. A record's start time is its index times RecordDuration, or the annotation onset when the
 * file is discontinuous. Finish runs only after at least one record was stored.
 */
#include "files/edf_import.h"

#include "files/cardio_import_writer.h"
#include "files/edf_file.h"
#include "signal/filebuffer.h"

#include <string>
#include <vector>

namespace {

constexpr int kLeadIIChannel = 0;
constexpr int kLeadIIIChannel = 1;

struct LeadSource {
    int signal;
    int channel;
    double factor;
};

} // namespace

MString EdfImportTarget(const MString &edfPath) { return edfPath + u".cardio"; }

double EdfUnitFactor(const MString &dimension)
{
    // Compares in lower case, so "uV", "UV" and "uv" all give 0.001 and "V" gives 1000.
    const MString unit = dimension.LowerCopy();
    if (unit == u"uv")
        return 0.001;
    if (unit == u"v")
        return 1000;
    return 1;
}

bool ImportEdf(const MString &edfPath, FileBuffer &view, EdfImportResult &result)
{
    result = EdfImportResult{};
    EdfFileReader reader;
    if (!reader.Open(edfPath, result.Why))
        return false;
    EdfPlusRecord &edf = reader.Record();
    const int ii = edf.FindSignal(u"II");
    const int iii = edf.FindSignal(u"III");
    // When either label is missing, every signal's label is listed, trimmed and comma-separated,
    // so the caller can show what the file holds.
    if (ii < 0 || iii < 0) {
        result.MissingLeads = true;
        for (const auto &signal : edf.Signals)
            result.Labels += (result.Labels.IsEmpty() ? MString() : MString(u", ")) + signal.Label.Trim();
        result.Why = u"the file has no signals labelled II and III (its signals: " + result.Labels + u")";
        return false;
    }
    const LeadSource leads[2] = {
        {ii, kLeadIIChannel, EdfUnitFactor(edf.Signals[static_cast<size_t>(ii)].PhysicalDimension)},
        {iii, kLeadIIIChannel, EdfUnitFactor(edf.Signals[static_cast<size_t>(iii)].PhysicalDimension)},
    };

    result.CardioPath = EdfImportTarget(edfPath);
    CardioImportWriter writer(view);
    // The EDF start, in seconds since 1970-01-01, is converted to the day count the writer takes.
    if (!writer.Create(result.CardioPath, EdfSecondsToDays(edf.Start), edf.Patient, MString(), FileBuffer::kDeadBand,
                       result.Why))
        return false;
    const bool discontinuous = edf.IsDiscontinuous();
    std::vector<double> values, times;
    int64_t k = 0;
    while (reader.ReadDataRecord()) {
        // Records of a discontinuous file carry their own onset; the others follow one another.
        double start = static_cast<double>(k) * edf.RecordDuration;
        // A discontinuous record without a readable onset keeps the start computed from its index.
        if (discontinuous) {
            double onset;
            if (edf.DataRecordOnset(onset))
                start = onset;
        }
        for (const LeadSource &lead : leads) {
            const EdfPlusSignal &s = edf.Signals[static_cast<size_t>(lead.signal)];
            const size_t n = s.Samples.size();
            // Spacing between samples of this lead within the record, e.g. a 1 s record of 500
            // samples gives 0.002 s; the two leads may have different rates.
            const double interval = edf.RecordDuration / static_cast<double>(s.SamplesPerRecord);
            const double gain = s.Gain() * lead.factor;
            const double offset = s.PhysicalMin * lead.factor;
            values.resize(n);
            times.resize(n);
            for (size_t i = 0; i < n; ++i) {
                // Each digital value is measured from DigitalMin, scaled by the gain and placed
                // from PhysicalMin. The unit factor is applied to both gain and offset, so the
                // result is in millivolts.
                values[i] = (s.Samples[i] - s.DigitalMin) * gain + offset;
                times[i] = start + static_cast<double>(i) * interval;
            }
            if (!writer.Store(values.data(), times.data(), n, lead.channel)) {
                result.Why = u"cannot store the samples in the new file";
                return false;
            }
        }
        ++k;
    }
    result.DataRecords = k;
    if (k == 0) {
        result.Why = u"the file holds no whole data record";
        return false;
    }
    writer.Finish();
    // A declared count of -1 (unknown) never adds the note. A file holding fewer records than it
    // declares still imports, with a note.
    if (edf.DataRecords >= 0 && k < edf.DataRecords)
        result.Note = MString(u"the file ends after ") + MString::FromInt64(k) + u" of its " +
                      MString::FromInt64(edf.DataRecords) + u" data records";
    return true;
}
