/*
 * Pins down MString behaviour: lenient number conversions and the stricter checks of whether text
 * is a number, number and duration formatting, and ordinal comparison. It also covers searching
 * and slicing, case mapping for Latin and Cyrillic, construction from UTF-8 and code-page text,
 * and the length-prefixed form written to and read from an MStream. Most tests are a table of
 * inputs with expected results, run in a loop that names the input on failure. The file ends with
 * MList and the ArrayT, AutoArrayT and ObjectFactoryT containers, checking index handling and
 * out-of-range requests.
 */
#include "foundation/containers.h"
#include "foundation/mstream.h"
#include "foundation/mstring.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Only the bytes written, up to GetSize.
std::vector<uint8_t> streamBytes(MStream &stream)
{
    return std::vector<uint8_t>(stream.Data(), stream.Data() + stream.GetSize());
}

TEST(MStringTest, ToInt64IsLenient)
{
    const struct {
        const char *text;
        int64_t expected;
    } cases[] = {
        {"", 0},
        {"abc-12x", -12},
        {"- 7", -7},
        {"+a", 0},
        {"0x1F", 31},
        {"0X1f", 31},
        {"-0x10", -16},
        {"  42  ", 42},
        {"width 300px", 300},
        {"--5", 0},
        {"no digits", 0},
        {"12a34", 12},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"18446744073709551617", 1}, // wraps
        {"0x", 0},
    };
    // ToInt64 skips text before the first digit and stops at the first character that cannot
    // continue the number. A '-' counts even with spaces before the digits, but two signs give 0.
    // Overflow wraps modulo 2^64, so 2^64 + 1 reads as 1.
    for (const auto &c : cases)
        EXPECT_EQ(MString(c.text).ToInt64(), c.expected) << c.text;
    // ToInt32 keeps the low 32 bits: 4294967297 is 2^32 + 1 and gives 1, and 0xFFFFFFFF gives -1.
    EXPECT_EQ(MString("4294967297").ToInt32(), 1);
    EXPECT_EQ(MString("0xFFFFFFFF").ToInt32(), -1);
}

TEST(MStringTest, ToRealIsLenient)
{
    const struct {
        const char *text;
        double expected;
    } cases[] = {
        {"", 0},
        {"1,5", 1.5},
        {"2.5e3", 2500},
        {"-.5", -0.5},
        {"0.3", 0.3}, // rounded correctly, not built from 3 * 0.1
        {"1e3", 1000},
        {"1E-2", 0.01},
        {"abc 12.25 mV", 12.25},
        {"- 3", -3},
        {"+x", 0},
        {"0x10", 16},
        {"1.2.3", 1.2},
        {"7e", 7},
        {"3,14e+1", 31.4},
        {"1e400", HUGE_VAL},
        {"1e-400", 0},
        {"12 34", 12},
    };
    // A comma works as the decimal point, and a second point or a bare e ends the number.
    // Exponents out of range give HUGE_VAL or 0.
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(MString(c.text).ToReal(), c.expected) << c.text;
}

TEST(MStringTest, NumberTextClassification)
{
    const struct {
        const char *text;
        bool integerHex, integerDec, real;
    } cases[] = {
        {"0xFF", true, false, false},
        {" 12 ", true, true, true},
        {"-12", true, true, true},
        {"+", false, false, false},
        {"", false, false, false},
        {"1,5", false, false, true},
        {"1e3", false, false, true},
        {"e3", false, false, false},
        {"1e-3", false, false, true},
        {"1-3", false, false, false},
        {"1.2.3", false, false, false},
        {"1e3e4", false, false, false},
        {"abc", false, false, false},
        {"- 1", false, false, false},
        {"0x", false, false, false},
        {"\t7\t", true, true, true},
    };
    // The checks are stricter than the conversions: "- 1" is refused although ToInt64 reads "- 7"
    // as -7. IsIntegerText(true) also allows a 0x prefix, and surrounding spaces or tabs are
    // accepted in every check.
    for (const auto &c : cases) {
        MString s(c.text);
        EXPECT_EQ(s.IsIntegerText(true), c.integerHex) << c.text;
        EXPECT_EQ(s.IsIntegerText(false), c.integerDec) << c.text;
        EXPECT_EQ(s.IsRealText(), c.real) << c.text;
    }
}

