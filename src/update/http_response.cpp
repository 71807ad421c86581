/*
 * Parses an HTTP/1.x response fed in arbitrary pieces: Feed dispatches on state_, lines build up
 * in line_ across calls through FeedLine, and body bytes go to body_ through AppendBody. Control
 * runs from Headers to FixedBody, to the chunk cycle of ChunkSize, ChunkData and ChunkDataEnd
 * ending in Trailers, or to UntilClose, and finishes in Complete or Failed. Closed is needed when
 * the connection ends so that a close-delimited body completes. Each limit in limits_ is checked
 * as bytes arrive, and Fail also clears keepAlive_.
 */
#include "update/http_response.h"

#include "update/http_text.h"

#include <algorithm>

namespace http {

namespace {

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Lowers ASCII letters only; bytes of multibyte UTF-8 sequences are left as they are.
std::string LowerAscii(const MString &text)
{
    std::string s = text.ToUtf8();
    for (char &c : s) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    }
    return s;
}

// Comma-separated list of tokens contains `token` (already lower case).
bool HasToken(const std::string &list, const std::string &token)
{
    size_t from = 0;
    // Each element between commas is trimmed of spaces and tabs and compared whole, so
    // "keep-alive, close" holds "close" but "closed" does not.
    while (from <= list.size()) {
        size_t to = list.find(',', from);
        if (to == std::string::npos)
            to = list.size();
        size_t a = from, b = to;
        while (a < b && (list[a] == ' ' || list[a] == '\t'))
            ++a;
        while (b > a && (list[b - 1] == ' ' || list[b - 1] == '\t'))
            --b;
        if (list.compare(a, b - a, token) == 0)
            return true;
        from = to + 1;
    }
    return false;
}

} // namespace

void ResponseParser::Reset()
{
    state_ = State::Headers;
    error_.clear();
    line_.clear();
    headerBytes_ = 0;
    headerLineCount_ = 0;
    headersReceived_ = false;
    headerLines_.Clear();
    status_ = 0;
    http10_ = false;
    keepAlive_ = true;
    remaining_ = 0;
    body_.clear();
}

void ResponseParser::Fail(const std::string &why)
{
    state_ = State::Failed;
    error_ = why;
    keepAlive_ = false;
}

void ResponseParser::Feed(const uint8_t *data, size_t length)
{
    size_t pos = 0;
    // Bytes after the response is complete or has failed are not looked at.
    while (pos < length && state_ != State::Complete && state_ != State::Failed) {
        const uint8_t *at = data + pos;
        const size_t left = length - pos;
        bool lineDone = false;
        switch (state_) {
        case State::Headers:
            pos += FeedHeaders(at, left);
            break;
        case State::FixedBody:
        case State::ChunkData: {
            // Takes no more than the current chunk or the declared length still owes; the rest of
            // the buffer goes round the loop again.
            const size_t n = static_cast<size_t>(std::min<uint64_t>(remaining_, left));
            if (!AppendBody(at, n))
                return;
            pos += n;
            remaining_ -= n;
            if (remaining_ == 0)
                state_ = state_ == State::FixedBody ? State::Complete : State::ChunkDataEnd;
            break;
        }
        case State::ChunkSize:
            pos += FeedLine(at, left, limits_.maxChunkLineBytes, lineDone);
            if (lineDone)
                ChunkSizeLine();
            break;
        case State::ChunkDataEnd:
            // A maxBytes of 1 admits only the CR of the CR LF after the chunk data; any other byte
            // before the line feed fails, either here or as a line too long.
            pos += FeedLine(at, left, 1, lineDone);
            if (lineDone) {
                if (!line_.empty())
                    Fail("chunk data longer than its size");
                else
                    state_ = State::ChunkSize;
                line_.clear();
            }
            break;
        case State::Trailers:
            // Trailer lines share the header's byte budget and line count and are discarded; the
            // blank line ends the response.
            pos += FeedLine(at, left, limits_.maxHeaderBytes - std::min(headerBytes_, limits_.maxHeaderBytes),
                            lineDone);
            if (lineDone) {
                headerBytes_ += line_.size() + 2;
                if (headerBytes_ > limits_.maxHeaderBytes)
                    Fail("header section too long");
                else if (line_.empty())
                    state_ = State::Complete;
                else if (++headerLineCount_ > limits_.maxHeaderLines)
                    Fail("too many header lines");
                line_.clear();
            }
            break;
        case State::UntilClose:
            if (!AppendBody(at, left))
                return;
            pos = length;
            break;
        case State::Complete:
        case State::Failed:
            return;
        }
    }
}

