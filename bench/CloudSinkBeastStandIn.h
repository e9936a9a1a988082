// A loopback sink for the OneDrive and Dropbox transfer benchmark, on Boost.Beast over TLS. It
// takes Graph upload sessions (createUploadSession, then PUTs to the upload URL answered 202 with
// nextExpectedRanges and 201 at the end) and Dropbox upload sessions (start, append_v2, finish),
// keeping only how many bytes arrived and whether every piece continued the last; any GET is a
// download of a file of the set size whose bytes are their offsets modulo 251, served for the
// asked range. The paths and answers follow Microsoft's and Dropbox's public API references.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

namespace VelmoorBench {

class CloudSinkBeastStandIn {
public:
    CloudSinkBeastStandIn(const std::string& certificate, const std::string& key)
        : tls_(boost::asio::ssl::context::tls_server), acceptor_(io_)
    {
        tls_.use_certificate_chain_file(certificate);
        tls_.use_private_key_file(key, boost::asio::ssl::context::pem);
        boost::asio::ip::tcp::endpoint endpoint(boost::asio::ip::make_address("127.0.0.1"), 0);
        acceptor_.open(endpoint.protocol());
        acceptor_.bind(endpoint);
        acceptor_.listen();
        port_ = acceptor_.local_endpoint().port();
        thread_ = std::thread([this] { Accept(); });
    }
    ~CloudSinkBeastStandIn()
    {
        stopping_ = true;
        boost::system::error_code ignored;
        boost::asio::ip::tcp::socket wake(io_);
        wake.connect({boost::asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port_)}, ignored);
        if (thread_.joinable())
            thread_.join();
        acceptor_.close(ignored);
    }

    std::string Base() const { return "https://127.0.0.1:" + std::to_string(port_); }
    void SetFileSize(uint64_t size) { size_ = size; }
    // Bytes of the last upload, and whether a piece ever failed to continue the ones before it.
    uint64_t Received() const { return received_; }
    bool Broken() const { return broken_; }

private:
    using Stream = boost::beast::ssl_stream<boost::beast::tcp_stream>;
    using Request = boost::beast::http::request<boost::beast::http::string_body>;

    void Accept()
    {
        while (!stopping_) {
            boost::system::error_code error;
            boost::asio::ip::tcp::socket socket(io_);
            acceptor_.accept(socket, error);
            if (error || stopping_)
                return;
            std::thread([this, s = std::move(socket)]() mutable { Serve(std::move(s)); }).detach();
        }
    }

    void Serve(boost::asio::ip::tcp::socket socket)
    {
        namespace http = boost::beast::http;
        Stream stream(std::move(socket), tls_);
        boost::system::error_code error;
        stream.handshake(boost::asio::ssl::stream_base::server, error);
        boost::beast::flat_buffer buffer;
        while (!error) {
            http::request_parser<http::string_body> parser;
            parser.body_limit(uint64_t(1) << 32);
            http::read_header(stream, buffer, parser, error);
            if (!error && boost::beast::iequals(parser.get()[http::field::expect], "100-continue"))
                http::write(stream, http::response<http::empty_body>(http::status::continue_, 11), error);
            if (!error)
                http::read(stream, buffer, parser, error);
            if (!error && !Answer(stream, parser.get()))
                return;
        }
    }

    static bool Send(Stream& stream, unsigned status, std::string body,
                     const std::string& contentRange = std::string())
    {
        namespace http = boost::beast::http;
        http::response<http::string_body> answer(static_cast<http::status>(status), 11);
        if (!contentRange.empty())
            answer.set(http::field::content_range, contentRange);
        answer.set(http::field::content_type, "application/json");
        answer.body() = std::move(body);
        answer.prepare_payload();
        boost::system::error_code error;
        http::write(stream, answer, error);
        return !error;
    }

    // One piece at `offset`: it must continue the bytes received so far.
    void Take(uint64_t offset, uint64_t length)
    {
        if (offset != received_)
            broken_ = true;
        received_ = offset + length;
    }

    bool Answer(Stream& stream, Request& request)
    {
        const std::string target(request.target());
        const std::string size = std::to_string(received_.load());
        if (target.find(":/createUploadSession") != std::string::npos) {
            received_ = 0;
            return Send(stream, 200, "{\"uploadUrl\":\"" + Base() + "/upload/s1\"}");
        }
        if (target.rfind("/upload/", 0) == 0) {
            unsigned long long first = 0, last = 0, total = 0;
            if (std::sscanf(std::string(request["Content-Range"]).c_str(), "bytes %llu-%llu/%llu", &first, &last,
                            &total) != 3 ||
                last - first + 1 != request.body().size())
                return Send(stream, 400, R"({"error":{"code":"invalidRange","message":"bad range"}})");
            Take(first, request.body().size());
            if (last + 1 < total)
                return Send(stream, 202, "{\"nextExpectedRanges\":[\"" + std::to_string(last + 1) + "-\"]}");
            return Send(stream, 201,
                        R"({"id":"f1","name":"bench.bin","file":{"mimeType":"application/octet-stream"},"size":)" +
                            std::to_string(received_.load()) + "}");
        }
        if (target == "/2/files/upload_session/start") {
            received_ = 0;
            return Send(stream, 200, R"({"session_id":"s1"})");
        }
        if (target == "/2/files/upload_session/append_v2" || target == "/2/files/upload_session/finish") {
            const std::string argument(request["Dropbox-API-Arg"]);
            const size_t at = argument.find("\"offset\":");
            Take(at == std::string::npos ? UINT64_MAX : std::stoull(argument.substr(at + 9)), request.body().size());
            if (target.back() == '2')
                return Send(stream, 200, "null");
            return Send(stream, 200,
                        R"({".tag":"file","id":"id:1","name":"bench.bin","path_display":"/bench.bin","size":)" +
                            std::to_string(received_.load()) + "}");
        }
        return Download(stream, std::string(request[boost::beast::http::field::range]));
    }

    bool Download(Stream& stream, const std::string& range)
    {
        unsigned long long first = 0, last = size_ - 1;
        const bool ranged = !range.empty();
        if (ranged && std::sscanf(range.c_str(), "bytes=%llu-%llu", &first, &last) < 1)
            return Send(stream, 416, "");
        last = std::min<unsigned long long>(last, size_ - 1);
        std::string body(last + 1 - first, '\0');
        for (size_t i = 0; i < body.size(); ++i)
            body[i] = static_cast<char>((first + i) % 251);
        return Send(stream, ranged ? 206 : 200, std::move(body),
                    ranged ? "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
                                 std::to_string(size_.load())
                           : std::string());
    }

    boost::asio::io_context io_;
    boost::asio::ssl::context tls_;
    boost::asio::ip::tcp::acceptor acceptor_;
    std::thread thread_;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<uint64_t> size_{0};
    std::atomic<uint64_t> received_{0};
    std::atomic<bool> broken_{false};
};

}  // namespace VelmoorBench