TEST(MStringTest, NumberFormatting)
{
    EXPECT_EQ(MString::FromInt64(-1234567890123LL), MString("-1234567890123"));
    EXPECT_EQ(MString::FromInt64(INT64_MIN), MString("-9223372036854775808"));
    EXPECT_EQ(MString(int64_t{42}), MString("42"));
    const struct {
        double value;
        int digits, decimals;
        const char *expected;
    } cases[] = {
        {1.23456789, 10, 5, "1.23456"}, // cut, not rounded
        {2.5, 10, 5, "2.5"},
        {3.0, 10, 5, "3"},
        {-0.000125, 10, 5, "-0.00012"},
        {1e20, 10, 5, "1e+20"},
        {1.5e-7, 10, 5, "1.5e-07"},
        {123456.789, 10, 2, "123456.78"},
        {7.9, 10, 0, "7"},
        {1.0 / 3, 40, 20, "0.33333333333333331482"}, // digits capped at 35
    };
    for (const auto &c : cases)
        EXPECT_EQ(MString::FromReal(c.value, c.digits, c.decimals).ToUtf8(), c.expected) << c.value;
}

TEST(MStringTest, DurationText)
{
    const struct {
        double seconds;
        const char *expected;
    } cases[] = {
        {0, "00s"},         {5, "05s"},           {65, "01:05"},        {3725.5, "01:02:05,500"},
        {-1, ""},           {59.9996, "01:00"},   {0.25, "00,250s"},    {36000, "10:00:00"},
        {3600, "01:00:00"}, {600.001, "10:00,001"}, {NAN, ""},
    };
    // Below a minute the form is seconds with an s; after that it is MM:SS, then HH:MM:SS.
    // Milliseconds follow a comma only when they are non-zero. 59.9996 rounds to 60.000 seconds
    // and so prints as 01:00. Negative and NaN input give an empty string.
    for (const auto &c : cases)
        EXPECT_EQ(MString::DurationText(c.seconds).ToUtf8(), c.expected) << c.seconds;
}

TEST(MStringTest, CompareIsOrdinal)
{
    const struct {
        const char16_t *a, *b;
        int sign;
    } cases[] = {
        {u"", u"", 0},      {u"", u"a", -1},   {u"a", u"ab", -1}, {u"B", u"a", -1},
        {u"ab", u"ab", 0},  {u"b", u"a", 1},   {u"\xFFFF", u"a", 1}, {u"я", u"а", 1},
    };
    for (const auto &c : cases) {
        // Comparison goes by UTF-16 code unit, so B (0x42) sorts before a (0x61), and a shorter
        // prefix comes first.
        const int r = MString::Compare(MString(c.a), MString(c.b));
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << MString(c.a).ToUtf8() << " vs " << MString(c.b).ToUtf8();
        EXPECT_EQ(MString::Equals(MString(c.a), c.b), c.sign == 0);
    }
    EXPECT_TRUE(MString(u"a") < MString(u"ab"));
    EXPECT_TRUE(MString(u"b") >= MString(u"ab"));
}

