/*
 * Tests the command-line parsing against a table of lines. A fixed set of paths stands in for the
 * disk, and each Case gives the expected action kind, value and keepCommandLine flag. Further
 * tests cover joining argv into one line and spotting the .cardio extension.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace
{

struct Case {
    const char *name;
    const char16_t *line;
    CommandLineAction::Kind kind;
    const char16_t *value;
    // The expected keepCommandLine; in this table it is true only for the OpenFile cases.
    bool keep;
};

const std::set<std::u16string> kExisting = {
    u"/home/doc/Иванов.cardio",
    u"C:\\a.cardio",
    u"/data/recs/Old.EDF",
    u"/data/rec.cardio",
    u"/data/mitdb/100.hea",
};

// Exists consults kExisting only, so MissingFile differs from ExistingCardio just by membership.
bool Exists(const MString &path)
{
    return kExisting.count(std::u16string(path.View())) != 0;
}

class CommandLineCases : public testing::TestWithParam<Case>
{
};

TEST_P(CommandLineCases, DecidesWhatToDo)
{
    const Case &c = GetParam();
    const CommandLineAction action = ParseCommandLine(c.line, Exists);
    EXPECT_EQ(action.kind, c.kind);
    EXPECT_EQ(action.value, MString(c.value));
    EXPECT_EQ(action.keepCommandLine, c.keep);
}

// The cases show the following behaviour. Surrounding spaces and a trailing backslash are trimmed.
// Extensions and option names match in any case, but option values keep their case. An option
// value runs to the end of the line with its outer whitespace trimmed, so "-sf=x" inside it is not
// parsed. -sd wins over an earlier -sf. A path after -sf= becomes part of the name, and "-sd="
// alone gives an empty folder.
INSTANTIATE_TEST_SUITE_P(
    All, CommandLineCases,
    testing::Values(
        Case{"Empty", u"", CommandLineAction::None, u"", false},
        Case{"ExistingCardio", u"/home/doc/Иванов.cardio", CommandLineAction::OpenFile,
             u"/home/doc/Иванов.cardio", true},
        Case{"PaddedAndTrailingSlashDropped", u"  /data/rec.cardio\\ ", CommandLineAction::OpenFile,
             u"/data/rec.cardio", true},
        Case{"UpperCaseEdf", u"/data/recs/Old.EDF", CommandLineAction::OpenFile, u"/data/recs/Old.EDF", true},
        Case{"WfdbHeader", u"/data/mitdb/100.hea", CommandLineAction::OpenFile, u"/data/mitdb/100.hea", true},
        // ".cardio" at position 4: a drive, a colon, a backslash and one letter are not a file to open.
        Case{"ExtensionWithinFirstSix", u"C:\\a.cardio", CommandLineAction::None, u"", false},
        Case{"MissingFile", u"/home/doc/nobody.cardio", CommandLineAction::None, u"", false},
        Case{"NotARecording", u"/home/doc/notes.txt", CommandLineAction::None, u"", false},
        Case{"SaveFolderKeepsCase", u"-SD=/Some/Folder", CommandLineAction::SaveFolder, u"/Some/Folder",
             false},
        Case{"SaveFolderValueRunsToTheEnd", u"-sd= /a b -sf=x\t\r\n", CommandLineAction::SaveFolder,
             u"/a b -sf=x", false},
        Case{"SaveFolderBeforeSaveFile", u"-sf=Name -sd=/x", CommandLineAction::SaveFolder, u"/x", false},
        Case{"SaveFileBeforePath", u"-sF=  Patient 1  /data/rec.cardio", CommandLineAction::SaveFileName,
             u"Patient 1  /data/rec.cardio", false},
        Case{"EmptyOptionValue", u"-sd=", CommandLineAction::SaveFolder, u"", false}),
    [](const testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

TEST(CommandLine, ArgumentsAreJoinedAndQuotesRemoved)
{
    // argv[0] is dropped and the quotes around the path are removed.
    const char *argv[] = {"/usr/bin/corvanta", "\"/home/doc/Иванов.cardio\""};
    const MString line = CommandLineFromArgs(2, argv);
    EXPECT_EQ(line, MString(u"/home/doc/Иванов.cardio"));
    EXPECT_EQ(ParseCommandLine(line, Exists).kind, CommandLineAction::OpenFile);

    const char *spaced[] = {"corvanta", "-sd=/My Folder", "x"};
    // Arguments are joined with one space, and spaces inside an argument are kept.
    EXPECT_EQ(CommandLineFromArgs(3, spaced), MString(u"-sd=/My Folder x"));
    // With argc 1 only the program name exists, so the line is empty.
    EXPECT_TRUE(CommandLineFromArgs(1, spaced).IsEmpty());
}

TEST(CommandLine, RecognisesCardioOnlyFromPositionSix)
{
    // Here ".CARDIO" starts at index 7 and counts in upper case; in "/a.cardio" it starts at index
    // 2 and does not count.
    EXPECT_TRUE(CommandLineNamesCardio(u"/data/x.CARDIO"));
    EXPECT_FALSE(CommandLineNamesCardio(u"/a.cardio"));
    EXPECT_FALSE(CommandLineNamesCardio(u"/data/x.edf"));
}

} // namespace
