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
            BufProxy buffers;
            CardioFile file(buffers);
            const CardioOpenOutcome opened = file.OpenRecord(MString::FromUtf8(path));
            // A refused file leaves nothing open and says why.
            Check(opened.status != CardioOpenOutcome::Refused || (!buffers.view.IsOpen() && !opened.message.IsEmpty()));
            buffers.view.Close();
        }
        std::remove(path.c_str());
    }
    return 0;
}
