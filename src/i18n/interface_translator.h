#pragma once
// The interface translator: turns the program's Russian texts into the chosen language.
// This is its core: the language name, Translate, and the language-applied callback. Until
// language files are read every text stays as written, and each text asked for is remembered so
// that a saved template can list it.

#include "foundation/mstring.h"

#include <functional>
#include <map>

class InterfaceTranslator
{
public:
    using LanguageApplied = std::function<void()>;

    const MString &LanguageName() const { return languageName_; }
    const MString &EnglishName() const { return englishName_; }

    // The text in the current language; the text itself when there is no translation.
    MString Translate(const MString &text);

    // Run after a language was applied (the main window stores Lang_Name and reloads its files).
    void SetLanguageApplied(LanguageApplied callback) { languageApplied_ = std::move(callback); }

    // Language files: number found in folder.
    int ScanFolder(const MString &folder);
    // Whether a language file was loaded and applied.
    bool SelectBySystem(const MString &fallback);
    bool SelectByName(const MString &name);
    // Puts the translated (or, with useSource, the source) texts into the registered components.
    void Apply(bool useSource);

    // A translation for one program text; a language file supplies these.
    void SetTranslation(const MString &source, const MString &translated);

private:
    struct Entry {
        MString translated;
    };

    MString languageName_ = u"Untranslated";
    MString englishName_;
    LanguageApplied languageApplied_;
    std::map<MString, Entry> texts_;
};
