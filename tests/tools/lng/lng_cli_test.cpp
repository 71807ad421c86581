// The real corvanta-cli binary: lng build, lng dump, lng merge, and their errors.
#include "foundation/json.h"
#include "i18n/lang_file.h"

#include "test_files.h"
#include "tests/tools/cli_runner.h"

#include <gtest/gtest.h>


namespace {

// The text is written as raw bytes, with no encoding or line-ending conversion.
void writeText(const std::string &path, const std::string &text)
{
    WriteWholeFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// The source JSON is built into a .lng file and dumped back. The test checks that fields left out
// of the source come back filled, and that the dump rebuilds the same file.
TEST(LngCli, BuildThenDumpKeepsEveryField)
{
    TempDir dir;
    // The first entry gives only key and translated. The dump must report its source as the key
    // and its kind as 2. The second entry gives every field, with kind 0.
    writeText(dir.File("en.json"), R"({"language": "English", "english_name": "English", "entries": [
        {"key": "Подключить", "translated": "Connect"},
        {"key": "PrintButton<-MainForm", "source": "Печать", "translated": "Print", "source_hint": "Печать записи",
         "translated_hint": "Print the record", "kind": 0}]})");
    ASSERT_EQ(RunCli(dir, {"lng", "build", dir.File("en.json"), dir.File("en.lng")}).exitCode, 0);
    const RunResult dump = RunCli(dir, {"lng", "dump", dir.File("en.lng"), "--json"});
    ASSERT_EQ(dump.exitCode, 0) << dump.err;
    JsonValue json;
    std::string error;
    ASSERT_TRUE(JsonParse(dump.out, json, error)) << error;
    EXPECT_EQ(json.Find("language")->AsString(), "English");
    const auto &entries = json.Find("entries")->Items();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].Find("source")->AsString(), "Подключить") << "a program text's source is its key";
    EXPECT_EQ(entries[0].Find("kind")->AsInteger(), 2);
    EXPECT_EQ(entries[1].Find("translated_hint")->AsString(), "Print the record");
    EXPECT_EQ(entries[1].Find("kind")->AsInteger(), 0);

    // The dump is itself a valid source and builds the same file.
    writeText(dir.File("again.json"), dump.out);
    ASSERT_EQ(RunCli(dir, {"lng", "build", dir.File("again.json"), dir.File("again.lng")}).exitCode, 0);
    // The two built files are compared byte for byte.
    EXPECT_EQ(ReadWholeFile(dir.File("again.lng")), ReadWholeFile(dir.File("en.lng")));
}

// Each malformed source must make lng build exit with 1 and name the problem in stderr. The output
// file must then be absent or empty.
TEST(LngCli, BadSourcesAndFilesSayWhy)
{
    struct Case {
        const char *name, *source, *message;
    } cases[] = {
        {"not json", "{", "line"},
        {"no language", R"({"english_name": "English"})", "language"},
        {"unknown member", R"({"language": "E", "entries": [{"key": "a", "translation": "b"}]})", "translation"},
        {"kind out of range", R"({"language": "E", "entries": [{"key": "a", "kind": 7}]})", "kind"},
        {"empty key", R"({"language": "E", "entries": [{"key": ""}]})", "key"},
        {"key twice", R"({"language": "E", "entries": [{"key": "a"}, {"key": "a"}]})", "twice"},
    };
    for (const Case &c : cases) {
        // A fresh TempDir for each case keeps an out.lng from an earlier case from hiding a
        // wrongly written one.
        TempDir dir;
        writeText(dir.File("src.json"), c.source);
        const RunResult r = RunCli(dir, {"lng", "build", dir.File("src.json"), dir.File("out.lng")});
        EXPECT_EQ(r.exitCode, 1) << c.name;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
        // ReadWholeFile is expected to return nothing here, so no output may be left behind by a
        // failed build.
        EXPECT_TRUE(ReadWholeFile(dir.File("out.lng")).empty()) << c.name;
    }

    TempDir dir;
    // This .lng holds hand-made bytes that dump must reject, with a message mentioning the
    // signature.
    WriteWholeFile(dir.File("junk.lng"), {4, 0, 0, 0, 'a', 'b', 'c', 'd'});
    const RunResult junk = RunCli(dir, {"lng", "dump", dir.File("junk.lng")});
    EXPECT_EQ(junk.exitCode, 1);
    EXPECT_NE(junk.err.find("signature"), std::string::npos) << junk.err;
    // Dump without a file argument is a usage error, exit code 2, not a file error, exit code 1.
    EXPECT_EQ(RunCli(dir, {"lng", "dump"}).exitCode, 2);
}

// A rule source in another language: the merged file is written only when every text matches.
TEST(LngCli, MergeWritesTheSourceOnlyWhenEveryTextMatches)
{
    TempDir dir;
    // The rule source holds two texts to translate, followed by an indented condition that must
    // pass through the merge untouched.
    writeText(dir.File("ru.rules"), "name: База\ndisease: Брадикардия\n    cap_hb < 60\n");
    // Each entry in the texts file repeats a text of the rule source, numbered 0 and 1 in order,
    // followed by its translation on a "= " line. The shared header is reused so that only the
    // second entry varies between runs.
    const std::string header = "texts: name: disease:\nitems: disease:\n0 name: База\n= Base\n";
    writeText(dir.File("en.texts"), header + "1 disease: Брадикардия\n= Bradycardia\n");
    const RunResult ok = RunCli(dir, {"lng", "merge", dir.File("ru.rules"), dir.File("en.texts"), dir.File("en.rules")});
    EXPECT_EQ(ok.exitCode, 0) << ok.err;
    const std::vector<uint8_t> merged = ReadWholeFile(dir.File("en.rules"));
    // Only the two texts are replaced. The indented condition line is kept byte for byte.
    EXPECT_EQ(std::string(merged.begin(), merged.end()), "name: Base\ndisease: Bradycardia\n    cap_hb < 60\n");

    writeText(dir.File("stale.texts"), header + "1 disease: Тахикардия\n= Tachycardia\n");
    const RunResult stale =
        RunCli(dir, {"lng", "merge", dir.File("ru.rules"), dir.File("stale.texts"), dir.File("stale.rules")});
    EXPECT_EQ(stale.exitCode, 1);
    EXPECT_NE(stale.err.find("line 2"), std::string::npos) << stale.err;
    EXPECT_TRUE(ReadWholeFile(dir.File("stale.rules")).empty());

    // A missing rule source is a file error, exit code 1, while a missing output argument is a
    // usage error, exit code 2.
    EXPECT_EQ(RunCli(dir, {"lng", "merge", dir.File("absent.rules"), dir.File("en.texts"), dir.File("x")}).exitCode, 1);
    EXPECT_EQ(RunCli(dir, {"lng", "merge", dir.File("ru.rules"), dir.File("en.texts")}).exitCode, 2);
}

} // namespace
