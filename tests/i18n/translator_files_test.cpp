// The translator with real language files in a temp folder and stand-in components.
#include "i18n/interface_translator.h"

#include "fake_component.h"

#include "../foundation/test_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace {

// One language-file entry in the order writeLang copies it: key, source, translation, kind and,
// optionally, the translated hint, which is empty by default.
struct Entry {
    const char16_t *key, *source, *translated;
    int32_t kind;
    const char16_t *translatedHint = u"";
};

// Saves a LangContent through langfile::Save into dir. A failing ASSERT_TRUE inside this void
// helper returns only from the helper, not from the test that called it.
void writeLang(const TempDir &dir, const std::string &file, const char16_t *name, const char16_t *english,
               std::initializer_list<Entry> entries)
{
    LangContent content;
    content.Language = name;
    content.EnglishName = english;
    for (const Entry &e : entries) {
        LangEntry le;
        le.Key = e.key;
        le.Source = e.source;
        le.Translated = e.translated;
        le.TranslatedHint = e.translatedHint;
        le.Kind = e.kind;
        content.Entries.push_back(le);
    }
    ASSERT_TRUE(langfile::Save(MString::FromUtf8(dir.File(file)), content));
}

// Sets the locale variables for one test and puts them back afterwards.
class LocaleEnv {
public:
    // Saves and clears all three variables first, so only LANG, when given, decides the system
    // language; a null lang leaves all three unset.
    explicit LocaleEnv(const char *lang)
    {
        for (const char *v : kVars) {
            const char *old = std::getenv(v);
            saved_.push_back(old ? std::optional<std::string>(old) : std::nullopt);
            ::unsetenv(v);
        }
        if (lang)
            ::setenv("LANG", lang, 1);
    }
    // Puts each variable back as it was, or unsets it if it was unset, so later tests see the
    // environment they started with.
    ~LocaleEnv()
    {
        for (size_t i = 0; i < saved_.size(); ++i) {
            if (saved_[i])
                ::setenv(kVars[i], saved_[i]->c_str(), 1);
            else
                ::unsetenv(kVars[i]);
        }
    }

private:
    // saved_ holds one value per name here at the same index, which is what lets the destructor
    // restore each name from saved_[i].
    static constexpr const char *kVars[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    std::vector<std::optional<std::string>> saved_;
};

class TranslatorFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // English translates the 'lang\\ru\\' folder path to 'lang\\en\\' and marks one text with
        // '-=IGNORE=-'. Russian maps the same path to an empty translation, and German translates
        // only one text and has no path entry.
        writeLang(dir, "english.lng", u"English", u"English",
                  {{u"ConnectButton<-MainForm", u"Подключить", u"Connect", ikControl, u"Connect the attachment"},
                   {u"Принтер найден", u"Принтер найден", u"Printer found", ikText},
                   {u"Проверяю принтер", u"Проверяю принтер", u"-=IGNORE=-", ikText},
                   {u"lang\\ru\\", u"lang\\ru\\", u"lang\\en\\", ikText}});
        writeLang(dir, "russian.lng", u"Русский", u"Russian", {{u"lang\\ru\\", u"lang\\ru\\", u"", ikText}});
        writeLang(dir, "deutsch.lng", u"Deutsch", u"German", {{u"Принтер найден", u"", u"Drucker gefunden", ikText}});
        // Three bytes are fewer than the four-byte length word of the container, so broken.lng
        // cannot be read as a language file.
        WriteWholeFile(dir.File("broken.lng"), {1, 2, 3});
        WriteWholeFile(dir.File("notes.txt"), {0, 0, 0, 0});
        // A well-formed file whose language name is empty; a scan must not count it as a language.
        writeLang(dir, "nameless.lng", u"", u"English", {});
    }

    TempDir dir;
    InterfaceTranslator translator;
    MString folder() const { return MString::FromUtf8(dir.Path().string() + "/"); }
};

TEST_F(TranslatorFiles, ScanFindsNamedLanguageFilesOnly)
{
    // Of the six files only the three named, readable .lng files count. Broken.lng, notes.txt and
    // nameless.lng are left out, and English comes at index 1.
    ASSERT_EQ(translator.ScanFolder(folder()), 3);
    std::vector<MString> names;
    for (const LangFile &f : translator.LanguageFiles())
        names.push_back(f.Name);
    EXPECT_EQ(names, (std::vector<MString>{u"Deutsch", u"English", u"Русский"}));
    EXPECT_EQ(translator.LanguageFiles()[1].EnglishName, MString(u"English"));
}

