// The QRS detector scored on real recordings the way beat detectors are usually compared: a
// detection within 150 ms of an annotated beat is a match, one to one.

#include "signal/beatfinder.h"
#include "signal/contouranalyzer.h"
#include "signal/filebuffer.h"
#include "tests/foundation/test_files.h"
#include "tests/signal/wfdb_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

const std::string kData = CORVANTA_TESTDATA_DIR;

bool Have(const std::string &path) { return std::filesystem::exists(kData + "/" + path); }

// Stores the recording's MLII as lead II and a silent lead III, the way a live recording stores
// its channels (batches, dead band), through a real file.
void StoreRecord(const WfdbMillivolts &rec, FileBuffer &buffer, const std::string &path)
{
    ASSERT_TRUE(buffer.Open(1000000, 7, MString::FromUtf8(path), true));
    const std::vector<double> &mlii = rec.millivolts[0];
    std::vector<double> t(100), zero(100, 0.0);
    for (size_t at = 0; at < mlii.size(); at += 100) {
        const int n = static_cast<int>(std::min<size_t>(100, mlii.size() - at));
        for (int i = 0; i < n; ++i)
            t[static_cast<size_t>(i)] = static_cast<double>(at + static_cast<size_t>(i)) / rec.rate;
        ASSERT_TRUE(buffer.Store(mlii.data() + at, t.data(), n, 0));
        ASSERT_TRUE(buffer.Store(zero.data(), t.data(), n, 1));
    }
    buffer.Close();
    ASSERT_TRUE(buffer.Open(1000000, 7, MString::FromUtf8(path), false));
}

BeatScore Score(const std::string &base, const std::string &annotations, double from)
{
    const WfdbMillivolts rec = ReadWfdbMillivolts(kData + "/" + base);
    EXPECT_EQ(rec.error, "");
    if (!rec.error.empty())
        return {};
    TempDir dir;
    FileBuffer buffer;
    StoreRecord(rec, buffer, dir.File("rec.cardio"));
    ContourAnalyzer analyzer;
    const BeatList found = FindBeats(analyzer, buffer, 0, 1e9);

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
    ASSERT_EQ(rec.millivolts[0].size(), 21600u);
    // Physical values as the reference tools print them (10-11 s).
    std::ifstream expected(kData + "/wfdb-100s/expected/rdsamp.out");
    std::string line;
    std::getline(expected, line), std::getline(expected, line);
    int rows = 0;
    double t, mlii, v5;
    while (expected >> t >> mlii >> v5) {
        const size_t k = static_cast<size_t>(std::lround(t * 360));
        ASSERT_LT(k, rec.millivolts[0].size());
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
    const BeatScore s = Score("mitdb/100", "mitdb/100.atr", 300);
    std::printf("record 100: TP %d FN %d FP %d  Se %.2f%%  +P %.2f%%\n", s.truePositives, s.falseNegatives,
                s.falsePositives, s.Sensitivity(), s.PositivePredictivity());
    EXPECT_GE(s.Sensitivity(), 99.5);
    EXPECT_GE(s.PositivePredictivity(), 99.5);
}
