// The real programs: vitrel-sim on a pseudo-terminal, corvanta-cli record against it, and
// corvanta-cli info reading what was written. Every variant records a set length of the record's
// own time faster than real time; a signal or a pulled cable ends a recording early with a file
// that still opens.
#include "tests/tools/record/cli_programs.h"

namespace {

using namespace recordcli;
using namespace std::chrono_literals;

// One simulator set-up per instance. `name` is the test's suffix and the label in the printed
// figure. `simArgs` go to StartSim ahead of the shared rate and speed flags. `chest` is both the
// expected has_chest and whether channel 6 must hold records.
struct VariantCase {
    const char *name;
    std::vector<std::string> simArgs;
    bool chest;
};

class RecordEachVariant : public RecordCli, public testing::WithParamInterface<VariantCase> {};

TEST_P(RecordEachVariant, SixtySecondsFasterThanRealTime)
{
    const VariantCase &c = GetParam();
    std::vector<std::string> simArgs = c.simArgs;
    // Every variant gets the same 500 samples a second and speed flag, so the record-count floors
    // below hold for all four. The 300 s wait ceiling is far above the 60 s of record time.
    simArgs.insert(simArgs.end(), {"--rate", "500", "--speed", "2"});
    auto sim = StartSim(simArgs);
    const std::string out = dir.File("rec.cardio");
    const auto started = std::chrono::steady_clock::now();
    // The Cyrillic name and notes make the round trip through the file and `info` check non-ASCII
    // text, not just ASCII.
    auto record = StartRecord({"--seconds", "60", "--name", "Иванов И.И.", "--notes", "проба", out});
    // Wait returns the exit code, and 0 means the recorder ran its full length. Err() puts the
    // recorder's stderr into the failure message.
    ASSERT_EQ(record->Wait(300s), 0) << Err();
    // Timing starts before StartRecord, so the wall time printed includes connecting to the
    // simulator.
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("[ figure ] %s: 60 s recorded in %.1f s of wall time\n", c.name, wall);

    const JsonValue doc = Info(out);
    EXPECT_EQ(doc.Find("version")->AsString(), "Cardio file v2.1");
    EXPECT_EQ(doc.Find("name")->AsString(), "Иванов И.И.");
    EXPECT_EQ(doc.Find("notes")->AsString(), "проба");
    EXPECT_NEAR(doc.Find("duration")->AsReal(), 60.0, 0.5);
    EXPECT_EQ(doc.Find("filter_index")->AsInteger(), 3) << "the standard preset unless told otherwise";
    EXPECT_EQ(doc.Find("has_chest")->AsBool(), c.chest);
    const auto &channels = doc.Find("channels")->Items();
    // There are seven channels whatever the variant. Only channel 6 depends on the chest, checked
    // below.
    ASSERT_EQ(channels.size(), 7u);
    // At 500 samples a second the dead band keeps most of a beating signal.
    EXPECT_GT(channels[0].Find("records")->AsInteger(), 60 * 100);
    // The floor is 60 × 100 = 6000 records, a fifth of the 30000 samples 60 s at 500 a second
    // would give.
    EXPECT_GT(channels[1].Find("records")->AsInteger(), 60 * 100);
    // Channel 6 must be non-empty exactly when the variant has a chest, and empty otherwise.
    EXPECT_EQ(channels[6].Find("records")->AsInteger() > 0, c.chest);
    EXPECT_NE(Err().find("Запуск АЦП OK"), std::string::npos) << Err();
}

// The lambda names each instance after VariantCase::name, giving test names such as
// SixtySecondsFasterThanRealTime/stream.
INSTANTIATE_TEST_SUITE_P(
    Variants, RecordEachVariant,
    testing::Values(VariantCase{"command", {"--variant", "command"}, true},
                    VariantCase{"commandAux", {"--variant", "command", "--hardware", "2"}, false},
                    VariantCase{"stream", {"--variant", "stream"}, true},
                    VariantCase{"legacy", {"--variant", "legacy"}, false}),
    [](const auto &info) { return std::string(info.param.name); });

// Each way a recording can end early leaves a file that opens, with what was recorded.
struct EarlyEnd {
    const char *name;
    int recordSignal; // sent to the recorder; 0: the simulator is killed instead
    // The exit code the recorder must return once stopped early.
    int exitCode;
    // Text that must appear in the recorder's stdout or stderr.
    const char *said;
};

class RecordEndsEarly : public RecordCli, public testing::WithParamInterface<EarlyEnd> {};

TEST_P(RecordEndsEarly, LeavesAFileThatOpens)
{
    const EarlyEnd &c = GetParam();
    auto sim = StartSim({"--variant", "command", "--rate", "500", "--speed", "4"});
    const std::string out = dir.File("early.cardio");
    auto record = StartRecord({"--seconds", "600", out});
    // The 8 passed here is the floor that the duration and record-count checks below rely on.
    ASSERT_TRUE(WaitForRecorded(dir.File("record.err"), 8, 120s)) << Err();
    if (c.recordSignal != 0)
        record->Signal(c.recordSignal);
    else
        sim->Signal(SIGKILL);
    EXPECT_EQ(record->Wait(120s), c.exitCode) << Err();
    // The message may land on either stream, so both are searched together.
    const std::string said = Text(dir.File("record.out")) + Err();
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
    const JsonValue doc = Info(out);
    const double duration = doc.Find("duration")->AsReal();
    EXPECT_GT(duration, 8.0);
    // A duration under the 600 s asked for shows the recording really ended early.
    EXPECT_LT(duration, 600.0);
    // At least 100 records a second over the 8 s waited for: 800.
    EXPECT_GT(doc.Find("channels")->Items()[0].Find("records")->AsInteger(), 8 * 100);
}

// All three signals end cleanly with exit 0. Only a lost link gives exit 1.
INSTANTIATE_TEST_SUITE_P(Ends, RecordEndsEarly,
                         testing::Values(EarlyEnd{"interrupt", SIGINT, 0, "stopped early"},
                                         EarlyEnd{"terminate", SIGTERM, 0, "stopped early"},
                                         EarlyEnd{"hangup", SIGHUP, 0, "stopped early"},
                                         EarlyEnd{"cablePulled", 0, 1, "Потеряна связь"}),
                         [](const auto &info) { return std::string(info.param.name); });

// Exit 2 covers bad arguments: no output file, a non-numeric or zero length, an unsupported
// filter, a negative delay. Exit 1 covers the world refusing: an output path that is a folder, or
// no device answering.
TEST_F(RecordCli, SaysWhyItCannotRecord)
{
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char *said;
    } cases[] = {
        {{}, 2, "usage"},
        {{"--seconds", "10"}, 2, "usage"},
        {{"--seconds", "abc", "x.cardio"}, 2, "--seconds"},
        {{"--seconds", "0", "x.cardio"}, 2, "--seconds"},
        {{"--seconds", "10", "--filter", "5", "x.cardio"}, 2, "--filter"},
        {{"--seconds", "10", "--delay", "-1", "x.cardio"}, 2, "--delay"},
        {{"--seconds", "10", dir.Path().string()}, 1, "folder"},
        // Nothing on the port list answers.
        {{"--seconds", "10", dir.File("none.cardio")}, 1, "Устройство не удалось подключить"},
    };
    for (const Case &c : cases) {
        auto record = StartRecord(c.args);
        EXPECT_EQ(record->Wait(120s), c.exitCode) << Err();
        EXPECT_NE(Err().find(c.said), std::string::npos) << Err();
    }
}

} // namespace
