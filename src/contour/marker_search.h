#pragma once
// The searches that place the eleven markers on an averaged P-QRS-T period. The QRS is read on the
// averaged lead along the electrical axis ("I @ 0°", mV) and the frontal plane's slope; P and T on
// lead II, where P is largest and where QT is conventionally measured, and on the axis lead where
// lead II shows none. Each lead is read with smoothed slopes: a narrow one for the QRS and broader
// ones for P and for the longer T, each the derivative of a Gaussian whose width is set in seconds,
// so the searches see the same waves at any sampling rate. This follows the wavelet delineator of
// Martínez et al. (IEEE Trans. Biomed. Eng. 51(4):570-581, 2004), whose scales are smoothed
// derivatives of this kind:
//
// - a wave's boundaries are found from its outermost steep slope: going outwards from it, the wave
//   begins (or ends) where the slope falls under a fixed fraction of that slope, or where it turns
//   to rise again first;
// - a wave counts only when it stands out from the isoelectric level by a fraction of the QRS's own
//   height and by a few hundredths of a millivolt; a P or T that does not is reported absent.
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
// Widths (standard deviation) of the Gaussians whose derivatives give the slopes, seconds: the QRS's
// narrow one keeps a q or an s wave apart from R; the broader ones follow P and T and quiet noise,
// T's twice P's as T lasts about twice as long, so that its slow end is not cut short.
constexpr double kQrsSlopeWidth = 0.004;
constexpr double kWaveSlopeWidth = 0.010;
constexpr double kTSlopeWidth = 0.020;
// Where the QRS's slopes are looked for, seconds either side of R (half of a very wide QRS).
constexpr double kQrsHalfWidthMax = 0.12;
// A slope of the QRS counts as one of its waves' (a q or an s) when it is at least this fraction of
// its steepest, before and after R alike.
constexpr double kQrsSignificant = 0.06;
// Fractions of the outermost QRS slope under which the QRS has begun or ended (the delineator's
// pair: the end's is larger because the ST segment may slope into T).
constexpr double kQrsOnsetFraction = 0.05;
constexpr double kQrsEndFraction = 0.06;
// A QRS boundary's slope is never taken under this many QRS heights per second (1 % of the height
// in 5 ms): the noise left after averaging a few beats would carry it out past the QRS's corner.
constexpr double kQrsQuietRate = 2.0;
// R's own steep slopes lie within this span of its peak, seconds.
constexpr double kRSlopeReach = 0.06;
// A wave of the QRS that follows within this span after the slope has settled still belongs to it.
constexpr double kQrsGap = 0.016;
// A QRS lower than this from its lowest to its highest point is flat: no marker is placed on it, mV.
constexpr double kMinQrsHeight = 0.1;
// P and T stand out from the isoelectric level by at least this fraction of the QRS height and this
// many mV; lower ones are absent.
constexpr double kMinWaveFraction = 0.01;
constexpr double kMinWaveHeight = 0.02;
// The P peak is looked for from this long before the QRS onset to kPGap before it, seconds.
constexpr double kPSearchBefore = 0.30;
constexpr double kPGap = 0.02;
// Steepest slopes of P and T are looked for within these spans of their peaks, seconds.
constexpr double kPFlank = 0.10;
constexpr double kTFlank = 0.25;
// A search for a wave's end stops where the slope turns to rise again only once it is under this
// fraction of the steepest: a turn higher up is noise on the flank.
constexpr double kTurnBelow = 0.5;
// Fractions of P's and T's steepest slope under which they have begun or ended (the delineator's).
constexpr double kPOnsetFraction = 0.5;
constexpr double kPEndFraction = 0.5;
constexpr double kTOnsetFraction = 0.5;
constexpr double kTEndFraction = 0.4;
// The T peak is looked for from this long after the QRS end until kTSearchUntil after it, seconds;
// the gap keeps a sloping ST segment's start out of the search.
constexpr double kTSearchAfterJ = 0.04;
constexpr double kTSearchUntil = 0.5;
// The isoelectric level is the mean over this span before the QRS onset, seconds.
constexpr double kLevelSpan = 0.02;

