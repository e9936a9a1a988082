/*
 * Keeps growing data in a list of blocks that lie end to end, and finds the block for an offset by
 * binary search. Reads, writes and range streams all walk the list from that block on. A range
 * holds shared pointers to the blocks it covers, and the pointer's use count tells a later write
 * whether to copy a block before changing it.
 */
#include "streams/BlockListData.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/LargeBlocks.h"

namespace DraveneMIMEEngineCommon {

namespace {

using BlockListBlocks = std::vector<DVBlockListData::Block>;

// base + offset within [0, high], without overflow.
uint64_t BlockListSeekTarget(uint64_t base, int64_t offset, uint64_t high)
{
    // The base is capped so that the cast cannot turn it negative. With base 10 and high 40, an
    // offset of -25 gives 0 and an offset of 50 gives 40.
    int64_t target = 0;
    if (__builtin_add_overflow(static_cast<int64_t>(std::min<uint64_t>(base, INT64_MAX)), offset, &target))
        target = offset < 0 ? 0 : INT64_MAX;
    return std::min<uint64_t>(target < 0 ? 0 : static_cast<uint64_t>(target), high);
}

uint64_t BlockListSeek(uint64_t position, uint64_t size, int64_t offset, int origin)
{
    switch (origin) {
    case DVSeekBegin: return BlockListSeekTarget(0, offset, size);
    case DVSeekCurrent: return BlockListSeekTarget(position, offset, size);
    case DVSeekEnd: return BlockListSeekTarget(size, offset, size);
    default: return position;
    }
}

// The block holding `offset`, which lies inside the blocks.
size_t BlockListIndexOf(const BlockListBlocks& blocks, uint64_t offset)
{
    // Finds the first block that starts after the offset and steps back one. With blocks starting
    // at 0, 65536 and 196608, offset 70000 stops at the third and yields index 1. The list must
    // not be empty, or the step back would wrap.
    auto after = std::upper_bound(blocks.begin(), blocks.end(), offset,
                                  [](uint64_t at, const DVBlockListData::Block& block) { return at < block.start; });
    return static_cast<size_t>(after - blocks.begin()) - 1;
}

// Copies the bytes [position, position + count) that the blocks hold, up to `end`.
uint64_t BlockListCopyOut(const BlockListBlocks& blocks, uint64_t position, uint64_t end, uint8_t* out,
                          uint64_t count)
{
    uint64_t done = 0;
    // Also keeps an empty list away from BlockListIndexOf.
    if (position >= end || count == 0)
        return 0;
    for (size_t index = BlockListIndexOf(blocks, position); done < count && position < end; ++index) {
        const auto& block = blocks[index];
        const uint64_t inBlock = position - block.start;
        // Limited by what is still wanted, by the end of the data and by the end of this block;
        // the next round continues at the start of the following block.
        const uint64_t n = std::min({count - done, end - position, block.size - inBlock});
        std::memcpy(out + done, block.bytes.get() + inBlock, n);
        done += n;
        position += n;
    }
    return done;
}

// A range of a block list as it was when taken; the blocks are shared, never written through it.
class BlockListRange : public DVDataReadable {
public:
    BlockListRange(BlockListBlocks blocks, uint64_t start, uint64_t length)
        : blocks_(std::move(blocks)), start_(start), length_(length)
    {
    }

    void Lock() override { lock_.Lock(); }
    void Unlock() override { lock_.Unlock(); }

    uint64_t GetSize_UnLocked() override { return length_; }

    uint64_t Read_UnLocked(void* buffer, uint64_t count) override
    {
        // Blocks keep their start offsets from the full list, so the range's own position has to
        // be shifted by start_.
        const uint64_t n =
            BlockListCopyOut(blocks_, start_ + position_, start_ + length_, static_cast<uint8_t*>(buffer), count);
        position_ += n;
        return n;
    }

