#pragma once
// Loads a stretch of a record onto a uniform time grid, derives the leads and the electrical axis,
// and finds the QRS complexes on the limb leads projected onto that axis ("I @ 0°"). One instance
// serves the contact check, the contour page and the exports; each analysis overwrites the last.

#include "signal/arrayapproximator.h"
#include "signal/leads.h"
#include "signal/mfilterfft.h"

#include <array>
#include <cstdint>
#include <vector>

class RecordSource;

struct QRSData {
    int32_t index = 0;      // sample of the peak in the loaded range
    double time = 0;        // seconds
    double amplitude = 0;   // "I @ 0°" at the peak, mV
    double heartRate = 0;   // from the previous complex, per minute; 0 for the first
};

class ContourAnalyzer {
public:
    // Longest range loaded at once; fourteen rows of doubles each.
    static constexpr int kMaxSamples = 1 << 21;

    ContourAnalyzer();
    ContourAnalyzer(const ContourAnalyzer &) = delete;
    ContourAnalyzer &operator=(const ContourAnalyzer &) = delete;

    // Analyses [t0, t1] of the record at `step` seconds per sample; returns the samples loaded,
    // 0 when nothing was analysed. The chest lead is read and derived only with hasChestLead.
    int AnalyseRange(double t0, double t1, double step, RecordSource &buffer, bool hasChestLead = false);
    // The same complexes for a beat list: of the leads only "I @ 0°" (and those read) is loaded,
    // and only the extremes of I and II are kept.
    int FindComplexes(double t0, double t1, double step, RecordSource &buffer, bool hasChestLead = false);
    // The detector alone, on the loaded "I @ 0°".
    void DetectComplexes();
    // Complexes at beats found otherwise (seconds, in order) instead of the detector's: each at the
    // nearest loaded sample; beats outside the loaded range are left out.
    void UseBeats(const std::vector<double> &times);
    // Per-beat rates into the complexes; mean, minimum and maximum kept here. Returns the mean,
    // 0 with fewer than two complexes or a mean above 250 per minute.
    double HeartRateStats(double *minOut = nullptr, double *maxOut = nullptr);

    int SampleCount() const { return n_; }
    const std::vector<double> &RangeTimes() const { return times_; }
    const std::vector<double> &Channel(int lead) const { return channels_[static_cast<size_t>(lead)]; }
    std::vector<double> &Channel(int lead) { return channels_[static_cast<size_t>(lead)]; }
    double Axis() const { return axis_; }
    const std::vector<QRSData> &Complexes() const { return complexes_; }
    std::vector<QRSData> &Complexes() { return complexes_; }
    double MeanHeartRate() const { return meanRate_; }
    double MinHeartRate() const { return minRate_; }
    double MaxHeartRate() const { return maxRate_; }

    struct Extremes {
        double max;
        double min;
    };
    // Of leads I, II, III and aVF over the loaded range.
    Extremes ExtremesOf(int lead) const;

    MFilterFFT &QrsBandPass() { return qrsBandPass_; }
    MFilterFFT &AnalysisLowPass() { return lowPass_; }
    const ArrayApproximator &Approximator() const { return approximator_; }

private:
    int Analyse(double t0, double t1, double step, RecordSource &buffer, bool hasChestLead, bool allLeads);
    void FilterRow(MFilterFFT &filter, std::vector<double> &row);

    int n_ = 0;
    std::vector<double> times_;
    std::array<std::vector<double>, kLeadCount> channels_;
    double axis_ = 0;
    std::vector<QRSData> complexes_;
    double meanRate_ = 0, minRate_ = 0, maxRate_ = 0;
    ArrayApproximator approximator_;
    MFilterFFT qrsBandPass_;
    MFilterFFT lowPass_;
    std::array<Extremes, 4> extremes_{}; // I, II, III, aVF
    std::vector<double> scratchTimes_;
    // Both filters run over the loaded range's times: their grid is worked out once per range.
    MFilterFFT::BlockGrid rowGrid_;
    bool rowGridCurrent_ = false;
    // A range analysed whole is filtered with its ends joined (see FilterRow); the beat list's
    // windows overlap and keep only their middles, so they are filtered as plain blocks.
    bool joinEnds_ = false;
};
