#pragma once
// The header (.hea) of a PhysioNet WFDB record: the record line and one line per signal. Only
// single-segment records; every number is checked, since the text comes from outside.
//
//     WfdbHeader header;
//     MString why;
//     if (!header.Parse(text, why)) ...   // why names the line and what is wrong in it

#include "foundation/mstring.h"

#include <cstdint>
#include <string>
#include <vector>

struct WfdbSignalSpec {
    std::string FileName; // a plain file name in the record's folder
    int Format = 0;       // 16, 212 or 80
    int64_t ByteOffset = 0;
    // ADC units per physical unit; a header's 0 or a missing gain means the default, 200.
    double Gain = 200;
    double Baseline = 0; // the ADC value of physical zero
    std::string Units = "mV";
    int AdcResolution = 0;
    int AdcZero = 0;
    int InitialValue = 0;
    bool HasChecksum = false;
    int Checksum = 0; // 16-bit sum of the signal's samples, as the header gives it
    std::string Description;

    // Millivolts per physical unit: 1 for mV, 0.001 for uV, 1000 for V; 0 when the units are
    // not a voltage (a pressure, a respiration signal).
    double MillivoltsPerUnit() const;
};

class WfdbHeader {
public:
    static constexpr int kMaxSignals = 256;
    static constexpr double kMaxFrequency = 1'000'000; // Hz
    // Header files are a few kilobytes; refuse anything far beyond.
    static constexpr int64_t kMaxHeaderBytes = 1 << 20;

    std::string RecordName;
    double Frequency = 250; // frames per second
    int64_t SampleCount = 0; // frames per signal; 0 when the header does not say
    std::string BaseTime;    // "hh:mm:ss" as written, may be empty
    std::string BaseDate;    // "dd/mm/yyyy" as written, may be empty
    std::vector<WfdbSignalSpec> Signals;
    std::vector<std::string> Comments; // the text after each '#'

    // False, with `why`, at the first line that fails a check.
    bool Parse(const std::string &text, MString &why);
    // Reads and parses `path` (the .hea file), refusing folders and oversized files.
    bool Load(const MString &path, MString &why);

    // Index of the first signal whose description is `name` (letter case ignored), or -1.
    int FindSignal(const std::string &name) const;
    // Seconds since 1 January 1970 of the first sample (civil time) when the header gives a base
    // date; -1 otherwise. A base time without a date counts from the day's start of 1 January 1970.
    int64_t StartTime() const;
};
