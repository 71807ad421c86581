/*
 * Tests the update check from three sides, each against a TestHttpServer that serves a fixed
 * update file. A table of file bodies is run through HttpUpdate::Check, and the values it returns
 * and the request it sent are compared with the table. UpdateNotifier is driven by calling Tick
 * with chosen clock values, to check when it starts a check and when it shows a result. The
 * check-update command is run as a child process with its own settings directory, and its single
 * JSON line is reduced to a flat "ok|build|extra|newer" string for comparison.
 */
#include "foundation/json.h"
#include "foundation/mvararray.h"
#include "update/http_update.h"
#include "update/update_notifier.h"

#include "test_http_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace {

using Conn = TestHttpServer::Conn;
// The build the client treats as its own: 413 in a file is newer, 412 is the same.
constexpr int kOwnBuild = 412;

// Answers every request on a connection with the same bytes, so a client that reuses the
// connection is still answered. It stops when the client closes, when no request comes within
// ReadRequest's wait, or when a send fails.
TestHttpServer::Handler Serve(std::string response)
{
    return [response](Conn &c) {
        while (!c.ReadRequest().empty()) {
            if (!c.Send(response))
                return;
        }
    };
}

// ok is the expected result of Check, build and extra are the values it should return, and newer
// is what IsNewer should say about that build.
struct CheckCase {
    const char *name;
    std::string response;
    bool ok;
    const char16_t *build;
    const char16_t *extra;
    bool newer;
};

// The expectations here define the file format. Only the line with this product's exact key
// counts, and "\r\n" line ends work. Without a closing semicolon the build runs to the end of the
// body, newline included. A 404 fails whatever its body holds. Builds that overflow or are not
// numbers are returned but are not newer. The chunked reply is put back together as "…;413;"
// before parsing, giving build "413" and an empty extra.
const CheckCase kChecks[] = {
    {"Newer", OkResponse("Corvanta;413;Исправления;\n"), true, u"413", u"Исправления", true},
    {"Same", OkResponse("Corvanta;412;x;"), true, u"412", u"x", false},
    {"AmongOthers", OkResponse("Other;999;o;\r\nCorvanta;500;c;\r\nLast;1;l;"), true, u"500", u"c", true},
    {"NoClosingSemicolon", OkResponse("Corvanta;413"), true, u"413", u"", true},
    {"BuildIsRestOfFile", OkResponse("Corvanta;413\nmore"), true, u"413\nmore", u"", true},
    {"ErrorAnywhere", OkResponse("Corvanta;413;x;\nError: none"), false, u"", u"", false},
    {"MissingEntry", OkResponse("Other;413;x;"), false, u"", u"", false},
    {"KeyIsCaseSensitive", OkResponse("corvanta;413;x;"), false, u"", u"", false},
    {"NotFoundPage", "HTTP/1.1 404 Not Found\r\nContent-Length: 15\r\n\r\nCorvanta;413;x;", false, u"", u"",
     false},
    {"OverflowingBuild", OkResponse("Corvanta;99999999999999999999;x;"), true, u"99999999999999999999", u"x",
     false},
    {"NotANumber", OkResponse("Corvanta;beta-413;x;"), true, u"beta-413", u"x", false},
    {"Chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n9\r\nCorvanta;\r\n4\r\n413;\r\n0\r\n\r\n",
     true, u"413", u"", true},
};

class UpdateCheck : public testing::TestWithParam<CheckCase> {};

