/*
 * Tests the path helpers: ChangeExtension, the choice of folders from environment variables, and
 * ResolveLocations splitting an executable path. FakeEnv turns a map into an EnvLookup that
 * returns nullopt for absent names, so no test reads the real environment.
 */
#include "app/app_paths.h"

#include <gtest/gtest.h>

#include <map>

namespace
{

EnvLookup FakeEnv(std::map<std::string, std::string> values)
{
    // The map is moved into the lambda, so the returned lookup owns it.
    return [values = std::move(values)](const char *name) -> std::optional<std::string> {
        auto it = values.find(name);
        if (it == values.end())
            return std::nullopt;
        return it->second;
    };
}

TEST(AppPaths, ChangesTheExtensionOfTheFileNameOnly)
{
    struct {
        // Only the last extension of the name part changes. The dot in the folder "a.b" is
        // ignored, and the leading dot of ".hidden" is not taken as an extension.
        const char16_t *path, *result;
    } cases[] = {
        {u"corvanta", u"corvanta.bin"},
        {u"corvanta.exe", u"corvanta.bin"},
        {u"/opt/a.b/corvanta", u"/opt/a.b/corvanta.bin"},
        {u"/opt/a.b/.hidden", u"/opt/a.b/.hidden.bin"},
        {u"x.tar.gz", u"x.tar.bin"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ChangeExtension(c.path, u".bin"), MString(c.result)) << MString(c.path).ToUtf8();
}

TEST(AppPaths, EnvironmentChoosesTheFolders)
{
    // CORVANTA_APPDATA wins over HOME. A trailing slash is added when missing and not doubled when
    // present.
    EXPECT_EQ(AppDataFolderFor(FakeEnv({{"CORVANTA_APPDATA", "/tmp/own"}, {"HOME", "/home/u"}})),
              MString(u"/tmp/own/"));
    EXPECT_EQ(AppDataFolderFor(FakeEnv({{"CORVANTA_APPDATA", "/tmp/own/"}})), MString(u"/tmp/own/"));
    EXPECT_EQ(DataFolderFor(u"/opt/x/bin/", FakeEnv({{"CORVANTA_DATA", "/srv/data"}})),
              MString(u"/srv/data/"));
    // A build tree has no share/ folder beside it.
    EXPECT_EQ(DataFolderFor(u"/nonexistent/build/bin/", FakeEnv({})),
              MString(u"/nonexistent/build/bin/data/"));
}

TEST(AppPaths, LocationsComeFromTheExecutablePath)
{
    const AppLocations where =
        ResolveLocations(u"/opt/corvanta/bin/corvanta-vet", FakeEnv({{"CORVANTA_APPDATA", "/tmp/a"}}));
    EXPECT_EQ(where.ExecutableFolder, MString(u"/opt/corvanta/bin/"));
    EXPECT_EQ(where.ExecutableName, MString(u"corvanta-vet"));
    EXPECT_EQ(where.AppDataFolder, MString(u"/tmp/a/"));
    // The backslashes of the relative part become slashes under the executable's folder.
    EXPECT_EQ(FolderBelow(where.ExecutableFolder, u"lang\\ru\\"), MString(u"/opt/corvanta/bin/lang/ru/"));
}

} // namespace
