/*
 * Tables of literal header blocks and URLs are put through three helpers: one finds the upload
 * session's address in raw response headers, one decides whether that address may be used with a
 * given base, and one reads how far a chunk answer confirms the upload. The helpers work on text
 * alone, so the tests need no server and can run in any order. The checks don't stop at a failing
 * row, and each prints its input, so one run names the bad rows of a table.
 */
#include <gtest/gtest.h>

#include "cloud/googledrive/GoogleUploadHeaders.h"

using namespace GoogleUploadHeaders;

namespace {
constexpr char kBase[] = "https://www.googleapis.com";
constexpr char kSession[] = "https://www.googleapis.com/upload/drive/v3/files?uploadType=resumable&upload_id=xa";
}  // namespace

TEST(GoogleUploadHeaders, SessionURLIsTheLastLocationWithAValue)
{
    struct {
        const char* headers;
        const char* url;
        bool valueless;
    } const cases[] = {
        {"HTTP/1.1 200 OK\r\nLocation: https://h/a\r\n\r\n", "https://h/a", false},
        {"HTTP/1.1 200 OK\r\nlocation:\thttps://h/a \r\n", "https://h/a", false},
        {"LOCATION: https://h/a\nLocation: https://h/b\n", "https://h/b", false},
        {"Location: https://h/a\nLocation:\r\n", "https://h/a", true},
        {"Location:\r\n", "", true},
        {"Location", "", true},
        {"Locatio: https://h/a\n", "", false},
        {"Location-Extra: https://h/a\n", "", false},
        {"Location : https://h/a\n", "https://h/a", false},
        {"Content-Location: https://h/a\n", "", false},
        // A bare CR inside the value is no address: the line counts as one without a value.
        {"Location:\x02\r\x01\n", "", true},
        {"Location: https://h/a\r\nLocation: https://h/b\rInjected: x\r\n", "https://h/a", true},
        {"Location: https://h/a\rb\r\nLocation: https://h/c\r\n", "https://h/c", true},
        {"", "", false},
    };
    for (const auto& c : cases) {
        bool valueless = false;
        EXPECT_EQ(FindSessionURL(c.headers, &valueless), c.url) << c.headers;
        EXPECT_EQ(valueless, c.valueless) << c.headers;
    }
}

// The bearer token goes with every chunk: only the upload host over https may have it.
TEST(GoogleUploadHeaders, OnlyHttpsOnTheUploadHostIsTrusted)
{
    // Host and scheme compare without case, and a missing port equals 443, but 4432 against 4431
    // is refused. An "@" is refused wherever it stands, even in the path or query. The last row
    // shows that the base must be https as well.
    struct {
        std::string url;
        std::string base;
        bool trusted;
    } const cases[] = {
        {kSession, kBase, true},
        {"HTTPS://WWW.GoogleAPIs.com/upload?id=1", kBase, true},
        {"https://www.googleapis.com:443/upload", kBase, true},
        {"https://www.googleapis.com", kBase, true},
        {"https://127.0.0.1:4431/upload/drive/v3/files?upload_id=s1", "https://127.0.0.1:4431", true},
        {"https://127.0.0.1:4432/upload", "https://127.0.0.1:4431", false},
        {"http://www.googleapis.com/upload", kBase, false},
        {"https://upload.example.net/upload", kBase, false},
        {"https://www.googleapis.com.example.net/upload", kBase, false},
        {"https://www.googleapis.com@example.net/upload", kBase, false},
        {"https://user:pw@www.googleapis.com/upload", kBase, false},
        {"https://www.googleapis.com\\@example.net/", kBase, false},
        {"https://www.googleapis.com/upload/x@example.net", kBase, false},
        {"https://www.googleapis.com/upload?id=1&to=a@b", kBase, false},
        {"https://www.googleapis.com:/upload", kBase, false},
        {"https://www.googleapis.com/up load", kBase, false},
        {std::string("https://www.googleapis.com/\r\nX: y"), kBase, false},
        {"//www.googleapis.com/upload", kBase, false},
        {"/upload/drive/v3/files", kBase, false},
        {"", kBase, false},
        {kSession, "http://www.googleapis.com", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsTrustedSessionURL(c.url, c.base), c.trusted) << c.url << " against " << c.base;
}

TEST(GoogleUploadHeaders, ConfirmedRangeOfAChunkAnswer)
{
    // The end is inclusive: 524287 confirms 524,288 bytes. Only the last header block counts, so a
    // range in an earlier one is dropped. The range must start at 0, and a number too large for 64
    // bits is refused, not wrapped.
    struct {
        const char* headers;
        bool found;
        uint64_t last;
    } const cases[] = {
        {"HTTP/1.1 308 Resume Incomplete\r\nRange: bytes=0-524287\r\n\r\n", true, 524287},
        {"HTTP/1.1 308\r\nrange:bytes=0-0\r\n", true, 0},
        {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 308\r\nRange: bytes=0-99\r\n", true, 99},
        {"HTTP/1.1 308\r\nRange: bytes=0-99\r\n\r\nHTTP/1.1 308\r\n\r\n", false, 0},
        {"HTTP/1.1 308\r\n\r\n", false, 0},
        {"HTTP/1.1 308\r\nRange: bytes=1-99\r\n", false, 0},
        {"HTTP/1.1 308\r\nRange: bytes=0-\r\n", false, 0},
        {"HTTP/1.1 308\r\nRange: bytes=0-9x\r\n", false, 0},
        {"HTTP/1.1 308\r\nRange: bytes=0-99999999999999999999999\r\n", false, 0},
        {"HTTP/1.1 308\r\nContent-Range: bytes=0-9\r\n", false, 0},
    };
    for (const auto& c : cases) {
        uint64_t last = 0;
        EXPECT_EQ(ConfirmedRangeEnd(c.headers, last), c.found) << c.headers;
        // What the variable holds after a failed call is left open.
        if (c.found)
            EXPECT_EQ(last, c.last) << c.headers;
    }
}
