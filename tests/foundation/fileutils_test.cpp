/*
 * Tests the file helpers: long-path prefixing and its round trip, folder creation and existence
 * checks that trim spaces and accept both separators, the open modes and FileHandle ownership, and
 * how the app-data folder is chosen from XDG_CONFIG_HOME or HOME.
 */
#include "foundation/fileutils.h"

#include "test_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

namespace {

// The count is cast to size_t, so it must not be negative.
MString repeated(char16_t c, int count)
{
    return MString(std::u16string(static_cast<size_t>(count), c));
}

TEST(FileUtilsTest, LongPathForms)
{
    // The prefixes are 15 and 11 characters, so both paths come to exactly 300. The short one is 3
    // + 97 = 100.
    const MString network = MString(u"\\\\server\\share\\") + repeated(u'n', 285);
    const MString drive = MString(u"C:\\records\\") + repeated(u'd', 289);
    const MString shortPath = MString(u"C:\\") + repeated(u's', 97);
    ASSERT_EQ(network.Length(), 300u);
    ASSERT_EQ(drive.Length(), 300u);
    const struct {
        MString path, longForm;
    } cases[] = {
        {network, MString(u"\\\\?\\UNC") + network.Mid(1, 1000)},
        {drive, MString(u"\\\\?\\") + drive},
        {shortPath, shortPath},
        {MString(u"\\\\?\\") + drive, MString(u"\\\\?\\") + drive},
        {MString(), MString()},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ToLongPath(c.path), c.longForm) << c.path.ToUtf8();
        // Comparing against FromLongPath of the input covers cases that already carry the prefix.
        EXPECT_EQ(FromLongPath(ToLongPath(c.path)), FromLongPath(c.path)) << c.path.ToUtf8();
    }
    EXPECT_EQ(FromLongPath(ToLongPath(network)), network);
    EXPECT_EQ(FromLongPath(ToLongPath(drive)), drive);
    EXPECT_EQ(FromLongPath(MString(u"/home/user")), MString(u"/home/user"));
}

TEST(FileUtilsTest, FoldersAndExistence)
{
    TempDir dir;
    const MString base = MString::FromUtf8(dir.Path().string());
    const MString nested = base + u"/Кардио\\records/2024";
    EXPECT_FALSE(PathExists(nested));
    ASSERT_TRUE(CreateFolderPath(nested));
    EXPECT_TRUE(std::filesystem::is_directory(dir.Path() / "Кардио" / "records" / "2024"));
    EXPECT_TRUE(CreateFolderPath(nested)) << "all there already";
    // Leading spaces, a trailing separator and trailing spaces are trimmed before creating.
    EXPECT_TRUE(CreateFolderPath(MString(u"  ") + nested + u"/  "));

    const struct {
        MString path;
        bool exists;
    } cases[] = {
        {nested, true},
        {nested + u"\\", true},
        {MString(u"  ") + nested + u" ", true},
        {nested + u"/missing", false},
        {MString(), false},
        {MString(u"   "), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PathExists(c.path), c.exists) << c.path.ToUtf8();

    WriteWholeFile(dir.File("plain"), {1});
    // The regular file named plain blocks creating a folder below it.
    EXPECT_FALSE(CreateFolderPath(base + u"/plain/sub")) << "a file is in the way";
    EXPECT_FALSE(CreateFolderPath(MString()));
}

TEST(FileUtilsTest, OpeningFiles)
{
    TempDir dir;
    const MString path = MString::FromUtf8(dir.File("f.bin"));
    // The file does not exist yet, and opening for update does not create it.
    EXPECT_EQ(OpenForReading(path), -1);
    EXPECT_EQ(OpenForUpdate(path), -1);
    {
        FileHandle w(OpenForWriting(path));
        ASSERT_TRUE(w);
        ASSERT_EQ(::write(w.Get(), "abc", 3), 3);
    }
    {
        FileHandle w(OpenForWriting(path)); // truncates
        ASSERT_TRUE(w);
    }
    EXPECT_TRUE(ReadWholeFile(dir.File("f.bin")).empty());
    FileHandle u(OpenForUpdate(path));
    EXPECT_TRUE(u);
    FileHandle r(OpenForReading(path));
    ASSERT_TRUE(r);
    // The descriptor from OpenForReading rejects writes with -1.
    EXPECT_EQ(::write(r.Get(), "x", 1), -1) << "read only";
    // A moved-from handle is invalid, and Close on the new owner succeeds and invalidates it.
    FileHandle moved(std::move(r));
    EXPECT_FALSE(r.Valid());
    EXPECT_TRUE(moved.Close());
    EXPECT_FALSE(moved.Valid());
}

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
public:
    // Records whether the variable existed, so the destructor can tell unset apart from empty.
    ScopedEnv(const char *name, const std::string &value) : name_(name)
    {
        const char *old = std::getenv(name);
        had_ = old != nullptr;
        old_ = old ? old : "";
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv()
    {
        if (had_)
            ::setenv(name_, old_.c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; string literals are used
    // here.
    const char *name_;
    bool had_;
    std::string old_;
};

// An absolute XDG_CONFIG_HOME is used as is and created. A relative one is ignored in favour of
// HOME/.config, which is also created.
TEST(FileUtilsTest, AppDataBase)
{
    TempDir dir;
    const std::string config = dir.File("cfg");
    ScopedEnv home("HOME", dir.File("home"));
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", config);
        EXPECT_EQ(SpecialFolderPath(sfAppData), MString::FromUtf8(config));
        EXPECT_TRUE(std::filesystem::is_directory(config));
    }
    ScopedEnv xdg("XDG_CONFIG_HOME", "relative/ignored");
    EXPECT_EQ(SpecialFolderPath(sfAppData), MString::FromUtf8(dir.File("home/.config")));
    EXPECT_TRUE(std::filesystem::is_directory(dir.File("home/.config")));
}

} // namespace
