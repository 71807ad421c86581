/*
 * Builds the parameter descriptors and marker names, and derives the ParameterVector from a
 * ContourState. FormParameterVector first fills the rate and axis entries. Only when MarkersValid
 * holds does it add the intervals from markerTime and the amplitudes from channel wcIAt0 at
 * markerIndex. It then zeroes every entry that ParameterMeasured rejects, so a wave flagged in
 * `absent` leaves its intervals and amplitudes at 0. MarkerWave ties P0–P1 and T0–T1 to their
 * wave, and both validity and measurement read it.
 */
#include "contour/parameters.h"

#include <cmath>

namespace {
struct DescText {
    const char16_t *caption;
    const char16_t *key;
};

// Captions are shown and matched byte for byte: rows 5 and 6 end in the Latin c, the others in the
// Cyrillic с, and row 7 is written with the Cyrillic Р.
constexpr DescText kDescTexts[kParamCount] = {
    {u"<ЧСС>, уд./минуту", u"cap_hb"},
    {u"ЧСС(макс-мин)/<ЧСС>", u"cap_hbdev"},
    {u"ЭОС, °", u"cap_haxis"},
    {u"Интервал QT (T1-Q0), с", u"cap_T1_Q0"},
    {u"Интервал QTc (QT/sqrt(RR)), с", u"cap_QTc"},
    {u"Интервал RR, c", u"cap_RR"},
    {u"Интервал ST (T1-J), c", u"cap_T1_J"},
    {u"Зубец Р (Р1-Р0),с", u"cap_P1_P0"},
    {u"Интервал PQ (Q0-P0),с", u"cap_Q0_P0"},
    {u"Сегмент PQ (Q0-P1),с", u"cap_Q0_P1"},
    {u"Время ВЖ отклон. (R-Q0),с", u"cap_R_Q0"},
    {u"QRS комплекс (J-Q0),с", u"cap_J_Q0"},
    {u"Сегмент ST (T0-J),с", u"cap_T0_J"},
    {u"Зубец T (T1-T0),с", u"cap_T1_T0"},
    {u"Потенциал P0,мВ", u"cap_P0"},
    {u"Потенциал P,мВ", u"cap_P"},
    {u"Потенциал P1,мВ", u"cap_P1"},
    {u"Потенциал Q0,мВ", u"cap_Q0"},
    {u"Потенциал Q,мВ", u"cap_Q"},
    {u"Потенциал R,мВ", u"cap_R"},
    {u"Потенциал S,мВ", u"cap_S"},
    {u"Потенциал J,мВ", u"cap_J"},
    {u"Потенциал T0,мВ", u"cap_T0"},
    {u"Потенциал T,мВ", u"cap_T"},
    {u"Потенциал T1,мВ", u"cap_T1"},
};

// Indexed by MarkerId, so this order must follow the enum.
constexpr const char16_t *kMarkerNames[kMarkerCount] = {u"P0", u"P", u"P1", u"Q0", u"Q", u"R",
                                                         u"S",  u"J", u"T0", u"T", u"T1"};
} // namespace

int MarkerWave(int marker)
{
    // Relies on the enum order: P0..P1 are 0–2 and T0..T1 are 8–10, while Q0 through J give -1.
    return marker >= mkP0 && marker <= mkP1 ? waveP : marker >= mkT0 && marker <= mkT1 ? waveT : -1;
}

const char16_t *WaveName(int wave) { return wave == waveP ? u"P" : wave == waveT ? u"T" : u""; }

const char16_t *MarkerName(int marker)
{
    // A marker outside 0..10 gives an empty name instead of reading past the table.
    return marker >= 0 && marker < kMarkerCount ? kMarkerNames[marker] : u"";
}

const std::array<tCAPAramDesc, kParamCount> &CAParamDescs()
{
    // Function-local static: C++ runs this initialiser once, on first call, even with concurrent
    // callers. Row i of kDescTexts becomes the descriptor with index i, so the rows must stay in
    // ParamIndex order.
    static const std::array<tCAPAramDesc, kParamCount> table = [] {
        std::array<tCAPAramDesc, kParamCount> t;
        for (int i = 0; i < kParamCount; ++i)
            t[static_cast<size_t>(i)] = {MString(kDescTexts[i].caption), MString(kDescTexts[i].key), i};
        return t;
    }();
    return table;
}

int FindParamKey(const MString &key)
{
    // Linear search over the 25 rows, comparing whole keys; the first match wins.
    for (const tCAPAramDesc &d : CAParamDescs()) {
        if (d.key == key)
            return d.index;
    }
    return -1;
}

