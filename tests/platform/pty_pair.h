#pragma once
// A pseudo-terminal for serial tests: the test holds the master end, the code under test opens the
// slave path like a serial device.

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

class PtyPair {
public:
    PtyPair()
    {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        char name[128] = {};
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0 ||
            ptsname_r(master_, name, sizeof name) != 0) {
            CloseMaster();
            return;
        }
        slavePath_ = name;
        // Keep one slave descriptor open ourselves, raw: the terminal then keeps its settings and
        // does not hang up between the opens and closes of the code under test.
        holder_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios t{};
        if (holder_ >= 0 && tcgetattr(holder_, &t) == 0) {
            cfmakeraw(&t);
            tcsetattr(holder_, TCSANOW, &t);
        }
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    }
    ~PtyPair()
    {
        if (holder_ >= 0)
            close(holder_);
        CloseMaster();
    }
    PtyPair(const PtyPair &) = delete;
    PtyPair &operator=(const PtyPair &) = delete;

    bool Ready() const { return master_ >= 0 && holder_ >= 0; }
    const std::string &SlavePath() const { return slavePath_; }
    int Master() const { return master_; }
    int Holder() const { return holder_; }

    // The attachment side goes away: master and our slave descriptor close.
    void Hangup()
    {
        if (holder_ >= 0)
            close(holder_);
        holder_ = -1;
        CloseMaster();
    }

    bool Send(const std::vector<std::uint8_t> &bytes, std::chrono::milliseconds timeout = std::chrono::seconds(30))
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                return false;
            if (!WaitFor(POLLOUT, deadline))
                return false;
        }
        return true;
    }

    // Reads until `count` bytes have come or the timeout passed.
    std::vector<std::uint8_t> Receive(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(30))
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        std::vector<std::uint8_t> bytes;
        std::uint8_t buffer[4096];
        while (bytes.size() < count) {
            const ssize_t n = read(master_, buffer, std::min(sizeof buffer, count - bytes.size()));
            if (n > 0) {
                bytes.insert(bytes.end(), buffer, buffer + n);
                continue;
            }
            if (n == 0 || (errno != EAGAIN && errno != EINTR))
                break;
            if (!WaitFor(POLLIN, deadline))
                break;
        }
        return bytes;
    }

private:
    void CloseMaster()
    {
        if (master_ >= 0)
            close(master_);
        master_ = -1;
    }

    bool WaitFor(short events, std::chrono::steady_clock::time_point deadline)
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return false;
        pollfd p{master_, events, 0};
        return poll(&p, 1, static_cast<int>(left)) > 0;
    }

    int master_ = -1;
    int holder_ = -1;
    std::string slavePath_;
};
