#include "device/serial_port.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <sys/ioctl.h>
#include <thread>
#include <vector>

#include "device/serial_ring.h"
#include "foundation/mclock.h"
#include "platform/serial_baud.h"
#include "tests/platform/pty_pair.h"

namespace {

using namespace std::chrono_literals;

// Generous: the machine may be busy; nothing here measures speed.
constexpr auto kPatience = 60s;

bool Eventually(const std::function<bool()> &condition)
{
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

std::vector<std::uint8_t> Pattern(std::size_t size, unsigned seed = 0)
{
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>((i * 7 + seed + i / 251) & 0xFF);
    return bytes;
}

// Takes everything the port receives until `size` bytes have come.
std::vector<std::uint8_t> TakeAll(CSerialPort &port, std::size_t size)
{
    std::vector<std::uint8_t> got;
    std::uint8_t buffer[512];
    Eventually([&] {
        const std::size_t n = port.TakeReceived(buffer, std::min(sizeof buffer, size - got.size()));
        got.insert(got.end(), buffer, buffer + n);
        return got.size() >= size;
    });
    return got;
}

class SerialPortOnPty : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pty_.Ready());
        ASSERT_TRUE(second_.Ready());
    }
    // Port 1 is the first pty, port 2 the second, port 3 a path that does not exist, the rest none.
    CSerialPort::PortResolver Resolver()
    {
        return [this](int number) -> std::string {
            switch (number) {
            case 1:
                return pty_.SlavePath();
            case 2:
                return second_.SlavePath();
            case 3:
                return "/nonexistent/corvanta-tty";
            default:
                return {};
            }
        };
    }
    PtyPair pty_;
    PtyPair second_;
};

TEST_F(SerialPortOnPty, MovesBytesBothWays)
{
    CSerialPort port(Resolver());
    port.SetParameters(460800, 8, 0, 0);
    const std::uint64_t before = TickMilliseconds();
    ASSERT_TRUE(port.RequestOpen(1));
    EXPECT_TRUE(port.IsOpen());
    EXPECT_EQ(port.CurrentPort(), 1);
    EXPECT_EQ(GetBaudRate(pty_.Holder()), 460800);

    const auto out = Pattern(5000, 1);
    ASSERT_EQ(port.AppendTransmit(out.data(), out.size()), out.size());
    EXPECT_EQ(pty_.Receive(out.size()), out);

    const auto in = Pattern(3000, 2);
    ASSERT_TRUE(pty_.Send(in));
    EXPECT_EQ(TakeAll(port, in.size()), in);
    EXPECT_GE(port.LastReceiveTick(), before);
    EXPECT_EQ(port.DroppedBytes(), 0u);
}

TEST_F(SerialPortOnPty, BytesTheDriverCannotTakeYetStayInOrder)
{
    CSerialPort port(Resolver());
    ASSERT_TRUE(port.RequestOpen(1));
    // Far more than the terminal buffers while nobody reads: writes come back short or refused and
    // the rest must go back to the head of the ring.
    const auto out = Pattern(50000, 3);
    ASSERT_EQ(port.AppendTransmit(out.data(), out.size()), out.size());
    std::size_t last = out.size();
    Eventually([&] { // until the worker is stuck on a full terminal
        std::this_thread::sleep_for(50ms);
        const std::size_t now = port.TransmitCount();
        const bool stuck = now == last && now > 0;
        last = now;
        return stuck || now == 0;
    });
    EXPECT_GT(port.TransmitCount(), 0u);
    EXPECT_EQ(pty_.Receive(out.size()), out);
}

TEST_F(SerialPortOnPty, FullReceiveRingDropsTheRestOfARead)
{
    CSerialPort port(Resolver());
    ASSERT_TRUE(port.RequestOpen(1));
    const auto in = Pattern(SerialRing::kCapacity + 100, 4);
    ASSERT_TRUE(pty_.Send(in));
    ASSERT_TRUE(Eventually([&] { return port.DroppedBytes() == 100; }));
    EXPECT_EQ(port.ReceivedCount(), SerialRing::kCapacity);
    const std::vector<std::uint8_t> kept(in.begin(), in.end() - 100);
    EXPECT_EQ(TakeAll(port, kept.size()), kept);

    // With room again, new bytes are taken; the dropped ones are gone for good.
    const std::vector<std::uint8_t> marker = {0xCD, 0xAB, 0x01};
    ASSERT_TRUE(pty_.Send(marker));
    EXPECT_EQ(TakeAll(port, marker.size()), marker);
}

