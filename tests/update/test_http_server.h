/*
 * Runs one test server per instance: the constructor binds a loopback listener on a kernel-chosen
 * port and starts an acceptor thread, which hands each accepted socket to a new worker thread that
 * runs the handler on a Conn. Conn keeps unread bytes in its own buffer, so a request head and the
 * body after it can be read in two calls. Every request head read is appended to the server's
 * shared list under the mutex, for the test to inspect afterwards. Stop, also run by the
 * destructor, sets the stopping flag that every Conn wait checks, then joins the acceptor and all
 * workers. OkResponse builds the common 200 reply.
 */
#pragma once
// A small HTTP server on 127.0.0.1 for the client's tests, written on plain POSIX calls so that it
// shares nothing with the code under test. Each accepted connection runs the test's handler on its
// own thread; every wait inside is bounded and ends when the server stops.

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

class TestHttpServer {
public:
    // One accepted connection as the handler sees it.
    class Conn {
    public:
        Conn(int fd, TestHttpServer &server) : fd_(fd), server_(server) {}

        // The next request's head (up to the blank line, which is not included), or empty when
        // the client closed, the server stops or nothing complete came within the wait.
        std::string ReadRequest(int waitMs = 20000)
        {
            // The deadline covers the whole call, not each recv, so a client that trickles bytes
            // still ends it within waitMs.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
            for (;;) {
                // Bytes after the blank line stay in pending_ for ReadBytes or the next
                // ReadRequest: with "GET / HTTP/1.1\r\nHost: a\r\n\r\nabc" buffered, the head is
                // "GET / HTTP/1.1\r\nHost: a" and "abc" remains.
                const size_t end = pending_.find("\r\n\r\n");
                if (end != std::string::npos) {
                    std::string head = pending_.substr(0, end);
                    pending_.erase(0, end + 4);
                    // Only complete heads are recorded, so Requests() never holds a partial one.
                    server_.Record(head);
                    return head;
                }
                if (!WaitReadable(deadline))
                    return std::string();
                char buffer[4096];
                const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
                // Zero means the client closed and a negative value is an error; either way the
                // partial head is dropped.
                if (n <= 0)
                    return std::string();
                pending_.append(buffer, static_cast<size_t>(n));
            }
        }
        // Exactly n bytes following the request head (its body), or fewer when they did not come.
        std::string ReadBytes(size_t n, int waitMs = 20000)
        {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
            // Reads until n bytes are buffered, the deadline passes, the server stops or the peer
            // closes; anything beyond n stays buffered for the next request.
            while (pending_.size() < n && WaitReadable(deadline)) {
                char buffer[4096];
                const ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
                if (got <= 0)
                    break;
                pending_.append(buffer, static_cast<size_t>(got));
            }
            std::string out = pending_.substr(0, n);
            pending_.erase(0, out.size());
            return out;
        }
        bool Send(const std::string &bytes)
        {
            size_t done = 0;
            while (done < bytes.size()) {
                // Send has no deadline of its own; it ends only when everything is written, the
                // socket fails or the server stops.
                if (server_.Stopping())
                    return false;
                pollfd p{fd_, POLLOUT, 0};
                // Waiting in 100 ms steps lets a blocked send notice Stop instead of hanging on a
                // peer that stopped reading.
                if (poll(&p, 1, 100) <= 0)
                    continue;
                // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a
                // SIGPIPE that would end the test process.
                const ssize_t n = send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
                if (n <= 0)
                    return false;
                done += static_cast<size_t>(n);
            }
            return true;
        }
        // Sleeps, cut short when the server stops.
        void Pause(int ms)
        {
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
            while (!server_.Stopping() && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Holds the connection open without answering until the client closes or the server stops.
        void HoldOpen(int maxMs = 60000)
        {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMs);
            char buffer[4096];
            while (WaitReadable(deadline)) {
                // Whatever the client sends is read and thrown away; a zero or negative recv means
                // it closed and ends the hold.
                if (recv(fd_, buffer, sizeof buffer, 0) <= 0)
                    return;
            }
        }
        bool Stopping() const { return server_.Stopping(); }

    private:
        // Polls in 50 ms steps so Stop is noticed quickly. It returns true on any poll event,
        // including hang-up or error, and the caller's recv then returns zero or less and ends the
        // read.
        bool WaitReadable(std::chrono::steady_clock::time_point deadline)
        {
            while (!server_.Stopping() && std::chrono::steady_clock::now() < deadline) {
                pollfd p{fd_, POLLIN, 0};
                if (poll(&p, 1, 50) > 0)
                    return true;
            }
            return false;
        }

        int fd_;
        TestHttpServer &server_;
        std::string pending_;
    };