TEST(MStringTest, FindMidBetweenReplaceTrim)
{
    const MString s(u"one two one");
    // The start index is inclusive: from 1 the next match is at 8, and from 9 there is none. An
    // empty needle gives -1.
    EXPECT_EQ(s.Find(MString(u"one")), 0);
    EXPECT_EQ(s.Find(MString(u"one"), 1), 8);
    EXPECT_EQ(s.Find(MString(u"one"), 9), -1);
    EXPECT_EQ(s.Find(MString()), -1);
    EXPECT_EQ(MString().Find(MString(u"a")), -1);
    EXPECT_EQ(MString(u"ab").Find(MString(u"abc")), -1);

    EXPECT_EQ(s.Mid(4, 3), MString(u"two"));
    // Mid clamps a length that runs past the end, and a start at the end gives an empty string.
    EXPECT_EQ(s.Mid(8, 100), MString(u"one"));
    EXPECT_TRUE(s.Mid(11, 1).IsEmpty());
    EXPECT_TRUE(s.Mid(0, 0).IsEmpty());

    const MString cmd(u"prog.exe -sd=/home/user/records -x");
    // In Between(start, caseSensitive, from, to), an empty to takes the rest of the string and an
    // empty from begins at start. With caseSensitive false the markers match in either case,
    // Cyrillic too. "prog.exe " is 9 units, so position 9 is the '-' of -sd.
    EXPECT_EQ(cmd.Between(0, true, MString(u"-sd="), MString()), MString(u"/home/user/records -x"));
    EXPECT_EQ(cmd.Between(0, true, MString(u"-sd="), MString(u" ")), MString(u"/home/user/records"));
    EXPECT_EQ(cmd.Between(0, true, MString(u"-SD="), MString()), MString());
    EXPECT_EQ(cmd.Between(0, false, MString(u"-SD="), MString(u" ")), MString(u"/home/user/records"));
    EXPECT_EQ(cmd.Between(9, true, MString(), MString(u"=")), MString(u"-sd"));
    EXPECT_EQ(MString(u"[Имя]").Between(0, false, MString(u"[и"), MString(u"Я]")), MString(u"м"));

    EXPECT_EQ(s.Replace(MString(u"one"), MString(u"1"), false), MString(u"1 two one"));
    EXPECT_EQ(s.Replace(MString(u"one"), MString(u"1"), true), MString(u"1 two 1"));
    // Inserted text is not searched again, so replacing o with oo finishes after one pass.
    EXPECT_EQ(s.Replace(MString(u"o"), MString(u"oo"), true), MString(u"oone twoo oone"));
    EXPECT_EQ(s.Replace(MString(u" "), MString(), true), MString(u"onetwoone"));

    EXPECT_EQ(MString(u" \t\r\n x y \n").Trim(), MString(u"x y"));
    // Trim removes NUL units as well as whitespace.
    EXPECT_EQ(MString(std::u16string_view(u"\0ab\0", 4)).Trim(), MString(u"ab"));
    EXPECT_TRUE(MString(u"  ").Trim().IsEmpty());
}

TEST(MStringTest, CaseMappingCoversCyrillic)
{
    MString s(u"Привет, World! Ёж");
    EXPECT_EQ(s.LowerCopy(), MString(u"привет, world! ёж"));
    s.ToUpper();
    EXPECT_EQ(s, MString(u"ПРИВЕТ, WORLD! ЁЖ"));
}

TEST(MStringTest, ConstructionAndCodePages)
{
    EXPECT_EQ(MString("Кардио"), MString(u"Кардио"));
    EXPECT_EQ(MString(std::string("Кардио")), MString(u"Кардио"));
    EXPECT_EQ(MString::FromUtf8("Кардио").ToUtf8(), "Кардио");
    const char cp1251[] = "\xCA\xE0\xF0\xE4\xE8\xEE";
    EXPECT_EQ(MString(cp1251, 1251), MString(u"Кардио"));
    EXPECT_STREQ(MString(u"Кардио").ToCodePage(1251), cp1251);
    EXPECT_STREQ(MString().ToCodePage(1251), "");
    EXPECT_EQ(MString().c_str()[0], u'\0');
    // Construction from a char16_t pointer stops at the first zero unit.
    EXPECT_EQ(MString(u"ab\0cd").Length(), 2u);

    MString joined = MString(u"a") + MString(u"b") + u"c";
    // Appending a zero unit leaves no trace in the compared result.
    joined += u'\0';
    joined += u'd';
    EXPECT_EQ(joined, MString(u"abcd"));
}

