#include "i18n/interface_translator.h"

#include <gtest/gtest.h>

TEST(InterfaceTranslator, TextsWithoutTranslationStayAsWritten)
{
    InterfaceTranslator translator;
    EXPECT_EQ(translator.LanguageName(), MString(u"Untranslated"));
    translator.SetTranslation(u"Принтер найден", u"Printer found");
    translator.SetTranslation(u"Проверяю принтер", u"-=IGNORE=-");
    translator.SetTranslation(u"Программа закрыта", MString());
    struct {
        const char16_t *text, *shown;
    } cases[] = {
        {u"Принтер найден", u"Printer found"},
        {u"Проверяю принтер", u"Проверяю принтер"},
        {u"Программа закрыта", u"Программа закрыта"},
        {u"Программа запущена", u"Программа запущена"},
        {u"", u""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(translator.Translate(c.text), MString(c.shown)) << MString(c.text).ToUtf8();
}

TEST(InterfaceTranslator, WithoutLanguageFilesNothingIsAppliedOrAnnounced)
{
    InterfaceTranslator translator;
    int applied = 0;
    translator.SetLanguageApplied([&applied] { ++applied; });
    EXPECT_EQ(translator.ScanFolder(u"/nonexistent/lang/"), 0);
    EXPECT_FALSE(translator.SelectByName(u"English"));
    EXPECT_FALSE(translator.SelectBySystem(u"English"));
    EXPECT_EQ(applied, 0);
    EXPECT_EQ(translator.LanguageName(), MString(u"Untranslated"));
}