    using Handler = std::function<void(Conn &)>;

    // A bind or listen failure leaves listener_ at -1 and port_ at 0 with no acceptor thread;
    // tests check IsListening.
    explicit TestHttpServer(Handler handler) : handler_(std::move(handler))
    {
        // SOCK_CLOEXEC keeps the listener out of programs started by exec, such as a command run
        // through popen.
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int yes = 1;
        setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the kernel pick a free port; getsockname below reads which one it chose.
        address.sin_port = 0;
        if (bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            listen(listener_, 16) != 0) {
            close(listener_);
            listener_ = -1;
            return;
        }
        socklen_t length = sizeof address;
        getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length);
        port_ = ntohs(address.sin_port);
        acceptor_ = std::thread([this] { AcceptLoop(); });
    }

    ~TestHttpServer() { Stop(); }

    void Stop()
    {
        // The acceptor is joined before the worker list is taken, so no new worker can be added
        // after the swap and missed by the joins.
        stopping_ = true;
        if (acceptor_.joinable())
            acceptor_.join();
        std::vector<std::thread> workers;
        {
            std::lock_guard<std::mutex> guard(mutex_);
            // Joining outside the lock matters: a worker that reaches Record would block on the
            // mutex while Stop waits for it.
            workers.swap(workers_);
        }
        // Each worker ends because every Conn wait returns once stopping_ is set; a handler that
        // waits by other means would keep Stop waiting.
        for (auto &w : workers)
            w.join();
        if (listener_ >= 0)
            close(listener_);
        listener_ = -1;
    }

    bool IsListening() const { return listener_ >= 0; }
    uint16_t Port() const { return port_; }
    std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
    // The count grows for every accepted socket, including those closed at once for exceeding
    // kMaxConnections.
    int Connections() const { return connections_.load(); }
    std::vector<std::string> Requests() const
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return requests_;
    }
    bool Stopping() const { return stopping_.load(); }

    // Public so that Conn can call it from worker threads; the mutex is shared with workers_.
    void Record(const std::string &head)
    {
        std::lock_guard<std::mutex> guard(mutex_);
        requests_.push_back(head);
    }

private:
    static constexpr int kMaxConnections = 32;

    void AcceptLoop()
    {
        while (!stopping_) {
            pollfd p{listener_, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0)
                continue;
            const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            // The counter is never decremented, so the limit is on connections over the server's
            // lifetime, not connections open at once.
            if (++connections_ > kMaxConnections) {
                close(fd);
                continue;
            }
            std::lock_guard<std::mutex> guard(mutex_);
            workers_.emplace_back([this, fd] {
                Conn conn(fd, *this);
                handler_(conn);
                // The worker, not the handler, owns the socket: after the handler returns it is
                // shut down and closed.
                shutdown(fd, SHUT_RDWR);
                close(fd);
            });
        }
    }

    Handler handler_;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> connections_{0};
    std::thread acceptor_;
    mutable std::mutex mutex_;
    std::vector<std::thread> workers_;
    std::vector<std::string> requests_;
};

// The usual answer: status 200 with a Content-Length body.
inline std::string OkResponse(const std::string &body, const std::string &extraHeaders = std::string())
{
    return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n" + extraHeaders +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}
