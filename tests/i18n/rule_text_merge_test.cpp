// Rule bases in another language take only their texts from the texts file; every bound stays the
// Russian source's, and a texts file that no longer matches the source stops the build.
#include "i18n/rule_text_merge.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Lines that start with a header prefix (name:, disease:, explanation:) carry the texts to
// replace. Every other line, such as the indented bound with its '# disease:' comment, must come
// through byte for byte. The CRLF ending of the explanation line comes out as a plain LF in the
// merged result.
const std::string kRussian = "# Rules\n"
                             "name: База\n"
                             "\n"
                             "disease: Брадикардия\n"
                             "    cap_hb < 60      # disease: in a comment is no text\n"
                             "explanation: Норма\r\n"
                             "    59.99 < cap_hb < 100.01\n";

// 'texts:' names the prefixes whose texts are translated, and 'items:' names those that start a
// new numbered item. A name: line before any item therefore belongs to item 0, the disease is item
// 1 and the explanation item 2.
const std::string kHeader = "texts: name: disease: explanation:\n"
                            "items: disease: explanation:\n";

// Each entry gives the item number, the prefix and the Russian text exactly as in the source, then
// a line starting with '=' that holds the translation. Blank lines, comments and leading spaces
// before the '=' are allowed.
const std::string kTexts = kHeader + "# the base\n"
                                     "0 name: База\n"
                                     "= Base\n"
                                     "\n"
                                     "1 disease: Брадикардия\n"
                                     "  = Bradycardia\n"
                                     "2 explanation: Норма\n"
                                     "# a comment between the two lines\n"
                                     "= Normal rate\n";

TEST(RuleTextMerge, PutsTheTextsIntoTheRussianSourceAndKeepsEverythingElse)
{
    std::string merged, why;
    ASSERT_TRUE(MergeRuleTexts(kRussian, kTexts, merged, why)) << why;
    EXPECT_EQ(merged, "# Rules\n"
                      "name: Base\n"
                      "\n"
                      "disease: Bradycardia\n"
                      "    cap_hb < 60      # disease: in a comment is no text\n"
                      "explanation: Normal rate\n"
                      "    59.99 < cap_hb < 100.01\n");
}

TEST(RuleTextMerge, SeveralTextsOfOneItem)
{
    // 'des:' is translated but is not an item prefix, so each des takes the number of the rule
    // above it; the indented '  des:' still counts as a prefix line. The 'when:' lines are not in
    // the header and stay as written.
    const std::string russian = "rule: ИН ниже нормы\n"
                                "des: Описание один\n"
                                "when: ИН(SI), о.е. | | 49\n"
                                "rule: ИН в норме\n"
                                "  des: Описание два\n"
                                "when: ИН(SI), о.е. | 50 | 150\n";
    // The entries come in any order: each is matched by item number and prefix, not by position.
    const std::string texts = "texts: rule: des:\nitems: rule:\n"
                              "2 des: Описание два\n= Description two\n"
                              "1 rule: ИН ниже нормы\n= SI low\n"
                              "1 des: Описание один\n= Description one\n"
                              "2 rule: ИН в норме\n= SI normal\n";
    std::string merged, why;
    ASSERT_TRUE(MergeRuleTexts(russian, texts, merged, why)) << why;
    EXPECT_EQ(merged, "rule: SI low\n"
                      "des: Description one\n"
                      "when: ИН(SI), о.е. | | 49\n"
                      "rule: SI normal\n"
                      "  des: Description two\n"
                      "when: ИН(SI), о.е. | 50 | 150\n");
}

TEST(RuleTextMerge, RefusesTextsThatDoNotMatchTheSource)
{
    const struct {
        const char *what;
        std::string russian;
        std::string texts;
        const char *reason; // a piece of the reason
    } cases[] = {
        {"a diagnosis added to the Russian source",
         kRussian + "disease: Тахикардия\n    cap_hb > 100\n", kTexts, "item 3 \"disease:\" (\"Тахикардия\") has no translation"},
        {"a diagnosis inserted before others shifts the numbers",
         "name: База\ndisease: Новая\n    cap_hb > 1\ndisease: Брадикардия\n    cap_hb < 60\nexplanation: Норма\n", kTexts,
         "item 1 \"disease:\" reads \"Новая\""},
        {"a threshold changed in the Russian wording",
         "name: База\ndisease: Брадикардия менее 55\n    cap_hb < 55\nexplanation: Норма\n", kTexts,
         "translate the new text"},
        {"a diagnosis removed from the Russian source", "name: База\ndisease: Брадикардия\n    cap_hb < 60\n", kTexts,
         "(\"Норма\") is not in the Russian source"},
        {"the same entry twice", kRussian, kTexts + "2 explanation: Норма\n= Again\n", "is given twice"},
        {"a Russian text without its translation", kRussian, kHeader + "0 name: База\n", "needs its translation"},
        {"an empty translation", kRussian, kHeader + "0 name: База\n=   \n", "the translation is empty"},
        {"a line that is neither header nor entry", kRussian, kHeader + "name: База\n= Base\n", "expected"},
        {"a prefix the header does not name", kRussian, kHeader + "1 rule: Брадикардия\n= Bradycardia\n",
         "must begin with one of"},
        {"a header prefix without its colon", kRussian, "texts: name disease:\n", "ends with ':'"},
        {"no header", kRussian, "", "names no prefixes"},
        {"a negative item number", kRussian, kHeader + "-1 name: База\n= Base\n", "item number"},
        {"an item number beyond any integer", kRussian, kHeader + "99999999999999999999 name: База\n= Base\n",
         "item number"},
    };
    // The Russian text in an entry must equal the source text of the item with that number. For
    // example, inserting a diagnosis before the others gives item 1 a different text than its
    // entry, so the file is refused rather than merged with shifted numbers. An added diagnosis
    // likewise becomes item 3 with no entry.
    for (const auto &c : cases) {
        // merged starts non-empty so the check below shows that a refusal clears the output
        // instead of leaving old content in it.
        std::string merged = "left over", why;
        // Each case must be refused as a whole: nothing is merged and why holds a reason
        // containing the expected fragment.
        EXPECT_FALSE(MergeRuleTexts(c.russian, c.texts, merged, why)) << c.what;
        EXPECT_TRUE(merged.empty()) << c.what;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.what << ": " << why;
    }
}

TEST(RuleTextMerge, TextsFileMayStartWithAByteOrderMark)
{
    std::string merged, why;
    // The UTF-8 byte order mark before the header is skipped, so a texts file saved with one still
    // merges.
    EXPECT_TRUE(MergeRuleTexts(kRussian, "\xEF\xBB\xBF" + kTexts, merged, why)) << why;
}

} // namespace
