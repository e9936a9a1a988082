// An output sink that feeds a CRC-32 with every byte written to it.
#pragma once

#include <cstdint>

#include "streams/DataStream.h"

namespace DraveneMIMEEngineCommon {

// The running value belongs to the caller, who starts it at 0xFFFFFFFF and inverts the result:
// updates here neither pre- nor post-invert, so one value can run over many writes and sinks.
class DVCRCStream : public DVDataStreamOut {
public:
    explicit DVCRCStream(uint32_t* running) : running_(running) {}

    void Lock() override {}
    void Unlock() override {}
    uint64_t Write_UnLocked(const void* bytes, uint64_t count) override;
    bool Flush_UnLocked() override { return true; }

    // The same update for bytes in hand.
    static uint32_t Update(uint32_t running, const void* bytes, uint64_t count);

private:
    uint32_t* running_;
};

}  // namespace DraveneMIMEEngineCommon
