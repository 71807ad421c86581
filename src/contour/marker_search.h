#pragma once
// The searches that place the eleven markers on an averaged P-QRS-T period. They read the averaged
// lead along the electrical axis ("I @ 0°", mV) and its slope; the QRS onset and end also read the
// spatial slope of the frontal plane (leads I and aVF together), so a deflection that one lead sees
// edge-on still counts, as is usual for multi-lead wave boundaries. Every threshold is a fraction of
// the QRS's own height or slope, so it means the same on any recording and any gain.
//
// Wave boundaries follow two published rules: the QRS begins and ends where the spatial slope stays
// below a small fraction of its largest value within the QRS; P and T begin and end where the tangent
// at their steepest slope meets the isoelectric level measured on the PQ segment (the tangent method
// for the end of T).
//
// Each search returns the sample it found, or nothing; the caller decides what a marker that was not
// found keeps.

#include <array>
#include <optional>
#include <span>
#include <vector>

namespace markersearch {

// How far from the nominal R position the averaged window's R peak may lie, seconds.
constexpr double kRReach = 0.06;
// Where the steepest slopes of the QRS are looked for, seconds before and after R.
constexpr double kQrsSlopeReach = 0.06;
// Farthest a QRS onset or end may lie from R, seconds (half of a very wide QRS).
constexpr double kQrsHalfWidthMax = 0.12;
// The QRS begins and ends where the spatial slope falls under these fractions of its largest value
// in the QRS and stays under them for kQuietRun. The end's is larger because the ST segment may
// slope into T. (The pair of the wavelet delineator of Martínez et al., IEEE Trans. Biomed. Eng.
// 51(4):570-581, 2004.)
constexpr double kQrsOnsetSlope = 0.05;
constexpr double kQrsEndSlope = 0.125;
constexpr double kQuietRun = 0.02;
// Before the QRS the level must also have settled: the quiet run may differ from the one before it
// by no more than this fraction of the QRS height.
constexpr double kQrsOnsetSettle = 0.01;
// A QRS lower than this from its lowest to its highest point is flat: no marker is placed on it, mV.
constexpr double kMinQrsHeight = 0.1;
// P and T must stand out from the isoelectric level by this fraction of the QRS height.
constexpr double kMinWaveFraction = 0.02;
// The P peak is looked for up to this long before the QRS onset, seconds.
constexpr double kPSearchBefore = 0.30;
// Steepest slopes of P and T are looked for within these spans of their peaks, seconds.
constexpr double kPFlank = 0.12;
constexpr double kTFlank = 0.25;
// The T peak is looked for from this long after the QRS end until kTSearchUntil after it, seconds;
// the gap keeps a sloping ST segment's start out of the search.
constexpr double kTSearchAfterJ = 0.04;
constexpr double kTSearchUntil = 0.5;

// One averaged period and its slopes, all of the same length.
struct Trace {
    std::span<const double> x;       // averaged lead along the axis, mV
    std::span<const double> slope;   // its slope, mV/s
    std::span<const double> spatial; // magnitude of the frontal plane's slope, mV/s
    double step = 0;                 // seconds per sample

    int Size() const { return static_cast<int>(x.size()); }
    // A span of time in whole samples, at least one.
    int Samples(double seconds) const;
};

// The slope of `values` in units per second by central differences over about 4 ms each side (one
// sample at the usual step), one-sided at the ends; `out` is resized.
void Slope(std::span<const double> values, double step, std::vector<double> &out);
// The magnitude of the frontal plane's slope from leads I and aVF: I points along 0° and
// aVF · 2/√3 along +90°, so the two make a right-angled pair.
void SpatialSlope(std::span<const double> leadI, std::span<const double> leadAVF, double step,
                  std::vector<double> &out);

// The highest point in [from, to], when it lies inside the range and the QRS around it is not flat.
std::optional<int> FindRPeak(const Trace &trace, int from, int to);
// The largest spatial slope within kQrsSlopeReach before (or after) R, and where it is.
struct SteepestSlope {
    int at;
    double value;
};
SteepestSlope SteepestBefore(const Trace &trace, int r);
SteepestSlope SteepestAfter(const Trace &trace, int r);
// Back from the QRS's steepest rise to where the spatial slope stays under `threshold` for
// kQuietRun on a settled level: the last quiet sample before the QRS. No further than
// kQrsHalfWidthMax from `r`.
std::optional<int> FindQrsOnset(const Trace &trace, int r, int steepest, double threshold);
// Forward from the QRS's steepest fall to the first sample of a quiet run: the QRS end (J).
std::optional<int> FindQrsEnd(const Trace &trace, int r, int steepest, double threshold);
// The lowest point in [from, to] (Q between onset and R, S between R and J).
std::optional<int> LowestBetween(const Trace &trace, int from, int to);
// The isoelectric level: the mean over the quiet run that ends at the QRS onset.
double IsoelectricLevel(const Trace &trace, int onset);
// The point in [from, to] farthest from the isoelectric level in either direction (an inverted T
// is a T), when it stands out by at least `minHeight`.
std::optional<int> FindWavePeak(const Trace &trace, double level, int from, int to, double minHeight);
// Where the tangent at the steepest slope towards `peak` within [from, peak) meets the isoelectric
// level, kept inside [from, peak - 1]; nothing when it meets it outside the window.
std::optional<int> TangentOnset(const Trace &trace, double level, int peak, int from);
// Where the tangent at the steepest slope back to the level within (peak, to] meets it, kept inside
// [peak + 1, to]; nothing when it meets it outside the window.
std::optional<int> TangentEnd(const Trace &trace, double level, int peak, int to);

// All eleven searches in order P0, P, P1, Q0, Q, R, S, J, T0, T, T1; R is looked for in [rFrom, rTo].
using Found = std::array<std::optional<int>, 11>;
Found PlaceMarkers(const Trace &trace, int rFrom, int rTo);

} // namespace markersearch
