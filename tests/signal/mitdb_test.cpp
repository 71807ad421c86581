// The QRS detector scored on real recordings the way beat detectors are usually compared: a
// detection within 150 ms of an annotated beat is a match, one to one.

#include "signal/beatfinder.h"
#include "signal/contouranalyzer.h"
#include "signal/filebuffer.h"
#include "signal/precise_qrs_detector.h"
#include "tests/foundation/test_files.h"
#include "tests/signal/reference_beat_finder.h"
#include "tests/signal/wfdb_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

// Every recording path below is relative to this directory, which is fixed when the test is built.
const std::string kData = CORVANTA_TESTDATA_DIR;

bool Have(const std::string &path) { return std::filesystem::exists(kData + "/" + path); }

// Stores the recording's MLII as lead II and a silent lead III, the way a live recording stores
// its channels (batches, dead band), through a real file.
void StoreRecord(const WfdbMillivolts &rec, FileBuffer &buffer, const std::string &path)
{
    // The buffer is opened for storing (last argument true); it is closed and reopened read-only
    // at the end, so detection reads what actually reached the file.
    ASSERT_TRUE(buffer.Open(1000000, 7, MString::FromUtf8(path), true));
    const std::vector<double> &mlii = rec.millivolts[0];
    // `t` holds one batch of 100 timestamps, and `zero` is the silent lead III stored with the
    // same times.
    std::vector<double> t(100), zero(100, 0.0);
    for (size_t at = 0; at < mlii.size(); at += 100) {
        // The last batch may be short: 21650 samples would end with n = 50.
        const int n = static_cast<int>(std::min<size_t>(100, mlii.size() - at));
        for (int i = 0; i < n; ++i)
            t[static_cast<size_t>(i)] = static_cast<double>(at + static_cast<size_t>(i)) / rec.rate;
        ASSERT_TRUE(buffer.Store(mlii.data() + at, t.data(), n, 0));
        ASSERT_TRUE(buffer.Store(zero.data(), t.data(), n, 1));
    }
    buffer.Close();
    ASSERT_TRUE(buffer.Open(1000000, 7, MString::FromUtf8(path), false));
}

// Runs one detector over a stored recording and matches its beats to the annotations with a 150 ms
// tolerance. Beats before `from` seconds are left out of the score.
BeatScore Score(const std::string &base, const std::string &annotations, double from, bool precise = false)
{
    const WfdbMillivolts rec = ReadWfdbMillivolts(kData + "/" + base);
    EXPECT_EQ(rec.error, "");
    // On a read failure the EXPECT above has already failed, and an empty score is returned
    // without running any detector.
    if (!rec.error.empty())
        return {};
    TempDir dir;
    FileBuffer buffer;
    StoreRecord(rec, buffer, dir.File("rec.cardio"));
    ContourAnalyzer analyzer;
    // The precise detector at the record's own rate, which the stored samples' spacing tells.
    if (precise) {
        // The estimate must be within 0.5 % of the header rate, which is ±1.8 Hz at 360 Hz.
        EXPECT_NEAR(PreciseReadRate(buffer), rec.rate, rec.rate * 0.005);
    }
    // The span from 0 to 1e9 s takes in the whole record.
    const BeatList found = precise ? FindBeatsPrecise(buffer, 0, 1e9) : FindBeats(analyzer, buffer, 0, 1e9);

    std::vector<double> reference;
    for (const WfdbBeat &b : ReadWfdbBeats(kData + "/" + annotations))
        reference.push_back(static_cast<double>(b.sample) / rec.rate);
    return ScoreBeats(reference, found.times, from, 0.150);
}

} // namespace

TEST(WfdbReader, MatchesTheReferenceTools)
{
    if (!Have("wfdb-100s/100s.dat"))
        GTEST_SKIP() << "reference recordings not found in " << kData;
    const WfdbMillivolts rec = ReadWfdbMillivolts(kData + "/wfdb-100s/100s");
    ASSERT_EQ(rec.error, "");
    ASSERT_EQ(rec.millivolts.size(), 2u);
    // 21600 samples are 60 s at 360 Hz.
    ASSERT_EQ(rec.millivolts[0].size(), 21600u);
    // Physical values as the reference tools print them (10-11 s).
    std::ifstream expected(kData + "/wfdb-100s/expected/rdsamp.out");
    std::string line;
    // Skips the two header lines before the numeric rows.
    std::getline(expected, line), std::getline(expected, line);
    int rows = 0;
    double t, mlii, v5;
    while (expected >> t >> mlii >> v5) {
        // Converts the printed time to a sample index; t = 10.5 gives 3780.
        const size_t k = static_cast<size_t>(std::lround(t * 360));
        ASSERT_LT(k, rec.millivolts[0].size());
        // Tolerance is 0.0005 mV, half of the last printed digit.
        ASSERT_NEAR(rec.millivolts[0][k], mlii, 0.0005) << t;
        ASSERT_NEAR(rec.millivolts[1][k], v5, 0.0005) << t;
        ++rows;
    }
    EXPECT_GT(rows, 300);
    EXPECT_EQ(ReadWfdbBeats(kData + "/wfdb-100s/100s.atr").size(), 74u);
}

TEST(QrsDetection, FirstMinuteOfRecord100)
{
    if (!Have("wfdb-100s/100s.dat"))
        GTEST_SKIP() << "reference recordings not found in " << kData;
    // Scoring from 0 counts every beat of the minute.
    const BeatScore s = Score("wfdb-100s/100s", "wfdb-100s/100s.atr", 0);
    std::printf("record 100s: TP %d FN %d FP %d  Se %.2f%%  +P %.2f%%\n", s.truePositives, s.falseNegatives,
                s.falsePositives, s.Sensitivity(), s.PositivePredictivity());
    EXPECT_GE(s.Sensitivity(), 99.5);
    EXPECT_GE(s.PositivePredictivity(), 99.5);
}

