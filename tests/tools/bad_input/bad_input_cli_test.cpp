// The real corvanta-cli given the bad files a new user would: a recording where a key tree is
// expected, a 2 GB file whose first word claims 2 GB, a recording followed by zeros (what a power cut
// can leave), a folder, and EDF files cut short or beyond a limit. Every command that reads them
// says what is wrong and exits 1, or does its work on what is sound and says what it left out.
#include "files/cardio_file.h"
#include "foundation/json.h"
#include "tests/files/edf_test_util.h"
#include "tests/files/recording_fields.h"
#include "tests/foundation/test_files.h"
#include "tests/signal/synthetic_ecg.h"
#include "tests/tools/cli_runner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

constexpr double kSeconds = 1800; // the 30 minutes in front of the zeros
constexpr int64_t kZeroTail = 64 * 1024 * 1024;

// Thirty minutes of leads II and III at 72 beats a minute, written as the program writes a record.
void WriteRecording(const std::string &path)
{
    BufProxy buffers;
    CardioFile file(buffers);
    ASSERT_TRUE(file.WriteRecord(MString::FromUtf8(path), RecordingFields(u"Tail")).ok);
    SyntheticEcg ecg;
    ecg.rate = 500;
    ecg.beats = SyntheticEcg::Regular(0.5, kSeconds, 72);
    ecg.StoreInto(buffers.view, kSeconds);
    buffers.view.Close();
}

// A file of `size` bytes that takes no room: its first word, then a hole.
void WriteSparse(const std::string &path, int32_t firstWord, int64_t size)
{
    ByteBuilder head;
    head.i32(firstWord);
    WriteWholeFile(path, head.bytes);
    std::filesystem::resize_file(path, static_cast<uintmax_t>(size));
}

// An EDF file of ten one-second records with its last three cut off.
void WriteCutEdf(const std::string &path)
{
    const std::vector<EdfTestSignal> signals = {
        {"II", "mV", -4, 4, -2000, 2000, 200, [](int64_t i) { return static_cast<int>(i % 400) - 200; }},
        {"III", "mV", -4, 4, -2000, 2000, 200, [](int64_t i) { return static_cast<int>(i % 300) - 150; }},
    };
    ASSERT_TRUE(WriteEdfWithEdflib(path, signals, 10));
    const uintmax_t size = std::filesystem::file_size(path);
    // EDFlib writes an EDF+ annotation signal too: a record is more than 2 * 200 samples of 2 bytes.
    const uintmax_t headerBytes = 256 * 4, recordBytes = (size - headerBytes) / 10;
    std::filesystem::resize_file(path, size - 3 * recordBytes);
}

double Number(const std::string &json, const char *name)
{
    JsonValue doc;
    std::string error;
    if (!JsonParse(json, doc, error) || !doc.Find(name))
        return -1;
    return doc.Find(name)->AsReal();
}

double LastBeat(const std::string &json)
{
    JsonValue doc;
    std::string error;
    if (!JsonParse(json, doc, error) || !doc.Find("beats") || doc.Find("beats")->Items().empty())
        return -1;
    return doc.Find("beats")->Items().back().AsReal();
}

