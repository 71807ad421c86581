/*
 * Tests http::ResponseParser by feeding it raw response bytes and checking the outcome before and
 * after the connection closes. One parameterised test runs each case of a table twice: once with
 * every byte in a single Feed and once a byte at a time, and both runs must agree. SmallLimits
 * keeps the limits small, so that short test strings can overrun them. Each case gives the outcome
 * while the connection is open and after Closed(), then the status, and, when complete, the body
 * and keep-alive flag. Two further tests check that the header lines begin with the status line
 * and that Reset lets a failed parser read a fresh response.
 */
#include "update/http_response.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using State = http::ResponseParser::State;

// Waiting means the parser is neither complete nor failed, so more bytes or a close could still
// settle it.
enum class Expect { Complete, Waiting, Failed };

// beforeClose is judged once all bytes are fed and afterClose after Closed(); status is checked in
// every case, while body and keepAlive are checked only when afterClose is Complete.
struct ResponseCase {
    const char *name;
    std::string bytes;
    Expect beforeClose;
    Expect afterClose;
    int status;
    std::string body;
    bool keepAlive;
};

// Every limit is far below anything a real response would hit. A 65-byte body is one past
// maxBodyBytes 64, and so is a chunk size of hex 41 = 65. A 300-byte header line passes
// maxHeaderBytes 256.
http::ResponseParser::Limits SmallLimits()
{
    http::ResponseParser::Limits limits;
    limits.maxHeaderBytes = 256;
    limits.maxHeaderLines = 6;
    limits.maxBodyBytes = 64;
    limits.maxChunkLineBytes = 32;
    return limits;
}

// Complete is tested before Failed, so a parser reporting both would count as Complete.
Expect Outcome(const http::ResponseParser &p)
{
    if (p.IsComplete())
        return Expect::Complete;
    if (p.IsFailed())
        return Expect::Failed;
    return Expect::Waiting;
}

const std::string kHead = "HTTP/1.1 200 OK\r\n";

