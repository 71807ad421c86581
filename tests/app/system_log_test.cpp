/*
 * Tests SystemLog's pending text, its flushing into a list of lines and its saving to a file. Each
 * line gets a time prefix, by default from the local clock and replaceable through SetTimeText,
 * and joins a pending block separated by CRLF. FlushPending moves the block into Lines only once
 * it is long enough, FlushAll moves whatever remains, and SaveLines writes the lines each ending
 * in LF. Each test works in its own temporary folder.
 */
#include "app/system_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <unistd.h>

namespace
{

std::string ReadFile(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class SystemLogTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The folder name joins the process id and the test name, so tests and concurrent runs
        // never share files.
        folder_ = std::filesystem::temp_directory_path() /
                  ("corvanta-log-" + std::to_string(::getpid()) + "-" +
                   testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::filesystem::path folder_;
};

TEST_F(SystemLogTest, LinesCarryTheLocalTimeAndGatherUntilFlushed)
{
    SystemLog log;
    log.AddLogLine(u"Программа запущена");
    EXPECT_TRUE(std::regex_match(log.PendingLog().ToUtf8(),
                                 std::regex("[0-2][0-9]:[0-5][0-9]:[0-6][0-9]> Программа запущена")))
        << log.PendingLog().ToUtf8();

    log.SetTimeText([] { return MString(u"12:00:00"); });
    log.AddLogLine(u"second");
    // The second line follows a CRLF, so it starts 18 characters before the end: 2 for the
    // separator and 16 for the line itself.
    EXPECT_EQ(log.PendingLog().Find(u"\r\n12:00:00> second"),
              static_cast<int>(log.PendingLog().Length()) - 18);

    const MString moved = log.FlushPending();
    EXPECT_EQ(moved.Find(u"12:00:00> second"), static_cast<int>(moved.Length()) - 16);
    EXPECT_TRUE(log.PendingLog().IsEmpty());
    ASSERT_EQ(log.Lines().size(), 2u); // one block, two lines
    EXPECT_EQ(log.Lines()[1], MString(u"12:00:00> second"));
}

TEST_F(SystemLogTest, FlushWaitsForMoreThanFiveCharactersButCloseTakesAll)
{
    struct {
        const char16_t *text;
        bool moved;
    } cases[] = {{u"abc", false}, {u"abcd", true}};
    for (const auto &c : cases) {
        SystemLog log;
        log.SetTimeText([] { return MString(); });
        log.AddLogLine(c.text); // "> " + text
        // With an empty time, abc makes a 5-character line that FlushPending keeps and FlushAll
        // then returns. abcd makes 6 characters, moved at once, which leaves FlushAll nothing.
        EXPECT_EQ(!log.FlushPending().IsEmpty(), c.moved) << MString(c.text).ToUtf8();
        EXPECT_EQ(log.FlushAll().IsEmpty(), c.moved);
        EXPECT_EQ(log.Lines().size(), 1u);
    }
}

TEST_F(SystemLogTest, SavingReplacesThePreviousLog)
{
    const std::filesystem::path path = folder_ / "corvanta.log";
    // The old file is longer than the new log, so any leftover bytes would show up in the
    // comparison.
    std::ofstream(path) << "old run\nwith more lines than now\nand more\n";

    SystemLog log;
    log.SetTimeText([] { return MString(u"08:15:00"); });
    log.AddLogLine(u"Проверяю принтер");
    log.AddLogLine(u"Программа закрыта");
    log.FlushAll();
    ASSERT_TRUE(log.SaveLines(MString(path.string())));
    EXPECT_EQ(ReadFile(path), "08:15:00> Проверяю принтер\n08:15:00> Программа закрыта\n");
    // No temporary file is left beside the log after the save.
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".tmp"));
}

TEST_F(SystemLogTest, SavingIntoAMissingFolderFailsQuietly)
{
    SystemLog log;
    log.AddLogLine(u"x");
    log.FlushAll();
    EXPECT_FALSE(log.SaveLines(MString((folder_ / "no" / "such" / "corvanta.log").string())));
    // An empty path fails the same way.
    EXPECT_FALSE(log.SaveLines(MString()));
}

} // namespace
