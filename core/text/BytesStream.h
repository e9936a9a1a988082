// A byte source over one entry of an archive (an OLM zip entry, for instance).
#pragma once

#include <cstdint>
#include <string>

namespace DraveneStringUtilities {

class IBytesStream {
public:
    virtual ~IBytesStream() = default;
    // Opens the named entry; false when there is no such entry.
    virtual bool Open(const std::u16string& entryName) = 0;
    virtual void Close() = 0;
    // Offset 0 from origin 0 (the start) rewinds and returns true.
    virtual bool Seek(int64_t offset, int origin) = 0;
    // Bytes read, at most `count`; 0 at the end or when no entry is open.
    virtual uint32_t Read(void* buffer, uint32_t count) = 0;
};

// Reads until `count` bytes have arrived or a read returns 0, so that a source that hands out
// short reads in the middle still gives whole chunks. Returns the bytes read.
uint32_t ReadFullChunk(IBytesStream& stream, void* buffer, uint32_t count);

}  // namespace DraveneStringUtilities
