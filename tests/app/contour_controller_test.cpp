// The contour page's analysis on .cardio recordings of the simulated attachment: the averaging
// decision, the complex against the simulator's own wave timing, hand-placed markers, the rule base
// and the report.
#include "app/contour_controller.h"
#include "app/heart_rate_meter.h"
#include "app/qrs_detector_choice.h"
#include "hrv/var_analyzer.h"
#include "contour/rtf_text.h"
#include "signal/contouranalyzer.h"
#include "signal/filebuffer.h"
#include "sim/engine/ecg_model.h"
#include "tests/app/simulated_recording.h"
#include "tests/foundation/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace {

const std::string kDataFolder = std::string(CORVANTA_BIN_DIR) + "/data/lang/ru/";

vitrelsim::EcgOptions Steady(double heartRate, double axis)
{
    vitrelsim::EcgOptions o;
    o.heartRate = heartRate;
    o.axisDegrees = axis;
    o.hrvSd = 0;
    return o;
}

double AngleBetween(double a, double b)
{
    const double d = std::fmod(std::fabs(a - b), 360.0);
    return d > 180 ? 360 - d : d;
}

// One recording opened as the page reads it, with the analysis objects the page owns.
struct Page {
    TempDir dir;
    std::vector<double> beats;
    FileBuffer record;
    ContourAnalyzer analyzer;
    AveragedComplex complex;
    CADiagnoseMatrix matrix;
    ContourController controller{analyzer, complex, matrix};

    explicit Page(const vitrelsim::EcgOptions &options, double seconds = 20)
    {
        const std::string path = dir.File("sim.cardio");
        EXPECT_TRUE(WriteSimulatedCardio(path, options, seconds, &beats));
        EXPECT_TRUE(record.Open(BufProxy::kViewWindowBytes, BufProxy::kViewChannels, MString::FromUtf8(path), false));
    }
    // The visible stretch 2..12 s at a screen's 0.01 s per pixel, the fragment 4..12 s.
    ContourController::FragmentOutcome Analyse()
    {
        controller.AnalyseVisible(record, 2, 12, 0.01);
        return controller.AnalyseFragment(record, 4, 12, 0.008);
    }
};

struct SimCase {
    double heartRate, axis;
    double tWave = 1; // -1: an inverted T wave
};

class ContourOnSimulator : public testing::TestWithParam<SimCase> {};

// The intervals a clinician reads off the complex, against the simulator's own wave boundaries: PQ
// and QRS within 10 ms, QT within 20 ms, the axis within 10 degrees.
TEST_P(ContourOnSimulator, MarkersAgreeWithTheSimulatorsWaves)
{
    const SimCase c = GetParam();
    vitrelsim::EcgOptions options = Steady(c.heartRate, c.axis);
    options.tWave = c.tWave;
    Page page(options);
    const auto outcome = page.Analyse();
    ASSERT_TRUE(outcome.built);
    EXPECT_TRUE(page.controller.FragmentAveraged()) << "a steady rhythm is averaged";
    EXPECT_NEAR(page.complex.MeanHeartRate(), c.heartRate, 0.01 * c.heartRate);
    EXPECT_NEAR(page.controller.FragmentRate(), c.heartRate, 0.01 * c.heartRate);
    EXPECT_LE(AngleBetween(page.complex.AxisCopy(), c.axis), 10);

    const ContourState state = page.complex.State();
    ASSERT_TRUE(MarkersValid(state)) << "markers in their order";
    const auto t = [&](int marker) { return page.complex.MarkerTime(marker); };
    const vitrelsim::WaveBounds bounds = vitrelsim::waveBounds(c.heartRate);
    const double pq = t(mkQ0) - t(mkP0), qrs = t(mkJ) - t(mkQ0), qt = t(mkT1) - t(mkQ0);
    EXPECT_NEAR(pq, bounds.qrsOnset - bounds.pOnset, 0.010);
    EXPECT_NEAR(qrs, bounds.qrsEnd - bounds.qrsOnset, 0.010);
    EXPECT_NEAR(qt, bounds.tEnd - bounds.qrsOnset, 0.020);
    const ParameterVector v = FormParameterVector(state);
    EXPECT_NEAR(v[piPQ], pq, 1e-12);
    EXPECT_NEAR(v[piQRS], qrs, 1e-12);
    EXPECT_NEAR(v[piQT], qt, 1e-12);
    std::printf("[ measured ] %g/min %g deg T %+g: PQ %+.1f ms, QRS %+.1f ms, QT %+.1f ms, axis %+.1f deg\n",
                c.heartRate, c.axis, c.tWave, 1000 * (pq - (bounds.qrsOnset - bounds.pOnset)),
                1000 * (qrs - (bounds.qrsEnd - bounds.qrsOnset)), 1000 * (qt - (bounds.tEnd - bounds.qrsOnset)),
                page.complex.AxisCopy() - c.axis);

    // The peaks against the simulator's wave centres, from R; T keeps the sign it was given.
    const vitrelsim::WaveTiming truth = vitrelsim::waveTiming(c.heartRate);
    const double r = t(mkR);
    EXPECT_NEAR(t(mkP) - r, truth.centre[0], 0.01);
    EXPECT_NEAR(t(mkT) - r, truth.centre[4], 0.02);
    EXPECT_NEAR(t(mkP0) - r, bounds.pOnset, 0.012);
    EXPECT_NEAR(t(mkP1) - r, bounds.pEnd, 0.012);
    EXPECT_NEAR(t(mkT0) - r, bounds.tOnset, 0.025);
    const std::vector<double> &x = page.complex.WindowChannel(LeadI0);
    EXPECT_GT(c.tWave * x[static_cast<size_t>(page.complex.MarkerIndex(mkT))], 0.3) << "from the isoelectric level";
    EXPECT_NEAR(x[static_cast<size_t>(page.complex.MarkerIndex(mkQ0))], 0, 0.03);
    // R is the top of the averaged "I @ 0°".
    const auto top = std::max_element(x.begin(), x.end()) - x.begin();
    EXPECT_EQ(page.complex.MarkerIndex(mkR), top);
}

