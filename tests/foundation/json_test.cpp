/*
 * Exercises the JSON reader and writer. JsonParse fills a JsonValue tree and reports failures as
 * text that carries a line and a column. JsonLimits caps the nesting depth and the input size.
 * JsonWrite, JsonQuote and JsonRealText turn values back into text. The tests check that each kind
 * of value parses, that each malformed input is refused with a telling message and a null result,
 * that reals and 64-bit integers read back unchanged, and that written documents parse back to the
 * same text with member order kept.
 */
#include "foundation/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(JsonTest, ParsesEveryKind)
{
    JsonValue v;
    std::string error;
    // The array holds one value of each kind. 1 has no point or exponent, so it stays an integer,
    // while -2.5e1 becomes the real -25. The escaped surrogate pair must come out as a single
    // four-byte UTF-8 sequence.
    ASSERT_TRUE(JsonParse(R"( {"a": [1, -2.5e1, "x\n\u0416\ud83d\ude00", true, false, null, {}], "b": []} )", v, error))
        << error;
    ASSERT_EQ(v.GetType(), JsonValue::Type::Object);
    const JsonValue *a = v.Find("a");
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->Size(), 7u);
    EXPECT_EQ(a->Items()[0].GetType(), JsonValue::Type::Integer);
    EXPECT_EQ(a->Items()[1].GetType(), JsonValue::Type::Real);
    EXPECT_DOUBLE_EQ(a->Items()[1].AsReal(), -25);
    EXPECT_EQ(a->Items()[2].AsString(), "x\nЖ\xF0\x9F\x98\x80");
    EXPECT_TRUE(a->Items()[3].AsBool());
    EXPECT_TRUE(a->Items()[5].IsNull());
    EXPECT_EQ(v.Find("b")->GetType(), JsonValue::Type::Array);
    // Find gives null for a member that is absent rather than failing.
    EXPECT_EQ(v.Find("c"), nullptr);
}

TEST(JsonTest, RejectsMalformedInputWithPosition)
{
    // Each message is matched as a substring, so a case names only the part of the error it is
    // about.
    const struct {
        const char *text;
        const char *message; // a fragment of the error
    } cases[] = {
        {"", "line 1, column 1: a value is missing"},
        {"{\"a\": 1,}", "member name"},
        {"[1 2]", "line 1, column 4"},
        {"{\"a\" 1}", "':' was expected"},
        {"{\"a\": 1, \"a\": 2}", "appears twice"},
        {"[01]", "may not start with 0"},
        {"[1.]", "decimal point"},
        {"[1e]", "exponent"},
        {"[-]", "a value was expected"},
        {"[9223372036854775808]", "outside 64 bits"},
        {"[1e999]", "too large"},
        {"\"abc", "closing quote"},
        {"\"a\tb\"", "control character"},
        {"\"\\x\"", "unknown escape"},
        {"\"\\ud800\"", "high surrogate"},
        {"\"\\udc00\"", "low surrogate"},
        {"\"\xC3\x28\"", "UTF-8"},
        {"\"\xE0\x80\x80\"", "UTF-8"},
        {"tru", "unknown word"},
        {"{} x", "after the value"},
        {"[\n\n  nul]", "line 3, column 3"},
    };
    for (const auto &c : cases) {
        // The value starts as an integer, so the null check below shows that a failed parse resets
        // it.
        JsonValue v(1);
        std::string error;
        EXPECT_FALSE(JsonParse(c.text, v, error)) << c.text;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.text << " -> " << error;
        EXPECT_TRUE(v.IsNull());
    }
}

TEST(JsonTest, LimitsDepthAndSize)
{
    JsonLimits limits;
    limits.maxDepth = 10;
    std::string error;
    JsonValue v;
    // With maxDepth 10, ten nested arrays are still accepted and an eleventh level is refused.
    EXPECT_TRUE(JsonParse(std::string(10, '[') + std::string(10, ']'), v, error, limits)) << error;
    EXPECT_FALSE(JsonParse(std::string(11, '[') + std::string(11, ']'), v, error, limits));
    EXPECT_NE(error.find("deeper"), std::string::npos);
    // The default limit stops a deep document long before the stack would.
    EXPECT_FALSE(JsonParse(std::string(100000, '['), v, error));
    // "[1,2]" is five bytes, one over this limit.
    limits.maxBytes = 4;
    EXPECT_FALSE(JsonParse("[1,2]", v, error, limits));
    EXPECT_NE(error.find("larger"), std::string::npos);
}

TEST(JsonTest, NumbersReadBackExactly)
{
    const double reals[] = {0.1, 3.0, -0.0, 1e300, 5e-324, 2.5, 123456789.123456789, 1.0 / 3,
                            std::numeric_limits<double>::max(), -7e-10};
    for (double x : reals) {
        // JsonRealText must put a point or an exponent in the text even for whole numbers such as
        // 3.0, or the parser would read the value back as an integer. -0.0 checks that the sign
        // survives, and 5e-324 and max check the two ends of the double range.
        const std::string text = JsonRealText(x);
        EXPECT_NE(text.find_first_of(".e"), std::string::npos) << text;
        JsonValue v;
        std::string error;
        ASSERT_TRUE(JsonParse(text, v, error)) << text << ": " << error;
        EXPECT_EQ(v.GetType(), JsonValue::Type::Real) << text;
        EXPECT_EQ(std::signbit(v.AsReal()), std::signbit(x));
        EXPECT_EQ(v.AsReal(), x) << text;
    }
    EXPECT_EQ(JsonRealText(3.0), "3.0");
    // The integer extremes must survive writing and parsing as integers, not turn into reals.
    for (int64_t n : {int64_t{0}, int64_t{-1}, INT64_MAX, INT64_MIN}) {
        JsonValue v;
        std::string error;
        ASSERT_TRUE(JsonParse(JsonWrite(JsonValue(n)), v, error));
        EXPECT_EQ(v.GetType(), JsonValue::Type::Integer);
        EXPECT_EQ(v.AsInteger(), n);
    }
    // NaN has no JSON form and is written as null.
    EXPECT_EQ(JsonWrite(JsonValue(std::nan(""))), "null");
}

TEST(JsonTest, WriterEscapesAndRoundTrips)
{
    JsonValue doc = JsonValue::MakeObject();
    doc.Set("text", "quote \" backslash \\ tab \t nl \n bell \x07 Кардио");
    // Set returns the stored value, so Append reaches the array inside the object.
    doc.Set("list", JsonValue::MakeArray()).Append(1);
    doc.Set("empty", JsonValue::MakeObject());
    // Setting an existing name replaces its value where it stands, which is why "text" stays the
    // first member below.
    doc.Set("text", "replaced");
    EXPECT_EQ(JsonQuote("a\"\\\x01"), "\"a\\\"\\\\\\u0001\"");
    for (int indent : {0, 2}) {
        // Both compact and indented text must parse back and rewrite to identical text.
        const std::string text = JsonWrite(doc, indent);
        JsonValue back;
        std::string error;
        ASSERT_TRUE(JsonParse(text, back, error)) << error;
        EXPECT_EQ(JsonWrite(back, indent), text);
        EXPECT_EQ(back.Members().front().first, "text") << "members keep their order";
    }
    EXPECT_EQ(JsonWrite(doc), R"({"text":"replaced","list":[1],"empty":{}})");
}

} // namespace
