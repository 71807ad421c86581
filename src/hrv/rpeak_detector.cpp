#include "hrv/rpeak_detector.h"

#include "signal/recordsource.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kLeadII = 0, kLeadIII = 1;
constexpr double kFirstWindow = 5;
constexpr double kShortestWindow = 4;
constexpr double kNoSignalLevel = 0.03;
constexpr double kThresholdShare = 0.8;
constexpr double kLongestAccepted = 4;
constexpr double kMaxDeviation = 0.25;

} // namespace

double RPeakDetector::PrepareLead(double *p, const double *t, int n)
{
    if (n < 100)
        return 0;
    // Samples per 10 ms, plus one: the baseline follows the signal with that time constant, so
    // what is left after subtracting it is the steep part of the QRS.
    const double d = std::trunc(0.01 / ((t[n - 1] - t[0]) / n) + 1);
    if (!(d >= 1) || !std::isfinite(d))
        return 0;
    // The slow baseline (ten times longer) keeps the whole QRS: its larger deflection from that
    // baseline says which way the QRS points. The fast one's residue cannot: its sum telescopes to
    // the baseline's change over the window, and its two extremes, the R's upstroke and downstroke,
    // are nearly equal, so either would flip the scan between R and S from one window to the next.
    const double slow = 10 * d;
    double e = 0.2 * p[0], eSlow = p[0];
    double max = -10, min = 10, above = 0, below = 0;
    for (int i = 0; i < n; ++i) {
        if (i + 1 < n)
            p[i] = (p[i] + p[i + 1]) / 2;
        eSlow = p[i] / slow + (1 - 1 / slow) * eSlow;
        above = std::max(above, p[i] - eSlow);
        below = std::max(below, eSlow - p[i]);
        e = p[i] / d + (1 - 1 / d) * e;
        p[i] -= e;
        max = std::max(max, p[i]);
        min = std::min(min, p[i]);
    }
    // Turn a lead whose QRS points down upright.
    const bool upright = above >= below;
    const double peak = upright ? max : -min;
    if (!upright)
        for (int i = 0; i < n; ++i)
            p[i] = -p[i];
    double kept = 0;
    int keptCount = 0;
    for (int i = 0; i < n; ++i) {
        if (p[i] < 0.4 * peak) {
            p[i] = 0;
        } else {
            kept += p[i];
            ++keptCount;
        }
    }
    return keptCount > 0 ? kept / keptCount : 0;
}

void RPeakDetector::UpdateEstimate(double interval)
{
    estimate_ = estimate_ < 0.15 ? interval : 0.9 * estimate_ + 0.1 * interval;
    estimate_ = std::clamp(estimate_, kShortestEstimate, kLongestEstimate);
}

double RPeakDetector::ScanWindow(const double *values, const double *times, int count, double threshold,
                                 ScanState &state, const IntervalSink &sink)
{
    double candidate = 0, candidateTime = 0, reference = 0;
    for (int i = 0; i < count; ++i) {
        const double t = times[i], v = values[i];
        const double sinceReference = t - reference;
        if (v > threshold) {
            // A new beat after the refractory part of the estimate, or a higher top of the same one.
            if ((sinceReference > 0.25 * estimate_ || (sinceReference > 0 && sinceReference < 0.05)) &&
                v > candidate) {
                candidate = v;
                candidateTime = t;
                reference = t;
            }
        } else if (sinceReference > 0.3 * estimate_) {
            candidate = v;
        }
        if (t - reference <= 0.1)
            continue;
        const double interval = candidateTime - state.lastPeak;
        if (interval <= 0.3 * estimate_)
            continue;
        if (state.lastPeak > 0 && interval >= kLongestAccepted) {
            // A gap in the signal, not an interval: folded into the estimate it would take dozens
            // of beats to shrink back, and meanwhile lock the scan onto every second beat.
            ResetEstimate();
        } else if (state.lastPeak > 0) {
            UpdateEstimate(interval);
            // Extrasystoles and missed beats move the estimate but are not intervals of the rhythm.
            if (std::fabs(interval - estimate_) / estimate_ < kMaxDeviation) {
                state.sumRR += interval;
                ++state.accepted;
                if (sink)
                    sink(candidateTime, 60 / interval);
                reference = t + 0.2 * estimate_;
            }
        }
        state.lastPeak = candidateTime;
    }
    return candidateTime;
}

