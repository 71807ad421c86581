/*
 * Keeps one map of translatable entries, keyed by a component's name chain or by a program text,
 * and moves texts between it, the registered components and language files. Register and
 * CaptureTexts read component texts in as source texts. For forms, radio groups and charts they
 * also store texts under derived part keys ("->Caption", "->RadioItem" plus index, "->Title",
 * "->AxisTitle" plus index), which ApplyTexts later reads through Chosen. ScanFolder fills the
 * file list that selection and the language menu use. A selection loads the file with LoadFile,
 * then runs Apply(false), then the callbacks. Program texts added by Translate are kind 2 and are
 * dropped by every LoadFile.
 */
#include "i18n/interface_translator.h"

#include "foundation/fileutils.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace
{

// A text worth putting on screen. Because the ignore marker fails here, a translation set to
// kIgnore leaves the component showing its current text and makes Translate return the text asked
// for.
bool Usable(const MString &text)
{
    return !text.IsEmpty() && !(text == InterfaceTranslator::kIgnore);
}

// Captions carry "&" before the accelerator letter; the language name has none.
MString WithoutAmpersands(const MString &caption)
{
    // Strips every accelerator mark, so a menu caption such as "&English" compares equal to the
    // language name "English" listed in files_.
    return caption.Replace(u"&", MString(), true);
}

// Captured source texts longer than this are cut to their first 4096 units as Length counts them.
constexpr int kMaxCapturedText = 4096;

MString Clipped(const MString &text)
{
    return text.Length() > kMaxCapturedText ? text.Mid(0, kMaxCapturedText) : text;
}

} // namespace

// Finds or creates an entry. A new entry gets only its key; it keeps the default kind ikText and
// no component, so callers set anything else they need.
InterfaceObject &InterfaceTranslator::Object(const MString &key)
{
    auto [it, added] = objects_.try_emplace(key);
    if (added)
        it->second.Key = key;
    return it->second;
}

const InterfaceObject *InterfaceTranslator::Find(const MString &key) const
{
    const auto it = objects_.find(key);
    return it == objects_.end() ? nullptr : &it->second;
}

// An empty text returns unchanged and adds no entry. A text seen for the first time becomes a
// kind-2 entry whose source is the text itself and is returned as is. A known key returns its
// translation when that translation is usable.
MString InterfaceTranslator::Translate(const MString &text)
{
    if (text.IsEmpty())
        return text;
    auto [it, added] = objects_.try_emplace(text);
    InterfaceObject &object = it->second;
    if (added) {
        object.Key = text;
        object.Source = text;
        object.Kind = ikText;
        return text;
    }
    // An entry without a translation shows the text asked for: an entry read from a file may
    // carry an empty source, and an empty text on screen helps nobody.
    return Usable(object.Translated) ? object.Translated : text;
}

// Existing entries keep their source and kind, and only the translation is replaced. A new entry
// made here stays kind ikText, so TextTranslation will use it.
void InterfaceTranslator::SetTranslation(const MString &source, const MString &translated)
{
    InterfaceObject &object = Object(source);
    if (object.Source.IsEmpty())
        object.Source = source;
    object.Translated = translated;
}

// Rejects an empty key, kinds 2 and 6, kinds outside 0..6 and a null component. Registering the
// same key again rebinds the entry to the latest component. Source texts are filled only when
// empty, so texts from a loaded file or an earlier capture win over what the component shows now.
void InterfaceTranslator::Register(const MString &key, int32_t kind, InterfaceComponent *component)
{
    if (key.IsEmpty() || kind == ikText || kind == ikNone || kind < 0 || kind > ikNone || !component)
        return;
    InterfaceObject &object = Object(key);
    object.Kind = kind;
    object.Component = component;
    if (object.Source.IsEmpty())
        object.Source = Clipped(component->Text());
    if (object.SourceHint.IsEmpty())
        object.SourceHint = component->Hint();
    // The parts of a form, radio group or chart keep their original texts the same way.
    if (kind == ikForm)
        AddCaptured(key + u"->Caption", component->Caption());
    else if (kind == ikRadioGroup) {
        // Item i is stored under key + "->RadioItem" + i, counting from 0, the same keys
        // ApplyTexts and CaptureTexts use.
        for (int i = 0; i < component->ItemCount(); ++i)
            AddCaptured(key + u"->RadioItem" + MString(i), component->ItemText(i));
    } else if (kind == ikChart) {
        AddCaptured(key + u"->Title", component->ChartTitle());
        for (int i = 0; i < component->SeriesCount(); ++i)
            AddCaptured(key + u"->" + component->SeriesName(i) + u"->Title", component->SeriesTitle(i));
        for (int i = 0; i < component->AxisCount(); ++i)
            AddCaptured(key + u"->AxisTitle" + MString(i), component->AxisTitle(i));
    }
}

