/*
 * Tests MHTTP's Get against a local TestHttpServer whose handler scripts how each connection
 * behaves. A parameterised table of server behaviours checks what Get returns and whether
 * BodyComplete is set. A 2 second timeout bounds the stalled and endless cases. Other tests cover
 * connection errors, the headers sent and their order, a request body with its terminating zero,
 * reuse of one connection for the same host and port, reconnecting after the server closes, and
 * Abort from another thread.
 */
#include "update/mhttp.h"

#include "test_http_server.h"

#include <gtest/gtest.h>

#include <future>

namespace {

using Conn = TestHttpServer::Conn;

// Without a path argument the URL asks for /appupdates.txt on the server's address.
MString UrlOf(const TestHttpServer &server, const char *path = "/appupdates.txt")
{
    return MString("http://" + server.Address() + path);
}

// Answers every request on the connection the same way until the client goes.
TestHttpServer::Handler Answer(std::string response)
{
    return [response](Conn &c) {
        // An empty ReadRequest or a failed Send ends the handler, so one Answer serves any number
        // of kept-alive requests.
        while (!c.ReadRequest().empty()) {
            if (!c.Send(response))
                return;
        }
    };
}

// expected is the string Get returns; complete is what BodyComplete must report afterwards.
struct BehaviourCase {
    const char *name;
    TestHttpServer::Handler handler;
    std::u16string expected;
    bool complete;
};

std::vector<BehaviourCase> Behaviours()
{
    const std::string chunkedHead = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    return {
        {"ContentLength", Answer(OkResponse("Corvanta;413;новое;")), u"Corvanta;413;новое;", true},
        {"ContentLengthZero", Answer(OkResponse("")), u"", true},
        {"NotFoundBodyIsStillTheBody", Answer("HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\nnope"), u"nope",
         true},
        {"UntilClose",
         [](Conn &c) {
             // With neither Content-Length nor chunked coding, the body runs until the handler
             // returns and the connection closes, and that close counts as a complete body.
             if (!c.ReadRequest().empty())
                 c.Send("HTTP/1.1 200 OK\r\n\r\nto the end");
         },
         u"to the end", true},
        // The first packet ends right where a careless reader would think the body ends.
        {"ChunkedLastChunkInALaterPacket",
         [chunkedHead](Conn &c) {
             if (c.ReadRequest().empty())
                 return;
             // The 9-byte chunk "ab\r\n0\r\n\r\n" itself holds an end marker, and the packet stops
             // just after it; the real last chunk only arrives 300 ms later.
             c.Send(chunkedHead + "9\r\nab\r\n0\r\n\r\n\r\n");
             c.Pause(300);
             c.Send("4\r\ntail\r\n0\r\n\r\n");
             // Holding the connection far past the 2 second timeout means completion has to come
             // from parsing the last chunk, not from a close.
             c.HoldOpen(20000);
         },
         u"ab\r\n0\r\n\r\ntail", true},
        {"ChunkedByteByByte",
         [chunkedHead](Conn &c) {
             if (c.ReadRequest().empty())
                 return;
             // One byte per Send with a 1 ms pause splits every line and chunk across reads.
             for (char b : chunkedHead + "3\r\nabc\r\n0\r\n\r\n") {
                 if (!c.Send(std::string(1, b)))
                     return;
                 c.Pause(1);
             }
             c.HoldOpen(20000);
         },
         u"abc", true},
        {"ClosesAtOnce", [](Conn &) {}, u"", false},
        {"ClosesAfterTheRequest", [](Conn &c) { c.ReadRequest(); }, u"", false},
        {"ClosesInTheMiddle",
         [](Conn &c) {
             if (!c.ReadRequest().empty())
                 c.Send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhalf");
         },
         u"", false},
        {"NeverAnswers",
         [](Conn &c) {
             // HoldOpen with no argument leaves only the client's timeout to end the Get.
             c.ReadRequest();
             c.HoldOpen();
         },
         u"", false},
        {"EndlessGarbage",
         [](Conn &c) {
             c.ReadRequest();
             // Up to 20000 × 8192 bytes of garbage with no status line; the loop stops once Send
             // fails after the client gives up.
             const std::string junk(8192, 'G');
             for (int i = 0; i < 20000 && c.Send(junk); ++i) {
             }
         },
         u"", false},
        {"EndlessHeaderLines",
         [](Conn &c) {
             c.ReadRequest();
             c.Send("HTTP/1.1 200 OK\r\n");
             // A status line followed by up to 200000 header lines of 11 bytes each, so the header
             // limits or the timeout must stop the client.
             for (int i = 0; i < 200000 && c.Send("X-Junk: 1\r\n"); ++i) {
             }
         },
         u"", false},
        // Each byte is welcome, but the response never ends: only the overall time limit stops it.
        {"Trickle",
         [](Conn &c) {
             c.ReadRequest();
             c.Send("HTTP/1.1 200 OK\r\nX-Slow: ");
             // 600 bytes at 100 ms apiece would take 60 seconds, far past the 2 second timeout.
             for (int i = 0; i < 600 && c.Send("a"); ++i)
                 c.Pause(100);
         },
         u"", false},
        {"HugeChunk",
         [chunkedHead](Conn &c) {
             // Chunk size hex 7fffffffffffffff is the largest signed 64-bit value; the client must
             // refuse it, not wait for it.
             if (!c.ReadRequest().empty())
                 c.Send(chunkedHead + "7fffffffffffffff\r\nabc");
             c.HoldOpen();
         },
         u"", false},
        {"HugeContentLength",
         [](Conn &c) {
             // The Content-Length of 999999999999 announces far more than the client will take.
             if (!c.ReadRequest().empty())
                 c.Send("HTTP/1.1 200 OK\r\nContent-Length: 999999999999\r\n\r\nabc");
             c.HoldOpen();
         },
         u"", false},
    };
}

class ServerBehaviour : public testing::TestWithParam<BehaviourCase> {};

TEST_P(ServerBehaviour, GetEndsWithTheBodyOrEmpty)
{
    const BehaviourCase &c = GetParam();
    // The server runs the case's handler for each connection it accepts.
    TestHttpServer server(c.handler);
    ASSERT_TRUE(server.IsListening());
    MHTTP http;
    http.SetTimeout(2);
    const MString result = http.Get(UrlOf(server));
    EXPECT_EQ(result, MString(c.expected)) << http.LastError();
    EXPECT_EQ(http.BodyComplete(), c.complete) << http.LastError();
    if (!c.complete) {
        // On failure Get must not keep a half-read connection, or the next request would read the
        // leftovers.
        EXPECT_FALSE(http.IsConnected()); // nothing half-read stays around for the next request
    }
    server.Stop();
}

// Behaviours() builds the table once at instantiation; the test names come from the case names.
INSTANTIATE_TEST_SUITE_P(Server, ServerBehaviour, testing::ValuesIn(Behaviours()),
                         [](const testing::TestParamInfo<BehaviourCase> &info) { return info.param.name; });

TEST(MHTTP, NoConnectionGivesConnectionError)
{
    TestHttpServer gone([](Conn &) {});
    const std::string closedPort = std::to_string(gone.Port());
    gone.Stop();
    // An empty URL, no host, an empty host and https all fail before any connection is tried, and
    // each gives kConnectionError, as does a closed port.
    const char16_t *urls[] = {u"", u"http://", u"http://:80/x", u"https://127.0.0.1/"};
    MHTTP http;
    http.SetTimeout(2);
    for (const char16_t *url : urls)
        EXPECT_EQ(http.Get(url), MString(MHTTP::kConnectionError)) << MString(url).ToUtf8();
    EXPECT_EQ(http.Get(MString("http://127.0.0.1:" + closedPort + "/")), MString(MHTTP::kConnectionError));
    EXPECT_FALSE(http.LastError().empty());
}

TEST(MHTTP, RequestCarriesTheHeadersInOrder)
{
    TestHttpServer server(Answer(OkResponse("ok")));
    MHTTP http;
    http.SetTimeout(5);
    http.AddHeader(u"X-First", u"1");
    http.AddHeader(u"Accept", u"text/plain"); // replaced by the client's own value, in its place
    ASSERT_EQ(http.Get(UrlOf(server, "/dir/file.txt")), MString(u"ok"));
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0], "GET /dir/file.txt HTTP/1.1\r\n"
                                    "X-First: 1\r\n"
                                    "Accept: */*\r\n"
                                    "Accept-Language: ru-RU\r\n"
                                    "Accept-Encoding: identity, chunked\r\n"
                                    "User-Agent: Corvanta HTTP client\r\n"
                                    "Connection: Keep-Alive\r\n"
                                    "Host: 127.0.0.1\r\n"
                                    "Content-Length: 0");

    // The added headers were for that request only; a URL without a path asks for "/".
    ASSERT_EQ(http.Get(MString("http://" + server.Address())), MString(u"ok"));
    ASSERT_EQ(server.Requests().size(), 2u);
    // rfind at position 0 is a starts-with test: the second request has no X-First, so Accept is
    // its first header.
    EXPECT_EQ(server.Requests()[1].rfind("GET / HTTP/1.1\r\nAccept: */*\r\n", 0), 0u) << server.Requests()[1];
}

