#pragma once
// Our programs run as children in the command-line tests: the argument list is handed over as it is
// (no shell between, so no quoting), the output lands in files, and the exit code is waited for.
#include "tests/foundation/test_files.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

inline const std::string kCliProgram = std::string(CORVANTA_BIN_DIR) + "/corvanta-cli";

inline std::string FileText(const std::string &path)
{
    const std::vector<uint8_t> bytes = ReadWholeFile(path);
    return std::string(bytes.begin(), bytes.end());
}

// A child program with its stdout and stderr in files; killed if it still runs when this goes.
class ChildProgram
{
public:
    // argv[0] is a path or a name looked up on PATH. The child has this process's environment with
    // `env` ("NAME=value") added, each replacing a variable of the same name.
    ChildProgram(const std::vector<std::string> &argv, const std::vector<std::string> &env,
                 const std::string &out, const std::string &err)
    {
        std::vector<std::string> environment;
        for (char **e = environ; *e; ++e) {
            const std::string entry(*e);
            bool replaced = false;
            for (const std::string &added : env)
                replaced =
                    replaced || entry.compare(0, added.find('=') + 1, added, 0, added.find('=') + 1) == 0;
            if (!replaced)
                environment.push_back(entry);
        }
        environment.insert(environment.end(), env.begin(), env.end());
        // Everything the child needs is made before it starts: nothing allocates between fork and exec.
        std::vector<char *> args, envp;
        for (const std::string &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        for (const std::string &e : environment)
            envp.push_back(const_cast<char *>(e.c_str()));
        envp.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (argv.empty() || posix_spawnp(&pid_, args[0], &files, nullptr, args.data(), envp.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&files);
    }
    ~ChildProgram()
    {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    ChildProgram(const ChildProgram &) = delete;
    ChildProgram &operator=(const ChildProgram &) = delete;

    void Signal(int signo) const
    {
        if (pid_ > 0 && !exited_)
            kill(pid_, signo);
    }

    // The exit code (128 + the signal for a child a signal ended, 127 for one that never started),
    // or -1 when it did not end in time (it is killed then).
    int Wait(std::chrono::seconds patience)
    {
        const auto deadline = std::chrono::steady_clock::now() + patience;
        while (std::chrono::steady_clock::now() < deadline) {
            if (Reaped(WNOHANG))
                return code_;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }

    // The exit code as above, waiting as long as the child runs.
    int Wait()
    {
        Reaped(0);
        return code_;
    }

private:
    bool Reaped(int options)
    {
        if (pid_ <= 0 || exited_)
            return true;
        int status = 0;
        const pid_t done = waitpid(pid_, &status, options);
        if (done != pid_)
            return false;
        exited_ = true;
        code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return true;
    }

    pid_t pid_ = -1;
    bool exited_ = false;
    int code_ = 127;
};

struct RunResult {
    int exitCode;
    std::string out, err;
};

// Runs a program to its end with its output in stdout.txt and stderr.txt of `dir`.
inline RunResult RunProgram(const TempDir &dir, const std::vector<std::string> &argv,
                            const std::vector<std::string> &env = {})
{
    const std::string out = dir.File("stdout.txt"), err = dir.File("stderr.txt");
    ChildProgram child(argv, env, out, err);
    const int code = child.Wait();
    return {code, FileText(out), FileText(err)};
}

// Runs corvanta-cli with `args` to its end.
inline RunResult RunCli(const TempDir &dir, std::vector<std::string> args,
                        const std::vector<std::string> &env = {})
{
    args.insert(args.begin(), kCliProgram);
    return RunProgram(dir, args, env);
}
