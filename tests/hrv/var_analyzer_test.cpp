// The HRV analysis on recordings: simulated ones written as .cardio files and read back through the
// record buffer, and pulse trains stored straight into a record buffer where exact beat times matter.
#include "hrv/hrv_indices.h"
#include "hrv/var_analyzer.h"
#include "hrv_test_util.h"
#include "sim_recording.h"
#include "tests/foundation/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

// One simulated recording per plan, written once for the whole suite.
class SimRecordings {
public:
    static FileBuffer &Open(const std::string &name, const SimRecordingPlan &plan, std::vector<double> *beats = nullptr)
    {
        static TempDir dir;
        static std::map<std::string, std::vector<double>> written;
        const std::string path = dir.File(name + ".cardio");
        auto it = written.find(name);
        if (it == written.end()) {
            std::vector<double> truth;
            EXPECT_TRUE(WriteSimRecording(path, plan, &truth)) << path;
            it = written.emplace(name, std::move(truth)).first;
        }
        if (beats)
            *beats = it->second;
        static std::map<std::string, std::unique_ptr<FileBuffer>> buffers;
        auto &buffer = buffers[name];
        buffer = std::make_unique<FileBuffer>();
        EXPECT_TRUE(buffer->Open(1'000'000, 14, MString::FromUtf8(path), false));
        return *buffer;
    }
};

std::vector<double> Intervals(const VariabilityCore &core)
{
    std::vector<double> rr;
    for (int i = 0; i < core.IntervalCount(); ++i)
        rr.push_back(core.IntervalAt(i).RR);
    return rr;
}

struct TimeDomain {
    double sdnn, rmssd;
    int over50, pairs;
};

// The textbook definitions, over the intervals as they were detected.
TimeDomain Independent(const std::vector<double> &rr)
{
    double mean = 0;
    for (double r : rr)
        mean += r;
    mean /= static_cast<double>(rr.size());
    double ss = 0, sd2 = 0;
    TimeDomain t{0, 0, 0, 0};
    for (size_t i = 0; i < rr.size(); ++i) {
        ss += (rr[i] - mean) * (rr[i] - mean);
        if (i + 1 < rr.size()) {
            const double d = rr[i + 1] - rr[i];
            sd2 += d * d;
            t.over50 += std::fabs(d) > 0.05 ? 1 : 0;
            ++t.pairs;
        }
    }
    t.sdnn = std::sqrt(ss / static_cast<double>(rr.size())) * 1000;
    t.rmssd = std::sqrt(sd2 / t.pairs) * 1000;
    return t;
}

// Each detected beat lies on a true one, and consecutive detected beats are consecutive true beats.
void ExpectBeatsMatch(const VariabilityCore &core, const std::vector<double> &truth)
{
    ASSERT_GT(core.IntervalCount(), 0);
    for (int i = 0; i < core.IntervalCount(); ++i) {
        const VHRData d = core.IntervalAt(i);
        const auto near = std::lower_bound(truth.begin(), truth.end(), d.Time - 0.05);
        ASSERT_NE(near, truth.end());
        ASSERT_LT(std::fabs(*near - d.Time), 0.05) << "beat at " << d.Time;
        ASSERT_NE(near, truth.begin());
        EXPECT_NEAR(d.RR, *near - *(near - 1), 0.01) << "interval ending at " << d.Time;
    }
}

