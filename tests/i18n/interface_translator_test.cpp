/*
 * Checks InterfaceTranslator with no language file loaded, using translations set one at a time
 * through SetTranslation. The tests cover the untranslated state it starts in, and what happens to
 * a text whose translation is the '-=IGNORE=-' marker, is empty, or is missing. They also cover
 * how registered components take their texts when Apply runs, including precedence of a
 * component's own key over the translation of its current text. Apply(true) is expected to bring
 * the original texts back.
 */
#include "i18n/interface_translator.h"

#include "fake_component.h"

#include <gtest/gtest.h>

TEST(InterfaceTranslator, TextsWithoutTranslationStayAsWritten)
{
    InterfaceTranslator translator;
    EXPECT_EQ(translator.LanguageName(), MString(u"Untranslated"));
    translator.SetTranslation(u"Принтер найден", u"Printer found");
    // A translation of '-=IGNORE=-' or an empty one leaves the text as written, exactly like a
    // text with no entry at all; the empty text maps to itself.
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

TEST(InterfaceTranslator, ComponentWithoutItsOwnEntryTakesTheTranslationOfItsText)
{
    InterfaceTranslator translator;
    translator.SetTranslation(u"Подключить", u"Connect");
    translator.SetTranslation(u"Открыть", u"Open");
    translator.SetTranslation(u"Выкл", u"-=IGNORE=-");
    translator.SetTranslation(u"Человек", u"Human");
    FakeComponent connect, open, off, mode;
    connect.text = u"Подключить";
    open.text = u"Открыть";
    off.text = u"Выкл";
    // The radio group's own text has no entry and stays as it is, while its items are translated
    // one by one: item 0 has an entry, item 1 has none.
    mode.text = u"Пациент";
    mode.items = {u"Человек", u"Иное животное"};
    translator.Register(u"ConnectButton<-MainForm", ikControl, &connect);
    translator.Register(u"OpenButton<-MainForm", ikControl, &open);
    translator.Register(u"OffButton<-MainForm", ikControl, &off);
    translator.Register(u"ModeRG<-MainForm", ikRadioGroup, &mode);
    // The entry under the component's own key wins over the text's translation.
    translator.SetTranslation(u"OpenButton<-MainForm", u"Open a file");

    translator.Apply(false);
    EXPECT_EQ(connect.text, MString(u"Connect"));
    EXPECT_EQ(open.text, MString(u"Open a file"));
    EXPECT_EQ(off.text, MString(u"Выкл"));
    EXPECT_EQ(mode.text, MString(u"Пациент"));
    EXPECT_EQ(mode.items[0], MString(u"Human"));
    EXPECT_EQ(mode.items[1], MString(u"Иное животное"));

    // Apply(true) puts back the texts each component held when it was registered, undoing every
    // translation made by the Apply(false) above.
    translator.Apply(true);
    EXPECT_EQ(connect.text, MString(u"Подключить"));
    EXPECT_EQ(open.text, MString(u"Открыть"));
    EXPECT_EQ(mode.items[0], MString(u"Человек"));
}
