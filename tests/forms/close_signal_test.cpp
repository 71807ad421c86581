// The real program closes on SIGTERM, SIGINT and SIGHUP as if its window were closed.
#include "foundation/mvararray.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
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

// Exit status, or -1 when the process did not end in time (it is then killed).
int WaitForExit(pid_t pid)
{
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(20ms);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

class CloseSignalTest : public testing::TestWithParam<int>
{
};

TEST_P(CloseSignalTest, WritesTheLogAndTheSettingsLikeAWindowClose)
{
    const int signo = GetParam();
    const fs::path folder = fs::temp_directory_path() /
                            ("corvanta-signal-" + std::to_string(::getpid()) + "-" + std::to_string(signo));
    fs::remove_all(folder);
    fs::create_directories(folder);

    std::vector<std::string> env;
    for (char **e = environ; *e; ++e) {
        const std::string entry(*e);
        if (entry.rfind("CORVANTA_APPDATA=", 0) != 0 && entry.rfind("QT_QPA_PLATFORM=", 0) != 0 &&
            entry.rfind("LC_ALL=", 0) != 0 && entry.rfind("LC_MESSAGES=", 0) != 0 &&
            entry.rfind("LANG=", 0) != 0)
            env.push_back(entry);
    }
    // The language follows the system's; the log line below is the Russian one.
    env.push_back("LANG=ru_RU.UTF-8");
    env.push_back("QT_QPA_PLATFORM=offscreen");
    env.push_back("CORVANTA_APPDATA=" + folder.string());
    std::vector<char *> envp;
    for (std::string &entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    std::string program = std::string(CORVANTA_BIN_DIR) + "/corvanta";
    char *argv[] = {program.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()), 0);

    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!CatchesSignal(pid, signo) && std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        ASSERT_NE(waitpid(pid, &status, WNOHANG), pid) << "the program ended before it could be signalled";
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(CatchesSignal(pid, signo));
    ASSERT_EQ(kill(pid, signo), 0);
    ASSERT_EQ(WaitForExit(pid), 0);

    MVarArray settings;
    ASSERT_TRUE(settings.LoadFromFile(MString((folder / "corvanta.bin").string())));
    std::set<std::string> keys;
    for (int i = 0; i < settings.ChildCount(); ++i)
        keys.insert(settings.Child(i)->Key.AsString().ToUtf8());
    EXPECT_EQ(keys, (std::set<std::string>{"Lang_Name", "Options_IsHuman", "Options_VsrDuration"}));

    std::ifstream log(folder / "corvanta.log");
    std::string line, last;
    while (std::getline(log, line))
        last = line;
    const std::string closed = "Программа закрыта";
    ASSERT_GE(last.size(), closed.size()) << last;
    EXPECT_EQ(last.substr(last.size() - closed.size()), closed);
    fs::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(Signals, CloseSignalTest, testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const testing::TestParamInfo<int> &info) {
                             return std::string(info.param == SIGTERM  ? "SIGTERM"
                                                : info.param == SIGINT ? "SIGINT"
                                                                       : "SIGHUP");
                         });

} // namespace
