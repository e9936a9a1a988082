// The data of one deflated archive entry read from where its local header says they lie, for the
// entries the zip reader cannot read itself (it looks for a ZIP64 entry's data at the marker):
// raw deflate inflated in order, never more than the entry's declared size, the checksum checked
// at the end. Memory is one piece of input and the inflater's window.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

namespace DraveneMIMEEngineCommon {

class OLMInflatedEntry {
public:
    // `file` stays the caller's and may be read elsewhere in between: every read seeks.
    OLMInflatedEntry(FILE* file, uint64_t dataOffset, uint64_t compressedSize, uint64_t size, uint32_t crc);
    ~OLMInflatedEntry();
    OLMInflatedEntry(const OLMInflatedEntry&) = delete;
    OLMInflatedEntry& operator=(const OLMInflatedEntry&) = delete;

    // Up to `count` bytes of what follows; 0 at the entry's end; -1 (and every later read) when the
    // data do not inflate, end short of the declared size or go past it, or fail their checksum.
    int64_t Read(uint8_t* to, size_t count);
    uint64_t Delivered() const { return delivered_; }

private:
    bool Fill();
    bool Fail();
    // At the declared size: the deflate stream must end there and the checksum agree.
    bool CheckEnd();

    struct Stream;
    std::unique_ptr<Stream> stream_;
    FILE* file_;
    uint64_t next_;
    uint64_t compressedLeft_;
    uint64_t size_;
    uint32_t expectedCrc_;
    uint32_t crc_ = 0;
    uint64_t delivered_ = 0;
    bool ended_ = false;
    bool failed_ = false;
};

// Where one raw deflate stream that begins at `dataOffset` ends, and what it inflates to, for an
// entry whose sizes stand only in a data descriptor behind its data: the stream is inflated to its
// end marker and its bytes thrown away. Input stops at `available` bytes (what the file holds after
// the offset); output stops once it exceeds `maxRatio` times the input taken plus `slack`.
struct OLMDeflateExtent {
    enum class End { Clean, Damaged, Cut, TooLarge };
    End end = End::Damaged;
    uint64_t compressedSize = 0;
    uint64_t size = 0;
    uint32_t crc = 0;
};
OLMDeflateExtent MeasureDeflateStream(FILE* file, uint64_t dataOffset, uint64_t available, uint64_t maxRatio,
                                      uint64_t slack);

}  // namespace DraveneMIMEEngineCommon