TEST_P(UpdateCheck, ReadsTheEntryOfThisProduct)
{
    const CheckCase &c = GetParam();
    TestHttpServer server(Serve(c.response));
    HttpUpdate update(kOwnBuild);
    update.SetUrl(HttpUpdate::UpdateFileUrl(MString(server.Address())));
    // Preset so that a failed check can be shown to leave its outputs unchanged.
    MString build = u"untouched", extra = u"untouched";
    ASSERT_EQ(update.Check(build, extra), c.ok) << update.LastError();
    if (c.ok) {
        EXPECT_EQ(build, MString(c.build));
        EXPECT_EQ(extra, MString(c.extra));
        EXPECT_EQ(update.LastBuild(), MString(c.build));
        EXPECT_EQ(update.IsNewer(build), c.newer);
    } else {
        EXPECT_EQ(build, MString(u"untouched"));
    }
    ASSERT_EQ(server.Requests().size(), 1u);
    // rfind with position 0 only tests for a prefix: the request must start with this GET line.
    EXPECT_EQ(server.Requests()[0].rfind("GET /appupdates.txt HTTP/1.1\r\n", 0), 0u);
}

INSTANTIATE_TEST_SUITE_P(Files, UpdateCheck, testing::ValuesIn(kChecks),
                         [](const testing::TestParamInfo<CheckCase> &info) { return info.param.name; });

TEST(UpdateCheckFails, WithoutUrlOrServer)
{
    HttpUpdate update(kOwnBuild);
    MString build, extra;
    EXPECT_FALSE(update.Check(build, extra)); // no URL: nothing is asked

    // Stop closes the listener, so the address from Address() no longer accepts connections.
    TestHttpServer gone([](Conn &) {});
    const MString host(gone.Address());
    gone.Stop();
    update.SetUrl(HttpUpdate::UpdateFileUrl(host));
    EXPECT_FALSE(update.Check(build, extra)); // "Connection Error" is an error too
}

