/*
 * Keeps a bounded series of time, rate and interval entries and computes HRV indices over an index
 * range of it. Calculate fills a histogram of 10 ms bins. ComputeDistribution groups the bins into
 * interpolation nodes, ComputeSpectrum sums periodogram powers into bands, and time-domain
 * statistics follow. The density at the centre interval and the variation range found from that
 * density complete the set. Each index is stored as an entry holding Val and, for indices in the
 * table, Lim and Des. Density and FindVariationRange read state that only the ComputeDistribution
 * step inside Calculate sets.
 */
#include "hrv/variability_core.h"

#include "hrv/hrv_indices.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// Truncates toward zero; values no int32 can hold (or NaN) saturate rather than overflow.
int32_t TruncInt(double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

// Rounds to 10 ms bins, half up: 0.834 s gives 83.9 and bin 83, 0.835 s gives bin 84. Negative,
// NaN and huge values give -1.
int RoundBin(double rr)
{
    if (!(rr >= 0) || rr > 1e6)
        return -1;
    return static_cast<int>(rr * 100 + 0.5);
}

constexpr double kUlfEdge = 0.003, kVlfEdge = 0.04, kLfEdge = 0.15, kHfEdge = 0.5;
constexpr double kPowerFloor = 0.00001;

} // namespace

void VariabilityCore::AddInterval(double time, double heartRate, int maxCount)
{
    // When the series is full, the oldest entries are erased so that it holds exactly maxCount
    // after the push: at size 5 with maxCount 5, one entry goes.
    maxCount = std::clamp(maxCount, 1, kMaxEntries);
    if (static_cast<int>(series_.size()) >= maxCount)
        series_.erase(series_.begin(), series_.begin() + (static_cast<int>(series_.size()) - maxCount + 1));
    VHRData d;
    d.Time = static_cast<float>(time);
    d.HeartRate = static_cast<float>(heartRate);
    // RR is derived from the rate: 75 per minute stores 0.8 s. A zero or non-finite rate stores 0.
    d.RR = heartRate != 0 && std::isfinite(heartRate) ? static_cast<float>(60.0 / heartRate) : 0.0f;
    series_.push_back(d);
}

VHRData VariabilityCore::IntervalAt(int index) const
{
    if (series_.empty())
        return {};
    // An out-of-range index clamps to the nearest end; an empty series gives a default entry.
    return series_[static_cast<size_t>(std::clamp(index, 0, IntervalCount() - 1))];
}

int VariabilityCore::IndexOfTime(double t) const
{
    // Returns the first entry whose time is at or after t; past the end it gives the last index,
    // and 0 for an empty series.
    for (int i = 0; i < IntervalCount(); ++i)
        if (series_[static_cast<size_t>(i)].Time >= t)
            return i;
    return std::max(0, IntervalCount() - 1);
}

int VariabilityCore::HistogramBin(double rr) const
{
    const int k = RoundBin(rr);
    return k >= 0 && k < kHistogramBins ? static_cast<int>(histogram_[static_cast<size_t>(k)]) : 0;
}

int VariabilityCore::HistogramBand(double rr) const
{
    const int k = RoundBin(rr);
    // Sums the five bins k-2 to k+2, and returns 0 when k is outside 5 to kHistogramBins-6.
    if (k < 5 || k > kHistogramBins - 6)
        return 0;
    float sum = 0;
    for (int i = k - 2; i <= k + 2; ++i)
        sum += histogram_[static_cast<size_t>(i)];
    return static_cast<int>(sum);
}

double VariabilityCore::Density(double rr) const
{
    // Returns 0 unless the last distribution built at least two nodes and both rate extremes are
    // nonzero; negative interpolated values are cut to 0.
    if (!densityValid_ || minHeartRate_ == 0 || maxHeartRate_ == 0)
        return 0.0;
    const double v = density_.Evaluate(rr);
    return v > 0 ? v : 0.0;
}

void VariabilityCore::WriteResult(const char *name, const MVariant &value)
{
    MVarArray &entry = results_.Item(MVariant(name));
    entry.Item(MVariant("Val")).Value = value;
    if (const HrvIndexText *text = hrv::FindIndex(name)) {
        entry.Item(MVariant("Lim")).Value = MVariant(text->lim);
        entry.Item(MVariant("Des")).Value = MVariant(text->des);
    }
}

