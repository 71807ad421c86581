#pragma once
// The cardiologist-delineated 12-lead records of the test data's LUDB folder: the limb leads read
// at the common scale of 1000 units per mV, the lead-II delineation reduced to median intervals, and
// the contour analysis run on a whole record as one fragment.

#include "contour/averaged_complex.h"
#include "files/wfdb_annotations.h"
#include "files/wfdb_record.h"
#include "signal/contouranalyzer.h"
#include "tests/contour/function_source.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace ludb
{

inline const std::string kFolder = std::string(CORVANTA_TESTDATA_DIR) + "/ludb/data";

struct Record {
    int number = 0;
    double rate = 0;             // samples per second
    std::vector<double> ii, iii; // mV
    bool sinus = false;          // sinus rhythm of any rate, no pacing
};

// Header comments name the rhythm and, where there is one, the pacing.
inline bool SinusUnpaced(const std::string &headerPath)
{
    std::ifstream in(headerPath);
    std::string line;
    bool sinus = false, paced = false;
    while (std::getline(in, line)) {
        if (line.rfind("#Rhythm: Sinus", 0) == 0)
            sinus = true;
        std::string lower = line;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        if (lower.find("pacing") != std::string::npos)
            paced = true;
    }
    return sinus && !paced;
}

inline std::optional<Record> Read(int number)
{
    const std::string base = kFolder + "/" + std::to_string(number);
    WfdbRecord record;
    MString why;
    if (!record.Open(MString::FromUtf8(base), why) || record.SignalCount() < 3 || record.Frames() < 100)
        return std::nullopt;
    Record r;
    r.number = number;
    r.rate = record.Header.Frequency;
    // The per-lead gains differ but the digital values obey I + III = II: one scale for all.
    for (const auto &[row, signal] : {std::pair{&r.ii, 1}, std::pair{&r.iii, 2}}) {
        for (int16_t v : record.Samples[static_cast<size_t>(signal)])
            row->push_back(v / 1000.0);
    }
    r.sinus = SinusUnpaced(base + ".hea");
    return r;
}

// Median intervals of the annotated beats, seconds: P onset to QRS onset, QRS onset to offset, QRS
// onset to T offset. Absent when no beat has the waves the interval needs. Also each annotated
// QRS's onset and offset, seconds from the record's start.
struct Reference {
    std::optional<double> pq, qrs, qt;
    std::vector<double> qrsOn, qrsOff;
};

inline std::optional<double> Median(std::vector<double> v)
{
    if (v.empty())
        return std::nullopt;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The delineation of one lead: "ii", "i", "avf", "v5" and so on.
inline Reference ReadReference(int number, double rate, const std::string &lead = "ii")
{
    std::vector<WfdbAnnotation> all;
    MString why;
    ReadWfdbAnnotations(MString::FromUtf8(kFolder + "/" + std::to_string(number) + "." + lead), all, why);
    // Each wave is "(" onset, its symbol at the peak, ")" offset.
    struct Wave {
        int code;
        double on, off;
    };
    std::vector<Wave> waves;
    for (size_t k = 1; k + 1 < all.size(); ++k) {
        const int c = all[k].Code;
        if ((c == 24 || c == 27 || IsWfdbBeatCode(c)) && all[k - 1].Code == 39 && all[k + 1].Code == 40)
            waves.push_back({c == 24 || c == 27 ? c : 1, all[k - 1].Sample / rate, all[k + 1].Sample / rate});
    }
    std::vector<double> pq, qrs, qt;
    Reference ref;
    for (size_t k = 0; k < waves.size(); ++k) {
        if (waves[k].code != 1)
            continue;
        const Wave &q = waves[k];
        qrs.push_back(q.off - q.on);
        ref.qrsOn.push_back(q.on);
        ref.qrsOff.push_back(q.off);
        if (k > 0 && waves[k - 1].code == 24)
            pq.push_back(q.on - waves[k - 1].on);
        if (k + 1 < waves.size() && waves[k + 1].code == 27)
            qt.push_back(waves[k + 1].off - q.on);
    }
    ref.pq = Median(pq);
    ref.qrs = Median(qrs);
    ref.qt = Median(qt);
    return ref;
}

// The sample of `row` at time t by linear interpolation; 0 outside it.
inline double Sampled(const std::vector<double> &row, double rate, double t)
{
    const double at = t * rate;
    if (!(at >= 0) || at > static_cast<double>(row.size() - 1))
        return 0;
    const size_t i = std::min(static_cast<size_t>(at), row.size() - 2);
    const double f = at - static_cast<double>(i);
    return row[i] * (1 - f) + row[i + 1] * f;
}

// The whole record as one fragment, analysed at `step` seconds per sample and averaged. False when no
// averaged complex could be built.
inline bool Analyse(const Record &r, double step, ContourAnalyzer &analyzer, AveragedComplex &complex)
{
    const double seconds = static_cast<double>(r.ii.size() - 1) / r.rate;
    FunctionSource source(0, seconds);
    source.Set(LeadII, [&](double t) { return Sampled(r.ii, r.rate, t); });
    source.Set(LeadIII, [&](double t) { return Sampled(r.iii, r.rate, t); });
    if (analyzer.AnalyseRange(0, seconds, step, source) == 0)
        return false;
    double lo = 0, hi = 0;
    const double mean = analyzer.HeartRateStats(&lo, &hi);
    if (!complex.BuildComplex(analyzer, 0))
        return false;
    complex.SetHeartRates(mean, lo, hi);
    return true;
}

} // namespace ludb
