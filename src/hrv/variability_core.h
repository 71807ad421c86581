#pragma once
// The R-R interval series of one stretch and its variability indices: time-domain statistics, the
// interval distribution (histogram, smoothed density, mode amplitude, variation range, stress index)
// and the band powers of the spectrum. Results go into a key tree, one entry per index holding
// "Val", "Lim" and "Des".

#include "foundation/mvararray.h"
#include "signal/mfilterfft.h"
#include "signal/spliner.h"

#include <array>
#include <vector>

struct VHRData {
    float Time = 0;      // R peak that ends the interval, s
    float HeartRate = 0; // 60 / RR, beats/min
    float RR = 0;        // s; 0 when the heart rate is 0
};

struct HrvBandPowers {
    double ULF = 0, VLF = 0, LF = 0, HF = 0, TP = 0; // s^2
};

class VariabilityCore {
public:
    static constexpr int kMaxEntries = 100'000;
    static constexpr int kAnalysisEntries = 10'000;
    static constexpr int kHistogramBins = 200;
    static constexpr int kTransformSize = 4096;

    // Appends an interval; when the series already holds maxCount entries the oldest goes first.
    void AddInterval(double time, double heartRate, int maxCount);
    void ClearSeries() { series_.clear(); }
    int IntervalCount() const { return static_cast<int>(series_.size()); }
    // Clamped to the series; an empty entry when there is none.
    VHRData IntervalAt(int index) const;
    // First entry whose time is at least t, else the last (0 on an empty series).
    int IndexOfTime(double t) const;

    // Every index over entries from..to (clamped); fewer than 11 entries leave the results empty.
    void Calculate(int from, int to);

    int HistogramBin(double rr) const;
    int HistogramBand(double rr) const;
    // Smoothed interval density at rr, never negative; 0 without a usable distribution.
    double Density(double rr) const;

    const MVarArray &Results() const { return results_; }
    // For the analysis to put the index texts into the shown language.
    MVarArray &Results() { return results_; }
    const HrvBandPowers &BandPowers() const { return powers_; }

private:
    void ComputeDistribution(int from, int to);
    void ComputeSpectrum(int from, int to);
    void FindVariationRange();
    void WriteResult(const char *name, const MVariant &value);

    std::vector<VHRData> series_;
    Spliner density_;
    bool densityValid_ = false;
    MFilterFFT analyser_;
    std::array<float, kHistogramBins> histogram_{};
    MVarArray results_;

    double meanHeartRate_ = 0;
    double minHeartRate_ = 1000;
    double maxHeartRate_ = 0;
    double centre_ = 0;
    double amo_ = 0;
    double lower_ = 0, upper_ = 0;
    HrvBandPowers powers_;
};
