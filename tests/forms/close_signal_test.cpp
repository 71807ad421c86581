// The real program closes on SIGTERM, SIGINT and SIGHUP as if its window were closed: idle, it
// writes its log and settings; recording from the simulated attachment (vitrel-sim on a
// pseudo-terminal), it also writes the record, which then opens with every second it had.
#include "files/cardio_info.h"
#include "foundation/mvararray.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace
{

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Generous: the machine is shared, and a sanitizer build starts slowly.
constexpr auto kPatience = 120s;

const std::string kBin = CORVANTA_BIN_DIR;

// True once the process has a handler for signo (bit signo-1 of SigCgt).
bool CatchesSignal(pid_t pid, int signo)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("SigCgt:", 0) == 0) {
            const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
            return (mask >> (signo - 1)) & 1u;
        }
    }
    return false;
}

std::string Text(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A child program with its output in files, started with this process's environment less the
// variables that would reach the user's own settings, display or language; killed if the test
// ends first.
class Program
{
public:
    Program(const std::vector<std::string> &args, const std::vector<std::string> &extraEnv, const fs::path &out,
            const fs::path &err)
    {
        static const char *const kReplaced[] = {"CORVANTA_", "QT_QPA_PLATFORM=", "LC_ALL=", "LC_MESSAGES=",
                                                "LANG=",     "HOME=",            "XDG_"};
        std::vector<std::string> env;
        for (char **e = environ; *e; ++e) {
            const std::string entry(*e);
            bool replaced = false;
            for (const char *prefix : kReplaced)
                replaced = replaced || entry.rfind(prefix, 0) == 0;
            if (!replaced)
                env.push_back(entry);
        }
        // The language follows the system's; the log lines checked are the Russian ones.
        env.push_back("LANG=ru_RU.UTF-8");
        env.push_back("QT_QPA_PLATFORM=offscreen");
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        std::vector<char *> envp;
        for (std::string &entry : env)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::vector<std::string> argv = args;
        std::vector<char *> argp;
        for (std::string &arg : argv)
            argp.push_back(arg.data());
        argp.push_back(nullptr);

        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (posix_spawn(&pid_, argp[0], &files, nullptr, argp.data(), envp.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&files);
    }
    ~Program()
    {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    Program(const Program &) = delete;
    Program &operator=(const Program &) = delete;

    pid_t Pid() const { return pid_; }
    bool Running()
    {
        int status = 0;
        if (pid_ <= 0 || exited_)
            return false;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            exited_ = true;
            return false;
        }
        return true;
    }
    // Exit status, or -1 when the process did not end in time (it is then killed).
    int Wait()
    {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        int status = 0;
        while (pid_ > 0 && std::chrono::steady_clock::now() < deadline) {
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(20ms);
        }
        return -1;
    }
    // Signals the program once its handler for signo is in place.
    bool SignalWhenCaught(int signo)
    {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (!CatchesSignal(pid_, signo)) {
            if (!Running() || std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(10ms);
        }
        return kill(pid_, signo) == 0;
    }

private:
    pid_t pid_ = -1;
    bool exited_ = false;
};

const char *SignalName(int signo)
{
    return signo == SIGTERM ? "SIGTERM" : signo == SIGINT ? "SIGINT" : "SIGHUP";
}

std::string LastLine(const fs::path &path)
{
    std::ifstream in(path);
    std::string line, last;
    while (std::getline(in, line))
        last = line;
    return last;
}

bool EndsWith(const std::string &text, const std::string &end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

class CloseSignalTest : public testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        folder = fs::temp_directory_path() / ("corvanta-signal-" + std::to_string(::getpid()) + "-" +
                                              testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder / "home");
        fs::create_directories(folder / "runtime");
        fs::permissions(folder / "runtime", fs::perms::owner_all);
    }
    void TearDown() override { fs::remove_all(folder); }

    // The settings folder and the home and XDG folders, all inside the test's folder.
    std::vector<std::string> PrivateFolders() const
    {
        return {"CORVANTA_APPDATA=" + (folder / "appdata").string(), "HOME=" + (folder / "home").string(),
                "XDG_CONFIG_HOME=" + (folder / "home" / ".config").string(),
                "XDG_DATA_HOME=" + (folder / "home" / ".local" / "share").string(),
                "XDG_CACHE_HOME=" + (folder / "home" / ".cache").string(),
                "XDG_RUNTIME_DIR=" + (folder / "runtime").string()};
    }

    fs::path folder;
};

TEST_P(CloseSignalTest, WritesTheLogAndTheSettingsLikeAWindowClose)
{
    const int signo = GetParam();
    Program program({kBin + "/corvanta"}, PrivateFolders(), folder / "corvanta.out", folder / "corvanta.err");
    ASSERT_GT(program.Pid(), 0);
    ASSERT_TRUE(program.SignalWhenCaught(signo)) << "the program ended before it could be signalled";
    ASSERT_EQ(program.Wait(), 0);

    MVarArray settings;
    ASSERT_TRUE(settings.LoadFromFile(MString((folder / "appdata" / "corvanta.bin").string())));
    std::set<std::string> keys;
    for (int i = 0; i < settings.ChildCount(); ++i)
        keys.insert(settings.Child(i)->Key.AsString().ToUtf8());
    EXPECT_EQ(keys, (std::set<std::string>{"Lang_Name", "Options_IsHuman", "Options_VsrDuration", "Window_Height",
                                           "Window_Left", "Window_Maximized", "Window_Top", "Window_Width"}));

    const std::string last = LastLine(folder / "appdata" / "corvanta.log");
    EXPECT_TRUE(EndsWith(last, "Программа закрыта")) << last;
}

// The highest "recorded: S" the program said on stderr; -1 before any.
long RecordedSeconds(const fs::path &err)
{
    const std::string text = Text(err);
    long seconds = -1;
    const std::string mark = "recorded: ";
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1))
        seconds = std::max(seconds, std::strtol(text.c_str() + at + mark.size(), nullptr, 10));
    return seconds;
}

