// In-memory data held in a list of blocks. Growing it never moves or zeroes the bytes it already
// holds (a vector grown to hundreds of megabytes copies them again and again), and a range of it
// can be handed out as a stream of its own that shares the blocks instead of copying them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "streams/DataStream.h"
#include "streams/StreamLock.h"

namespace DraveneMIMEEngineCommon {

class DVBlockListData : public DVDataReadWrite {
public:
    static constexpr uint64_t kDefaultFirstBlock = uint64_t(64) << 10;
    static constexpr uint64_t kDefaultLargestBlock = uint64_t(8) << 20;

    // Blocks double from `firstBlock` up to `largestBlock`, so that small data stays small and
    // large data takes few blocks; the large ones come straight from the system
    // (DVPlatform::AllocateLargeBlock). Sizes of 0 take the defaults.
    explicit DVBlockListData(uint64_t firstBlock = kDefaultFirstBlock, uint64_t largestBlock = kDefaultLargestBlock);

    void Lock() override { lock_.Lock(); }
    void Unlock() override { lock_.Unlock(); }

    uint64_t GetSize_UnLocked() override { return size_; }
    uint64_t Read_UnLocked(void* buffer, uint64_t count) override;
    // Writes at the position, growing the data as needed. Bytes that a range stream shares are
    // never changed under it: their block is copied first.
    uint64_t Write_UnLocked(const void* bytes, uint64_t count) override;
    bool Flush_UnLocked() override { return true; }
    // The position stays within [0, size]: unlike the container streams, seeking never grows
    // the data.
    uint64_t Seek_UnLocked(int64_t offset, int origin) override;

    // A readable stream, at its start, over [offset, offset + length) clamped to the size: its own
    // position and lock, and the bytes as they are now, whatever is written here later.
    std::shared_ptr<DVDataReadable> Range_UnLocked(uint64_t offset, uint64_t length);

    // One block and where it lies in the data.
    struct Block {
        std::shared_ptr<uint8_t[]> bytes;
        uint64_t start = 0;
        uint64_t size = 0;
    };

private:
    // Room for `size` bytes; the caller writes the new ones.
    void Grow(uint64_t size);
    uint8_t* WritableBlock(size_t index);

    uint64_t firstBlock_;
    uint64_t largestBlock_;
    std::vector<Block> blocks_;
    uint64_t held_ = 0;  // bytes the blocks can hold
    uint64_t size_ = 0;
    uint64_t position_ = 0;
    DVStreamLock lock_;
};

}  // namespace DraveneMIMEEngineCommon
