/*
 * Opens the simulated attachment's terminal in raw, non-blocking mode and waits only through poll
 * with deadlines. send writes until every byte has gone or 10 s pass. readExact gathers a fixed
 * byte count, and readReport decodes a 5-byte little-endian report from it. readUntilQuiet
 * collects whatever arrives until a quiet gap. The frame builders put the code byte first, then
 * the data low byte first.
 */
#include "pty_client.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace simtest {
namespace {
using Clock = std::chrono::steady_clock;

// Clamped at zero, so a passed deadline makes poll return at once rather than a negative timeout
// making it wait without end.
int remainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}
} // namespace

PtyClient::PtyClient(const std::string &path)
{
    // With O_NONBLOCK, read and write return EAGAIN instead of waiting. On failure fd_ stays
    // negative and isOpen reports false.
    fd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0)
        return;
    termios t{};
    if (tcgetattr(fd_, &t) == 0) {
        // Raw mode passes bytes through unchanged, with no echo or line editing.
        cfmakeraw(&t);
        tcsetattr(fd_, TCSANOW, &t);
    }
}

PtyClient::~PtyClient()
{
    if (fd_ >= 0)
        close(fd_);
}

bool PtyClient::send(const std::vector<uint8_t> &bytes)
{
    size_t done = 0;
    const auto deadline = Clock::now() + 10s;
    while (done < bytes.size()) {
        const ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        // EAGAIN, EINTR or a zero-byte write falls through to wait for room.
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        pollfd p{fd_, POLLOUT, 0};
        if (poll(&p, 1, remainingMs(deadline)) <= 0)
            return false;
    }
    return true;
}

PtyClient::Result PtyClient::readExact(uint8_t *buffer, size_t n, std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    size_t got = 0;
    while (got < n) {
        const ssize_t r = read(fd_, buffer + got, n - got);
        if (r > 0) {
            got += static_cast<size_t>(r);
            continue;
        }
        if (r == 0 || (errno != EAGAIN && errno != EINTR))
            return Result::Closed;
        pollfd p{fd_, POLLIN, 0};
        const int ready = poll(&p, 1, remainingMs(deadline));
        if (ready == 0)
            return Result::Timeout;
        // EINTR from poll just loops back to read again.
        if (ready < 0 && errno != EINTR)
            return Result::Closed;
    }
    return Result::Ok;
}

PtyClient::Result PtyClient::readReport(Report &report, std::chrono::milliseconds timeout)
{
    uint8_t b[5];
    const Result r = readExact(b, sizeof b, timeout);
    if (r == Result::Ok)
        report = {b[0], static_cast<uint16_t>(b[1] | b[2] << 8), static_cast<uint16_t>(b[3] | b[4] << 8)};
    return r;
}

std::vector<uint8_t> PtyClient::readUntilQuiet(std::chrono::milliseconds quiet, std::chrono::milliseconds limit,
                                               bool *closed)
{
    std::vector<uint8_t> bytes;
    const auto deadline = Clock::now() + limit;
    uint8_t buffer[4096];
    if (closed)
        *closed = false;
    while (Clock::now() < deadline) {
        pollfd p{fd_, POLLIN, 0};
        // limit is checked only between polls, so the call can overrun it by up to one quiet wait.
        const int ready = poll(&p, 1, static_cast<int>(quiet.count()));
        if (ready == 0)
            break;
        const ssize_t r = read(fd_, buffer, sizeof buffer);
        if (r > 0) {
            bytes.insert(bytes.end(), buffer, buffer + r);
        } else if (r == 0 || (errno != EAGAIN && errno != EINTR)) {
            if (closed)
                *closed = true;
            break;
        }
    }
    return bytes;
}

std::vector<uint8_t> commandFrame(uint8_t code, uint16_t data)
{
    // For example, code 3 with data 0x0102 gives {3, 2, 1, 0, 0}.
    return {code, static_cast<uint8_t>(data & 0xFF), static_cast<uint8_t>(data >> 8), 0, 0};
}

std::vector<uint8_t> legacyFrame(uint8_t code, uint16_t data)
{
    return {code, static_cast<uint8_t>(data & 0xFF), static_cast<uint8_t>(data >> 8)};
}

} // namespace simtest
