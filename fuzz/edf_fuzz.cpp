// Reads the bytes as an EDF file: the header, then every data record it holds. What parses must
// write back and parse to the same signals. Then the same bytes, as a file, go through the import.
#include "files/edf_import.h"
#include "files/edf_record.h"
#include "foundation/mstream.h"
#include "signal/filebuffer.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

const std::string &ScratchFile()
{
    // Built once per process and named after its process id, so fuzz processes running side by
    // side each write their own scratch file.
    static const std::string path = "/tmp/edf-fuzz-" + std::to_string(::getpid()) + ".edf";
    return path;
}

void Import(const uint8_t *data, size_t size)
{
    const std::string &path = ScratchFile();
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return;
    // An empty input writes nothing yet counts as written; a short write skips the import.
    const bool written = size == 0 || std::fwrite(data, 1, size, f) == size;
    std::fclose(f);
    if (written) {
        FileBuffer view;
        EdfImportResult result;
        const bool ok = ImportEdf(MString::FromUtf8(path), view, result);
        // A successful import must report at least one data record, and a failed one must say why.
        Check(ok ? result.DataRecords > 0 : !result.Why.IsEmpty());
        // Removes any file at the source path with ".cardio" appended, in case the import left one
        // there.
        std::remove((path + ".cardio").c_str());
    }
    std::remove(path.c_str());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    MStream in;
    if (size > 0)
        in.Write(data, static_cast<int64_t>(size));
    // Rewinds so that ReadHeader starts at the first input byte; an empty input leaves an empty
    // stream.
    in.Seek(0);
    EdfPlusRecord edf;
    MString why;
    if (!edf.ReadHeader(in, why)) {
        Check(!why.IsEmpty());
        return 0;
    }
    // The import runs only on inputs whose EDF header parses.
    Import(data, size);
    Check(edf.Signals.size() >= 2 && edf.Signals.size() <= 20 && edf.RecordDuration >= 0.001);
    // Header reading must stop exactly at the first data record, so the loop below reads records
    // from their true start.
    Check(in.GetPosition() == edf.HeaderBytes());
    int64_t records = 0;
    while (edf.ReadDataRecord(in)) {
        ++records;
        for (const EdfPlusSignal &s : edf.Signals)
            Check(static_cast<int>(s.Samples.size()) == s.SamplesPerRecord);
        double onset;
        edf.DataRecordOnset(onset);
    }
    // The records read can't take more bytes than follow the header: for example, 3 records of 512
    // bytes need at least 1536 bytes after it.
    Check(records * edf.DataRecordBytes() <= static_cast<int64_t>(size) - edf.HeaderBytes());

    MStream out;
    Check(edf.WriteHeader(out));
    // The written header must be exactly as long as the header it describes claims.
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
