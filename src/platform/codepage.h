#pragma once
// Conversion between UTF-16 and 8-bit code pages. Code page 0 (the system's ANSI page) is UTF-8 here;
// numbered Windows code pages (1251, 1252, 866, ...) go through iconv.

#include <cstdint>
#include <string>

namespace codepage {

constexpr unsigned kSystem = 0; // CP_ACP
constexpr unsigned kUtf8 = 65001;

// Invalid or unmappable input never fails: it becomes '?' (narrow) or U+FFFD (wide).
std::u16string toUtf16(const char *bytes, size_t length, unsigned codePage = kSystem);
std::string fromUtf16(const char16_t *text, size_t length, unsigned codePage = kSystem);

} // namespace codepage
