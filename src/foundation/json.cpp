/*
 * Builds, parses and writes JSON values. JsonValue keeps its members in insertion order and
 * becomes an array or object on its first Append or Set. JsonParse runs a one-pass recursive
 * Parser over the text with byte and depth limits; it stops at the first error and reports that
 * error with its line and column. writeValue, behind JsonWrite, prints a value compactly or
 * indented, and uses JsonRealText and JsonQuote so that reals read back as reals and texts stay
 * valid.
 */
#include "foundation/json.h"

#include <charconv>
#include <cmath>
#include <cstdio>

JsonValue JsonValue::MakeArray()
{
    JsonValue v;
    v.type_ = Type::Array;
    return v;
}

JsonValue JsonValue::MakeObject()
{
    JsonValue v;
    v.type_ = Type::Object;
    return v;
}

JsonValue &JsonValue::Append(JsonValue value)
{
    // Any value becomes an array on Append, whatever it held before.
    type_ = Type::Array;
    items_.push_back(std::move(value));
    return items_.back();
}

JsonValue &JsonValue::Set(const std::string &name, JsonValue value)
{
    type_ = Type::Object;
    // A linear search: an existing name has its value replaced in place and keeps its position,
    // while a new name goes at the end.
    for (auto &m : members_) {
        if (m.first == name) {
            m.second = std::move(value);
            return m.second;
        }
    }
    members_.emplace_back(name, std::move(value));
    return members_.back().second;
}

const JsonValue *JsonValue::Find(std::string_view name) const
{
    // Returns null for a missing name, and for any value that has no members.
    for (const auto &m : members_) {
        if (m.first == name)
            return &m.second;
    }
    return nullptr;
}

namespace {

class Parser {
public:
    Parser(std::string_view text, const JsonLimits &limits) : s_(text), limits_(limits) {}

