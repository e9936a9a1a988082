// Streams for feeding card parsers: in memory (parsed in place) and a plain stream read in
// blocks, as a file would be.
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "streams/ContainerData.h"
#include "streams/DataStream.h"
#include "streams/LockedData.h"
#include "streams/StreamLock.h"

namespace VelmoorTest {

class BlockStream : public DraveneMIMEEngineCommon::DVDataStreamIn {
public:
    explicit BlockStream(std::string bytes) : bytes_(std::move(bytes)) {}
    void Lock() override { lock_.Lock(); }
    void Unlock() override { lock_.Unlock(); }
    uint64_t GetSize_UnLocked() override { return bytes_.size(); }
    uint64_t Read_UnLocked(void* buffer, uint64_t count) override
    {
        const uint64_t n = std::min<uint64_t>(count, bytes_.size() - position_);
        std::memcpy(buffer, bytes_.data() + position_, n);
        position_ += n;
        return n;
    }

private:
    std::string bytes_;
    size_t position_ = 0;
    DraveneMIMEEngineCommon::DVStreamLock lock_;
};

// Unlocked streams, for operations that take the lock themselves.
inline std::shared_ptr<DraveneMIMEEngineCommon::DVDataStreamIn> MemoryStream(const std::string& text)
{
    auto bytes = std::make_shared<std::vector<uint8_t>>(text.begin(), text.end());
    return std::make_shared<DraveneMIMEEngineCommon::DVByteVectorData>(bytes);
}

inline std::shared_ptr<DraveneMIMEEngineCommon::DVDataStreamIn> BlockStreamOf(const std::string& text)
{
    return std::make_shared<BlockStream>(text);
}

// Locked streams, as the parsers take them.
inline DraveneMIMEEngineCommon::LockedData<DraveneMIMEEngineCommon::DVDataStreamIn> InMemory(const std::string& text)
{
    return DraveneMIMEEngineCommon::LockDataStream(MemoryStream(text));
}

inline DraveneMIMEEngineCommon::LockedData<DraveneMIMEEngineCommon::DVDataStreamIn> InBlocks(const std::string& text)
{
    return DraveneMIMEEngineCommon::LockDataStream(BlockStreamOf(text));
}

}  // namespace VelmoorTest
