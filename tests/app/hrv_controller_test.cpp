// The HRV page's logic without a window: the slider's dead band, what a failed or empty analysis
// leaves on the page, the animal's automatic axes, a record that grows, and R-R exports.
#include "app/hrv_controller.h"
#include "signal/recordsource.h"
#include "tests/foundation/test_files.h"
#include "tests/hrv/sim_recording.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// Keeps only the sizes of the charts and the last texts shown, since those are what the tests
// compare.
struct FakeHrvPage : HrvPageUi {
    MString startText;
    int sliderFirst = 0, sliderLast = 0, sliderPosition = 0, sliderCalls = 0;
    int analyses = 0; // rhythmogram fills, one per analysis run
    size_t rhythmogramPoints = 0, scattergramPoints = 0, histogramBars = 0, densityPoints = 0;
    int reportCalls = 0;
    MString shortReport, fullReport;
    bool automaticAxes = false;

    void ShowFragmentStart(const MString &text) override { startText = text; }
    void SetStartSlider(int first, int last, int position) override
    {
        sliderFirst = first;
        sliderLast = last;
        sliderPosition = position;
        ++sliderCalls;
    }
    void ShowRhythmogram(const HrvCharts &charts) override
    {
        ++analyses;
        rhythmogramPoints = charts.rhythmogram.size();
    }
    void ShowScattergram(const HrvCharts &charts) override { scattergramPoints = charts.scattergram.size(); }
    void ShowHistogram(const HrvCharts &charts) override
    {
        histogramBars = charts.histogram.size();
        densityPoints = charts.density.size();
    }
    void ShowReports(const MString &s, const MString &f) override
    {
        ++reportCalls;
        shortReport = s;
        fullReport = f;
    }
    void UseAutomaticAxes() override { automaticAxes = true; }
};

// A record whose span the test sets and which holds no beats.
struct SpanSource : RecordSource {
    double first = 0, last = 0;
    double FirstTime() override { return first; }
    double LastTime() override { return last; }
    // Every read returns no samples, so a fragment of this source never yields a beat.
    int ReadChannel(int, double, double, int, double *, double *) override { return 0; }
};

class HrvControllerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The 90-second recording at 70 beats per minute is written once for the whole suite and
        // shared by every test. The folder is freed in TearDownTestSuite.
        dir_ = new TempDir;
        SimRecordingPlan plan;
        plan.seconds = 90;
        plan.heartRate = 70;
        plan.hrvSd = 0.04;
        ASSERT_TRUE(WriteSimRecording(dir_->File("rec.cardio"), plan));
    }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override
    {
        // Each test opens its own FileBuffer on the shared file and analyses 60 s at a time.
        ASSERT_TRUE(record_.Open(1'000'000, 14, MString::FromUtf8(dir_->File("rec.cardio")), false));
        hrv_.SetAnalysisLength(60);
        hrv_.AttachPage(&page_);
        hrv_.SetRecord(&record_);
    }

    static TempDir *dir_;
    FileBuffer record_;
    HrvController hrv_;
    FakeHrvPage page_;
};

TempDir *HrvControllerTest::dir_ = nullptr;

TEST_F(HrvControllerTest, ShowingThePageAnalysesTheFragmentAtTheSlider)
{
    hrv_.PageShow();
    EXPECT_EQ(page_.sliderFirst, 0);
    // For 90 s the slider runs over the whole seconds 0 to 89.
    EXPECT_EQ(page_.sliderLast, 89);
    EXPECT_EQ(page_.sliderPosition, 0);
    EXPECT_EQ(page_.analyses, 1);
    EXPECT_GT(page_.rhythmogramPoints, 50u);
    EXPECT_EQ(page_.scattergramPoints, page_.rhythmogramPoints);
    EXPECT_EQ(page_.histogramBars, 27u); // 0.3 .. 1.6 s in 50 ms bars
    EXPECT_GT(page_.densityPoints, 400u);
    EXPECT_EQ(page_.shortReport, hrv_.Analyzer().ShortReport());
    EXPECT_EQ(page_.fullReport, hrv_.Analyzer().FullReport());
    EXPECT_NE(page_.shortReport.ToUtf8().find("SDNN = "), std::string::npos);
}

TEST_F(HrvControllerTest, SliderMovesOfASecondKeepTheFragment)
{
    hrv_.PageShow();
    const struct {
        int position;
        bool analyses;
    } moves[] = {{1, false}, {0, false}, {2, true}, {3, false}, {1, false}, {0, true}, {20, true}};
    int expected = page_.analyses;
    for (const auto &m : moves) {
        hrv_.StartSliderChange(m.position);
        expected += m.analyses ? 1 : 0;
        EXPECT_EQ(page_.analyses, expected) << "to " << m.position;
    }
    EXPECT_EQ(hrv_.FragmentStart(), 20);
    EXPECT_EQ(page_.startText, MString::DurationText(20));
}

