// corvanta-cli info FILE [--json]: the header, time span and records per channel of a .cardio file;
// for an EDF file its patient, start, duration and signals.
#include "cli_command.h"

#include "files/cardio_file.h"
#include "files/cardio_info.h"
#include "files/edf_file.h"
#include "foundation/json.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// Usage text for both the EDF and the .cardio form.
const char *const kUsage = "info FILE [--json]";

// Converts EDF start seconds into civil fields through EdfCivilFromSeconds and formats them as
// "YYYY-MM-DDThh:mm:ss". snprintf truncates rather than overruns the 32-byte buffer if a field is
// wider than its width.
std::string EdfStartIso(int64_t start)
{
    int y, mo, d, h, mi, s;
    EdfCivilFromSeconds(start, y, mo, d, h, mi, s);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", y, mo, d, h, mi, s);
    return text;
}

int runEdfInfo(const std::string &path, bool json)
{
    EdfFileReader reader;
    MString why;
    // A failed Open prints the reader's reason and ends the command with kCliFailed.
    if (!reader.Open(MString::FromUtf8(path), why)) {
        std::fprintf(stderr, "info: %s: %s\n", path.c_str(), why.ToUtf8().c_str());
        return kCliFailed;
    }
    const EdfPlusRecord &edf = reader.Record();
    const int64_t inFile = reader.RecordsInFile();
    // A negative DataRecords in the header is taken as unknown, and the count actually in the file
    // is used. Otherwise the smaller of the two is used, e.g. a header of 100 records with 80 in
    // the file gives 80, and with 1 s records a duration of 80 s.
    const int64_t records = edf.DataRecords >= 0 ? std::min(edf.DataRecords, inFile) : inFile;
    const double duration = static_cast<double>(records) * edf.RecordDuration;
    // As importing it says: the header promises more than the file holds.
    if (edf.DataRecords >= 0 && inFile < edf.DataRecords)
        std::fprintf(stderr, "info: %s: the file ends after %lld of its %lld data records\n", path.c_str(),
                     static_cast<long long>(inFile), static_cast<long long>(edf.DataRecords));
    // JSON keeps both data_records from the header and records_in_file, so the shortfall reported
    // above stays visible to a program reading it.
    if (json) {
        JsonValue out = JsonValue::MakeObject();
        out.Set("reserved", edf.Reserved.ToUtf8());
        out.Set("patient", edf.Patient.ToUtf8());
        out.Set("recording", edf.Recording.ToUtf8());
        out.Set("start", EdfStartIso(edf.Start));
        out.Set("data_records", edf.DataRecords);
        out.Set("records_in_file", inFile);
        out.Set("record_duration", edf.RecordDuration);
        out.Set("duration", duration);
        JsonValue signals = JsonValue::MakeArray();
        for (const EdfPlusSignal &s : edf.Signals) {
            JsonValue j = JsonValue::MakeObject();
            j.Set("label", s.Label.ToUtf8());
            j.Set("dimension", s.PhysicalDimension.ToUtf8());
            // Rate is samples per record over the record's length, e.g. 500 samples in a 2 s
            // record give 250 Hz.
            j.Set("rate", static_cast<double>(s.SamplesPerRecord) / edf.RecordDuration);
            j.Set("samples_per_record", s.SamplesPerRecord);
            j.Set("physical_min", s.PhysicalMin);
            j.Set("physical_max", s.PhysicalMax);
            signals.Append(std::move(j));
        }
        out.Set("signals", std::move(signals));
        std::printf("%s\n", JsonWrite(out, 2).c_str());
        return kCliOk;
    }
    std::printf("patient: %s\nstart: %s\nduration: %s s\ndata records: %lld of %s s\n", edf.Patient.ToUtf8().c_str(),
                EdfStartIso(edf.Start).c_str(), JsonRealText(duration).c_str(), static_cast<long long>(records),
                JsonRealText(edf.RecordDuration).c_str());
    // Text output numbers signals from 1, while the JSON array keeps their positions from 0.
    for (size_t i = 0; i < edf.Signals.size(); ++i) {
        const EdfPlusSignal &s = edf.Signals[i];
        std::printf("signal %zu: %s [%s] %s Hz\n", i + 1, s.Label.ToUtf8().c_str(), s.PhysicalDimension.ToUtf8().c_str(),
                    JsonRealText(static_cast<double>(s.SamplesPerRecord) / edf.RecordDuration).c_str());
    }
    return kCliOk;
}

