#pragma once
// TCPWinSock: one TCP connection and the worker thread that serves it. The worker waits for the
// socket, hands what arrives to OnReceive, sends what OnSend gives it and calls OnClosed when the
// connection ends. Subclasses fill in the three operations.
//
// The worker owns the socket while it runs; Connect and Disconnect stop and join it before they
// touch the socket, so the two never use it at once. Every wait of the worker is short, so joining
// is quick. Every class derived from it must call Disconnect() in its own destructor, so that the
// worker is gone before that part of the object is.

#include "foundation/mlock.h"
#include "foundation/mstring.h"
#include "platform/tcp_socket.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TCPWinSock {
public:
    static constexpr int kDefaultConnectTimeoutMs = 10'000;
    static constexpr size_t kBufferSize = 65'000;

    TCPWinSock();
    virtual ~TCPWinSock();
    TCPWinSock(const TCPWinSock &) = delete;
    TCPWinSock &operator=(const TCPWinSock &) = delete;

    // Closes any previous connection, then connects. 0 on success, 1 on failure (LastError says why).
    int Connect(const MString &host, const MString &port);
    bool IsConnected() const { return connected_.load(std::memory_order_acquire); }
    void Disconnect();

    // Makes a connect in progress, and every later one, give up at once: for an owner going away.
    void Cancel();
    bool IsCancelled() const { return cancelled_.load(std::memory_order_acquire); }

    void SetConnectTimeout(int milliseconds) { connectTimeoutMs_ = milliseconds; }
    int ConnectTimeout() const { return connectTimeoutMs_; }

    MString PeerAddress() const;
    std::string LastError() const;

protected:
    // Fills buffer with up to maxBytes to send; returns how many (0: nothing now). Worker thread.
    virtual size_t OnSend(size_t maxBytes, uint8_t *buffer);
    // Bytes that arrived. Worker thread.
    virtual void OnReceive(size_t bytes, const uint8_t *data);
    // The connection ended (the peer closed, an error, or Disconnect). Worker thread.
    virtual void OnClosed();

    void SetLastError(const std::string &text);

private:
    void Work();
    void StopWorker();

    MCriticalSection connectLock_;
    tcp::TcpSocket socket_;
    std::thread worker_;
    std::atomic<bool> shuttingDown_{false};
    std::atomic<bool> connected_{false};
    std::atomic<bool> cancelled_{false};
    std::atomic<int> connectTimeoutMs_{kDefaultConnectTimeoutMs};

    mutable std::mutex infoMutex_;
    MString peer_;
    std::string lastError_;

    std::vector<uint8_t> receiveBuffer_;
    std::vector<uint8_t> sendBuffer_;
};
