// The server half shared by the loopback HTTPS stand-ins of the cloud benchmarks, on Boost.Beast
// over TLS: a listener on 127.0.0.1 with a free port, one thread per connection, keep-alive, and
// "Expect: 100-continue" answered before the body is read. A stand-in says only how it answers a
// request; it calls Stop() first thing in its destructor, so no connection thread reaches a
// stand-in that is half destroyed.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

namespace VelmoorBench {

class BeastTlsStandIn {
public:
    using Stream = boost::beast::ssl_stream<boost::beast::tcp_stream>;
    using Request = boost::beast::http::request<boost::beast::http::string_body>;
    using Headers = std::vector<std::pair<std::string, std::string>>;

    BeastTlsStandIn(const std::string& certificate, const std::string& key)
        : tls_(boost::asio::ssl::context::tls_server), acceptor_(io_)
    {
        tls_.use_certificate_chain_file(certificate);
        tls_.use_private_key_file(key, boost::asio::ssl::context::pem);
        boost::asio::ip::tcp::endpoint endpoint(boost::asio::ip::make_address("127.0.0.1"), 0);
        acceptor_.open(endpoint.protocol());
        acceptor_.bind(endpoint);
        acceptor_.listen();
        port_ = acceptor_.local_endpoint().port();
    }
    virtual ~BeastTlsStandIn() { Stop(); }

    BeastTlsStandIn(const BeastTlsStandIn&) = delete;
    BeastTlsStandIn& operator=(const BeastTlsStandIn&) = delete;

    static constexpr uint64_t kPeriod = 251;

    // The files the stand-ins serve hold a fixed pattern of their offsets, so nothing is stored.
    // The byte at an offset of such a file.
    static char PatternByte(uint64_t offset) { return static_cast<char>(offset % kPeriod); }
    // `n` bytes of the pattern from `offset`.
    static void FillPattern(char* out, uint64_t offset, size_t n)
    {
        static const std::string table = [] {
            std::string t(kPeriod * 1024, '\0');
            for (size_t i = 0; i < t.size(); ++i)
                t[i] = static_cast<char>(i % kPeriod);
            return t;
        }();
        while (n > 0) {
            const size_t phase = offset % kPeriod;
            const size_t take = std::min(n, table.size() - phase);
            std::memcpy(out, table.data() + phase, take);
            out += take;
            offset += take;
            n -= take;
        }
    }

    int Port() const { return port_; }
    std::string Base() const { return "https://127.0.0.1:" + std::to_string(port_); }

protected:
    // Called by the stand-in's constructor once it can answer.
    void Start()
    {
        thread_ = std::thread([this] { Accept(); });
    }

    void Stop()
    {
        if (stopping_.exchange(true))
            return;
        // A blocking accept is not woken by closing its socket: one last connection ends it.
        boost::system::error_code ignored;
        boost::asio::ip::tcp::socket wake(io_);
        wake.connect({boost::asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port_)}, ignored);
        if (thread_.joinable())
            thread_.join();
        acceptor_.close(ignored);
    }

    // Answers one request; false ends the connection.
    virtual bool Answer(Stream& stream, Request& request) = 0;

    static bool Send(Stream& stream, unsigned status, std::string body, const Headers& headers = {},
                     const char* contentType = "application/json")
    {
        namespace http = boost::beast::http;
        http::response<http::string_body> answer(static_cast<http::status>(status), 11);
        for (const auto& [name, value] : headers)
            answer.set(name, value);
        if (!body.empty())
            answer.set(http::field::content_type, contentType);
        answer.body() = std::move(body);
        answer.prepare_payload();
        boost::system::error_code error;
        http::write(stream, answer, error);
        return !error;
    }

private:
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
        while (!error && !stopping_) {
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

    boost::asio::io_context io_;
    boost::asio::ssl::context tls_;
    boost::asio::ip::tcp::acceptor acceptor_;
    std::thread thread_;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
};

}  // namespace VelmoorBench