TEST(QrsDetection, Record100FromFiveMinutes)
{
    if (!Have("mitdb/100.dat"))
        GTEST_SKIP() << "reference recordings not found in " << kData;
    // Starting at 300 s leaves the first five minutes out of the score.
    const BeatScore s = Score("mitdb/100", "mitdb/100.atr", 300);
    std::printf("record 100: TP %d FN %d FP %d  Se %.2f%%  +P %.2f%%\n", s.truePositives, s.falseNegatives,
                s.falsePositives, s.Sensitivity(), s.PositivePredictivity());
    EXPECT_GE(s.Sensitivity(), 99.5);
    EXPECT_GE(s.PositivePredictivity(), 99.5);
}

// The faster detector finds the beats the first one found, to the sample, over the whole record.
TEST(QrsDetection, Record100SameBeatsAsTheFirstDetector)
{
    if (!Have("mitdb/100.dat"))
        GTEST_SKIP() << "reference recordings not found in " << kData;
    const WfdbMillivolts rec = ReadWfdbMillivolts(kData + "/mitdb/100");
    ASSERT_EQ(rec.error, "");
    TempDir dir;
    FileBuffer buffer;
    StoreRecord(rec, buffer, dir.File("rec.cardio"));
    ContourAnalyzer analyzer;
    const std::vector<double> expected = reference::FindBeats(buffer, 0, 1e9);
    const BeatList found = FindBeats(analyzer, buffer, 0, 1e9);
    EXPECT_GT(expected.size(), 2200u);
    // The vectors must match exactly, time for time, not just within a tolerance.
    EXPECT_EQ(found.times, expected);
}

// Scored the standard way (from minute 5); the precise detector is held to more than the standard.
TEST(QrsDetection, PreciseRecord100FromFiveMinutes)
{
    if (!Have("mitdb/100.dat"))
        GTEST_SKIP() << "reference recordings not found in " << kData;
    const BeatScore s = Score("mitdb/100", "mitdb/100.atr", 300, true);
    std::printf("record 100, precise: TP %d FN %d FP %d  Se %.2f%%  +P %.2f%%\n", s.truePositives, s.falseNegatives,
                s.falsePositives, s.Sensitivity(), s.PositivePredictivity());
    EXPECT_GE(s.Sensitivity(), 99.8);
    EXPECT_GE(s.PositivePredictivity(), 99.8);
}

// The other annotated records: 100 ten-second resting ECGs, scored over the stretch each one's
// lead II delineation covers. The leads share one scale, 1000 units per millivolt.
TEST(QrsDetection, PreciseOnTheLobachevskyRecords)
{
    if (!Have("ludb/data/1.hea"))
        GTEST_SKIP() << "reference recordings not found in " << kData;
    BeatScore total;
    int records = 0;
    // Record numbers 1 to 200 are probed, and numbers without a header file are skipped.
    for (int number = 1; number <= 200; ++number) {
        const std::string base = kData + "/ludb/data/" + std::to_string(number);
        if (!std::filesystem::exists(base + ".hea"))
            continue;
        WfdbRecord record;
        MString why;
        ASSERT_TRUE(record.Open(MString::FromUtf8(base), why)) << base << ": " << why.ToUtf8();
        ASSERT_GE(record.SignalCount(), 3) << base;
        const double rate = record.Header.Frequency;
        std::vector<std::vector<double>> leads(2, std::vector<double>(static_cast<size_t>(record.Frames())));
        for (size_t f = 0; f < leads[0].size(); ++f) {
            // Signals 1 and 2 of each record are used as leads II and III.
            leads[0][f] = record.Samples[1][f] / 1000.0; // II
            leads[1][f] = record.Samples[2][f] / 1000.0; // III
        }
        PreciseQrsDetector detector;
        std::vector<double> found;
        // Detect returns sample indices, which are divided by the rate to give seconds.
        for (int at : detector.Detect({leads[0].data(), leads[1].data()}, static_cast<int>(record.Frames()), rate))
            found.push_back(at / rate);
        std::vector<double> reference;
        for (const WfdbBeat &b : ReadWfdbBeats(base + ".ii"))
            reference.push_back(static_cast<double>(b.sample) / rate);
        // Records with no annotated beats are skipped and are not counted in `records`.
        if (reference.empty())
            continue;
        // The window runs from 150 ms before the first annotated beat to 150 ms after the last, so
        // detections outside the delineated stretch are not counted as false positives.
        const BeatScore s = ScoreBeats(reference, found, reference.front() - 0.15, 0.150, reference.back() + 0.15);
        // Only records with a miss or an extra detection are printed.
        if (s.falseNegatives + s.falsePositives > 0)
            std::printf("ludb %d: TP %d FN %d FP %d\n", number, s.truePositives, s.falseNegatives, s.falsePositives);
        total.truePositives += s.truePositives;
        total.falseNegatives += s.falseNegatives;
        total.falsePositives += s.falsePositives;
        ++records;
    }
    std::printf("ludb, %d records, precise: TP %d FN %d FP %d  Se %.2f%%  +P %.2f%%\n", records, total.truePositives,
                total.falseNegatives, total.falsePositives, total.Sensitivity(), total.PositivePredictivity());
    // Requiring at least 100 records guards against a directory that holds only a few of them.
    EXPECT_GE(records, 100);
    EXPECT_GE(total.Sensitivity(), 99.5);
    EXPECT_GE(total.PositivePredictivity(), 99.5);
}
