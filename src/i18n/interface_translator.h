#pragma once
// The interface translator: turns the program's Russian texts into the chosen language.
// Texts are keyed: a component by its name chain ("PrintButton<-MainForm"), a text shown by the
// program by the text itself. Language files come from the "lang" folder; the same entries are
// written out as a template ("Untranslated.lng") for translators. No widgets here: components are
// reached through InterfaceComponent.

#include "foundation/containers.h"
#include "foundation/mstring.h"
#include "i18n/interface_object.h"
#include "i18n/lang_file.h"

#include <functional>
#include <map>
#include <vector>

class InterfaceTranslator
{
public:
    using LanguageApplied = std::function<void()>;
    using LanguagesChanged = std::function<void()>;

    // A translation of this keeps the source text.
    static constexpr const char16_t *kIgnore = u"-=IGNORE=-";
    static constexpr const char16_t *kLangMenuName = u"LangMenuItem";
    static constexpr const char16_t *kSaveUntranslatedName = u"SubLangItemSaveUntranslated";

    const MString &LanguageName() const { return languageName_; }
    const MString &EnglishName() const { return englishName_; }

    // The text in the current language; the text itself when there is no translation. A text
    // met for the first time is remembered (kind 2) so that a saved template lists it.
    MString Translate(const MString &text);

    // Run after a language was applied (the main window stores Lang_Name and reloads its files).
    void SetLanguageApplied(LanguageApplied callback) { languageApplied_ = std::move(callback); }
    // Run whenever the language menu should be rebuilt (after every selection attempt).
    void SetLanguagesChanged(LanguagesChanged callback) { languagesChanged_ = std::move(callback); }

    // Components. Registering attaches the component to the entry with that key (one read from
    // a language file keeps its texts), or adds one. The component's current text becomes the
    // source text when the entry has none, so the original texts come back with useSource.
    void Register(const MString &key, int32_t kind, InterfaceComponent *component);
    // Forgets a component that is going away; its entry and texts stay.
    void Detach(InterfaceComponent *component);

    // Language files: number found in folder (files named *.lng with a language name).
    int ScanFolder(const MString &folder);
    const std::vector<LangFile> &LanguageFiles() const { return files_; }
    // Whether a language file was loaded and applied.
    bool SelectBySystem(const MString &fallback);
    bool SelectByName(const MString &name);
    // Loads one file's entries (kind-2 texts and the previous language's translations go first).
    // False, with nothing changed, when the file is not a language file.
    bool LoadFile(const MString &path);
    // Puts the translated (or, with useSource, the source) texts into the registered components. A
    // component without a translation under its key takes the translation of its source text.
    void Apply(bool useSource);

    // The language menu: its items in order, and what a click on one does.
    struct MenuItem {
        MString Name;
        MString Caption; // "-" is a separator
        bool Checked = false;
    };
    std::vector<MenuItem> LanguageMenu() const;
    // Saves the template into `untranslatedPath` for the save item; selects the language otherwise.
    void LanguageMenuClick(const MString &itemName, const MString &caption, const MString &untranslatedPath);

    // Reads the registered components' current texts back as source texts.
    void CaptureTexts();
    // The template: every entry with a source text, a source hint or of kind 2, in key order.
    bool SaveUntranslated(const MString &path);

    // A translation for one program text; a language file supplies these.
    void SetTranslation(const MString &source, const MString &translated);

    // Entries by key (null when absent), and how many there are.
    const InterfaceObject *Find(const MString &key) const;
    int Count() const { return static_cast<int>(objects_.size()); }
    // Why the last file failed or was cut short; empty when it read whole.
    const MString &LastError() const { return lastError_; }

private:
    InterfaceObject &Object(const MString &key);
    void ApplyTexts(InterfaceObject &object, bool useSource);
    MString Chosen(const MString &key, bool useSource) const;
    // The text a component shows: its source, its own translation, or the translation of its
    // source text as a program text.
    MString Shown(const MString &source, const MString &translated, bool useSource) const;
    MString TextTranslation(const MString &source) const;
    void AddCaptured(const MString &key, const MString &text);

    MString languageName_ = u"Untranslated";
    MString englishName_;
    LanguageApplied languageApplied_;
    LanguagesChanged languagesChanged_;
    // Kept in key order (ordinal UTF-16), the same order the template is written in.
    std::map<MString, InterfaceObject> objects_;
    std::vector<LangFile> files_;
    MString lastError_;
};

// The user's language as an English name in lower case ("russian", "english", "german"), from
// LC_ALL, LC_MESSAGES or LANG, the first that is set; empty for "C", "POSIX" or nothing known.
MString SystemLanguageName();
// The same for one locale text such as "ru_RU.UTF-8".
MString LocaleLanguageName(const std::string &locale);
