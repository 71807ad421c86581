// `cmake --install` into a temporary prefix: the programs run from there with their data, and the
// desktop entry and the software-centre description pass the desktop's own validators.
#include "tests/tools/install/installed_tree.h"

namespace {

using namespace installed;

class InstallTest : public testing::Test {
protected:
    void SetUp() override
    {
        const RunResult install =
            RunProgram(dir, {CORVANTA_CMAKE_COMMAND, "--install", CORVANTA_BUILD_DIR, "--prefix", prefix.string()});
        ASSERT_EQ(install.exitCode, 0) << install.out << install.err;
    }

    TempDir dir;
    std::filesystem::path prefix = dir.Path() / "prefix";
};

TEST_F(InstallTest, ProgramsRunFromThePrefixWithTheirData)
{
    ExpectInstalledFiles(prefix);
    ExpectVersions(prefix, dir);
    ExpectRecordAndInfo(prefix, dir);
    ExpectRulesFound(prefix, dir);
}

// Each validator must be present: scripts/setup-deps installs them, and a skipped check would hide
// an entry the desktop refuses.
TEST_F(InstallTest, DesktopFilesPassTheirValidators)
{
    const std::vector<std::vector<std::string>> checks{
        {"desktop-file-validate", (prefix / "share/applications/corvanta.desktop").string()},
        {"appstreamcli", "validate", "--no-net", (prefix / "share/metainfo/org.corvanta.corvanta.metainfo.xml").string()},
    };
    for (const auto &check : checks) {
        const RunResult run = RunProgram(dir, check);
        EXPECT_EQ(run.exitCode, 0) << check[0] << " (scripts/setup-deps installs it):\n" << run.out << run.err;
    }
}

// The manual pages are made from the programs' own --help: each command and option is there.
TEST_F(InstallTest, ManualPagesHoldTheHelp)
{
    const RunResult page =
        RunProgram(dir, {"gzip", "-dc", (prefix / "share/man/man1/corvanta-cli.1.gz").string()});
    ASSERT_EQ(page.exitCode, 0) << page.err;
    EXPECT_NE(page.out.find(".TH CORVANTA-CLI \"1\""), std::string::npos) << page.out.substr(0, 400);
    for (const char *text : {"import\\-edf", "CORVANTA_SERIAL_PORTS", "render"})
        EXPECT_NE(page.out.find(text), std::string::npos) << text;
}

} // namespace