TEST_F(SerialPortOnPty, ChangedParametersReopenTheOpenPort)
{
    struct Case {
        const char *name;
        int baudRate, byteSize, stopBits, parity;
        bool reopens;
    };
    const Case cases[] = {
        {"nothing changed", 460800, 8, 0, 0, false},
        {"byte size only", 460800, 7, 0, 0, true},
        {"back to 8 bits", 460800, 8, 0, 0, true},
        {"stop bits", 460800, 8, 2, 0, true},
        {"same again", 460800, 8, 2, 0, false},
    };
    CSerialPort port(Resolver());
    port.SetParameters(460800, 8, 0, 0);
    ASSERT_TRUE(port.RequestOpen(1));
    for (const Case &c : cases) {
        // Knock the terminal's speed off; only a reopen puts the port's own speed back.
        termios t{};
        ASSERT_EQ(tcgetattr(pty_.Holder(), &t), 0);
        cfsetspeed(&t, B1200);
        ASSERT_EQ(tcsetattr(pty_.Holder(), TCSANOW, &t), 0);
        EXPECT_TRUE(port.SetParameters(c.baudRate, c.byteSize, c.stopBits, c.parity)) << c.name;
        EXPECT_TRUE(port.IsOpen()) << c.name;
        EXPECT_EQ(GetBaudRate(pty_.Holder()), c.reopens ? 460800 : 1200) << c.name;
    }
    // Still a working port after all that.
    const auto in = Pattern(300, 5);
    ASSERT_TRUE(pty_.Send(in));
    EXPECT_EQ(TakeAll(port, in.size()), in);
}

TEST_F(SerialPortOnPty, OpenOfAMissingPortFailsAndLeavesItClosed)
{
    struct Case {
        int number;
        int error;
    };
    const Case cases[] = {{3, ENOENT}, {4, ENOENT}, {0, ENOENT}, {-1, ENOENT}};
    CSerialPort port(Resolver());
    for (const Case &c : cases) {
        EXPECT_FALSE(port.RequestOpen(c.number)) << c.number;
        EXPECT_FALSE(port.IsOpen()) << c.number;
        EXPECT_EQ(port.CurrentPort(), 0) << c.number;
        EXPECT_EQ(port.LastOpenError(), c.error) << c.number;
    }
    // A failed open also gives up the port that was open before.
    ASSERT_TRUE(port.RequestOpen(1));
    EXPECT_FALSE(port.RequestOpen(3));
    EXPECT_FALSE(port.IsOpen());
}

TEST_F(SerialPortOnPty, RequestsAreServedInTheOrderGiven)
{
    CSerialPort port(Resolver());
    // A close asked for while nothing is open must not close the next port opened.
    port.RequestClose();
    ASSERT_TRUE(port.RequestOpen(1));
    // Opening another port while one is open moves over to it.
    ASSERT_TRUE(port.RequestOpen(2));
    EXPECT_EQ(port.CurrentPort(), 2);
    // Close then open at once, as a port scan does.
    port.RequestClose();
    ASSERT_TRUE(port.RequestOpen(1));
    const auto in = Pattern(200, 6);
    ASSERT_TRUE(pty_.Send(in));
    EXPECT_EQ(TakeAll(port, in.size()), in);
    EXPECT_TRUE(port.IsOpen());
    EXPECT_EQ(port.CurrentPort(), 1);

    port.RequestClose();
    ASSERT_TRUE(Eventually([&] { return !port.IsOpen(); }));
    EXPECT_EQ(port.CurrentPort(), 0);
}

TEST_F(SerialPortOnPty, HangupOfTheOtherEndClosesThePort)
{
    CSerialPort port(Resolver());
    ASSERT_TRUE(port.RequestOpen(1));
    pty_.Hangup();
    EXPECT_TRUE(Eventually([&] { return !port.IsOpen(); }));
}

} // namespace