    bool Run(JsonValue &out, std::string &error)
    {
        // The size limit is checked before any character is read.
        bool ok = s_.size() <= limits_.maxBytes;
        if (!ok)
            Fail("document larger than " + std::to_string(limits_.maxBytes) + " bytes");
        if (ok) {
            SkipSpace();
            ok = ParseValue(out, 0);
        }
        if (ok) {
            SkipSpace();
            // Only whitespace may follow the value, so "1 2" fails here.
            if (at_ != s_.size())
                ok = Fail("unexpected text after the value");
        }
        if (!ok) {
            // On failure out is reset to null, so no partly built value escapes.
            out = JsonValue();
            error = message_;
        }
        return ok;
    }

private:
    bool Fail(const std::string &what)
    {
        // Only the first failure is kept; later calls made while the recursion unwinds return
        // false without replacing it. Returning false lets callers write "return Fail(...)".
        if (!message_.empty())
            return false;
        size_t line = 1, column = 1;
        for (size_t i = 0; i < at_ && i < s_.size(); ++i) {
            if (s_[i] == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
        message_ = "line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + what;
        return false;
    }

    void SkipSpace()
    {
        // Only the four JSON whitespace bytes are skipped.
        while (at_ < s_.size() && (s_[at_] == ' ' || s_[at_] == '\t' || s_[at_] == '\n' || s_[at_] == '\r'))
            ++at_;
    }

    bool Literal(std::string_view word)
    {
        // substr stops at the end of the text, so a cut-off "tru" fails here too.
        if (s_.substr(at_, word.size()) != word)
            return Fail("unknown word");
        at_ += word.size();
        return true;
    }

    bool ParseValue(JsonValue &out, size_t depth)
    {
        if (at_ >= s_.size())
            return Fail("a value is missing");
        // Containers get depth+1, while other values are leaves. Anything unmatched, including a
        // stray ']', goes to ParseNumber, which reports that a value was expected.
        switch (s_[at_]) {
        case '{':
            return ParseObject(out, depth + 1);
        case '[':
            return ParseArray(out, depth + 1);
        case '"': {
            std::string text;
            if (!ParseString(text))
                return false;
            out = JsonValue(std::move(text));
            return true;
        }
        case 't':
            // The value is set before the word is checked; if the word does not match, Run
            // discards the value.
            out = JsonValue(true);
            return Literal("true");
        case 'f':
            out = JsonValue(false);
            return Literal("false");
        case 'n':
            out = JsonValue();
            return Literal("null");
        default:
            return ParseNumber(out);
        }
    }

    bool ParseObject(JsonValue &out, size_t depth)
    {
        // A top-level object has depth 1, so with maxDepth 1, {"a":{}} fails at the inner object.
        if (depth > limits_.maxDepth)
            return Fail("nesting deeper than " + std::to_string(limits_.maxDepth));
        out = JsonValue::MakeObject();
        ++at_;
        SkipSpace();
        if (at_ < s_.size() && s_[at_] == '}') {
            ++at_;
            return true;
        }
        while (true) {
            SkipSpace();
            // This runs after a comma as well, so a trailing comma as in {"a":1,} fails here.
            if (at_ >= s_.size() || s_[at_] != '"')
                return Fail("a member name in quotes was expected");
            std::string name;
            if (!ParseString(name))
                return false;
            SkipSpace();
            if (at_ >= s_.size() || s_[at_] != ':')
                return Fail("':' was expected after a member name");
            ++at_;
            SkipSpace();
            JsonValue value;
            if (!ParseValue(value, depth))
                return false;
            // Duplicate names are refused. The check comes after the value is read, so the error
            // column falls after that value.
            if (out.Find(name))
                return Fail("member \"" + name + "\" appears twice");
            out.Set(name, std::move(value));
            SkipSpace();
            if (at_ < s_.size() && s_[at_] == ',') {
                ++at_;
                continue;
            }
            if (at_ < s_.size() && s_[at_] == '}') {
                ++at_;
                return true;
            }
            return Fail("',' or '}' was expected");
        }
    }

    bool ParseArray(JsonValue &out, size_t depth)
    {
        if (depth > limits_.maxDepth)
            return Fail("nesting deeper than " + std::to_string(limits_.maxDepth));
        out = JsonValue::MakeArray();
        ++at_;
        SkipSpace();
        if (at_ < s_.size() && s_[at_] == ']') {
            ++at_;
            return true;
        }
        while (true) {
            SkipSpace();
            JsonValue value;
            // A value is required after a comma, so "[1,]" fails inside ParseNumber.
            if (!ParseValue(value, depth))
                return false;
            out.Append(std::move(value));
            SkipSpace();
            if (at_ < s_.size() && s_[at_] == ',') {
                ++at_;
                continue;
            }
            if (at_ < s_.size() && s_[at_] == ']') {
                ++at_;
                return true;
            }
            return Fail("',' or ']' was expected");
        }
    }

    bool Hex4(uint32_t &value)
    {
        // Four characters must remain before any of them is read.
        if (at_ + 4 > s_.size())
            return Fail("\\u needs four hexadecimal digits");
        value = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = s_[at_++];
            int d = -1;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            if (d < 0)
                return Fail("\\u needs four hexadecimal digits");
            value = value * 16 + static_cast<uint32_t>(d);
        }
        return true;
    }

    static void AppendUtf8(std::string &out, uint32_t cp)
    {
        // Plain UTF-8 encoding by range: 0x20AC becomes the bytes E2 82 AC.
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | cp >> 6);
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | cp >> 12);
            out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | cp >> 18);
            out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    // Length of the valid UTF-8 sequence at `at_`, or 0.
    size_t Utf8Length() const
    {
        const auto b = [this](size_t i) { return static_cast<unsigned char>(s_[at_ + i]); };
        // The lead byte is in range because ParseString has already checked at_.
        const unsigned char c = b(0);
        size_t n;
        uint32_t cp;
        if (c < 0x80)
            return 1;
        // C0 and C1 are never accepted as lead bytes, because they could only start overlong
        // two-byte forms.
        if (c >= 0xC2 && c <= 0xDF) {
            n = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            n = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 4;
            cp = c & 0x07;
        } else {
            return 0;
        }
        // A sequence cut off by the end of the text is invalid.
        if (at_ + n > s_.size())
            return 0;
        for (size_t i = 1; i < n; ++i) {
            if ((b(i) & 0xC0) != 0x80)
                return 0;
            // Example: E2 82 AC builds cp as 0x2, then 0x82, then 0x20AC, a valid three-byte
            // character.
            cp = cp << 6 | (b(i) & 0x3F);
        }
        const bool overlong = (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000);
        // Overlong forms, code points above 0x10FFFF and encoded surrogates are refused, so every
        // accepted text is valid UTF-8.
        if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return 0;
        return n;
    }

