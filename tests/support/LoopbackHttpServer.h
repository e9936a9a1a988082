// A small HTTP/1.1 server on 127.0.0.1 for transfer tests and benchmarks. It records every
// request (method, target, headers, decoded body) and answers by target:
//   /bytes/N    N bytes of a fixed pattern
//   /wait       only after Release() (or Stop())
//   /cookie     a Set-Cookie header
//   anything    "<method> <target>\n" followed by the request body
// HEAD gets the headers only. Connections are kept alive. One thread per connection.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace VelmoorTest {

class LoopbackHttpServer {
public:
    struct Request {
        std::string method;
        std::string target;
        std::vector<std::pair<std::string, std::string>> headers;  // names lower-cased
        std::string body;
        bool chunked = false;

        // The first value of a header, or "" when absent; `name` lower-case.
        std::string Header(const std::string& name) const
        {
            for (const auto& [n, v] : headers) {
                if (n == name)
                    return v;
            }
            return {};
        }
        bool Has(const std::string& name) const
        {
            for (const auto& header : headers) {
                if (header.first == name)
                    return true;
            }
            return false;
        }
    };

    LoopbackHttpServer()
    {
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int on = 1;
        ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        if (::bind(listen_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listen_, 64) != 0)
            std::abort();
        socklen_t length = sizeof address;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        acceptor_ = std::thread([this] { AcceptLoop(); });
    }

    ~LoopbackHttpServer() { Stop(); }

    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    int Port() const { return port_; }
    std::string Url(const std::string& target) const
    {
        return "http://127.0.0.1:" + std::to_string(port_) + target;
    }

    std::vector<Request> Requests()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }

    // Blocks until at least `count` requests have arrived (requests to /wait count on arrival).
    void WaitForRequests(size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return requests_.size() >= count || stopping_; });
    }

    // Lets every waiting and future /wait request be answered.
    void Release()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

    void Stop()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_)
                return;
            stopping_ = true;
            changed_.notify_all();
            for (int fd : connections_)
                ::shutdown(fd, SHUT_RDWR);
        }
        ::shutdown(listen_, SHUT_RDWR);
        ::close(listen_);
        if (acceptor_.joinable())
            acceptor_.join();
        std::vector<std::thread> workers;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            workers = std::move(workers_);
        }
        for (auto& worker : workers)
            worker.join();
    }

