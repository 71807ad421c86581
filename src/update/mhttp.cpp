/*
 * Runs one HTTP exchange at a time between the calling thread and the socket's worker thread. Get,
 * under requestLock_, builds the request, connects or reuses the connection, and hands the bytes
 * to QueueRequest. The worker drains them through OnSend and feeds replies to the parser through
 * OnReceive and OnClosed, notifying changed_ each time. WaitForResponse sleeps on changed_ until
 * the parser completes or fails, the peer closes, Abort is called, or the deadline passes. The
 * parser, the flags and the byte count are shared under stateMutex_; the request headers and the
 * current host and port are guarded only by requestLock_.
 */
#include "update/mhttp.h"

#include "update/http_text.h"

#include <algorithm>
#include <climits>
#include <string>

namespace {
// How often a waiting Get looks at the abort flag even when nothing arrives.
constexpr auto kWaitSlice = std::chrono::milliseconds(50);
} // namespace

MHTTP::MHTTP() = default;

MHTTP::~MHTTP()
{
    // Abort comes first so that a Get still waiting returns before the connection goes.
    Abort();
    Disconnect();
}

void MHTTP::Abort()
{
    // The lock is taken before notifying, so a waiter cannot test aborted_ as false and then miss
    // this wake-up.
    aborted_ = true;
    Cancel();
    std::lock_guard<std::mutex> guard(stateMutex_);
    changed_.notify_all();
}

void MHTTP::AddHeader(const MString &name, const MString &value)
{
    MAutoLock lock(requestLock_);
    http::SetHeader(requestHeaders_, name, value);
}

MString MHTTP::HeaderValue(const MList &lines, const MString &name) { return http::HeaderValue(lines, name); }

int MHTTP::StatusCode() const
{
    std::lock_guard<std::mutex> guard(stateMutex_);
    // 0 until the status line and headers have been read, even when some bytes have arrived.
    return parser_.HeadersReceived() ? parser_.StatusCode() : 0;
}

MList MHTTP::ResponseHeaders() const
{
    std::lock_guard<std::mutex> guard(stateMutex_);
    return parser_.HeaderLines();
}

bool MHTTP::HeadersReceived() const
{
    std::lock_guard<std::mutex> guard(stateMutex_);
    return parser_.HeadersReceived();
}

bool MHTTP::BodyComplete() const
{
    std::lock_guard<std::mutex> guard(stateMutex_);
    return parser_.IsComplete();
}

MString MHTTP::Get(const MString &url, const MString &body)
{
    MAutoLock lock(requestLock_);
    const auto start = Clock::now();
    const auto timeout = std::chrono::seconds(timeoutSeconds_.load());
    // The bound on the whole Get, both attempts included. With 3 s, each connect and each wait
    // gets at most 3 s, and everything ends by 6 s.
    const auto overall = start + 2 * timeout;
    {
        std::lock_guard<std::mutex> guard(stateMutex_);
        // Reset first, so readers of the status and headers no longer see the previous response.
        parser_.Reset();
        requestSent_ = false;
    }

    std::string bodyBytes;
    if (!body.IsEmpty()) {
        bodyBytes = body.ToUtf8();
        bodyBytes.push_back('\0'); // the terminating zero goes too
        // The length counts the zero byte: body "ab" gives Content-Length 3.
        http::SetHeader(requestHeaders_, u"Content-Length", MString(bodyBytes.size()));
    }
    const http::Url target = http::ParseUrl(url);
    if (!target.valid || aborted_) {
        // Headers added with AddHeader are cleared on every path, so they apply to this one Get
        // only.
        requestHeaders_.Clear();
        SetLastError(aborted_ ? "aborted" : "no host in the URL");
        return kConnectionError;
    }
    const MString host(target.host);
    const MString port(static_cast<int>(target.port));
    // These replace any header of the same name that was set with AddHeader.
    http::SetHeader(requestHeaders_, u"Accept", u"*/*");
    http::SetHeader(requestHeaders_, u"Accept-Language", u"ru-RU");
    http::SetHeader(requestHeaders_, u"Accept-Encoding", u"identity, chunked");
    http::SetHeader(requestHeaders_, u"User-Agent", kUserAgent);
    http::SetHeader(requestHeaders_, u"Connection", u"Keep-Alive");
    http::SetHeader(requestHeaders_, u"Host", host);
    // A GET without a body announces Content-Length 0.
    if (!http::HasHeader(requestHeaders_, u"Content-Length"))
        http::SetHeader(requestHeaders_, u"Content-Length", u"0");
    const std::string request = http::BuildGetRequest(target.path, requestHeaders_) + bodyBytes;
    requestHeaders_.Clear();

    // A kept connection may have been closed by the server just before we used it: then, and only
    // then, the request is repeated once on a new connection.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The connection is reused only while it is up and was made to the same host and port
        // text.
        const bool reuse = IsConnected() && host == host_ && port == port_;
        if (!reuse) {
            // The connect gets the time-out, cut to what is left of the overall deadline.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::min(Clock::now() + timeout, overall) - Clock::now());
            if (left.count() <= 0) {
                SetLastError("timed out");
                return MString();
            }
            SetConnectTimeout(static_cast<int>(std::min<long long>(left.count(), INT_MAX)));
            if (Connect(host, port) != 0) {
                // Clearing the remembered host forces the next Get to connect anew.
                host_ = port_ = MString();
                return kConnectionError;
            }
            host_ = host;
            port_ = port;
        }
        QueueRequest(request);
        // The response deadline counts from the send and is capped by the overall deadline.
        const Outcome outcome = WaitForResponse(std::min(Clock::now() + timeout, overall));

        bool keep = false;
        MString result;
        size_t received = 0;
        {
            std::lock_guard<std::mutex> guard(stateMutex_);
            // Read under the lock because the worker adds to it.
            received = receivedBytes_;
            if (outcome == Outcome::Complete) {
                result = MString::FromUtf8(parser_.Body());
                keep = parser_.KeepAlive();
            } else if (outcome == Outcome::Failed) {
                SetLastError("bad response: " + parser_.Error());
            }
        }
        if (outcome == Outcome::Complete) {
            if (!keep)
                Disconnect();
            return result;
        }
        // Whatever is left of this response must not be read as the start of the next one.
        Disconnect();
        // The only retry: a reused connection that closed before a single byte came back, as when
        // the server had dropped an idle kept connection. After the Disconnect above the next
        // attempt always connects anew, so this can happen only once.
        if (outcome == Outcome::Closed && reuse && received == 0)
            continue;
        if (outcome == Outcome::Closed)
            SetLastError("the server closed the connection");
        else if (outcome == Outcome::TimedOut)
            SetLastError("no complete response in time");
        else if (outcome == Outcome::Aborted)
            SetLastError("aborted");
        return MString();
    }
    return MString();
}

