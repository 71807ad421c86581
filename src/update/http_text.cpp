/*
 * Works on header lines kept as UTF-16 text in an MList and on the request bytes. Header lookups
 * and replacements match a name followed directly by a colon, ignoring ASCII letter case.
 * SetHeader checks names and values so that each header stays on its own line of the joined
 * request. ParseUrl turns a URL into host, port and path, and BuildGetRequest joins a path and
 * header lines into the text that is sent.
 */
#include "update/http_text.h"

#include "platform/tcp_socket.h"

#include <string_view>

namespace http {

namespace {

// Only ASCII letters are folded; every other character, including non-ASCII letters, compares as
// it is.
char16_t AsciiLower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

bool StartsWithNameColon(std::u16string_view line, std::u16string_view name)
{
    // The line must be longer than the name and have ':' right after it, so "Content-Length2: x"
    // does not match "Content-Length", and neither does a line with a blank before the colon.
    if (line.size() <= name.size() || line[name.size()] != u':')
        return false;
    for (size_t i = 0; i < name.size(); ++i) {
        if (AsciiLower(line[i]) != AsciiLower(name[i]))
            return false;
    }
    return true;
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

bool IsTokenChar(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return true;
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))
        return true;
    // The symbols an HTTP token allows besides letters and digits; blanks and ':' are absent, so a
    // name cannot split its line.
    return std::u16string_view(u"!#$%&'*+-.^_`|~").find(c) != std::u16string_view::npos;
}

bool IsSafeValue(std::u16string_view value)
{
    for (char16_t c : value) {
        // Every control character except tab fails, CR and LF included; characters above 0x7F pass
        // and go out as UTF-8.
        if ((c < 0x20 && c != u'\t') || c == 0x7F)
            return false;
    }
    return true;
}

bool IsHostChar(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '-' ||
           c == '_';
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
        if (c != prefix[i])
            return false;
    }
    return true;
}

} // namespace

MString HeaderValue(const MList &lines, const MString &name)
{
    if (name.IsEmpty())
        return MString();
    for (const MString &line : lines) {
        const std::u16string_view text = line.View();
        if (!StartsWithNameColon(text, name.View()))
            continue;
        // Skips the name and its colon, then trims blanks on both ends: with name "Host" and line
        // "Host:  a.b ", from moves from 5 to 7, to moves from 11 to 10, and the result is "a.b".
        size_t from = name.Length() + 1;
        size_t to = text.size();
        while (from < to && IsBlank(text[from]))
            ++from;
        while (to > from && IsBlank(text[to - 1]))
            --to;
        return MString(text.substr(from, to - from));
    }
    return MString();
}

bool HasHeader(const MList &lines, const MString &name)
{
    for (const MString &line : lines) {
        if (!name.IsEmpty() && StartsWithNameColon(line.View(), name.View()))
            return true;
    }
    return false;
}

bool SetHeader(MList &lines, const MString &name, const MString &value)
{
    if (name.IsEmpty() || value.IsEmpty() || !IsSafeValue(value.View()))
        return false;
    for (char16_t c : name.View()) {
        if (!IsTokenChar(c))
            return false;
    }
    const MString line = name + u": " + value;
    // Only the first matching line is replaced; any later line with the same name stays.
    for (int i = 0; i < lines.Count(); ++i) {
        if (StartsWithNameColon(lines[i].View(), name.View())) {
            lines[i] = line;
            return true;
        }
    }
    lines.Add(line);
    return true;
}

Url ParseUrl(const MString &url)
{
    Url result;
    std::string text = url.Trim().ToUtf8();
    std::string_view rest = text;
    if (StartsWithNoCase(rest, "http://"))
        rest.remove_prefix(7);
    else if (rest.find("://") != std::string_view::npos)
        return result; // no other scheme is spoken here

    // The host part ends at the first '/', and with no '/' the path is "/": "a.b:8080" gives host
    // "a.b", port 8080 and path "/".
    const size_t slash = rest.find('/');
    const std::string_view hostPart = rest.substr(0, slash);
    const std::string_view path = slash == std::string_view::npos ? std::string_view("/") : rest.substr(slash);

    const size_t colon = hostPart.find(':');
    const std::string_view host = hostPart.substr(0, colon);
    // 253 characters is the longest text form of a DNS name.
    if (host.empty() || host.size() > 253)
        return result;
    for (char c : host) {
        if (!IsHostChar(c))
            return result;
    }
    // Everything after the first ':' goes to tcp::ParsePort, and a result of 0 is treated as
    // invalid.
    if (colon != std::string_view::npos) {
        const std::string portText(hostPart.substr(colon + 1));
        result.port = tcp::ParsePort(portText);
        if (result.port == 0)
            return result;
        result.portText = MString(portText);
    } else {
        result.portText = u"80";
    }
    // Bytes up to the space, and DEL, are refused so the path cannot break the request line; bytes
    // above 0x7F pass.
    for (char c : path) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7F)
            return result;
    }
    // The host and path are filled only after every check. An invalid result can still carry the
    // port and portText set above.
    result.host = host;
    result.path = path;
    result.valid = true;
    return result;
}

std::string BuildGetRequest(const std::string &path, const MList &headerLines)
{
    // The header lines go out as SetHeader left them, and the empty line ends the header block.
    std::string text = "GET " + path + " HTTP/1.1\r\n";
    for (const MString &line : headerLines)
        text += line.ToUtf8() + "\r\n";
    text += "\r\n";
    return text;
}

} // namespace http
