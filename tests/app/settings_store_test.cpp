/*
 * Tests SettingsStore's load, save and typed access against real files in temporary folders.
 * SaveSettingsIfChanged writes only when the tree differs from what it last had on disk, so a test
 * deletes the file and checks that a later save does not bring it back. Reads with a default never
 * add keys. A missing, empty, cut-off or malformed file leaves every read returning its default.
 */
#include "app/settings_store.h"
#include "tests/foundation/test_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace
{

namespace fs = std::filesystem;

TEST(SettingsStore, AChangedTreeIsWrittenOnceAndAnUnchangedOneNotAtAll)
{
    TempDir dir;
    const std::string file = dir.File("corvanta.bin");
    const MString path = MString::FromUtf8(file);
    SettingsStore store;
    // Loading a file that does not exist yet returns false.
    EXPECT_FALSE(store.LoadSettings(path));
    // Nothing set yet: no file is made.
    EXPECT_TRUE(store.SaveSettingsIfChanged(path));
    // Saving a tree with nothing set succeeds without creating the file.
    EXPECT_FALSE(fs::exists(file));
    store.WriteIntSetting(u"Graph_Speed", 50);
    EXPECT_TRUE(store.SaveSettingsIfChanged(path));
    ASSERT_TRUE(fs::exists(file));
    // Unchanged: the file is not written again (were it, it would come back).
    fs::remove(file);
    // With the file removed, a save of the unchanged tree still returns true and leaves no file,
    // which shows nothing was written.
    EXPECT_TRUE(store.SaveSettingsIfChanged(path));
    EXPECT_FALSE(fs::exists(file));
    // The same value again is no change; another value is.
    store.WriteIntSetting(u"Graph_Speed", 50);
    EXPECT_TRUE(store.SaveSettingsIfChanged(path));
    EXPECT_FALSE(fs::exists(file));
    store.WriteIntSetting(u"Graph_Speed", 25);
    EXPECT_TRUE(store.SaveSettingsIfChanged(path));
    // A second store reading the file back confirms that 25 replaced 50.
    SettingsStore back;
    ASSERT_TRUE(back.LoadSettings(path));
    EXPECT_EQ(back.ReadIntSetting(u"Graph_Speed", -1), 25);
    // Read back and saved unchanged: nothing is written.
    fs::remove(file);
    // Another store reading the file does not make this store treat its own tree as changed.
    EXPECT_TRUE(store.SaveSettingsIfChanged(path));
    EXPECT_FALSE(fs::exists(file));
}

TEST(SettingsStore, ReadingNeverCreatesKeys)
{
    SettingsStore settings;
    EXPECT_EQ(settings.ReadIntSetting(u"Graph_Speed", 25), 25);
    EXPECT_EQ(settings.ReadTextSetting(u"Lang_Name", u"x"), MString(u"x"));
    // HasSetting and the empty child count show that neither default read added a key.
    EXPECT_FALSE(settings.HasSetting(u"Graph_Speed"));
    EXPECT_EQ(settings.Tree().ChildCount(), 0);

    settings.WriteIntSetting(u"Graph_Speed", 50);
    settings.WriteTextSetting(u"Lang_Name", u"1251");
    EXPECT_EQ(settings.ReadIntSetting(u"Graph_Speed", 25), 50);
    EXPECT_EQ(settings.ReadIntSetting(u"Graph_Ampl", 10), 10);
    EXPECT_EQ(settings.Tree().ChildCount(), 2);
    // A language name made of digits stays text.
    EXPECT_EQ(settings.Tree().Find(MVariant(u"Lang_Name"))->Value.Kind(), vkString);
    EXPECT_EQ(settings.Tree().Find(MVariant(u"Graph_Speed"))->Value.Kind(), vkInt);
}

TEST(SettingsStore, BadFilesLeaveDefaults)
{
    // A folder named after the process id keeps concurrent test runs apart, and it is removed at
    // the end.
    const fs::path folder = fs::temp_directory_path() / ("corvanta-settings-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    struct {
        const char *name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"truncated", std::string("\x40\x00\x00\x00\x01\x00", 6)},
        {"garbage", "not a settings file at all"},
        {"compressed length beyond limits",
         std::string("\xF0\xFF\xFF\xFF\xFF\xFF\xFF\x7F\x00\x00\x00\x00", 12)},
    };
    for (const auto &c : cases) {
        const fs::path path = folder / "corvanta.bin";
        // Each case overwrites the same file with its bytes before a fresh store loads it.
        std::ofstream(path, std::ios::binary) << c.bytes;
        SettingsStore settings;
        // The load result goes unchecked, since only the defaults after it matter here.
        settings.LoadSettings(MString(path.string()));
        EXPECT_EQ(settings.ReadIntSetting(u"Graph_Speed", 25), 25) << c.name;
    }
    SettingsStore missing;
    // A path that does not exist fails to load and leaves the tree without children.
    EXPECT_FALSE(missing.LoadSettings(MString((folder / "none.bin").string())));
    EXPECT_EQ(missing.Tree().ChildCount(), 0);
    fs::remove_all(folder);
}

} // namespace
