#pragma once
// The averaged P-QRS-T period of a fragment and its eleven markers. After ContourAnalyzer has loaded
// a fragment and found its complexes, BuildComplex averages the beats into one window per lead (or
// takes the fragment's first period as it is) and places the markers on the averaged "I @ 0°" with
// the searches of marker_search.h, the QRS's on the median of the averaged beats.

#include "contour/parameters.h"
#include "signal/leads.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

class ContourAnalyzer;

class AveragedComplex {
public:
    // Fewer loaded samples than this build nothing.
    static constexpr int kMinSamples = 100;

    // rate < 1: average the analyser's complexes over a window as long as their mean R-R interval;
    // rate >= 1: no averaging, the window is the first samples of the loaded range, one period of
    // `rate` long. Overwrites the analyser's detector rows (QRSDET1, QRSDET2) with the averaged
    // "I @ 0°" and its slope. False, with an empty window, when nothing could be built.
    bool BuildComplex(ContourAnalyzer &analyzer, float rate);

    // Each marker's index becomes the first window sample at or after its time; a marker beyond the
    // last sample keeps its index.
    void MarkerTimesToIndices();

    int WindowCount() const { return m_; }
    const std::vector<double> &WindowTimes() const { return times_; }
    // The window sample at which each averaged beat's detected peak sits.
    int BeatIndex() const { return apex_; }
    const std::vector<double> &WindowChannel(int lead) const { return window_[static_cast<size_t>(lead)]; }

    int32_t MarkerIndex(int marker) const { return markerIndex_[static_cast<size_t>(marker)]; }
    double MarkerTime(int marker) const { return markerTime_[static_cast<size_t>(marker)]; }
    // A marker placed by hand: its wave counts as present again.
    void SetMarkerTime(int marker, double time);
    // Whether P (waveP) or T (waveT) was looked for and not found: its three markers then sit on the
    // QRS onset (P) or end (T).
    bool WaveAbsent(int wave) const { return wave >= 0 && wave < kWaveCount && absent_[static_cast<size_t>(wave)]; }

    double HeartRateUsed() const { return rateUsed_; }
    double AxisCopy() const { return axis_; }
    double ChannelMax(int lead) const { return maxima_[static_cast<size_t>(lead)]; }
    double ChannelMin(int lead) const { return minima_[static_cast<size_t>(lead)]; }

    // The rates the report uses; cleared by BuildComplex, stored again by whoever runs the analysis.
    void SetHeartRates(double mean, double minimum, double maximum);
    double MeanHeartRate() const { return meanRate_; }
    double MinHeartRate() const { return minRate_; }
    double MaxHeartRate() const { return maxRate_; }

    // What the parameters and the report are formed from.
    ContourState State() const;

private:
    void ClearMarkerBlock();
    // Runs the searches on the window and applies their results; R is looked for in [rFrom, rTo].
    // `beats`, when the window is averaged from its complexes, also gives the QRS's median beat.
    // Returns the isoelectric level before the QRS when its onset was found.
    std::optional<double> PlaceMarkers(double step, int rFrom, int rTo, const ContourAnalyzer *beats);

    int m_ = 0;
    int apex_ = 0;
    std::vector<double> times_;
    std::array<std::vector<double>, kLeadCount> window_;
    std::array<int32_t, kMarkerCount> markerIndex_{};
    std::array<double, kMarkerCount> markerTime_{};
    std::array<bool, kWaveCount> absent_{};
    double rateUsed_ = 0;
    double axis_ = 0;
    std::array<double, kLeadCount> maxima_{};
    std::array<double, kLeadCount> minima_{};
    double meanRate_ = 0, minRate_ = 0, maxRate_ = 0;
    std::vector<double> slope_, spatial_; // the searches' working rows, kept for reuse
};