// Entry point: takes --json, checks for one non-dash path, then sends EDF paths to runEdfInfo and
// reads anything else as a .cardio.
int runInfo(const CliArgs &input)
{
    CliArgs args = input;
    const bool json = cliTakeFlag(args, "--json");
    if (args.size() != 1 || args[0].empty() || args[0][0] == '-')
        return cliUsageError(kUsage);
    // The choice is made from the path by IsEdfPath, not from the file's contents.
    if (CardioFile::IsEdfPath(MString::FromUtf8(args[0])))
        return runEdfInfo(args[0], json);

    CardioInfo info;
    MString why;
    if (!ReadCardioInfo(MString::FromUtf8(args[0]), info, why)) {
        std::fprintf(stderr, "info: %s: %s\n", args[0].c_str(), why.ToUtf8().c_str());
        return kCliFailed;
    }
    // A warning from ReadCardioInfo does not fail the command; it goes to stderr and the report
    // still follows on stdout.
    if (!info.Warning.IsEmpty())
        std::fprintf(stderr, "info: %s: %s\n", args[0].c_str(), info.Warning.ToUtf8().c_str());
    if (info.Unfinished)
        std::fprintf(stderr, "info: %s: the recording that made it never ended (the program was killed); saving it "
                             "in the program completes its header\n",
                     args[0].c_str());

    // A record without a date gets an empty string, which shows as null in JSON and as "none" in
    // text.
    const std::string date = CardioHasDate(info.Header.Date) ? CardioDateIso(info.Header.Date) : std::string();
    // Duration is the span between the first and last sample times, so it is 0 for a record whose
    // first and last times coincide.
    const double duration = info.LastTime - info.FirstTime;
    if (json) {
        JsonValue out = JsonValue::MakeObject();
        out.Set("version", info.Header.Version.ToUtf8());
        out.Set("name", info.Header.Name.ToUtf8());
        out.Set("notes", info.Header.Notes.ToUtf8());
        out.Set("date", date.empty() ? JsonValue() : JsonValue(date));
        out.Set("first_time", info.FirstTime);
        out.Set("last_time", info.LastTime);
        out.Set("duration", duration);
        JsonValue channels = JsonValue::MakeArray();
        // One entry for each of the kStoredChannels stored channels, including channels with zero
        // records.
        for (int i = 0; i < CardioInfo::kStoredChannels; ++i) {
            JsonValue c = JsonValue::MakeObject();
            c.Set("index", i);
            c.Set("records", info.Records[i]);
            channels.Append(std::move(c));
        }
        out.Set("channels", std::move(channels));
        // A negative FilterIndex becomes null in JSON, while the text form prints the number as it
        // is.
        out.Set("filter_index", info.FilterIndex < 0 ? JsonValue() : JsonValue(info.FilterIndex));
        out.Set("has_chest", info.HasChest);
        out.Set("unfinished", info.Unfinished);
        out.Set("damaged_tail_bytes", info.DamagedTailBytes);
        std::printf("%s\n", JsonWrite(out, 2).c_str());
        return kCliOk;
    }
    std::printf("version: %s\nname: %s\nnotes: %s\ndate: %s\n", info.Header.Version.ToUtf8().c_str(),
                info.Header.Name.ToUtf8().c_str(), info.Header.Notes.ToUtf8().c_str(), date.empty() ? "none" : date.c_str());
    std::printf("first time: %s s\nlast time: %s s\nduration: %s s\n", JsonRealText(info.FirstTime).c_str(),
                JsonRealText(info.LastTime).c_str(), JsonRealText(duration).c_str());
    for (int i = 0; i < CardioInfo::kStoredChannels; ++i)
        std::printf("channel %d: %lld records\n", i, static_cast<long long>(info.Records[i]));
    std::printf("filter index: %d\nchest electrode: %s\n", info.FilterIndex, info.HasChest ? "yes" : "no");
    return kCliOk;
}

const CliCommand command("info", kUsage, runInfo);

} // namespace
