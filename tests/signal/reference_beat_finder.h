#pragma once
// The beat finder as it was first written, filters and transform included, kept unchanged so the
// faster one can be held to the same beats to the sample. Only what the beat times depend on.

#include "signal/arrayapproximator.h"
#include "signal/leads.h"
#include "signal/recordsource.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <vector>

namespace reference {

// One corner of a piecewise-linear gain curve: gain g at frequency f; corners are listed in
// increasing f.
struct Gain {
    double f, g;
};

// Interpolates linearly between the corners around f and stays flat beyond both ends; with
// {7,0},{8,1}, f = 7.5 gives 0.5. The scan from k = 1 always ends, because f is below the last
// corner here.
inline double GainAt(const std::vector<Gain> &points, double f)
{
    if (f <= points.front().f)
        return points.front().g;
    if (f >= points.back().f)
        return points.back().g;
    size_t k = 1;
    while (points[k].f <= f)
        ++k;
    const Gain &lo = points[k - 1], &hi = points[k];
    return lo.g + (f - lo.f) * (hi.g - lo.g) / (hi.f - lo.f);
}

// In-place iterative radix-2 forward transform; n must be a power of two, which FilterBlock
// ensures. The first loop puts elements in bit-reversed index order, then butterflies of length 2,
// 4, … n combine them, using every (n/len)th twiddle.
inline void Fft(std::vector<std::complex<double>> &d)
{
    const size_t n = d.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j |= bit;
        if (i < j)
            std::swap(d[i], d[j]);
    }
    std::vector<std::complex<double>> w(n / 2);
    for (size_t k = 0; k < n / 2; ++k) {
        const double a = -2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(n);
        w[k] = {std::cos(a), std::sin(a)};
    }
    for (size_t len = 2; len <= n; len <<= 1)
        for (size_t s = 0; s < n; s += len)
            for (size_t k = 0; k < len / 2; ++k) {
                const std::complex<double> t = w[k * (n / len)] * d[s + k + len / 2];
                d[s + k + len / 2] = d[s + k] - t;
                d[s + k] += t;
            }
}

// Resample onto N even points, weight the spectrum, transform back, read off `count` points.
inline void FilterBlock(const std::vector<Gain> &points, double *values, double *times, int count)
{
    // Smallest power of two strictly above count, e.g. 10000 gives 16384 and 8 gives 16.
    size_t n = 1;
    while (n <= static_cast<size_t>(count))
        n <<= 1;
    const double first = times[0], last = times[count - 1], span = last - first;
    // A zero, negative or NaN span leaves values and times as they were.
    if (!(span > 0))
        return;
    std::vector<std::complex<double>> work(n);
    const double gridStep = span / static_cast<double>(n - 1);
    int j = 0;
    for (size_t p = 0; p < n; ++p) {
        // The last grid point is set to last exactly, so rounding in gridStep can't carry it past
        // the input.
        const double t = p + 1 == n ? last : first + static_cast<double>(p) * gridStep;
        // j only moves forward, so resampling is one pass; stopping at count - 2 keeps j + 1 in
        // range, and equal times leave v at values[j].
        while (j < count - 2 && times[j + 1] < t)
            ++j;
        const double ta = times[j], tb = times[j + 1];
        double v = values[j];
        if (tb > ta)
            v += std::clamp((t - ta) / (tb - ta), 0.0, 1.0) * (values[j + 1] - values[j]);
        work[p] = {v, 0.0};
    }
    Fft(work);
    for (size_t k = 0; k <= n / 2; ++k) {
        // Bin k is weighted as frequency k / span, and its mirror n - k gets the same gain so the
        // result stays real; bins 0 and n/2 have no mirror.
        const double g = GainAt(points, static_cast<double>(k) / span);
        work[k] *= g;
        if (k > 0 && k < n / 2)
            work[n - k] *= g;
    }
    // Inverse transform as conj(FFT(conj(x))) / n, reusing the forward routine.
    for (auto &c : work)
        c = std::conj(c);
    Fft(work);
    for (auto &c : work)
        c = std::conj(c) / static_cast<double>(n);
    // Reads back at count even times by interpolating between grid points e and e + 1, with e
    // capped at n - 2; times is overwritten with those even times.
    const double outStep = span / static_cast<double>(count - 1);
    for (int i = 0; i < count; ++i) {
        const double d = i + 1 == count ? last : first + static_cast<double>(i) * outStep;
        const int64_t e = std::min<int64_t>(int64_t{i} * static_cast<int64_t>(n) / count, static_cast<int64_t>(n) - 2);
        const double te = first + static_cast<double>(e) * gridStep;
        const double va = work[static_cast<size_t>(e)].real(), vb = work[static_cast<size_t>(e + 1)].real();
        values[i] = va + (d - te) * (vb - va) / gridStep;
        times[i] = d;
    }
}

