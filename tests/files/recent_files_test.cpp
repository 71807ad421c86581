/*
 * Tests RecentList against real files in a temporary directory, with its settings held in a plain
 * MVarArray the test can also edit. The fixture writes a one-byte file for each name, because the
 * tests expect files that do not exist to be left out. It reads the list back through Rebuild as
 * bare file names. The second list type keeps a label with each database path.
 */
#include "files/recent_files.h"
#include "tests/foundation/test_files.h"

#include <gtest/gtest.h>

namespace {

struct RecentFixture : ::testing::Test {
    TempDir dir;
    MVarArray settings;
    RecentList files{settings, u"Files", false};

    MString Make(const std::string &name)
    {
        WriteWholeFile(dir.File(name), {1});
        return MString::FromUtf8(dir.File(name));
    }
    std::vector<MString> Listed()
    {
        std::vector<MString> out;
        for (const RecentEntry &e : files.Rebuild())
            out.push_back(FileNameOnly(e.File));
        return out;
    }
};

TEST_F(RecentFixture, NewestFirstWithoutRepeatsOrMissingFiles)
{
    files.Add(Make("a.cardio"));
    files.Add(Make("b.cardio"));
    // Adding a again moves it to the front instead of listing it twice.
    files.Add(Make("a.cardio"));
    files.Add(MString::FromUtf8(dir.File("gone.cardio")));
    EXPECT_EQ(Listed(), (std::vector<MString>{u"a.cardio", u"b.cardio"}));
    EXPECT_EQ(FileNameOnly(files.PathAt(1)), MString(u"b.cardio"));
}

TEST_F(RecentFixture, ImportedEdfIsListedAsItsCopy)
{
    Make("rec.edf.cardio");
    files.Add(MString::FromUtf8(dir.File("rec.edf")));
    EXPECT_EQ(Listed(), (std::vector<MString>{u"rec.edf.cardio"}));
}

TEST_F(RecentFixture, KeepsTheFifteenNewest)
{
    for (int i = 0; i < 16; ++i)
        files.Add(Make("f" + std::to_string(i) + ".cardio"));
    const auto listed = Listed();
    ASSERT_EQ(listed.size(), 15u);
    EXPECT_EQ(listed.front(), MString(u"f15.cardio"));
    // Sixteen files were added, so f0, the oldest, is the one dropped.
    EXPECT_EQ(listed.back(), MString(u"f1.cardio"));
}

TEST_F(RecentFixture, HideClearAndAHostileCount)
{
    files.Add(Make("a.cardio"));
    files.Add(Make("b.cardio"));
    EXPECT_EQ(files.Hide(0).size(), 1u);
    EXPECT_EQ(files.ClearAll().size(), 0u);
    // The stored count is overwritten directly in the settings, and the next Add must still leave
    // a list of just the new file.
    settings.Item(MVariant(u"Files")).Item(MVariant(u"Count")).Value = MVariant(2000000000);
    files.Add(Make("c.cardio"));
    EXPECT_EQ(Listed(), (std::vector<MString>{u"c.cardio"}));
}

TEST(RecentDatabases, LabelsTravelWithTheirFiles)
{
    TempDir dir;
    MVarArray settings;
    RecentList dbs(settings, u"MindFiles", true);
    WriteWholeFile(dir.File("x.cdb"), {1});
    dbs.Add(MString::FromUtf8(dir.File("x.cdb")), u"Кардиология");
    const auto listed = dbs.Rebuild();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].Label, MString(u"Кардиология"));
}

} // namespace
