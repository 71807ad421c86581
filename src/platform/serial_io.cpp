/*
 * Opens and drives a serial port as a raw, non-blocking terminal. Open opens the path, checks that
 * it is a terminal, asks for exclusive use, applies the settings through Configure and empties the
 * queues. Configure builds the termios with MakeRawTermios and, for a rate without a constant,
 * follows with SetFreeBaudRate. Read and Write try the system call first and wait in poll only on
 * EAGAIN, up to a deadline from the caller's timeout. fd_ is -1 whenever nothing is open, and the
 * I/O and settings methods then return EBADF.
 */
#include "platform/serial_io.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/serial_baud.h"

namespace {

struct BaudConstant {
    int rate;
    speed_t constant;
};

// Rates with their own termios speed constant, matched exactly, so 9601 goes through the free rate
// path.
constexpr BaudConstant kBaudConstants[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
    {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

bool FindBaudConstant(int rate, speed_t &constant)
{
    for (const auto &entry : kBaudConstants) {
        if (entry.rate == rate) {
            constant = entry.constant;
            return true;
        }
    }
    return false;
}

int RemainingMs(std::chrono::steady_clock::time_point deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    // Clamped at 0 so poll returns at once after the deadline instead of waiting forever as it
    // would for -1.
    return left > 0 ? static_cast<int>(left) : 0;
}

} // namespace

bool IsStandardBaudRate(int rate)
{
    speed_t constant;
    return FindBaudConstant(rate, constant);
}

int SerialDevice::Open(const std::string &path, const SerialSettings &settings)
{
    // An earlier port is closed first, so a failed Open leaves the device closed.
    Close();
    if (path.empty())
        return ENOENT;
    // Non-blocking so that a port waiting for a carrier cannot hold up the open; reads and writes
    // wait through poll() with their own timeouts.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno;
    // Stored before the checks so that Close can release it on each failure below.
    fd_ = fd;
    if (!isatty(fd_)) {
        Close();
        return ENOTTY;
    }
    // The result is ignored, so a driver without exclusive mode still opens.
    ioctl(fd_, TIOCEXCL); // keeps other programs out; not every driver supports it
    if (const int error = Configure(settings)) {
        Close();
        return error;
    }
    // Drops bytes that arrived or were queued under the previous settings.
    Purge(true, true);
    return 0;
}

int MakeRawTermios(const SerialSettings &settings, termios &t)
{
    // Rejects what no frame can have, e.g. byteSize 9 or a parity outside None to Space.
    if (settings.baudRate <= 0 || settings.byteSize < 5 || settings.byteSize > 8 || settings.parity < kParityNone ||
        settings.parity > kParitySpace || settings.stopBits < kStopBitsOne || settings.stopBits > kStopBitsTwo)
        return EINVAL;
    cfmakeraw(&t);
    // Clears software flow control and input parity checking on top of what cfmakeraw sets.
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    // CLOCAL ignores modem control lines so the port works without a carrier; CREAD turns the
    // receiver on.
    t.c_cflag |= CLOCAL | CREAD;
    static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
    // byteSize 5 to 8 maps to indexes 0 to 3, e.g. 8 selects CS8.
    t.c_cflag |= kSizes[settings.byteSize - 5];
    switch (settings.parity) {
    case kParityOdd:
        t.c_cflag |= PARENB | PARODD;
        break;
    case kParityEven:
        t.c_cflag |= PARENB;
        break;
    case kParityMark:
        // With CMSPAR the parity bit is fixed: PARODD makes it mark, its absence space.
        t.c_cflag |= PARENB | CMSPAR | PARODD;
        break;
    case kParitySpace:
        t.c_cflag |= PARENB | CMSPAR;
        break;
    default:
        break;
    }
    if (settings.stopBits != kStopBitsOne) // Linux drivers give 1.5 stop bits for CSTOPB with 5 bits
        t.c_cflag |= CSTOPB;
    // With O_NONBLOCK and VMIN 1 an empty read is EAGAIN, so a read of 0 bytes means a hang-up.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    // A rate without a constant leaves the speed in `t` as it was; Configure sets it afterwards.
    speed_t constant = B9600;
    if (FindBaudConstant(settings.baudRate, constant) && cfsetspeed(&t, constant) != 0)
        return EINVAL;
    return 0;
}

int SerialDevice::Configure(const SerialSettings &settings)
{
    if (fd_ < 0)
        return EBADF;
    termios t{};
    if (tcgetattr(fd_, &t) != 0)
        return errno;
    if (const int error = MakeRawTermios(settings, t))
        return error;
    if (tcsetattr(fd_, TCSANOW, &t) != 0)
        return errno;
    // The free rate has to follow tcsetattr, which writes the speed held in `t` and would
    // otherwise undo it.
    if (!IsStandardBaudRate(settings.baudRate))
        return SetFreeBaudRate(fd_, settings.baudRate);
    return 0;
}

void SerialDevice::Close()
{
    if (fd_ >= 0) {
        // A pseudo-terminal keeps its exclusive mark after the last close while its master is
        // open, which would lock every later open by an ordinary user out of it.
        ioctl(fd_, TIOCNXCL);
        ::close(fd_);
        fd_ = -1;
    }
}

SerialIoResult SerialDevice::Read(std::uint8_t *buffer, std::size_t size, int timeoutMs)
{
    if (fd_ < 0)
        return {0, EBADF};
    if (size == 0)
        return {};
    // A zero or negative timeout gives a deadline of now: one read and, when nothing is there, a 0
    // ms poll.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0);
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, size);
        if (n > 0)
            return {static_cast<std::size_t>(n), 0};
        if (n == 0) // see VMIN above: the other end hung up
            return {0, EIO};
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN)
            return {0, errno};
        pollfd p{fd_, POLLIN, 0};
        const int ready = ::poll(&p, 1, RemainingMs(deadline));
        // EINTR from poll loops back to another read.
        if (ready < 0 && errno != EINTR)
            return {0, errno};
        // Timed out: count 0 and no error.
        if (ready == 0)
            return {};
        // Woken only by POLLHUP, POLLERR or POLLNVAL, so the port is no longer usable.
        if (ready > 0 && !(p.revents & POLLIN))
            return {0, EIO};
    }
}

