/*
 * Tests the parameter table and the parameter vector built from a contour state. One test pins
 * each descriptor's key, caption and index, along with the look-alike letters in the captions. The
 * others start from ValidState, change one thing, and check which FormParameterVector entries are
 * filled and which stay 0, and how MarkersValid and ParameterMeasured judge the state. Intervals
 * are differences of marker times, and amplitudes are read from the averaged channel at the marker
 * indices.
 */
#include "contour/parameters.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(ParamDescs, CaptionsKeysAndIndicesAreExact)
{
    const struct {
        const char *key;
        const char *captionUtf8;
    } expected[kParamCount] = {
        {"cap_hb", "<ЧСС>, уд./минуту"},
        {"cap_hbdev", "ЧСС(макс-мин)/<ЧСС>"},
        {"cap_haxis", "ЭОС, °"},
        {"cap_T1_Q0", "Интервал QT (T1-Q0), с"},
        {"cap_QTc", "Интервал QTc (QT/sqrt(RR)), с"},
        {"cap_RR", "Интервал RR, c"},
        {"cap_T1_J", "Интервал ST (T1-J), c"},
        {"cap_P1_P0", "Зубец Р (Р1-Р0),с"},
        {"cap_Q0_P0", "Интервал PQ (Q0-P0),с"},
        {"cap_Q0_P1", "Сегмент PQ (Q0-P1),с"},
        {"cap_R_Q0", "Время ВЖ отклон. (R-Q0),с"},
        {"cap_J_Q0", "QRS комплекс (J-Q0),с"},
        {"cap_T0_J", "Сегмент ST (T0-J),с"},
        {"cap_T1_T0", "Зубец T (T1-T0),с"},
        {"cap_P0", "Потенциал P0,мВ"},
        {"cap_P", "Потенциал P,мВ"},
        {"cap_P1", "Потенциал P1,мВ"},
        {"cap_Q0", "Потенциал Q0,мВ"},
        {"cap_Q", "Потенциал Q,мВ"},
        {"cap_R", "Потенциал R,мВ"},
        {"cap_S", "Потенциал S,мВ"},
        {"cap_J", "Потенциал J,мВ"},
        {"cap_T0", "Потенциал T0,мВ"},
        {"cap_T", "Потенциал T,мВ"},
        {"cap_T1", "Потенциал T1,мВ"},
    };
    const auto &descs = CAParamDescs();
    // Every slot's index, key and caption are checked, and FindParamKey must map each key back to
    // its own index; a key with an extra leading letter finds nothing (-1).
    for (int i = 0; i < kParamCount; ++i) {
        const tCAPAramDesc &d = descs[static_cast<size_t>(i)];
        EXPECT_EQ(d.index, i);
        EXPECT_EQ(d.key.ToUtf8(), expected[i].key);
        EXPECT_EQ(d.caption.ToUtf8(), expected[i].captionUtf8) << i;
        EXPECT_EQ(FindParamKey(d.key), i);
    }
    EXPECT_EQ(FindParamKey(MString(u"vcap_hb")), -1);

    // The look-alike letters are what a reader cannot see: check them by code.
    const auto lastUnit = [&](int i) { const MString &c = descs[static_cast<size_t>(i)].caption; return c[c.Length() - 1]; };
    // For the entries from piQT through piTWave, the last caption letter is the unit: RR and ST
    // end in the Latin c, all others in the Cyrillic U+0441, and the two print alike.
    for (int i = piQT; i <= piTWave; ++i)
        EXPECT_EQ(lastUnit(i), (i == piRR || i == piST) ? u'c' : u'\u0441') << i;
    const MString &pWave = descs[piPWave].caption;
    int cyrillicEr = 0;
    // The P-wave caption must hold no Latin P; its three capital Er letters are all U+0420.
    for (char16_t c : pWave.View()) {
        EXPECT_NE(c, u'P');
        cyrillicEr += c == u'\u0420';
    }
    EXPECT_EQ(cyrillicEr, 3);
}