void VariabilityCore::ComputeDistribution(int from, int to)
{
    const double n = to - from + 1;
    // One fifth of the interval range between the extreme rates: rates 60 and 100 give (1.0 - 0.6)
    // × 0.2 = 0.08 s. The fallback is 0.05 s when the rates are equal or not positive.
    const double width = minHeartRate_ > 0 && minHeartRate_ < maxHeartRate_
                             ? (60.0 / minHeartRate_ - 60.0 / maxHeartRate_) * 0.2
                             : 0.05;
    std::vector<double> xs, ys;
    double span = 0, share = 0;
    // Consecutive bins are grouped until their span exceeds width. Each group then becomes a node
    // at its midpoint holding the share of intervals in it. A group still open when the bins run
    // out yields no node.
    for (int k = 0; k < kHistogramBins; ++k) {
        if (span > width) {
            xs.push_back(k * 0.01 - span / 2);
            ys.push_back(share);
            span = 0;
            share = 0;
        }
        span += 0.01;
        share += histogram_[static_cast<size_t>(k)] / n;
    }
    densityValid_ = xs.size() >= 2;
    if (densityValid_)
        density_.SetNodes(xs.data(), ys.data(), static_cast<int>(xs.size()));
}

void VariabilityCore::ComputeSpectrum(int from, int to)
{
    powers_ = {};
    analyser_.Reset();
    const int count = to - from + 1;
    std::vector<double> values(static_cast<size_t>(count)), times(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const VHRData &d = series_[static_cast<size_t>(from + i)];
        // Intervals are centred on 60 / mean rate before resampling.
        values[static_cast<size_t>(i)] = d.RR - centre_;
        times[static_cast<size_t>(i)] = d.Time;
    }
    const double span = times.back() - times.front();
    // Equal first and last times skip the transform, leaving every band at zero until the floors
    // below.
    if (span > 0 && analyser_.FilterStream(values.data(), times.data(), 1.0, kTransformSize, count)) {
        // One-sided periodogram of the resampled series: the band powers do not depend on the
        // stretch's length, and their sum approximates the series' variance.
        const double n = kTransformSize;
        const auto &spectrum = analyser_.Spectrum();
        for (size_t k = 1; k < spectrum.size() && k < static_cast<size_t>(kTransformSize / 2); ++k) {
            const double f = spectrum[k].frequency;
            // The DC term is skipped and bins stop below half the transform. Bands are below
            // 0.003, then to 0.04, 0.15 and 0.5 Hz; anything higher is ignored.
            const double p = 2.0 * spectrum[k].magnitude * spectrum[k].magnitude / (n * n);
            if (f < kUlfEdge)
                powers_.ULF += p;
            else if (f < kVlfEdge)
                powers_.VLF += p;
            else if (f < kLfEdge)
                powers_.LF += p;
            else if (f < kHfEdge)
                powers_.HF += p;
        }
    }
    analyser_.Reset();
    // TP is summed before flooring, then HF and TP are floored at 1e-5, so LF/HF, IC and the
    // percentages never divide by zero.
    powers_.TP = powers_.ULF + powers_.VLF + powers_.LF + powers_.HF;
    powers_.HF = std::max(powers_.HF, kPowerFloor);
    powers_.TP = std::max(powers_.TP, kPowerFloor);
}

void VariabilityCore::FindVariationRange()
{
    // Without a positive amo_ both bounds stay 0, so MxDMn is written as 0 and MxRMn and SI are
    // not written.
    lower_ = upper_ = 0;
    if (!(amo_ > 0))
        return;
    // Where the density never falls to 2 % inside the scan, the scan's end is the bound: the range
    // is at least that wide.
    double x = centre_;
    lower_ = centre_;
    // Steps of 1 ms, down to 0.3 × centre (0.24 s for a 0.8 s centre) and up to 1.6 s, stopping at
    // the first point where the density falls to 2 % of amo_.
    for (; x > 0.3 * centre_; x -= 0.001) {
        lower_ = x;
        if (Density(x) / amo_ <= 0.02)
            break;
    }
    upper_ = centre_;
    for (x = centre_; x < 1.6; x += 0.001) {
        upper_ = x;
        if (Density(x) / amo_ <= 0.02)
            break;
    }
}

