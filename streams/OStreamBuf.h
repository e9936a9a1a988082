// A stream buffer that writes into a data stream, so formatted output can go into any
// DVDataStreamOut.
#pragma once

#include <cstdint>
#include <memory>
#include <streambuf>

#include "streams/DataStream.h"
#include "streams/LockedData.h"

namespace DraveneMIMEEngineCommon {

// Holds the target locked for its whole lifetime and writes in 1024-byte blocks; what is left is
// written when the buffer is destroyed. A block the target does not take in full fails the
// output stream (badbit) and every later character.
class DVOStreamBuf : public std::streambuf {
public:
    explicit DVOStreamBuf(std::shared_ptr<DVDataStreamOut> target);
    ~DVOStreamBuf() override;
    DVOStreamBuf(const DVOStreamBuf&) = delete;
    DVOStreamBuf& operator=(const DVOStreamBuf&) = delete;

    // True once the target refused part of a block.
    bool Failed() const { return failed_; }

protected:
    int_type overflow(int_type c) override;

private:
    bool WriteBuffer();

    static constexpr uint64_t kBufferSize = 1024;
    LockedData<DVDataStreamOut> target_;
    char buffer_[kBufferSize];
    uint64_t count_ = 0;
    bool failed_ = false;
};

}  // namespace DraveneMIMEEngineCommon