INSTANTIATE_TEST_SUITE_P(RatesAndAxes, ContourOnSimulator,
                         testing::Values(SimCase{50, 60}, SimCase{70, 60}, SimCase{120, 60}, SimCase{70, -45},
                                         SimCase{70, 0}, SimCase{70, 90}, SimCase{50, -45}, SimCase{50, 90},
                                         SimCase{120, 0}, SimCase{70, 60, -1}, SimCase{120, -45, -1}));

TEST(ContourController, BuiltInRulesOnTheSimulator)
{
    CADiagnoseMatrix rules;
    if (!rules.Load(MString::FromUtf8(kDataFolder + "Mind/CAMind.data")))
        GTEST_SKIP() << "the built-in rule base is not built";
    struct Case {
        double heartRate, axis, tWave;
        const char *disease;         // a word of the one disease expected, or none
        const char *mayAlso = nullptr; // a word of a finding the signal may bring along
    };
    // Under an inverted T the simulated J point lies 0.04 to 0.08 mV below the isoelectric level
    // (the S wave's tail, and the baseline that the T wave's area lifts), so whether it reaches an
    // ST depression of 0.05 mV turns on where the fragment's 8-ms grid puts J.
    const Case cases[] = {{70, 60, 1, nullptr},
                          {120, 60, 1, "Тахикардия"},
                          {70, -45, 1, "Отклонение ЭОС влево"},
                          {70, 60, -1, "инверсия зубца T", "Депрессия сегмента ST"}};
    for (const Case &c : cases) {
        vitrelsim::EcgOptions options = Steady(c.heartRate, c.axis);
        options.tWave = c.tWave;
        Page page(options);
        ASSERT_TRUE(page.Analyse().built);
        ASSERT_TRUE(MarkersValid(page.complex.State())) << "every interval measured";
        page.matrix.Root().CopyFrom(rules.Root(), false);
        const DiagnoseResult result = page.controller.Evaluate();
        if (!c.disease) {
            EXPECT_TRUE(result.diseases.empty()) << result.diseases.front().text.ToUtf8();
            continue;
        }
        int expected = 0;
        for (const auto &found : result.diseases) {
            const std::string text = found.text.ToUtf8();
            if (text.find(c.disease) != std::string::npos)
                ++expected;
            else
                EXPECT_TRUE(c.mayAlso && text.find(c.mayAlso) != std::string::npos)
                    << c.heartRate << "/" << c.axis << ": " << text;
        }
        EXPECT_EQ(expected, 1) << c.heartRate << "/" << c.axis;
    }
}

