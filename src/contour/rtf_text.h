#pragma once
// Plain text made safe to stand inside an RTF document that is itself pure ASCII: characters beyond
// ASCII become \uN with a '?' fallback, so any reader shows them whatever its code page.

#include "foundation/mstring.h"

#include <string>
#include <string_view>

// Text as RTF content: \ { } are escaped, a tab becomes \tab, a line break \line, other control
// characters are dropped.
std::string RtfEscapeText(const MString &text);

// An RTF source written in UTF-8 turned into pure ASCII RTF: only the characters beyond ASCII change
// (to \uN?); the markup is left as it is. Invalid UTF-8 bytes become '?'.
std::string RtfAsciiFromUtf8(std::string_view utf8);
