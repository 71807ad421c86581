// corvanta-cli scan against the real vitrel-sim program: each variant found with its version and
// capabilities, version 20 passed over, the stored "DeviceKind" deciding the order, and the
// failure when nothing answers.

#include "app/settings_store.h"
#include "foundation/json.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// vitrel-sim running in the background until the test ends.
class SimProgram {
public:
    // Starts the simulator with its stdout on a close-on-exec pipe and its stderr on /dev/null; if
    // the pipe cannot be made, no child starts and pid_ and out_ stay -1.
    explicit SimProgram(std::vector<std::string> args)
    {
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0)
            return;
        const std::string program = std::string(CORVANTA_BIN_DIR) + "/vitrel-sim";
        pid_ = fork();
        if (pid_ == 0) {
            // dup2 gives fd 1 without the close-on-exec flag, so of the pipe only the child's
            // stdout survives execv.
            dup2(out[1], 1);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 2);
            std::vector<char *> argv{const_cast<char *>(program.c_str())};
            for (std::string &a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            // _exit rather than exit, so the forked copy runs no cleanup of the test process; 127
            // marks a failed exec.
            _exit(127);
        }
        // The parent closes its write end so that a read sees end of file once the child exits.
        close(out[1]);
        out_ = out[0];
    }
    ~SimProgram()
    {
        if (pid_ > 0) {
            // SIGTERM and then waitpid, so no simulator outlives the test or is left as a zombie.
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0)
            close(out_);
    }
    // The simulator prints its terminal's path once the terminal and the link are ready.
    bool Ready()
    {
        // Polls the pipe in 100 ms slices for up to 60 s, one byte at a time; the first newline
        // means ready, while end of file or a read error means the simulator is gone.
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        char c = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0)
                continue;
            if (read(out_, &c, 1) != 1)
                return false;
            if (c == '\n')
                return true;
        }
        return false;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
};

struct CliResult {
    int exitCode = -1;
    std::string out, err;
};

