// The real corvanta-cli binary: tree dump, tree build, and their errors.
#include "foundation/mstream.h"
#include "foundation/mvararray.h"

#include "test_files.h"
#include "tests/tools/cli_runner.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

std::vector<uint8_t> serialise(const MVarArray &tree)
{
    // Serialising through MStream compares trees byte for byte rather than by walking their nodes.
    MStream stream;
    EXPECT_TRUE(tree.Write(stream));
    return std::vector<uint8_t>(stream.Data(), stream.Data() + stream.GetSize());
}

void writeText(const std::string &path, const std::string &text)
{
    WriteWholeFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

TEST(TreeCliTest, DumpThenBuildGivesTheSameTree)
{
    TempDir dir;
    MVarArray tree;
    // The tree covers every value kind the dump must carry: whole and fractional reals, a signed
    // int32, NaN and −∞, full and empty blobs, a compact integer. It also has a key with quote,
    // backslash and newline, 300 list items plus one real key, and three-deep nesting.
    tree.Value = MVariant(u"Корень");
    tree.Item(MVariant(u"Whole real")).Value = MVariant(3.0);
    tree.Item(MVariant(u"Fraction")).Value = MVariant(0.1);
    tree.Item(MVariant(u"Count")).Value = MVariant(int32_t{-7});
    tree.Item(MVariant(u"Quote \" and \\ and\nline")).Value = MVariant(u"");
    tree.Item(MVariant(u"Not a number")).Value = MVariant(std::nan(""));
    tree.Item(MVariant(u"Minus infinity")).Value = MVariant(-HUGE_VAL);
    const uint8_t raw[] = {0, 0xAB, 0xFF};
    tree.Item(MVariant(u"Blob")).Value = MVariant(MBlob(raw, 3));
    tree.Item(MVariant(u"Empty blob")).Value = MVariant(MBlob());
    tree.Item(MVariant(u"Compact")).Value = MVariant(MCompactInt(int64_t{-1234567890123}));
    MVarArray &list = tree.Item(MVariant(u"List"));
    for (int32_t i = 0; i < 300; ++i)
        list.Item(MVariant(i)).Value = MVariant(MString(u"пункт ") + MString::FromInt64(i));
    list.Item(MVariant(2.5)); // a real key among integer keys
    tree.Item(MVariant(u"Deep")).Item(MVariant(u"er")).Item(MVariant(u"est")).Value = MVariant(u"x");

    const std::string file = dir.File("settings.bin");
    ASSERT_TRUE(tree.SaveToFile(MString::FromUtf8(file)));
    MVarArray original;
    // Saving and reloading makes `original` what the file holds, not the in-memory tree, so later
    // comparisons use what a load gives.
    ASSERT_TRUE(original.LoadFromFile(MString::FromUtf8(file)));

    const RunResult dumped = RunCli(dir, {"tree", "dump", file});
    ASSERT_EQ(dumped.exitCode, 0) << dumped.err;
    // 3.0 must keep its ".0", or build would read it back as an integer.
    EXPECT_NE(dumped.out.find("\"value\": 3.0"), std::string::npos) << "a whole real stays a real";
    // Blobs dump as lowercase hex, two digits a byte.
    EXPECT_NE(dumped.out.find("\"blob\": \"00abff\""), std::string::npos);
    EXPECT_NE(dumped.out.find("\"compact\": \"-0x"), std::string::npos);
    EXPECT_NE(dumped.out.find("\"Корень\""), std::string::npos);

    const std::string json = dir.File("tree.json"), rebuilt = dir.File("rebuilt.bin");
    writeText(json, dumped.out);
    const RunResult built = RunCli(dir, {"tree", "build", json, rebuilt});
    ASSERT_EQ(built.exitCode, 0) << built.err;
    MVarArray back;
    ASSERT_TRUE(back.LoadFromFile(MString::FromUtf8(rebuilt)));
    EXPECT_EQ(serialise(back), serialise(original));
    // Beyond equal trees, the rebuilt file's bytes must match the original file's.
    EXPECT_EQ(ReadWholeFile(rebuilt), ReadWholeFile(file)) << "the writer's rule gives the same container";
}

TEST(TreeCliTest, BuildKeepsKindsAndSortsChildren)
{
    TempDir dir;
    const std::string json = dir.File("in.json"), out = dir.File("out.bin");
    writeText(json, R"({"children": [
        {"key": "b", "value": "12"},
        {"key": "a", "value": 2.0},
        {"key": 7, "value": {"compact": "0x0100"}}
    ]})");
    const RunResult r = RunCli(dir, {"tree", "build", json, out});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    MVarArray tree;
    ASSERT_TRUE(tree.LoadFromFile(MString::FromUtf8(out)));
    ASSERT_EQ(tree.ChildCount(), 3);
    // Key 7 comes first, then a, then b.
    EXPECT_EQ(tree.Child(0)->Key.AsInt(), 7) << "compared as text, \"7\" sorts before letters";
    EXPECT_EQ(tree.Find(MVariant(u"b"))->Value.Kind(), vkString) << "a digit text is not turned into a number";
    EXPECT_EQ(tree.Find(MVariant(u"a"))->Value.Kind(), vkReal);
    EXPECT_EQ(tree.Find(MVariant(int32_t{7}))->Value.Kind(), vkCompact);
    // The root's key stays empty when the JSON gives none.
    EXPECT_TRUE(tree.Key.IsEmpty());
}

