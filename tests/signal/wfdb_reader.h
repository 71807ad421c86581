#pragma once
// The reference recordings the detector is scored on, read through the program's WFDB reader, and
// the standard beat-by-beat scoring.

#include "files/wfdb_annotations.h"
#include "files/wfdb_record.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

// The reference recordings in millivolts, one row per signal, through the program's own reader.
struct WfdbMillivolts {
    double rate = 0;
    std::vector<std::string> names;
    std::vector<std::vector<double>> millivolts; // one row per signal
    std::string error;                           // why reading failed; empty on success
};

struct WfdbBeat {
    int64_t sample;
    int code;
};

// Record `base` (path without extension).
inline WfdbMillivolts ReadWfdbMillivolts(const std::string &base)
{
    WfdbMillivolts out;
    WfdbRecord record;
    MString why;
    if (!record.Open(MString::FromUtf8(base), why)) {
        out.error = why.ToUtf8();
        return out;
    }
    if (record.Frames() == 0) {
        out.error = "no samples";
        return out;
    }
    out.rate = record.Header.Frequency;
    for (int s = 0; s < record.SignalCount(); ++s) {
        out.names.push_back(record.Header.Signals[static_cast<size_t>(s)].Description);
        std::vector<double> row(static_cast<size_t>(record.Frames()));
        for (int64_t f = 0; f < record.Frames(); ++f)
            row[static_cast<size_t>(f)] = record.Millivolts(s, f);
        out.millivolts.push_back(std::move(row));
    }
    return out;
}

// The beat annotations of a file (MIT format); empty when it cannot be read.
inline std::vector<WfdbBeat> ReadWfdbBeats(const std::string &path)
{
    std::vector<WfdbAnnotation> annotations;
    MString why;
    ReadWfdbAnnotations(MString::FromUtf8(path), annotations, why);
    std::vector<WfdbBeat> beats;
    for (const WfdbAnnotation &a : annotations)
        if (IsWfdbBeatCode(a.Code))
            beats.push_back({a.Sample, a.Code});
    return beats;
}

struct BeatScore {
    int truePositives = 0;
    int falseNegatives = 0;
    int falsePositives = 0;
    double Sensitivity() const { return 100.0 * truePositives / std::max(1, truePositives + falseNegatives); }
    double PositivePredictivity() const { return 100.0 * truePositives / std::max(1, truePositives + falsePositives); }
};

// One-to-one matching within `window` seconds, both lists sorted, counted from `from` seconds on and
// before `to`. Beats outside that span still take part in the matching, so a peak just outside it
// neither leaves its detection just inside counted as false nor the other way round.
inline BeatScore ScoreBeats(const std::vector<double> &reference, const std::vector<double> &detected, double from,
                            double window, double to = std::numeric_limits<double>::infinity())
{
    BeatScore s;
    size_t d = 0;
    std::vector<bool> used(detected.size(), false);
    for (double r : reference) {
        while (d < detected.size() && detected[d] < r - window)
            ++d;
        size_t best = detected.size();
        for (size_t k = d; k < detected.size() && detected[k] <= r + window; ++k) {
            if (!used[k] && (best == detected.size() || std::abs(detected[k] - r) < std::abs(detected[best] - r)))
                best = k;
        }
        if (best != detected.size())
            used[best] = true;
        if (r < from || r >= to)
            continue;
        if (best != detected.size())
            ++s.truePositives;
        else
            ++s.falseNegatives;
    }
    for (size_t k = 0; k < detected.size(); ++k)
        if (!used[k] && detected[k] >= from && detected[k] < to)
            ++s.falsePositives;
    return s;
}
