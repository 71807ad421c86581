/*
 * Opens TCP connections over IPv4 and wraps the connected socket for non-blocking use. Connect
 * resolves the host with Resolve, which runs getaddrinfo on a detached thread, then tries the
 * addresses with ConnectOne in turn; each step shares one deadline and stop flag. Waits are cut
 * into kSliceMs slices so a raised stop flag is noticed between slices. Send and Receive do not
 * wait and report data, would-block, close or an errno in IoResult, and Wait polls for readiness.
 * The object owns its descriptor: move assignment closes the old one and takes the other's.
 */
#include "platform/tcp_socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tcp {

namespace {

// How often a wait looks at the stop flag.
constexpr int kSliceMs = 50;
// More addresses than this for one name are not tried.
constexpr size_t kMaxAddresses = 16;

// Returns at most one slice so callers recheck the stop flag between polls; e.g. 120 ms left gives
// 50, 30 left gives 30, past the deadline 0.
int RemainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0)
        return 0;
    return left > kSliceMs ? kSliceMs : static_cast<int>(left);
}

// A null flag never signals a stop.
bool Stopped(const std::atomic<bool> *stop) { return stop && stop->load(std::memory_order_acquire); }

void SetError(std::string *error, const std::string &text)
{
    if (error)
        *error = text;
}

// The system resolver can take far longer than any time-out of ours, so a name is resolved on a
// helper thread. When the caller gives up, the helper is left to finish on its own; it owns its
// share of the result, so nothing it touches goes away under it.
struct Lookup {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    int status = 0;
    std::vector<in_addr> addresses;
};

bool Resolve(const std::string &host, Clock::time_point deadline, const std::atomic<bool> *stop,
             std::vector<in_addr> &addresses, std::string *error)
{
    in_addr numeric{};
    // A dotted numeric address skips the lookup and its thread altogether.
    if (inet_pton(AF_INET, host.c_str(), &numeric) == 1) {
        addresses.assign(1, numeric);
        return true;
    }
    // Shared by this function and the helper, so the Lookup lives until whichever of them finishes
    // last.
    auto lookup = std::make_shared<Lookup>();
    try {
        // host is captured by value because the caller's string may be gone before the helper
        // ends.
        std::thread([lookup, host] {
            addrinfo hints{};
            hints.ai_family = AF_INET;
            hints.ai_socktype = SOCK_STREAM;
            hints.ai_protocol = IPPROTO_TCP;
            addrinfo *list = nullptr;
            const int status = getaddrinfo(host.c_str(), nullptr, &hints, &list);
            std::vector<in_addr> found;
            // Keeps up to kMaxAddresses IPv4 results in the resolver's order.
            for (addrinfo *a = list; status == 0 && a && found.size() < kMaxAddresses; a = a->ai_next) {
                if (a->ai_family == AF_INET && a->ai_addr && a->ai_addrlen >= sizeof(sockaddr_in))
                    found.push_back(reinterpret_cast<const sockaddr_in *>(a->ai_addr)->sin_addr);
            }
            if (list)
                freeaddrinfo(list);
            // Results are published under the mutex, so a waiter that sees `finished` set also
            // sees the status and addresses.
            std::lock_guard<std::mutex> guard(lookup->mutex);
            lookup->status = status;
            lookup->addresses = std::move(found);
            lookup->finished = true;
            lookup->done.notify_all();
        }).detach();
    } catch (const std::system_error &) {
        SetError(error, "cannot start the name lookup");
        return false;
    }
    std::unique_lock<std::mutex> guard(lookup->mutex);
    // Waits in slices so the stop flag and deadline are checked at least every kSliceMs; a
    // timed-out caller simply returns, and the helper later writes into the Lookup it still
    // co-owns.
    while (!lookup->finished) {
        if (Stopped(stop) || Clock::now() >= deadline) {
            SetError(error, "name lookup of " + host + " timed out");
            return false;
        }
        lookup->done.wait_for(guard, std::chrono::milliseconds(kSliceMs));
    }
    // Status 0 with no address gets its own text, since gai_strerror(0) has no error to describe.
    if (lookup->status != 0 || lookup->addresses.empty()) {
        SetError(error, "cannot resolve " + host + ": " +
                            (lookup->status ? gai_strerror(lookup->status) : "no IPv4 address"));
        return false;
    }
    addresses = lookup->addresses;
    return true;
}

// One non-blocking connect; -1 with *error set on failure.
int ConnectOne(const in_addr &address, uint16_t port, Clock::time_point deadline, const std::atomic<bool> *stop,
               std::string *error)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) {
        SetError(error, std::string("socket: ") + std::strerror(errno));
        return -1;
    }
    // Closing drops the connection at once instead of lingering in the background.
    linger off{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &off, sizeof off);

    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr = address;
    if (connect(fd, reinterpret_cast<const sockaddr *>(&to), sizeof to) == 0)
        return fd;
    // EINTR is handled like EINPROGRESS: the connect goes on, and its outcome comes through poll
    // and SO_ERROR.
    if (errno != EINPROGRESS && errno != EINTR) {
        SetError(error, std::string("connect: ") + std::strerror(errno));
        close(fd);
        return -1;
    }
    for (;;) {
        if (Stopped(stop)) {
            SetError(error, "connect cancelled");
            break;
        }
        const int slice = RemainingMs(deadline);
        if (slice == 0) {
            SetError(error, "connect timed out");
            break;
        }
        pollfd p{fd, POLLOUT, 0};
        const int n = poll(&p, 1, slice);
        // An interrupted poll goes round again, checking stop flag and deadline first.
        if (n < 0 && errno != EINTR) {
            SetError(error, std::string("poll: ") + std::strerror(errno));
            break;
        }
        // Writable means the connect finished; SO_ERROR tells whether it succeeded.
        if (n > 0) {
            int status = 0;
            socklen_t length = sizeof status;
            if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &status, &length) != 0)
                status = errno;
            if (status == 0)
                return fd;
            SetError(error, std::string("connect: ") + std::strerror(status));
            break;
        }
    }
    close(fd);
    return -1;
}

} // namespace

