// A standard output stream seen as a writable data stream, so that pull chains (filters, copies)
// can write into the std::ostream a caller hands over.
#pragma once

#include <ostream>

#include "streams/DataStream.h"

namespace DraveneMIMEEngineCommon {

// The creator keeps the output stream alive and in exclusive use as long as the adapter lives;
// the adapter does not own it, and locking it does nothing.
class DVOStreamAdapter : public DVDataWritable {
public:
    explicit DVOStreamAdapter(std::ostream* output) : output_(output) {}
    void Lock() override {}
    void Unlock() override {}
    // The count, or 0 once the stream is bad or failed, so a copy stops instead of losing bytes.
    uint64_t Write_UnLocked(const void* bytes, uint64_t count) override;
    // True unless the stream is failed.
    bool Flush_UnLocked() override;
    // Origin 0 from the start, 1 from the put position, anything else from the end; the new put
    // position (0 when the stream cannot seek).
    uint64_t Seek_UnLocked(int64_t offset, int origin) override;

private:
    std::ostream* output_;
};

}  // namespace DraveneMIMEEngineCommon
