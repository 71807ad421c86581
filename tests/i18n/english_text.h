#pragma once
// What the English tests look for in a text: Russian letters left behind, and a readable form of a
// text with its line breaks for the failure messages.

#include "foundation/mstring.h"

#include <string>

inline bool HasCyrillic(const std::string &utf8)
{
    // Cyrillic letters are U+0400..U+04FF: lead bytes 0xD0..0xD3 in UTF-8.
    for (const char c : utf8) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0xD0 && b <= 0xD3)
            return true;
    }
    return false;
}

inline bool HasCyrillic(const MString &text) { return HasCyrillic(text.ToUtf8()); }

inline std::string Shown(const std::string &text)
{
    std::string out;
    for (const char c : text)
        out += c == '\n' ? std::string("\\n") : c == '\r' ? std::string("\\r") : std::string(1, c);
    return out;
}
