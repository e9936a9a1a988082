// A standard input stream seen as a readable data stream.
#pragma once

#include <istream>

#include "streams/DataStream.h"

namespace DraveneMIMEEngineCommon {

// The creator keeps the input stream alive and in exclusive use as long as the adapter lives;
// locking the adapter does nothing.
class DVIStreamAdapter : public DVDataReadable {
public:
    explicit DVIStreamAdapter(std::istream* input) : input_(input) {}

    void Lock() override {}
    void Unlock() override {}

    // Leaves the read position where it was.
    uint64_t GetSize_UnLocked() override;
    uint64_t Read_UnLocked(void* buffer, uint64_t count) override;
    uint64_t Seek_UnLocked(int64_t offset, int origin) override;

private:
    std::istream* input_;
};

}  // namespace DraveneMIMEEngineCommon
