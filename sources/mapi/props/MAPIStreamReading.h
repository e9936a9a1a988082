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

// UTF-16LE text read in blocks. Add() takes one block and hands back the code units that are
// complete: an odd last byte and a high surrogate at the end wait for the next block. Finish()
// hands back what still waits that forms whole units (a lone high surrogate; an odd byte is
// dropped, as a whole conversion drops it).
class UTF16BlockJoiner {
public:
    const std::u16string& Add(const void* bytes, uint32_t count);
    const std::u16string& Finish();

private:
    std::u16string units_;
    std::u16string pending_;
    bool hasOddByte_ = false;
    uint8_t oddByte_ = 0;
};

}  // namespace DraveneMIMEEngineCommon::detail