// Status is 0 only where the status line never parsed (NotHttp, BadStatusCode, garbage, nothing),
// and a later failure keeps the parsed code. UntilClose has neither length nor chunked coding, so
// only the close completes it, without keep-alive. ChunkedCloseAfterLastChunk lacks the final
// blank line, and the close settles it. ChunkedSizesAddUpBeyondLimit fails because hex 20 + hex 21
// = 32 + 33 = 65 passes maxBodyBytes 64, though each chunk alone fits. TooManyHeaders puts six
// header lines after the status line, with maxHeaderLines at 6.
const ResponseCase kCases[] = {
    {"Length", kHead + "Content-Length: 5\r\n\r\nhello", Expect::Complete, Expect::Complete, 200, "hello", true},
    {"LengthExtraIgnored", kHead + "Content-Length: 2\r\n\r\nhello", Expect::Complete, Expect::Complete, 200,
     "he", true},
    {"LengthZero", kHead + "Content-Length: 0\r\n\r\n", Expect::Complete, Expect::Complete, 200, "", true},
    {"LengthShort", kHead + "Content-Length: 9\r\n\r\nhello", Expect::Waiting, Expect::Failed, 200, "hello",
     false},
    {"BareLineFeeds", "HTTP/1.1 200 OK\nContent-Length: 2\n\nok", Expect::Complete, Expect::Complete, 200,
     "ok", true},
    {"LeadingBlankLines", "\r\n\r\n" + kHead + "Content-Length: 2\r\n\r\nok", Expect::Complete,
     Expect::Complete, 200, "ok", true},
    {"Chunked", kHead + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6;ext=1\r\n world\r\n0\r\n\r\n",
     Expect::Complete, Expect::Complete, 200, "hello world", true},
    {"ChunkedUpperHexAndTrailer",
     kHead + "Transfer-Encoding: Chunked\r\n\r\nA\r\n0123456789\r\n0\r\nX-Sum: 1\r\n\r\n", Expect::Complete,
     Expect::Complete, 200, "0123456789", true},
    // The end marker inside chunk data is data, not the end.
    {"ChunkedMarkerInsideData", kHead + "Transfer-Encoding: chunked\r\n\r\n9\r\nab\r\n0\r\n\r\n\r\n0\r\n\r\n",
     Expect::Complete, Expect::Complete, 200, "ab\r\n0\r\n\r\n", true},
    {"ChunkedEmpty", kHead + "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n", Expect::Complete, Expect::Complete,
     200, "", true},
    {"ChunkedLastChunkMissing", kHead + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n", Expect::Waiting,
     Expect::Failed, 200, "hello", false},
    {"ChunkedCloseAfterLastChunk", kHead + "Transfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n",
     Expect::Waiting, Expect::Complete, 200, "ok", true},
    {"ChunkedOverlongData", kHead + "Transfer-Encoding: chunked\r\n\r\n2\r\nokay\r\n0\r\n\r\n", Expect::Failed,
     Expect::Failed, 200, "ok", false},
    {"ChunkedBadSize", kHead + "Transfer-Encoding: chunked\r\n\r\nzz\r\n", Expect::Failed, Expect::Failed, 200,
     "", false},
    {"ChunkedSizeOverflows", kHead + "Transfer-Encoding: chunked\r\n\r\nffffffffffffffffff\r\n", Expect::Failed,
     Expect::Failed, 200, "", false},
    {"ChunkedSizeBeyondLimit", kHead + "Transfer-Encoding: chunked\r\n\r\n41\r\n", Expect::Failed,
     Expect::Failed, 200, "", false},
    {"ChunkedSizesAddUpBeyondLimit",
     kHead + "Transfer-Encoding: chunked\r\n\r\n20\r\n" + std::string(32, 'a') + "\r\n21\r\n", Expect::Failed,
     Expect::Failed, 200, std::string(32, 'a'), false},
    {"ChunkLineTooLong", kHead + "Transfer-Encoding: chunked\r\n\r\n1;" + std::string(40, 'x'), Expect::Failed,
     Expect::Failed, 200, "", false},
    {"UntilClose", kHead + "\r\nto the end", Expect::Waiting, Expect::Complete, 200, "to the end", false},
    {"UntilCloseTooLong", kHead + "\r\n" + std::string(65, 'x'), Expect::Failed, Expect::Failed, 200, "",
     false},
    {"NoContent", "HTTP/1.1 204 No Content\r\n\r\n", Expect::Complete, Expect::Complete, 204, "", true},
    {"InterimThenFinal", "HTTP/1.1 100 Continue\r\n\r\n" + kHead + "Content-Length: 2\r\n\r\nok",
     Expect::Complete, Expect::Complete, 200, "ok", true},
    {"SwitchingProtocols", "HTTP/1.1 101 Switching\r\n\r\n", Expect::Failed, Expect::Failed, 101, "", false},
    {"NotFoundStillHasBody", "HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\nnope", Expect::Complete,
     Expect::Complete, 404, "nope", true},
    {"ConnectionClose", kHead + "Connection: close\r\nContent-Length: 1\r\n\r\nx", Expect::Complete,
     Expect::Complete, 200, "x", false},
    {"Http10", "HTTP/1.0 200 OK\r\nContent-Length: 1\r\n\r\nx", Expect::Complete, Expect::Complete, 200, "x",
     false},
    {"Http10KeepAlive", "HTTP/1.0 200 OK\r\nConnection: Keep-Alive\r\nContent-Length: 1\r\n\r\nx",
     Expect::Complete, Expect::Complete, 200, "x", true},
    {"NoReason", "HTTP/1.1 200\r\nContent-Length: 1\r\n\r\nx", Expect::Complete, Expect::Complete, 200, "x",
     true},
    {"HeadersOnlySoFar", kHead + "Content-Length: 1\r\n", Expect::Waiting, Expect::Failed, 200, "", false},
    {"NotHttp", "SSH-2.0-server\r\n\r\n", Expect::Failed, Expect::Failed, 0, "", false},
    {"BadStatusCode", "HTTP/1.1 2x0 OK\r\n\r\n", Expect::Failed, Expect::Failed, 0, "", false},
    {"BadLength", kHead + "Content-Length: 1x\r\n\r\n", Expect::Failed, Expect::Failed, 200, "", false},
    {"NegativeLength", kHead + "Content-Length: -1\r\n\r\n", Expect::Failed, Expect::Failed, 200, "", false},
    {"LengthBeyondLimit", kHead + "Content-Length: 65\r\n\r\n", Expect::Failed, Expect::Failed, 200, "", false},
    {"HugeLength", kHead + "Content-Length: 99999999999999999999999\r\n\r\n", Expect::Failed, Expect::Failed,
     200, "", false},
    {"UnknownCoding", kHead + "Transfer-Encoding: gzip\r\n\r\n", Expect::Failed, Expect::Failed, 200, "", false},
    {"TooManyHeaders", kHead + "A: 1\r\nB: 2\r\nC: 3\r\nD: 4\r\nE: 5\r\nF: 6\r\n\r\n", Expect::Failed,
     Expect::Failed, 200, "", false},
    {"HeaderSectionTooLong", kHead + "A: " + std::string(300, 'x') + "\r\n\r\n", Expect::Failed,
     Expect::Failed, 200, "", false},
    {"EndlessBlankLines", std::string(400, '\n'), Expect::Failed, Expect::Failed, 0, "", false},
    {"EndlessGarbage", std::string(1000, 'G'), Expect::Failed, Expect::Failed, 0, "", false},
    {"Nothing", "", Expect::Waiting, Expect::Failed, 0, "", false},
};

