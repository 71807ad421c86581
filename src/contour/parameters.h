#pragma once
// The 25 measured parameters of contour analysis: their descriptors (caption, key, index), the
// eleven markers they are measured at, and the ParameterVector formed from an analysis state.

#include "foundation/mstring.h"

#include <array>
#include <cstdint>
#include <vector>

// One parameter descriptor; the index equals the position in the table and in the ParameterVector.
struct tCAPAramDesc {
    MString caption;
    MString key;
    int32_t index;
};

constexpr int kParamCount = 25;

enum ParamIndex : int {
    piHeartRate,   // cap_hb
    piHeartRateDev,// cap_hbdev
    piAxis,        // cap_haxis
    piQT,          // cap_T1_Q0
    piQTc,         // cap_QTc
    piRR,          // cap_RR
    piST,          // cap_T1_J
    piPWave,       // cap_P1_P0
    piPQ,          // cap_Q0_P0
    piPQSegment,   // cap_Q0_P1
    piRPeakTime,   // cap_R_Q0
    piQRS,         // cap_J_Q0
    piSTSegment,   // cap_T0_J
    piTWave,       // cap_T1_T0
    piAmplitudeP0, // cap_P0 ... cap_T1: one amplitude per marker, in marker order
};

// Markers in their fixed order on the averaged complex.
enum MarkerId : int { mkP0, mkP, mkP1, mkQ0, mkQ, mkR, mkS, mkJ, mkT0, mkT, mkT1 };
constexpr int kMarkerCount = 11;

// The waves that may truly be absent (no P in atrial fibrillation, a flat T), three markers each.
enum WaveId : int { waveP, waveT };
constexpr int kWaveCount = 2;
// The wave `marker` belongs to, or -1 for the QRS's markers.
int MarkerWave(int marker);
// "P", "T".
const char16_t *WaveName(int wave);

// The ParameterVector entry holding the amplitude at `marker`.
constexpr int AmplitudeParam(int marker) { return static_cast<int>(piAmplitudeP0) + marker; }

// "P0", "P", ... "T1".
const char16_t *MarkerName(int marker);

// The table, built once on first use and read-only afterwards.
const std::array<tCAPAramDesc, kParamCount> &CAParamDescs();
// Index of the descriptor with this key, or -1.
int FindParamKey(const MString &key);

// Window channel numbers used by the report (lead indices).
enum WindowChannel : int {
    wcII = 0, wcIII = 1, wcV = 6, wcI = 7, wcAVR = 8, wcAVL = 9, wcAVF = 10, wcIAt0 = 11,
};
constexpr int kWindowChannelCount = 14;

// What the parameters and the report are formed from: the analyser's state after the averaged
// complex was built (and after the page stored its heart rates and hand-placed markers).
struct ContourState {
    double heartRate = 0;    // mean, beats per minute
    double minHeartRate = 0;
    double maxHeartRate = 0;
    double axis = 0;         // degrees
    std::array<int32_t, kMarkerCount> markerIndex{};
    std::array<double, kMarkerCount> markerTime{};
    // Averaged window per channel; channels not averaged may be empty.
    std::array<std::vector<double>, kWindowChannelCount> window;
    // Waves not found on the complex: their markers hold no position of their own and the parameters
    // that need them are not measured.
    std::array<bool, kWaveCount> absent{};
};

using ParameterVector = std::array<double, kParamCount>;

// Markers are valid when the mean rate is above 0 and the indices of the markers present (those of
// an absent wave are passed over) strictly increase from above 0.
bool MarkersValid(const ContourState &state);
bool MarkerAbsent(const ContourState &state, int marker);

// Whether entry `index` is measured: 0 and 2 always; 1 and 5 when the rate is not 0; the rest with
// valid markers, each only when the waves it is measured on are present.
bool ParameterMeasured(const ContourState &state, int index);
// The entries measured; the others are 0, which the rules read as not measured.
ParameterVector FormParameterVector(const ContourState &state);

// Window channel `channel` at `index`; 0 when the channel holds no such sample.
double WindowValue(const ContourState &state, int channel, int32_t index);