// A state with plausible valid markers on a 500 Hz window.
ContourState ValidState()
{
    ContourState s;
    s.heartRate = 75;
    s.minHeartRate = 70;
    s.maxHeartRate = 82;
    s.axis = 45;
    // The marker indices rise strictly from 20, and at 500 Hz one index step is 0.002 s, so
    // markerTime is index * 0.002 (P0 at 0.04 s, T1 at 0.52 s).
    const int32_t idx[kMarkerCount] = {20, 40, 60, 80, 90, 100, 110, 125, 180, 220, 260};
    for (int k = 0; k < kMarkerCount; ++k) {
        s.markerIndex[static_cast<size_t>(k)] = idx[k];
        s.markerTime[static_cast<size_t>(k)] = idx[k] * 0.002;
    }
    // Each window channel is a ramp of 0.001 per sample, so the amplitude at marker index k reads
    // 0.001 * k; R at index 100 gives 0.1.
    for (auto &channel : s.window) {
        channel.resize(400);
        for (size_t j = 0; j < channel.size(); ++j)
            channel[j] = 0.001 * static_cast<double>(j);
    }
    return s;
}

TEST(ParameterVector, ValidMarkersFillEveryEntry)
{
    const ContourState s = ValidState();
    ASSERT_TRUE(MarkersValid(s));
    const ParameterVector v = FormParameterVector(s);
    EXPECT_EQ(v[piHeartRate], 75);
    // The deviation is (max - min) / mean rate, here (82 - 70) / 75 = 0.16, and RR is 60 / 75 =
    // 0.8 s.
    EXPECT_DOUBLE_EQ(v[piHeartRateDev], 12.0 / 75);
    EXPECT_EQ(v[piAxis], 45);
    EXPECT_DOUBLE_EQ(v[piRR], 0.8);
    EXPECT_DOUBLE_EQ(v[piQT], (260 - 80) * 0.002);
    // QT is (260 - 80) * 0.002 = 0.36 s, so QTc is 0.36 / sqrt(0.8), about 0.402 s.
    EXPECT_DOUBLE_EQ(v[piQTc], v[piQT] / std::sqrt(0.8));
    EXPECT_DOUBLE_EQ(v[piST], (260 - 125) * 0.002);
    EXPECT_DOUBLE_EQ(v[piPWave], (60 - 20) * 0.002);
    EXPECT_DOUBLE_EQ(v[piPQ], (80 - 20) * 0.002);
    EXPECT_DOUBLE_EQ(v[piPQSegment], (80 - 60) * 0.002);
    EXPECT_DOUBLE_EQ(v[piRPeakTime], (100 - 80) * 0.002);
    EXPECT_DOUBLE_EQ(v[piQRS], (125 - 80) * 0.002);
    EXPECT_DOUBLE_EQ(v[piSTSegment], (180 - 125) * 0.002);
    EXPECT_DOUBLE_EQ(v[piTWave], (260 - 180) * 0.002);
    // Amplitudes come from the averaged "I @ 0°" channel at the marker indices.
    for (int k = 0; k < kMarkerCount; ++k)
        EXPECT_DOUBLE_EQ(v[static_cast<size_t>(AmplitudeParam(k))], 0.001 * s.markerIndex[static_cast<size_t>(k)]);
}

TEST(ParameterVector, InvalidMarkersLeaveIntervalsAndAmplitudesZero)
{
    struct Case {
        const char *what;
        void (*change)(ContourState &);
        bool rateEntries;
    };
    // rateEntries says whether RR and the rate deviation are still filled; only a zero mean rate
    // empties them, and a negative rate still gives nonzero values.
    const Case cases[] = {
        {"first marker at 0", [](ContourState &s) { s.markerIndex[mkP0] = 0; }, true},
        {"two markers equal", [](ContourState &s) { s.markerIndex[mkS] = s.markerIndex[mkR]; }, true},
        {"order reversed", [](ContourState &s) { std::swap(s.markerIndex[mkT0], s.markerIndex[mkT]); }, true},
        {"collapsed markers", [](ContourState &s) { s.markerIndex.fill(0); }, true},
        {"mean rate 0", [](ContourState &s) { s.heartRate = 0; }, false},
        {"negative mean rate", [](ContourState &s) { s.heartRate = -10; }, true},
    };
    for (const Case &c : cases) {
        ContourState s = ValidState();
        c.change(s);
        EXPECT_FALSE(MarkersValid(s)) << c.what;
        const ParameterVector v = FormParameterVector(s);
        // The axis does not depend on the markers, so it is kept in every case.
        EXPECT_EQ(v[piAxis], 45) << c.what;
        EXPECT_EQ(v[piRR] != 0, c.rateEntries) << c.what;
        EXPECT_EQ(v[piHeartRateDev] != 0, c.rateEntries) << c.what;
        // When the markers are invalid, every interval and amplitude entry from piQT on, other
        // than RR, must be 0.
        for (int i = piQT; i < kParamCount; ++i) {
            if (i != piRR) {
                EXPECT_EQ(v[static_cast<size_t>(i)], 0) << c.what << " entry " << i;
            }
        }
    }
}

