/*
 * Runs one TCP connection on a worker thread that calls the three virtual hooks. Connect takes
 * connectLock_, stops any earlier worker, connects before a deadline taken from connectTimeoutMs_,
 * stores the peer address and starts Work. Work moves bytes from OnSend into sendBuffer_, waits at
 * most kWorkerWaitMs on the socket, passes reads to OnReceive and writes what is left. When
 * shuttingDown_ is set or an error occurs, Work shuts the socket down, closes it, clears
 * connected_ and calls OnClosed. StopWorker sets shuttingDown_ and joins the worker before the
 * socket is closed, so no two threads ever use socket_. The peer address and last error are kept
 * under infoMutex_.
 */
#include "update/tcp_winsock.h"

#include <chrono>
#include <cstring>
#include <system_error>

namespace {
// The worker's longest wait: how soon it sees a stop request or new bytes to send.
constexpr int kWorkerWaitMs = 10;
// Reads in one pass before the worker looks at its stop flag again, so that a peer that never stops
// sending cannot keep it from stopping.
constexpr int kReadsPerPass = 16;
} // namespace

TCPWinSock::TCPWinSock() : receiveBuffer_(kBufferSize), sendBuffer_(kBufferSize) {}

TCPWinSock::~TCPWinSock()
{
    // Cancel comes first because it sets the flag that Connect hands to TcpSocket::Connect, before
    // Disconnect waits on connectLock_.
    Cancel();
    Disconnect();
}

int TCPWinSock::Connect(const MString &host, const MString &port)
{
    MAutoLock lock(connectLock_);
    // The old worker is joined and its socket closed before socket_ is replaced, so no running
    // thread sees the move.
    StopWorker();
    if (IsCancelled()) {
        SetLastError("cancelled");
        return 1;
    }
    const uint16_t portNumber = tcp::ParsePort(port.ToUtf8());
    if (host.IsEmpty() || portNumber == 0) {
        SetLastError("no host or no valid port");
        return 1;
    }
    // With the default timeout the deadline is now + 10000 ms.
    const auto deadline = tcp::Clock::now() + std::chrono::milliseconds(connectTimeoutMs_.load());
    std::string error;
    tcp::TcpSocket socket = tcp::TcpSocket::Connect(host.ToUtf8(), portNumber, deadline, &cancelled_, &error);
    if (!socket.IsOpen()) {
        SetLastError(error);
        return 1;
    }
    // socket_ is assigned only on success; on any earlier return it stays closed from StopWorker.
    socket_ = std::move(socket);
    {
        std::lock_guard<std::mutex> guard(infoMutex_);
        peer_ = MString(socket_.PeerAddress());
    }
    // This must come before the thread starts, or the new worker would see the flag left by the
    // last StopWorker and exit at once.
    shuttingDown_ = false;
    // Set before the thread starts, so a worker that ends quickly clears it afterwards and is not
    // overwritten.
    connected_ = true;
    try {
        worker_ = std::thread(&TCPWinSock::Work, this);
    } catch (const std::system_error &e) {
        connected_ = false;
        socket_.Close();
        SetLastError(std::string("cannot start the connection thread: ") + e.what());
        return 1;
    }
    return 0;
}

void TCPWinSock::Disconnect()
{
    MAutoLock lock(connectLock_);
    StopWorker();
}

void TCPWinSock::Cancel() { cancelled_ = true; }

void TCPWinSock::StopWorker()
{
    // shuttingDown_ stays true after the join until the next Connect resets it. With no worker,
    // this only closes the socket.
    if (worker_.joinable()) {
        shuttingDown_ = true;
        worker_.join();
    }
    socket_.Close();
    connected_ = false;
}

MString TCPWinSock::PeerAddress() const
{
    std::lock_guard<std::mutex> guard(infoMutex_);
    return peer_;
}

std::string TCPWinSock::LastError() const
{
    std::lock_guard<std::mutex> guard(infoMutex_);
    return lastError_;
}

void TCPWinSock::SetLastError(const std::string &text)
{
    std::lock_guard<std::mutex> guard(infoMutex_);
    lastError_ = text;
}

// The default hooks send nothing, drop what arrives and ignore the close.
size_t TCPWinSock::OnSend(size_t, uint8_t *) { return 0; }

void TCPWinSock::OnReceive(size_t, const uint8_t *) {}

void TCPWinSock::OnClosed() {}

void TCPWinSock::Work()
{
    // [sendFrom, sendTo) is the part of sendBuffer_ not yet sent. OnSend is asked again only when
    // that range is empty, so a partial send keeps its order.
    size_t sendFrom = 0, sendTo = 0;
    bool peerClosed = false;
    bool failed = false;
    while (!shuttingDown_ && !failed) {
        if (sendFrom == sendTo) {
            sendFrom = 0;
            sendTo = OnSend(sendBuffer_.size(), sendBuffer_.data());
            // A hook that reports 70000 bytes is cut to the 65000-byte buffer.
            if (sendTo > sendBuffer_.size())
                sendTo = sendBuffer_.size();
        }
        const bool wantWrite = sendFrom < sendTo;
        bool readable = false, writable = false;
        socket_.Wait(kWorkerWaitMs, wantWrite, readable, writable);

        // At most 16 reads per wake-up.
        for (int pass = 0; readable && !failed && pass < kReadsPerPass && !shuttingDown_; ++pass) {
            const tcp::IoResult r = socket_.Receive(receiveBuffer_.data(), receiveBuffer_.size());
            if (r.kind == tcp::IoResult::Data) {
                OnReceive(r.bytes, receiveBuffer_.data());
                if (socket_.Pending() == 0)
                    break;
            } else if (r.kind == tcp::IoResult::WouldBlock) {
                break;
            } else {
                // An orderly close by the peer ends the loop without setting an error.
                peerClosed = r.kind == tcp::IoResult::Closed;
                if (!peerClosed)
                    SetLastError(std::string("receive failed: ") + std::strerror(r.error));
                failed = true;
            }
        }
        if (!failed && writable && wantWrite) {
            const tcp::IoResult r = socket_.Send(sendBuffer_.data() + sendFrom, sendTo - sendFrom);
            if (r.kind == tcp::IoResult::Data) {
                // After a partial send the rest goes out on a later pass.
                sendFrom += r.bytes;
            } else if (r.kind != tcp::IoResult::WouldBlock) {
                SetLastError(std::string("send failed: ") + std::strerror(r.error));
                failed = true;
            }
        }
    }
    // Shutdown is skipped when the peer has already closed.
    if (!peerClosed)
        socket_.Shutdown();
    socket_.Close();
    connected_ = false;
    OnClosed();
}