TEST(TreeCliTest, ErrorsSayWhatIsWrong)
{
    TempDir dir;
    const std::string json = dir.File("in.json"), out = dir.File("out.bin");
    // Each bad input must exit 1, name the problem in stderr, and leave no output file behind.
    const struct {
        const char *json;
        const char *message;
    } cases[] = {
        {"{\"value\": 3000000000}", "root.value: integer 3000000000 does not fit 32 bits"},
        {"{\"value\": true}", "root.value: true, false and arrays"},
        {"{\"children\": [{\"key\": 1}, {\"key\": 1.0}]}", "root.children: key 1"},
        {"{\"children\": [{\"key\": 1, \"vaule\": 2}]}", "root.children[0]: unknown member \"vaule\""},
        {"{\"children\": {}}", "root.children: must be an array"},
        {"{\"value\": {\"blob\": \"abc\"}}", "even number of hexadecimal digits"},
        {"{\"value\": {\"compact\": \"12\"}}", "compact integer"},
        {"{\"value\": {\"real\": \"many\"}}", "\"NaN\""},
        {"{\"value\": {\"colour\": \"red\"}}", "unknown tag \"colour\""},
        {"[1]", "root: a node must be an object"},
        {"{\"value\": 1,,}", "line 1, column 13"},
    };
    for (const auto &c : cases) {
        writeText(json, c.json);
        const RunResult r = RunCli(dir, {"tree", "build", json, out});
        EXPECT_EQ(r.exitCode, 1) << c.json;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.json << " -> " << r.err;
        EXPECT_FALSE(std::filesystem::exists(out)) << c.json;
    }

    // The first four bytes declare 16 bytes of data, but only 2 follow, which the dump reports.
    WriteWholeFile(dir.File("garbage.bin"), {0x10, 0, 0, 0, 1, 2});
    const struct {
        std::vector<std::string> args;
        int exitCode;
        const char *message;
    } runs[] = {
        {{"tree", "dump", dir.File("garbage.bin")}, 1, "claims 16 bytes of data but only 2 follow"},
        {{"tree", "dump", dir.File("missing.bin")}, 1, "cannot open"},
        {{"tree", "dump", dir.Path().string()}, 1, "it is a folder"},
        {{"tree", "build", dir.File("missing.json"), out}, 1, "cannot read"},
        {{"tree", "build", json, dir.File("no/folder/out.bin")}, 1, "cannot write"},
        {{"tree"}, 2, "usage"},
        {{"tree", "dump"}, 2, "usage"},
        {{"tree", "shake", "x"}, 2, "usage"},
    };
    // The JSON is reset to a valid "{}" so the "cannot write" run fails only on its missing output
    // folder.
    writeText(json, "{}");
    for (const auto &run : runs) {
        const RunResult r = RunCli(dir, run.args);
        EXPECT_EQ(r.exitCode, run.exitCode) << run.args.back();
        EXPECT_NE(r.err.find(run.message), std::string::npos) << run.args.back() << " -> " << r.err;
        // Errors must go to stderr alone, leaving stdout empty.
        EXPECT_TRUE(r.out.empty());
    }
}

} // namespace
