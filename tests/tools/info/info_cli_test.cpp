// The real corvanta-cli binary: info on a recording made through the record writer, and on bad files.
#include "files/cardio_file.h"
#include "foundation/json.h"
#include "tests/files/recording_fields.h"
#include "tests/foundation/test_files.h"
#include "tests/tools/cli_runner.h"

#include <gtest/gtest.h>


namespace {

// The recording is written in-process through CardioFile and BufProxy, then read back only through
// the real binary's info command, first as JSON and then as plain text.
TEST(InfoCliTest, JsonDescribesTheRecording)
{
    TempDir dir;
    const std::string path = dir.File("rec.cardio");
    {
        BufProxy buffers;
        CardioFile file(buffers);
        // The Cyrillic name checks that a non-ASCII UTF-16 name comes back as the same UTF-8
        // string in the JSON.
        CardioWriteFields fields = RecordingFields(u"Петров", 45000.5); // 2023-03-15 12:00
        // A CR LF pair in the notes must reach the JSON string unchanged, as the check on "notes"
        // below expects.
        fields.notes = u"a\r\nb";
        fields.filterPreset = 1;
        fields.hasChestLead = true;
        ASSERT_TRUE(file.WriteRecord(MString::FromUtf8(path), fields).ok);
        std::vector<double> v, t;
        // With i running from 0 to 300 inclusive there are 301 samples 0.01 s apart, so the last
        // time is 3.00 s; this is what both "duration" and "last_time" expect. The values
        // alternate between -1 and 1.
        for (int i = 0; i <= 300; ++i) {
            t.push_back(i * 0.01);
            v.push_back(i % 2 ? 1 : -1);
        }
        // Each channel keeps its first sample, at the record's time 0.
        ASSERT_TRUE(buffers.view.Store(v.data(), t.data(), 100, 6));
        // Channel 0 takes all 301 samples, while channel 6 took only the first 100. Channel 1 is
        // never stored, so info must report 0 records for it.
        ASSERT_TRUE(buffers.view.Store(v.data(), t.data(), static_cast<int>(t.size()), 0));
        // The view is closed inside the block, before the CLI opens the file, so the recording is
        // finished when info reads it.
        buffers.view.Close();
    }
    const RunResult r = RunCli(dir, {"info", path, "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    JsonValue doc;
    std::string error;
    ASSERT_TRUE(JsonParse(r.out, doc, error)) << error;
    EXPECT_EQ(doc.Find("version")->AsString(), "Cardio file v2.1");
    EXPECT_EQ(doc.Find("name")->AsString(), "Петров");
    EXPECT_EQ(doc.Find("notes")->AsString(), "a\r\nb");
    EXPECT_EQ(doc.Find("date")->AsString(), "2023-03-15T12:00:00");
    EXPECT_NEAR(doc.Find("duration")->AsReal(), 3.0, 1e-9);
    EXPECT_NEAR(doc.Find("last_time")->AsReal(), 3.0, 1e-9);
    const auto &channels = doc.Find("channels")->Items();
    // Info lists seven channels even though only channels 0 and 6 were stored.
    ASSERT_EQ(channels.size(), 7u);
    EXPECT_EQ(channels[0].Find("records")->AsInteger(), 301);
    EXPECT_EQ(channels[1].Find("records")->AsInteger(), 0);
    EXPECT_EQ(channels[6].Find("records")->AsInteger(), 100);
    EXPECT_EQ(doc.Find("filter_index")->AsInteger(), 1);
    EXPECT_TRUE(doc.Find("has_chest")->AsBool());

    // Without --json the same counts appear in plain text, one line per channel.
    const RunResult plain = RunCli(dir, {"info", path});
    EXPECT_EQ(plain.exitCode, 0);
    EXPECT_NE(plain.out.find("channel 0: 301 records"), std::string::npos) << plain.out;
}

// Each case runs the binary and checks three things: the exit code, a phrase in stderr and an
// empty stdout.
TEST(InfoCliTest, FailuresSayWhy)
{
    TempDir dir;
    // These are two short files of hand-written bytes. Info must reject the first for its header
    // and the second for its version.
    WriteWholeFile(dir.File("beyond.cardio"), {0xFF, 0xFF, 0, 0, 1, 2, 3});
    WriteWholeFile(dir.File("garbage.cardio"), {9, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char *said;
    } cases[] = {
        {{"info"}, 2, "info FILE"},
        {{"info", "a", "b"}, 2, "info FILE"},
        {{"info", dir.File("none.cardio")}, 1, "does not exist"},
        {{"info", dir.File("beyond.cardio"), "--json"}, 1, "no header"},
        {{"info", dir.File("garbage.cardio")}, 1, "version"},
    };
    for (const Case &c : cases) {
        const RunResult r = RunCli(dir, c.args);
        // The argument count is streamed so a failure shows which case broke.
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args.size();
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        // Nothing goes to stdout on failure, even when --json was asked for.
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
}

} // namespace
