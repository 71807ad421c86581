/*
 * Converts text between UTF-16 and 8-bit encodings through iconv. iconvName turns a code page
 * number into an iconv name. convert runs one conversion over a whole buffer and writes a
 * replacement for each unit it cannot convert. toUtf16 and fromUtf16 translate between char16_t
 * and little-endian byte pairs around that call.
 */
#include "platform/codepage.h"

#include <cerrno>
#include <iconv.h>
#include <mutex>
#include <string>

namespace codepage {
namespace {

std::string iconvName(unsigned codePage)
{
    // Code pages 0 and 65001 both become UTF-8 and 1200 becomes UTF-16LE; any other number goes by
    // its "CP" name, e.g. 1251 gives "CP1251".
    if (codePage == kSystem || codePage == kUtf8)
        return "UTF-8";
    if (codePage == 1200)
        return "UTF-16LE";
    return "CP" + std::to_string(codePage);
}

// Runs iconv over the whole input, replacing what cannot be converted by `replacement`
// (already in the target encoding) and skipping one input unit.
std::string convert(const char *from, const char *to, const char *in, size_t inLength, size_t unit,
                    const std::string &replacement)
{
    std::string out;
    // When iconv knows neither name pairing, the result is an empty string rather than an error.
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return out;
    // Four output bytes per input byte plus slack usually fits in one pass; E2BIG doubles the
    // buffer otherwise.
    out.resize(inLength * 4 + 16);
    char *src = const_cast<char *>(in);
    size_t srcLeft = inLength;
    size_t used = 0;
    while (srcLeft > 0) {
        char *dst = out.data() + used;
        size_t dstLeft = out.size() - used;
        size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        used = out.size() - dstLeft;
        // Any result other than (size_t)-1 means all remaining input was converted.
        if (r != static_cast<size_t>(-1))
            break;
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
        } else { // EILSEQ or EINVAL: replace one unit and go on
            // Skips one unit, or whatever is left when less remains: one byte for narrow input,
            // two bytes (one code unit) for wide input.
            size_t skip = srcLeft < unit ? srcLeft : unit;
            src += skip;
            srcLeft -= skip;
            if (out.size() - used < replacement.size())
                out.resize(out.size() * 2 + replacement.size());
            // Writes the replacement into the slack past `used`, which the check above guarantees
            // is large enough.
            out.replace(used, replacement.size(), replacement);
            used += replacement.size();
        }
    }
    // Resets the conversion state before the descriptor is released.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    iconv_close(cd);
    // Cuts the buffer down to the bytes actually produced.
    out.resize(used);
    return out;
}

} // namespace

std::u16string toUtf16(const char *bytes, size_t length, unsigned codePage)
{
    if (!bytes || length == 0)
        return {};
    static const std::string replacement("\xFD\xFF", 2); // U+FFFD, little-endian
    std::string raw = convert(iconvName(codePage).c_str(), "UTF-16LE", bytes, length, 1, replacement);
    // Bytes are paired low byte first; an odd trailing byte would be dropped by the division.
    std::u16string out(raw.size() / 2, u'\0');
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<char16_t>(static_cast<unsigned char>(raw[2 * i]) |
                                       (static_cast<unsigned char>(raw[2 * i + 1]) << 8));
    return out;
}

std::string fromUtf16(const char16_t *text, size_t length, unsigned codePage)
{
    if (!text || length == 0)
        return {};
    // Splits each code unit into low then high byte to match the UTF-16LE name handed to iconv.
    std::string raw(length * 2, '\0');
    for (size_t i = 0; i < length; ++i) {
        raw[2 * i] = static_cast<char>(text[i] & 0xFF);
        raw[2 * i + 1] = static_cast<char>(text[i] >> 8);
    }
    // Unit 2 makes a bad code unit skip both of its bytes.
    return convert("UTF-16LE", iconvName(codePage).c_str(), raw.data(), raw.size(), 2, "?");
}

} // namespace codepage