TEST(VarAnalyzer, RegularRhythmGivesItsRateAndOneIntervalPerBeat)
{
    SimRecordingPlan plan;
    plan.seconds = 70;
    std::vector<double> truth;
    FileBuffer &record = SimRecordings::Open("regular", plan, &truth);
    VarAnalyzer analyzer;
    EXPECT_NEAR(analyzer.Analyze(record, 0, 60, true), 75, 0.5);
    const VariabilityCore &core = analyzer.Core();
    ExpectBeatsMatch(core, truth);
    // Every beat after the first one scanned closes an interval: none is missing between them.
    const RPeakStretch &stretch = analyzer.LastStretch();
    const double firstBeat = core.IntervalAt(0).Time - core.IntervalAt(0).RR;
    const double lastBeat = core.IntervalAt(core.IntervalCount() - 1).Time;
    const auto inside = std::count_if(truth.begin(), truth.end(),
                                      [&](double t) { return t > firstBeat + 0.05 && t < lastBeat + 0.05; });
    EXPECT_EQ(core.IntervalCount(), inside);
    EXPECT_LT(firstBeat - stretch.start, 1.0);
    // The last seconds are scanned too: only a beat in the final tenth of a second, too late to be
    // confirmed, can be missing.
    EXPECT_LT(stretch.end - lastBeat, 0.8 + 0.1);
    EXPECT_NEAR(ResultValue(core, hrv::kHeartRate), 75, 0.5);
    EXPECT_NEAR(ResultValue(core, hrv::kMo), 800, 2);
    EXPECT_LE(ResultValue(core, hrv::kSdnn), 3);
    // A one-minute stretch has too few intervals for a sound diagnosis.
    EXPECT_EQ(analyzer.FullReport().ToUtf8().rfind("Для корректной диагностики", 0), 0u);
}

TEST(VarAnalyzer, TimeDomainAgreesWithTheDetectedIntervals)
{
    SimRecordingPlan plan;
    plan.seconds = 310;
    plan.hrvSd = 0.05;
    std::vector<double> truth;
    FileBuffer &record = SimRecordings::Open("variable", plan, &truth);
    VarAnalyzer analyzer;
    EXPECT_NEAR(analyzer.Analyze(record, 0, 300, true), 75, 2);
    const VariabilityCore &core = analyzer.Core();
    ExpectBeatsMatch(core, truth);
    EXPECT_GE(core.IntervalCount(), 350);

    const TimeDomain t = Independent(Intervals(core));
    EXPECT_NEAR(ResultValue(core, hrv::kSdnn), t.sdnn, 0.02 * t.sdnn + 1); // the result is truncated
    EXPECT_NEAR(ResultValue(core, hrv::kRmssd), t.rmssd, 0.02 * t.rmssd + 1);
    const double pnn50 = 100.0 * t.over50 / t.pairs, oneCount = 100.0 / t.pairs;
    EXPECT_NEAR(ResultValue(core, hrv::kPnn50), pnn50, oneCount + 1);
    EXPECT_GT(t.sdnn, 30); // the rhythm really varies
}

struct BalanceCase {
    const char *name;
    double lfHf;
    bool lfDominates;
};

class LfHfBalance : public testing::TestWithParam<BalanceCase> {};

TEST_P(LfHfBalance, SpectrumFollowsTheSimulatedBalance)
{
    SimRecordingPlan plan;
    plan.seconds = 310;
    plan.hrvSd = 0.04;
    plan.lfHf = GetParam().lfHf;
    plan.seed = 11;
    FileBuffer &record = SimRecordings::Open(GetParam().name, plan);
    VarAnalyzer analyzer;
    analyzer.Analyze(record, 0, 300, true);
    const double ratio = ResultValue(analyzer.Core(), hrv::kLfHf);
    if (GetParam().lfDominates)
        EXPECT_GT(ratio, 1.5);
    else
        EXPECT_LT(ratio, 0.67);
}

