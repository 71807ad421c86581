#pragma once
// Reads an HTTP/1.x response as its bytes arrive, in pieces of any size: the status line and the
// header lines, then the body by Content-Length, by chunks, or up to the close of the connection.
// Everything the peer says about sizes is bounded by Limits; a response that breaks them, or
// that is not HTTP at all, fails at once instead of being waited for.

#include "foundation/mstring.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace http {

class ResponseParser {
public:
    struct Limits {
        size_t maxHeaderBytes = 64 * 1024; // status line, header lines and chunk trailers together
        size_t maxHeaderLines = 100;
        size_t maxBodyBytes = 4 * 1024 * 1024; // decoded body
        size_t maxChunkLineBytes = 1024;       // a chunk-size line with its extensions
    };

    enum class State { Headers, FixedBody, ChunkSize, ChunkData, ChunkDataEnd, Trailers, UntilClose, Complete, Failed };

    explicit ResponseParser(Limits limits) : limits_(limits) {}
    ResponseParser() : ResponseParser(Limits{}) {}

    void Reset();
    // Takes the next bytes of the response. Bytes after a complete response are ignored.
    void Feed(const uint8_t *data, size_t length);
    // The peer closed the connection: completes a body that runs to the close (or a chunked one
    // whose last chunk came), otherwise the response stays incomplete and fails.
    void Closed();

    State CurrentState() const { return state_; }
    bool HeadersReceived() const { return headersReceived_; }
    bool IsComplete() const { return state_ == State::Complete; }
    bool IsFailed() const { return state_ == State::Failed; }
    const std::string &Error() const { return error_; }

    // The status line first, then the header lines of the final response.
    const MList &HeaderLines() const { return headerLines_; }
    int StatusCode() const { return status_; }
    // False when the peer said it closes the connection after this response.
    bool KeepAlive() const { return keepAlive_; }
    const std::string &Body() const { return body_; }

private:
    void Fail(const std::string &why);
    size_t FeedHeaders(const uint8_t *data, size_t length);
    size_t FeedLine(const uint8_t *data, size_t length, size_t maxBytes, bool &lineDone);
    bool AcceptHeaderLine(const std::string &line);
    bool ParseStatusLine(const std::string &line);
    void HeadersDone();
    void ChunkSizeLine();
    bool AppendBody(const uint8_t *data, size_t length);

    Limits limits_;
    State state_ = State::Headers;
    std::string error_;
    std::string line_;         // the line being collected
    size_t headerBytes_ = 0;   // bytes of header-like lines so far
    size_t headerLineCount_ = 0;
    bool headersReceived_ = false;
    MList headerLines_;
    int status_ = 0;
    bool http10_ = false;
    bool keepAlive_ = true;
    uint64_t remaining_ = 0; // of the fixed body or of the current chunk
    std::string body_;
};

} // namespace http
