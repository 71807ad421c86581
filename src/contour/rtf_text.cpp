#include "contour/rtf_text.h"

namespace {
void AppendUnicode(std::string &out, char16_t unit)
{
    // RTF takes the code unit as a signed 16-bit number.
    out += "\\u";
    out += std::to_string(static_cast<int16_t>(unit));
    out += '?';
}
} // namespace

std::string RtfEscapeText(const MString &text)
{
    std::string out;
    // Only a lower bound: escapes grow the output past it.
    out.reserve(text.Length());
    for (char16_t c : text.View()) {
        switch (c) {
        case u'\\': out += "\\\\"; break;
        case u'{': out += "\\{"; break;
        case u'}': out += "\\}"; break;
        case u'\t': out += "\\tab "; break;
        case u'\n': out += "\\line "; break;
        default:
            // Other control characters, carriage return included, and DEL are dropped, so "\r\n"
            // yields a single \line.
            if (c < 0x20 || c == 0x7F)
                break;
            if (c < 0x80)
                out += static_cast<char>(c);
            else
                AppendUnicode(out, c);
        }
    }
    return out;
}

std::string RtfAsciiFromUtf8(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    const MString text = MString::FromUtf8(utf8);
    for (char16_t c : text.View()) {
        if (c < 0x80)
            out += static_cast<char>(c);
        else if (c == 0xFFFD)
            out += '?';
        else
            AppendUnicode(out, c);
    }
    return out;
}