TEST(UpdateCheckUrls, OnlyABareHostAndPortMakeAUrl)
{
    const struct {
        const char16_t *host;
        const char16_t *file;
        const char16_t *page;
    } cases[] = {
        {u"updates.example", u"http://updates.example/appupdates.txt",
         u"http://updates.example/ru/usb-kardiograf/programmnoe-obespechenie/"},
        {u" 127.0.0.1:8080 ", u"http://127.0.0.1:8080/appupdates.txt",
         u"http://127.0.0.1:8080/ru/usb-kardiograf/programmnoe-obespechenie/"},
        {u"", u"", u""},
        {u"host/path", u"", u""},
        {u"http://host", u"", u""},
        {u"host:0", u"", u""},
        {u"host\r\nX-Evil: 1", u"", u""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(HttpUpdate::UpdateFileUrl(c.host), MString(c.file)) << MString(c.host).ToUtf8();
        EXPECT_EQ(HttpUpdate::DownloadPageUrl(c.host), MString(c.page)) << MString(c.host).ToUtf8();
    }
}

// Ticks the way the interface refresh does until the check in progress has ended.
bool TickUntilIdle(UpdateNotifier &notifier, int64_t nowMs)
{
    // Every Tick gets the same nowMs, so the clock the notifier sees does not move while it waits.
    // Ready is true if any Tick reported a result. The last Tick catches a result that appears
    // only after the check has ended. The 60 s limit keeps a hung check from stalling the suite.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool ready = notifier.Tick(nowMs);
    while (notifier.CheckRunning() && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ready = notifier.Tick(nowMs);
    }
    return notifier.Tick(nowMs) || ready;
}

TEST(UpdateNotifier, NewerBuildShowsOnceAndStopsFurtherChecks)
{
    TestHttpServer server(Serve(OkResponse("Corvanta;413;x;")));
    UpdateNotifier notifier(MString(server.Address()), kOwnBuild);
    ASSERT_TRUE(notifier.Enabled());
    EXPECT_TRUE(TickUntilIdle(notifier, 1000)); // the first refresh checks at once
    EXPECT_TRUE(notifier.UpdateReady());
    EXPECT_EQ(notifier.Build(), MString(u"413"));
    EXPECT_EQ(notifier.DownloadPageUrl(),
              MString("http://" + server.Address() + "/ru/usb-kardiograf/programmnoe-obespechenie/"));
    // Two intervals later the result is still shown, but no second check is started and no second
    // request reaches the server.
    EXPECT_TRUE(TickUntilIdle(notifier, 1000 + 2 * UpdateNotifier::kCheckIntervalMs));
    EXPECT_EQ(notifier.ChecksStarted(), 1);
    EXPECT_EQ(server.Requests().size(), 1u);
}

TEST(UpdateNotifier, SameBuildChecksAgainOnlyAfterTheInterval)
{
    TestHttpServer server(Serve(OkResponse("Corvanta;412;x;")));
    UpdateNotifier notifier(MString(server.Address()), kOwnBuild);
    const int64_t start = 5000;
    EXPECT_FALSE(TickUntilIdle(notifier, start));
    // With start 5000, a Tick at exactly 5000 + kCheckIntervalMs starts nothing; one millisecond
    // later starts the second check.
    EXPECT_FALSE(TickUntilIdle(notifier, start + UpdateNotifier::kCheckIntervalMs)); // not more than
    EXPECT_EQ(notifier.ChecksStarted(), 1);
    EXPECT_FALSE(TickUntilIdle(notifier, start + UpdateNotifier::kCheckIntervalMs + 1));
    EXPECT_EQ(notifier.ChecksStarted(), 2);
    EXPECT_EQ(server.Requests().size(), 2u);
    EXPECT_EQ(server.Connections(), 2); // the connection is not kept between checks
    EXPECT_FALSE(notifier.UpdateReady());
}

TEST(UpdateNotifier, NoHostMeansNoCheck)
{
    for (const char16_t *host : {u"", u"bad host", u"host/x"}) {
        UpdateNotifier notifier(host, kOwnBuild);
        EXPECT_FALSE(notifier.Enabled());
        EXPECT_FALSE(TickUntilIdle(notifier, 0));
        EXPECT_EQ(notifier.ChecksStarted(), 0);
        EXPECT_TRUE(notifier.DownloadPageUrl().IsEmpty());
    }
}

TEST(UpdateNotifier, TickNeverWaitsForTheServer)
{
    // The handler reads the request and never answers, so the check stays running until the
    // notifier is destroyed.
    TestHttpServer server([](Conn &c) {
        c.ReadRequest();
        c.HoldOpen();
    });
    {
        UpdateNotifier notifier(MString(server.Address()), kOwnBuild);
        EXPECT_FALSE(notifier.Tick(0));
        EXPECT_TRUE(notifier.CheckRunning()); // Tick came back while the server still says nothing
        EXPECT_FALSE(notifier.Tick(10));
        EXPECT_EQ(notifier.ChecksStarted(), 1);
        // Going away in the middle of the check ends it rather than waiting for its time-out.
    }
    // Stop is called only after the notifier is gone, so ending the check did not rely on the
    // server closing the connection.
    server.Stop();
}

// corvanta-cli check-update against the same kind of server.
struct CliRun {
    // Stays -1 when popen fails or the child did not exit normally.
    int exitCode = -1;
    std::string out;
};

CliRun RunCli(const std::string &arguments, const std::string &appData)
{
    // The paths are single-quoted for the shell, and stderr is discarded so out holds only what
    // the command prints to stdout.
    const std::string command = "CORVANTA_APPDATA='" + appData + "' '" CORVANTA_BIN_DIR "/corvanta-cli' check-update " +
                                arguments + " 2>/dev/null";
    CliRun run;
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe)
        return run;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        run.out.append(buffer, n);
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// The one JSON line the command prints, as "ok|build|extra|newer"; the members in that order.
std::string Answer(const std::string &out)
{
    JsonValue json;
    std::string error;
    // A trailing newline is required, so output cut off before its end is reported rather than
    // parsed.
    if (out.empty() || out.back() != '\n' || !JsonParse(out, json, error))
        return "not JSON: " + out + error;
    const char *names[] = {"ok", "build", "extra", "newer"};
    if (json.GetType() != JsonValue::Type::Object || json.Size() != 4)
        return "not the four members: " + out;
    std::string flat;
    for (size_t i = 0; i < 4; ++i) {
        const auto &[name, value] = json.Members()[i];
        if (name != names[i])
            return "member " + name + " out of place: " + out;
        const bool isBool = value.GetType() == JsonValue::Type::Bool;
        // Members 0 and 3 (ok, newer) must be booleans, and members 1 and 2 (build, extra)
        // strings. For instance {"ok":true,"build":"413","extra":"x","newer":true} flattens to
        // "true|413|x|true".
        if (isBool != (i == 0 || i == 3) || (!isBool && value.GetType() != JsonValue::Type::String))
            return "member " + name + " of the wrong type: " + out;
        flat += (i ? "|" : "") + (isBool ? std::string(value.AsBool() ? "true" : "false") : value.AsString());
    }
    return flat;
}

class CheckUpdateCommand : public testing::Test {
protected:
    void SetUp() override
    {
        // The process id and test name give each test its own settings directory, so parallel runs
        // and earlier tests leave nothing behind.
        appData_ = std::filesystem::temp_directory_path() /
                   ("corvanta-update-" + std::to_string(::getpid()) + "-" +
                    testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(appData_);
    }
    void TearDown() override { std::filesystem::remove_all(appData_); }
    std::string AppData() const { return appData_.string(); }

private:
    std::filesystem::path appData_;
};

TEST_F(CheckUpdateCommand, PrintsTheResultAsJson)
{
    // The first file holds a quote, a backslash and non-ASCII bytes, which must come back
    // unchanged after being written as JSON and parsed here. A file without the entry exits 1 and
    // still prints all four members.
    const struct {
        std::string file;
        int exitCode;
        std::string answer;
    } cases[] = {
        {"Corvanta;413;\"quoted\"\\ \xD0\x81;", 0, "true|413|\"quoted\"\\ \xD0\x81|true"},
        {"Corvanta;412;same;", 0, "true|412|same|false"},
        {"nothing here", 1, "false|||false"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        TestHttpServer server(Serve(OkResponse(c.file)));
        const CliRun run = RunCli("--host " + server.Address() + " --json", AppData());
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(Answer(run.out), c.answer);
    }
}

TEST_F(CheckUpdateCommand, WithoutHostNothingIsAsked)
{
    const CliRun run = RunCli("--json", AppData());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(Answer(run.out), "false|||false");
}

TEST_F(CheckUpdateCommand, TakesTheHostFromTheSettingsUnlessGiven)
{
    TestHttpServer stored(Serve(OkResponse("Corvanta;413;stored;")));
    TestHttpServer given(Serve(OkResponse("Corvanta;412;given;")));
    MVarArray settings;
    // Stores the first server's address under Update_Host in the settings file the command reads
    // from its appdata directory.
    settings.Item(u"Update_Host").Value = MVariant(MString(stored.Address()));
    ASSERT_TRUE(settings.SaveToFile(MString(AppData() + "/corvanta.bin")));

    CliRun run = RunCli("--json", AppData());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(Answer(run.out), "true|413|stored|true");

    run = RunCli("--json --host " + given.Address(), AppData());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(Answer(run.out), "true|412|given|false");
    // The stored server saw only the first run, so --host replaced the setting and did not add to
    // it.
    EXPECT_EQ(stored.Requests().size(), 1u);
}

TEST_F(CheckUpdateCommand, UnreadableSettingsMeanNoHost)
{
    const std::string junk = "not a settings file";
    // A file that exists but cannot be read as settings must act like no stored host.
    FILE *f = std::fopen((AppData() + "/corvanta.bin").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(junk.data(), 1, junk.size(), f);
    std::fclose(f);
    const CliRun run = RunCli("--json", AppData());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(Answer(run.out), "false|||false");
}

TEST_F(CheckUpdateCommand, RejectsAMalformedHost)
{
    // A malformed host and an unknown option both give the usage exit code 2, not the failure code
    // 1.
    for (const char *host : {"'a b'", "host/path", "host:99999"})
        EXPECT_EQ(RunCli(std::string("--host ") + host, AppData()).exitCode, 2) << host;
    EXPECT_EQ(RunCli("--bogus", AppData()).exitCode, 2);
}

} // namespace
