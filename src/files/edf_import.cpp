#include "files/edf_import.h"

#include "files/cardio_header.h"
#include "files/edf_file.h"
#include "foundation/fileutils.h"
#include "foundation/mbasestream.h"
#include "signal/bufproxy.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

constexpr int kLeadIIChannel = 0;
constexpr int kLeadIIIChannel = 1;

// Header of a converted file: the first version's fields, no extras.
bool WriteImportedHeader(FileBuffer &view, const EdfPlusRecord &edf)
{
    MStream bytes;
    const double date = EdfSecondsToDays(edf.Start);
    uint64_t raw;
    std::memcpy(&raw, &date, sizeof raw);
    return mstreamio::WriteU64(bytes, raw) && MString(kCardioVersion20).Write(bytes) && edf.Patient.Write(bytes) &&
           MString().Write(bytes) && view.WriteHeader(bytes.Data(), static_cast<int>(bytes.GetSize()));
}

struct LeadSource {
    int signal;
    int channel;
    double factor;
};

void RemoveFile(const MString &path)
{
    std::error_code ec;
    std::filesystem::remove(NativePath(path).ToUtf8(), ec);
}

} // namespace

MString EdfImportTarget(const MString &edfPath) { return edfPath + u".cardio"; }

double EdfUnitFactor(const MString &dimension)
{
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
    if (ii < 0 || iii < 0) {
        result.Why = u"the file has no signals labelled II and III";
        return false;
    }
    const LeadSource leads[2] = {
        {ii, kLeadIIChannel, EdfUnitFactor(edf.Signals[static_cast<size_t>(ii)].PhysicalDimension)},
        {iii, kLeadIIIChannel, EdfUnitFactor(edf.Signals[static_cast<size_t>(iii)].PhysicalDimension)},
    };

    result.CardioPath = EdfImportTarget(edfPath);
    view.Close();
    if (!view.Open(BufProxy::kViewWindowBytes, BufProxy::kViewChannels, result.CardioPath, true) || !view.HasFile()) {
        result.Why = MString(u"cannot create ") + result.CardioPath;
        view.Close();
        return false;
    }
    auto fail = [&](const char16_t *why) {
        result.Why = why;
        view.Close();
        RemoveFile(result.CardioPath);
        return false;
    };
    if (!WriteImportedHeader(view, edf))
        return fail(u"cannot write the header of the new file");

    // A batch must fit the buffer's window; long data records go in several.
    const int batch = std::max(1, view.WindowCapacity() / FileBuffer::kRecordSize - 1);
    const bool discontinuous = edf.IsDiscontinuous();
    std::vector<double> values, times;
    int64_t k = 0;
    while (reader.ReadDataRecord()) {
        // Records of a discontinuous file carry their own onset; the others follow one another.
        double start = static_cast<double>(k) * edf.RecordDuration;
        if (discontinuous) {
            double onset;
            if (edf.DataRecordOnset(onset))
                start = onset;
        }
        for (const LeadSource &lead : leads) {
            const EdfPlusSignal &s = edf.Signals[static_cast<size_t>(lead.signal)];
            const size_t n = s.Samples.size();
            const double interval = edf.RecordDuration / static_cast<double>(s.SamplesPerRecord);
            const double gain = s.Gain() * lead.factor;
            const double offset = s.PhysicalMin * lead.factor;
            values.resize(n);
            times.resize(n);
            for (size_t i = 0; i < n; ++i) {
                values[i] = (s.Samples[i] - s.DigitalMin) * gain + offset;
                times[i] = start + static_cast<double>(i) * interval;
            }
            for (size_t from = 0; from < n; from += static_cast<size_t>(batch)) {
                const int count = static_cast<int>(std::min(n - from, static_cast<size_t>(batch)));
                if (!view.Store(values.data() + from, times.data() + from, count, lead.channel))
                    return fail(u"cannot store the samples in the new file");
            }
        }
        ++k;
    }
    view.Close();
    result.DataRecords = k;
    if (k == 0) {
        RemoveFile(result.CardioPath);
        result.Why = u"the file holds no whole data record";
        return false;
    }
    if (edf.DataRecords >= 0 && k < edf.DataRecords)
        result.Note = MString(u"the file ends after ") + MString::FromInt64(k) + u" of its " +
                      MString::FromInt64(edf.DataRecords) + u" data records";
    return true;
}
