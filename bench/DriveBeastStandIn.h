// A loopback Google Drive v3 stand-in for the transfer benchmark, on Boost.Beast over TLS: one
// file "bench.bin" in the root whose bytes are a fixed pattern of their offsets, so that nothing
// is stored. Resumable sessions check every chunk against the pattern and answer 308 with the
// range held; alt=media downloads stream the pattern for the asked range. The paths and answers
// follow Google's public Drive v3 reference.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

namespace VelmoorBench {

class DriveBeastStandIn {
public:
    static constexpr uint64_t kPeriod = 251;

    // The byte at an offset of the file.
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

    DriveBeastStandIn(const std::string& certificate, const std::string& key)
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
    ~DriveBeastStandIn()
    {
        stopping_ = true;
        // A blocking accept is not woken by closing its socket: one last connection ends it.
        boost::system::error_code ignored;
        boost::asio::ip::tcp::socket wake(io_);
        wake.connect({boost::asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port_)}, ignored);
        if (thread_.joinable())
            thread_.join();
        acceptor_.close(ignored);
    }

    int Port() const { return port_; }
    std::string Base() const { return "https://127.0.0.1:" + std::to_string(port_); }
    void SetFileSize(uint64_t size) { size_ = size; }
    uint64_t FileSize() const { return size_; }
    bool Corrupt() const { return corrupt_; }
    // The byte ranges of the chunks of the last session, in the order they came.
    std::vector<std::pair<uint64_t, uint64_t>> Chunks()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return chunks_;
    }

