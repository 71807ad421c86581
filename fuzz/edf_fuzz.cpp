// Reads the bytes as an EDF file: the header, then every data record it holds. What parses must
// write back and parse to the same signals.
#include "files/edf_record.h"
#include "foundation/mstream.h"

#include <cstdint>
#include <cstdlib>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    MStream in;
    if (size > 0)
        in.Write(data, static_cast<int64_t>(size));
    in.Seek(0);
    EdfPlusRecord edf;
    MString why;
    if (!edf.ReadHeader(in, why)) {
        Check(!why.IsEmpty());
        return 0;
    }
    Check(edf.Signals.size() >= 2 && edf.Signals.size() <= 20 && edf.RecordDuration >= 0.001);
    Check(in.GetPosition() == edf.HeaderBytes());
    int64_t records = 0;
    while (edf.ReadDataRecord(in)) {
        ++records;
        for (const EdfPlusSignal &s : edf.Signals)
            Check(static_cast<int>(s.Samples.size()) == s.SamplesPerRecord);
        double onset;
        edf.DataRecordOnset(onset);
    }
    Check(records * edf.DataRecordBytes() <= static_cast<int64_t>(size) - edf.HeaderBytes());

    MStream out;
    Check(edf.WriteHeader(out));
    Check(out.GetSize() == edf.HeaderBytes());
    out.Seek(0);
    EdfPlusRecord again;
    Check(again.ReadHeader(out, why));
    Check(again.Signals.size() == edf.Signals.size());
    for (size_t i = 0; i < edf.Signals.size(); ++i) {
        Check(again.Signals[i].SamplesPerRecord == edf.Signals[i].SamplesPerRecord);
        Check(again.Signals[i].DigitalMin == edf.Signals[i].DigitalMin);
    }
    Check(again.Start == edf.Start);
    return 0;
}
