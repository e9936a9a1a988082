// Reads the frames of Zstandard format version 0.3, which early archives hold.
#pragma once

#include <cstdint>
#include <memory>

#include "streams/DataFilter.h"

namespace DraveneMIMEEngineCommon {

// The largest block the format decodes at once, and the largest input a block may take here.
constexpr uint64_t kZStdLegacyBlockSize = 131072;

// The most a frame may decode to. A match may reach back into any earlier block of its frame,
// so the whole frame is decoded into memory at once; frames that could be larger are refused.
constexpr uint64_t kZStdLegacyMaxFrameSize = uint64_t(1) << 30;

class ZStdLegacyDecompressionFilter : public DVDataFilter {
public:
    ZStdLegacyDecompressionFilter(std::shared_ptr<DVDataStreamIn> source, uint64_t declaredSize);
    ~ZStdLegacyDecompressionFilter() override;

    uint64_t GetSize_UnLocked() override;
    // The first read reads and decodes the whole frame. Header problems throw ("Unable to
    // init", "Not enough memory to read header", "Read error : cannot read header", "Error
    // decoding header"); a damaged or cut frame throws "Decompression error : error in asset
    // stream."; a frame that could decode to more than kZStdLegacyMaxFrameSize throws
    // "Decompression error : asset stream too large.". After a throw, reads return 0.
    uint64_t Read_UnLocked(void* buffer, uint64_t count) override;

private:
    void Start();

    std::unique_ptr<uint8_t[]> output_;
    uint64_t readPos_ = 0;
    uint64_t readEnd_ = 0;
    uint64_t declaredSize_;
    bool started_ = false;
};

}  // namespace DraveneMIMEEngineCommon
