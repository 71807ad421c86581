/*
 * Tests MVariant, a value that is empty or an integer, real, text, blob or compact integer, and
 * MCompactInt, an integer held as a sign and magnitude bytes. The tests pin the exact bytes Write
 * emits and Read accepts, and how Read fails on short or oversized data. They also cover how
 * Assign picks a kind from its source's content, the saturating conversions, comparisons across
 * kinds, and the hex text and packed form of compact integers.
 */
#include "foundation/mstream.h"
#include "foundation/mvariant.h"

#include "test_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

std::vector<uint8_t> serialise(const MVariant &v)
{
    MStream stream;
    EXPECT_TRUE(v.Write(stream));
    return std::vector<uint8_t>(stream.Data(), stream.Data() + stream.GetSize());
}

bool deserialise(const std::vector<uint8_t> &bytes, MVariant &out)
{
    MStream stream;
    stream.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
    // Rewind so Read starts at the first byte.
    stream.Seek(0);
    return out.Read(stream);
}

MCompactInt bigCompact(int bytes, bool negative = false)
{
    // Builds a magnitude of the given number of 0x11 bytes; nine or more bytes exceed 64 bits,
    // which exercises saturation.
    return MCompactInt(negative, std::vector<uint8_t>(static_cast<size_t>(bytes), 0x11));
}

TEST(MVariantTest, SerialisedBytes)
{
    const uint8_t b[] = {1, 2, 3};
    const struct {
        MVariant value;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {MVariant(), {0, 0, 0, 0}},
        {MVariant(int32_t{-2}), {1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF}},
        {MVariant(1.5), {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F}},
        {MVariant(u""), {3, 0, 0, 0, 0, 0, 0, 0}},
        {MVariant(u"ab"), {3, 0, 0, 0, 6, 0, 0, 0, 0x61, 0, 0x62, 0, 0, 0}},
        {MVariant(MBlob(b, 3)), {4, 0, 0, 0, 3, 0, 0, 0, 1, 2, 3}},
        {MVariant(MBlob()), {4, 0, 0, 0, 0, 0, 0, 0}},
        {MVariant(MCompactInt(3)), {5, 0, 0, 0, 0x03}},
        {MVariant(MCompactInt(-1)), {5, 0, 0, 0, 0x05}},
        {MVariant(MCompactInt(4)), {5, 0, 0, 0, 0x08, 0x01}},
        {MVariant(MCompactInt(1000)), {5, 0, 0, 0, 0x08, 0xFA}},
        {MVariant(MCompactInt(-1000)), {5, 0, 0, 0, 0x0C, 0xFA}},
        {MVariant(MCompactInt(0)), {5, 0, 0, 0, 0x00}},
        {MVariant(MCompactInt(int64_t{0x123456789A})), {5, 0, 0, 0, 0x2A, 0x26, 0x9E, 0x15, 0x8D, 0x04}},
    };
    // Each value must write exactly its bytes, and reading those bytes into a variant holding text
    // must replace both kind and value.
    for (const auto &c : cases) {
        EXPECT_EQ(serialise(c.value), c.bytes) << c.value.AsString().ToUtf8();
        MVariant back(u"previous");
        ASSERT_TRUE(deserialise(c.bytes, back));
        EXPECT_EQ(back.Kind(), c.value.Kind());
        EXPECT_TRUE(back.Equal(c.value)) << c.value.AsString().ToUtf8();
    }
}