// A part with an empty text gets no entry. A new part entry is ikControl with no component, so
// Apply never visits it directly; only its owner's ApplyTexts reads it through Chosen. An existing
// part keeps its source.
void InterfaceTranslator::AddCaptured(const MString &key, const MString &text)
{
    if (text.IsEmpty())
        return;
    auto [it, added] = objects_.try_emplace(key);
    InterfaceObject &object = it->second;
    if (added) {
        // A part of a component, applied through its owner; no component of its own.
        object.Key = key;
        object.Kind = ikControl;
    }
    if (object.Source.IsEmpty())
        object.Source = Clipped(text);
}

// Clears every entry that points to the component, since one component may sit under several keys.
// Apply then skips those entries until a later Register binds them again.
void InterfaceTranslator::Detach(InterfaceComponent *component)
{
    if (!component)
        return;
    for (auto &[key, object] : objects_) {
        if (object.Component == component)
            object.Component = nullptr;
    }
}

// Replaces files_ on each call. A file is listed only if it is a regular *.lng file whose header
// reads and names a language. Only the header is read here, never the entries.
int InterfaceTranslator::ScanFolder(const MString &folder)
{
    files_.clear();
    std::error_code error;
    const std::filesystem::path dir(NativePath(folder).ToUtf8());
    std::vector<std::string> paths;
    // Iteration stops at the first error, so a folder that cannot be opened yields no files.
    for (std::filesystem::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
        const std::filesystem::path &p = it->path();
        if (p.extension() == ".lng" && it->is_regular_file(error))
            paths.push_back(p.string());
    }
    // Directory order is arbitrary; the menu and the selection rules need a stable one.
    std::sort(paths.begin(), paths.end());
    for (const std::string &path : paths) {
        LangContent header;
        MString why;
        const MString name = MString::FromUtf8(path);
        if (langfile::Load(name, header, true, why) != langfile::ReadResult::Ok || header.Language.IsEmpty())
            continue;
        files_.push_back({header.Language, name, header.EnglishName});
    }
    return static_cast<int>(files_.size());
}

// A file matches when its lower-cased English name occurs inside the system name; for example
// "english" matches system "english". The first match in sorted path order that loads wins and
// returns true. Failing that, the last file whose English name occurs in the lower-cased fallback
// is selected, and the result is still false. A file that matched the system name but failed to
// load is not tried as a fallback.
bool InterfaceTranslator::SelectBySystem(const MString &fallback)
{
    const MString system = SystemLanguageName();
    const MString fallbackLower = fallback.LowerCopy();
    MString remembered;
    // Loops over a copy because the callbacks run by SelectByName may call ScanFolder, which
    // clears and refills files_.
    for (const LangFile &file : std::vector<LangFile>(files_)) {
        const MString english = file.EnglishName.LowerCopy();
        // A file without an English name would match every system language.
        if (english.IsEmpty())
            continue;
        if (!system.IsEmpty() && system.Find(english) >= 0) {
            if (SelectByName(file.Name))
                return true;
        } else if (fallbackLower.Find(english) >= 0) {
            remembered = file.Name;
        }
    }
    if (!remembered.IsEmpty())
        SelectByName(remembered);
    return false;
}

// Looks the file up by its language name, not its path. languagesChanged_ runs after every
// attempt, even for an unknown name. languageApplied_ runs only after a load followed by Apply.
bool InterfaceTranslator::SelectByName(const MString &name)
{
    bool loaded = false;
    const auto file = std::find_if(files_.begin(), files_.end(), [&](const LangFile &f) { return f.Name == name; });
    if (file != files_.end() && LoadFile(file->Path)) {
        loaded = true;
        Apply(false);
        if (languageApplied_)
            languageApplied_();
    }
    if (languagesChanged_)
        languagesChanged_();
    return loaded;
}

// A NotLang result leaves every entry untouched. Ok and Partial both replace the language, so a
// damaged file still applies the entries read before the damage, and lastError_ tells why.
// lastError_ is emptied first so that a whole read leaves it empty.
bool InterfaceTranslator::LoadFile(const MString &path)
{
    LangContent content;
    lastError_ = MString();
    const langfile::ReadResult result = langfile::Load(path, content, false, lastError_);
    if (result == langfile::ReadResult::NotLang)
        return false;

    // Texts met at run time belong to the previous language; entries the new file lacks must not
    // keep the previous language's translations either.
    for (auto it = objects_.begin(); it != objects_.end();) {
        if (it->second.Kind == ikText) {
            it = objects_.erase(it);
            continue;
        }
        // Component and part entries keep their key, kind, component and source texts; only the
        // translations go.
        it->second.Translated = MString();
        it->second.TranslatedHint = MString();
        ++it;
    }
    languageName_ = content.Language;
    englishName_ = content.EnglishName;
    for (LangEntry &entry : content.Entries) {
        if (entry.Key.IsEmpty())
            continue;
        // An existing entry keeps its kind and component. A new entry takes its kind from the file
        // and has no component until Register.
        auto [it, added] = objects_.try_emplace(entry.Key);
        InterfaceObject &object = it->second;
        if (added) {
            object.Key = entry.Key;
            object.Kind = entry.Kind;
        }
        // A file without the source text keeps the one the component showed when registered.
        if (!entry.Source.IsEmpty() || added)
            object.Source = std::move(entry.Source);
        if (!entry.SourceHint.IsEmpty() || added)
            object.SourceHint = std::move(entry.SourceHint);
        // Translations are always taken from the file, even empty ones; the old ones were already
        // cleared above.
        object.Translated = std::move(entry.Translated);
        object.TranslatedHint = std::move(entry.TranslatedHint);
    }
    return true;
}