TEST_F(HrvControllerTest, AFragmentWithoutIntervalsEmptiesOnlyTheRhythmogram)
{
    hrv_.PageShow();
    const MString fullBefore = page_.fullReport;
    const size_t barsBefore = page_.histogramBars;
    // From the record's last second the stretch is under 5 s: nothing is analysed.
    hrv_.StartSliderChange(89);
    EXPECT_EQ(page_.rhythmogramPoints, 0u);
    // The reports are not redrawn, so there is still one call. The full report and the histogram
    // stay as the earlier analysis left them.
    EXPECT_EQ(page_.reportCalls, 1);
    EXPECT_EQ(page_.fullReport, fullBefore);
    EXPECT_EQ(page_.histogramBars, barsBefore);
}

TEST_F(HrvControllerTest, AnAnimalGetsAutomaticAxesAndFineBars)
{
    hrv_.PageShow();
    // Switching to an animal while the page is shown re-analyses at once, and the histogram bars
    // become 0.01 apart.
    hrv_.PatientKindChanged(false, true);
    EXPECT_TRUE(page_.automaticAxes);
    EXPECT_EQ(page_.analyses, 2);
    const HrvCharts charts = hrv_.Charts();
    ASSERT_GE(charts.histogram.size(), 2u);
    EXPECT_NEAR(charts.histogram[1].x - charts.histogram[0].x, 0.01, 1e-6);
    EXPECT_NE(page_.fullReport.ToUtf8().find("Режим неизвестного животного."), std::string::npos);
    // Not shown: the kind is taken, the page is analysed when it is shown next.
    hrv_.PatientKindChanged(true, false);
    EXPECT_EQ(page_.analyses, 2);
    EXPECT_TRUE(hrv_.IsHuman());
}

TEST(HrvController, TheSliderFollowsARecordThatGrows)
{
    SpanSource source;
    // A record ending at 30.7 s gives a slider that ends at whole second 30. The later 45.2 s
    // gives 45.
    source.last = 30.7;
    FakeHrvPage page;
    HrvController hrv;
    hrv.AttachPage(&page);
    hrv.SetRecord(&source);
    hrv.PageShow();
    EXPECT_EQ(page.sliderLast, 30);
    const int calls = page.sliderCalls;
    hrv.RefreshInterface();
    // The slider is reset only when the record's span changes.
    EXPECT_EQ(page.sliderCalls, calls) << "an unchanged record leaves the slider alone";
    source.last = 45.2;
    hrv.RefreshInterface();
    EXPECT_EQ(page.sliderLast, 45);
    EXPECT_EQ(page.analyses, 1) << "a refresh never re-analyses";
}

TEST(HrvController, SeriesFromAnExportTakeTheRecordsPath)
{
    TempDir dir;
    {
        // The 200 values alternate 780 and 820 ms and average 800 ms, so 60000 / 800 = 75 beats
        // per minute. The comment line is not counted as dropped, which leaves the single 9000 as
        // the one value expected to be dropped.
        std::ofstream out(dir.File("rr.txt"));
        out << "# a chest strap\n";
        for (int i = 0; i < 200; ++i)
            out << (i % 2 ? 820 : 780) << "\n";
        out << "9000\n";
    }
    HrvController hrv;
    hrv.SetAnalysisLength(60);
    HrvController::SeriesOutcome outcome;
    std::string why;
    ASSERT_TRUE(hrv.AnalyseSeries(MString::FromUtf8(dir.File("rr.txt")), false, 0, outcome, why)) << why;
    EXPECT_NEAR(outcome.heartRate, 75, 0.5);
    EXPECT_EQ(outcome.dropped, 1u);
    // At 800 ms a beat, about 60 / 0.8 = 75 intervals fit in the 60 s analysis length, which is
    // more than 70.
    EXPECT_GT(hrv.Analyzer().Core().IntervalCount(), 70);
    EXPECT_FALSE(hrv.Analyzer().ShortReport().IsEmpty());

    // A series file that cannot be opened fails and gives a reason. Norms from a missing file also
    // fail and leave the diagnosis with no rules.
    EXPECT_FALSE(hrv.AnalyseSeries(MString::FromUtf8(dir.File("missing.txt")), false, 0, outcome, why));
    EXPECT_FALSE(why.empty());
    EXPECT_FALSE(hrv.LoadNorms(MString::FromUtf8(dir.File("missing.ddb"))));
    EXPECT_EQ(hrv.Analyzer().Diagnose().Rules().ChildCount(), 0);
}

} // namespace