TEST(MVariantTest, ReadRejectsCutOffAndOversizedValues)
{
    const struct {
        const char *what;
        std::vector<uint8_t> bytes;
        bool ok;
        MVariantKind kind;
    } cases[] = {
        {"no kind", {1, 0}, false, vkEmpty},
        {"integer cut off", {1, 0, 0, 0, 7, 0}, false, vkEmpty},
        {"real cut off", {2, 0, 0, 0, 1, 2, 3}, false, vkEmpty},
        {"text cut off", {3, 0, 0, 0, 6, 0, 0, 0, 0x61}, false, vkString},
        {"negative blob", {4, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}, false, vkEmpty},
        {"blob beyond the data", {4, 0, 0, 0, 0x00, 0xCA, 0x9A, 0x3B, 1}, false, vkEmpty},
        {"blob over the limit", {4, 0, 0, 0, 0x01, 0xCA, 0x9A, 0x3B}, false, vkEmpty},
        {"compact cut off", {5, 0, 0, 0, 0x10, 1}, false, vkEmpty},
        {"compact without header", {5, 0, 0, 0}, false, vkEmpty},
        {"unknown kind", {9, 0, 0, 0, 1, 2}, true, vkEmpty},
        {"negative kind", {0xFF, 0xFF, 0xFF, 0xFF}, true, vkEmpty},
    };
    // Every case starts from integer 5, and the expected kinds show the old value is dropped even
    // on failure; a cut-off text has already set the kind to text. Unknown and negative kind words
    // read successfully as empty. The two blob sizes differ by one: the smaller fails only for
    // lack of data, the larger on the size limit alone.
    for (const auto &c : cases) {
        MVariant v(int32_t{5});
        EXPECT_EQ(deserialise(c.bytes, v), c.ok) << c.what;
        EXPECT_EQ(v.Kind(), c.kind) << c.what;
    }
}

TEST(MVariantTest, AssignChangesKindByContent)
{
    const struct {
        MVariant source;
        MVariantKind kind;
        const char *text;
    } cases[] = {
        {MVariant(u"0x1F"), vkInt, "31"},
        {MVariant(u" 12 "), vkInt, "12"},
        {MVariant(u"1e3"), vkReal, "1000"},
        {MVariant(u"1,5"), vkReal, "1.5"},
        {MVariant(u"abc"), vkString, "abc"},
        {MVariant(u""), vkString, ""},
        {MVariant(u"99999999999"), vkReal, "1e+11"}, // would wrap as a 32-bit integer
        {MVariant(u"-2147483648"), vkInt, "-2147483648"},
        {MVariant(u"0xFFFFFFFF"), vkInt, "-1"},
        {MVariant(3.0), vkInt, "3"},
        {MVariant(2.5), vkReal, "2.5"},
        {MVariant(3e9), vkReal, "3000000000"},
        {MVariant(MCompactInt(1000)), vkInt, "1000"},
        {MVariant(MCompactInt(int64_t{1} << 40)), vkReal, "1.099511628e+12"},
        {MVariant(bigCompact(9)), vkCompact, "0x111111111111111111"},
        {MVariant(int32_t{7}), vkInt, "7"},
        {MVariant(), vkEmpty, ""},
    };
    // Texts that parse as numbers convert, including hex, padded, exponent and comma-decimal
    // forms. Integers that fit 32 bits become vkInt and larger ones real, while whole-number reals
    // become integers. Compact values narrow to int or real, but nine magnitude bytes stay
    // compact.
    for (const auto &c : cases) {
        MVariant target(u"old");
        target.Assign(c.source);
        EXPECT_EQ(target.Kind(), c.kind) << c.text;
        EXPECT_EQ(target.AsString().ToUtf8(), c.text);
    }

    const uint8_t bytes[] = {9, 8};
    MVariant blob{MBlob(bytes, 2)};
    MVariant copy;
    copy.Assign(blob);
    ASSERT_EQ(copy.Kind(), vkBlob);
    // Changing the copy's blob must leave the original's bytes alone.
    copy.AsBlob()->Data()[0] = 1;
    EXPECT_EQ(blob.AsBlob()->Data()[0], 9) << "blob copies are deep";

    MVariant self(u"12");
    // Assigning a variant to itself leaves the text "12" as text instead of converting it.
    self.Assign(self);
    EXPECT_EQ(self.Kind(), vkString);
}