private:
    using Stream = boost::beast::ssl_stream<boost::beast::tcp_stream>;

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
        if (error)
            return;
        boost::beast::flat_buffer buffer;
        for (;;) {
            http::request_parser<http::string_body> parser;
            parser.body_limit(uint64_t(1) << 32);
            http::read_header(stream, buffer, parser, error);
            if (error)
                return;
            if (boost::beast::iequals(parser.get()[http::field::expect], "100-continue")) {
                http::response<http::empty_body> go(http::status::continue_, 11);
                http::write(stream, go, error);
                if (error)
                    return;
            }
            http::read(stream, buffer, parser, error);
            if (error)
                return;
            if (!Answer(stream, parser.get()))
                return;
        }
    }

    template <class Body>
    static bool Send(Stream& stream, unsigned status, const std::string& body,
                     std::vector<std::pair<std::string, std::string>> headers = {})
    {
        namespace http = boost::beast::http;
        http::response<http::string_body> answer(static_cast<http::status>(status), 11);
        for (auto& [name, value] : headers)
            answer.set(name, value);
        if (!body.empty())
            answer.set(http::field::content_type, "application/json; charset=UTF-8");
        answer.body() = body;
        answer.prepare_payload();
        boost::system::error_code error;
        http::write(stream, answer, error);
        return !error;
    }

    std::string Resource() const
    {
        return R"({"kind":"drive#file","id":"f1","name":"bench.bin","mimeType":"application/octet-stream",)"
               R"("parents":["root-id"],"size":")" +
               std::to_string(size_.load()) + "\"}";
    }

    bool Answer(Stream& stream, boost::beast::http::request<boost::beast::http::string_body>& request)
    {
        namespace http = boost::beast::http;
        const std::string target(request.target());
        const std::string method(request.method_string());
        using Text = http::string_body;
        if (target.rfind("/drive/v3/files?", 0) == 0) {
            const bool named = target.find("name%20=") != std::string::npos;
            return Send<Text>(stream, 200,
                              named && size_ > 0
                                  ? R"({"files":[{"kind":"drive#file","id":"f1","name":"bench.bin","mimeType":"application/octet-stream"}]})"
                                  : R"({"files":[]})");
        }
        if (target.rfind("/drive/v3/files/root?", 0) == 0)
            return Send<Text>(stream, 200,
                              R"({"kind":"drive#file","id":"root-id","name":"My Drive","mimeType":"application/vnd.google-apps.folder"})");
        if (target.rfind("/drive/v3/files/f1?alt=media", 0) == 0)
            return Media(stream, std::string(request[http::field::range]));
        if (target.rfind("/drive/v3/files/f1?", 0) == 0)
            return Send<Text>(stream, 200, Resource());
        if (target.find("upload_id=") != std::string::npos && method == "PUT")
            return Chunk(stream, std::string(request["Content-Range"]), request.body());
        if (target.rfind("/upload/drive/v3/files", 0) == 0 && target.find("uploadType=resumable") != std::string::npos) {
            {
                std::lock_guard<std::mutex> hold(lock_);
                chunks_.clear();
                held_ = 0;
            }
            return Send<Text>(stream, 200, "",
                              {{"Location", Base() + "/upload/drive/v3/files?uploadType=resumable&upload_id=b1"}});
        }
        return Send<Text>(stream, 404, R"({"error":{"code":404,"message":"Not Found"}})");
    }

    bool Chunk(Stream& stream, const std::string& range, const std::string& body)
    {
        using Text = boost::beast::http::string_body;
        unsigned long long first = 0, last = 0, total = 0;
        bool known = false;
        if (std::sscanf(range.c_str(), "bytes %llu-%llu/%llu", &first, &last, &total) == 3) {
            known = true;
        } else if (std::sscanf(range.c_str(), "bytes */%llu", &total) == 1) {
            known = true;
            first = held_;
            last = first - 1;
        } else if (std::sscanf(range.c_str(), "bytes %llu-%llu/*", &first, &last) != 2) {
            return Send<Text>(stream, 400, R"({"error":{"code":400,"message":"Invalid Content-Range"}})");
        }
        std::string expected(body.size(), '\0');
        FillPattern(expected.data(), first, expected.size());
        if (expected != body || first != held_)
            corrupt_ = true;
        uint64_t held = 0;
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (!body.empty())
                chunks_.emplace_back(first, first + body.size() - 1);
            held_ = first + body.size();
            held = held_;
        }
        if (known && held == total) {
            size_ = total;
            return Send<Text>(stream, 200, Resource());
        }
        return Send<Text>(stream, 308, "", {{"Range", "bytes=0-" + std::to_string(held - 1)}});
    }

    bool Media(Stream& stream, const std::string& range)
    {
        const uint64_t size = size_;
        uint64_t first = 0;
        unsigned long long asked = 0;
        const bool ranged = std::sscanf(range.c_str(), "bytes=%llu-", &asked) == 1;
        if (ranged)
            first = asked;
        if (first >= size)
            return SendHeadOnly(stream, "416 Range Not Satisfiable", "Content-Length: 0\r\n");
        std::string head = ranged ? "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(first) +
                                        "-" + std::to_string(size - 1) + "/" + std::to_string(size) + "\r\n"
                                  : std::string("HTTP/1.1 200 OK\r\n");
        head += "Content-Type: application/octet-stream\r\nContent-Length: " + std::to_string(size - first) + "\r\n\r\n";
        boost::system::error_code error;
        boost::asio::write(stream, boost::asio::buffer(head), error);
        std::string piece(256 * 1024, '\0');
        for (uint64_t at = first; at < size && !error;) {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(piece.size(), size - at));
            FillPattern(piece.data(), at, n);
            boost::asio::write(stream, boost::asio::buffer(piece.data(), n), error);
            at += n;
        }
        return !error;
    }

    bool SendHeadOnly(Stream& stream, const std::string& status, const std::string& headers)
    {
        const std::string head = "HTTP/1.1 " + status + "\r\n" + headers + "\r\n";
        boost::system::error_code error;
        boost::asio::write(stream, boost::asio::buffer(head), error);
        return !error;
    }

    boost::asio::io_context io_;
    boost::asio::ssl::context tls_;
    boost::asio::ip::tcp::acceptor acceptor_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<uint64_t> size_{0};
    std::atomic<bool> corrupt_{false};
    int port_ = 0;
    std::mutex lock_;
    uint64_t held_ = 0;
    std::vector<std::pair<uint64_t, uint64_t>> chunks_;
};

}  // namespace VelmoorBench
