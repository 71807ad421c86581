// The .lng content byte for byte, and what the reader does with damaged or hostile files.
#include "i18n/lang_file.h"

#include "foundation/mstream.h"

#include "../foundation/test_files.h"

#include <gtest/gtest.h>

namespace {

// Builds the start of the .lng content: the 29-character signature, its terminating zero byte (30
// bytes so far), then the language name and its English name, each written by ByteBuilder::text.
ByteBuilder header(const std::u16string &language, const std::u16string &english)
{
    ByteBuilder b;
    for (char c : std::string("Interface translation file v2"))
        b.u8(static_cast<uint8_t>(c));
    b.u8(0);
    return b.text(language).text(english);
}

// The container's plain form: the length word and the content.
std::vector<uint8_t> plainContainer(const std::vector<uint8_t> &content)
{
    // The length word is the content size, so 35 content bytes become 39 in the file. The length
    // word here stays non-negative, unlike the compressed file checked below.
    return ByteBuilder().i32(static_cast<int32_t>(content.size())).append(content).bytes;
}

TEST(LangFile, WritesTheDocumentedLayout)
{
    LangContent content;
    content.Language = u"English";
    content.EnglishName = u"English";
    LangEntry e;
    e.Key = u"ab";
    e.Translated = u"x";
    e.Kind = ikMenuItem;
    content.Entries.push_back(e);

    MStream stream;
    ASSERT_TRUE(langfile::Write(stream, content));
    // Expected bytes for the single entry: count 1, key 'ab', a zero length word for the empty
    // source, translation 'x', two zero words for the two empty hints, then the kind, which
    // ikMenuItem writes as 1.
    const auto expected = header(u"English", u"English")
                              .i32(1)
                              .text(u"ab")
                              .i32(0)
                              .text(u"x")
                              .i32(0)
                              .i32(0)
                              .i32(1)
                              .bytes;
    // Comparing sizes first gives a plain message when the lengths differ, before the byte-by-byte
    // comparison.
    ASSERT_EQ(stream.GetSize(), static_cast<int64_t>(expected.size()));
    EXPECT_EQ(std::vector<uint8_t>(stream.Data(), stream.Data() + stream.GetSize()), expected);
}

TEST(LangFile, SavesThroughTheContainerAndLoadsBack)
{
    TempDir dir;
    LangContent content;
    content.Language = u"Русский";
    content.EnglishName = u"Russian";
    // Enough repetitive entries to make the container compress.
    for (int i = 0; i < 50; ++i) {
        LangEntry e;
        e.Key = MString(u"Кнопка") + MString(i) + u"<-MainForm";
        e.Source = u"Подключить";
        e.SourceHint = u"Подключить прибор";
        e.Kind = ikControl;
        content.Entries.push_back(e);
    }
    const std::string path = dir.File("ru.lng");
    ASSERT_TRUE(langfile::Save(MString::FromUtf8(path), content));
    const auto bytes = ReadWholeFile(path);
    ASSERT_GE(bytes.size(), 4u);
    // Byte 3 is the top byte of the length word. Its sign bit is set when Save stored the content
    // compressed.
    EXPECT_LT(static_cast<int8_t>(bytes[3]), 0) << "stored compressed";

    LangContent back;
    MString why;
    ASSERT_EQ(langfile::Load(MString::FromUtf8(path), back, false, why), langfile::ReadResult::Ok) << why.ToUtf8();
    EXPECT_EQ(back.Language, content.Language);
    EXPECT_EQ(back.EnglishName, content.EnglishName);
    ASSERT_EQ(back.Entries.size(), content.Entries.size());
    // Entry 49 is the last of the fifty, so matching it shows that every entry was read back, not
    // only the first.
    EXPECT_EQ(back.Entries[49].Key, content.Entries[49].Key);
    EXPECT_EQ(back.Entries[49].SourceHint, content.Entries[49].SourceHint);
    EXPECT_EQ(back.Entries[49].Kind, ikControl);
}

TEST(LangFile, DamagedContentIsRejectedOrCutWhereItBreaks)
{
    // good is a complete header with nothing after it; each case below cuts, alters or extends it.
    const auto good = header(u"English", u"English").bytes;
    auto badSignature = good;
    badSignature[0] = 'X';
    auto noZero = good;
    // Byte 29 is the zero that ends the 29-character signature; overwriting it leaves the
    // signature unterminated.
    noZero[29] = '!';
    struct Case {
        const char *name;
        std::vector<uint8_t> content;
        langfile::ReadResult result;
        // How many entries the reader must keep in out, including on a Partial result.
        size_t entries;
    } cases[] = {
        {"empty", {}, langfile::ReadResult::NotLang, 0},
        {"wrong signature", badSignature, langfile::ReadResult::NotLang, 0},
        {"signature without its zero", noZero, langfile::ReadResult::NotLang, 0},
        {"name cut short", ByteBuilder().append(std::vector<uint8_t>(good.begin(), good.begin() + 30)).i32(20).u8('E').bytes,
         langfile::ReadResult::NotLang, 0},
        {"name length 10,000,000", ByteBuilder().append(std::vector<uint8_t>(good.begin(), good.begin() + 30)).i32(10'000'000).bytes,
         langfile::ReadResult::NotLang, 0},
        {"negative name length", ByteBuilder().append(std::vector<uint8_t>(good.begin(), good.begin() + 30)).i32(-2).bytes,
         langfile::ReadResult::NotLang, 0},
        {"no count", good, langfile::ReadResult::Partial, 0},
        {"negative count", ByteBuilder().append(good).i32(-1).bytes, langfile::ReadResult::Partial, 0},
        {"huge count, no entries", ByteBuilder().append(good).i32(INT32_MAX).bytes, langfile::ReadResult::Partial, 0},
        {"second entry cut short",
         ByteBuilder().append(good).i32(2).text(u"a").text(u"a").text(u"b").i32(0).i32(0).i32(2).text(u"c").bytes,
         langfile::ReadResult::Partial, 1},
        {"entry text length beyond the data",
         ByteBuilder().append(good).i32(1).i32(9'999'998).bytes, langfile::ReadResult::Partial, 0},
        {"zero entries", ByteBuilder().append(good).i32(0).bytes, langfile::ReadResult::Ok, 0},
    };
    // Faults in the header (signature, names) give NotLang with no entries, and faults after the
    // header give Partial with the entries read so far kept. For example, 'second entry cut short'
    // declares 2, stores one full entry (a, a, b, two empty hints, kind 2) and then only the key
    // of the second, so 1 entry remains. Only the count of zero reads as Ok.
    for (const Case &c : cases) {
        const auto file = plainContainer(c.content);
        LangContent out;
        MString why;
        EXPECT_EQ(langfile::LoadFromMemory(file.data(), file.size(), out, why), c.result) << c.name;
        EXPECT_EQ(out.Entries.size(), c.entries) << c.name;
        // Every rejected or partial read must fill why with a reason.
        if (c.result != langfile::ReadResult::Ok) {
            EXPECT_FALSE(why.IsEmpty()) << c.name;
        }
    }
}

TEST(LangFile, MissingFileSaysWhy)
{
    LangContent out;
    MString why;
    // A file that cannot be opened reads as NotLang and, like damaged content, fills why.
    EXPECT_EQ(langfile::Load(u"/nonexistent/lang/x.lng", out, false, why), langfile::ReadResult::NotLang);
    EXPECT_FALSE(why.IsEmpty());
}

} // namespace