TEST(MVariantTest, Conversions)
{
    // Reals truncate toward zero.
    EXPECT_EQ(MVariant(2.9).AsInt(), 2);
    EXPECT_EQ(MVariant(-2.9).AsInt(), -2);
    // Out-of-range values saturate and NaN gives 0.
    EXPECT_EQ(MVariant(1e20).AsInt(), INT32_MAX);
    EXPECT_EQ(MVariant(std::nan("")).AsInt(), 0);
    // Text beyond 32 bits wraps: 4294967297 is 2^32 + 1, which leaves 1.
    EXPECT_EQ(MVariant(u"4294967297").AsInt(), 1);
    EXPECT_EQ(MVariant(bigCompact(5)).AsInt(), INT32_MAX);
    // A large negative compact saturates to -INT32_MAX, not INT32_MIN.
    EXPECT_EQ(MVariant(bigCompact(5, true)).AsInt(), -INT32_MAX);
    EXPECT_EQ(MVariant(MBlob()).AsInt(), 0);
    // A comma works as the decimal separator.
    EXPECT_DOUBLE_EQ(MVariant(u"2,5").AsReal(), 2.5);
    EXPECT_DOUBLE_EQ(MVariant(MCompactInt(-1000)).AsReal(), -1000);
    // Reals print with six significant digits.
    EXPECT_EQ(MVariant(3.14159265358).AsString().ToUtf8(), "3.14159");
    EXPECT_EQ(MVariant(MBlob()).AsString().ToUtf8(), "BLOB");
    // Compact hex lists magnitude bytes lowest first: 1000 is 0x03E8, written E803.
    EXPECT_EQ(MVariant(MCompactInt(1000)).AsString().ToUtf8(), "0xE803");
    EXPECT_EQ(MVariant(MCompactInt(-1000)).AsString().ToUtf8(), "-0xE803");
    EXPECT_EQ(MVariant(MCompactInt(0)).AsString().ToUtf8(), "0x0");
    EXPECT_EQ(MVariant(u"12.9").AsCompactInt().AsInt64(), 12);
    // "12.9" truncates to 12, and -1e300 saturates to INT64_MIN.
    EXPECT_EQ(MVariant(-1e300).AsCompactInt().AsInt64(), INT64_MIN);
}

TEST(MVariantTest, CrossKindComparisons)
{
    enum Expect { Less, Equal, Greater, None };
    const uint8_t x[] = {1}, y[] = {2};
    const struct {
        MVariant a, b;
        Expect expect;
    } cases[] = {
        {MVariant(u"7"), MVariant(int32_t{7}), Equal},
        {MVariant(2.5), MVariant(u"2"), Greater},
        {MVariant(u"abc"), MVariant(u"abd"), Less},
        {MVariant(u"B"), MVariant(u"a"), Less},
        {MVariant(u"abc"), MVariant(int32_t{5}), Greater}, // compared as texts
        {MVariant(), MVariant(), Equal},
        {MVariant(), MVariant(int32_t{0}), Equal},
        {MVariant(MBlob(x, 1)), MVariant(MBlob(x, 1)), Equal},
        {MVariant(MBlob(x, 1)), MVariant(MBlob(y, 1)), None},
        {MVariant(MBlob(x, 1)), MVariant(int32_t{1}), None},
        {MVariant(std::nan("")), MVariant(std::nan("")), None},
        {MVariant(MCompactInt(-1000)), MVariant(MCompactInt(-1)), Less},
        {MVariant(MCompactInt(-1)), MVariant(MCompactInt(0)), Less},
        {MVariant(MCompactInt(1000)), MVariant(MCompactInt(4)), Greater},
        {MVariant(bigCompact(9)), MVariant(int32_t{5}), Greater},
        {MVariant(u"1e3"), MVariant(1000.0), Equal},
    };
    // Each pair is checked both ways. None means Less, Equal and Greater are all false, as for
    // distinct blobs, a blob against a number, and NaN against NaN. Number-like texts compare as
    // numbers ("7" equals 7, "1e3" equals 1000), other texts against numbers as texts, and texts
    // by code unit, so "B" sorts before "a". An empty value equals 0.
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto &c = cases[i];
        EXPECT_EQ(c.a.Less(c.b), c.expect == Less) << "case " << i;
        EXPECT_EQ(c.a.Equal(c.b), c.expect == Equal) << "case " << i;
        EXPECT_EQ(c.a.Greater(c.b), c.expect == Greater) << "case " << i;
        EXPECT_EQ(c.b.Less(c.a), c.expect == Greater) << "case " << i << " reversed";
        EXPECT_EQ(c.a.LessOrEqual(c.b), c.expect == Less || c.expect == Equal) << "case " << i;
    }
}