// Only kind-2 entries count here, so a component key that happens to equal the text is ignored. An
// empty or kIgnore translation gives an empty result.
MString InterfaceTranslator::TextTranslation(const MString &source) const
{
    if (source.IsEmpty())
        return {};
    const InterfaceObject *text = Find(source);
    return text && text->Kind == ikText && Usable(text->Translated) ? text->Translated : MString();
}

// The order is: useSource gives the source; otherwise the entry's own non-empty translation, which
// may be kIgnore that callers then skip; otherwise the program-text translation of the source;
// otherwise the source. For example, a button whose source is "Печать" has no translation of its
// own, but a text entry translates "Печать" as "Print", so the button shows "Print".
MString InterfaceTranslator::Shown(const MString &source, const MString &translated, bool useSource) const
{
    if (useSource)
        return source;
    if (!translated.IsEmpty())
        return translated;
    // A component the file does not name by its key still speaks the language when the file
    // translates its text: a language then needs each text once, not once per control.
    const MString byText = TextTranslation(source);
    return byText.IsEmpty() ? source : byText;
}

// A missing part key gives an empty text, which Usable rejects, so the component part keeps its
// current text.
MString InterfaceTranslator::Chosen(const MString &key, bool useSource) const
{
    const InterfaceObject *object = Find(key);
    return object ? Shown(object->Source, object->Translated, useSource) : MString();
}

// Needs a non-null Component; Apply checks this before calling. Hints also go through Shown, so a
// hint with no translation of its own can take the program-text translation of its source hint.
// Kinds other than 3, 4 and 5 set only the text and the hint.
void InterfaceTranslator::ApplyTexts(InterfaceObject &object, bool useSource)
{
    InterfaceComponent &c = *object.Component;
    const MString text = Shown(object.Source, object.Translated, useSource);
    const MString hint = Shown(object.SourceHint, object.TranslatedHint, useSource);
    if (Usable(text))
        c.SetText(text);
    if (Usable(hint))
        c.SetHint(hint);
    const MString &key = object.Key;
    switch (object.Kind) {
    case ikRadioGroup:
        for (int i = 0; i < c.ItemCount(); ++i) {
            const MString item = Chosen(key + u"->RadioItem" + MString(i), useSource);
            if (Usable(item))
                c.SetItemText(i, item);
        }
        break;
    case ikForm:
        if (const MString caption = Chosen(key + u"->Caption", useSource); Usable(caption))
            c.SetCaption(caption);
        break;
    case ikChart:
        if (const MString title = Chosen(key + u"->Title", useSource); Usable(title))
            c.SetChartTitle(title);
        // Series titles are keyed by series name and axis titles by position, matching the keys
        // Register and CaptureTexts store.
        for (int i = 0; i < c.SeriesCount(); ++i) {
            const MString title = Chosen(key + u"->" + c.SeriesName(i) + u"->Title", useSource);
            if (Usable(title))
                c.SetSeriesTitle(i, title);
        }
        for (int i = 0; i < c.AxisCount(); ++i) {
            const MString title = Chosen(key + u"->AxisTitle" + MString(i), useSource);
            if (Usable(title))
                c.SetAxisTitle(i, title);
        }
        break;
    default:
        break;
    }
}

// Walks the entries in key order. With useSource true, the captured source texts go back into the
// components.
void InterfaceTranslator::Apply(bool useSource)
{
    for (auto &[key, object] : objects_) {
        if (object.Component && object.Kind != ikText && object.Kind != ikNone)
            ApplyTexts(object, useSource);
    }
}