void MHTTP::QueueRequest(const std::string &bytes)
{
    std::lock_guard<std::mutex> guard(stateMutex_);
    // All shared state is reset in one step under the worker's lock, so the worker sees either the
    // old request or the new one.
    parser_.Reset();
    closed_ = false;
    receivedBytes_ = 0;
    sendQueue_.Clear();
    if (sendQueue_.Push(bytes.data(), static_cast<int64_t>(bytes.size()), true) < 0) {
        // Cannot happen for a request of ours; treated like a dead connection.
        closed_ = true;
        return;
    }
    requestSent_ = true;
}

MHTTP::Outcome MHTTP::WaitForResponse(Clock::time_point deadline)
{
    std::unique_lock<std::mutex> guard(stateMutex_);
    for (;;) {
        // Completion is tested first, so a body that completes at the close counts as complete.
        if (parser_.IsComplete())
            return Outcome::Complete;
        // Only the close callback counts: the socket reads as disconnected a moment before the
        // parser has been told, and a body that runs to the close is complete only then.
        if (closed_)
            return Outcome::Closed;
        if (parser_.IsFailed())
            return Outcome::Failed;
        if (aborted_)
            return Outcome::Aborted;
        const auto now = Clock::now();
        if (now >= deadline)
            return Outcome::TimedOut;
        // Wakes at least every kWaitSlice to test the flags and the deadline again, even if no
        // notify comes.
        changed_.wait_until(guard, std::min(deadline, now + kWaitSlice));
    }
}

size_t MHTTP::OnSend(size_t maxBytes, uint8_t *buffer)
{
    // Runs on the worker thread; a result of zero or less becomes nothing to send.
    const int64_t taken = sendQueue_.Pop(buffer, static_cast<int64_t>(maxBytes), true);
    return taken > 0 ? static_cast<size_t>(taken) : 0;
}

void MHTTP::OnReceive(size_t bytes, const uint8_t *data)
{
    std::lock_guard<std::mutex> guard(stateMutex_);
    if (!requestSent_)
        return; // nothing was asked for
    // Counted before parsing, so Get's retry test also sees bytes the parser rejects.
    receivedBytes_ += bytes;
    parser_.Feed(data, bytes);
    changed_.notify_all();
}

void MHTTP::OnClosed()
{
    std::lock_guard<std::mutex> guard(stateMutex_);
    closed_ = true;
    // The close lets the parser finish a body that runs to the close; when no request was sent,
    // the parser is left alone.
    if (requestSent_)
        parser_.Closed();
    changed_.notify_all();
}
