/*
 * Tests tcp::TcpSocket and tcp::ParsePort against a TestHttpServer on the loopback address. The
 * tests cover a full connect, send and receive exchange by numeric address and by name,
 * connections that must fail, Connect's stop flag and deadline, and which port strings parse.
 */
#include "platform/tcp_socket.h"

#include "test_http_server.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// The deadline is 20 seconds ahead, so a stuck Connect fails the test rather than hanging it.
tcp::Clock::time_point Soon() { return tcp::Clock::now() + 20s; }

// A port on 127.0.0.1 that nothing listens on: bound, then released.
uint16_t ClosedPort()
{
    // The server takes a free port and Stop releases it, so the returned port normally has no
    // listener.
    TestHttpServer server([](TestHttpServer::Conn &) {});
    const uint16_t port = server.Port();
    server.Stop();
    return port;
}

TEST(TcpSocket, ExchangesBytesWithAServerByAddressAndByName)
{
    TestHttpServer server([](TestHttpServer::Conn &c) {
        if (!c.ReadRequest().empty())
            c.Send("pong");
    });
    ASSERT_TRUE(server.IsListening());
    for (const char *host : {"127.0.0.1", "localhost"}) {
        SCOPED_TRACE(host);
        std::string error;
        // Connect takes the host, port, a deadline, an optional stop flag and an optional string
        // for the error text.
        tcp::TcpSocket s = tcp::TcpSocket::Connect(host, server.Port(), Soon(), nullptr, &error);
        ASSERT_TRUE(s.IsOpen()) << error;
        EXPECT_EQ(s.PeerAddress(), server.Address());

        const std::string ping = "ping\r\n\r\n";
        tcp::IoResult sent = s.Send(ping.data(), ping.size());
        // A Send result carries its kind and the byte count, and the whole ping must go in one
        // call.
        ASSERT_EQ(sent.kind, tcp::IoResult::Data);
        ASSERT_EQ(sent.bytes, ping.size());

        std::string got;
        char buffer[16];
        const auto deadline = tcp::Clock::now() + 20s;
        while (tcp::Clock::now() < deadline) {
            bool readable = false, writable = false;
            // Wait polls for 50 ms and sets readable and writable; the loop goes round again when
            // nothing can be read.
            if (!s.Wait(50, false, readable, writable) || !readable)
                continue;
            const tcp::IoResult r = s.Receive(buffer, sizeof buffer);
            if (r.kind == tcp::IoResult::Data)
                got.append(buffer, r.bytes);
            else if (r.kind == tcp::IoResult::Closed || r.kind == tcp::IoResult::Failed)
                break;
        }
        EXPECT_EQ(got, "pong"); // then the server closed, which ended the loop
    }
}

TEST(TcpSocket, ConnectFailsCleanly)
{
    const uint16_t closed = ClosedPort();
    const struct {
        const char *host;
        uint16_t port;
    } cases[] = {{"127.0.0.1", closed}, {"", 80}, {"127.0.0.1", 0}};
    // A closed port, an empty host and port 0 must each leave the socket closed and give an error
    // text.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.host);
        std::string error;
        tcp::TcpSocket s = tcp::TcpSocket::Connect(c.host, c.port, Soon(), nullptr, &error);
        EXPECT_FALSE(s.IsOpen());
        EXPECT_FALSE(error.empty());
    }
}

TEST(TcpSocket, ConnectHonoursStopAndAPassedDeadline)
{
    TestHttpServer server([](TestHttpServer::Conn &) {});
    // The stop flag is set before the call and the second deadline has already passed, so neither
    // Connect may open a socket.
    std::atomic<bool> stop{true};
    EXPECT_FALSE(tcp::TcpSocket::Connect("localhost", server.Port(), Soon(), &stop).IsOpen());
    EXPECT_FALSE(tcp::TcpSocket::Connect("localhost", server.Port(), tcp::Clock::now() - 1s).IsOpen());
}

TEST(TcpSocket, ParsePortAcceptsOnlyValidPorts)
{
    const struct {
        const char *text;
        uint16_t port;
    } cases[] = {{"80", 80}, {"1", 1}, {"65535", 65535}, {"0", 0},   {"65536", 0},
                 {"", 0},    {"8a", 0}, {"-1", 0},        {" 80", 0}, {"000080", 0}};
    // ParsePort returns 0 for anything but plain decimal digits within 1 to 65535, so "0", a
    // leading blank, a sign, letters, leading zeros or an empty string all give 0.
    for (const auto &c : cases)
        EXPECT_EQ(tcp::ParsePort(c.text), c.port) << c.text;
}

} // namespace
