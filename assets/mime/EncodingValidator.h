// An output sink that checks base64 content against the base64 alphabet.
#pragma once

#include <cstdint>

#include "streams/DataStream.h"

namespace DraveneMIMEEngineCommon {

// Only content whose transfer encoding is base64 (GMime's value 4) is checked; every write is
// accepted whole either way. The first byte outside "A-Za-z0-9+/=" and CR/LF clears the
// caller's flag, which then stays cleared.
class EncodingValidator : public DVDataStreamOut {
public:
    EncodingValidator(bool* valid, int32_t encoding) : valid_(valid), encoding_(encoding) {}

    void Lock() override {}
    void Unlock() override {}
    uint64_t Write_UnLocked(const void* bytes, uint64_t count) override;
    bool Flush_UnLocked() override { return true; }

private:
    bool* valid_;
    int32_t encoding_;
};

}  // namespace DraveneMIMEEngineCommon
