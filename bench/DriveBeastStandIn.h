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
#include <utility>
#include <vector>

#include "bench/BeastTlsStandIn.h"

namespace VelmoorBench {

// Answer sorts each request by its target and hands uploads to Chunk and downloads to Media.
// Opening a session empties the record of chunks, the PUTs that follow move held_ forward, and the
// chunk that reaches the stated total sets size_, which makes the file visible to listings and
// downloads. SetFileSize does the same without an upload.
class DriveBeastStandIn : public BeastTlsStandIn {
public:
    DriveBeastStandIn(const std::string& certificate, const std::string& key) : BeastTlsStandIn(certificate, key)
    {
        Start();
    }
    // Stops here and not in the base class, because by the time a base destructor runs, this
    // class's Answer and members are gone.
    ~DriveBeastStandIn() override { Stop(); }

    void SetFileSize(uint64_t size) { size_ = size; }
    uint64_t FileSize() const { return size_; }
    // Stays true once set; a new session does not clear it.
    bool Corrupt() const { return corrupt_; }
    // The byte ranges of the chunks of the last session, in the order they came.
    std::vector<std::pair<uint64_t, uint64_t>> Chunks()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return chunks_;
    }

private:
    std::string Resource() const
    {
        // The size is quoted because Drive's JSON carries 64-bit numbers as strings.
        return R"({"kind":"drive#file","id":"f1","name":"bench.bin","mimeType":"application/octet-stream",)"
               R"("parents":["root-id"],"size":")" +
               std::to_string(size_.load()) + "\"}";
    }

    // The order of the tests matters. The alt=media target also begins with "/drive/v3/files/f1?",
    // so it is tested first. A chunk's PUT goes to the session address, which also matches the
    // test for opening a session; tested later, it would wipe the session instead of adding to it.
    bool Answer(Stream& stream, Request& request) override
    {
        namespace http = boost::beast::http;
        const std::string target(request.target());
        const std::string method(request.method_string());
        if (target.rfind("/drive/v3/files?", 0) == 0) {
            // Only a query with a name term, its space encoded as %20, finds the file, and only
            // once it has a size; other listings come back empty.
            const bool named = target.find("name%20=") != std::string::npos;
            return Send(stream, 200,
                              named && size_ > 0
                                  ? R"({"files":[{"kind":"drive#file","id":"f1","name":"bench.bin","mimeType":"application/octet-stream"}]})"
                                  : R"({"files":[]})");
        }
        if (target.rfind("/drive/v3/files/root?", 0) == 0)
            return Send(stream, 200,
                              R"({"kind":"drive#file","id":"root-id","name":"My Drive","mimeType":"application/vnd.google-apps.folder"})");
        if (target.rfind("/drive/v3/files/f1?alt=media", 0) == 0)
            return Media(stream, std::string(request[http::field::range]));
        if (target.rfind("/drive/v3/files/f1?", 0) == 0)
            return Send(stream, 200, Resource());
        if (target.find("upload_id=") != std::string::npos && method == "PUT")
            return Chunk(stream, std::string(request["Content-Range"]), request.body());
        if (target.rfind("/upload/drive/v3/files", 0) == 0 && target.find("uploadType=resumable") != std::string::npos) {
            {
                // The inner block releases the lock before the answer goes out over the network.
                std::lock_guard<std::mutex> hold(lock_);
                chunks_.clear();
                held_ = 0;
            }
            return Send(stream, 200, "",
                              {{"Location", Base() + "/upload/drive/v3/files?uploadType=resumable&upload_id=b1"}});
        }
        return Send(stream, 404, R"({"error":{"code":404,"message":"Not Found"}})");
    }

    bool Chunk(Stream& stream, const std::string& range, const std::string& body)
    {
        unsigned long long first = 0, last = 0, total = 0;
        bool known = false;
        if (std::sscanf(range.c_str(), "bytes %llu-%llu/%llu", &first, &last, &total) == 3) {
            known = true;
        } else if (std::sscanf(range.c_str(), "bytes */%llu", &total) == 1) {
            known = true;
            // A status query carries no bytes, so it is treated as an empty chunk at the current
            // position.
            first = held_;
            last = first - 1;
        } else if (std::sscanf(range.c_str(), "bytes %llu-%llu/*", &first, &last) != 2) {
            return Send(stream, 400, R"({"error":{"code":400,"message":"Invalid Content-Range"}})");
        }
        // The right bytes follow from the offset alone, so nothing need be stored. A wrong byte, a
        // gap or a repeat raises the flag, but the answer stays that of a good chunk; the fault
        // shows through Corrupt().
        std::string expected(body.size(), '\0');
        FillPattern(expected.data(), first, expected.size());
        if (expected != body || first != held_)
            corrupt_ = true;
        uint64_t held = 0;
        {
            std::lock_guard<std::mutex> hold(lock_);
            // Ends are inclusive: 100 bytes from offset 200 are noted as 200 to 299. Status
            // queries are left out.
            if (!body.empty())
                chunks_.emplace_back(first, first + body.size() - 1);
            held_ = first + body.size();
            held = held_;
        }
        // With a total of 524,288, a second chunk of 262,144 bytes brings held to the total and
        // completes the file. While the total is open, the session cannot complete.
        if (known && held == total) {
            size_ = total;
            return Send(stream, 200, Resource());
        }
        return Send(stream, 308, "", {{"Range", "bytes=0-" + std::to_string(held - 1)}});
    }

    bool Media(Stream& stream, const std::string& range)
    {
        // Read once, so that the announced length and the bytes sent agree even if the size
        // changes meanwhile.
        const uint64_t size = size_;
        uint64_t first = 0;
        unsigned long long asked = 0;
        const bool ranged = std::sscanf(range.c_str(), "bytes=%llu-", &asked) == 1;
        if (ranged)
            first = asked;
        // Also catches an empty file, for which the subtractions below would wrap around.
        if (first >= size)
            return SendHeadOnly(stream, "416 Range Not Satisfiable", "Content-Length: 0\r\n");
        // For a size of 1,000 and "bytes=400-", the head says 400-999/1000 and a length of 600.
        std::string head = ranged ? "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(first) +
                                        "-" + std::to_string(size - 1) + "/" + std::to_string(size) + "\r\n"
                                  : std::string("HTTP/1.1 200 OK\r\n");
        head += "Content-Type: application/octet-stream\r\nContent-Length: " + std::to_string(size - first) + "\r\n\r\n";
        boost::system::error_code error;
        boost::asio::write(stream, boost::asio::buffer(head), error);
        // One buffer serves the whole download, so memory use does not grow with the file. A size
        // of 600,000 goes out as 262,144, 262,144 and 75,712 bytes.
        std::string piece(256 * 1024, '\0');
        for (uint64_t at = first; at < size && !error;) {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(piece.size(), size - at));
            FillPattern(piece.data(), at, n);
            boost::asio::write(stream, boost::asio::buffer(piece.data(), n), error);
            at += n;
        }
        return !error;
    }

    // Each header passed in must end with its own line break; the blank line that closes the head
    // is added here.
    bool SendHeadOnly(Stream& stream, const std::string& status, const std::string& headers)
    {
        const std::string head = "HTTP/1.1 " + status + "\r\n" + headers + "\r\n";
        boost::system::error_code error;
        boost::asio::write(stream, boost::asio::buffer(head), error);
        return !error;
    }

    std::atomic<uint64_t> size_{0};
    std::atomic<bool> corrupt_{false};
    std::mutex lock_;
    // Bytes taken in this session, and so the offset at which the next chunk must start.
    uint64_t held_ = 0;
    std::vector<std::pair<uint64_t, uint64_t>> chunks_;
};

}  // namespace VelmoorBench