bool RPeakDetector::ScanWindowAt(RecordSource &record, double from, double length, ScanState &state,
                                 const IntervalSink &sink, double &lastCandidate)
{
    const int n = static_cast<int>(length * kSamplesPerSecond);
    if (n <= 1)
        return false;
    valuesII_.resize(static_cast<size_t>(n));
    timesII_.resize(static_cast<size_t>(n));
    valuesIII_.resize(static_cast<size_t>(n));
    timesIII_.resize(static_cast<size_t>(n));
    const int countII = record.ReadChannel(kLeadII, from, from + length, n, valuesII_.data(), timesII_.data());
    const int countIII = record.ReadChannel(kLeadIII, from, from + length, n, valuesIII_.data(), timesIII_.data());
    const double levelII = PrepareLead(valuesII_.data(), timesII_.data(), countII);
    const double levelIII = PrepareLead(valuesIII_.data(), timesIII_.data(), countIII);
    // The stronger lead, III on a tie; a window below the usable level holds no signal.
    const bool useII = levelII > levelIII;
    const double level = useII ? levelII : levelIII;
    if (!(level >= kNoSignalLevel))
        return false;
    lastCandidate =
        useII ? ScanWindow(valuesII_.data(), timesII_.data(), countII, kThresholdShare * level, state, sink)
              : ScanWindow(valuesIII_.data(), timesIII_.data(), countIII, kThresholdShare * level, state, sink);
    return true;
}

RPeakStretch RPeakDetector::Bounds(RecordSource &record, double start, double length)
{
    RPeakStretch bounds;
    const double first = record.FirstTime(), last = record.LastTime();
    if (!std::isfinite(start) || !std::isfinite(length) || !(last - first >= 2))
        return bounds;
    bounds.start = std::clamp(start, first + 1, last - 1);
    bounds.end = std::max(bounds.start, std::min(bounds.start + length, last - 1));
    return bounds;
}

double RPeakDetector::Detect(RecordSource &record, double start, double length, bool restart,
                             const IntervalSink &sink, RPeakStretch *stretch)
{
    RPeakStretch scanned = Bounds(record, start, length);
    if (stretch)
        *stretch = scanned;
    if (!(scanned.end - scanned.start >= kShortestStretch))
        return 0;
    const double last = record.LastTime();
    start = scanned.start;
    double end = scanned.end;
    if (restart)
        ResetEstimate();

    ScanState state;
    double window = kFirstWindow, h = start, scannedTo = start;
    while (h + window < end) {
        double lastCandidate = 0;
        scannedTo = h + window;
        if (!ScanWindowAt(record, h, window, state, sink, lastCandidate)) {
            h += window;
            continue;
        }
        // The next window starts just before the last candidate, so a beat cut by this window's end
        // is seen whole; without a late candidate it follows on with a small overlap.
        const double w = estimate_;
        double next = h + 2 * w >= lastCandidate ? h + window - 1.2 * w : lastCandidate - 1.5 * w;
        if (!(next > h))
            next = h + window / 2; // the estimate grew past the window: never step back
        h = next;
        window = 6 * w;
        if (window >= kShortestWindow && length < window) {
            length = 1.2 * window;
            end = std::min(h + length, last - 1);
        }
        if (window < kShortestWindow)
            window = (std::trunc(kShortestWindow / w) + 1) * w;
    }
    // The windows stop a window short of the end; one more of full length, ending at the end, scans
    // the last seconds too. It overlaps beats already taken, which are not taken twice.
    if (scannedTo < end) {
        double lastCandidate = 0;
        const double from = std::max(start, end - window);
        ScanWindowAt(record, from, end - from, state, sink, lastCandidate);
    }

    scanned.end = end;
    scanned.accepted = state.accepted;
    scanned.sumRR = state.sumRR;
    if (stretch)
        *stretch = scanned;
    const double mean = state.accepted > 0 ? state.sumRR / state.accepted : 0;
    if (mean > 4 || mean < 0.1)
        return 0;
    return 60 / mean;
}
