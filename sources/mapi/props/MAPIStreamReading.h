// Reading a MAPI stream in blocks for the writers, and carrying UTF-16 text across block edges.
#pragma once

#include <cstdint>
#include <string>

#include "platform/mapi/MAPIInterfaces.h"

namespace DraveneMIMEEngineCommon::detail {

// Rewinds the stream; false when that fails.
bool Rewind(IStream* stream);

// Fills `buffer` with up to `size` bytes, reading again after a short read. Returns the bytes
// read; `ended` is set once a read failed or gave 0 bytes.
uint32_t ReadBlock(IStream* stream, void* buffer, uint32_t size, bool& ended);

// UTF-16LE text read in blocks. Add() appends to `out` the code units of one block that are
// complete: an odd last byte and a high surrogate at the end wait for the next block. Finish()
// appends what still waits that forms whole units (a lone high surrogate; an odd byte is dropped,
// as a whole conversion drops it).
class UTF16BlockJoiner {
public:
    void Add(const void* bytes, uint32_t count, std::u16string& out);
    // Reads a block of up to `size` bytes (ReadBlock) straight onto the end of `out`, joined as
    // Add joins it, without a copy in between. Returns the bytes read.
    uint32_t Read(IStream* stream, uint32_t size, std::u16string& out, bool& ended);
    void Finish(std::u16string& out);

private:
    bool hasSurrogate_ = false;
    char16_t surrogate_ = 0;
    bool hasOddByte_ = false;
    uint8_t oddByte_ = 0;
};

}  // namespace DraveneMIMEEngineCommon::detail
