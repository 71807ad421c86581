#include "signal/precise_qrs_detector.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <numbers>

namespace {

constexpr double kBandLow = 5;         // Hz
constexpr double kBandHigh = 18;       // Hz
constexpr double kIntegration = 0.150; // s, about the widest QRS
constexpr double kRefractory = 0.200;  // s
constexpr double kTWaveWindow = 0.360; // s
constexpr double kPeakSearch = 0.080;  // s each side of the energy peak for the R peak
constexpr double kLearning = 8;        // s of signal that set the first levels
constexpr double kSearchBackAfter = 1.66; // mean intervals without a beat
constexpr double kThresholdShare = 0.3125; // of the way from the noise level to the QRS level

// Second-order Butterworth section (bilinear transform, prewarped), direct form II transposed.
struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double z1 = 0, z2 = 0;

    static Biquad Design(double cutoff, double rate, bool highPass)
    {
        const double k = std::tan(std::numbers::pi * cutoff / rate);
        const double q = std::numbers::sqrt2 / 2;
        const double norm = 1 / (1 + k / q + k * k);
        Biquad f;
        if (highPass) {
            f.b0 = norm;
            f.b1 = -2 * norm;
        } else {
            f.b0 = k * k * norm;
            f.b1 = 2 * f.b0;
        }
        f.b2 = f.b0;
        f.a1 = 2 * (k * k - 1) * norm;
        f.a2 = (1 - k / q + k * k) * norm;
        return f;
    }
    // State as if `c` had always come in, so a level at the block's edge is no step.
    void Settle(double c)
    {
        const double y = c * (b0 + b1 + b2) / (1 + a1 + a2);
        z2 = b2 * c - a2 * y;
        z1 = b1 * c - a1 * y + z2;
    }
    double Step(double x)
    {
        const double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

// Both sections forward, then backward: zero phase.
void BandPass(std::vector<double> &v, double rate)
{
    if (v.empty())
        return;
    Biquad high = Biquad::Design(kBandLow, rate, true), low = Biquad::Design(kBandHigh, rate, false);
    high.Settle(v.front());
    low.Settle(0);
    for (double &x : v)
        x = low.Step(high.Step(x));
    high.Settle(v.back());
    low.Settle(0);
    for (auto it = v.rbegin(); it != v.rend(); ++it)
        *it = low.Step(high.Step(*it));
}

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

} // namespace

void PreciseQrsDetector::BuildFeatures(const std::vector<const double *> &leads, int count, double rate)
{
    const size_t n = static_cast<size_t>(count);
    band_.assign(n, 0.0);
    energy_.assign(n, 0.0);
    work_.resize(n);
    for (const double *lead : leads) {
        if (!lead)
            continue;
        std::copy(lead, lead + count, work_.begin());
        // A sample that is not a number would spread through every filter: hold the last good one.
        double held = 0;
        for (double &x : work_) {
            if (std::isfinite(x))
                held = x;
            else
                x = held;
        }
        BandPass(work_, rate);
        for (size_t i = 0; i < n; ++i) {
            band_[i] += std::fabs(work_[i]);
            const double slope = i > 0 && i + 1 < n ? (work_[i + 1] - work_[i - 1]) * rate / 2 : 0;
            energy_[i] += slope * slope;
        }
    }
    // The length of the leads' slope vector, kept for the T-wave test, then integrated over a
    // centred window. Unsquared, it grows with a beat's height, so low beats are not lost.
    for (double &e : energy_)
        e = std::sqrt(e);
    work_.assign(energy_.begin(), energy_.end());
    const int half = std::max(1, static_cast<int>(kIntegration * rate / 2));
    double sum = 0;
    for (int i = -half; i < count; ++i) {
        const int in = i + half, out = i - half - 1;
        if (in < count)
            sum += work_[static_cast<size_t>(in)];
        if (out >= 0)
            sum -= work_[static_cast<size_t>(out)];
        if (i >= 0)
            energy_[static_cast<size_t>(i)] = std::max(0.0, sum) / (2 * half + 1);
    }
}

void PreciseQrsDetector::FindCandidates(int count, double rate)
{
    // Samples that are the largest within the refractory period on both sides, found with a
    // running maximum over a window centred on each sample. A wave on the shoulder of a QRS is
    // part of it.
    candidates_.clear();
    const int reach = std::max(1, static_cast<int>(kRefractory * rate));
    const int slopeReach = std::max(1, static_cast<int>(kPeakSearch * rate));
    std::deque<int> window; // indices of decreasing energy
    for (int i = 0; i < count + reach; ++i) {
        if (i < count) {
            while (!window.empty() && energy_[static_cast<size_t>(window.back())] <= energy_[static_cast<size_t>(i)])
                window.pop_back();
            window.push_back(i);
        }
        const int centre = i - reach;
        if (centre < 0)
            continue;
        while (window.front() < centre - reach)
            window.pop_front();
        const double level = energy_[static_cast<size_t>(centre)];
        if (window.front() != centre || !(level > 0))
            continue;
        // Plateaus give one candidate, at their first sample.
        if (!candidates_.empty() && centre - candidates_.back().index < reach && candidates_.back().level == level)
            continue;
        double slope = 0;
        for (int k = std::max(0, centre - slopeReach); k < std::min(count, centre + slopeReach + 1); ++k)
            slope = std::max(slope, work_[static_cast<size_t>(k)]);
        candidates_.push_back({centre, level, slope});
    }
}

int PreciseQrsDetector::PeakOf(int index, int count, double rate) const
{
    const int reach = std::max(1, static_cast<int>(kPeakSearch * rate));
    int best = index;
    for (int k = std::max(0, index - reach); k < std::min(count, index + reach + 1); ++k)
        if (band_[static_cast<size_t>(k)] > band_[static_cast<size_t>(best)])
            best = k;
    return best;
}

std::vector<int> PreciseQrsDetector::Decide(int count, double rate)
{
    std::vector<int> beats;
    if (candidates_.empty())
        return beats;
    // The QRS and noise levels are the medians of the last eight peaks of each, so one artefact
    // moves neither. First levels: the top of each second of the learning stretch, and its mean.
    const int learn = std::min(count, static_cast<int>(kLearning * rate));
    const int second = std::max(1, static_cast<int>(rate));
    std::deque<double> qrsLevels;
    std::deque<std::pair<int, double>> noiseLevels; // candidate index (-1 for the first level), level
    double mean = 0;
    for (int from = 0; from < learn; from += second) {
        const int to = std::min(learn, from + second);
        qrsLevels.push_back(*std::max_element(energy_.begin() + from, energy_.begin() + to));
        for (int i = from; i < to; ++i)
            mean += energy_[static_cast<size_t>(i)];
    }
    noiseLevels.push_back({-1, 0.5 * mean / std::max(1, learn)});
    double signal = Median(std::vector<double>(qrsLevels.begin(), qrsLevels.end()));
    double noise = noiseLevels.front().second;
    if (!(signal > 0))
        return beats;
    auto rememberQrs = [&](double level) {
        qrsLevels.push_back(level);
        if (qrsLevels.size() > 8)
            qrsLevels.pop_front();
        signal = Median(std::vector<double>(qrsLevels.begin(), qrsLevels.end()));
    };
    auto noiseMedian = [&] {
        std::vector<double> levels;
        for (const auto &entry : noiseLevels)
            levels.push_back(entry.second);
        return Median(levels);
    };
    auto rememberNoise = [&](int k, double level) {
        noiseLevels.push_back({k, level});
        if (noiseLevels.size() > 8)
            noiseLevels.pop_front();
        noise = noiseMedian();
    };
    auto threshold = [&] { return noise + kThresholdShare * (signal - noise); };

    const int refractory = static_cast<int>(kRefractory * rate);
    const int tWave = static_cast<int>(kTWaveWindow * rate);
    std::deque<double> intervals; // the last eight, samples
    double meanInterval = rate;   // 60 per minute until beats say otherwise
    int last = -1;
    double lastSlope = 0, lastLevel = 0;
    size_t sinceLast = 0; // first candidate after the last beat

    auto accept = [&](size_t k) {
        const Candidate &c = candidates_[k];
        if (last >= 0) {
            intervals.push_back(c.index - last);
            if (intervals.size() > 8)
                intervals.pop_front();
            double sum = 0;
            for (double v : intervals)
                sum += v;
            meanInterval = sum / static_cast<double>(intervals.size());
        }
        rememberQrs(c.level);
        // A beat found on search-back was taken for noise when it came.
        for (auto it = noiseLevels.begin(); it != noiseLevels.end(); ++it) {
            if (it->first == static_cast<int>(k)) {
                noiseLevels.erase(it);
                noise = noiseMedian();
                break;
            }
        }
        last = c.index;
        lastSlope = c.slope;
        lastLevel = c.level;
        sinceLast = k + 1;
        beats.push_back(c.index);
    };
    // A T wave is flatter than its QRS and carries far less slope in all; a premature beat that
    // soon after is flatter too, but not that much smaller.
    auto tWaveLike = [&](const Candidate &c) {
        return last >= 0 && c.index - last < tWave && c.slope < 0.5 * lastSlope && c.level < 0.4 * lastLevel;
    };
    // The threshold each candidate was held against: a missed beat has since raised the noise level.
    std::vector<double> seenAgainst(candidates_.size(), 0.0);
    // The largest candidate above half its threshold between the last beat and `before`.
    auto searchBack = [&](size_t before) {
        size_t best = before;
        for (size_t k = sinceLast; k < before; ++k) {
            const Candidate &c = candidates_[k];
            if (c.index - last < refractory || c.level <= 0.5 * seenAgainst[k] || tWaveLike(c))
                continue;
            if (best == before || c.level > candidates_[best].level)
                best = k;
        }
        return best;
    };
    // Missed beats before `index`: each one found moves the last beat on, so look again.
    auto searchBackBefore = [&](double index, size_t before) {
        while (last >= 0 && index - last > kSearchBackAfter * meanInterval) {
            const size_t found = searchBack(before);
            if (found == before)
                break;
            accept(found);
        }
    };

    for (size_t k = 0; k < candidates_.size(); ++k) {
        const Candidate &c = candidates_[k];
        searchBackBefore(c.index, k);
        seenAgainst[k] = threshold();
        if (last >= 0 && c.index - last < refractory)
            continue;
        if (c.level > threshold() && !tWaveLike(c))
            accept(k);
        else
            rememberNoise(static_cast<int>(k), c.level);
    }
    searchBackBefore(count, candidates_.size());
    for (int &b : beats)
        b = PeakOf(b, count, rate);
    beats.erase(std::unique(beats.begin(), beats.end()), beats.end());
    return beats;
}

std::vector<int> PreciseQrsDetector::Detect(const std::vector<const double *> &leads, int count, double rate)
{
    if (!(rate >= kLowestRate) || !std::isfinite(rate) || count < rate || leads.empty())
        return {};
    BuildFeatures(leads, count, rate);
    FindCandidates(count, rate);
    return Decide(count, rate);
}
