// The real corvanta-cli binary: beats on recordings made from the simulated attachment through the
// live signal path, scored against the simulator's own R peaks, and on damaged files.
#include "files/cardio_header.h"
#include "foundation/json.h"
#include "tests/foundation/test_files.h"
#include "tests/signal/sim_recording.h"
#include "tests/signal/wfdb_reader.h"
#include "tests/tools/cli_runner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

namespace {

// A short local name for RunCli, used by every test in this file.
RunResult runCli(const TempDir &dir, const std::vector<std::string> &args) { return RunCli(dir, args); }

// Serialized header bytes, used both for the simulated recordings and as the header block of the
// hand-built files below.
std::vector<uint8_t> ValidHeader()
{
    CardioHeader header;
    header.Date = 45000.5;
    header.Version = kCardioVersion21;
    header.Name = u"Test";
    MStream s;
    EXPECT_TRUE(SerializeCardioHeader(header, s));
    return std::vector<uint8_t>(s.Data(), s.Data() + s.GetSize());
}

// A 13-byte record: the channel byte, a float value at offset 1 and a double time at offset 5, in
// host byte order.
std::vector<uint8_t> Record(uint8_t channel, float value, double time)
{
    std::vector<uint8_t> r(13);
    r[0] = channel;
    std::memcpy(&r[1], &value, 4);
    std::memcpy(&r[5], &time, 8);
    return r;
}

// The file is laid out as a 32-bit header length, then the header, then the records.
std::vector<uint8_t> CardioBytes(const std::vector<uint8_t> &header, const std::vector<uint8_t> &records)
{
    ByteBuilder f;
    f.i32(static_cast<int32_t>(header.size())).append(header).append(records);
    return f.bytes;
}

struct BeatsOutput {
    std::vector<double> times;
    double heartRate = -1;
};

// Missing keys leave `times` empty and `heartRate` at -1. A parse failure is reported but still
// returns whatever was filled in.
BeatsOutput ParseBeats(const RunResult &r)
{
    BeatsOutput b;
    JsonValue doc;
    std::string error;
    EXPECT_TRUE(JsonParse(r.out, doc, error)) << error << "\n" << r.out;
    if (const JsonValue *beats = doc.Find("beats"))
        for (const JsonValue &t : beats->Items())
            b.times.push_back(t.AsReal());
    if (const JsonValue *rate = doc.Find("heart_rate"))
        b.heartRate = rate->AsReal();
    return b;
}

TEST(BeatsCliTest, FindsTheSimulatorsPeaksAcrossHeartRates)
{
    TempDir dir;
    for (double rate : {40.0, 60.0, 90.0, 120.0, 150.0, 180.0}) {
        SCOPED_TRACE(rate);
        vitrelsim::EcgOptions options; // default noise and variability
        options.heartRate = rate;
        // Seeding from the rate keeps each run repeatable while giving every rate a different
        // signal.
        options.seed = static_cast<uint64_t>(rate);
        const std::string path = dir.File("rec.cardio");
        const SimRecording rec = RecordSimulated(options, 60, FilterStandard, path, ValidHeader());
        ASSERT_TRUE(rec.ok);

        for (const char *detector : {"standard", "precise"}) {
            SCOPED_TRACE(detector);
            const RunResult r = runCli(dir, {"beats", path, "--detector", detector, "--json"});
            ASSERT_EQ(r.exitCode, 0) << r.err;
            const BeatsOutput found = ParseBeats(r);

            // Peaks within half a second of either end of the record are not scored.
            const BeatScore s = ScoreBeats(rec.beats, found.times, 0.5, 0.050, rec.lastTime - 0.5);
            std::printf("%g per minute, %s: TP %d FN %d FP %d\n", rate, detector, s.truePositives, s.falseNegatives,
                        s.falsePositives);
            EXPECT_GE(s.Sensitivity(), 99.5) << "missed " << s.falseNegatives << " of "
                                             << s.truePositives + s.falseNegatives;
            EXPECT_GE(s.PositivePredictivity(), 99.5) << "false " << s.falsePositives;

            // The reference is the mean of the instantaneous rates 60 / RR, not 60 over the mean
            // RR. For example, RR values of 0.5 s and 1.0 s give (120 + 60) / 2 = 90, not 80.
            double sum = 0;
            for (size_t k = 1; k < rec.beats.size(); ++k)
                sum += 60 / (rec.beats[k] - rec.beats[k - 1]);
            EXPECT_NEAR(found.heartRate, sum / static_cast<double>(rec.beats.size() - 1), rate * 0.02);
        }
    }
}

TEST(BeatsCliTest, RangeAndPlainOutput)
{
    TempDir dir;
    vitrelsim::EcgOptions options;
    options.heartRate = 75;
    const std::string path = dir.File("rec.cardio");
    const SimRecording rec = RecordSimulated(options, 30, FilterStandard, path, ValidHeader());
    ASSERT_TRUE(rec.ok);

    const RunResult part = runCli(dir, {"beats", path, "--from", "10", "--to", "20.5", "--json"});
    ASSERT_EQ(part.exitCode, 0) << part.err;
    const BeatsOutput inside = ParseBeats(part);
    ASSERT_FALSE(inside.times.empty());
    EXPECT_GE(inside.times.front(), 10.0);
    EXPECT_LE(inside.times.back(), 20.5);
    // Only beats more than 50 ms inside each bound are counted, and the ±1 allows for one beat at
    // an edge being counted either way.
    size_t expected = 0;
    for (double t : rec.beats)
        expected += t > 10.05 && t < 20.45;
    EXPECT_NEAR(static_cast<double>(inside.times.size()), static_cast<double>(expected), 1);

    // The value may also be joined to its option with '='. Without --json, the output is text with
    // a "heart rate: " line.
    const RunResult plain = runCli(dir, {"beats", path, "--to=5"});
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    EXPECT_NE(plain.out.find("heart rate: "), std::string::npos) << plain.out;

    // A stretch outside the record cannot be worked on: exit 1, saying why.
    const RunResult outside = runCli(dir, {"beats", path, "--from", "500", "--json"});
    ASSERT_EQ(outside.exitCode, 1) << outside.err;
    EXPECT_TRUE(outside.out.empty());
    EXPECT_NE(outside.err.find("nothing in the asked stretch"), std::string::npos) << outside.err;
}

TEST(BeatsCliTest, UsageAndDamagedFilesSayWhy)
{
    TempDir dir;
    const std::vector<uint8_t> header = ValidHeader();
    std::vector<uint8_t> flat;
    // Thirty-one zero-valued records on channel 0, 0.1 s apart, running from 0 to 3 s.
    for (int i = 0; i <= 30; ++i) {
        const auto r = Record(0, 0.0f, i * 0.1);
        flat.insert(flat.end(), r.begin(), r.end());
    }
    auto torn = flat;
    // Cutting 6 bytes leaves a partial 7-byte last record.
    torn.resize(torn.size() - 6);
    std::vector<uint8_t> farTimes = flat;
    // Two records at impossible times after 3 s. Together they are 26 bytes, the tail the
    // far.cardio case expects.
    for (double t : {1e9, 1e300}) {
        const auto r = Record(0, 1.0f, t);
        farTimes.insert(farTimes.end(), r.begin(), r.end());
    }
    // One real record at 0.1 s, then twenty NaN records, which make the 260-byte tail.
    std::vector<uint8_t> noNumbers = Record(0, 1.0f, 0.1);
    for (int i = 0; i < 20; ++i) {
        const auto r = Record(0, std::nanf(""), std::nan(""));
        noNumbers.insert(noNumbers.end(), r.begin(), r.end());
    }
    std::vector<uint8_t> garbage(5000);
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<uint8_t>(i * 131 + 7);
    // The header is cut to 20 bytes, and CardioBytes writes 20 as its length.
    auto cutHeader = header;
    cutHeader.resize(20);
    // The length prefix claims 1000000 bytes, more than the file holds.
    ByteBuilder beyond;
    beyond.i32(1000000).append(header);

    struct File {
        const char *name;
        std::vector<uint8_t> bytes;
    } files[] = {
        {"garbage.cardio", garbage},
        {"zero.cardio", CardioBytes({}, flat)},
        {"beyond.cardio", beyond.bytes},
        {"cut.cardio", CardioBytes(cutHeader, flat)},
        {"empty.cardio", CardioBytes(header, {})},
        {"other.cardio", CardioBytes(header, Record(1, 1.0f, 1.0))},
        {"far.cardio", CardioBytes(header, farTimes)},
        {"nan.cardio", CardioBytes(header, noNumbers)},
        {"torn.cardio", CardioBytes(header, torn)},
    };
    for (const File &f : files)
        WriteWholeFile(dir.File(f.name), f.bytes);

    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char *said; // on stderr; empty when the run succeeds quietly
    } cases[] = {
        {{"beats"}, 2, "beats FILE"},
        {{"beats", "a", "b"}, 2, "beats FILE"},
        {{"beats", "x.cardio", "--from", "ten"}, 2, "beats FILE"},
        {{"beats", "x.cardio", "--from", "5", "--to", "5"}, 2, "beats FILE"},
        {{"beats", "x.cardio", "--to", "inf"}, 2, "beats FILE"},
        {{"beats", "x.cardio", "--detector", "fast"}, 2, "beats FILE"},
        {{"beats", "x.cardio", "--detector"}, 2, "beats FILE"},
        {{"beats", dir.File("none.cardio")}, 1, "does not exist"},
        {{"beats", dir.File("garbage.cardio")}, 1, "not a recording"},
        {{"beats", dir.File("zero.cardio")}, 1, "no header"},
        {{"beats", dir.File("beyond.cardio"), "--json"}, 1, "no header"},
        {{"beats", dir.File("cut.cardio")}, 1, "not a recording"},
        {{"beats", dir.File("empty.cardio")}, 1, "no samples of lead II"},
        {{"beats", dir.File("other.cardio")}, 1, "no samples of lead II"},
        // Records that cannot belong end the recording: what comes before them is kept.
        {{"beats", dir.File("far.cardio"), "--json"}, 0, "damaged tail of 26 bytes after 3 s"},
        {{"beats", dir.File("nan.cardio")}, 1, "damaged tail of 260 bytes"},
        {{"beats", dir.File("torn.cardio"), "--json"}, 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.back());
        const RunResult r = runCli(dir, c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        // A failed run leaves stdout empty. The runs that succeed hold only flat records, so they
        // must find no beats.
        if (c.exitCode != 0) {
            EXPECT_TRUE(r.out.empty()) << r.out;
        } else {
            EXPECT_TRUE(ParseBeats(r).times.empty()) << "a flat line has no beats";
        }
    }
}

} // namespace
