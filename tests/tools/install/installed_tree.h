#pragma once
// Checks shared by the install and package tests: the programs of an installed tree run from
// there and find their data beside them (<prefix>/share/corvanta), never in the build tree.
#include "foundation/json.h"
#include "tests/foundation/test_files.h"
#include "tests/tools/cli_runner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace installed {

using namespace std::chrono_literals;

// The environment of every installed program: no data folder given, settings in the temp folder.
inline std::vector<std::string> Env(const TempDir &dir)
{
    return {"CORVANTA_DATA=", "CORVANTA_APPDATA=" + dir.File("appdata")};
}

// The files an install must hold, relative to the prefix.
inline const std::vector<std::string> kInstalledFiles{
    "bin/corvanta",
    "bin/corvanta-cli",
    "bin/vitrel-sim",
    "share/corvanta/lang/russian.lng",
    "share/corvanta/lang/ru/Mind/CAMind.data",
    "share/corvanta/lang/ru/Mind/VHR.ddb",
    "share/corvanta/lang/ru/Help/DiagnoseTpl.rtf",
    "share/corvanta/lang/en/Mind/CAMind.data",
    "share/applications/corvanta.desktop",
    "share/icons/hicolor/scalable/apps/corvanta.svg",
    "share/metainfo/org.corvanta.corvanta.metainfo.xml",
    "share/mime/packages/corvanta.xml",
    "share/man/man1/corvanta-cli.1.gz",
    "share/man/man1/vitrel-sim.1.gz",
};

inline void ExpectInstalledFiles(const std::filesystem::path &prefix)
{
    for (const std::string &file : kInstalledFiles)
        EXPECT_TRUE(std::filesystem::is_regular_file(prefix / file)) << file << " is missing under " << prefix;
}

// --version of both command-line programs says the build's version.
inline void ExpectVersions(const std::filesystem::path &prefix, const TempDir &dir)
{
    for (const char *program : {"corvanta-cli", "vitrel-sim"}) {
        const RunResult run = RunProgram(dir, {(prefix / "bin" / program).string(), "--version"}, Env(dir));
        EXPECT_EQ(run.exitCode, 0) << program << ": " << run.err;
        EXPECT_EQ(run.out.rfind(std::string(program) + " " + CORVANTA_PROJECT_VERSION, 0), 0u) << run.out;
    }
}

// The installed simulator and recorder make a recording that the installed info reads.
inline void ExpectRecordAndInfo(const std::filesystem::path &prefix, const TempDir &dir)
{
    const std::string link = dir.File("vitrel");
    ChildProgram sim({(prefix / "bin/vitrel-sim").string(), "--link", link, "--speed", "2"}, Env(dir),
                     dir.File("sim.out"), dir.File("sim.err"));
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (FileText(dir.File("sim.out")).find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    const std::string cardio = dir.File("installed.cardio");
    std::vector<std::string> env = Env(dir);
    env.push_back("CORVANTA_SERIAL_PORTS=" + link);
    const RunResult record =
        RunProgram(dir, {(prefix / "bin/corvanta-cli").string(), "record", "--seconds", "3", cardio}, env);
    ASSERT_EQ(record.exitCode, 0) << record.err << FileText(dir.File("sim.err"));
    const RunResult info = RunProgram(dir, {(prefix / "bin/corvanta-cli").string(), "info", cardio, "--json"}, env);
    ASSERT_EQ(info.exitCode, 0) << info.err;
    JsonValue doc;
    std::string error;
    ASSERT_TRUE(JsonParse(info.out, doc, error)) << error;
    EXPECT_NEAR(doc.Find("duration")->AsReal(), 3.0, 0.5);
}

// The installed hrv reads its rule base from <prefix>/share/corvanta and concludes.
inline void ExpectRulesFound(const std::filesystem::path &prefix, const TempDir &dir)
{
    std::string series;
    for (int i = 0; i < 400; ++i)
        series += std::to_string(800 + static_cast<int>(40 * std::sin(i * 0.7))) + "\n";
    const std::string rr = dir.File("series.txt");
    WriteWholeFile(rr, std::vector<uint8_t>(series.begin(), series.end()));
    const RunResult hrv = RunProgram(dir, {(prefix / "bin/corvanta-cli").string(), "hrv", "--rr", rr, "--json"}, Env(dir));
    ASSERT_EQ(hrv.exitCode, 0) << hrv.err;
    EXPECT_EQ(hrv.err.find("no rule base"), std::string::npos) << hrv.err;
    JsonValue doc;
    std::string error;
    ASSERT_TRUE(JsonParse(hrv.out, doc, error)) << error;
    EXPECT_FALSE(doc.Find("conclusion")->AsString().empty()) << hrv.out;
}

} // namespace installed
