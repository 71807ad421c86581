// Reads the bytes both as a WFDB header and as an annotation file. Whatever parses must hold only
// what the readers promise: bounded counts, a usable rate, annotations no more than the words.
#include "files/wfdb_annotations.h"
#include "files/wfdb_header.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    WfdbHeader header;
    MString why;
    if (header.Parse(std::string(reinterpret_cast<const char *>(data), size), why)) {
        Check(static_cast<int>(header.Signals.size()) <= WfdbHeader::kMaxSignals);
        Check(std::isfinite(header.Frequency) && header.Frequency > 0 && header.Frequency <= WfdbHeader::kMaxFrequency);
        Check(header.SampleCount >= 0);
        for (const WfdbSignalSpec &s : header.Signals) {
            Check(s.Format == 16 || s.Format == 212 || s.Format == 80);
            Check(std::isfinite(s.Gain) && s.Gain != 0);
            Check(!s.FileName.empty() && s.FileName.find('/') == std::string::npos);
        }
        header.StartTime();
        header.FindSignal("II");
    } else {
        Check(!why.IsEmpty());
    }

    std::vector<WfdbAnnotation> annotations;
    MString annotationWhy;
    if (ParseWfdbAnnotations(data, size, annotations, annotationWhy)) {
        Check(annotations.size() <= size / 2);
        for (const WfdbAnnotation &a : annotations) {
            Check(a.Code >= 0 && a.Code < 64);
            Check(a.Aux.size() <= 1023);
            WfdbCodeMnemonic(a.Code);
        }
    } else {
        Check(!annotationWhy.IsEmpty());
    }
    return 0;
}