TEST_F(TranslatorFiles, SystemLanguageChoosesTheFileOrTheFallback)
{
    struct Case {
        const char *lang;
        const char16_t *fallback;
        bool selected;
        const char16_t *language;
    } cases[] = {
        {"ru_RU.UTF-8", u"English", true, u"Русский"},
        {"en_US.UTF-8", u"English", true, u"English"},
        {"de_DE.UTF-8", u"English", true, u"Deutsch"},
        {"fr_FR.UTF-8", u"English", false, u"English"},
        {"C", u"English", false, u"English"},
        {nullptr, u"English", false, u"English"},
        {"fr_FR", u"", false, u"Untranslated"},
    };
    for (const Case &c : cases) {
        LocaleEnv env(c.lang);
        InterfaceTranslator t;
        int applied = 0;
        t.SetLanguageApplied([&applied] { ++applied; });
        t.ScanFolder(folder());
        EXPECT_EQ(t.SelectBySystem(c.fallback), c.selected) << (c.lang ? c.lang : "unset");
        EXPECT_EQ(t.LanguageName(), MString(c.language)) << (c.lang ? c.lang : "unset");
        // The applied callback fires exactly once whenever a language, from the locale or the
        // fallback, ends up loaded, and not at all when none is.
        EXPECT_EQ(applied, MString(c.language) == u"Untranslated" ? 0 : 1) << (c.lang ? c.lang : "unset");
    }
}

TEST_F(TranslatorFiles, LocaleVariablesFollowTheirPrecedence)
{
    // LANG is de_DE.UTF-8, and LC_MESSAGES set to ru_RU outranks it. LC_ALL then outranks both,
    // and an empty LC_ALL counts as unset. Suffixes such as '.UTF-8' and '@euro' do not stop the
    // code from being recognised, and the result is a lower-case English language name.
    LocaleEnv env("de_DE.UTF-8");
    ::setenv("LC_MESSAGES", "ru_RU", 1);
    EXPECT_EQ(SystemLanguageName(), MString(u"russian"));
    ::setenv("LC_ALL", "en_GB.UTF-8@euro", 1);
    EXPECT_EQ(SystemLanguageName(), MString(u"english"));
    ::setenv("LC_ALL", "", 1);
    EXPECT_EQ(SystemLanguageName(), MString(u"russian"));
    // POSIX names no language, so the result is empty.
    EXPECT_EQ(LocaleLanguageName("POSIX"), MString());
    EXPECT_EQ(LocaleLanguageName("uk_UA"), MString(u"ukrainian"));
}

TEST_F(TranslatorFiles, TranslateFollowsTheLoadedLanguage)
{
    translator.ScanFolder(folder());
    // Before any language is selected, an unknown text comes back as written.
    EXPECT_EQ(translator.Translate(u"Новый текст"), MString(u"Новый текст"));
    ASSERT_TRUE(translator.SelectByName(u"English"));
    // Translate records texts it meets, but selecting a language replaces that set with the file's
    // entries, so the text met before English was chosen is gone.
    EXPECT_EQ(translator.Find(u"Новый текст"), nullptr) << "texts met at run time go with the language";
    EXPECT_EQ(translator.Translate(u"Принтер найден"), MString(u"Printer found"));
    EXPECT_EQ(translator.Translate(u"Проверяю принтер"), MString(u"Проверяю принтер"));
    // This path entry is what gives English its own data folder; a language without it keeps the
    // Russian path.
    EXPECT_EQ(translator.Translate(u"lang\\ru\\"), MString(u"lang\\en\\"));

    // German has no folder of its own and nothing else from English may stay behind.
    ASSERT_TRUE(translator.SelectByName(u"Deutsch"));
    EXPECT_EQ(translator.Translate(u"Принтер найден"), MString(u"Drucker gefunden"));
    EXPECT_EQ(translator.Translate(u"lang\\ru\\"), MString(u"lang\\ru\\"));

    ASSERT_TRUE(translator.SelectByName(u"Русский"));
    // Russian's only entry has an empty translation and nothing from German survives the switch,
    // so the text is shown as written.
    EXPECT_EQ(translator.Translate(u"Принтер найден"), MString(u"Принтер найден"));
}

TEST_F(TranslatorFiles, UnknownOrBrokenLanguageChangesNothing)
{
    translator.ScanFolder(folder());
    ASSERT_TRUE(translator.SelectByName(u"English"));
    int applied = 0, menus = 0;
    translator.SetLanguageApplied([&applied] { ++applied; });
    translator.SetLanguagesChanged([&menus] { ++menus; });
    // An unknown name and a name that differs only in case both fail, and so does loading
    // broken.lng. English therefore stays loaded, the applied callback never fires, and the
    // languages-changed callback counts 2 across these three failed calls.
    EXPECT_FALSE(translator.SelectByName(u"Klingon"));
    EXPECT_FALSE(translator.SelectByName(u"english")) << "names match exactly";
    EXPECT_FALSE(translator.LoadFile(MString::FromUtf8(dir.File("broken.lng"))));
    EXPECT_EQ(translator.LanguageName(), MString(u"English"));
    EXPECT_EQ(translator.Translate(u"Принтер найден"), MString(u"Printer found"));
    EXPECT_EQ(applied, 0);
    EXPECT_EQ(menus, 2) << "the menu is rebuilt after every selection";
}