private:
    void AcceptLoop()
    {
        for (;;) {
            const int fd = ::accept(listen_, nullptr, nullptr);
            if (fd < 0)
                return;
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_) {
                ::close(fd);
                return;
            }
            // Headers and body go out in separate writes; without this each small reply waits
            // for the client's delayed acknowledgement.
            int on = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            connections_.push_back(fd);
            workers_.emplace_back([this, fd] { Serve(fd); });
        }
    }

    static bool SendAll(int fd, const char* data, size_t size)
    {
        while (size > 0) {
            const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
            if (sent <= 0)
                return false;
            data += sent;
            size -= static_cast<size_t>(sent);
        }
        return true;
    }
    static bool SendAll(int fd, const std::string& text) { return SendAll(fd, text.data(), text.size()); }

    // Reads into `buffer` until it holds `marker`; false at the end of the connection.
    static bool ReadUntil(int fd, std::string& buffer, const std::string& marker, size_t limit)
    {
        while (buffer.find(marker) == std::string::npos) {
            if (buffer.size() > limit)
                return false;
            char chunk[16384];
            const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
            if (got <= 0)
                return false;
            buffer.append(chunk, static_cast<size_t>(got));
        }
        return true;
    }
    static bool ReadCount(int fd, std::string& buffer, size_t count)
    {
        while (buffer.size() < count) {
            char chunk[65536];
            const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
            if (got <= 0)
                return false;
            buffer.append(chunk, static_cast<size_t>(got));
        }
        return true;
    }

    void Serve(int fd)
    {
        std::string buffer;
        while (ServeOne(fd, buffer)) {
        }
        std::lock_guard<std::mutex> lock(mutex_);
        connections_.erase(std::remove(connections_.begin(), connections_.end(), fd), connections_.end());
        ::close(fd);
    }

    bool ServeOne(int fd, std::string& buffer)
    {
        if (!ReadUntil(fd, buffer, "\r\n\r\n", 1 << 20))
            return false;
        const size_t headEnd = buffer.find("\r\n\r\n");
        const std::string head = buffer.substr(0, headEnd);
        buffer.erase(0, headEnd + 4);
        Request request;
        size_t lineEnd = head.find("\r\n");
        const std::string requestLine = head.substr(0, lineEnd);
        const size_t firstSpace = requestLine.find(' ');
        const size_t secondSpace = requestLine.find(' ', firstSpace + 1);
        request.method = requestLine.substr(0, firstSpace);
        request.target = requestLine.substr(firstSpace + 1, secondSpace - firstSpace - 1);
        while (lineEnd != std::string::npos) {
            const size_t start = lineEnd + 2;
            lineEnd = head.find("\r\n", start);
            const std::string line = head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
            const size_t colon = line.find(':');
            if (colon == std::string::npos)
                continue;
            std::string name = line.substr(0, colon);
            for (char& c : name)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            size_t valueStart = colon + 1;
            while (valueStart < line.size() && line[valueStart] == ' ')
                ++valueStart;
            request.headers.emplace_back(name, line.substr(valueStart));
        }
        if (request.Header("expect") == "100-continue" && !SendAll(fd, "HTTP/1.1 100 Continue\r\n\r\n"))
            return false;
        if (request.Header("transfer-encoding") == "chunked") {
            request.chunked = true;
            for (;;) {
                if (!ReadUntil(fd, buffer, "\r\n", 1 << 20))
                    return false;
                const size_t end = buffer.find("\r\n");
                const size_t size = std::strtoul(buffer.substr(0, end).c_str(), nullptr, 16);
                buffer.erase(0, end + 2);
                if (!ReadCount(fd, buffer, size + 2))
                    return false;
                request.body.append(buffer, 0, size);
                buffer.erase(0, size + 2);
                if (size == 0)
                    break;
            }
        } else if (request.Has("content-length")) {
            const size_t size = std::strtoul(request.Header("content-length").c_str(), nullptr, 10);
            if (!ReadCount(fd, buffer, size))
                return false;
            request.body = buffer.substr(0, size);
            buffer.erase(0, size);
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            requests_.push_back(request);
            changed_.notify_all();
        }
        return Answer(fd, request);
    }

    bool Answer(int fd, const Request& request)
    {
        const bool head = request.method == "HEAD";
        std::string extra;
        std::string body;
        uint64_t patternBytes = 0;
        if (request.target.rfind("/bytes/", 0) == 0) {
            patternBytes = std::strtoull(request.target.c_str() + 7, nullptr, 10);
        } else if (request.target == "/wait") {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [&] { return released_ || stopping_; });
            if (stopping_)
                return false;
            body = "released";
        } else if (request.target.substr(0, request.target.find('?')) == "/cookie") {
            extra = "Set-Cookie: session=SERVERCOOKIE42; HttpOnly\r\n";
            body = "cookie";
        } else {
            body = request.method + " " + request.target + "\n" + request.body;
        }
        const uint64_t length = patternBytes != 0 ? patternBytes : body.size();
        std::string response = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n" + extra +
                               "Content-Length: " + std::to_string(length) + "\r\n\r\n";
        if (!SendAll(fd, response))
            return false;
        if (head)
            return true;
        if (patternBytes == 0)
            return SendAll(fd, body);
        std::string block(1 << 16, '\0');
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<char>('a' + i % 26);
        for (uint64_t left = patternBytes; left > 0;) {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(left, block.size()));
            if (!SendAll(fd, block.data(), n))
                return false;
            left -= n;
        }
        return true;
    }

    int listen_ = -1;
    int port_ = 0;
    std::thread acceptor_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::thread> workers_;
    std::vector<int> connections_;
    std::vector<Request> requests_;
    bool released_ = false;
    bool stopping_ = false;
};

}  // namespace VelmoorTest
