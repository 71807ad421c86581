#pragma once
// The real programs run as children: vitrel-sim on a pseudo-terminal behind a link in a temp
// folder, corvanta-cli record against it, and corvanta-cli info reading what was written.
#include "foundation/json.h"
#include "tests/foundation/test_files.h"
#include "tests/tools/cli_runner.h"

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

inline std::string Text(const std::string &path) { return FileText(path); }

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
    std::unique_ptr<ChildProgram> StartSim(std::vector<std::string> args)
    {
        std::vector<std::string> argv{kBin + "/vitrel-sim", "--link", Link()};
        argv.insert(argv.end(), args.begin(), args.end());
        auto sim = std::make_unique<ChildProgram>(argv, std::vector<std::string>{}, dir.File("sim.out"),
                                                  dir.File("sim.err"));
        EXPECT_TRUE(WaitFor(dir.File("sim.out"), "\n", 60s)) << Text(dir.File("sim.err"));
        return sim;
    }
    std::unique_ptr<ChildProgram> StartRecord(std::vector<std::string> args)
    {
        std::vector<std::string> argv{kCliProgram, "record"};
        argv.insert(argv.end(), args.begin(), args.end());
        const std::vector<std::string> env{"CORVANTA_SERIAL_PORTS=" + Link(),
                                           "CORVANTA_APPDATA=" + dir.File("appdata")};
        return std::make_unique<ChildProgram>(argv, env, dir.File("record.out"), dir.File("record.err"));
    }
    // Runs a corvanta-cli command that answers with one JSON document.
    JsonValue CliJson(const std::vector<std::string> &args)
    {
        const RunResult run = RunCli(dir, args);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        JsonValue doc;
        std::string error;
        EXPECT_TRUE(JsonParse(run.out, doc, error)) << error;
        return doc;
    }
    JsonValue Info(const std::string &file) { return CliJson({"info", file, "--json"}); }
    std::string Link() const { return dir.File("vitrel"); }
    std::string Err() const { return Text(dir.File("record.err")); }

    TempDir dir;
};

} // namespace recordcli
