// The replies of the loopback listener: HTTP/1.0, the page as "text/html", then the socket closes.
#pragma once

#include <string>
#include <vector>

#include <boost/asio/buffer.hpp>

#include "cloud/OAuthRequestParser.h"

namespace DraveneMIMEEngineCommon {

struct OAuthHTTPReply {
    int status = 200;
    std::vector<OAuthHTTPHeader> headers;
    std::string content;

    // The status with its stock page, "Content-Length" and "Content-Type" "text/html". A status
    // outside the table gets the line and page of 500.
    static OAuthHTTPReply StockReply(int status);
    // 200 with the page and the same two headers.
    static OAuthHTTPReply Page(std::string page);

    static const char* StatusLine(int status);
    static std::string StockPage(int status);

    // The pieces that go out, in order; they point into this reply.
    std::vector<boost::asio::const_buffer> ToBuffers() const;
    // The same bytes as one text.
    std::string ToText() const;
};

}  // namespace DraveneMIMEEngineCommon
