// vitrel-sim as a program: the terminal's path first on stdout, commands answered there, a clean
// exit on SIGTERM or when the cable is pulled, and usage errors with exit code 2.
#include "pty_client.h"

#include "sim/engine/wire_protocol.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vitrelsim;
using namespace simtest;

namespace {
using Clock = std::chrono::steady_clock;

// Runs the built vitrel-sim binary as a child process, with its stdout and stderr on pipes that
// the test reads.
class SimProcess {
public:
    explicit SimProcess(std::vector<std::string> args)
    {
        int out[2], err[2];
        // O_CLOEXEC keeps the pipe ends out of the executed program; the copies dup2 makes on
        // descriptors 1 and 2 do not carry the flag and stay open.
        if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
            return;
        const std::string program = std::string(CORVANTA_BIN_DIR) + "/vitrel-sim";
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            dup2(err[1], 2);
            std::vector<char *> argv{const_cast<char *>(program.c_str())};
            for (std::string &a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            // Reached only if execv failed; _exit keeps the child from running the test process's
            // exit handlers.
            _exit(127);
        }
        // The parent closes the write ends so that its reads see end of file once the child exits.
        close(out[1]);
        close(err[1]);
        out_ = out[0];
        err_ = err[0];
    }
    ~SimProcess()
    {
        // A child whose exit wait() has not recorded is killed and reaped before the pipes close.
        if (pid_ > 0 && status_ < 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0)
            close(out_);
        if (err_ >= 0)
            close(err_);
    }

    // The first line of stdout, or empty when none came.
    std::string firstLine(std::chrono::milliseconds timeout = 30s)
    {
        std::string line;
        const auto deadline = Clock::now() + timeout;
        char c = 0;
        while (Clock::now() < deadline) {
            pollfd p{out_, POLLIN, 0};
            // Each poll waits 100 ms, so the deadline is checked between attempts.
            if (poll(&p, 1, 100) <= 0)
                continue;
            // Reads one byte at a time so nothing after the first line is taken from the pipe; end
            // of file also ends the line.
            if (read(out_, &c, 1) != 1 || c == '\n')
                break;
            line += c;
        }
        return line;
    }

    std::string errors()
    {
        std::string text;
        char buffer[512];
        for (;;) { // the program may still run: take what is there without waiting for its end
            pollfd p{err_, POLLIN, 0};
            // A second with no data, end of file or an error ends the collection.
            if (poll(&p, 1, 1000) <= 0)
                break;
            const ssize_t n = read(err_, buffer, sizeof buffer);
            if (n <= 0)
                break;
            text.append(buffer, size_t(n));
        }
        return text;
    }

    void signal(int number) { kill(pid_, number); }

    // Exit code, or -1 if it did not end in time.
    int wait(std::chrono::milliseconds timeout = 30s)
    {
        const auto deadline = Clock::now() + timeout;
        while (Clock::now() < deadline) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                // A death by signal is reported as 128 plus the signal number; a recorded status
                // also tells the destructor not to kill.
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                return status_;
            }
            // Checks again every 20 ms.
            usleep(20000);
        }
        return -1;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    int status_ = -1;
};

TEST(VitrelSimTool, PrintsThePathServesItAndEndsOnSigterm)
{
    // Legacy variant with firmware 6: the version report must carry 6 in data1.
    SimProcess sim({"--variant", "legacy", "--firmware", "6"});
    const std::string path = sim.firstLine();
    ASSERT_FALSE(path.empty()) << sim.errors();
    PtyClient client(path);
    ASSERT_TRUE(client.isOpen()) << path;
    ASSERT_TRUE(client.send(legacyFrame(code::kVersion)));
    Report r;
    ASSERT_EQ(client.readReport(r), PtyClient::Result::Ok);
    EXPECT_EQ(r.code, code::kVersion);
    EXPECT_EQ(r.data1, 6);
    sim.signal(SIGTERM);
    // SIGTERM ends the program with exit code 0.
    EXPECT_EQ(sim.wait(), 0);
}

TEST(VitrelSimTool, EndsByItselfWhenTheCableIsPulled)
{
    SimProcess sim({"--fault", "close-after:0.2"});
    const std::string path = sim.firstLine();
    ASSERT_FALSE(path.empty()) << sim.errors();
    PtyClient client(path);
    ASSERT_TRUE(client.send(commandFrame(code::kStartAdc)));
    // With close-after, the program exits with 0 on its own, without a signal.
    EXPECT_EQ(sim.wait(), 0);
}

TEST(VitrelSimTool, RefusesWhatItCannotDo)
{
    // Exit code 1 for a source that cannot be replayed, 2 for usage errors and 0 for --help; the
    // empty text of the --help case is found in any output, so only its exit code is checked.
    const struct {
        std::vector<std::string> args;
        int exitCode;
        const char *says;
    } cases[] = {
        {{"--source", "/nonexistent/record.cardio"}, 1, "cannot replay"},
        {{"--source", "/nonexistent/record.edf"}, 1, "cannot replay"},
        {{"--rate", "10"}, 2, "--rate"},
        {{"--fault", "drop:1.5"}, 2, "--fault"},
        {{"--variant", "serial"}, 2, "--variant"},
        {{"--speed"}, 2, "needs a value"},
        {{"extra"}, 2, "unknown option"},
        {{"--help"}, 0, ""},
    };
    for (const auto &c : cases) {
        SimProcess sim(c.args);
        EXPECT_EQ(sim.wait(), c.exitCode) << c.args[0];
        // stderr is read after the exit, so it holds the whole message.
        EXPECT_NE(sim.errors().find(c.says), std::string::npos) << c.args[0];
    }
}

} // namespace