void ResponseParser::Closed()
{
    switch (state_) {
    case State::UntilClose:
    // A close during the trailers still counts as complete, since all chunk data has arrived.
    case State::Trailers:
        state_ = State::Complete;
        break;
    case State::Complete:
    case State::Failed:
        break;
    default:
        Fail("connection closed before the response was complete");
        break;
    }
}

// Collects bytes into line_ up to a line feed; a CR before it is dropped. Fails when the line
// grows past maxBytes without ending.
size_t ResponseParser::FeedLine(const uint8_t *data, size_t length, size_t maxBytes, bool &lineDone)
{
    lineDone = false;
    const auto *end = data + length;
    const auto *lf = std::find(data, end, static_cast<uint8_t>('\n'));
    const size_t take = static_cast<size_t>(lf - data);
    // The CR of a CR LF is not part of the line, so allow it one byte of room.
    if (line_.size() + take > maxBytes + 1) {
        Fail("line too long");
        return length;
    }
    line_.append(reinterpret_cast<const char *>(data), take);
    // No line feed yet: everything stays in line_ for the next Feed, including a CR whose LF comes
    // in the next piece.
    if (lf == end)
        return length;
    if (!line_.empty() && line_.back() == '\r')
        line_.pop_back();
    if (line_.size() > maxBytes) {
        Fail("line too long");
        return length;
    }
    lineDone = true;
    return take + 1;
}

size_t ResponseParser::FeedHeaders(const uint8_t *data, size_t length)
{
    bool lineDone = false;
    // The budget is whatever header bytes remain, so one long line and many short ones meet the
    // same limit.
    const size_t budget = limits_.maxHeaderBytes - std::min(headerBytes_, limits_.maxHeaderBytes);
    const size_t used = FeedLine(data, length, budget, lineDone);
    if (state_ == State::Failed) {
        // FeedLine's only failure is a line too long for the budget, reported here as the header
        // section being too long.
        error_ = "header section too long";
        return used;
    }
    if (!lineDone)
        return used;
    // Two bytes for the line end are counted even after a bare line feed.
    headerBytes_ += line_.size() + 2;
    if (headerBytes_ > limits_.maxHeaderBytes) {
        Fail("header section too long");
        return used;
    }
    std::string line;
    line.swap(line_);
    if (line.empty()) {
        // Blank lines before the status line are tolerated (left over from a previous response).
        if (headerLineCount_ > 0)
            HeadersDone();
        return used;
    }
    AcceptHeaderLine(line);
    return used;
}

bool ResponseParser::AcceptHeaderLine(const std::string &line)
{
    // The first non-blank line must be the status line, which is also stored as the first of
    // headerLines_; so at most maxHeaderLines lines fit, status line included.
    if (headerLineCount_ == 0) {
        if (!ParseStatusLine(line))
            return false;
    } else if (headerLineCount_ >= limits_.maxHeaderLines) {
        Fail("too many header lines");
        return false;
    }
    ++headerLineCount_;
    headerLines_.Add(MString::FromUtf8(line));
    return true;
}

// "HTTP/1.1 200 OK": the version and a three-digit code; the reason may be missing.
bool ResponseParser::ParseStatusLine(const std::string &line)
{
    // Shape: "HTTP/", digit, ".", digit, a space, three characters at 9 to 11, then the end or a
    // space before the reason, e.g. "HTTP/1.1 404" in 12 bytes.
    const bool shapeOk = line.size() >= 12 && line.compare(0, 5, "HTTP/") == 0 && line[5] >= '0' &&
                         line[5] <= '9' && line[6] == '.' && line[7] >= '0' && line[7] <= '9' && line[8] == ' ' &&
                         (line.size() == 12 || line[12] == ' ');
    if (!shapeOk) {
        Fail("not an HTTP response");
        return false;
    }
    int code = 0;
    for (size_t i = 9; i < 12; ++i) {
        if (line[i] < '0' || line[i] > '9') {
            Fail("not an HTTP response");
            return false;
        }
        code = code * 10 + (line[i] - '0');
    }
    if (code < 100) {
        Fail("not an HTTP response");
        return false;
    }
    status_ = code;
    http10_ = line.compare(5, 3, "1.0") == 0;
    return true;
}

