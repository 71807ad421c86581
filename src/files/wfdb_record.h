#pragma once
// A PhysioNet WFDB record read whole: its header and every signal's samples in ADC units, from
// signal files in formats 16, 212 and 80. Memory grows with the signal files' real size, never
// with what the header claims, and stops at a stated bound.
//
//     WfdbRecord record;
//     MString why;
//     if (!record.Open("mitdb/100.hea", why)) ...        // or the record's name without ".hea"
//     record.Millivolts(signal, frame) ...

#include "files/wfdb_header.h"
#include "foundation/mstring.h"

#include <cstdint>
#include <vector>

class WfdbRecord {
public:
    // 512 Mi samples in all signals (1 GiB in memory): a day of 12 leads at 500 Hz fits.
    static constexpr int64_t kMaxSamples = int64_t(512) << 20;

    WfdbHeader Header;
    std::vector<std::vector<int16_t>> Samples; // [signal][frame], ADC units
    // Set when the record opened but is not what its header says (shorter signal files, a
    // checksum that does not match); empty otherwise.
    MString Warning;

    // `path` is the header file or the record's path without ".hea"; the signal files are looked
    // for beside the header. False, with `why`, when the record cannot be read.
    bool Open(const MString &path, MString &why);

    int SignalCount() const { return static_cast<int>(Samples.size()); }
    int64_t Frames() const { return Samples.empty() ? 0 : static_cast<int64_t>(Samples[0].size()); }
    // Physical value of an ADC value in the signal's own units.
    double ToPhysical(int signal, int adc) const;
    // Millivolts of one sample; for a signal that is not a voltage, its physical value.
    double Millivolts(int signal, int64_t frame) const;
    // The ADC value a format uses for "no sample here" (a lead off, a gap).
    bool IsInvalid(int signal, int64_t frame) const;

    // The header path for `path` as Open takes it, and the record's folder.
    static MString HeaderPath(const MString &path);
};