SerialIoResult SerialDevice::Write(const std::uint8_t *data, std::size_t size, int timeoutMs)
{
    if (fd_ < 0)
        return {0, EBADF};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0);
    std::size_t done = 0;
    while (done < size) {
        // A partial write moves `done` on and loops until all is written or the driver stops
        // taking bytes.
        const ssize_t n = ::write(fd_, data + done, size - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            return {done, errno};
        const int wait = RemainingMs(deadline);
        // Running out of time returns the count so far with error 0, so a short count without an
        // error means a timeout.
        if (wait == 0)
            break;
        pollfd p{fd_, POLLOUT, 0};
        const int ready = ::poll(&p, 1, wait);
        if (ready < 0 && errno != EINTR)
            return {done, errno};
        if (ready == 0)
            break;
        if (ready > 0 && !(p.revents & POLLOUT))
            return {done, EIO};
    }
    return {done, 0};
}

int SerialDevice::Purge(bool input, bool output)
{
    if (fd_ < 0)
        return EBADF;
    if (!input && !output)
        return 0;
    // Both flags flush both queues; one flag flushes only its queue.
    const int which = input && output ? TCIOFLUSH : input ? TCIFLUSH : TCOFLUSH;
    return tcflush(fd_, which) == 0 ? 0 : errno;
}

int SerialDevice::Drain()
{
    if (fd_ < 0)
        return EBADF;
    // tcdrain is retried after a signal interrupts it.
    while (tcdrain(fd_) != 0) {
        if (errno != EINTR)
            return errno;
    }
    return 0;
}