TEST_P(CloseSignalTest, WritesTheRecordInProgressBeforeTheProgramEnds)
{
    const int signo = GetParam();
    const fs::path link = folder / "vitrel";
    // Twice real time at a modest rate: a busy machine still keeps up.
    Program sim({kBin + "/vitrel-sim", "--link", link.string(), "--rate", "500", "--speed", "2"}, {},
                folder / "sim.out", folder / "sim.err");
    ASSERT_GT(sim.Pid(), 0);
    const auto simDeadline = std::chrono::steady_clock::now() + kPatience;
    while (Text(folder / "sim.out").find('\n') == std::string::npos) {
        ASSERT_TRUE(sim.Running()) << Text(folder / "sim.err");
        ASSERT_LT(std::chrono::steady_clock::now(), simDeadline) << "the simulator did not start";
        std::this_thread::sleep_for(20ms);
    }

    const fs::path record = folder / (std::string("Запись ") + SignalName(signo) + ".cardio");
    std::vector<std::string> env = PrivateFolders();
    env.push_back("CORVANTA_SERIAL_PORTS=" + link.string());
    env.push_back("CORVANTA_RECORD_AT_ONCE=1");
    const fs::path err = folder / "corvanta.err";
    // A few seconds of the record's own time, however long the machine takes to get there.
    constexpr long kSeconds = 3;
    constexpr int kAttempts = 3;
    std::unique_ptr<Program> program;
    auto started = std::chrono::steady_clock::now();
    for (int attempt = 1;; ++attempt) {
        started = std::chrono::steady_clock::now();
        program = std::make_unique<Program>(std::vector<std::string>{kBin + "/corvanta", "-sf=" + record.string()},
                                            env, folder / "corvanta.out", err);
        ASSERT_GT(program->Pid(), 0);
        const auto deadline = std::chrono::steady_clock::now() + 2 * kPatience;
        bool ended = false;
        while (!ended && RecordedSeconds(err) < kSeconds) {
            ASSERT_TRUE(program->Running()) << Text(err);
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no recording under way:\n" << Text(err);
            ended = Text(err).find("recording ended") != std::string::npos;
            std::this_thread::sleep_for(50ms);
        }
        if (!ended)
            break;
        // A machine starved for a second loses the link (no samples) before there is a close to
        // test; that is the link's rule, tested elsewhere, so the program is started again.
        ASSERT_LT(attempt, kAttempts) << "the link was lost in every attempt:\n" << Text(err);
        program.reset();
        fs::remove(record);
    }
    ASSERT_TRUE(program->SignalWhenCaught(signo));
    ASSERT_EQ(program->Wait(), 0) << Text(err);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const long said = RecordedSeconds(err);

    CardioInfo info;
    MString why;
    ASSERT_TRUE(ReadCardioInfo(MString(record.string()), info, why)) << why.ToUtf8();
    EXPECT_EQ(info.Header.Version, MString(u"Cardio file v2.1"));
    EXPECT_TRUE(info.HasChest) << "the simulator's usual variant has the chest electrode";
    // Everything the program had recorded is in the file, and no more than the simulator can
    // have sent at twice real time since the program started.
    EXPECT_GE(info.LastTime, static_cast<double>(said));
    EXPECT_LE(info.LastTime - info.FirstTime, 2 * wall + 1);
    // Of 500 samples a second the dead band keeps the beating signal's changes: how many depends
    // on how the samples were batched, but a heart never leaves fewer than this.
    EXPECT_GT(info.Records[0], said * 25);
    EXPECT_GT(info.Records[1], said * 25);

    const std::string last = LastLine(folder / "appdata" / "corvanta.log");
    EXPECT_TRUE(EndsWith(last, "Программа закрыта")) << last;
    EXPECT_TRUE(sim.Running()) << "the simulator is not what ended the recording";
}

INSTANTIATE_TEST_SUITE_P(Signals, CloseSignalTest, testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const testing::TestParamInfo<int> &info) { return std::string(SignalName(info.param)); });

} // namespace
