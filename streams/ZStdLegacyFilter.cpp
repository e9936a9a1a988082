#include "streams/ZStdLegacyFilter.h"

#include <zstd_v03.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

namespace DraveneMIMEEngineCommon {

namespace {

constexpr char kDamagedStream[] = "Decompression error : error in asset stream.";
constexpr char kStreamTooLarge[] = "Decompression error : asset stream too large.";

// A block header: 2 bits of block type, then 19 bits of size, big-endian.
constexpr size_t kBlockHeaderSize = 3;
enum BlockType : uint8_t { kCompressedBlock = 0, kRawBlock = 1, kRleBlock = 2, kEndBlock = 3 };

// The decoder copies literals eight bytes at a time and wants that much room behind them,
// even when they end right at the end of the frame's output.
constexpr size_t kOutputSlack = 16;

using LegacyContext = std::unique_ptr<ZSTDv03_Dctx, decltype(&ZSTDv03_freeDCtx)>;

}  // namespace

ZStdLegacyDecompressionFilter::ZStdLegacyDecompressionFilter(std::shared_ptr<DVDataStreamIn> source,
                                                             uint64_t declaredSize)
    : DVDataFilter(std::move(source)), declaredSize_(declaredSize)
{
}

ZStdLegacyDecompressionFilter::~ZStdLegacyDecompressionFilter() = default;

uint64_t ZStdLegacyDecompressionFilter::GetSize_UnLocked()
{
    return declaredSize_;
}

// The decoder resolves a match against the start of the output it was last given, unless the
// new output follows straight on from the previous block's. Decoding each block into a buffer
// of its own therefore loses every match into an earlier block, so the frame is read whole and
// decoded into one output that holds all of it.
void ZStdLegacyDecompressionFilter::Start()
{
    started_ = true;
    LegacyContext context(ZSTDv03_createDCtx(), ZSTDv03_freeDCtx);
    if (!context)
        throw std::runtime_error("Unable to init");

    uint8_t header[8];
    const size_t headerSize = ZSTDv03_nextSrcSizeToDecompress(context.get());
    if (headerSize > sizeof(header))
        throw std::runtime_error("Not enough memory to read header");
    if (ReadFully(header, headerSize) < headerSize)
        throw std::runtime_error("Read error : cannot read header");
    if (ZSTDv03_isError(ZSTDv03_decompressContinue(context.get(), nullptr, 0, header, headerSize)))
        throw std::runtime_error("Error decoding header");

    // Read the blocks up to the frame's end, and no further: bytes after the frame belong to
    // whoever reads the source next. The output is sized from the blocks actually present.
    std::vector<uint8_t> blocks;
    uint64_t outputBound = 0;
    for (;;) {
        const size_t at = blocks.size();
        blocks.resize(at + kBlockHeaderSize);
        if (ReadFully(blocks.data() + at, kBlockHeaderSize) < kBlockHeaderSize)
            throw std::runtime_error(kDamagedStream);
        const uint8_t* h = blocks.data() + at;
        const auto type = static_cast<BlockType>(h[0] >> 6);
        const uint32_t size = (uint32_t(h[0] & 7) << 16) | (uint32_t(h[1]) << 8) | h[2];
        if (type == kEndBlock)
            break;
        // An RLE block carries its one repeated byte; the decoder takes an empty block for the
        // frame's end, and so does this walk.
        const uint64_t content = type == kRleBlock ? 1 : size;
        if (content == 0)
            break;
        // Only damage announces more than a block (the size field reaches 512 KiB).
        if (content > kZStdLegacyBlockSize)
            throw std::runtime_error(kDamagedStream);
        outputBound += type == kRawBlock ? size : kZStdLegacyBlockSize;
        if (outputBound > kZStdLegacyMaxFrameSize)
            throw std::runtime_error(kStreamTooLarge);
        blocks.resize(at + kBlockHeaderSize + content);
        if (ReadFully(blocks.data() + at + kBlockHeaderSize, content) < content)
            throw std::runtime_error(kDamagedStream);
    }

    const size_t capacity = static_cast<size_t>(outputBound) + kOutputSlack;
    std::unique_ptr<uint8_t[]> output;
    try {
        output = std::make_unique_for_overwrite<uint8_t[]>(capacity);
    } catch (const std::bad_alloc&) {
        throw std::runtime_error("Unable to init");
    }

    size_t consumed = 0;
    size_t produced = 0;
    for (;;) {
        const size_t want = ZSTDv03_nextSrcSizeToDecompress(context.get());
        if (want == 0)
            break;
        if (want > blocks.size() - consumed)
            throw std::runtime_error(kDamagedStream);
        const size_t decoded = ZSTDv03_decompressContinue(context.get(), output.get() + produced, capacity - produced,
                                                          blocks.data() + consumed, want);
        if (ZSTDv03_isError(decoded) || decoded > capacity - produced)
            throw std::runtime_error(kDamagedStream);
        consumed += want;
        produced += decoded;
    }
    if (consumed != blocks.size())
        throw std::runtime_error(kDamagedStream);

    output_ = std::move(output);
    readPos_ = 0;
    readEnd_ = produced;
}

uint64_t ZStdLegacyDecompressionFilter::Read_UnLocked(void* buffer, uint64_t count)
{
    if (!started_)
        Start();
    const uint64_t n = std::min(readEnd_ - readPos_, count);
    if (n > 0) {
        std::memcpy(buffer, output_.get() + readPos_, static_cast<size_t>(n));
        readPos_ += n;
    }
    // A decoded frame may be large; it is not kept once delivered.
    if (readPos_ == readEnd_)
        output_.reset();
    return n;
}

}  // namespace DraveneMIMEEngineCommon
