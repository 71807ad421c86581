#pragma once
// Reads the reference recordings the detector is scored on: a WFDB header, format-212 samples and
// a beat annotation file. Only what those recordings use; every size is checked against the file.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

struct WfdbRecord {
    double rate = 0;
    std::vector<std::string> names;
    std::vector<std::vector<double>> millivolts; // one row per signal
    std::string error;                           // why reading failed; empty on success
};

struct WfdbBeat {
    int64_t sample;
    int code;
};

inline std::vector<uint8_t> WfdbFileBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Record `base` (path without extension): header line `name nsig fs nsamp`, then one line per
// signal `file 212 gain(baseline)/units adcres adczero ...`; the signals share one 212 file.
inline WfdbRecord ReadWfdb212(const std::string &base)
{
    WfdbRecord rec;
    std::ifstream hea(base + ".hea");
    std::string line;
    if (!std::getline(hea, line)) {
        rec.error = "no header";
        return rec;
    }
    std::istringstream first(line);
    std::string name;
    int nsig = 0;
    long long nsamp = 0;
    if (!(first >> name >> nsig >> rec.rate >> nsamp) || nsig < 1 || nsig > 2 || rec.rate <= 0 || nsamp < 0) {
        rec.error = "bad record line";
        return rec;
    }
    std::vector<double> gain(static_cast<size_t>(nsig)), baseline(static_cast<size_t>(nsig));
    for (int s = 0; s < nsig; ++s) {
        if (!std::getline(hea, line)) {
            rec.error = "missing signal line";
            return rec;
        }
        std::istringstream sig(line);
        std::string file, format, gainText, desc, skip;
        if (!(sig >> file >> format >> gainText) || format != "212") {
            rec.error = "unsupported signal format";
            return rec;
        }
        // gain may carry "(baseline)" and "/units"; the baseline defaults to adczero.
        int adcres = 0, adczero = 0;
        sig >> adcres >> adczero >> skip >> skip >> skip >> desc;
        gain[static_cast<size_t>(s)] = std::stod(gainText);
        const size_t paren = gainText.find('(');
        baseline[static_cast<size_t>(s)] = paren != std::string::npos ? std::stod(gainText.substr(paren + 1)) : adczero;
        if (gain[static_cast<size_t>(s)] == 0)
            gain[static_cast<size_t>(s)] = 200;
        rec.names.push_back(desc);
    }
    const std::vector<uint8_t> bytes = WfdbFileBytes(base + ".dat");
    // Two 12-bit samples per three bytes; with two signals one frame is one triple.
    const long long available = static_cast<long long>(bytes.size()) / 3 * 2 / nsig;
    const long long frames = std::min(nsamp > 0 ? nsamp : available, available);
    rec.millivolts.assign(static_cast<size_t>(nsig), std::vector<double>(static_cast<size_t>(frames)));
    long long k = 0;
    for (size_t at = 0; at + 3 <= bytes.size() && k < frames * nsig; at += 3) {
        int s0 = bytes[at] | (bytes[at + 1] & 0x0F) << 8;
        int s1 = bytes[at + 2] | (bytes[at + 1] & 0xF0) << 4;
        for (int v : {s0, s1}) {
            if (k >= frames * nsig)
                break;
            if (v > 2047)
                v -= 4096;
            const size_t sig = static_cast<size_t>(k % nsig);
            rec.millivolts[sig][static_cast<size_t>(k / nsig)] = (v - baseline[sig]) / gain[sig];
            ++k;
        }
    }
    if (frames == 0)
        rec.error = "no samples";
    return rec;
}

inline bool IsWfdbBeatCode(int code)
{
    return (code >= 1 && code <= 13) || code == 25 || code == 30 || code == 34 || code == 35 || code == 38 ||
           code == 41;
}

// Beat annotations (MIT format): 16-bit little-endian words, A = w >> 10, I = w & 0x3FF.
inline std::vector<WfdbBeat> ReadWfdbBeats(const std::string &path)
{
    const std::vector<uint8_t> b = WfdbFileBytes(path);
    std::vector<WfdbBeat> beats;
    int64_t time = 0;
    size_t at = 0;
    auto word = [&](size_t p) { return static_cast<unsigned>(b[p] | b[p + 1] << 8); };
    while (at + 2 <= b.size()) {
        const unsigned w = word(at);
        at += 2;
        const int a = static_cast<int>(w >> 10);
        const unsigned i = w & 0x3FF;
        if (a == 0 && i == 0)
            break;
        if (a == 59) { // SKIP: a signed 32-bit interval, high word first
            if (at + 4 > b.size())
                break;
            const uint32_t hi = word(at), lo = word(at + 2);
            time += static_cast<int32_t>(hi << 16 | lo);
            at += 4;
        } else if (a == 63) { // AUX: i bytes, padded to even
            at += i + (i & 1);
        } else if (a == 60 || a == 61 || a == 62) {
            // NUM, SUB, CHN: nothing for beat times
        } else {
            time += i;
            if (IsWfdbBeatCode(a))
                beats.push_back({time, a});
        }
    }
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
