// Small helpers shared by the filter tests: byte patterns, memory sources and reading a stream
// to its end in pieces of a chosen size.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "streams/ContainerData.h"

namespace VelmoorTest {

using Bytes = std::vector<uint8_t>;

// Bytes that do not repeat with a short period, so a misplaced block shows.
inline Bytes PatternBytes(size_t n, uint32_t seed = 1)
{
    Bytes bytes(n);
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        bytes[i] = static_cast<uint8_t>(x >> 16);
    }
    return bytes;
}

inline std::shared_ptr<DraveneMIMEEngineCommon::DVDataStreamIn> MemorySource(const Bytes& bytes)
{
    return std::make_shared<DraveneMIMEEngineCommon::DVByteVectorData>(std::make_shared<Bytes>(bytes));
}

// Reads until a read returns 0, `piece` bytes per call.
inline Bytes ReadAllInPieces(const std::shared_ptr<DraveneMIMEEngineCommon::DVDataStreamIn>& stream, size_t piece)
{
    auto handle = DraveneMIMEEngineCommon::LockDataStream(stream);
    Bytes out;
    Bytes buffer(piece);
    uint64_t got;
    while ((got = handle->Read_UnLocked(buffer.data(), piece)) > 0)
        out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(got));
    return out;
}

inline std::string ToHex(const uint8_t* bytes, size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < n; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

}  // namespace VelmoorTest

#include <cstdio>

#include "core/log/GlobalLog.h"

namespace VelmoorTest {

// Sends the global log into a temporary file while alive; Text() gives what was written.
class CapturedLog {
public:
    CapturedLog() : saved_(DraveneCommon::GlobalLogStream), file_(std::tmpfile())
    {
        DraveneCommon::GlobalLogStream = file_;
    }
    ~CapturedLog()
    {
        DraveneCommon::GlobalLogStream = saved_;
        std::fclose(file_);
    }
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    std::string Text() const
    {
        std::fflush(file_);
        std::rewind(file_);
        std::string text;
        char piece[512];
        size_t got;
        while ((got = std::fread(piece, 1, sizeof(piece), file_)) > 0)
            text.append(piece, got);
        std::fseek(file_, 0, SEEK_END);
        return text;
    }

private:
    FILE* saved_;
    FILE* file_;
};

}  // namespace VelmoorTest