TcpSocket &TcpSocket::operator=(TcpSocket &&other) noexcept
{
    // Guards self-move, which would otherwise close the descriptor it is about to keep.
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

TcpSocket TcpSocket::Connect(const std::string &host, uint16_t port, Clock::time_point deadline,
                             const std::atomic<bool> *stop, std::string *error)
{
    // Port 0 counts as no port, matching ParsePort's failure value.
    if (host.empty() || port == 0) {
        SetError(error, "no host or port");
        return TcpSocket();
    }
    std::vector<in_addr> addresses;
    if (!Resolve(host, deadline, stop, addresses, error))
        return TcpSocket();
    // Each failed address overwrites *error, so after the loop it holds the last address's reason;
    // trying stops early when stopped or out of time.
    for (const in_addr &address : addresses) {
        const int fd = ConnectOne(address, port, deadline, stop, error);
        if (fd >= 0)
            return TcpSocket(fd);
        if (Stopped(stop) || Clock::now() >= deadline)
            break;
    }
    return TcpSocket();
}

bool TcpSocket::Wait(int timeoutMs, bool wantWrite, bool &readable, bool &writable) const
{
    readable = writable = false;
    if (fd_ < 0)
        return false;
    pollfd p{fd_, static_cast<short>(POLLIN | (wantWrite ? POLLOUT : 0)), 0};
    // A negative timeout polls without waiting rather than blocking.
    const int n = poll(&p, 1, timeoutMs < 0 ? 0 : timeoutMs);
    // A timeout or a poll failure gives false with both flags cleared.
    if (n <= 0)
        return false;
    // A hang-up or error shows as readable: the next Receive reports it.
    readable = (p.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0;
    writable = (p.revents & POLLOUT) != 0;
    return readable || writable;
}

IoResult TcpSocket::Send(const void *data, size_t length) const
{
    IoResult r;
    if (fd_ < 0)
        return r;
    // MSG_NOSIGNAL turns a send to a closed peer into EPIPE instead of SIGPIPE; the count may be
    // less than length.
    const ssize_t n = send(fd_, data, length, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n >= 0) {
        r.kind = IoResult::Data;
        r.bytes = static_cast<size_t>(n);
    } else if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ENOBUFS) {
        // ENOBUFS is grouped with a full buffer, to be retried later.
        r.kind = IoResult::WouldBlock;
    } else {
        r.error = errno;
    }
    return r;
}

IoResult TcpSocket::Receive(void *buffer, size_t capacity) const
{
    IoResult r;
    if (fd_ < 0)
        return r;
    const ssize_t n = recv(fd_, buffer, capacity, MSG_DONTWAIT);
    if (n > 0) {
        r.kind = IoResult::Data;
        r.bytes = static_cast<size_t>(n);
    } else if (n == 0) {
        // A zero-byte read is the peer's orderly close.
        r.kind = IoResult::Closed;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
        r.kind = IoResult::WouldBlock;
    } else {
        r.error = errno;
    }
    return r;
}

size_t TcpSocket::Pending() const
{
    int count = 0;
    // A closed socket or a failed ioctl reports 0 bytes waiting.
    if (fd_ < 0 || ioctl(fd_, FIONREAD, &count) != 0 || count < 0)
        return 0;
    return static_cast<size_t>(count);
}

std::string TcpSocket::PeerAddress() const
{
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    if (fd_ < 0 || getpeername(fd_, reinterpret_cast<sockaddr *>(&peer), &length) != 0 ||
        peer.sin_family != AF_INET)
        return std::string();
    char text[INET_ADDRSTRLEN] = {};
    if (!inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text))
        return std::string();
    return std::string(text) + ":" + std::to_string(ntohs(peer.sin_port));
}

void TcpSocket::Shutdown() const
{
    // Ends both directions but keeps the descriptor until Close.
    if (fd_ >= 0)
        shutdown(fd_, SHUT_RDWR);
}

void TcpSocket::Close()
{
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
}

uint16_t ParsePort(const std::string &text)
{
    // More than five characters cannot be a port, which also keeps `value` far from overflow;
    // "+80" and " 80" fail, while "080" gives 80.
    if (text.empty() || text.size() > 5)
        return 0;
    unsigned value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return 0;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    // 0 and values above 65535, e.g. "70000", return 0 just like malformed text.
    return value >= 1 && value <= 65535 ? static_cast<uint16_t>(value) : 0;
}

} // namespace tcp
