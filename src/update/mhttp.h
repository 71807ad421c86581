#pragma once
// MHTTP: a small HTTP/1.1 client. Get builds the request, sends it over the connection (kept open
// for the next request to the same host and port), and waits, bounded in time, while the worker
// thread reads the response.
//
// Time: the connect may take up to the time-out, the response must be complete within the time-out
// after the request went out, and a whole Get never takes longer than twice the time-out, whatever
// the server does (silence, a trickle, or endless bytes).

#include "foundation/mlock.h"
#include "foundation/mqueue.h"
#include "foundation/mstring.h"
#include "update/http_response.h"
#include "update/tcp_winsock.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

class MHTTP : public TCPWinSock {
public:
    static constexpr int kDefaultTimeoutSeconds = 10;
    static constexpr const char16_t *kConnectionError = u"Connection Error";
    static constexpr const char16_t *kUserAgent = u"Corvanta HTTP client";

    MHTTP();
    ~MHTTP() override;

    // The response body decoded from UTF-8; empty when no complete response came in time;
    // "Connection Error" when no connection could be made (or the URL names none). A non-empty body
    // is sent after the headers, with a terminating zero byte.
    MString Get(const MString &url, const MString &body = MString());

    // Sets a request header for the next Get (see http::SetHeader).
    void AddHeader(const MString &name, const MString &value);
    static MString HeaderValue(const MList &lines, const MString &name);

    void SetTimeout(int seconds) { timeoutSeconds_ = seconds < 1 ? 1 : seconds; }
    int Timeout() const { return timeoutSeconds_; }

    // Makes a Get in progress, and every later one, end at once: for an owner going away.
    void Abort();

    // Of the last response.
    int StatusCode() const;
    MList ResponseHeaders() const;
    bool HeadersReceived() const;
    bool BodyComplete() const;

protected:
    size_t OnSend(size_t maxBytes, uint8_t *buffer) override;
    void OnReceive(size_t bytes, const uint8_t *data) override;
    void OnClosed() override;

private:
    using Clock = std::chrono::steady_clock;
    enum class Outcome { Complete, Closed, Failed, TimedOut, Aborted };

    void QueueRequest(const std::string &bytes);
    Outcome WaitForResponse(Clock::time_point deadline);

    MCriticalSection requestLock_; // one Get at a time
    MList requestHeaders_;         // under requestLock_
    MString host_, port_;          // of the current connection, under requestLock_

    MQueue sendQueue_;
    mutable std::mutex stateMutex_; // the fields below, shared with the worker
    std::condition_variable changed_;
    http::ResponseParser parser_;
    bool requestSent_ = false;
    bool closed_ = false;
    size_t receivedBytes_ = 0;

    std::atomic<int> timeoutSeconds_{kDefaultTimeoutSeconds};
    std::atomic<bool> aborted_{false};
};