TEST(ParameterVector, AbsentWaveLeavesOnlyItsOwnParametersUnmeasured)
{
    // The absent wave's markers sit on the QRS onset (P) or end (T), as the searches leave them.
    const int pOnly[] = {piPWave, piPQ, piPQSegment, AmplitudeParam(mkP0), AmplitudeParam(mkP), AmplitudeParam(mkP1)};
    const int tOnly[] = {piQT, piQTc, piST, piSTSegment, piTWave, AmplitudeParam(mkT0), AmplitudeParam(mkT),
                         AmplitudeParam(mkT1)};
    struct Case {
        const char *what;
        bool p, t; // absent
    };
    for (const Case &c : {Case{"no P (atrial fibrillation)", true, false}, Case{"a flat T", false, true},
                          Case{"neither P nor T", true, true}}) {
        ContourState s = ValidState();
        s.absent = {c.p, c.t};
        // The absent wave's markers are collapsed onto Q0 or J, which breaks strict order, yet
        // MarkersValid must still accept the state while the absent flag is set.
        for (int k : {mkP0, mkP, mkP1}) {
            if (c.p)
                s.markerIndex[static_cast<size_t>(k)] = s.markerIndex[mkQ0];
        }
        for (int k : {mkT0, mkT, mkT1}) {
            if (c.t)
                s.markerIndex[static_cast<size_t>(k)] = s.markerIndex[mkJ];
        }
        EXPECT_TRUE(MarkersValid(s)) << c.what;
        const ParameterVector full = FormParameterVector(ValidState()), v = FormParameterVector(s);
        for (int i = 0; i < kParamCount; ++i) {
            const bool needsP = std::find(std::begin(pOnly), std::end(pOnly), i) != std::end(pOnly);
            const bool needsT = std::find(std::begin(tOnly), std::end(tOnly), i) != std::end(tOnly);
            const bool measured = !(needsP && c.p) && !(needsT && c.t);
            EXPECT_EQ(ParameterMeasured(s, i), measured) << c.what << " entry " << i;
            // Entries that need neither wave must match the unchanged state exactly, and
            // unmeasured entries must read 0.
            if (measured && !needsP && !needsT) {
                EXPECT_EQ(v[static_cast<size_t>(i)], full[static_cast<size_t>(i)]) << c.what << " entry " << i;
            } else if (!measured) {
                EXPECT_EQ(v[static_cast<size_t>(i)], 0) << c.what << " entry " << i;
            }
        }
        // The QRS's own markers still have to be in order.
        s.markerIndex[mkJ] = s.markerIndex[mkS];
        EXPECT_FALSE(MarkersValid(s)) << c.what;
    }
}

TEST(ParameterVector, MarkerBeyondTheWindowReadsZeroAmplitude)
{
    ContourState s = ValidState();
    // An index past the 400-sample window still counts as in order, so the markers stay valid, but
    // its amplitude reads 0.
    s.markerIndex[mkT1] = 5000; // dragged far beyond the window
    ASSERT_TRUE(MarkersValid(s));
    const ParameterVector v = FormParameterVector(s);
    EXPECT_EQ(v[static_cast<size_t>(AmplitudeParam(mkT1))], 0);
    // With the I-at-0° channel emptied there is no sample to read, so even R gives amplitude 0.
    s.window[wcIAt0].clear();
    EXPECT_EQ(FormParameterVector(s)[static_cast<size_t>(AmplitudeParam(mkR))], 0);
}

} // namespace