TEST_F(TranslatorFiles, ComponentsTakeTranslationsAndGetTheirSourceBack)
{
    FakeComponent button, form, radio, chart;
    button.text = u"Подключить";
    button.hint = u"Подключить прибор";
    form.text = u"Кардиограф";
    form.caption = u"Кардиограф";
    radio.items = {u"Человек", u"Животное"};
    chart.chartTitle = u"Ритмограмма";
    chart.seriesNames = {u"RR"};
    chart.seriesTitles = {u"Интервалы"};
    chart.axes = {u"Время, с", u"RR, мс"};
    translator.Register(u"ConnectButton<-MainForm", ikControl, &button);
    translator.Register(u"MainForm", ikForm, &form);
    translator.Register(u"ModeGroup<-MainForm", ikRadioGroup, &radio);
    translator.Register(u"RhythmChart<-MainForm", ikChart, &chart);

    // Component parts use key suffixes: '->Caption' for a form caption, '->RadioItemN' for item N,
    // '->Title' for the chart title, '->RR->Title' for the series named RR, and '->AxisTitleN' for
    // axis N. A button's hint comes from its entry's translated hint.
    writeLang(dir, "english.lng", u"English", u"English",
              {{u"ConnectButton<-MainForm", u"Подключить", u"Connect", ikControl, u"Connect the attachment"},
               {u"MainForm->Caption", u"Кардиограф", u"Cardiograph", ikControl},
               {u"ModeGroup<-MainForm->RadioItem0", u"Человек", u"Human", ikControl},
               {u"ModeGroup<-MainForm->RadioItem1", u"Животное", u"-=IGNORE=-", ikControl},
               {u"RhythmChart<-MainForm->Title", u"", u"Rhythmogram", ikControl},
               {u"RhythmChart<-MainForm->RR->Title", u"", u"Intervals", ikControl},
               {u"RhythmChart<-MainForm->AxisTitle1", u"", u"RR, ms", ikControl}});
    // Writing the file after the components are registered is enough, because selecting the
    // language applies it to every registered component at once.
    translator.ScanFolder(folder());
    ASSERT_TRUE(translator.SelectByName(u"English"));
    EXPECT_EQ(button.text, MString(u"Connect"));
    EXPECT_EQ(button.hint, MString(u"Connect the attachment"));
    EXPECT_EQ(form.caption, MString(u"Cardiograph"));
    EXPECT_EQ(radio.items, (std::vector<MString>{u"Human", u"Животное"}));
    EXPECT_EQ(chart.chartTitle, MString(u"Rhythmogram"));
    EXPECT_EQ(chart.seriesTitles[0], MString(u"Intervals"));
    // Axis 0 has no entry and keeps its text, just as RadioItem1 with the ignore marker keeps its
    // item.
    EXPECT_EQ(chart.axes, (std::vector<MString>{u"Время, с", u"RR, ms"}));

    // Apply(true) puts back what each part held when registered, whatever the file's source column
    // says: the chart entries even have an empty source.
    translator.Apply(true);
    EXPECT_EQ(button.text, MString(u"Подключить"));
    EXPECT_EQ(button.hint, MString(u"Подключить прибор"));
    EXPECT_EQ(radio.items[0], MString(u"Человек"));
    EXPECT_EQ(chart.chartTitle, MString(u"Ритмограмма")) << "captured when registered";

    // Russian has no entries for these keys, so selecting it also leaves every component with its
    // original text.
    ASSERT_TRUE(translator.SelectByName(u"Русский"));
    EXPECT_EQ(button.text, MString(u"Подключить"));
    EXPECT_EQ(form.caption, MString(u"Кардиограф"));

    // A component that is gone is never touched again.
    translator.Detach(&button);
    // After Detach the translator no longer reaches button, so the Apply below leaves this new
    // text in place.
    button.text = u"gone";
    translator.Apply(true);
    EXPECT_EQ(button.text, MString(u"gone"));
}