INSTANTIATE_TEST_SUITE_P(Sim, LfHfBalance,
                         testing::Values(BalanceCase{"lf", 4.0, true}, BalanceCase{"hf", 0.25, false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(VarAnalyzer, InvertedComplexesAreFound)
{
    SimRecordingPlan plan;
    plan.seconds = 40;
    plan.axisDegrees = -120; // the QRS points down in both II and III
    std::vector<double> truth;
    FileBuffer &record = SimRecordings::Open("inverted", plan, &truth);
    VarAnalyzer analyzer;
    EXPECT_NEAR(analyzer.Analyze(record, 0, 30, true), 75, 0.5);
    ExpectBeatsMatch(analyzer.Core(), truth);
    EXPECT_GE(analyzer.Core().IntervalCount(), 30);
}

TEST(VarAnalyzer, HeartRateCallLeavesTheSeriesAlone)
{
    SimRecordingPlan plan;
    plan.seconds = 70;
    FileBuffer &record = SimRecordings::Open("regular", plan);
    VarAnalyzer analyzer;
    analyzer.Analyze(record, 0, 60, true);
    const int count = analyzer.Core().IntervalCount();
    // The cardiogram label asks for the 6 s before the last second.
    EXPECT_NEAR(analyzer.Analyze(record, record.LastTime() - 7, 6, false), 75, 0.5);
    EXPECT_NEAR(analyzer.Analyze(record, 30, 10, false), 75, 0.5);
    EXPECT_EQ(analyzer.Core().IntervalCount(), count);
}

TEST(VarAnalyzer, StretchUnderFiveSecondsGivesZeroAndKeepsTheSeries)
{
    SimRecordingPlan plan;
    plan.seconds = 70;
    FileBuffer &record = SimRecordings::Open("regular", plan);
    VarAnalyzer analyzer;
    analyzer.Analyze(record, 0, 60, true);
    const int count = analyzer.Core().IntervalCount();
    const int results = analyzer.Core().Results().ChildCount();
    ASSERT_GT(results, 0);
    struct Case {
        double start, length;
    } cases[] = {{10, 4.9}, {record.LastTime() - 3, 60}, {record.LastTime() + 100, 60}, {0, 0}};
    for (const Case &c : cases) {
        EXPECT_EQ(analyzer.Analyze(record, c.start, c.length, true), 0) << c.start;
        EXPECT_EQ(analyzer.Core().IntervalCount(), count) << c.start;
        EXPECT_EQ(analyzer.Core().Results().ChildCount(), results) << c.start;
    }
}

// A record buffer (window only) holding spikes on lead II at the given beat times.
class PulseRecord {
public:
    explicit PulseRecord(const std::vector<double> &beats, double seconds, double amplitude = 1.0)
    {
        buffer.Open(10'000'000, 7, MString(), true);
        constexpr double rate = 1000;
        std::vector<double> ii, iii, times;
        size_t next = 0;
        for (int k = 0; k < static_cast<int>(seconds * rate); ++k) {
            const double t = k / rate;
            while (next < beats.size() && beats[next] < t - 0.05)
                ++next;
            // A 40 ms triangle centred on the beat.
            double v = 0;
            if (next < beats.size())
                v = amplitude * std::max(0.0, 1 - std::fabs(t - beats[next]) / 0.02);
            ii.push_back(v);
            iii.push_back(0.2 * v);
            times.push_back(t);
        }
        buffer.Store(ii.data(), times.data(), static_cast<int>(ii.size()), 0);
        buffer.Store(iii.data(), times.data(), static_cast<int>(iii.size()), 1);
    }
    FileBuffer buffer;
};

std::vector<double> BeatsEvery(double from, double to, double rr)
{
    std::vector<double> beats;
    for (double t = from; t < to; t += rr)
        beats.push_back(t);
    return beats;
}

bool HasIntervalEndingNear(const VariabilityCore &core, double time)
{
    for (int i = 0; i < core.IntervalCount(); ++i)
        if (std::fabs(core.IntervalAt(i).Time - time) < 0.01)
            return true;
    return false;
}

TEST(VarAnalyzer, OutlyingIntervalIsDroppedButMovesTheEstimate)
{
    // 0.8 s beats, one beat missing (a 1.6 s pause), then a 1.05 s interval and 0.8 s beats again.
    // The pause is 100 % off and is dropped; it lifts the estimate to 0.88 s, against which 1.05 s
    // is 17 % off and accepted. Had the estimate stayed at 0.8 s, 1.05 s would be 27 % off.
    std::vector<double> beats = BeatsEvery(1.2, 20.0, 0.8);
    const double pauseEnd = beats.back() + 1.6;
    const double lateBeat = pauseEnd + 1.05;
    beats.push_back(pauseEnd);
    beats.push_back(lateBeat);
    for (double t = lateBeat + 0.8; t < 40; t += 0.8)
        beats.push_back(t);
    PulseRecord record(beats, 42);
    VarAnalyzer analyzer;
    analyzer.Analyze(record.buffer, 0, 40, true);
    const VariabilityCore &core = analyzer.Core();
    EXPECT_FALSE(HasIntervalEndingNear(core, pauseEnd));
    EXPECT_TRUE(HasIntervalEndingNear(core, lateBeat));
    for (double rr : Intervals(core))
        EXPECT_TRUE(std::fabs(rr - 0.8) < 0.01 || std::fabs(rr - 1.05) < 0.01) << rr;
}

TEST(VarAnalyzer, PrematureBeatAndItsPauseAreNotIntervalsOfTheRhythm)
{
    std::vector<double> beats = BeatsEvery(1.2, 20.0, 0.8);
    const double premature = beats.back() + 0.55; // 31 % early
    const double after = premature + 1.05;          // compensatory pause
    beats.push_back(premature);
    beats.push_back(after);
    for (double t = after + 0.8; t < 40; t += 0.8)
        beats.push_back(t);
    PulseRecord record(beats, 42);
    VarAnalyzer analyzer;
    EXPECT_NEAR(analyzer.Analyze(record.buffer, 0, 40, true), 75, 0.1);
    EXPECT_FALSE(HasIntervalEndingNear(analyzer.Core(), premature));
    EXPECT_FALSE(HasIntervalEndingNear(analyzer.Core(), after));
    EXPECT_GT(analyzer.Core().IntervalCount(), 40);
}

TEST(VarAnalyzer, FirstCallTakesItsFirstIntervalAsTheEstimate)
{
    PulseRecord record(BeatsEvery(1.2, 30, 1.1), 32);
    VarAnalyzer analyzer;
    EXPECT_EQ(analyzer.Detector().Estimate(), RPeakDetector::kInitialEstimate);
    EXPECT_NEAR(analyzer.Analyze(record.buffer, 0, 10, false), 60 / 1.1, 0.1);
    EXPECT_NEAR(analyzer.Detector().Estimate(), 1.1, 0.005);
}

TEST(VarAnalyzer, SignalWithoutBeatsGivesZero)
{
    struct Case {
        const char *what;
        double amplitude;
    } cases[] = {{"flat line", 0.0}, {"below the usable level", 0.05}};
    for (const Case &c : cases) {
        PulseRecord record(BeatsEvery(1, 30, 0.8), 32, c.amplitude);
        VarAnalyzer analyzer;
        EXPECT_EQ(analyzer.Analyze(record.buffer, 0, 30, true), 0) << c.what;
        EXPECT_EQ(analyzer.Core().IntervalCount(), 0) << c.what;
        EXPECT_EQ(analyzer.Detector().Estimate(), RPeakDetector::kInitialEstimate) << c.what;
    }
}

// A minute without signal is a gap, not an interval: the rhythm is taken up again at once instead
// of locking onto every second beat while an inflated estimate shrinks back.
TEST(VarAnalyzer, RhythmIsTakenUpAgainAfterAGap)
{
    std::vector<double> beats = BeatsEvery(1.2, 20, 0.8);
    for (double t = 90; t < 150; t += 0.8)
        beats.push_back(t);
    PulseRecord record(beats, 152);
    VarAnalyzer analyzer;
    EXPECT_NEAR(analyzer.Analyze(record.buffer, 0, 150, true), 75, 0.1);
    const VariabilityCore &core = analyzer.Core();
    int afterGap = 0;
    for (int i = 0; i < core.IntervalCount(); ++i)
        afterGap += core.IntervalAt(i).Time > 90 ? 1 : 0;
    EXPECT_GE(afterGap, 65); // of the 74 beats after the gap, less the scan's last windows
    EXPECT_NEAR(analyzer.Detector().Estimate(), 0.8, 0.01);
}

TEST(VarAnalyzer, ReportsFollowThePatientKind)
{
    SimRecordingPlan plan;
    plan.seconds = 70;
    FileBuffer &record = SimRecordings::Open("regular", plan);
    VarAnalyzer analyzer;
    analyzer.SetAnalysisLength(60);
    analyzer.Analyze(record, 0, 60, true);
    EXPECT_EQ(analyzer.Conclusion().ToUtf8(), "Автоматическая диагностика результатов не дала.");
    EXPECT_NE(analyzer.ShortReport().ToUtf8().find("\r\nHBR = 7"), std::string::npos);
    analyzer.SetHuman(false);
    analyzer.Analyze(record, 0, 60, true);
    EXPECT_EQ(analyzer.Conclusion().ToUtf8(), "Режим неизвестного животного.");
    EXPECT_NE(analyzer.FullReport().ToUtf8().find("Режим неизвестного животного.\r\n\r\n"), std::string::npos);
}

} // namespace