void VariabilityCore::Calculate(int from, int to)
{
    // Cleared before the range check, so a range that is too short leaves no results, an empty
    // histogram and zero powers.
    results_.Clear();
    histogram_.fill(0);
    densityValid_ = false;
    powers_ = {};
    from = std::max(from, 0);
    to = std::min(to, IntervalCount() - 1);
    // At least eleven intervals are needed.
    if (to - from < 10)
        return;

    const double n = to - from + 1;
    double sumRate = 0, sumRR = 0;
    minHeartRate_ = 1000;
    maxHeartRate_ = 0;
    for (int k = from; k <= to; ++k) {
        const VHRData &d = series_[static_cast<size_t>(k)];
        sumRate += d.HeartRate;
        sumRR += d.RR;
        minHeartRate_ = std::min<double>(minHeartRate_, d.HeartRate);
        maxHeartRate_ = std::max<double>(maxHeartRate_, d.HeartRate);
        const int bin = RoundBin(d.RR);
        if (bin >= 0 && bin < kHistogramBins)
            histogram_[static_cast<size_t>(bin)] += 1;
    }
    meanHeartRate_ = sumRate / n;
    if (!(meanHeartRate_ > 0))
        return;
    // The centre is written as Mo: a mean rate of 75 gives 0.8 s.
    centre_ = 60.0 / meanHeartRate_;
    const double meanRR = sumRR / n;

    ComputeDistribution(from, to);
    ComputeSpectrum(from, to);

    // Spread about the mean interval: 60 / mean rate lies below the mean interval whenever the
    // rhythm varies, and would inflate SDNN.
    double variance = 0;
    for (int k = from; k <= to; ++k) {
        const double e = series_[static_cast<size_t>(k)].RR - meanRR;
        variance += e * e;
    }
    variance /= n;
    double sumSquares = 0;
    int pairs = 0, over50 = 0;
    // Successive differences: RR values 0.80 then 0.86 give a delta of 0.06, which is over 50 ms
    // and counts toward pNN50.
    for (int k = from; k < to; ++k) {
        const double delta = series_[static_cast<size_t>(k)].RR - series_[static_cast<size_t>(k + 1)].RR;
        sumSquares += delta * delta;
        over50 += std::fabs(delta) > 0.05 ? 1 : 0;
        ++pairs;
    }
    if (pairs == 0)
        return;
    const double rmssd = std::sqrt(sumSquares / pairs);
    const double pnn50 = 100.0 * over50 / pairs;

    // The interpolated share of intervals at the centre.
    amo_ = Density(centre_);
    FindVariationRange();

    const double sd = std::sqrt(variance);
    using namespace hrv;
    WriteResult(kHeartRate, MVariant(meanHeartRate_));
    // Seconds become ms (×1000) and s² becomes ms² (×1e6), truncated toward zero.
    WriteResult(kVariance, MVariant(TruncInt(variance * 1e6)));
    WriteResult(kSdnn, MVariant(TruncInt(sd * 1000)));
    WriteResult(kCv, MVariant(TruncInt(meanRR > 0 ? sd / meanRR * 100 : 0)));
    WriteResult(kRmssd, MVariant(TruncInt(rmssd * 1000)));
    WriteResult(kPnn50, MVariant(TruncInt(pnn50)));
    WriteResult(kAmo, MVariant(amo_));
    WriteResult(kMo, MVariant(TruncInt(centre_ * 1000)));
    WriteResult(kMxDMn, MVariant(TruncInt((upper_ - lower_) * 1000)));
    // MxRMn is written only when the lower bound is above 1 ms, and SI only when the range is
    // positive: SI = AMo / (2 · Mo · MxDMn) × 100.
    if (lower_ > 0.001)
        WriteResult(kMxRMn, MVariant(upper_ / lower_));
    if (upper_ > lower_ && centre_ > 0)
        WriteResult(kSi, MVariant(TruncInt(amo_ / (2 * centre_ * (upper_ - lower_)) * 100)));
    const HrvBandPowers &p = powers_;
    WriteResult(kLfHf, MVariant(p.LF / p.HF));
    WriteResult(kIc, MVariant((p.VLF + p.LF) / p.HF));
    WriteResult(kTp, MVariant(TruncInt(p.TP * 1e6)));
    WriteResult(kHf, MVariant(TruncInt(p.HF * 1e6)));
    WriteResult(kLf, MVariant(TruncInt(p.LF * 1e6)));
    WriteResult(kVlf, MVariant(TruncInt(p.VLF * 1e6)));
    WriteResult(kUlf, MVariant(TruncInt(p.ULF * 1e6)));
    WriteResult(kHfPercent, MVariant(TruncInt(p.HF / p.TP * 100)));
    WriteResult(kLfPercent, MVariant(TruncInt(p.LF / p.TP * 100)));
    WriteResult(kVlfPercent, MVariant(TruncInt(p.VLF / p.TP * 100)));
    WriteResult(kUlfPercent, MVariant(TruncInt(p.ULF / p.TP * 100)));
}
