/*
 * Builds EDF input for tests in two ways. WriteEdfWithEdflib drives EDFlib's writer from a list of
 * signal descriptions, taking each sample from a callback. RawEdfHeader assembles a plain EDF
 * header as bytes from text fields, each cut or padded to its fixed width. Its defaults describe a
 * valid two-signal header, so a test changes one member to spoil one field. The header byte count
 * and the signal count are derived from the signal list unless a test sets them as text.
 */
#pragma once
// EDF fixtures for tests: files written by EDFlib (the independent writer and reader) and
// hand-made headers whose fields a test can spoil one at a time.

#include <edflib.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

struct EdfTestSignal {
    std::string label;
    std::string dimension;
    double physMin, physMax;
    int digMin, digMax;
    int samplesPerRecord;
    // Digital value of sample i (counted over the whole file) of this signal.
    std::function<int(int64_t)> value;
};

// Writes an EDF+C file with EDFlib; false when EDFlib refuses. Labels may carry trailing spaces.
inline bool WriteEdfWithEdflib(const std::string &path, const std::vector<EdfTestSignal> &signals, int records,
                               const std::string &patient = "Test", int year = 2024, int month = 5, int day = 17)
{
    // EDFlib returns a negative handle on failure, and then there is nothing to close.
    const int h = edfopen_file_writeonly(path.c_str(), EDFLIB_FILETYPE_EDFPLUS, static_cast<int>(signals.size()));
    if (h < 0)
        return false;
    // The start time is fixed at 10:20:30, and only the date comes from the arguments.
    bool ok = edf_set_startdatetime(h, year, month, day, 10, 20, 30) == 0 && edf_set_patientname(h, patient.c_str()) == 0;
    for (size_t i = 0; i < signals.size() && ok; ++i) {
        const int s = static_cast<int>(i);
        const EdfTestSignal &sig = signals[i];
        // The && chain stops at the first setter EDFlib rejects, and the loop condition then skips
        // the remaining signals. samplesPerRecord is given as the sample frequency, which equals
        // samples per record with EDFlib's default one-second records.
        ok = edf_set_samplefrequency(h, s, sig.samplesPerRecord) == 0 && edf_set_physical_maximum(h, s, sig.physMax) == 0 &&
             edf_set_physical_minimum(h, s, sig.physMin) == 0 && edf_set_digital_maximum(h, s, sig.digMax) == 0 &&
             edf_set_digital_minimum(h, s, sig.digMin) == 0 && edf_set_label(h, s, sig.label.c_str()) == 0 &&
             edf_set_physical_dimension(h, s, sig.dimension.c_str()) == 0;
    }
    std::vector<short> buffer;
    for (int r = 0; r < records && ok; ++r) {
        for (const EdfTestSignal &sig : signals) {
            // Signals may differ in samples per record, so the buffer is resized for each signal.
            buffer.resize(static_cast<size_t>(sig.samplesPerRecord));
            for (int i = 0; i < sig.samplesPerRecord; ++i)
                buffer[static_cast<size_t>(i)] = static_cast<short>(sig.value(int64_t{r} * sig.samplesPerRecord + i));
            // EDFlib takes one record's samples per call for the next signal in turn, so signals
            // must be written in the order they were declared.
            ok = ok && edfwrite_digital_short_samples(h, buffer.data()) == 0;
        }
    }
    // The file is closed even after a failure, and success needs both a clean close and every
    // earlier call to have passed.
    return edfclose_file(h) == 0 && ok;
}

// A plain EDF header built field by field; each member is the field's text before padding.
struct RawEdfHeader {
    // An empty headerBytes or signals is filled in by Bytes(), and an empty reserved becomes 44
    // spaces.
    std::string version = "0", patient = "Patient", recording = "Startdate 17-MAY-2024", date = "17.05.24",
                time = "10.20.30", headerBytes, reserved, dataRecords = "1", duration = "1", signals;
    struct Signal {
        Signal(std::string name = "II") : label(std::move(name)) {}
        std::string label, transducer, dimension = "mV", physMin = "-4", physMax = "4", digMin = "-20000",
                    digMax = "20000", prefilter, samples = "10";
    };
    // The two default signals are labelled II and III.
    std::vector<Signal> list = {Signal{}, Signal("III")};

    // Writes exactly width bytes: "0" at width 8 becomes "0" plus 7 spaces, and a 90-character
    // text at width 80 keeps its first 80.
    static void Put(std::string &out, const std::string &text, size_t width)
    {
        out += text.substr(0, width);
        // std::min keeps the unsigned subtraction from wrapping when the text is longer than the
        // field.
        out.append(width - std::min(width, text.size()), ' ');
    }

    std::vector<uint8_t> Bytes() const
    {
        std::string h;
        const size_t ns = list.size();
        Put(h, version, 8);
        Put(h, patient, 80);
        Put(h, recording, 80);
        Put(h, date, 8);
        Put(h, time, 8);
        // 256 bytes of fixed fields plus 256 per signal, so the two default signals give "768".
        Put(h, headerBytes.empty() ? std::to_string(256 * (ns + 1)) : headerBytes, 8);
        Put(h, reserved, 44);
        Put(h, dataRecords, 8);
        Put(h, duration, 8);
        Put(h, signals.empty() ? std::to_string(ns) : signals, 4);
        // EDF groups the signal fields by field (all labels, then all transducers, and so on), so
        // the lambda walks the list once per field through a pointer to member.
        auto each = [&](std::string Signal::*field, size_t width) {
            for (const Signal &s : list)
                Put(h, s.*field, width);
        };
        each(&Signal::label, 16);
        each(&Signal::transducer, 80);
        each(&Signal::dimension, 8);
        each(&Signal::physMin, 8);
        each(&Signal::physMax, 8);
        each(&Signal::digMin, 8);
        each(&Signal::digMax, 8);
        each(&Signal::prefilter, 80);
        each(&Signal::samples, 8);
        // The 32 reserved bytes per signal bring each signal's fields to 256 bytes:
        // 16+80+5×8+80+8+32.
        for (size_t i = 0; i < ns; ++i)
            h.append(32, ' ');
        // Only the header is produced, with no data records after it.
        return std::vector<uint8_t>(h.begin(), h.end());
    }
};