bool MarkerAbsent(const ContourState &state, int marker)
{
    const int wave = MarkerWave(marker);
    // QRS markers (wave -1) are never absent.
    return wave >= 0 && state.absent[static_cast<size_t>(wave)];
}

bool MarkersValid(const ContourState &state)
{
    if (!(state.heartRate > 0))
        return false;
    // Starting from 0 with a strict comparison means the first present marker must lie above index
    // 0. With P absent, Q0 is compared against 0.
    int32_t previous = 0;
    for (int k = 0; k < kMarkerCount; ++k) {
        if (MarkerAbsent(state, k))
            continue;
        const int32_t index = state.markerIndex[static_cast<size_t>(k)];
        // Equal neighbouring indices also fail.
        if (index <= previous)
            return false;
        previous = index;
    }
    return true;
}

bool ParameterMeasured(const ContourState &s, int index)
{
    // Rate and axis count as measured even when the rate is 0.
    if (index == piHeartRate || index == piAxis)
        return true;
    if (index == piHeartRateDev || index == piRR)
        return s.heartRate != 0;
    if (index < 0 || index >= kParamCount || !MarkersValid(s))
        return false;
    // An amplitude entry maps back to its marker: entry 20 (cap_S) minus piAmplitudeP0 (14) gives
    // marker 6, S. QRS amplitudes are measured whenever the markers are valid.
    if (index >= piAmplitudeP0)
        return !MarkerAbsent(s, index - piAmplitudeP0);
    switch (index) {
    case piQT:
    case piQTc:
    case piST:
    case piSTSegment:
    case piTWave:
        // Each of these intervals uses T0 or T1. The PQ group below uses P0 or P1, and the default
        // entries touch only QRS markers.
        return !s.absent[waveT];
    case piPWave:
    case piPQ:
    case piPQSegment:
        return !s.absent[waveP];
    default:
        return true;
    }
}

double WindowValue(const ContourState &state, int channel, int32_t index)
{
    if (channel < 0 || channel >= kWindowChannelCount || index < 0)
        return 0;
    const std::vector<double> &values = state.window[static_cast<size_t>(channel)];
    // An index past the channel's end reads 0, and so does any index of an empty (not averaged)
    // channel.
    return static_cast<size_t>(index) < values.size() ? values[static_cast<size_t>(index)] : 0;
}

ParameterVector FormParameterVector(const ContourState &s)
{
    ParameterVector v{};
    v[piHeartRate] = s.heartRate;
    v[piAxis] = s.axis;
    if (s.heartRate != 0) {
        // Relative spread of the rate: 60 to 90 around a mean of 75 gives 30/75 = 0.4. RR follows
        // from the mean rate: 75 bpm gives 0.8 s.
        v[piHeartRateDev] = (s.maxHeartRate - s.minHeartRate) / s.heartRate;
        v[piRR] = 60.0 / s.heartRate;
    }
    // Invalid markers leave every interval and amplitude at the 0 of the value-initialised vector.
    if (!MarkersValid(s))
        return v;
    auto t = [&](MarkerId m) { return s.markerTime[m]; };
    v[piQT] = t(mkT1) - t(mkQ0);
    // MarkersValid implies heartRate > 0, so RR is positive here. For example, QT 0.4 s at RR 0.8
    // s gives 0.4/sqrt(0.8) ≈ 0.447.
    v[piQTc] = v[piQT] / std::sqrt(v[piRR]);
    v[piST] = t(mkT1) - t(mkJ);
    v[piPWave] = t(mkP1) - t(mkP0);
    v[piPQ] = t(mkQ0) - t(mkP0);
    v[piPQSegment] = t(mkQ0) - t(mkP1);
    v[piRPeakTime] = t(mkR) - t(mkQ0);
    v[piQRS] = t(mkJ) - t(mkQ0);
    v[piSTSegment] = t(mkT0) - t(mkJ);
    v[piTWave] = t(mkT1) - t(mkT0);
    for (int k = 0; k < kMarkerCount; ++k)
        v[static_cast<size_t>(AmplitudeParam(k))] = WindowValue(s, wcIAt0, s.markerIndex[static_cast<size_t>(k)]);
    // This pass is what removes the intervals and amplitudes of an absent P or T.
    for (int i = 0; i < kParamCount; ++i) {
        if (!ParameterMeasured(s, i))
            v[static_cast<size_t>(i)] = 0;
    }
    return v;
}