    uint64_t Seek_UnLocked(int64_t offset, int origin) override
    {
        position_ = BlockListSeek(position_, length_, offset, origin);
        return position_;
    }

private:
    // These copies of the block entries keep the bytes alive, even after the list is gone, and
    // raise the use count that WritableBlock looks at.
    BlockListBlocks blocks_;
    uint64_t start_;  // where the range starts in the list's data
    uint64_t length_;
    uint64_t position_ = 0;
    DVStreamLock lock_;
};

// The memory is uninitialised in the small case, so callers must fill bytes before they count as
// data.
std::shared_ptr<uint8_t[]> BlockListAllocate(uint64_t size)
{
    if (size >= DVPlatform::LargeBlockUnit())
        return DVPlatform::AllocateLargeBlock(static_cast<size_t>(size));
    return std::make_shared_for_overwrite<uint8_t[]>(static_cast<size_t>(size));
}

}  // namespace

// firstBlock_ is declared, and so set, before largestBlock_, which relies on it. The limit is
// never below the first block: a first block of 16 MB with a default limit of 8 MB gives 16 MB for
// both.
DVBlockListData::DVBlockListData(uint64_t firstBlock, uint64_t largestBlock)
    : firstBlock_(firstBlock == 0 ? kDefaultFirstBlock : firstBlock),
      largestBlock_(std::max(firstBlock_, largestBlock == 0 ? kDefaultLargestBlock : largestBlock))
{
}

void DVBlockListData::Grow(uint64_t size)
{
    // Every new byte is written by the caller at once: the blocks are not zeroed first.
    while (held_ < size) {
        // With the defaults, an empty list asked for 200000 bytes adds 65536 and then 131072,
        // which makes 196608, and so needs a third block of 262144.
        const uint64_t blockSize = blocks_.empty() ? firstBlock_ : std::min(largestBlock_, blocks_.back().size * 2);
        blocks_.push_back({BlockListAllocate(blockSize), held_, blockSize});
        held_ += blockSize;
    }
    // Overwriting bytes in the middle must not shrink the data.
    size_ = std::max(size_, size);
}

uint8_t* DVBlockListData::WritableBlock(size_t index)
{
    Block& block = blocks_[index];
    // A range stream reads this block: it keeps the old bytes, this list takes a copy.
    if (block.bytes.use_count() > 1) {
        auto copy = BlockListAllocate(block.size);
        std::memcpy(copy.get(), block.bytes.get(), static_cast<size_t>(block.size));
        block.bytes = std::move(copy);
    }
    return block.bytes.get();
}

uint64_t DVBlockListData::Read_UnLocked(void* buffer, uint64_t count)
{
    const uint64_t n = BlockListCopyOut(blocks_, position_, size_, static_cast<uint8_t*>(buffer), count);
    position_ += n;
    return n;
}

uint64_t DVBlockListData::Write_UnLocked(const void* bytes, uint64_t count)
{
    // Keeps position_ + count from wrapping around.
    count = std::min(count, std::numeric_limits<uint64_t>::max() - position_);
    if (count == 0)
        return 0;
    // Taken before Grow moves size_; it separates old bytes, which a range may share, from newly
    // added ones.
    const uint64_t before = size_;
    // Seeking stops at size_, so a write starts at or before the old end and leaves no gap of
    // unwritten bytes.
    Grow(position_ + count);
    const auto* in = static_cast<const uint8_t*>(bytes);
    uint64_t done = 0;
    for (size_t index = BlockListIndexOf(blocks_, position_); done < count; ++index) {
        const uint64_t inBlock = position_ - blocks_[index].start;
        const uint64_t n = std::min(count - done, blocks_[index].size - inBlock);
        // Bytes past the old end are read by no range: appending needs no copy of the block.
        uint8_t* block = position_ < before ? WritableBlock(index) : blocks_[index].bytes.get();
        std::memcpy(block + inBlock, in + done, static_cast<size_t>(n));
        done += n;
        position_ += n;
    }
    return done;
}

uint64_t DVBlockListData::Seek_UnLocked(int64_t offset, int origin)
{
    position_ = BlockListSeek(position_, size_, offset, origin);
    return position_;
}

std::shared_ptr<DVDataReadable> DVBlockListData::Range_UnLocked(uint64_t offset, uint64_t length)
{
    // With a size of 100, offset 90 and length 50 give the last 10 bytes; offset 300 gives an
    // empty range.
    offset = std::min(offset, size_);
    length = std::min(length, size_ - offset);
    BlockListBlocks shared;
    if (length > 0) {
        const size_t first = BlockListIndexOf(blocks_, offset);
        // Looks up the last byte, not the one after it: a range ending on a block boundary must
        // not take in the next block, which may not exist.
        const size_t last = BlockListIndexOf(blocks_, offset + length - 1);
        shared.assign(blocks_.begin() + static_cast<std::ptrdiff_t>(first),
                      blocks_.begin() + static_cast<std::ptrdiff_t>(last) + 1);
    }
    return std::make_shared<BlockListRange>(std::move(shared), offset, length);
}

}  // namespace DraveneMIMEEngineCommon