TEST(BadInputCliTest, EveryCommandRefusesWhatItCannotUseAndKeepsWhatIsSound)
{
    TempDir dir;
    const std::string recording = dir.File("rec.cardio"), tail = dir.File("tail.cardio");
    const std::string asRules = dir.File("rules.cdb"), huge = dir.File("huge.bin"), folder = dir.File("folder");
    const std::string folderEdf = dir.File("folder.edf"), cutEdf = dir.File("cut.edf");
    const std::string hugeRecord = dir.File("huge-record.edf");
    WriteRecording(recording);
    std::filesystem::copy_file(recording, tail);
    std::filesystem::copy_file(recording, asRules);
    std::filesystem::resize_file(tail, std::filesystem::file_size(recording) + kZeroTail);
    WriteSparse(huge, 2'000'000'000, 2'000'000'004);
    std::filesystem::create_directory(folder);
    std::filesystem::create_directory(folderEdf);
    WriteCutEdf(cutEdf);
    RawEdfHeader beyond;
    beyond.list[0].samples = "99999999";
    WriteWholeFile(hugeRecord, beyond.Bytes());
    const std::string out = dir.File("out"), tailBytes = std::to_string(kZeroTail);

    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char *said; // on stderr
    } cases[] = {
        // A recording where a key tree is expected.
        {{"tree", "dump", recording}, 1, "bytes more (another format)"},
        {{"contour", recording, "--db", asRules}, 1, "cannot read the rule base: "},
        // A 2 GB claim: refused before anything is allocated for it.
        {{"tree", "dump", huge}, 1, "beyond the limit of 33554432"},
        {{"lng", "dump", huge}, 1, "beyond the limit of 16777216"},
        // The recording in front of 64 MB of zeros: all of it, and the tail said once.
        {{"info", tail, "--json"}, 0, "damaged tail of"},
        {{"beats", tail, "--from", "1700", "--json"}, 0, "damaged tail of"},
        {{"hrv", tail, "--start", "1500", "--length", "300", "--json"}, 0, "damaged tail of"},
        {{"contour", tail, "--from", "1780", "--json"}, 0, "damaged tail of"},
        {{"export-edf", tail, out + ".edf", "--from", "1790", "--to", "1800"}, 0, "damaged tail of"},
        {{"export-txt", tail, out + ".txt", "--from", "1795", "--to", "1800"}, 0, "damaged tail of"},
        // Nothing in the asked stretch: the same rule for every command.
        {{"beats", tail, "--from", "2000"}, 1, "nothing in the asked stretch"},
        {{"hrv", tail, "--start", "2000"}, 1, "nothing was analysed"},
        {{"contour", tail, "--from", "2000"}, 1, "nothing to analyse"},
        {{"export-edf", tail, out + ".edf", "--from", "2000", "--to", "2010"}, 1, "export-edf"},
        // A folder.
        {{"info", folder}, 1, "it is a folder"},
        {{"beats", folder}, 1, "it is a folder"},
        {{"hrv", folder}, 1, "it is a folder"},
        {{"contour", folder}, 1, "it is a folder"},
        {{"export-edf", folder, out + ".edf"}, 1, "it is a folder"},
        {{"export-txt", folder, out + ".txt"}, 1, "it is a folder"},
        {{"tree", "dump", folder}, 1, "it is a folder"},
        {{"lng", "dump", folder}, 1, "it is a folder"},
        {{"info", folderEdf}, 1, "it is a folder"},
        {{"import-edf", folderEdf}, 1, "it is a folder"},
        // EDF files that promise more than they hold, or more than we take.
        {{"info", cutEdf}, 0, "ends after 7 of its 10 data records"},
        {{"import-edf", cutEdf}, 0, "ends after 7 of its 10 data records"},
        {{"info", hugeRecord}, 1, "(99999999) are beyond the limit of 10000000"},
    };
    for (const Case &c : cases) {
        std::string line;
        for (const std::string &a : c.args)
            line += a.substr(a.find_last_of('/') + 1) + " ";
        SCOPED_TRACE(line);
        const RunResult r = RunCli(dir, c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        if (c.exitCode == 0 && std::string(c.said) == "damaged tail of") {
            EXPECT_NE(r.err.find(tailBytes + " bytes after 1800"), std::string::npos) << r.err;
            EXPECT_EQ(r.err.find("damaged tail", r.err.find("damaged tail") + 1), std::string::npos) << "said once";
        }
        if (c.args[0] == "info" && c.exitCode == 0 && c.args.back() == "--json") {
            EXPECT_NEAR(Number(r.out, "duration"), kSeconds, 0.01) << r.out;
        }
        if (c.args[0] == "beats" && c.exitCode == 0) {
            EXPECT_GT(LastBeat(r.out), kSeconds - 2) << r.out;
        }
        if (c.args[0] == "hrv" && c.exitCode == 0) {
            EXPECT_NEAR(Number(r.out, "heart_rate"), 72, 1) << r.out.substr(0, 300);
        }
    }
}

} // namespace