// The fixture is empty; it exists only so TEST_P can take ResponseCase parameters.
class ResponseParserTest : public testing::TestWithParam<ResponseCase> {};

// Check calls Closed() itself, so a parser can be checked only once. The body-size bound is
// asserted for failed cases too, so no outcome may leave more than maxBodyBytes in the body.
void Check(const ResponseCase &c, http::ResponseParser &p, const char *how)
{
    SCOPED_TRACE(how);
    EXPECT_EQ(Outcome(p), c.beforeClose);
    p.Closed();
    EXPECT_EQ(Outcome(p), c.afterClose) << p.Error();
    EXPECT_EQ(p.StatusCode(), c.status);
    if (c.afterClose == Expect::Complete) {
        EXPECT_EQ(p.Body(), c.body);
        EXPECT_EQ(p.KeepAlive(), c.keepAlive);
    }
    EXPECT_LE(p.Body().size(), SmallLimits().maxBodyBytes);
}

// Byte-by-byte feeding puts every boundary, such as a CRLF split in two or a half-read chunk-size
// line, between Feed calls, so state carried across calls is exercised.
TEST_P(ResponseParserTest, ReadsWholeOrByteByByteAlike)
{
    const ResponseCase &c = GetParam();
    // Feed takes uint8_t pointers, so the string's chars are reinterpreted, not copied.
    const auto *bytes = reinterpret_cast<const uint8_t *>(c.bytes.data());

    http::ResponseParser whole(SmallLimits());
    whole.Feed(bytes, c.bytes.size());
    Check(c, whole, "whole");

    http::ResponseParser single(SmallLimits());
    for (size_t i = 0; i < c.bytes.size(); ++i)
        single.Feed(bytes + i, 1);
    Check(c, single, "byte by byte");
}

// Each instance is named after its case, so names in kCases must be unique and usable as test
// names.
INSTANTIATE_TEST_SUITE_P(Responses, ResponseParserTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ResponseCase> &info) { return info.param.name; });

// A default-constructed parser uses default limits; HeaderLines holds the status line at index 0,
// so "Server: t" is at index 2 of 3.
TEST(ResponseParser, HeaderLinesStartWithTheStatusLine)
{
    http::ResponseParser p;
    const std::string bytes = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nServer: t\r\n\r\n";
    p.Feed(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
    ASSERT_TRUE(p.HeadersReceived());
    ASSERT_EQ(p.HeaderLines().Count(), 3);
    EXPECT_EQ(p.HeaderLines()[0], MString(u"HTTP/1.1 200 OK"));
    EXPECT_EQ(p.HeaderLines()[2], MString(u"Server: t"));
}

// A parser failed by a close must, after Reset, show no headers, parse a good response completely
// and report no error left over from the failure.
TEST(ResponseParser, ResetReadsTheNextResponseOnAClearSlate)
{
    http::ResponseParser p(SmallLimits());
    const std::string broken = "garbage without end";
    p.Feed(reinterpret_cast<const uint8_t *>(broken.data()), broken.size());
    p.Closed();
    ASSERT_TRUE(p.IsFailed());
    p.Reset();
    EXPECT_FALSE(p.HeadersReceived());
    const std::string good = kHead + "Content-Length: 2\r\n\r\nok";
    p.Feed(reinterpret_cast<const uint8_t *>(good.data()), good.size());
    EXPECT_TRUE(p.IsComplete());
    EXPECT_EQ(p.Body(), "ok");
    EXPECT_TRUE(p.Error().empty());
}

} // namespace