TEST(MStringTest, StreamFormBytes)
{
    const struct {
        const char16_t *text;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {u"", {0, 0, 0, 0}},
        {u"ab", {6, 0, 0, 0, 0x61, 0, 0x62, 0, 0, 0}},
        {u"Ж", {4, 0, 0, 0, 0x16, 0x04, 0, 0}},
    };
    // The form is a four-byte little-endian byte count, then the UTF-16 units and a zero
    // terminator unit. "ab" gives (2 + 1) * 2 = 6, while the empty string is the count 0 alone.
    for (const auto &c : cases) {
        MStream stream;
        ASSERT_TRUE(MString(c.text).Write(stream));
        EXPECT_EQ(streamBytes(stream), c.bytes);
        stream.Seek(0);
        // Read must overwrite the earlier contents.
        MString back(u"junk");
        EXPECT_TRUE(back.Read(stream));
        EXPECT_EQ(back, MString(c.text));
    }
}

TEST(MStringTest, StreamReadRejectsBadInput)
{
    const struct {
        std::vector<uint8_t> bytes;
        bool ok;
        const char16_t *text;
    } cases[] = {
        {{}, false, u""},                                      // no count
        {{0xFF, 0xFF, 0xFF, 0xFF}, false, u""},                // negative count
        {{0x80, 0x96, 0x98, 0x00}, false, u""},                // 10,000,000
        {{6, 0, 0, 0, 0x61, 0}, false, u""},                   // truncated
        {{6, 0, 0, 0, 0x61, 0, 0, 0, 0x62, 0}, true, u"a"},    // stops at the first zero unit
        {{4, 0, 0, 0, 0x61, 0, 0x62, 0}, true, u"ab"},         // missing terminator
        {{3, 0, 0, 0, 0x61, 0, 0x62}, true, u"a"},             // odd count
    };
    // A failed read leaves the string empty, not holding its old text. An oversized or unbacked
    // count is refused, and a zero unit inside the count ends the text early. With an odd count
    // only whole units are kept.
    for (const auto &c : cases) {
        MStream stream;
        if (!c.bytes.empty())
            stream.Write(c.bytes.data(), static_cast<int64_t>(c.bytes.size()));
        stream.Seek(0);
        MString s(u"old");
        EXPECT_EQ(s.Read(stream), c.ok);
        EXPECT_EQ(s, MString(c.text));
    }
}

TEST(MListTest, OwnsAndFinds)
{
    MList list;
    list.Add(MString(u"b"));
    list.Insert(0, MString(u"a"));
    // Insert past the end appends, and Remove with an index out of range does nothing.
    list.Insert(99, MString(u"c"));
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.IndexOf(MString(u"c")), 2);
    list.Remove(5);
    list.Remove(0);
    EXPECT_EQ(list[0], MString(u"b"));
    EXPECT_EQ(list.IndexOf(MString(u"a")), -1);
}

TEST(ContainersTest, ArraysAndFactory)
{
    // Elements are stored row after row, so At(2, 3) in a 3 by 4 grid is index 2 * 4 + 3 = 11.
    ArrayT<int, 2> grid(3, 4);
    EXPECT_EQ(grid.Count(), 12u);
    EXPECT_EQ(grid.Dim(1), 4u);
    grid.At(2, 3) = 7;
    EXPECT_EQ(grid[11], 7);
    AutoArrayT<uint8_t> bytes;
    EXPECT_TRUE(bytes.Resize(5));
    EXPECT_EQ(bytes.ElementSize(), 1u);
    // A resize that cannot be done fails and keeps the old count.
    EXPECT_FALSE(bytes.Resize(SIZE_MAX));
    EXPECT_EQ(bytes.Count(), 5u);

    ObjectFactoryT<MString> strings;
    strings.Add(u"x");
    strings.Add(u"y");
    strings.Remove(0);
    // An out-of-range Remove is ignored, and operator[] out of range returns null.
    strings.Remove(7);
    ASSERT_EQ(strings.Count(), 1);
    EXPECT_EQ(*strings[0], MString(u"y"));
    EXPECT_EQ(strings[1], nullptr);
    strings.Clear();
    EXPECT_EQ(strings.Count(), 0);
}

} // namespace