std::string ReadFile(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs corvanta-cli scan --json with the given port list and settings folder.
CliResult RunScan(const std::string &ports, const std::string &appData)
{
    // The child writes its output to files in the settings folder, which are read after it exits,
    // so no pipe can fill and stall it.
    const std::string outPath = appData + "/scan.out", errPath = appData + "/scan.err";
    const std::string program = std::string(CORVANTA_BIN_DIR) + "/corvanta-cli";
    const pid_t pid = fork();
    if (pid == 0) {
        // The port list and settings folder are set only in the child's environment, leaving the
        // test process unchanged.
        setenv("CORVANTA_SERIAL_PORTS", ports.c_str(), 1);
        setenv("CORVANTA_APPDATA", appData.c_str(), 1);
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        dup2(err, 2);
        execl(program.c_str(), program.c_str(), "scan", "--json", static_cast<char *>(nullptr));
        _exit(127);
    }
    CliResult r;
    int status = 0;
    // exitCode stays -1 unless the child ended by a normal exit, for example when a signal killed
    // it.
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        r.exitCode = WEXITSTATUS(status);
    r.out = ReadFile(outPath);
    r.err = ReadFile(errPath);
    return r;
}

class CliScan : public testing::Test {
protected:
    void SetUp() override
    {
        // The folder name joins the process id and the test name, so parallel runs and
        // parameterised cases each get their own.
        dir_ = fs::path(testing::TempDir()) / ("cli-scan-" + std::to_string(getpid()) + "-" +
                                               testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string Path(const std::string &name) const { return (dir_ / name).string(); }

    void StoreDeviceKind(int kind)
    {
        SettingsStore store;
        store.WriteIntSetting(u"DeviceKind", kind);
        // The settings file is saved inside the folder the scan is given as its settings folder,
        // so the scan reads the stored DeviceKind.
        ASSERT_TRUE(store.SaveSettings(MString::FromUtf8(Path("corvanta.bin"))));
    }

    fs::path dir_;
};

struct VariantCase {
    const char *name;
    std::vector<std::string> simArgs;
    const char *variant;
    int firmware, hardware;
    bool chest, aux;
};

class CliScanFinds : public CliScan, public testing::WithParamInterface<VariantCase> {};

TEST_P(CliScanFinds, EachVariantWithItsCapabilities)
{
    const VariantCase &c = GetParam();
    std::vector<std::string> args = c.simArgs;
    // Each simulator gets its own link path in the temp folder, and the scan is given that single
    // path, which it reports as port 1.
    args.insert(args.end(), {"--link", Path("vitrel"), "--rate", "500"});
    SimProgram sim(args);
    ASSERT_TRUE(sim.Ready());
    const CliResult r = RunScan(Path("vitrel"), dir_.string());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    JsonValue json;
    std::string error;
    ASSERT_TRUE(JsonParse(r.out, json, error)) << error << "\n" << r.out;
    EXPECT_EQ(json.Find("variant")->AsString(), c.variant);
    EXPECT_EQ(json.Find("port")->AsInteger(), 1);
    EXPECT_EQ(json.Find("path")->AsString(), Path("vitrel"));
    EXPECT_EQ(json.Find("firmware")->AsInteger(), c.firmware);
    EXPECT_EQ(json.Find("hardware")->AsInteger(), c.hardware);
    EXPECT_EQ(json.Find("has_chest_lead")->AsBool(), c.chest);
    EXPECT_EQ(json.Find("has_aux_inputs")->AsBool(), c.aux);
    EXPECT_NE(r.err.find("Подключение установлено"), std::string::npos) << r.err;
    // The JSON must be the only stdout content because it is parsed whole; progress and log lines
    // are looked for in stderr.
    EXPECT_TRUE(r.out.find("Searching") == std::string::npos) << "log lines stay on stderr";
}

INSTANTIATE_TEST_SUITE_P(
    Variants, CliScanFinds,
    testing::Values(VariantCase{"command", {"--variant", "command"}, "command", 10, 3, true, false},
                    VariantCase{"commandAux", {"--variant", "command", "--hardware", "2"}, "command", 10, 2, false, true},
                    VariantCase{"stream", {"--variant", "stream"}, "stream", 10, 5, true, false},
                    VariantCase{"legacy", {"--variant", "legacy"}, "legacy", 6, 0, false, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(CliScan, PassesOverVersion20)
{
    SimProgram newer({"--variant", "command", "--firmware", "20", "--link", Path("newer")});
    SimProgram good({"--variant", "command", "--link", Path("good")});
    ASSERT_TRUE(newer.Ready() && good.Ready());
    // Ports are colon-separated and tried in order: the version-20 one is refused first, then the
    // second is accepted and reported as port 2.
    const CliResult r = RunScan(Path("newer") + ":" + Path("good"), dir_.string());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto rejected = r.err.find("Unsupported Device ver.: 20");
    const auto accepted = r.err.find("Supported Device ver.: 10");
    ASSERT_NE(rejected, std::string::npos) << r.err;
    ASSERT_NE(accepted, std::string::npos) << r.err;
    EXPECT_LT(rejected, accepted);
    JsonValue json;
    std::string error;
    ASSERT_TRUE(JsonParse(r.out, json, error)) << error;
    EXPECT_EQ(json.Find("port")->AsInteger(), 2);
}

TEST_F(CliScan, StoredLegacyKindIsTriedFirst)
{
    StoreDeviceKind(2);
    SimProgram sim({"--variant", "command", "--link", Path("vitrel")});
    ASSERT_TRUE(sim.Ready());
    const CliResult r = RunScan(Path("vitrel"), dir_.string());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // With DeviceKind 2 stored, the legacy search's not-found message must appear in stderr before
    // the command protocol's search at 576000.
    const auto legacy = r.err.find("Совместимых устройств не найдено");
    const auto command = r.err.find("Searching for supported devices at speed 576000");
    ASSERT_NE(legacy, std::string::npos) << r.err;
    ASSERT_NE(command, std::string::npos) << r.err;
    EXPECT_LT(legacy, command) << "legacy, then stream (silent), then the command protocol";
}

TEST_F(CliScan, NothingAnswers)
{
    // No simulator is started, so nothing exists at the path; the scan must exit with 1 and print
    // no JSON.
    const CliResult r = RunScan(Path("absent"), dir_.string());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("Критическая ошибка! Устройство не удалось подключить."), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
}

} // namespace
