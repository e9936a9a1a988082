// Reads the frames of Zstandard format version 0.3, which early archives hold.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "streams/DataFilter.h"

namespace DraveneMIMEEngineCommon {

// The largest block the format decodes at once, and the largest input a block may take here.
constexpr uint64_t kZStdLegacyBlockSize = 131072;

class ZStdLegacyDecompressionFilter : public DVDataFilter {
public:
    ZStdLegacyDecompressionFilter(std::shared_ptr<DVDataStreamIn> source, uint64_t declaredSize);
    ~ZStdLegacyDecompressionFilter() override;

    uint64_t GetSize_UnLocked() override;
    // Header problems throw ("Unable to init", "Not enough memory to read header", "Read error :
    // cannot read header", "Error decoding header"); later problems end the stream early.
    uint64_t Read_UnLocked(void* buffer, uint64_t count) override;

private:
    void Start();
    void End();

    std::vector<uint8_t> output_;
    std::vector<uint8_t> input_;
    uint64_t readPos_ = 0;
    uint64_t readEnd_ = 0;
    uint64_t declaredSize_;
    void* context_ = nullptr;
    bool started_ = false;
};

}  // namespace DraveneMIMEEngineCommon
