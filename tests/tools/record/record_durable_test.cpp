// A recording survives what ends a program without warning. Killed (SIGKILL, as a crash, a power
// cut or the out-of-memory killer would) at any moment, corvanta-cli record and the window leave a
// file that opens and holds what they said they had recorded up to a second before; a write that
// fails (past a file size limit, as on a full disk) stops the recording with a message and leaves a
// file that opens.
#include "signal/bufproxy.h"
#include "tests/tools/record/cli_programs.h"

#include <cstdio>
#include <random>

namespace {

using namespace recordcli;
using namespace std::chrono_literals;

// Lead II's first and last record time in the file, read as the program reads it; -1 when none.
double LeadIISpan(const std::string &path)
{
    FileBuffer file;
    if (!file.Open(BufProxy::kViewWindowBytes, BufProxy::kViewChannels, MString::FromUtf8(path), false))
        return -1;
    CBData record{};
    if (!file.NextRecordOfChannel(0, record))
        return -1;
    const double first = record.time;
    double last = first;
    while (file.NextRecordOfChannel(0, record))
        last = record.time;
    return last - first;
}

// The last number after `mark` in `text`; -1 when there is none.
double LastSaid(const std::string &text, const std::string &mark)
{
    const size_t at = text.rfind(mark);
    return at == std::string::npos ? -1 : std::strtod(text.c_str() + at + mark.size(), nullptr);
}

struct Recorder {
    const char *name;
    bool window; // otherwise corvanta-cli record
};

class KilledRecording : public RecordCli, public testing::WithParamInterface<Recorder> {
protected:
    std::unique_ptr<ChildProgram> StartRecorder(const std::string &out)
    {
        if (!GetParam().window)
            return StartRecord({"--seconds", "600", out});
        const std::string home = dir.File("home");
        std::filesystem::create_directories(home);
        const std::vector<std::string> env{"CORVANTA_SERIAL_PORTS=" + Link(),
                                           "CORVANTA_APPDATA=" + dir.File("appdata"),
                                           "CORVANTA_RECORD_AT_ONCE=1",
                                           "QT_QPA_PLATFORM=offscreen",
                                           "HOME=" + home,
                                           "XDG_CONFIG_HOME=" + home + "/.config",
                                           "XDG_RUNTIME_DIR=" + home};
        return std::make_unique<ChildProgram>(std::vector<std::string>{kBin + "/corvanta", "-sf=" + out}, env,
                                              dir.File("record.out"), dir.File("record.err"));
    }
    // What the recorder said it had recorded (seconds of the record).
    double SaidRecorded() const
    {
        return GetParam().window ? LastSaid(Err(), "recorded: ") : LastSaid(Err(), "record: ");
    }
};

TEST_P(KilledRecording, LeavesAFileWithAllButTheLastSecond)
{
    std::random_device seed;
    const unsigned seedValue = seed();
    std::mt19937 random(seedValue);
    std::uniform_real_distribution<double> killAt(3, 20);
    for (int run = 0; run < 3; ++run) {
        const double wait = killAt(random);
        SCOPED_TRACE("seed " + std::to_string(seedValue) + ", killed " + std::to_string(wait) +
                     " s into the recording");
        auto sim = StartSim({"--variant", "command", "--rate", "1000"});
        const std::string out = dir.File("killed" + std::to_string(run) + ".cardio");
        auto recorder = StartRecorder(out);
        // The recording is under way once the recorder reports a recorded time.
        const auto deadline = std::chrono::steady_clock::now() + 120s;
        while (SaidRecorded() < 0) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << Err();
            std::this_thread::sleep_for(20ms);
        }
        std::this_thread::sleep_for(std::chrono::duration<double>(wait));
        const double said = SaidRecorded();
        recorder->Signal(SIGKILL);
        ASSERT_EQ(recorder->Wait(60s), 128 + SIGKILL);
        ASSERT_GT(said, 1.0) << Err();

        const JsonValue doc = Info(out);
        EXPECT_EQ(doc.Find("version")->AsString(), "Cardio file v2.1");
        EXPECT_TRUE(doc.Find("unfinished")->AsBool());
        const double span = LeadIISpan(out);
        std::printf("[ figure ] %s killed after %.1f s: %.2f s said recorded, %.2f s of lead II in the file\n",
                    GetParam().name, wait, said, span);
        EXPECT_GE(span, said - 1) << Err();
        sim.reset();
    }
}

