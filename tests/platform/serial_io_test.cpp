/*
 * Exercises SerialDevice against a pseudo-terminal from PtyPair: the test holds the master end and
 * the device opens the slave path as if it were a serial port. The tests cover raw byte transfer
 * both ways, the termios frame MakeRawTermios builds for each entry of kFrameCases, refusal of bad
 * paths and settings with an errno value, exclusive use released by Close, a hangup reported as
 * EIO, and partial writes once the driver buffer fills. Read and Write take a timeout in
 * milliseconds and return a SerialIoResult whose count and error are checked separately.
 */
#include "platform/serial_io.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <vector>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/serial_baud.h"
#include "tests/platform/pty_pair.h"

namespace {

TEST(SerialDevice, MovesBytesBothWays)
{
    PtyPair pty;
    ASSERT_TRUE(pty.Ready());
    SerialDevice port;
    // Default SerialSettings must form a valid frame, or Open would refuse them here.
    ASSERT_EQ(port.Open(pty.SlavePath(), SerialSettings{}), 0);

    // Newline, carriage return, XON, XOFF, DEL and 0xFF are bytes a cooked terminal would
    // translate or consume, so getting all of them back unchanged shows the port is in raw mode.
    const std::vector<std::uint8_t> out = {0x00, 0x0A, 0x0D, 0x11, 0x13, 0x7F, 0xFF, 0x03};
    const SerialIoResult written = port.Write(out.data(), out.size(), 1000);
    EXPECT_EQ(written.error, 0);
    EXPECT_EQ(written.count, out.size());
    EXPECT_EQ(pty.Receive(out.size()), out); // raw: no byte translated or swallowed

    // CR LF and control characters that a canonical-mode terminal would act on must also arrive
    // unchanged on the read side.
    const std::vector<std::uint8_t> in = {0xCD, 0xAB, 0x0D, 0x0A, 0x04, 0x1A};
    ASSERT_TRUE(pty.Send(in));
    std::vector<std::uint8_t> got;
    std::uint8_t buffer[64];
    // One Read may return fewer bytes than were sent, so up to 100 reads of 300 ms each collect
    // the data until all six bytes are in.
    for (int i = 0; i < 100 && got.size() < in.size(); ++i) {
        const SerialIoResult r = port.Read(buffer, sizeof buffer, 300);
        ASSERT_EQ(r.error, 0);
        // A read that times out has count 0 and adds nothing; the loop then simply tries again.
        got.insert(got.end(), buffer, buffer + r.count);
    }
    EXPECT_EQ(got, in);

    // Nothing waiting: a timeout, not an error.
    const SerialIoResult idle = port.Read(buffer, sizeof buffer, 1);
    EXPECT_EQ(idle.count, 0u);
    EXPECT_EQ(idle.error, 0);
}

// One frame setup paired with the c_cflag bits expected from it: size is the CSIZE field,
// parityBits the parity-related bits, twoStops whether CSTOPB is set.
struct FrameCase {
    SerialSettings settings;
    tcflag_t size;
    tcflag_t parityBits;
    bool twoStops;
};

// The rates mix standard speeds with free ones such as 123457 and 250; one and a half stop bits is
// expected to set CSTOPB, and mark and space parity both use CMSPAR, with PARODD only for mark.
const FrameCase kFrameCases[] = {
    {{9600, 8, kParityNone, kStopBitsOne}, CS8, 0, false},
    {{460800, 8, kParityNone, kStopBitsOne}, CS8, 0, false},
    {{576000, 7, kParityEven, kStopBitsTwo}, CS7, PARENB, true},
    {{115200, 5, kParityOdd, kStopBitsOneAndHalf}, CS5, PARENB | PARODD, true},
    {{123457, 6, kParityMark, kStopBitsOne}, CS6, PARENB | PARODD | CMSPAR, false},
    {{250, 8, kParitySpace, kStopBitsOne}, CS8, PARENB | CMSPAR, false},
};

TEST(SerialSettings, MakeRawFramesWithoutFlowControl)
{
    for (const FrameCase &c : kFrameCases) {
        termios t{};
        // The termios starts with flow control, CR translation, canonical mode, echo and signals
        // switched on, so the checks below prove MakeRawTermios clears them rather than finding
        // them already clear.
        t.c_iflag = IXON | IXOFF | ICRNL;
        t.c_cflag = CRTSCTS | CS8 | PARENB;
        t.c_lflag = ICANON | ECHO | ISIG;
        ASSERT_EQ(MakeRawTermios(c.settings, t), 0) << c.settings.baudRate;
        EXPECT_EQ(t.c_cflag & CSIZE, c.size) << c.settings.baudRate;
        EXPECT_EQ(t.c_cflag & (PARENB | PARODD | CMSPAR), c.parityBits) << c.settings.baudRate;
        EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.twoStops) << c.settings.baudRate;
        // Hardware flow control must be off, while CLOCAL, which ignores modem lines, and CREAD,
        // which enables the receiver, must both be on.
        EXPECT_EQ(t.c_cflag & (CRTSCTS | CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
        // Input parity checking stays off even for frames that carry a parity bit.
        EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL | INPCK), 0u);
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
        EXPECT_EQ(t.c_oflag & OPOST, 0u);
    }
}

