#pragma once
// A TCP client socket over POSIX calls: name resolution, a connect bounded in time, and non-blocking
// send and receive. The HTTP client's worker thread drives it; nothing here ever waits longer than
// the caller allows.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>

namespace tcp {

using Clock = std::chrono::steady_clock;

// Outcome of one send or receive call.
struct IoResult {
    enum Kind { Data, WouldBlock, Closed, Failed };
    Kind kind = Failed;
    size_t bytes = 0; // for Data
    int error = 0;    // errno for Failed
};

class TcpSocket {
public:
    TcpSocket() = default;
    explicit TcpSocket(int fd) : fd_(fd) {}
    ~TcpSocket() { Close(); }
    TcpSocket(TcpSocket &&other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    TcpSocket &operator=(TcpSocket &&other) noexcept;
    TcpSocket(const TcpSocket &) = delete;
    TcpSocket &operator=(const TcpSocket &) = delete;

    // Resolves host (IPv4) and connects to each of its addresses in turn until one answers, the
    // deadline passes or *stop becomes true. The socket comes back non-blocking; on failure it is
    // closed and *error (when given) says why.
    static TcpSocket Connect(const std::string &host, uint16_t port, Clock::time_point deadline,
                             const std::atomic<bool> *stop = nullptr, std::string *error = nullptr);

    bool IsOpen() const { return fd_ >= 0; }
    int Fd() const { return fd_; }

    // Waits up to timeoutMs for the socket to become readable (or closed by the peer) and, when
    // wantWrite, writable. True when something is ready; `readable`/`writable` say what.
    bool Wait(int timeoutMs, bool wantWrite, bool &readable, bool &writable) const;

    IoResult Send(const void *data, size_t length) const;
    IoResult Receive(void *buffer, size_t capacity) const;
    // Bytes the system holds ready to read (0 when unknown).
    size_t Pending() const;

    // "address:port" of the peer, empty when not connected.
    std::string PeerAddress() const;

    void Shutdown() const;
    void Close();

private:
    int fd_ = -1;
};

// Parses a decimal port "1".."65535"; 0 when the text is not one.
uint16_t ParsePort(const std::string &text);

} // namespace tcp
