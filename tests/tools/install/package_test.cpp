// The Debian package made by cpack: its control data names the runtime libraries, and its files
// unpacked into an empty root run from there, finding their data beside them.
#include "tests/tools/install/installed_tree.h"

namespace {

using namespace installed;

// This test packs the build with cpack's DEB generator and checks the package's control data. It
// then unpacks it with dpkg-deb and runs the installed-tree checks on the result.
TEST(PackageTest, DebianPackageUnpacksIntoAWorkingTree)
{
    TempDir dir;
    const std::string out = dir.File("package");
    const RunResult pack = RunProgram(
        dir, {CORVANTA_CPACK_COMMAND, "--config", std::string(CORVANTA_BUILD_DIR) + "/CPackConfig.cmake", "-G", "DEB",
              "-B", out});
    ASSERT_EQ(pack.exitCode, 0) << pack.out << pack.err;
    std::string deb;
    // The .deb is found by its extension in the output folder. If there were several, the last one
    // iterated would be used.
    for (const auto &entry : std::filesystem::directory_iterator(out))
        if (entry.path().extension() == ".deb")
            deb = entry.path().string();
    ASSERT_FALSE(deb.empty()) << pack.out;
    // The file name must carry "corvanta_", then the project's version, then "_".
    EXPECT_NE(deb.find(std::string("corvanta_") + CORVANTA_PROJECT_VERSION + "_"), std::string::npos) << deb;

    const RunResult info = RunProgram(dir, {"dpkg-deb", "--info", deb});
    ASSERT_EQ(info.exitCode, 0) << info.err;
    // These runtime libraries and the font package must each appear in the dpkg-deb --info output.
    for (const char *needed : {"Package: corvanta", "Depends:", "libqt6widgets6", "liblzo2-2", "libqt6svg6",
                               "fonts-dejavu-core"})
        EXPECT_NE(info.out.find(needed), std::string::npos) << needed << " not in:\n" << info.out;

    const std::filesystem::path root = dir.Path() / "root";
    const RunResult unpack = RunProgram(dir, {"dpkg-deb", "-x", deb, root.string()});
    ASSERT_EQ(unpack.exitCode, 0) << unpack.err;
    // dpkg-deb -x lays the files out under root as they would be under /, so root/usr plays the
    // install prefix.
    const std::filesystem::path prefix = root / "usr";
    ExpectInstalledFiles(prefix);
    ExpectVersions(prefix, dir);
    ExpectRulesFound(prefix, dir);
}

} // namespace