TEST(MCompactIntTest, HexTextAndSaturation)
{
    const struct {
        MCompactInt value;
        const char *hex;
        int64_t asInt64;
        int32_t asInt32;
    } cases[] = {
        {MCompactInt(0), "0x0", 0, 0},
        {MCompactInt(1000), "0xE803", 1000, 1000},
        {MCompactInt(-1000), "-0xE803", -1000, -1000},
        {MCompactInt(INT64_MIN), "-0x0000000000000080", INT64_MIN, -INT32_MAX},
        {MCompactInt(int64_t{0xFFFFFFFF}), "0xFFFFFFFF", 0xFFFFFFFF, INT32_MAX},
        {bigCompact(9), "0x111111111111111111", INT64_MAX, INT32_MAX},
        {bigCompact(9, true), "-0x111111111111111111", -INT64_MAX, -INT32_MAX},
    };
    // Each value must print its hex, saturate to 64 and 32 bits as listed, and parse back equal.
    // INT64_MIN's magnitude 2^63 prints as eight bytes lowest first, ending in 80.
    for (const auto &c : cases) {
        EXPECT_EQ(c.value.ToHexText().ToUtf8(), c.hex);
        EXPECT_EQ(c.value.AsInt64(), c.asInt64) << c.hex;
        EXPECT_EQ(c.value.AsInt32(), c.asInt32) << c.hex;
        MCompactInt back;
        ASSERT_TRUE(MCompactInt::FromHexText(MString(c.hex), back)) << c.hex;
        EXPECT_TRUE(back.Equal(c.value)) << c.hex;
    }
    MCompactInt out;
    // Rejected: no digits, no 0x prefix, an odd digit count, non-hex digits, a doubled sign and
    // negative zero.
    for (const char *bad : {"", "0x", "12", "0xE", "0xZZ", "--0x01", "-0x0"})
        EXPECT_FALSE(MCompactInt::FromHexText(MString(bad), out)) << bad;
}

TEST(MCompactIntTest, PackedFormRoundTripsEveryLength)
{
    for (int bytes = 1; bytes <= 32; ++bytes) {
        std::vector<uint8_t> magnitude(static_cast<size_t>(bytes));
        for (int i = 0; i < bytes; ++i)
            magnitude[static_cast<size_t>(i)] = static_cast<uint8_t>(0x5B * (i + 1));
        // Every length up to 31 gets a 0xC7 top byte; length 32 needs a top byte of 0x03 to fit.
        magnitude.back() = bytes == 32 ? 0x03 : 0xC7; // 32 bytes fit only with a small top byte
        // Even lengths are negative and odd ones positive, so both signs round-trip.
        const MCompactInt value(bytes % 2 == 0, magnitude);
        MStream stream;
        ASSERT_TRUE(value.Write(stream)) << bytes;
        stream.Seek(0);
        MCompactInt back;
        ASSERT_TRUE(back.Read(stream)) << bytes;
        EXPECT_TRUE(back.Equal(value)) << bytes;
    }
    MStream stream;
    // 32 bytes of 0x11 cannot be packed, so Write returns false.
    EXPECT_FALSE(bigCompact(32).Write(stream)) << "beyond 31 packed bytes";
}

} // namespace