void ResponseParser::HeadersDone()
{
    // Interim 1xx answers are dropped with their lines; headerLineCount_ 0 makes the next line a
    // status line again, while headerBytes_ keeps counting, so interim answers use up the header
    // budget.
    if (status_ >= 100 && status_ < 200) {
        if (status_ == 101) {
            Fail("the server switched protocols");
            return;
        }
        // An interim answer; the real one follows on the same connection.
        headerLines_.Clear();
        headerLineCount_ = 0;
        status_ = 0;
        return;
    }
    headersReceived_ = true;
    const std::string connection = LowerAscii(HeaderValue(headerLines_, u"Connection"));
    // HTTP/1.0 keeps the connection only when the server says keep-alive; other versions keep it
    // unless it says close.
    keepAlive_ = http10_ ? HasToken(connection, "keep-alive") : !HasToken(connection, "close");

    if (status_ == 204 || status_ == 304) {
        state_ = State::Complete;
        return;
    }
    // Transfer-Encoding is checked before Content-Length, so a chunked body wins when both are
    // sent.
    if (HasHeader(headerLines_, u"Transfer-Encoding")) {
        // We ask for the identity coding only, so chunks are the one coding there may be.
        if (LowerAscii(HeaderValue(headerLines_, u"Transfer-Encoding")) != "chunked") {
            Fail("unsupported transfer coding");
            return;
        }
        state_ = State::ChunkSize;
        return;
    }
    if (HasHeader(headerLines_, u"Content-Length")) {
        const std::string text = HeaderValue(headerLines_, u"Content-Length").ToUtf8();
        uint64_t value = 0;
        // At most 18 digits keeps the value below 10^18, so it cannot overflow 64 bits.
        bool ok = !text.empty() && text.size() <= 18;
        for (char c : text) {
            if (c < '0' || c > '9') {
                ok = false;
                break;
            }
            value = value * 10 + static_cast<uint64_t>(c - '0');
        }
        if (!ok) {
            Fail("bad Content-Length");
            return;
        }
        if (value > limits_.maxBodyBytes) {
            Fail("body too long");
            return;
        }
        remaining_ = value;
        state_ = value == 0 ? State::Complete : State::FixedBody;
        return;
    }
    // Neither length nor chunks: the body runs until the server closes the connection.
    keepAlive_ = false;
    state_ = State::UntilClose;
}

void ResponseParser::ChunkSizeLine()
{
    const std::string &line = line_;
    size_t i = 0;
    uint64_t value = 0;
    int significant = 0;
    for (; i < line.size(); ++i) {
        const int digit = HexDigit(line[i]);
        if (digit < 0)
            break;
        // Leading zeros don't count; 15 significant hex digits are at most 60 bits, so value
        // cannot overflow.
        if (value != 0 || digit != 0)
            ++significant;
        if (significant > 15) {
            Fail("chunk too long");
            return;
        }
        value = value * 16 + static_cast<uint64_t>(digit);
    }
    // At least one digit, then the end, a chunk extension after ';', or whitespace; extensions are
    // ignored. Example: "1a;x=y" gives 26.
    const bool ok = i > 0 && (i == line.size() || line[i] == ';' || line[i] == ' ' || line[i] == '\t');
    // FeedLine never clears line_, so the finished line is cleared here.
    line_.clear();
    if (!ok) {
        Fail("bad chunk size");
        return;
    }
    // The limit is on the whole body: each chunk may only use what earlier chunks left.
    if (value > limits_.maxBodyBytes - std::min(body_.size(), limits_.maxBodyBytes)) {
        Fail("body too long");
        return;
    }
    remaining_ = value;
    state_ = value == 0 ? State::Trailers : State::ChunkData;
}

bool ResponseParser::AppendBody(const uint8_t *data, size_t length)
{
    // The room is the limit minus what body_ holds, never below 0, so the cap applies to the body
    // as a whole.
    if (length > limits_.maxBodyBytes - std::min(body_.size(), limits_.maxBodyBytes)) {
        Fail("body too long");
        return false;
    }
    body_.append(reinterpret_cast<const char *>(data), length);
    return true;
}

} // namespace http
