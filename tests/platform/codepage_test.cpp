/*
 * Checks that codepage conversion from UTF-16 gives UTF-8 when no code page is passed and single
 * bytes for code page 1251, that both convert back to the same text, and that characters it cannot
 * map become a replacement instead of being dropped.
 */
#include "platform/codepage.h"

#include <gtest/gtest.h>

TEST(CodePage, RoundTripsCyrillicThroughUtf8And1251)
{
    const std::u16string text = u"Щука Ёлка";
    const std::string utf8 = codepage::fromUtf16(text.data(), text.size());
    EXPECT_EQ(utf8, "Щука Ёлка");
    EXPECT_EQ(codepage::toUtf16(utf8.data(), utf8.size()), text);

    const std::string cp1251 = codepage::fromUtf16(text.data(), text.size(), 1251);
    // Code page 1251 is single-byte, so each UTF-16 unit of this text must become exactly one
    // byte.
    ASSERT_EQ(cp1251.size(), text.size());
    EXPECT_EQ(static_cast<unsigned char>(cp1251[0]), 0xD9); // Щ
    EXPECT_EQ(codepage::toUtf16(cp1251.data(), cp1251.size(), 1251), text);
}

TEST(CodePage, UnmappableAndInvalidInputIsReplacedNotDropped)
{
    const std::u16string han = u"a\u4E2Db";
    EXPECT_EQ(codepage::fromUtf16(han.data(), han.size(), 1251), "a?b");
    const char bad[] = {'x', '\xFF', 'y'};
    EXPECT_EQ(codepage::toUtf16(bad, sizeof bad, codepage::kUtf8), u"x\uFFFDy");
}