    bool ParseString(std::string &out)
    {
        ++at_; // opening quote
        while (true) {
            if (at_ >= s_.size())
                return Fail("the text has no closing quote");
            const char c = s_[at_];
            if (c == '"') {
                ++at_;
                return true;
            }
            // Raw bytes below 0x20 are refused inside a text and must be escaped.
            if (static_cast<unsigned char>(c) < 0x20)
                return Fail("a control character in a text must be escaped");
            if (c != '\\') {
                // Unescaped bytes are copied as whole, validated UTF-8 sequences.
                const size_t n = Utf8Length();
                if (n == 0)
                    return Fail("the text is not valid UTF-8");
                out.append(s_.substr(at_, n));
                at_ += n;
                continue;
            }
            ++at_;
            if (at_ >= s_.size())
                return Fail("the text has no closing quote");
            const char e = s_[at_++];
            switch (e) {
            case '"':
            case '\\':
            case '/':
                out += e;
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                uint32_t cp;
                if (!Hex4(cp))
                    return false;
                if (cp >= 0xDC00 && cp <= 0xDFFF)
                    return Fail("a low surrogate without a high one");
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    uint32_t low;
                    if (s_.substr(at_, 2) != "\\u")
                        return Fail("a high surrogate without a low one");
                    at_ += 2;
                    if (!Hex4(low))
                        return false;
                    if (low < 0xDC00 || low > 0xDFFF)
                        return Fail("a high surrogate without a low one");
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                }
                AppendUtf8(out, cp);
                break;
            }
            default:
                // Steps back so the reported column points at the escape letter.
                --at_;
                return Fail("unknown escape");
            }
        }
    }

    bool ParseNumber(JsonValue &out)
    {
        const size_t start = at_;
        auto digits = [this] {
            const size_t from = at_;
            while (at_ < s_.size() && s_[at_] >= '0' && s_[at_] <= '9')
                ++at_;
            return at_ - from;
        };
        if (at_ < s_.size() && s_[at_] == '-')
            ++at_;
        if (at_ >= s_.size() || s_[at_] < '0' || s_[at_] > '9')
            return Fail("a value was expected");
        // Leading zeros are refused: "0" and "0.5" pass, but "01" fails.
        if (s_[at_] == '0' && at_ + 1 < s_.size() && s_[at_ + 1] >= '0' && s_[at_ + 1] <= '9')
            return Fail("a number may not start with 0");
        digits();
        bool real = false;
        if (at_ < s_.size() && s_[at_] == '.') {
            ++at_;
            real = true;
            // A decimal point needs digits after it, so "1." fails; an exponent needs them too, so
            // "1e" fails.
            if (digits() == 0)
                return Fail("digits must follow the decimal point");
        }
        if (at_ < s_.size() && (s_[at_] == 'e' || s_[at_] == 'E')) {
            ++at_;
            real = true;
            if (at_ < s_.size() && (s_[at_] == '+' || s_[at_] == '-'))
                ++at_;
            if (digits() == 0)
                return Fail("digits must follow the exponent");
        }
        const char *first = s_.data() + start;
        const char *last = s_.data() + at_;
        // A number with no point and no exponent is kept as a 64-bit integer; 9223372036854775808
        // is out of range and fails rather than becoming a real.
        if (!real) {
            int64_t v = 0;
            auto [end, ec] = std::from_chars(first, last, v);
            if (ec != std::errc() || end != last) {
                // at_ goes back to the start of the number, so the error column points at it.
                at_ = start;
                return Fail("integer outside 64 bits");
            }
            out = JsonValue(v);
            return true;
        }
        double v = 0;
        auto [end, ec] = std::from_chars(first, last, v);
        // from_chars reports overflow and underflow alike, so the exponent's sign decides: 1e-400
        // reads as 0.0, -1e-400 reads as -0.0, and 1e400 fails.
        if (ec == std::errc::result_out_of_range) {
            // Underflow reads as zero; overflow has no JSON value.
            const std::string_view literal(first, static_cast<size_t>(last - first));
            const size_t e = literal.find_first_of("eE");
            if (e == std::string_view::npos || literal.substr(e + 1).starts_with('-')) {
                out = JsonValue(literal.starts_with('-') ? -0.0 : 0.0);
                return true;
            }
            at_ = start;
            return Fail("number too large");
        }
        if (ec != std::errc() || end != last) {
            at_ = start;
            return Fail("malformed number");
        }
        out = JsonValue(v);
        return true;
    }

    std::string_view s_;
    const JsonLimits &limits_;
    size_t at_ = 0;
    std::string message_;
};

