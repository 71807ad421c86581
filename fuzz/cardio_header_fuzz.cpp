// Parses the bytes as a .cardio header; what parses must write back and parse to the same fields.
// Then the same bytes, taken as a whole file, go through opening a record.
#include "files/cardio_file.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

class QuietHost : public CardioHost {
public:
    void ShowMessage(const MString &) override {}
    void AddLogLine(const MString &) override {}
    MString RecordName() const override { return name; }
    MString RecordNotes() const override { return notes; }
    void SetRecordName(const MString &text) override { name = text; }
    void SetRecordNotes(const MString &text) override { notes = text; }
    void SetRecordDateField(double) override {}
    double RecordStartDate() const override { return date; }
    void SetRecordStartDate(double d) override { date = d; }
    double Now() const override { return 44000; }
    MString RecordFileName() const override { return file; }
    void SetRecordFileName(const MString &path) override { file = path; }
    bool IsDeviceMode() const override { return false; }
    void SwitchToFileMode() override {}
    bool HasChestLead() const override { return chest; }
    void SetHasChestLead(bool has) override { chest = has; }
    MVarArray &Annotations() override { return annotations; }
    int SelectedFilterPreset() const override { return 0; }
    int FilterPresetCount() const override { return 5; }

    MString name, notes, file;
    double date = 0;
    bool chest = false;
    MVarArray annotations;
};

const std::string &ScratchFile()
{
    static const std::string path = [] {
        std::string p = "/tmp/cardio-fuzz-" + std::to_string(::getpid()) + ".cardio";
        return p;
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    CardioHeader header;
    MString why;
    const CardioParse result = ParseCardioHeader(data, size, header, why);
    Check((result == CardioParse::Ok) == why.IsEmpty());
    if (result != CardioParse::Failed) {
        MStream out;
        Check(SerializeCardioHeader(header, out));
        CardioHeader again;
        Check(ParseCardioHeader(out.Data(), static_cast<size_t>(out.GetSize()), again, why) == CardioParse::Ok ||
              header.Version != kCardioVersion21);
        Check(again.Name == header.Name && again.Notes == header.Notes);
    }

    const std::string &path = ScratchFile();
    if (FILE *f = std::fopen(path.c_str(), "wb")) {
        const bool written = size == 0 || std::fwrite(data, 1, size, f) == size;
        std::fclose(f);
        if (written) {
            QuietHost host;
            BufProxy buffers;
            CardioFile file(buffers, host);
            file.OpenRecord(MString::FromUtf8(path));
            buffers.view.Close();
        }
        std::remove(path.c_str());
    }
    return 0;
}
