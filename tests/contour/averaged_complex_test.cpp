#include "contour/averaged_complex.h"
#include "contour/diagnose_report.h"
#include "contour/rtf_text.h"
#include "signal/contouranalyzer.h"
#include "tests/contour/function_source.h"
#include "tests/signal/synthetic_ecg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

namespace {

FunctionSource EcgSource(const SyntheticEcg &ecg, double seconds)
{
    FunctionSource source(0, seconds);
    source.Set(LeadII, [ecg](double t) { return ecg.LeadII(t); });
    source.Set(LeadIII, [ecg](double t) { return ecg.LeadIII(t); });
    return source;
}

SyntheticEcg Beats(double perMinute, double amplitude = 1.0)
{
    SyntheticEcg ecg;
    ecg.amplitude = amplitude;
    ecg.beats = SyntheticEcg::Regular(0.5, 11.5, perMinute);
    return ecg;
}

TEST(BuildComplex, NeedsAHundredSamples)
{
    FunctionSource source(0, 100);
    source.Set(LeadII, [](double t) { return std::sin(t); });
    source.Set(LeadIII, [](double) { return 0.0; });
    for (const auto &[end, samples, built] : {std::tuple{24.75, 99, false}, std::tuple{25.0, 100, true}}) {
        ContourAnalyzer analyzer;
        ASSERT_EQ(analyzer.AnalyseRange(0, end, 0.25, source), samples);
        AveragedComplex complex;
        EXPECT_EQ(complex.BuildComplex(analyzer, 60), built) << samples;
        EXPECT_EQ(complex.WindowCount() > 0, built) << samples;
    }
}

TEST(BuildComplex, NoRateNoComplex)
{
    FunctionSource flat(0, 10);
    flat.Set(LeadII, [](double) { return 0.0; });
    flat.Set(LeadIII, [](double) { return 0.0; });
    ContourAnalyzer analyzer;
    ASSERT_GT(analyzer.AnalyseRange(1, 9, 0.004, flat), 1000);
    AveragedComplex complex;
    EXPECT_FALSE(complex.BuildComplex(analyzer, 0)) << "no complexes, so no heart rate";
    EXPECT_EQ(complex.WindowCount(), 0);
    EXPECT_FALSE(complex.BuildComplex(analyzer, 0.5f)) << "a rate below 1 means: average";
}

TEST(BuildComplex, FixedRateTakesTheFirstPeriodAsItIs)
{
    FunctionSource source = EcgSource(Beats(70), 12);
    struct Case {
        double from, to;
        float rate;
    };
    // 70 per minute on an 8-s fragment, and 20 per minute (3 s) on a 2-s fragment: the window then
    // spans the whole fragment.
    for (const Case &c : {Case{1, 9, 70}, Case{3, 5, 20}}) {
        ContourAnalyzer analyzer;
        const int n = analyzer.AnalyseRange(c.from, c.to, 0.004, source);
        ASSERT_GT(n, 400);
        ASSERT_GE(analyzer.Complexes().size(), 2u) << "complexes are there, yet not averaged";
        AveragedComplex complex;
        ASSERT_TRUE(complex.BuildComplex(analyzer, c.rate));
        const double duration = c.to - c.from;
        const double w = duration / n;
        const int m = complex.WindowCount();
        EXPECT_NEAR(m, std::min(60.0 / c.rate, duration) / w, 1.0);
        EXPECT_LE(m, n);
        EXPECT_EQ(complex.HeartRateUsed(), c.rate);
        for (int lead : {LeadII, LeadI, LeadAVF}) {
            for (int j = 0; j < m; ++j)
                ASSERT_EQ(complex.WindowChannel(lead)[static_cast<size_t>(j)], analyzer.Channel(lead)[static_cast<size_t>(j)])
                    << lead << " at " << j;
        }
        EXPECT_EQ(complex.WindowTimes()[0], 0);
        EXPECT_NEAR(complex.WindowTimes()[static_cast<size_t>(m - 1)], (m - 1) * w, 1e-9);
    }
}

TEST(BuildComplex, AveragesOnlyTheSamplesInsideTheFragment)
{
    // Lead II is a ramp, so every averaged value says which samples went into it.
    FunctionSource source(0, 10);
    source.Set(LeadII, [](double t) { return 1000 * t; });
    source.Set(LeadIII, [](double) { return 0.0; });
    ContourAnalyzer analyzer;
    ASSERT_EQ(analyzer.AnalyseRange(0, 2, 0.01, source), 200);
    const std::vector<double> &ii = analyzer.Channel(LeadII);
    const auto II = [&](int i) { return ii[static_cast<size_t>(i)]; };

    struct Case {
        int first, second;             // complex indices, 1 s apart: a 100-sample window, R at 45
        std::vector<std::pair<int, double>> expected; // window sample, value
    };
    const Case cases[] = {
        // Near the start: the first complex covers the window only from sample 40 on.
        {5, 150, {{0, II(105)}, {39, II(144)}, {40, (II(0) + II(145)) / 2}, {99, II(59)}}},
        // Near the end: from sample 65 on no complex covers the window, which reads 0 there.
        {180, 190, {{50, (II(185) + II(195)) / 2}, {60, II(195)}, {64, II(199)}, {65, 0}, {99, 0}}},
    };
    for (const Case &c : cases) {
        analyzer.Complexes() = {QRSData{c.first, 0.0, 0, 0}, QRSData{c.second, 1.0, 0, 0}};
        AveragedComplex complex;
        ASSERT_TRUE(complex.BuildComplex(analyzer, 0));
        EXPECT_EQ(complex.HeartRateUsed(), 60);
        ASSERT_EQ(complex.WindowCount(), 100);
        for (const auto &[j, value] : c.expected)
            EXPECT_NEAR(complex.WindowChannel(LeadII)[static_cast<size_t>(j)], value, 1e-9) << c.first << ": " << j;
        EXPECT_GT(complex.ChannelMax(LeadII), 0);
        EXPECT_EQ(complex.ChannelMin(LeadII), 0) << "extremes start at 0";
    }
}

TEST(BuildComplex, ClearsTheRatesTheCallerStores)
{
    FunctionSource source = EcgSource(Beats(70), 12);
    ContourAnalyzer analyzer;
    ASSERT_GT(analyzer.AnalyseRange(1, 9, 0.004, source), 1000);
    AveragedComplex complex;
    complex.SetHeartRates(70, 69, 71);
    ASSERT_TRUE(complex.BuildComplex(analyzer, 0));
    EXPECT_EQ(complex.MeanHeartRate(), 0);
    EXPECT_EQ(complex.MaxHeartRate(), 0);
    EXPECT_NEAR(complex.HeartRateUsed(), 70, 1);
    EXPECT_EQ(FormParameterVector(complex.State())[piRR], 0);
    complex.SetHeartRates(70, 69, 71);
    EXPECT_NEAR(FormParameterVector(complex.State())[piRR], 60.0 / 70, 1e-12);
}

TEST(BuildComplex, ClearBeatGivesItsPeaks)
{
    const SyntheticEcg ecg = Beats(70);
    FunctionSource source = EcgSource(ecg, 12);
    ContourAnalyzer analyzer;
    ASSERT_GT(analyzer.AnalyseRange(1, 9, 0.004, source), 1000);
    AveragedComplex complex;
    ASSERT_TRUE(complex.BuildComplex(analyzer, 0));
    // The window puts R at 45 % of the period; the beat's waves sit at fixed offsets from it. (Without
    // any noise the onset searches, which look for a turn of the slope, may not hit: see the
    // simulator tests for the whole set.)
    const double r = complex.MarkerTime(mkR);
    EXPECT_NEAR(r, 0.45 * 60 / 70, 0.01);
    EXPECT_NEAR(complex.MarkerTime(mkP) - r, -0.16, 0.01);
    EXPECT_NEAR(complex.MarkerTime(mkT) - r, 0.28, 0.01);
    EXPECT_NEAR(complex.AxisCopy(), 60, 5);
    EXPECT_GT(complex.WindowChannel(LeadI0)[static_cast<size_t>(complex.MarkerIndex(mkR))], 0.8);
    const int peaks[] = {mkP, mkQ, mkR, mkS, mkT};
    for (size_t k = 1; k < std::size(peaks); ++k)
        EXPECT_LT(complex.MarkerIndex(peaks[k - 1]), complex.MarkerIndex(peaks[k])) << k;
}

TEST(BuildComplex, LowComplexIsStillMeasured)
{
    // A QRS of 0.24 mV is low voltage, not flat: its markers are placed and valid.
    FunctionSource source = EcgSource(Beats(70, 0.2), 12);
    ContourAnalyzer analyzer;
    ASSERT_GT(analyzer.AnalyseRange(1, 9, 0.004, source), 1000);
    ASSERT_GE(analyzer.Complexes().size(), 5u);
    AveragedComplex complex;
    ASSERT_TRUE(complex.BuildComplex(analyzer, 0));
    complex.SetHeartRates(70, 70, 70);
    EXPECT_TRUE(MarkersValid(complex.State()));
    const ParameterVector v = FormParameterVector(complex.State());
    // R of 0.24 mV, seen along the axis of 60° by "I @ 0°" at 0.9 of its size.
    EXPECT_NEAR(v[static_cast<size_t>(AmplitudeParam(mkR))], 0.9 * 0.24, 0.02);
    EXPECT_NEAR(v[piQRS], 0.08, 0.015);
}

TEST(BuildComplex, OneBeatUnlikeTheOthersDoesNotMoveTheQrsBounds)
{
    // The same beats, then with a wandering baseline and, on one beat, a spike of 1 mV just
    // after its QRS (a movement, a loose electrode): the QRS's bounds are read on the median beat,
    // each beat on its own level, so they stay within one sample of the clean fragment's.
    const SyntheticEcg ecg = Beats(70);
    const double hit = ecg.beats[4] + 0.07; // s
    const auto disturbed = [&](double t, double clean) {
        return clean + 0.3 * std::sin(2 * std::numbers::pi * 0.25 * t) + SyntheticEcg::Bump(t - hit, 0.005);
    };
    FunctionSource plain = EcgSource(ecg, 12);
    FunctionSource moved(0, 12);
    moved.Set(LeadII, [&](double t) { return disturbed(t, ecg.LeadII(t)); });
    moved.Set(LeadIII, [&](double t) { return disturbed(t, ecg.LeadIII(t)); });
    double bounds[2][2] = {};
    for (int k = 0; k < 2; ++k) {
        ContourAnalyzer analyzer;
        ASSERT_GT(analyzer.AnalyseRange(1, 11, 0.004, k == 0 ? plain : moved), 1000);
        AveragedComplex complex;
        ASSERT_TRUE(complex.BuildComplex(analyzer, 0));
        complex.SetHeartRates(70, 70, 70);
        ASSERT_TRUE(MarkersValid(complex.State())) << k;
        bounds[k][0] = complex.MarkerTime(mkQ0) - complex.MarkerTime(mkR);
        bounds[k][1] = complex.MarkerTime(mkJ) - complex.MarkerTime(mkR);
    }
    EXPECT_NEAR(bounds[1][0], bounds[0][0], 0.004 + 1e-9);
    EXPECT_NEAR(bounds[1][1], bounds[0][1], 0.004 + 1e-9);
}

TEST(BuildComplex, FlatComplexLeavesTheMarkersInvalid)
{
    // Nothing in the period stands 0.1 mV above its lowest point: a disconnected lead, a flat line
    // or a whisper of noise. R and Q stay at the window's start, the markers collapse.
    struct Case {
        const char *what;
        std::function<double(double)> lead;
    };
    const Case cases[] = {
        {"flat", [](double) { return 0.0; }},
        {"offset", [](double) { return 0.3; }},
        {"ripple", [](double t) { return 0.03 * std::sin(2 * std::numbers::pi * 7.3 * t); }},
        {"tiny beats", [](double t) { return Beats(70, 0.05).LeadII(t); }},
    };
    for (const Case &c : cases) {
        FunctionSource source(0, 12);
        source.Set(LeadII, c.lead);
        source.Set(LeadIII, [](double) { return 0.0; });
        ContourAnalyzer analyzer;
        ASSERT_GT(analyzer.AnalyseRange(1, 9, 0.004, source), 1000) << c.what;
        AveragedComplex complex;
        ASSERT_TRUE(complex.BuildComplex(analyzer, 70)) << c.what;
        complex.SetHeartRates(70, 70, 70);
        EXPECT_EQ(complex.MarkerIndex(mkR), 0) << c.what;
        EXPECT_EQ(complex.MarkerIndex(mkQ), 0) << c.what;
        EXPECT_EQ(complex.MarkerIndex(mkS), static_cast<int>(0.45 * complex.WindowCount())) << c.what;
        EXPECT_EQ(complex.MarkerTime(mkS), 0) << c.what;
        EXPECT_EQ(complex.MarkerIndex(mkJ), complex.MarkerIndex(mkS)) << "J keeps S: " << c.what;
        EXPECT_EQ(complex.MarkerIndex(mkQ0), 0) << "Q0 keeps Q: " << c.what;
        EXPECT_FALSE(MarkersValid(complex.State())) << c.what;
        const ParameterVector v = FormParameterVector(complex.State());
        EXPECT_EQ(v[piQT], 0) << c.what;
        EXPECT_EQ(v[piHeartRate], 70) << c.what;
        // The report says so instead of naming diagnoses.
        ReportInput input;
        input.state = complex.State();
        for (const ReportSubstitution &sub : ReportSubstitutions(input)) {
            if (sub.word == "diagnosis") {
                EXPECT_EQ(sub.value.rfind(RtfEscapeText(u"Слишком сложная для автоматического анализа форма ЭКГ!"), 0), 0u)
                    << c.what;
            }
        }
    }
}

TEST(MarkerTimesToIndices, FirstSampleAtOrAfterTheTime)
{
    FunctionSource source(0, 10);
    source.Set(LeadII, [](double t) { return t; });
    source.Set(LeadIII, [](double) { return 0.0; });
    ContourAnalyzer analyzer;
    ASSERT_EQ(analyzer.AnalyseRange(0, 2, 0.01, source), 200);
    AveragedComplex complex;
    ASSERT_TRUE(complex.BuildComplex(analyzer, 60));
    const std::vector<double> &t = complex.WindowTimes();
    const int m = complex.WindowCount();
    ASSERT_GT(m, 50);
    struct Case {
        double time;
        int32_t index;
    };
    const Case cases[] = {
        {-1, 0}, {0, 0}, {t[10], 10}, {t[10] + 1e-6, 11}, {t[static_cast<size_t>(m - 1)], m - 1},
        {t[static_cast<size_t>(m - 1)] + 0.001, 7}, // beyond the window: keeps the index it had
        {1e9, 7},
    };
    for (const Case &c : cases) {
        complex.SetMarkerTime(mkT1, t[7]);
        complex.MarkerTimesToIndices();
        ASSERT_EQ(complex.MarkerIndex(mkT1), 7);
        complex.SetMarkerTime(mkT1, c.time);
        complex.MarkerTimesToIndices();
        EXPECT_EQ(complex.MarkerIndex(mkT1), c.index) << c.time;
    }
}

} // namespace
