#pragma once
// QRS detector for arrhythmias, after
//   J. Pan, W. J. Tompkins, "A real-time QRS detection algorithm", IEEE Trans. Biomed. Eng.
//   32(3):230-236, 1985, and
//   P. S. Hamilton, W. J. Tompkins, "Quantitative investigation of QRS detection rules using the
//   MIT/BIH arrhythmia database", IEEE Trans. Biomed. Eng. 33(12):1157-1165, 1986.
// Each lead is band-passed (5-18 Hz, zero phase, so baseline wander and most muscle noise fall
// away) and differentiated; the length of the leads' slope vector, which counts a beat whatever
// its polarity in any lead, is integrated over a 150 ms window (unsquared, unlike the papers, so
// a low wide beat keeps its share). Peaks of that energy
// that are the largest within 200 ms (the refractory period) are candidates. A candidate above
// the adaptive threshold, 0.3125 of the way from the noise level to the QRS level (medians of the
// last eight of each), is a beat; one within 360 ms of the last beat whose steepest slope is under half of that
// beat's is a T wave. When no beat comes for 1.66 mean intervals, the largest candidate above
// half the threshold since the last beat is taken (search-back). Works at the signal's own rate.

#include <vector>

class PreciseQrsDetector {
public:
    // Lowest sampling rate the band-pass can be built for, Hz.
    static constexpr double kLowestRate = 50;

    // Sample indices of the R peaks of `count` samples of each lead at `rate` Hz, in order; none
    // for a rate below kLowestRate, fewer than a second of samples, or a flat signal.
    std::vector<int> Detect(const std::vector<const double *> &leads, int count, double rate);

private:
    struct Candidate {
        int index;    // peak of the integrated energy
        double level; // its height
        double slope; // steepest slope around it (root of the summed squared slopes)
    };
    void BuildFeatures(const std::vector<const double *> &leads, int count, double rate);
    void FindCandidates(int count, double rate);
    std::vector<int> Decide(int count, double rate);
    int PeakOf(int index, int count, double rate) const;

    std::vector<double> band_;   // summed absolute band-passed value of the leads
    std::vector<double> energy_; // summed squared slopes, then integrated
    std::vector<double> work_;
    std::vector<Candidate> candidates_;
};