INSTANTIATE_TEST_SUITE_P(Recorders, KilledRecording,
                         testing::Values(Recorder{"cli", false}, Recorder{"window", true}),
                         [](const auto &info) { return std::string(info.param.name); });

// Past a file size limit every write fails as on a full disk: the recording stops, says why, does
// not claim a record it could not keep, and the file opens with what fitted.
TEST_F(RecordCli, AFullDiskStopsTheRecordingWithAFileThatOpens)
{
    auto sim = StartSim({"--variant", "command", "--rate", "500", "--speed", "4"});
    const std::string out = dir.File("full.cardio");
    constexpr long kLimit = 60000;
    std::vector<std::string> argv{"prlimit", "--fsize=" + std::to_string(kLimit), kCliProgram, "record",
                                  "--seconds", "600", out};
    ChildProgram record(argv,
                        {"CORVANTA_SERIAL_PORTS=" + Link(), "CORVANTA_APPDATA=" + dir.File("appdata")},
                        dir.File("record.out"), dir.File("record.err"));
    ASSERT_EQ(record.Wait(300s), 1) << Err();
    const std::string said = Text(dir.File("record.out")) + Err();
    EXPECT_NE(said.find("Не удалось записать файл " + out + " (File too large)"), std::string::npos) << said;
    EXPECT_NE(said.find("Запись остановлена"), std::string::npos) << said;
    EXPECT_NE(said.find("writing the record's file failed"), std::string::npos) << said;
    EXPECT_EQ(Text(dir.File("record.out")).find("recorded"), std::string::npos) << "nothing claimed";

    EXPECT_LE(std::filesystem::file_size(out), static_cast<uintmax_t>(kLimit));
    const JsonValue doc = Info(out);
    EXPECT_GT(doc.Find("duration")->AsReal(), 1.0);
    EXPECT_LT(doc.Find("duration")->AsReal(), 60.0);
    EXPECT_GT(LeadIISpan(out), 1.0);
}

// The real program started on an existing recording's name ("-sf=", which proposes the name to save
// under and connects at once) connects and leaves that recording's bytes alone: only a save dialog
// the user accepts may replace a recording.
TEST_F(RecordCli, ConnectingWithARecordingsNameLeavesItWhole)
{
    auto sim = StartSim({});
    const std::string kept = dir.File("kept.cardio");
    ASSERT_EQ(StartRecord({"--seconds", "3", kept})->Wait(120s), 0) << Err();
    const std::string before = Text(kept);
    ASSERT_GT(before.size(), 1000u);

    const std::string home = dir.File("home");
    std::filesystem::create_directories(home);
    const std::string appdata = dir.File("appdata-window");
    ChildProgram window({kBin + "/corvanta", "-sf=" + kept},
                        {"CORVANTA_SERIAL_PORTS=" + Link(), "CORVANTA_APPDATA=" + appdata, "QT_QPA_PLATFORM=offscreen",
                         "HOME=" + home, "XDG_CONFIG_HOME=" + home + "/.config", "XDG_RUNTIME_DIR=" + home},
                        dir.File("window.out"), dir.File("window.err"));
    // The log is written as it grows; the connection's line comes once the link is up.
    ASSERT_TRUE(WaitFor(appdata + "/corvanta.log", "Connection established", 120s) ||
                WaitFor(appdata + "/corvanta.log", "Подключение установлено", 1s))
        << Text(appdata + "/corvanta.log") << Text(dir.File("window.err"));
    std::this_thread::sleep_for(1s); // live samples flow meanwhile
    window.Signal(SIGTERM);
    EXPECT_EQ(window.Wait(60s), 0) << Text(dir.File("window.err"));
    EXPECT_TRUE(Text(kept) == before) << "the recording changed: " << before.size() << " -> " << Text(kept).size()
                                      << " bytes";
}

} // namespace
