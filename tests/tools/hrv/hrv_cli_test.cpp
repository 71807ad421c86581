// The real corvanta-cli binary: hrv --rr on R-R files written here, and on bad ones.
#include "foundation/json.h"
#include "tests/foundation/test_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sys/wait.h>

namespace {

struct RunResult {
    int exitCode;
    std::string out, err;
};

std::string quoted(const std::string &arg)
{
    std::string q = "'";
    for (char c : arg)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

RunResult runCli(const TempDir &dir, const std::vector<std::string> &args)
{
    std::string command = quoted(std::string(CORVANTA_BIN_DIR) + "/corvanta-cli");
    for (const auto &a : args)
        command += " " + quoted(a);
    const std::string out = dir.File("stdout.txt"), err = dir.File("stderr.txt");
    command += " >" + quoted(out) + " 2>" + quoted(err);
    const int status = std::system(command.c_str());
    const auto text = [](const std::vector<uint8_t> &b) { return std::string(b.begin(), b.end()); };
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text(ReadWholeFile(out)), text(ReadWholeFile(err))};
}

void writeText(const std::string &path, const std::string &text)
{
    WriteWholeFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

JsonValue runJson(const TempDir &dir, std::vector<std::string> args)
{
    args.push_back("--json");
    const RunResult r = runCli(dir, args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    JsonValue v;
    std::string error;
    EXPECT_TRUE(JsonParse(r.out, v, error)) << error;
    return v;
}

TEST(HrvCli, RegularMillisecondSeries)
{
    TempDir dir;
    std::string text = "# exported\n";
    for (int i = 0; i < 100; ++i)
        text += "800\n";
    text += "50\n"; // an artefact the detector would never accept
    writeText(dir.File("rr.txt"), text);
    const JsonValue v = runJson(dir, {"hrv", "--rr", dir.File("rr.txt")});
    EXPECT_NEAR(v.Find("heart_rate")->AsReal(), 75.0, 1e-9);
    EXPECT_EQ(v.Find("dropped")->AsInteger(), 1);
    EXPECT_EQ(v.Find("intervals")->Size(), 100u);
    EXPECT_EQ(v.Find("results")->Find("Mo, мс")->AsInteger(), 800);
    EXPECT_EQ(v.Find("results")->Find("СКО(SDNN), мс")->AsInteger(), 0);
}

TEST(HrvCli, BeatTimesAndStretch)
{
    TempDir dir;
    std::string text;
    for (int i = 0; i <= 200; ++i)
        text += std::to_string(i * 0.8) + "\n";
    writeText(dir.File("beats.txt"), text);
    const JsonValue v = runJson(dir, {"hrv", "--rr", dir.File("beats.txt"), "--beat-times", "--start", "8",
                                      "--length", "8"});
    EXPECT_EQ(v.Find("intervals")->Size(), 11u); // beats ending at 8.0 .. 16.0 s
    EXPECT_EQ(v.Find("results")->Size(), 22u);
}

// The band power of a 0.25 Hz pattern is the same over one, five and ten minutes.
TEST(HrvCli, HfPowerDoesNotDependOnLength)
{
    TempDir dir;
    std::string text;
    for (double t = 0; t < 700;) {
        const double rr = 0.8 + 0.035 * std::sin(2 * std::numbers::pi * 0.25 * t);
        text += std::to_string(rr) + "\n";
        t += rr;
    }
    writeText(dir.File("hf.txt"), text);
    const double expected = 0.035 * 0.035 / 2 * 1e6;
    for (const char *length : {"60", "300", "600"}) {
        const JsonValue v = runJson(dir, {"hrv", "--rr", dir.File("hf.txt"), "--length", length});
        const double hf = v.Find("results")->Find("HF, мс^2")->AsReal();
        EXPECT_GE(hf, 0.75 * expected) << length;
        EXPECT_LE(hf, 1.05 * expected) << length;
    }
}

TEST(HrvCli, FailuresSayWhy)
{
    TempDir dir;
    writeText(dir.File("bad.txt"), "0.8\nnoise\n");
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char *message;
    } cases[] = {
        {{"hrv", "--rr", dir.File("bad.txt")}, 1, "line 2"},
        {{"hrv", "--rr", dir.File("missing.txt")}, 1, "cannot open"},
        {{"hrv"}, 2, "hrv --rr"},
        {{"hrv", "--rr", dir.File("bad.txt"), "--length", "-5"}, 2, "hrv --rr"},
    };
    for (const Case &c : cases) {
        const RunResult r = runCli(dir, c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

} // namespace
