// The real programs: vitrel-sim on a pseudo-terminal, corvanta-cli record against it, and
// corvanta-cli info reading what was written. Every variant records a set length of the record's
// own time faster than real time; a signal or a pulled cable ends a recording early with a file
// that still opens.
#include "foundation/json.h"
#include "tests/foundation/test_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

const std::string kBin = CORVANTA_BIN_DIR;

// A child program with its output in files; killed when the test ends.
class Child {
public:
    Child(const std::vector<std::string> &argv, const std::vector<std::string> &env, const std::string &out,
          const std::string &err)
    {
        pid_ = fork();
        if (pid_ == 0) {
            for (const std::string &e : env)
                putenv(const_cast<char *>(e.c_str()));
            const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(o, 1);
            dup2(e, 2);
            std::vector<char *> args;
            for (const std::string &a : argv)
                args.push_back(const_cast<char *>(a.c_str()));
            args.push_back(nullptr);
            execv(args[0], args.data());
            _exit(127);
        }
    }
    ~Child()
    {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    void Signal(int signo) const { kill(pid_, signo); }
    // The exit code, or -1 when it did not end in time (it is killed then).
    int Wait(std::chrono::seconds patience)
    {
        const auto deadline = std::chrono::steady_clock::now() + patience;
        int status = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            const pid_t done = waitpid(pid_, &status, WNOHANG);
            if (done == pid_) {
                exited_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(20ms);
        }
        return -1;
    }

private:
    pid_t pid_ = -1;
    bool exited_ = false;
};

std::string Text(const std::string &path)
{
    const std::vector<uint8_t> bytes = ReadWholeFile(path);
    return std::string(bytes.begin(), bytes.end());
}

// Waits until a file holds `what`.
bool WaitFor(const std::string &path, const std::string &what, std::chrono::seconds patience)
{
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < deadline) {
        if (Text(path).find(what) != std::string::npos)
            return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

// Waits until the recorder's progress says at least `seconds` are recorded.
bool WaitForRecorded(const std::string &path, double seconds, std::chrono::seconds patience)
{
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string text = Text(path);
        const size_t at = text.rfind("record: ");
        if (at != std::string::npos && std::strtod(text.c_str() + at + 8, nullptr) >= seconds)
            return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

class RecordCli : public testing::Test {
protected:
    // Starts the simulator with its link in the temp folder.
    std::unique_ptr<Child> StartSim(std::vector<std::string> args)
    {
        std::vector<std::string> argv{kBin + "/vitrel-sim", "--link", Link()};
        argv.insert(argv.end(), args.begin(), args.end());
        auto sim = std::make_unique<Child>(argv, std::vector<std::string>{}, dir.File("sim.out"),
                                           dir.File("sim.err"));
        EXPECT_TRUE(WaitFor(dir.File("sim.out"), "\n", 60s)) << Text(dir.File("sim.err"));
        return sim;
    }
    std::unique_ptr<Child> StartRecord(std::vector<std::string> args)
    {
        std::vector<std::string> argv{kBin + "/corvanta-cli", "record"};
        argv.insert(argv.end(), args.begin(), args.end());
        env_ = {"CORVANTA_SERIAL_PORTS=" + Link(), "CORVANTA_APPDATA=" + dir.File("appdata")};
        return std::make_unique<Child>(argv, env_, dir.File("record.out"), dir.File("record.err"));
    }
    JsonValue Info(const std::string &file)
    {
        Child info({kBin + "/corvanta-cli", "info", file, "--json"}, {}, dir.File("info.out"), dir.File("info.err"));
        EXPECT_EQ(info.Wait(60s), 0) << Text(dir.File("info.err"));
        JsonValue doc;
        std::string error;
        EXPECT_TRUE(JsonParse(Text(dir.File("info.out")), doc, error)) << error;
        return doc;
    }
    std::string Link() const { return dir.File("vitrel"); }
    std::string Err() const { return Text(dir.File("record.err")); }

    TempDir dir;
    std::vector<std::string> env_;
};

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
    simArgs.insert(simArgs.end(), {"--rate", "500", "--speed", "2"});
    auto sim = StartSim(simArgs);
    const std::string out = dir.File("rec.cardio");
    const auto started = std::chrono::steady_clock::now();
    auto record = StartRecord({"--seconds", "60", "--name", "Иванов И.И.", "--notes", "проба", out});
    ASSERT_EQ(record->Wait(300s), 0) << Err();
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
    ASSERT_EQ(channels.size(), 7u);
    // At 500 samples a second the dead band keeps most of a beating signal.
    EXPECT_GT(channels[0].Find("records")->AsInteger(), 60 * 100);
    EXPECT_GT(channels[1].Find("records")->AsInteger(), 60 * 100);
    EXPECT_EQ(channels[6].Find("records")->AsInteger() > 0, c.chest);
    EXPECT_NE(Err().find("Запуск АЦП OK"), std::string::npos) << Err();
}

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
    int exitCode;
    const char *said;
};

class RecordEndsEarly : public RecordCli, public testing::WithParamInterface<EarlyEnd> {};

TEST_P(RecordEndsEarly, LeavesAFileThatOpens)
{
    const EarlyEnd &c = GetParam();
    auto sim = StartSim({"--variant", "command", "--rate", "500", "--speed", "4"});
    const std::string out = dir.File("early.cardio");
    auto record = StartRecord({"--seconds", "600", out});
    ASSERT_TRUE(WaitForRecorded(dir.File("record.err"), 8, 120s)) << Err();
    if (c.recordSignal != 0)
        record->Signal(c.recordSignal);
    else
        sim->Signal(SIGKILL);
    EXPECT_EQ(record->Wait(120s), c.exitCode) << Err();
    const std::string said = Text(dir.File("record.out")) + Err();
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
    const JsonValue doc = Info(out);
    const double duration = doc.Find("duration")->AsReal();
    EXPECT_GT(duration, 8.0);
    EXPECT_LT(duration, 600.0);
    EXPECT_GT(doc.Find("channels")->Items()[0].Find("records")->AsInteger(), 8 * 100);
}

INSTANTIATE_TEST_SUITE_P(Ends, RecordEndsEarly,
                         testing::Values(EarlyEnd{"interrupt", SIGINT, 0, "stopped early"},
                                         EarlyEnd{"terminate", SIGTERM, 0, "stopped early"},
                                         EarlyEnd{"hangup", SIGHUP, 0, "stopped early"},
                                         EarlyEnd{"cablePulled", 0, 1, "Потеряна связь"}),
                         [](const auto &info) { return std::string(info.param.name); });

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
