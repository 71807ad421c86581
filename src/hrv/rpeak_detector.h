#pragma once
// R peaks of a stretch of the record, found in overlapping windows of limb leads II and III. Each
// window is read at 2222 samples per second, the lead with the stronger QRS after a 10 ms
// high-pass is scanned against a threshold, and a running R-R estimate, kept between calls, sizes
// the windows and decides which intervals are plausible beats.

#include <functional>
#include <vector>

class RecordSource;

struct RPeakStretch {
    double start = 0; // the stretch actually scanned, after clamping to the record
    double end = 0;
    int accepted = 0;    // intervals accepted
    double sumRR = 0;    // their sum, s
};

class RPeakDetector {
public:
    static constexpr double kSamplesPerSecond = 2222;
    static constexpr double kInitialEstimate = 0.1;
    static constexpr double kShortestStretch = 5;
    // Outside these the estimate would size windows of nothing or of minutes: no interval beyond
    // them is ever accepted anyway.
    static constexpr double kShortestEstimate = 0.1;
    static constexpr double kLongestEstimate = 4;

    // Called for every accepted interval with the time of its closing peak and its rate.
    using IntervalSink = std::function<void(double time, double heartRate)>;

    // Scans [start, start + length] of the record (clamped to one second inside its ends). With
    // restart the running estimate starts again from 0.1 s. Returns the mean heart rate of the
    // accepted intervals, 0 when there are none, their mean lies outside 0.1..4 s, or the stretch
    // is shorter than 5 s (then nothing is scanned). `stretch` receives what was scanned: the end
    // moves out when the windows grow past a short request.
    double Detect(RecordSource &record, double start, double length, bool restart, const IntervalSink &sink,
                  RPeakStretch *stretch = nullptr);

    // The stretch a scan of [start, start + length] covers: clamped to one second inside the
    // record's ends; `end` equals `start` when the record is too short for that.
    static RPeakStretch Bounds(RecordSource &record, double start, double length);

    double Estimate() const { return estimate_; }
    void ResetEstimate() { estimate_ = kInitialEstimate; }

    // One lead's samples prepared in place: smoothed, high-passed, turned upright and cut below 40 %
    // of the peak. Returns the mean of what is left (the lead's level), 0 for fewer than 100 samples.
    static double PrepareLead(double *values, const double *times, int count);

private:
    struct ScanState {
        double lastPeak = 0; // time of the last peak taken as an R peak
        double sumRR = 0;
        int accepted = 0;
    };
    // Returns the time of the last candidate peak of the window, 0 without one.
    double ScanWindow(const double *values, const double *times, int count, double threshold, ScanState &state,
                      const IntervalSink &sink);
    // Reads both leads over [from, from + length] and scans the stronger; false without signal.
    bool ScanWindowAt(RecordSource &record, double from, double length, ScanState &state, const IntervalSink &sink,
                      double &lastCandidate);
    void UpdateEstimate(double interval);

    double estimate_ = kInitialEstimate;
    std::vector<double> valuesII_, timesII_, valuesIII_, timesIII_;
};