// Peak indices of one analysed range [t0, t1] at `step` seconds.
inline std::vector<double> DetectRange(RecordSource &rec, double t0, double t1, double step)
{
    // Clamped into the record; fewer than 10 whole steps gives no beats, while [0, 10] at 0.001
    // gives 10000 samples.
    const double from = std::clamp(t0, rec.FirstTime(), rec.LastTime());
    const double to = t1 < from ? from : std::min(t1, rec.LastTime());
    if (from >= to || std::trunc((to - from) / step) < 10)
        return {};
    int n = static_cast<int>(std::trunc((to - from) / step));
    std::vector<double> ii(static_cast<size_t>(n)), iii(ii), times(ii), scratch(ii), x(ii);
    // Either read may return fewer samples, so n shrinks to the shorter to keep the leads aligned;
    // lead III's times land in scratch unused.
    n = std::min(n, rec.ReadChannel(LeadII, from, to, n, ii.data(), times.data()));
    n = std::min(n, rec.ReadChannel(LeadIII, from, to, n, iii.data(), scratch.data()));
    if (n <= 0)
        return {};
    const size_t un = static_cast<size_t>(n);
    double maxI = -1e6, minI = 1e6, maxII = -1e6, minII = 1e6, sumI = 0, sumII = 0;
    std::vector<double> leadI(un), aVF(un);
    for (size_t j = 0; j < un; ++j) {
        leadI[j] = ii[j] - iii[j];
        aVF[j] = ii[j] - leadI[j] / 2;
        maxI = std::max(maxI, leadI[j]), minI = std::min(minI, leadI[j]);
        maxII = std::max(maxII, ii[j]), minII = std::min(minII, ii[j]);
        sumI += leadI[j], sumII += ii[j];
    }
    // Net deflection per lead is max plus min less twice the mean; the angle comes out in degrees
    // in (-180, 180], and 0 when both nets are zero.
    const double netI = maxI + minI - 2 * sumI / n, netII = maxII + minII - 2 * sumII / n;
    double axis = 0;
    if (netI != 0 || netII != 0) {
        axis = std::atan2((2 * netII - netI) / std::numbers::sqrt3, netI) * 180 / std::numbers::pi;
        if (axis <= -180)
            axis = 180;
    }
    const double rad = axis * std::numbers::pi / 180, c = std::cos(rad), s = std::sin(rad);
    for (size_t j = 0; j < un; ++j)
        x[j] = leadI[j] * c + aVF[j] * s;
    double slope = 0, sum = 0;
    int flat = 0;
    // slope is a running average of the absolute derivative per second; samples taken while it is
    // nonzero and below 1 are averaged, and that mean is removed as baseline.
    for (size_t j = 0; j < un; ++j) {
        if (slope != 0 && slope < 1)
            sum += x[j], ++flat;
        if (j > 0)
            slope = (std::fabs(x[j] - x[j - 1]) / step + slope) * 0.5;
    }
    if (flat > 0)
        for (size_t j = 0; j < un; ++j)
            x[j] -= sum / flat;
    // FilterBlock rewrites its times, so each call gets a fresh copy and times stays the record's
    // own; this pass passes up to 72 and reaches zero at 80.
    scratch.assign(times.begin(), times.begin() + n);
    FilterBlock({{0, 1}, {72, 1}, {80, 0}}, x.data(), scratch.data(), n);

    std::vector<double> q1(x.begin(), x.begin() + n), q2(un);
    scratch.assign(times.begin(), times.begin() + n);
    // A band pass on a copy: zero below 7, full from 8 to 30, zero from 35.
    FilterBlock({{7, 0}, {8, 1}, {30, 1}, {35, 0}}, q1.data(), scratch.data(), n);
    const double dt = (times[un - 1] - times[0]) / n;
    double peak = 0;
    for (size_t i = 0; i + 1 < un; ++i) {
        q2[i] = std::fabs(q1[i + 1] - q1[i]) / dt;
        peak = std::max(peak, std::fabs(q1[i]));
    }
    if (peak < 0.05)
        return {};
    // L is the sample count in 0.08 s plus 2, about 82 at 1 ms. Each exponential pass with alpha =
    // 1/L is stored h samples earlier to offset its lag, leaving the last h entries zero.
    const int L = static_cast<int>(std::trunc(0.08 / dt + 2)), h = L / 2;
    const double alpha = 1.0 / L;
    std::fill(q1.begin(), q1.end(), 0.0);
    double y = 0;
    for (int i = 0; i < n; ++i) {
        y = alpha * q2[static_cast<size_t>(i)] + (1 - alpha) * y;
        if (i >= h)
            q1[static_cast<size_t>(i - h)] = y;
    }
    ArrayApproximator().Rescale(q1.data(), n - h, 0, 2);
    std::fill(q2.begin(), q2.end(), 0.0);
    y = 0;
    double top = 0;
    for (int i = 0; i < n; ++i) {
        y = alpha * q1[static_cast<size_t>(i)] + (1 - alpha) * y;
        if (i >= h)
            q2[static_cast<size_t>(i - h)] = y, top = std::max(top, y);
    }
    // A beat is where the envelope, at or above half its top, turns from rising to falling; the
    // earlier sample's time is reported and the scan jumps L samples ahead.
    std::vector<double> found;
    double prev = q2[0], prevDiff = 0;
    for (int i = 1; i < n; ++i) {
        const double v = q2[static_cast<size_t>(i)], diff = v - prev;
        prev = v;
        if (v >= top / 2) {
            if (diff < 0 && prevDiff > 0) {
                found.push_back(times[static_cast<size_t>(i - 1)]);
                i = std::min(i + L, n);
            }
            prevDiff = diff;
        }
    }
    return found;
}