TEST_F(TranslatorFiles, LanguageMenuListsFilesAndSelectsWithoutAmpersand)
{
    // With no files scanned the menu holds only a separator and the item that saves the
    // untranslated template.
    auto empty = translator.LanguageMenu();
    ASSERT_EQ(empty.size(), 2u);
    EXPECT_EQ(empty[0].Caption, MString(u"-"));
    EXPECT_EQ(empty[1].Name, MString(InterfaceTranslator::kSaveUntranslatedName));
    EXPECT_EQ(empty[1].Caption, MString(u"Save Untranslated"));

    translator.ScanFolder(folder());
    // The '&' accelerator mark in the caption is dropped before the language name is matched, so
    // '&English' selects English and 'Рус&ский' selects Русский; the selected language's item is
    // checked.
    translator.LanguageMenuClick(u"SubLangItem1", u"&English", u"");
    EXPECT_EQ(translator.LanguageName(), MString(u"English"));
    const auto menu = translator.LanguageMenu();
    ASSERT_EQ(menu.size(), 3u);
    EXPECT_EQ(menu[1].Name, MString(u"SubLangItem1"));
    EXPECT_TRUE(menu[1].Checked);
    EXPECT_FALSE(menu[0].Checked);
    translator.LanguageMenuClick(u"SubLangItem2", u"Рус&ский", u"");
    EXPECT_EQ(translator.LanguageName(), MString(u"Русский"));
}

TEST_F(TranslatorFiles, TemplateHoldsEveryKeyUsedAndLoadsBack)
{
    FakeComponent button, form;
    button.text = u"Печать";
    form.caption = u"Кардиограф";
    translator.Register(u"PrintButton<-MainForm", ikControl, &button);
    translator.Register(u"MainForm", ikForm, &form);
    translator.Translate(u"Запись остановлена");
    button.text = u"Печать…"; // changed since it was registered: the capture reads it again
    // Clicking the save item with a path writes every key registered or met so far into a language
    // file named Untranslated.
    translator.LanguageMenuClick(InterfaceTranslator::kSaveUntranslatedName, u"Save Untranslated",
                                 MString::FromUtf8(dir.File("Untranslated.lng")));

    LangContent saved;
    MString why;
    ASSERT_EQ(langfile::Load(MString::FromUtf8(dir.File("Untranslated.lng")), saved, false, why),
              langfile::ReadResult::Ok)
        << why.ToUtf8();
    EXPECT_EQ(saved.Language, MString(u"Untranslated"));
    std::vector<MString> keys;
    for (const LangEntry &e : saved.Entries)
        keys.push_back(e.Key);
    // Keys come out in sorted order, not registration order. The form is stored under its
    // '->Caption' key, the button keeps its own key, and the text met through Translate is stored
    // as itself.
    EXPECT_EQ(keys, (std::vector<MString>{u"MainForm->Caption", u"PrintButton<-MainForm", u"Запись остановлена"}));
    // The button's source is its text read at save time, not the text it had at Register.
    EXPECT_EQ(saved.Entries[1].Source, MString(u"Печать…"));
    EXPECT_EQ(saved.Entries[1].Kind, ikControl);
    EXPECT_EQ(saved.Entries[2].Kind, ikText);

    // It scans as a language of its own and loads back.
    InterfaceTranslator again;
    // The saved template is a fourth named language beside the three written in SetUp.
    ASSERT_EQ(again.ScanFolder(folder()), 4);
    ASSERT_TRUE(again.SelectByName(u"Untranslated"));
    EXPECT_NE(again.Find(u"PrintButton<-MainForm"), nullptr);
    // The template holds no translations, so a text translates to itself.
    EXPECT_EQ(again.Translate(u"Запись остановлена"), MString(u"Запись остановлена"));
}

TEST(InterfaceTranslatorFiles, PartialFileKeepsWhatWasRead)
{
    TempDir dir;
    // A count of three with only one entry stored.
    ByteBuilder b;
    for (char c : std::string("Interface translation file v2"))
        b.u8(static_cast<uint8_t>(c));
    // The header, a count of 3, and one full entry (key, source, translation 'Yes', two empty
    // hints, kind 2), with nothing after it.
    b.u8(0).text(u"English").text(u"English").i32(3).text(u"Да").text(u"Да").text(u"Yes").i32(0).i32(0).i32(2);
    // Prefixing the content with its size gives the plain, uncompressed container form.
    WriteWholeFile(dir.File("cut.lng"), ByteBuilder().i32(static_cast<int32_t>(b.bytes.size())).append(b.bytes).bytes);
    InterfaceTranslator translator;
    // A partial file still loads: the entry that was read is kept and usable, and LastError
    // records that the file was cut short.
    ASSERT_TRUE(translator.LoadFile(MString::FromUtf8(dir.File("cut.lng"))));
    EXPECT_FALSE(translator.LastError().IsEmpty());
    EXPECT_EQ(translator.Translate(u"Да"), MString(u"Yes"));
}

} // namespace
