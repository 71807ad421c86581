// The language-file reader over arbitrary bytes, then the translator over what it read.
#include "foundation/mstream.h"
#include "i18n/interface_translator.h"
#include "i18n/lang_file.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    LangContent content;
    MString why;
    // Only input that isn't taken as a language file stops here; any other result goes on, even
    // when why holds a reason.
    if (langfile::LoadFromMemory(data, size, content, why) == langfile::ReadResult::NotLang)
        return 0;
    InterfaceTranslator translator;
    // Every key is set before any source is translated, so each lookup runs against the full
    // table.
    for (const LangEntry &e : content.Entries)
        translator.SetTranslation(e.Key, e.Translated);
    for (const LangEntry &e : content.Entries)
        (void)translator.Translate(e.Source);
    MStream again;
    (void)langfile::Write(again, content);
    return 0;
}