TEST(MHTTP, BodyIsSentWithItsTerminatingZero)
{
    std::string seenBody;
    TestHttpServer server([&seenBody](Conn &c) {
        const std::string head = c.ReadRequest();
        const std::string length = "Content-Length: ";
        const size_t at = head.find(length);
        if (at == std::string::npos)
            return;
        // stoul stops at the CR after the digits; the count read includes the terminating zero, so
        // "тело", 8 bytes in UTF-8, arrives as 9.
        seenBody = c.ReadBytes(std::stoul(head.substr(at + length.size())));
        c.Send(OkResponse("got it"));
        c.HoldOpen(20000);
    });
    MHTTP http;
    http.SetTimeout(5);
    EXPECT_EQ(http.Get(UrlOf(server), u"тело"), MString(u"got it"));
    // Stop comes before the check on seenBody, which the handler thread writes.
    server.Stop();
    EXPECT_EQ(seenBody, std::string("тело") + '\0');
}

TEST(MHTTP, KeepsTheConnectionForTheSameHostAndPort)
{
    TestHttpServer first(Answer(OkResponse("one")));
    TestHttpServer second(Answer(OkResponse("two")));
    MHTTP http;
    http.SetTimeout(5);
    // Two Gets to the same server share one connection. Switching to the second server and back
    // opens a second connection to the first, and PeerAddress reports the server of the latest
    // Get.
    EXPECT_EQ(http.Get(UrlOf(first)), MString(u"one"));
    EXPECT_EQ(http.Get(UrlOf(first, "/other")), MString(u"one"));
    EXPECT_EQ(first.Connections(), 1);
    EXPECT_EQ(http.Get(UrlOf(second)), MString(u"two"));
    EXPECT_EQ(http.Get(UrlOf(first)), MString(u"one"));
    EXPECT_EQ(first.Connections(), 2);
    EXPECT_EQ(second.Connections(), 1);
    EXPECT_EQ(http.PeerAddress(), MString(first.Address()));
}

