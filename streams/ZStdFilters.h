// Zstandard as pull filters: one frame at level 6 out of any source, and the first frame of a
// source back into its data. The compressed stream is exactly the library's frame.
#pragma once

#include <cstdint>
#include <memory>

#include "streams/DataFilter.h"

typedef struct ZSTD_CCtx_s ZSTD_CCtx;
typedef struct ZSTD_DCtx_s ZSTD_DCtx;

namespace DraveneMIMEEngineCommon {

constexpr uint64_t kZStdInputPiece = 4096;
// One whole compressed block and its header: the decoder then takes a block in one piece
// instead of gathering it 4 KiB at a time. It still never asks for more than the decoder's hint,
// so bytes after the frame stay unread.
constexpr uint64_t kZStdDecompressionInputPiece = 131075;
constexpr int kZStdCompressionLevel = 6;

class ZStdCompressionFilter : public DVDataFilter {
public:
    // Throws "Unable to init" or "Compression error : cannot create frame header".
    explicit ZStdCompressionFilter(std::shared_ptr<DVDataStreamIn> source);

    // 0: the compressed size is not known in advance.
    uint64_t GetSize_UnLocked() override;
    // Fills the whole buffer unless the frame has ended: downstream a short read means the end,
    // so a compression error throws rather than cutting the frame short.
    uint64_t Read_UnLocked(void* buffer, uint64_t count) override;

private:
    uint8_t input_[kZStdInputPiece];
    uint64_t inputSize_ = 0;
    uint64_t inputPos_ = 0;
    bool sized_ = false;
    std::shared_ptr<ZSTD_CCtx> stream_;
};

class ZStdDecompressionFilter : public DVDataFilter {
public:
    // Throws "Unable to init" or "Decompression error : cannot create frame header".
    ZStdDecompressionFilter(std::shared_ptr<DVDataStreamIn> source, uint64_t declaredSize);

    // The size the creator declared, whatever the data holds.
    uint64_t GetSize_UnLocked() override;
    // Decodes the first frame only. Damaged data, and a source that ends inside the frame, throw
    // "Decompression error : error in asset stream.".
    uint64_t Read_UnLocked(void* buffer, uint64_t count) override;

private:
    // Both come from a pool of finished streams' parts and go back to it.
    std::shared_ptr<uint8_t[]> input_;
    uint64_t inputSize_ = 0;
    uint64_t inputPos_ = 0;
    std::shared_ptr<ZSTD_DCtx> stream_;
    uint64_t declaredSize_;
};

}  // namespace DraveneMIMEEngineCommon