// A pty keeps the speed and stop bits it is given (it forces 8 bits and no parity itself).
TEST(SerialDevice, AppliesStandardAndFreeRates)
{
    PtyPair pty;
    ASSERT_TRUE(pty.Ready());
    for (const FrameCase &c : kFrameCases) {
        SerialDevice port;
        ASSERT_EQ(port.Open(pty.SlavePath(), c.settings), 0) << c.settings.baudRate;
        termios t{};
        // The settings are read back through the holder descriptor of the same terminal, which
        // shows what Open applied to it.
        ASSERT_EQ(tcgetattr(pty.Holder(), &t), 0);
        // GetBaudRate must return exactly the requested rate, non-standard ones included.
        EXPECT_EQ(GetBaudRate(pty.Holder()), c.settings.baudRate);
        EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.twoStops) << c.settings.baudRate;
    }
}

TEST(SerialDevice, RefusesWhatItCannotOpenAndSaysWhy)
{
    PtyPair pty;
    ASSERT_TRUE(pty.Ready());
    // A regular file named after the process id, so parallel runs do not collide; opening it must
    // fail with ENOTTY because it is not a terminal.
    const auto file = std::filesystem::temp_directory_path() / ("corvanta-notatty-" + std::to_string(::getpid()));
    std::ofstream(file).put('x');
    struct Case {
        std::string path;
        SerialSettings settings;
        int error;
    };
    // An empty path and a missing directory give ENOENT; on the pty, a zero baud rate, 9 data
    // bits, parity value 5 and stop-bit value 3 must each give EINVAL.
    const Case cases[] = {
        {"", {}, ENOENT},
        {"/nonexistent/ttyUSB0", {}, ENOENT},
        {file.string(), {}, ENOTTY},
        {pty.SlavePath(), {0, 8, 0, 0}, EINVAL},
        {pty.SlavePath(), {9600, 9, 0, 0}, EINVAL},
        {pty.SlavePath(), {9600, 8, 5, 0}, EINVAL},
        {pty.SlavePath(), {9600, 8, 0, 3}, EINVAL},
    };
    for (const Case &c : cases) {
        SerialDevice port;
        EXPECT_EQ(port.Open(c.path, c.settings), c.error) << c.path;
        // Whatever the error, a failed Open must leave the device closed.
        EXPECT_FALSE(port.IsOpen()) << c.path;
    }
    std::filesystem::remove(file);
}

TEST(SerialDevice, ClosingGivesUpExclusiveUse)
{
    PtyPair pty;
    ASSERT_TRUE(pty.Ready());
    SerialDevice device;
    ASSERT_EQ(device.Open(pty.SlavePath(), SerialSettings{}), 0);
    int exclusive = 0;
    // TIOCGEXCL reports whether the terminal is in exclusive mode, in which other non-root opens
    // fail with EBUSY; it is asked through the holder descriptor because the device shares the
    // same terminal.
    ASSERT_EQ(ioctl(pty.Holder(), TIOCGEXCL, &exclusive), 0);
    EXPECT_NE(exclusive, 0) << "kept for ourselves while open";
    device.Close();
    // The terminal lives on with its master; the next program must be able to open it.
    ASSERT_EQ(ioctl(pty.Holder(), TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0);
}

TEST(SerialDevice, HangupOfTheOtherEndIsAnError)
{
    PtyPair pty;
    ASSERT_TRUE(pty.Ready());
    SerialDevice port;
    ASSERT_EQ(port.Open(pty.SlavePath(), SerialSettings{}), 0);
    // Closing the master hangs up the slave, so the pending Read must return EIO instead of
    // waiting out its 10 second timeout and reporting error 0.
    pty.Hangup();
    std::uint8_t buffer[16];
    const SerialIoResult r = port.Read(buffer, sizeof buffer, 10000);
    EXPECT_EQ(r.count, 0u);
    EXPECT_EQ(r.error, EIO);
}

TEST(SerialDevice, WriteStopsWhereTheDriverIsFullAndReportsTheCount)
{
    PtyPair pty;
    ASSERT_TRUE(pty.Ready());
    SerialDevice port;
    ASSERT_EQ(port.Open(pty.SlavePath(), SerialSettings{}), 0);
    // Nobody reads the other end, so the terminal's buffer fills up.
    std::vector<std::uint8_t> block(1 << 20, 0x55);
    // A timeout of 0 lets the write stop as soon as the driver buffer is full; 1 MiB is more than
    // the pty takes, so the result is a partial count with no error.
    const SerialIoResult r = port.Write(block.data(), block.size(), 0);
    EXPECT_EQ(r.error, 0);
    EXPECT_GT(r.count, 0u);
    EXPECT_LT(r.count, block.size());
}

} // namespace
