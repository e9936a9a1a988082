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
#include <string>

#include "bench/BeastTlsStandIn.h"

namespace VelmoorBench {

class CloudSinkBeastStandIn : public BeastTlsStandIn {
public:
    CloudSinkBeastStandIn(const std::string& certificate, const std::string& key) : BeastTlsStandIn(certificate, key)
    {
        Start();
    }
    ~CloudSinkBeastStandIn() override { Stop(); }

    void SetFileSize(uint64_t size) { size_ = size; }
    // Bytes of the last upload, and whether a piece ever failed to continue the ones before it.
    uint64_t Received() const { return received_; }
    bool Broken() const { return broken_; }

private:
    // One piece at `offset`: it must continue the bytes received so far.
    void Take(uint64_t offset, uint64_t length)
    {
        if (offset != received_)
            broken_ = true;
        received_ = offset + length;
    }

    bool Answer(Stream& stream, Request& request) override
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
        FillPattern(body.data(), first, body.size());
        Headers headers;
        if (ranged)
            headers.emplace_back("Content-Range", "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
                                                      std::to_string(size_.load()));
        return Send(stream, ranged ? 206 : 200, std::move(body), headers);
    }

    std::atomic<uint64_t> size_{0};
    std::atomic<uint64_t> received_{0};
    std::atomic<bool> broken_{false};
};

}  // namespace VelmoorBench
