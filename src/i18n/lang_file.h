#pragma once
// Language files (".lng"): the file container around a signature, the language's own and English
// names, and the entries with their five texts and kind.

#include "foundation/mstring.h"
#include "i18n/interface_object.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class MBaseStream;

// One language file found in the language folder.
struct LangFile {
    MString Name;
    MString Path;
    MString EnglishName;
};

struct LangEntry : StringsObject {
    int32_t Kind = ikText;
};

struct LangContent {
    MString Language;
    MString EnglishName;
    std::vector<LangEntry> Entries;
};

namespace langfile {

// "Interface translation file v2" and its terminating zero byte.
inline constexpr char kSignature[30] = "Interface translation file v2";
inline constexpr size_t kSignatureSize = sizeof kSignature;
// The most a language file may hold (the program's own are a few hundred kilobytes); a larger
// claim is refused before anything is allocated for it.
inline constexpr int64_t kMaxFileBytes = 16 * 1024 * 1024;

enum class ReadResult {
    Ok,
    Partial,  // the header and some entries were read, then the data ended or went wrong
    NotLang,  // missing or unreadable file, wrong signature or unreadable names: nothing usable
};

// Reads the content (without the container). With `headerOnly` the entries are not read.
// `why` says what went wrong when the result is not Ok.
ReadResult Read(MBaseStream &stream, LangContent &out, bool headerOnly, MString &why);
bool Write(MBaseStream &stream, const LangContent &content);

// The same through the file container.
ReadResult Load(const MString &path, LangContent &out, bool headerOnly, MString &why);
ReadResult LoadFromMemory(const uint8_t *bytes, size_t length, LangContent &out, MString &why);
// The file is created or replaced only when the whole content was produced and written.
bool Save(const MString &path, const LangContent &content);

} // namespace langfile
