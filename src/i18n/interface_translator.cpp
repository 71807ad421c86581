#include "i18n/interface_translator.h"

namespace
{
// A translation of this keeps the source text.
constexpr const char16_t *kIgnore = u"-=IGNORE=-";
} // namespace

MString InterfaceTranslator::Translate(const MString &text)
{
    if (text.IsEmpty())
        return text;
    auto [entry, added] = texts_.try_emplace(text);
    if (added || entry->second.translated.IsEmpty() || entry->second.translated == kIgnore)
        return text;
    return entry->second.translated;
}

void InterfaceTranslator::SetTranslation(const MString &source, const MString &translated)
{
    texts_[source].translated = translated;
}

int InterfaceTranslator::ScanFolder(const MString &)
{
    return 0;
}

bool InterfaceTranslator::SelectBySystem(const MString &)
{
    return false;
}

bool InterfaceTranslator::SelectByName(const MString &)
{
    return false;
}

void InterfaceTranslator::Apply(bool) {}
