/*
 * Implements MString, a UTF-16 string held in text_, and MList, a vector of them. Conversions go
 * through the codepage module, and case mapping uses one locale chosen on first use. The numeric
 * parsers accept loose text with either '.' or ',' as the decimal separator. Assignments, appends,
 * case changes and Read call Changed(). Write and Read use a 32-bit byte count followed by
 * little-endian code units and a terminating zero unit.
 */
#include "foundation/mstring.h"

#include "foundation/mbasestream.h"
#include "platform/codepage.h"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstring>
#include <locale.h>
#include <new>
#include <wctype.h>

namespace {

// Case mapping follows the user's locale when it maps Cyrillic, else the built-in UTF-8 locale.
// A private locale object keeps the process-wide locale (and with it number formatting) untouched.
locale_t caseLocale()
{
    // The static is initialised only once, even when callers arrive together, and the chosen
    // locale is kept for the life of the process.
    static const locale_t loc = [] {
        const wint_t probeUpper = 0x0416, probeLower = 0x0436; // Ж, ж
        locale_t user = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
        // If the Cyrillic probe maps, the user's case tables cover more than ASCII; if not, the
        // fixed UTF-8 locale is tried.
        if (user && towlower_l(probeUpper, user) == probeLower)
            return user;
        if (user)
            freelocale(user);
        // This may still give null, and then lowerUnit and upperUnit fall back to towlower and
        // towupper under the process locale.
        return newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    }();
    return loc;
}

char16_t lowerUnit(char16_t c, locale_t loc)
{
    // A lone surrogate half cannot be mapped, so characters outside the BMP keep their case.
    if (c >= 0xD800 && c <= 0xDFFF)
        return c;
    wint_t r = loc ? towlower_l(c, loc) : towlower(c);
    // A result that would need two units is refused, so the string keeps its length, which Between
    // relies on.
    return r <= 0xFFFF ? static_cast<char16_t>(r) : c;
}

char16_t upperUnit(char16_t c, locale_t loc)
{
    if (c >= 0xD800 && c <= 0xDFFF)
        return c;
    wint_t r = loc ? towupper_l(c, loc) : towupper(c);
    return r <= 0xFFFF ? static_cast<char16_t>(r) : c;
}

bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool isBlank(char16_t c) { return c == u' ' || c == u'\t'; }
int hexValue(char16_t c)
{
    if (isDigit(c))
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// The text without blanks and tabs at both ends.
std::u16string_view trimBlanks(std::u16string_view s)
{
    size_t b = 0, e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

bool isHexPrefix(std::u16string_view s, size_t i)
{
    // Requires a character after the 0, so a lone "0" at the end is plain decimal.
    return i + 1 < s.size() && s[i] == u'0' && (s[i + 1] == u'x' || s[i + 1] == u'X');
}

} // namespace

MString::MString(const char16_t *text)
{
    if (text)
        text_ = text;
}

MString::MString(const char16_t *text, size_t length)
{
    if (text)
        text_.assign(text, length);
}

MString::MString(const char *text) : MString(text, codepage::kSystem) {}

MString::MString(const char *text, unsigned codePage)
{
    if (text)
        text_ = codepage::toUtf16(text, std::strlen(text), codePage);
}

MString::MString(std::u16string_view text) : text_(text) {}

MString::MString(const std::string &utf8) : text_(codepage::toUtf16(utf8.data(), utf8.size(), codepage::kUtf8)) {}

MString &MString::operator=(const MString &other)
{
    if (this != &other) {
        text_ = other.text_;
        Changed();
    }
    return *this;
}

MString &MString::operator=(MString &&other) noexcept
{
    if (this != &other) {
        text_ = std::move(other.text_);
        // The moved-from string is emptied and told of its change, so it does not keep whatever
        // state the move leaves behind.
        other.text_.clear();
        other.Changed();
        Changed();
    }
    return *this;
}

MString &MString::operator=(const char16_t *text) { return *this = MString(text); }
MString &MString::operator=(const char *text) { return *this = MString(text); }

const char *MString::ToCodePage(unsigned codePage) const
{
    // The returned pointer lives in narrow_; it is overwritten by the next ToCodePage call on the
    // same object and freed with it.
    narrow_ = codepage::fromUtf16(text_.data(), text_.size(), codePage);
    return narrow_.c_str();
}

std::string MString::ToUtf8() const { return codepage::fromUtf16(text_.data(), text_.size(), codepage::kUtf8); }

MString MString::FromUtf8(std::string_view utf8)
{
    MString s;
    s.text_ = codepage::toUtf16(utf8.data(), utf8.size(), codepage::kUtf8);
    return s;
}

MString &MString::operator+=(const MString &other)
{
    text_ += other.text_;
    Changed();
    return *this;
}

MString &MString::operator+=(const char16_t *text)
{
    if (text)
        text_ += text;
    Changed();
    return *this;
}

MString &MString::operator+=(char16_t unit)
{
    // A zero unit is dropped, so appending cannot put a terminator inside the text.
    if (unit != 0)
        text_ += unit;
    Changed();
    return *this;
}

MString operator+(const MString &a, const MString &b)
{
    MString r(a);
    r += b;
    return r;
}

MString operator+(const MString &a, const char16_t *b)
{
    MString r(a);
    r += b;
    return r;
}

int MString::Compare(const MString &a, const MString &b)
{
    const size_t n = std::min(a.text_.size(), b.text_.size());
    for (size_t i = 0; i < n; ++i) {
        // Compares code unit values, not by locale: "ab" against "ac" gives 'b' - 'c' = -1, and
        // "ab" against "abc" gives -1 from the length test.
        if (a.text_[i] != b.text_[i])
            return static_cast<int>(a.text_[i]) - static_cast<int>(b.text_[i]);
    }
    if (a.text_.size() == b.text_.size())
        return 0;
    return a.text_.size() < b.text_.size() ? -1 : 1;
}

bool MString::Equals(const MString &a, const char16_t *b)
{
    return a.text_ == std::u16string_view(b ? b : u"");
}

int MString::Find(const MString &what, int from) const
{
    if (from < 0)
        from = 0;
    // An empty needle finds nothing, whereas std::u16string::find would match it at from.
    if (what.text_.empty() || text_.empty() || static_cast<size_t>(from) >= text_.size())
        return -1;
    size_t pos = text_.find(what.text_, static_cast<size_t>(from));
    return pos == std::u16string::npos ? -1 : static_cast<int>(pos);
}

MString MString::Mid(int start, int count) const
{
    if (start < 0)
        start = 0;
    if (count <= 0 || static_cast<size_t>(start) >= text_.size())
        return MString();
    // substr clips count to the text, so Mid(3, 100) on "abcdef" gives "def".
    return MString(std::u16string_view(text_).substr(static_cast<size_t>(start), static_cast<size_t>(count)));
}

MString MString::Between(int start, bool caseSensitive, const MString &begin, const MString &end) const
{
    if (start < 0)
        start = 0;
    if (static_cast<size_t>(start) > text_.size())
        return MString();
    // Lowering is unit for unit, so positions found in the lowered copies are also valid in the
    // original text, which Mid then cuts.
    const MString hay = caseSensitive ? *this : LowerCopy();
    const MString b = caseSensitive ? begin : begin.LowerCopy();
    const MString e = caseSensitive ? end : end.LowerCopy();
    int from = start;
    if (!b.IsEmpty()) {
        int at = hay.Find(b, start);
        if (at < 0)
            return MString();
        from = at + static_cast<int>(b.Length());
    }
    // Example: "a[b]c" with begin "[" and end "]" gives "b". A missing end takes the rest of the
    // text, and a begin that is not found gives empty.
    int to = e.IsEmpty() ? -1 : hay.Find(e, from);
    if (to < 0)
        to = static_cast<int>(Length());
    return Mid(from, to - from);
}

MString MString::Replace(const MString &what, const MString &with, bool all) const
{
    if (what.text_.empty() || text_.empty())
        return *this;
    std::u16string out;
    size_t pos = 0;
    while (true) {
        size_t at = text_.find(what.text_, pos);
        if (at == std::u16string::npos)
            break;
        out.append(text_, pos, at - pos);
        out += with.text_;
        pos = at + what.text_.size();
        // With all false only the first match is replaced. The search always resumes in text_
        // after the match, so inserted text is never searched.
        if (!all)
            break;
    }
    out.append(text_, pos, std::u16string::npos);
    return MString(std::u16string_view(out));
}

MString MString::Trim() const
{
    // Unlike trimBlanks, this also removes CR, LF and zero units.
    auto isSpace = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == 0; };
    size_t b = 0, e = text_.size();
    while (b < e && isSpace(text_[b]))
        ++b;
    while (e > b && isSpace(text_[e - 1]))
        --e;
    return MString(std::u16string_view(text_).substr(b, e - b));
}

void MString::ToLower()
{
    const locale_t loc = caseLocale();
    for (char16_t &c : text_)
        c = lowerUnit(c, loc);
    Changed();
}

void MString::ToUpper()
{
    const locale_t loc = caseLocale();
    for (char16_t &c : text_)
        c = upperUnit(c, loc);
    Changed();
}

MString MString::LowerCopy() const
{
    MString r(*this);
    r.ToLower();
    return r;
}

bool MString::Write(MBaseStream &stream) const
{
    if (text_.empty())
        return mstreamio::WriteI32(stream, 0);
    // Keeps 2 * (size + 1) within int32_t.
    if (text_.size() >= static_cast<size_t>(INT32_MAX / 2))
        return false;
    // The count includes a terminating zero unit: "ab" gives a count of 6 and the bytes 'a', 0,
    // 'b', 0, 0, 0.
    const int32_t bytes = static_cast<int32_t>(2 * (text_.size() + 1));
    if (!mstreamio::WriteI32(stream, bytes))
        return false;
    std::string raw(static_cast<size_t>(bytes), '\0');
    for (size_t i = 0; i < text_.size(); ++i) {
        raw[2 * i] = static_cast<char>(text_[i] & 0xFF);
        raw[2 * i + 1] = static_cast<char>(text_[i] >> 8);
    }
    return stream.Write(raw.data(), bytes);
}

bool MString::Read(MBaseStream &stream)
{
    // Cleared first, so any failure below leaves the string empty.
    text_.clear();
    Changed();
    int32_t bytes = 0;
    if (!mstreamio::ReadI32(stream, bytes) || bytes < 0 || bytes >= kMaxStreamBytes)
        return false;
    if (bytes == 0)
        return true;
    std::string raw;
    try {
        raw.resize(static_cast<size_t>(bytes));
    } catch (const std::bad_alloc &) {
        return false;
    }
    if (!mstreamio::ReadExact(stream, raw.data(), bytes))
        return false;
    const size_t units = static_cast<size_t>(bytes) / 2;
    size_t length = 0;
    // The text ends at the first zero unit, or at the last whole unit when there is none; an odd
    // final byte is ignored.
    while (length < units) {
        char16_t c = static_cast<char16_t>(static_cast<unsigned char>(raw[2 * length]) |
                                           static_cast<unsigned char>(raw[2 * length + 1]) << 8);
        if (c == 0)
            break;
        ++length;
    }
    text_.resize(length);
    for (size_t i = 0; i < length; ++i)
        text_[i] = static_cast<char16_t>(static_cast<unsigned char>(raw[2 * i]) |
                                         static_cast<unsigned char>(raw[2 * i + 1]) << 8);
    return true;
}

bool MString::IsIntegerText(bool allowHex) const
{
    std::u16string_view s = trimBlanks(text_);
    size_t i = 0;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-'))
        ++i;
    // Example: with allowHex, " -0x1F " is integer text while "0x" and "+" are not; without
    // allowHex, "0x1F" fails on the x.
    if (allowHex && isHexPrefix(s, i)) {
        i += 2;
        if (i == s.size())
            return false;
        for (; i < s.size(); ++i) {
            if (hexValue(s[i]) < 0)
                return false;
        }
        return true;
    }
    if (i == s.size())
        return false;
    for (; i < s.size(); ++i) {
        if (!isDigit(s[i]))
            return false;
    }
    return true;
}

bool MString::IsRealText() const
{
    std::u16string_view s = trimBlanks(text_);
    bool digit = false, separator = false, exponent = false;
    for (size_t i = 0; i < s.size(); ++i) {
        const char16_t c = s[i];
        if (isDigit(c)) {
            digit = true;
        } else if (c == u'.' || c == u',') {
            // A separator inside the exponent would make "1e5.3" look like a number it is not.
            if (separator || exponent)
                return false;
            separator = true;
        } else if (c == u'e' || c == u'E') {
            // An exponent needs something before it, so "e5" is refused. A sign is allowed only
            // first or right after e or E.
            if (exponent || i == 0)
                return false;
            exponent = true;
        } else if (c == u'+' || c == u'-') {
            const bool afterExponent = i > 0 && (s[i - 1] == u'e' || s[i - 1] == u'E');
            if (i != 0 && !afterExponent)
                return false;
        } else {
            return false;
        }
    }
    // At least one digit is required, so "." and "-" are refused while "1,5" and "-.5" pass.
    return digit;
}

int64_t MString::ToInt64() const
{
    const std::u16string_view s = text_;
    size_t i = 0;
    // Leading text that is neither a digit nor a sign is skipped: "abc12" gives 12.
    while (i < s.size() && !isDigit(s[i]) && s[i] != u'+' && s[i] != u'-')
        ++i;
    if (i == s.size())
        return 0;
    bool negative = false;
    if (s[i] == u'+' || s[i] == u'-') {
        negative = s[i] == u'-';
        ++i;
        // Blanks between the sign and the digits are allowed: "- 5" gives -5, while "-x" gives 0.
        while (i < s.size() && isBlank(s[i]))
            ++i;
        if (i == s.size() || !isDigit(s[i]))
            return 0;
    }
    uint64_t value = 0; // unsigned so that overflow wraps as two's complement
    if (isHexPrefix(s, i)) {
        // Digits stop at the first character that does not fit: "0x10" gives 16 and "12ab" gives
        // 12.
        for (i += 2; i < s.size() && hexValue(s[i]) >= 0; ++i)
            value = value * 16 + static_cast<uint64_t>(hexValue(s[i]));
    } else {
        for (; i < s.size() && isDigit(s[i]); ++i)
            value = value * 10 + static_cast<uint64_t>(s[i] - u'0');
    }
    // Negating in unsigned arithmetic and then casting gives the two's complement result,
    // INT64_MIN included.
    if (negative)
        value = 0 - value;
    return static_cast<int64_t>(value);
}

double MString::ToReal() const
{
    const std::u16string_view s = text_;
    auto starts = [](char16_t c) { return isDigit(c) || c == u'+' || c == u'-' || c == u',' || c == u'.'; };
    size_t i = 0;
    while (i < s.size() && !starts(s[i]))
        ++i;
    if (i == s.size())
        return 0;
    bool negative = false;
    if (s[i] == u'+' || s[i] == u'-') {
        negative = s[i] == u'-';
        ++i;
        while (i < s.size() && isBlank(s[i]))
            ++i;
        if (i == s.size() || !(isDigit(s[i]) || s[i] == u'.' || s[i] == u','))
            return 0;
    }
    // Hex text has no fraction, and ToInt64 scans the whole string again from its start.
    if (isHexPrefix(s, i))
        return static_cast<double>(ToInt64());

    // Collect the scanned number in canonical form and let from_chars round it correctly:
    // summing digit * 0.1^k would turn "0.3" into 0.30000000000000004.
    std::string mantissa;
    bool separator = false;
    for (; i < s.size(); ++i) {
        const char16_t c = s[i];
        if (isDigit(c)) {
            mantissa += static_cast<char>(c);
        } else if ((c == u'.' || c == u',') && !separator) {
            separator = true;
            // A comma is written as '.', so "1,5e3" becomes "1.5e3" and gives 1500. A second
            // separator ends the number.
            mantissa += '.';
        } else {
            break;
        }
    }
    int64_t exponent = 0;
    if (i < s.size() && (s[i] == u'e' || s[i] == u'E')) {
        ++i;
        bool expNegative = false;
        if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) {
            expNegative = s[i] == u'-';
            ++i;
        }
        // The clamp keeps exponent * 10 from overflowing int64_t.
        for (; i < s.size() && isDigit(s[i]); ++i)
            exponent = std::min<int64_t>(exponent * 10 + (s[i] - u'0'), 1'000'000'000);
        if (expNegative)
            exponent = -exponent;
    }
    // With no significant digit the result is zero with the scanned sign, and from_chars is never
    // called.
    if (mantissa.find_first_of("123456789") == std::string::npos)
        return negative ? -0.0 : 0.0;
    std::string text = mantissa == "." ? "0" : mantissa;
    text += 'e';
    text += std::to_string(exponent);
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec == std::errc::result_out_of_range) {
        // Decide overflow or underflow from the position of the first significant digit.
        const size_t dot = mantissa.find('.');
        const size_t intDigits = dot == std::string::npos ? mantissa.size() : dot;
        const size_t firstSig = mantissa.find_first_of("123456789");
        // Example: "123e400" gives 400 + 3 - 0 = 403, so HUGE_VAL; "0.001e-400" gives -400 + 1 - 4
        // = -403, so 0.
        const int64_t magnitude = exponent + static_cast<int64_t>(intDigits) - static_cast<int64_t>(firstSig);
        value = magnitude > 0 ? HUGE_VAL : 0.0;
    }
    return negative ? -value : value;
}