// 10 s windows at 1 ms overlapping by 1 s; each keeps the beats of its middle; 0.1 s merge.
inline std::vector<double> FindBeats(RecordSource &rec, double from, double to)
{
    // Windows start every 9 s and last 10 s. Inner edges keep beats only from 0.5 s inside, so
    // from 0 to 25, [0, 10] keeps [0, 9.5), [9, 19] keeps [9.5, 18.5) and [18, 25] keeps [18.5,
    // 25).
    std::vector<double> beats;
    from = std::max(from, rec.FirstTime());
    to = std::min(to, rec.LastTime());
    for (int64_t k = 0; from < to; ++k) {
        const double start = from + static_cast<double>(k) * 9.0;
        if (!(start < to))
            break;
        const double end = std::min(start + 10.0, to);
        const double keepFrom = k == 0 ? start : start + 0.5, keepTo = end >= to ? end : end - 0.5;
        // A beat under 0.1 s after the last kept one is dropped, so one seen by two windows near a
        // keep edge counts once.
        for (double t : DetectRange(rec, start, end, 0.001))
            if (t >= keepFrom && t < keepTo && (beats.empty() || t - beats.back() >= 0.1))
                beats.push_back(t);
        if (end >= to)
            break;
    }
    return beats;
}

} // namespace reference
