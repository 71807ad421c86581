#pragma once
// The European Data Format in memory: a record with its signal list, the header reader with every
// check a file from outside needs, the data-record reader, and the writer. 16-bit samples, ASCII
// header. Every count read from a file is checked before it sizes anything.
//
// Reading a file:
//     EdfPlusRecord edf;
//     MString why;
//     if (!edf.ReadHeader(stream, why)) ...         // why says what was wrong
//     while (edf.ReadDataRecord(stream))            // one record into every signal's Samples
//         ... edf.Signals[i].Samples, edf.Signals[i].ToPhysical(d) ...

#include "foundation/mbasestream.h"
#include "foundation/mstring.h"

#include <cstdint>
#include <vector>

struct EdfPlusSignal {
    MString Label;
    MString Transducer;
    MString PhysicalDimension;
    MString Prefiltering;
    double PhysicalMin = 0;
    double PhysicalMax = 0;
    int16_t DigitalMin = 0;
    int16_t DigitalMax = 0;
    // Read files: trunc(samples per record / record duration + 0.5).
    int SamplesPerSecond = 0;
    int SamplesPerRecord = 0;
    // One data record of this signal.
    std::vector<int16_t> Samples;
    // Writing: the lead index the samples come from, -1 when none.
    int Lead = -1;

    // Physical units per digital step.
    double Gain() const
    {
        return (PhysicalMax - PhysicalMin) / (static_cast<double>(DigitalMax) - static_cast<double>(DigitalMin));
    }
    double ToPhysical(int digital) const { return (digital - DigitalMin) * Gain() + PhysicalMin; }
};

class EdfPlusRecord {
public:
    static constexpr int kFixedHeaderBytes = 256;
    static constexpr int kMinSignals = 2;
    static constexpr int kMaxSignals = 20;
    static constexpr double kMinRecordDuration = 0.001;
    // Far above any real recording; keeps sums of sample counts inside an int.
    static constexpr int kMaxSamplesPerRecord = 10'000'000;

    std::vector<EdfPlusSignal> Signals;
    int Version = 0;
    MString Patient;
    MString Recording;
    MString Reserved;
    // Calendar time of the first sample, seconds since 1 January 1970 (civil time, no zone).
    int64_t Start = 0;
    // As declared; -1 means unknown (the data records then run to the end of the file).
    int64_t DataRecords = 0;
    double RecordDuration = 1.0;
    // Data records and samples delivered since the header was read.
    int64_t RecordsDelivered = 0;
    int64_t SamplesDelivered = 0;

    // Parses the header and leaves the stream at the first data record. False, with `why`, at the
    // first check the header fails; the record is then unusable.
    bool ReadHeader(MBaseStream &in, MString &why);
    // Reads the next data record into every signal's Samples; false at the end of the data (the
    // declared count reached, or too few bytes left for a whole record).
    bool ReadDataRecord(MBaseStream &in);

    // The header as tabled: 256 bytes plus 256 per signal.
    bool WriteHeader(MBaseStream &out) const;
    // One data record from the signals' Samples (each padded or cut to its samples per record).
    bool WriteDataRecord(MBaseStream &out);

    int HeaderBytes() const { return kFixedHeaderBytes * (static_cast<int>(Signals.size()) + 1); }
    int64_t DataRecordBytes() const;
    // Index of the first signal whose label is exactly `label`, or -1.
    int FindSignal(const MString &label) const;
    // EDF+ with records that may have gaps between them ("EDF+D").
    bool IsDiscontinuous() const;
    // The onset of the data record just read, from the time-keeping annotation of an EDF+ file;
    // false when the file has none.
    bool DataRecordOnset(double &seconds) const;

private:
    std::vector<uint8_t> scratch_;
};

// Civil date and time <-> seconds since 1 January 1970 (no time zone).
int64_t EdfCivilSeconds(int year, int month, int day, int hour, int minute, int second);
void EdfCivilFromSeconds(int64_t seconds, int &year, int &month, int &day, int &hour, int &minute, int &second);
// Days since 30 December 1899 (the .cardio date) <-> seconds since 1 January 1970.
double EdfSecondsToDays(int64_t seconds);
int64_t EdfDaysToSeconds(double days);

// The patient's name as the header carries it: Latin letters for Cyrillic ones, "." for what has
// no spelling in ASCII.
MString EdfTransliterate(const MString &name);