TEST(ContourController, IrregularFragmentIsNotAveraged)
{
    Page page(Steady(70, 60));
    struct Case {
        double reference;   // what the 10-s rate says
        double expectedRate;
    };
    // 30 % above the fragment's own rate, and no reference rate at all.
    for (const Case &c : {Case{70 * 1.3, 70 * 1.3}, Case{0, ContourController::kFallbackRate}}) {
        page.controller.SetReferenceRate([&](RecordSource &, double, double seconds) {
            EXPECT_EQ(seconds, 10);
            return c.reference;
        });
        ASSERT_TRUE(page.Analyse().built);
        EXPECT_FALSE(page.controller.FragmentAveraged());
        EXPECT_NEAR(page.controller.FragmentRate(), c.expectedRate, 1e-9);
        for (double rate : {page.complex.MeanHeartRate(), page.complex.MinHeartRate(), page.complex.MaxHeartRate(),
                            page.controller.FragmentMinHeartRate(), page.controller.FragmentMaxHeartRate()})
            EXPECT_NEAR(rate, c.expectedRate, 1e-9);
        // The first period of the fragment as it is, one interval of the rate used.
        const double w = page.complex.WindowTimes()[1];
        EXPECT_NEAR(page.complex.WindowCount() * w, std::min(60 / c.expectedRate, 8.0), 2 * w);
        EXPECT_EQ(page.complex.WindowChannel(LeadII)[3], page.analyzer.Channel(LeadII)[3]);
    }
}

TEST(ContourController, AnIrregularFragmentsRatesDoNotCarryOverToTheNext)
{
    Page page(Steady(70, 60));
    page.controller.AnalyseVisible(page.record, 2, 12, 0.01);
    const double visible = page.controller.PageHeartRate();
    ASSERT_NEAR(visible, 70, 2);
    // A reference 30 % off makes the fragment irregular: the page shows the reference's rate.
    page.controller.SetReferenceRate([](RecordSource &, double, double) { return 91.0; });
    ASSERT_TRUE(page.controller.AnalyseFragment(page.record, 4, 12, 0.008).built);
    EXPECT_NEAR(page.controller.PageHeartRate(), 91, 1e-9);
    // The next fragment, regular again, reports the visible stretch's rate as a fresh page would.
    page.controller.SetReferenceRate({});
    ASSERT_TRUE(page.controller.AnalyseFragment(page.record, 4, 12, 0.008).built);
    EXPECT_TRUE(page.controller.FragmentAveraged());
    EXPECT_NEAR(page.controller.PageHeartRate(), visible, 1e-9);
    EXPECT_NEAR(page.complex.MeanHeartRate(), visible, 1e-9);
}

TEST(ContourController, LowPageRateIsReplacedByTheRateUsed)
{
    Page page(Steady(70, 60));
    // No visible stretch analysed yet: the page rate is 0 and becomes the fragment's.
    ASSERT_TRUE(page.controller.AnalyseFragment(page.record, 4, 12, 0.008).built);
    EXPECT_NEAR(page.controller.PageHeartRate(), page.controller.FragmentRate(), 1e-9);
    EXPECT_NEAR(page.complex.MeanHeartRate(), 70, 1);
    EXPECT_NEAR(page.controller.FragmentReferenceRate(), 70, 1) << "the HRV analysis's rate of the 10 s from 4 s";
    EXPECT_EQ(page.controller.HeartRateText(true).ToUtf8().rfind("ЧСС: 70 уд/мин (min:70; max:70); RR: 85", 0), 0u)
        << page.controller.HeartRateText(true).ToUtf8();
    const std::string text = page.controller.ComplexText(false).ToUtf8();
    EXPECT_EQ(text.rfind("ЧСС: 70 уд/мин (min:", 0), 0u) << text;
    const std::string axis = "; ЭОС: " + std::to_string(static_cast<int>(std::trunc(page.complex.AxisCopy()))) + "°";
    EXPECT_NE(text.find(axis), std::string::npos) << text;
    EXPECT_NEAR(page.complex.AxisCopy(), 60, 5);
}

