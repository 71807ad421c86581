// The faster detector finds the same beats as the first one, to the sample, on simulated
// recordings at slow, normal and fast rates, with noise and baseline wander.
#include "signal/beatfinder.h"
#include "signal/contouranalyzer.h"
#include "tests/foundation/test_files.h"
#include "tests/signal/reference_beat_finder.h"
#include "tests/signal/sim_recording.h"

#include <gtest/gtest.h>

TEST(QrsDetection, SimulatedRecordingsSameBeatsAsTheFirstDetector)
{
    struct Case {
        double rate, noise, wander;
    };
    for (const Case c : {Case{40, 0.05, 0}, Case{75, 0.05, 0.3}, Case{150, 0.05, 0}, Case{75, 0.2, 0.5}}) {
        SCOPED_TRACE(testing::Message() << c.rate << " per minute, noise " << c.noise << " mV");
        vitrelsim::EcgOptions options;
        options.heartRate = c.rate;
        options.noiseMv = c.noise;
        options.wanderMv = c.wander;
        options.hrvSd = 0.05;
        TempDir dir;
        const SimRecording rec = RecordSimulated(options, 47, FilterStandard, dir.File("sim.cardio"), {}, 1000);
        ASSERT_TRUE(rec.ok);
        FileBuffer buffer;
        ASSERT_TRUE(buffer.Open(BufProxy::kViewWindowBytes, BufProxy::kViewChannels,
                                MString::FromUtf8(dir.File("sim.cardio")), false));
        ContourAnalyzer analyzer;
        const std::vector<double> expected = reference::FindBeats(buffer, 0, 1e9);
        EXPECT_GT(expected.size(), static_cast<size_t>(c.rate * 0.7));
        EXPECT_EQ(FindBeats(analyzer, buffer, 0, 1e9).times, expected);
        // A stretch that starts and ends between windows' edges.
        EXPECT_EQ(FindBeats(analyzer, buffer, 3.3, 29.7).times, reference::FindBeats(buffer, 3.3, 29.7));
    }
}