TEST(MHTTP, ReconnectsWhenTheServerClosesAfterEachAnswer)
{
    const struct {
        const char *name;
        TestHttpServer::Handler handler;
    } cases[] = {
        {"says so", [](Conn &c) {
             if (!c.ReadRequest().empty())
                 c.Send(OkResponse("fine", "Connection: close\r\n"));
         }},
        // Keeps quiet about it and drops the kept connection when the next request comes.
        {"silently", [](Conn &c) {
             // After the answer the handler waits for the next request and returns on it
             // unanswered, closing the connection. The client must retry on a new connection and
             // still return "fine", which makes three connections for three Gets.
             if (!c.ReadRequest().empty() && c.Send(OkResponse("fine")))
                 c.ReadRequest();
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestHttpServer server(c.handler);
        MHTTP http;
        http.SetTimeout(5);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(http.Get(UrlOf(server)), MString(u"fine")) << http.LastError();
        EXPECT_EQ(server.Connections(), 3);
    }
}

TEST(MHTTP, AbortEndsAWaitingGet)
{
    TestHttpServer server([](Conn &c) {
        c.ReadRequest();
        c.HoldOpen();
    });
    MHTTP http;
    http.SetTimeout(600);
    // The Get runs on another thread so that Abort can be called while it waits.
    auto pending = std::async(std::launch::async, [&] { return http.Get(UrlOf(server)); });
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Waiting until the server has the request makes Abort land while Get is waiting for the
    // answer, not before it connects; giveUp bounds this wait.
    while (server.Requests().empty() && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    http.Abort();
    // Without the abort the Get would wait for its ten-minute time-out.
    ASSERT_EQ(pending.wait_for(std::chrono::seconds(120)), std::future_status::ready);
    // An aborted Get returns an empty string, and later Gets fail at once with kConnectionError.
    EXPECT_TRUE(pending.get().IsEmpty());
    EXPECT_EQ(http.Get(UrlOf(server)), MString(MHTTP::kConnectionError)); // and stays aborted
}

} // namespace
