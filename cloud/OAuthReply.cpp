#include "cloud/OAuthReply.h"

#include "streams/transfer/ReplyStatusLines.h"

namespace DraveneMIMEEngineCommon {

namespace {

constexpr char kHeaderSeparator[] = ": ";
constexpr char kLineEnd[] = "\r\n";

}  // namespace

const char* OAuthHTTPReply::StatusLine(int status)
{
    const char* line = DVTransfer::ReplyStatusLine(status);
    return line != nullptr ? line : DVTransfer::ReplyStatusLine(500);
}

std::string OAuthHTTPReply::StockPage(int status)
{
    if (status == 200)
        return {};
    // "HTTP/1.0 400 Bad Request\r\n": the code and phrase sit between the version and the CR LF.
    std::string line = StatusLine(status);
    const std::string codeAndPhrase = line.substr(9, line.size() - 11);
    const std::string phrase = codeAndPhrase.substr(4);
    return "<html><head><title>" + phrase + "</title></head><body><h1>" + codeAndPhrase + "</h1></body></html>";
}

OAuthHTTPReply OAuthHTTPReply::StockReply(int status)
{
    OAuthHTTPReply reply;
    reply.status = DVTransfer::ReplyStatusLine(status) != nullptr ? status : 500;
    reply.content = StockPage(reply.status);
    reply.headers = {{"Content-Length", std::to_string(reply.content.size())}, {"Content-Type", "text/html"}};
    return reply;
}

OAuthHTTPReply OAuthHTTPReply::Page(std::string page)
{
    OAuthHTTPReply reply;
    reply.status = 200;
    reply.content = std::move(page);
    reply.headers = {{"Content-Length", std::to_string(reply.content.size())}, {"Content-Type", "text/html"}};
    return reply;
}

std::vector<boost::asio::const_buffer> OAuthHTTPReply::ToBuffers() const
{
    std::vector<boost::asio::const_buffer> buffers;
    buffers.push_back(boost::asio::buffer(std::string_view(StatusLine(status))));
    for (const auto& header : headers) {
        buffers.push_back(boost::asio::buffer(header.name));
        buffers.push_back(boost::asio::buffer(kHeaderSeparator, 2));
        buffers.push_back(boost::asio::buffer(header.value));
        buffers.push_back(boost::asio::buffer(kLineEnd, 2));
    }
    buffers.push_back(boost::asio::buffer(kLineEnd, 2));
    buffers.push_back(boost::asio::buffer(content));
    return buffers;
}

std::string OAuthHTTPReply::ToText() const
{
    std::string text;
    for (const auto& piece : ToBuffers())
        text.append(static_cast<const char*>(piece.data()), piece.size());
    return text;
}

}  // namespace DraveneMIMEEngineCommon
