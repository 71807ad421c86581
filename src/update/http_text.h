#pragma once
// The text side of HTTP: header lines ("Name: value"), URLs of the form [http://]host[:port][/path]
// and the request text. No sockets here.

#include "foundation/mstring.h"

#include <cstdint>
#include <string>

namespace http {

// The value of the first line that starts with name + ":" (any letter case), without the blanks
// around it; empty when there is none.
MString HeaderValue(const MList &lines, const MString &name);

bool HasHeader(const MList &lines, const MString &name);

// Replaces the line of that header (any letter case) with "name: value", or appends one. An empty
// name or value is ignored, and so is a name or value that could break the request apart (line
// breaks, control characters, a name with blanks or ':'). False when ignored.
bool SetHeader(MList &lines, const MString &name, const MString &value);

struct Url {
    bool valid = false;
    std::string host; // name or dotted address, never empty when valid
    uint16_t port = 80;
    std::string path; // starts with '/'
    MString portText; // as written, "80" when none
};

// Splits a URL. Not valid: an empty or malformed host, a port outside 1..65535, a scheme other than
// http, or a path with blanks or control characters.
Url ParseUrl(const MString &url);

// "GET path HTTP/1.1", each header line, an empty line; UTF-8 with CR LF line ends.
std::string BuildGetRequest(const std::string &path, const MList &headerLines);

} // namespace http
