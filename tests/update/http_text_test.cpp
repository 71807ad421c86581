/*
 * Tests the text helpers of update/http_text.h. ParseUrl splits a URL into host, port and path or
 * marks it invalid. SetHeader, HeaderValue and HasHeader read and edit an MList of "Name: value"
 * lines, and BuildGetRequest joins a request line and header lines into one request.
 */
#include "update/http_text.h"

#include <gtest/gtest.h>

namespace {

// host, port and path are compared only when valid is true.
struct UrlCase {
    const char *name;
    const char16_t *url;
    bool valid;
    const char *host;
    int port;
    const char *path;
};

class ParseUrlTest : public testing::TestWithParam<UrlCase> {};

TEST_P(ParseUrlTest, SplitsHostPortAndPath)
{
    const UrlCase &c = GetParam();
    const http::Url url = http::ParseUrl(c.url);
    // ASSERT stops the test here, so an invalid URL's fields are never compared.
    ASSERT_EQ(url.valid, c.valid);
    if (!c.valid)
        return;
    EXPECT_EQ(url.host, c.host);
    EXPECT_EQ(url.port, c.port);
    EXPECT_EQ(url.path, c.path);
}

// From these cases: with no scheme the port defaults to 80 and a missing path to "/". The scheme
// matches regardless of case, surrounding blanks are trimmed and a query stays in the path. The
// port must be all digits within 1 to 65535, https is refused, and a blank or line break in host
// or path makes the URL invalid.
INSTANTIATE_TEST_SUITE_P(
    Urls, ParseUrlTest,
    testing::Values(UrlCase{"HostPortPath", u"http://H:8080/dir/file.txt", true, "H", 8080, "/dir/file.txt"},
                    UrlCase{"NoScheme", u"example.org", true, "example.org", 80, "/"},
                    UrlCase{"UpperScheme", u"HTTP://example.org/", true, "example.org", 80, "/"},
                    UrlCase{"AddressQuery", u"127.0.0.1:65535/a?b=c", true, "127.0.0.1", 65535, "/a?b=c"},
                    UrlCase{"Blanks", u"  host/x  ", true, "host", 80, "/x"},
                    UrlCase{"Empty", u"", false, "", 0, ""},                      // no host
                    UrlCase{"EmptyHost", u"http:///path", false, "", 0, ""},          // empty host
                    UrlCase{"PortZero", u"host:0/", false, "", 0, ""},               // port out of range
                    UrlCase{"PortTooBig", u"host:65536/", false, "", 0, ""},           // port out of range
                    UrlCase{"PortNotNumber", u"host:80x/", false, "", 0, ""},             // port not a number
                    UrlCase{"PortMissing", u"host:/", false, "", 0, ""},                // port missing
                    UrlCase{"Https", u"https://host/", false, "", 0, ""},         // no TLS here
                    UrlCase{"BlankInHost", u"ho st/", false, "", 0, ""},                // blank in host
                    UrlCase{"LineBreakInHost", u"host\r\nX-Evil: 1/", false, "", 0, ""},    // header smuggled in the host
                    UrlCase{"BlankInPath", u"host/a b", false, "", 0, ""},              // blank in path
                    UrlCase{"LineBreakInPath", u"host/a\r\nX-Evil: 1", false, "", 0, ""}),
    [](const testing::TestParamInfo<UrlCase> &info) { return info.param.name; });

TEST(HeaderLines, SetHeaderReplacesInPlaceAndKeepsOrder)
{
    MList lines;
    EXPECT_TRUE(http::SetHeader(lines, u"Accept", u"*/*"));
    EXPECT_TRUE(http::SetHeader(lines, u"Host", u"a"));
    EXPECT_TRUE(http::SetHeader(lines, u"ACCEPT", u"text/plain"));
    ASSERT_EQ(lines.Count(), 2);
    EXPECT_EQ(lines[0], MString(u"ACCEPT: text/plain"));
    EXPECT_EQ(lines[1], MString(u"Host: a"));

    // A longer name that merely starts with an existing one is a different header.
    EXPECT_TRUE(http::SetHeader(lines, u"Accept-Language", u"ru-RU"));
    EXPECT_EQ(lines.Count(), 3);
}

// Each pair has an empty name or value, a blank, colon or line break in the name, or a line break
// or DEL (0x7f) in the value. SetHeader must return false and add no line.
TEST(HeaderLines, SetHeaderIgnoresEmptyAndUnsafeInput)
{
    const struct {
        const char16_t *name;
        const char16_t *value;
    } cases[] = {{u"", u"v"},          {u"Name", u""},         {u"Na me", u"v"}, {u"Na:me", u"v"},
                 {u"X", u"a\r\nEvil: 1"}, {u"X", u"a\nb"},       {u"X\r\n", u"v"}, {u"X", u"a\x7f"}};
    for (const auto &c : cases) {
        MList lines;
        EXPECT_FALSE(http::SetHeader(lines, c.name, c.value));
        EXPECT_EQ(lines.Count(), 0);
    }
}

TEST(HeaderLines, HeaderValueFindsFirstMatchIgnoringCase)
{
    MList lines;
    lines.Add(u"HTTP/1.1 200 OK");
    lines.Add(u"content-length:   12  ");
    lines.Add(u"Content-Length: 99");
    lines.Add(u"Content-Type:text/plain");
    lines.Add(u"X-Empty:");
    EXPECT_EQ(http::HeaderValue(lines, u"Content-Length"), MString(u"12"));
    EXPECT_EQ(http::HeaderValue(lines, u"content-type"), MString(u"text/plain"));
    EXPECT_TRUE(http::HeaderValue(lines, u"X-Empty").IsEmpty());
    EXPECT_TRUE(http::HasHeader(lines, u"X-Empty"));
    EXPECT_TRUE(http::HeaderValue(lines, u"Content").IsEmpty());
    EXPECT_FALSE(http::HasHeader(lines, u"Content"));
    EXPECT_TRUE(http::HeaderValue(lines, u"").IsEmpty());
}

// Each line, the request line included, ends in CRLF, and an extra CRLF closes the head.
TEST(Request, BuildsLinesInOrderWithCrLf)
{
    MList lines;
    lines.Add(u"Accept: */*");
    lines.Add(u"Host: H");
    EXPECT_EQ(http::BuildGetRequest("/dir/file.txt", lines),
              "GET /dir/file.txt HTTP/1.1\r\nAccept: */*\r\nHost: H\r\n\r\n");
}

} // namespace
