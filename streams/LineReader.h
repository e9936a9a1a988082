// Reads text lines from a locked input stream. CR LF, LF and CR alone each end a line.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "streams/DataStream.h"
#include "streams/LockedData.h"

namespace DraveneMIMEEngineCommon {

// Over a byte-vector container the reader scans the vector in place from its first byte up to its
// length at construction (the container's position is not used); over any other stream it reads
// blocks of 64 KiB (one read call per block, so a file costs few system calls). The stream stays
// locked while the reader lives.
class DVLineReader {
public:
    explicit DVLineReader(LockedData<DVDataStreamIn> handle);
    DVLineReader(const DVLineReader&) = delete;
    DVLineReader& operator=(const DVLineReader&) = delete;

    // Appends the next line to `line`. True when the line ended with a terminator; a last line
    // without one is appended too but reported as false.
    bool ReadLine(std::string& line);
    // Appends, each with its LF, the whole lines ahead that end in LF alone, up to the first line
    // that begins with `prefix`, holds a CR or runs past the bytes in hand (which ReadLine then
    // reads); the count of bytes appended, 0 when the next line is one of those. Only at the start
    // of a line (before any ReadLine, or after one that found a terminator).
    size_t AppendPlainLinesBefore(std::string& text, std::string_view prefix);
    // Bytes taken from the stream (or vector) so far: after ReadLine, where the next line starts.
    uint64_t Consumed() const { return total_ + scan_; }

private:
    static constexpr uint64_t kBlockSize = 64 * 1024;

    // Scans from the scan position; true when a terminator was found and stepped over.
    bool Scan(std::string& line, bool& endedWithFinalCR);
    // First CR or LF from the scan position, or the end of the block.
    const uint8_t* FindLineEnd();
    void Refill();

    LockedData<DVDataStreamIn> handle_;
    uint64_t total_ = 0;
    const uint8_t* data_ = nullptr;
    uint64_t length_ = 0;
    uint64_t scan_ = 0;
    uint64_t lineFeedAt_ = 0;
    bool lineFeedKnown_ = false;
    // The block's next CR at or after the scan position (the block's length when none).
    uint64_t carriageReturnAt_ = 0;
    bool carriageReturnKnown_ = false;
    bool ownsBuffer_ = false;
    std::shared_ptr<std::vector<uint8_t>> memory_;
    std::unique_ptr<uint8_t[]> buffer_;
};

}  // namespace DraveneMIMEEngineCommon