// Adds one item per language file, named SubLangItem0, SubLangItem1 and so on, with the language
// name as caption and the current language checked. The separator, which has an empty name, and
// the save item appear only when no files were found.
std::vector<InterfaceTranslator::MenuItem> InterfaceTranslator::LanguageMenu() const
{
    std::vector<MenuItem> items;
    for (const LangFile &file : files_) {
        MenuItem item;
        item.Name = MString(u"SubLangItem") + MString(static_cast<int>(items.size()));
        item.Caption = file.Name;
        item.Checked = file.Name == languageName_;
        items.push_back(item);
    }
    if (files_.empty()) {
        items.push_back({MString(), u"-", false});
        items.push_back({kSaveUntranslatedName, u"Save Untranslated", false});
    }
    return items;
}

// The caption is stripped of ampersands before SelectByName. Saving captures first so the template
// holds the components' present texts.
void InterfaceTranslator::LanguageMenuClick(const MString &itemName, const MString &caption,
                                            const MString &untranslatedPath)
{
    if (itemName == kSaveUntranslatedName) {
        CaptureTexts();
        SaveUntranslated(untranslatedPath);
        return;
    }
    SelectByName(WithoutAmpersands(caption));
}

// Unlike Register, this overwrites the source texts of component entries every time. Part entries
// are added only when their key is missing, so existing part sources stay as they are.
void InterfaceTranslator::CaptureTexts()
{
    // Collected first: adding parts while walking the map would disturb the walk.
    std::vector<std::pair<MString, MString>> parts;
    for (auto &[key, object] : objects_) {
        if (!object.Component || object.Kind == ikText || object.Kind == ikNone)
            continue;
        InterfaceComponent &c = *object.Component;
        object.Source = Clipped(c.Text());
        object.SourceHint = c.Hint();
        if (object.Kind == ikRadioGroup) {
            for (int i = 0; i < c.ItemCount(); ++i)
                parts.emplace_back(key + u"->RadioItem" + MString(i), c.ItemText(i));
        } else if (object.Kind == ikForm) {
            parts.emplace_back(key + u"->Caption", c.Caption());
        } else if (object.Kind == ikChart) {
            parts.emplace_back(key + u"->Title", c.ChartTitle());
            for (int i = 0; i < c.SeriesCount(); ++i)
                parts.emplace_back(key + u"->" + c.SeriesName(i) + u"->Title", c.SeriesTitle(i));
            for (int i = 0; i < c.AxisCount(); ++i)
                parts.emplace_back(key + u"->AxisTitle" + MString(i), c.AxisTitle(i));
        }
    }
    for (const auto &[key, text] : parts) {
        if (!Find(key))
            AddCaptured(key, text);
    }
}

// An entry with neither a source nor a source hint is left out unless it is a program text.
// Translations are copied too, so the template carries whatever the current language supplies.
bool InterfaceTranslator::SaveUntranslated(const MString &path)
{
    LangContent content;
    content.Language = languageName_;
    content.EnglishName = englishName_;
    for (const auto &[key, object] : objects_) {
        if (object.Source.IsEmpty() && object.SourceHint.IsEmpty() && object.Kind != ikText)
            continue;
        LangEntry entry;
        // Assigning through the base type copies only the five texts and leaves the component
        // pointer behind; the kind is copied on the next line.
        static_cast<StringsObject &>(entry) = object;
        entry.Kind = object.Kind;
        content.Entries.push_back(std::move(entry));
    }
    return langfile::Save(path, content);
}

// "ru_RU.UTF-8" gives code "ru" and so "russian". A locale with none of the separators is used
// whole. "C", "POSIX" and upper-case codes such as "RU" match nothing and give an empty name.
MString LocaleLanguageName(const std::string &locale)
{
    // "ll_CC.codeset@modifier": the language code is what comes before "_", "." or "@".
    const std::string code = locale.substr(0, locale.find_first_of("_.@"));
    static const struct {
        const char *code;
        const char16_t *name;
    } kLanguages[] = {
        {"ru", u"russian"},   {"en", u"english"},    {"de", u"german"},     {"fr", u"french"},
        {"es", u"spanish"},   {"it", u"italian"},    {"pt", u"portuguese"}, {"pl", u"polish"},
        {"uk", u"ukrainian"}, {"be", u"belarusian"}, {"kk", u"kazakh"},     {"cs", u"czech"},
        {"nl", u"dutch"},     {"tr", u"turkish"},    {"zh", u"chinese"},    {"ja", u"japanese"},
        {"fi", u"finnish"},   {"sv", u"swedish"},    {"lv", u"latvian"},    {"lt", u"lithuanian"},
        {"et", u"estonian"},  {"bg", u"bulgarian"},  {"ro", u"romanian"},   {"hu", u"hungarian"},
    };
    for (const auto &l : kLanguages) {
        if (code == l.code)
            return l.name;
    }
    return {};
}

// The first non-empty variable decides even when its language is unknown: LC_ALL=C with LANG=de_DE
// gives an empty name, not "german".
MString SystemLanguageName()
{
    for (const char *variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char *value = std::getenv(variable);
        if (value && *value)
            return LocaleLanguageName(value);
    }
    return {};
}