TEST(ContourController, DroppedMarkerStaysUntilTheReset)
{
    Page page(Steady(70, 60));
    auto outcome = page.Analyse();
    ASSERT_TRUE(outcome.built);
    EXPECT_FALSE(outcome.reportDue);
    const double found = page.complex.MarkerTime(mkT);
    const double dropped = page.complex.WindowTimes()[static_cast<size_t>(page.complex.MarkerIndex(mkT) + 5)];

    page.controller.DropMarker(mkT, dropped);
    EXPECT_TRUE(page.controller.RefreshPending());
    outcome = page.Analyse();
    EXPECT_TRUE(outcome.reportDue) << "the report is remade with the dropped marker";
    EXPECT_FALSE(page.controller.RefreshPending());
    EXPECT_EQ(page.complex.MarkerTime(mkT), dropped);
    EXPECT_EQ(page.complex.WindowTimes()[static_cast<size_t>(page.complex.MarkerIndex(mkT))], dropped);
    EXPECT_FALSE(page.Analyse().reportDue);
    EXPECT_EQ(page.complex.MarkerTime(mkT), dropped) << "kept through a later analysis";

    page.controller.ResetMarkers();
    EXPECT_TRUE(page.Analyse().reportDue);
    EXPECT_EQ(page.complex.MarkerTime(mkT), found);

    page.controller.SetPrintIndent(50);
    EXPECT_TRUE(page.Analyse().reportDue) << "every analysis while printing";
}

TEST(ContourController, ReportFromTheDeliveredTemplate)
{
    Page page(Steady(70, 60));
    ASSERT_TRUE(page.Analyse().built);
    std::string rtf;
    MString error;
    EXPECT_FALSE(page.controller.MakeReport(MString(), MString(), rtf, error));
    EXPECT_FALSE(error.IsEmpty());
    if (!page.controller.MakeReport(MString::FromUtf8(kDataFolder + "Help/"), MString(), rtf, error))
        GTEST_SKIP() << "the report template is not built: " << error.ToUtf8();
    EXPECT_EQ(rtf.rfind("{\\rtf1", 0), 0u);
    EXPECT_EQ(rtf.find(" cap_hb\\"), std::string::npos);
    EXPECT_EQ(rtf.find(" vcap_hb\\"), std::string::npos);
    // Valid markers and an empty rule base: measured, nothing found.
    EXPECT_NE(rtf.find(RtfEscapeText(u"контурным анализом не выявлены")), std::string::npos);
    EXPECT_EQ(rtf.find(RtfEscapeText(u"Слишком сложная")), std::string::npos);
}

} // namespace

// The precise detector chosen: the complexes are its beats, premature ventricular ones included,
// and the reference rate is its rate; the standard choice keeps the HRV analysis's rate.
TEST(ContourController, PreciseDetectorGivesTheComplexesAndTheRate)
{
    vitrelsim::EcgOptions options = Steady(70, 60);
    options.ventricularEctopy = 0.2;
    Page page(options);
    page.controller.SetQrsDetector(QrsDetectorKind::Precise);
    ASSERT_TRUE(page.Analyse().built);
    const std::vector<QRSData> &complexes = page.analyzer.Complexes();
    auto near = [](const std::vector<double> &times, double t) {
        return std::any_of(times.begin(), times.end(), [t](double u) { return std::fabs(u - t) < 0.05; });
    };
    std::vector<double> found;
    for (const QRSData &q : complexes) {
        found.push_back(q.time);
        EXPECT_TRUE(near(page.beats, q.time)) << "no true beat at " << q.time;
        EXPECT_EQ(q.time, page.analyzer.RangeTimes()[static_cast<size_t>(q.index)]);
    }
    int inside = 0;
    for (double beat : page.beats) {
        if (beat < 4.3 || beat > 11.7)
            continue;
        ++inside;
        EXPECT_TRUE(near(found, beat)) << "missed the beat at " << beat;
    }
    EXPECT_GE(inside, 8);

    VarAnalyzer hrv, fresh;
    const double standard = HeartRateWith(QrsDetectorKind::Standard, hrv, page.record, 4, 10);
    EXPECT_EQ(standard, fresh.Analyze(page.record, 4, 10, false));
    const double precise = HeartRateWith(QrsDetectorKind::Precise, hrv, page.record, 4, 10);
    EXPECT_EQ(precise, FindBeatsPrecise(page.record, 4, 14).meanHeartRate);
    EXPECT_EQ(page.controller.FragmentReferenceRate(), precise);
    // The cardiogram's heart-rate label alike.
    HeartRateMeter meter;
    EXPECT_EQ(meter.Measure(page.record, 4, 10), standard);
    meter.SetDetector(QrsDetectorKind::Precise);
    EXPECT_EQ(meter.Measure(page.record, 4, 10), precise);
    EXPECT_EQ(QrsDetectorFromSetting(1), QrsDetectorKind::Precise);
    for (int stored : {0, 2, -1})
        EXPECT_EQ(QrsDetectorFromSetting(stored), QrsDetectorKind::Standard) << stored;
}