MString MString::FromInt64(int64_t value)
{
    // Has room for the 20 characters of the most negative int64_t.
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    return MString(std::string(buf, end));
}

MString MString::FromReal(double value, int digits, int decimals)
{
    digits = std::clamp(digits, 1, 35);
    char buf[80];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, digits);
    if (ec != std::errc())
        return MString();
    std::string text(buf, end);
    const size_t dot = text.find('.');
    // Text in exponent form is left as to_chars made it, and a negative decimals leaves every form
    // untouched.
    if (dot != std::string::npos && text.find_first_of("eE") == std::string::npos && decimals >= 0) {
        const size_t keep = dot + 1 + static_cast<size_t>(decimals);
        // Digits are cut, not rounded: 3.14159 with decimals 2 gives "3.14", and with decimals 0
        // gives "3.", which becomes "3".
        if (text.size() > keep)
            text.resize(keep);
        if (text.back() == '.')
            text.pop_back();
    }
    return MString(text);
}

MString MString::DurationText(double seconds)
{
    // Negative values and NaN fail the first test and give empty text.
    if (!(seconds >= 0) || !std::isfinite(seconds))
        return MString();
    // Far beyond any recording; keeps the integer conversions defined.
    seconds = std::min(seconds, 1e15);
    int64_t whole = static_cast<int64_t>(seconds);
    int64_t ms = static_cast<int64_t>(std::llround((seconds - static_cast<double>(whole)) * 1000.0));
    // Rounding can reach a full second: 59.9996 gives ms 1000, which becomes 60 seconds and the
    // text "01:00".
    if (ms >= 1000) {
        ms -= 1000;
        ++whole;
    }
    const int64_t hours = whole / 3600, minutes = whole % 3600 / 60, secs = whole % 60;
    auto twoDigits = [](int64_t v) { return (v < 10 ? std::string("0") : std::string()) + std::to_string(v); };
    std::string out;
    // Example: 3725.5 gives "01:02:05,500", and 5.25 gives "05,250s"; the s marks text that has no
    // minutes.
    if (hours > 0)
        out += twoDigits(hours) + ":";
    if (minutes > 0 || hours > 0)
        out += twoDigits(minutes) + ":";
    out += twoDigits(secs);
    if (ms > 0) {
        char buf[8];
        std::snprintf(buf, sizeof buf, ",%03d", static_cast<int>(ms));
        out += buf;
    }
    if (hours == 0 && minutes == 0)
        out += "s";
    return MString(out);
}

void MList::Insert(int index, const MString &text)
{
    // An index outside the list inserts at the nearest end.
    index = std::clamp(index, 0, Count());
    items_.insert(items_.begin() + index, text);
}

void MList::Remove(int index)
{
    // Out-of-range indexes are ignored.
    if (index >= 0 && index < Count())
        items_.erase(items_.begin() + index);
}

int MList::IndexOf(const MString &text) const
{
    // Linear search with operator==, where the first match wins.
    for (int i = 0; i < Count(); ++i) {
        if (items_[static_cast<size_t>(i)] == text)
            return i;
    }
    return -1;
}
