#pragma once
// The real programs run as children: vitrel-sim on a pseudo-terminal behind a link in a temp
// folder, corvanta-cli record against it, and corvanta-cli info reading what was written.
#include "foundation/json.h"
#include "tests/foundation/test_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace recordcli {

using namespace std::chrono_literals;

inline const std::string kBin = CORVANTA_BIN_DIR;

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

inline std::string Text(const std::string &path)
{
    const std::vector<uint8_t> bytes = ReadWholeFile(path);
    return std::string(bytes.begin(), bytes.end());
}

// Waits until a file holds `what`.
inline bool WaitFor(const std::string &path, const std::string &what, std::chrono::seconds patience)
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
inline bool WaitForRecorded(const std::string &path, double seconds, std::chrono::seconds patience)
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
    // Runs a corvanta-cli command that answers with one JSON document.
    JsonValue CliJson(std::vector<std::string> args)
    {
        const std::string name = args.front();
        args.insert(args.begin(), kBin + "/corvanta-cli");
        Child command(args, {}, dir.File(name + ".out"), dir.File(name + ".err"));
        EXPECT_EQ(command.Wait(120s), 0) << Text(dir.File(name + ".err"));
        JsonValue doc;
        std::string error;
        EXPECT_TRUE(JsonParse(Text(dir.File(name + ".out")), doc, error)) << error;
        return doc;
    }
    JsonValue Info(const std::string &file) { return CliJson({"info", file, "--json"}); }
    std::string Link() const { return dir.File("vitrel"); }
    std::string Err() const { return Text(dir.File("record.err")); }

    TempDir dir;
    std::vector<std::string> env_;
};

} // namespace recordcli