// With indent 0 everything goes on one line. With indent 2, {"a":[1]} puts "a": [ two spaces in, 1
// four spaces in, and ] two spaces in, each on its own line, with the braces at the margin. Empty
// containers stay "[]" and "{}".
void writeValue(const JsonValue &v, int indent, int level, std::string &out)
{
    auto newline = [&](int depth) {
        if (indent > 0) {
            out += '\n';
            out.append(static_cast<size_t>(indent * depth), ' ');
        }
    };
    switch (v.GetType()) {
    case JsonValue::Type::Null:
        out += "null";
        break;
    case JsonValue::Type::Bool:
        out += v.AsBool() ? "true" : "false";
        break;
    case JsonValue::Type::Integer:
        out += std::to_string(v.AsInteger());
        break;
    case JsonValue::Type::Real:
        // Infinities and NaN have no JSON form, so they are written as null.
        out += std::isfinite(v.AsReal()) ? JsonRealText(v.AsReal()) : "null";
        break;
    case JsonValue::Type::String:
        out += JsonQuote(v.AsString());
        break;
    case JsonValue::Type::Array:
        out += '[';
        for (size_t i = 0; i < v.Items().size(); ++i) {
            if (i > 0)
                out += ',';
            newline(level + 1);
            writeValue(v.Items()[i], indent, level + 1, out);
        }
        if (!v.Items().empty())
            newline(level);
        out += ']';
        break;
    case JsonValue::Type::Object:
        out += '{';
        for (size_t i = 0; i < v.Members().size(); ++i) {
            if (i > 0)
                out += ',';
            newline(level + 1);
            out += JsonQuote(v.Members()[i].first);
            out += indent > 0 ? ": " : ":";
            writeValue(v.Members()[i].second, indent, level + 1, out);
        }
        if (!v.Members().empty())
            newline(level);
        out += '}';
        break;
    }
}

} // namespace

bool JsonParse(std::string_view text, JsonValue &out, std::string &error, const JsonLimits &limits)
{
    Parser parser(text, limits);
    return parser.Run(out, error);
}

std::string JsonWrite(const JsonValue &value, int indent)
{
    std::string out;
    writeValue(value, indent, 0, out);
    return out;
}

std::string JsonRealText(double value)
{
    char buf[64];
    // to_chars gives the shortest text that reads back as the same double.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    std::string text(buf, end);
    // A real printed with no point or exponent, such as 3.0 printed as "3", gets ".0" added so it
    // reads back as a real. "inf" and "nan" both contain 'n', so they are left as they are.
    if (text.find_first_of(".eEn") == std::string::npos)
        text += ".0";
    return text;
}

std::string JsonQuote(std::string_view text)
{
    std::string out = "\"";
    // Bytes at or above 0x20 are copied unchanged, so UTF-8 passes straight through, and '/' is
    // not escaped.
    for (const char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char esc[8];
                std::snprintf(esc, sizeof esc, "\\u%04X", static_cast<unsigned>(c));
                out += esc;
            } else {
                out += c;
            }
        }
    }
    out += '"';
    return out;
}
