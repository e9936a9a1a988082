// A block cache in front of a readable stream: many small reads become block-sized reads of the
// source.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "streams/DataStream.h"
#include "streams/StreamLock.h"

namespace DraveneMIMEEngineCommon {

// Takes its own lock first and the source's lock inside its operations.
class DVCacheData : public DVDataReadWrite, public DVResetable {
public:
    DVCacheData(std::shared_ptr<DVDataReadable> source, uint32_t blockSize);

    void Lock() override { lock_.Lock(); }
    void Unlock() override { lock_.Unlock(); }

    uint64_t GetSize_UnLocked() override;
    uint64_t Read_UnLocked(void* buffer, uint64_t count) override;
    // Writes through to a writable source (0 otherwise) and drops a cached block it overlaps.
    uint64_t Write_UnLocked(const void* bytes, uint64_t count) override;
    bool Flush_UnLocked() override;
    uint64_t Seek_UnLocked(int64_t offset, int origin) override;
    void Reset_UnLocked() override;

private:
    // Reads one block from `at` into the buffer; the window becomes what was read.
    uint64_t FillBlock(uint64_t at);

    std::shared_ptr<DVDataReadable> source_;
    DVDataWritable* writable_ = nullptr;
    DVResetable* resetable_ = nullptr;
    uint64_t position_ = 0;
    uint64_t windowStart_ = 0;
    uint64_t windowEnd_ = 0;
    uint32_t blockSize_;
    std::vector<uint8_t> buffer_;
    DVStreamLock lock_;
};

}  // namespace DraveneMIMEEngineCommon