// One averaged period and its slopes, all of the same length.
struct Trace {
    std::span<const double> x;     // averaged lead along the axis, mV
    std::span<const double> slope; // its narrow slope, mV/s
    std::span<const double> broad; // its broad slope (P's width), mV/s
    // The magnitude of the frontal plane's narrow slope (leads I and aVF together) between each sample
    // and the next, mV/s; the QRS's boundaries read it when it is given, so a deflection that one
    // lead sees edge-on still counts.
    std::span<const double> spatial;
    double step = 0;               // seconds per sample
    // Its slope at T's width, mV/s; `broad` stands in for it when it is empty.
    std::span<const double> wide;

    int Size() const { return static_cast<int>(x.size()); }
    // A span of time in whole samples, at least one.
    int Samples(double seconds) const;
};

// The slope of `values` in units per second: the derivative of a Gaussian of standard deviation
// `width` seconds sampled over +-3 widths (a plain difference when a sample is wider than that),
// the ends held at their first and last value; `out` is resized. A straight line comes out as its
// exact slope. With `shift` 0.5 each slope is the one between a sample and the next.
void SmoothedSlope(std::span<const double> values, double step, double width, std::vector<double> &out,
                   double shift = 0);

// The highest point in [from, to], when it lies inside the range and the QRS around it is not flat.
std::optional<int> FindRPeak(const Trace &trace, int from, int to);
// The QRS's boundaries around R, Q0 and J: from R's steepest slope on that side outwards to where
// the narrow slope falls under kQrsOnsetFraction (kQrsEndFraction) of the steepest point of the
// wave it is on, unless within kQrsGap it rises again to kQrsSignificant of R's slope: a q or an s
// wave, which is followed in the same way.
std::optional<int> FindQrsOnset(const Trace &trace, int r);
std::optional<int> FindQrsEnd(const Trace &trace, int r);
// The lowest point in [from, to] (Q between onset and R, S between R and J).
std::optional<int> LowestBetween(const Trace &trace, int from, int to);
// The isoelectric level: the mean over kLevelSpan ending at the QRS onset.
double IsoelectricLevel(const Trace &trace, int onset);
// The point in [from, to] farthest from the isoelectric level in either direction (an inverted T
// is a T), when it stands out by at least `minHeight` and is not the range's edge.
std::optional<int> FindWavePeak(const Trace &trace, double level, int from, int to, double minHeight);
// A P or T wave whose peak lies in [from, to] and whose ends lie in [lo, hi]. From its steepest
// slope within `flank` seconds before its peak (and not before `from`), back to where the broad slope falls under
// `onsetFraction` of it (or, well under it, turns to rise again): the onset; likewise after the
// peak with `endFraction`: the end. Nothing when the wave is lower than `minHeight` mV (absent) or
// does not settle inside [lo, hi].
struct WaveRule {
    double onsetFraction, endFraction;
    double flank;     // seconds
    double minHeight; // mV
};
struct Wave {
    int onset, peak, end;
};
std::optional<Wave> FindWave(const Trace &trace, double level, int from, int to, const WaveRule &rule, int lo, int hi);
// T, upright or inverted: its end follows the later of its steepest rise and fall in [from, to]
// (or the larger, when the other is under half of it), its peak is the extreme before that flank,
// and its onset is found as for FindWave.
std::optional<Wave> FindTWave(const Trace &trace, double level, int from, int to, const WaveRule &rule, int lo,
                              int hi);

// All eleven searches in order P0, P, P1, Q0, Q, R, S, J, T0, T, T1; R is looked for in [rFrom, rTo].
// R and the QRS on `trace`, or on `qrs` when it is given (the median beat, which one beat unlike the
// others does not move); P and T on `waves` (lead II) when it is given, each on `trace` where `waves`
// shows none.
using Found = std::array<std::optional<int>, 11>;
Found PlaceMarkers(const Trace &trace, int rFrom, int rTo, const Trace *waves = nullptr,
                   const Trace *qrs = nullptr);

} // namespace markersearch
