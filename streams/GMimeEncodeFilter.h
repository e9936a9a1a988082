// A pull filter that applies or removes a MIME content-transfer encoding with GMime's encoder.
#pragma once

#include <cstdint>
#include <memory>

#include "streams/DataFilter.h"

struct _GMimeEncoding;

namespace DraveneMIMEEngineCommon {

class GMimeEncodeFilter : public DVDataFilter {
public:
    // Kinds: 0 base64, 1 uuencode, 2 quoted-printable; any other copies the bytes unchanged.
    GMimeEncodeFilter(std::shared_ptr<DVDataStreamIn> source, int kind, bool encode);
    ~GMimeEncodeFilter() override;
    GMimeEncodeFilter(const GMimeEncodeFilter&) = delete;
    GMimeEncodeFilter& operator=(const GMimeEncodeFilter&) = delete;

    // While running, an upper bound of the output for the source's size; 0 once finished.
    uint64_t GetSize_UnLocked() override;
    uint64_t Read_UnLocked(void* buffer, uint64_t count) override;

private:
    static constexpr uint64_t kBlock = 1024;

    std::unique_ptr<_GMimeEncoding> encoder_;
    // The worst case of one block, final step included.
    uint64_t worstCase_ = 0;
    // Written by the encoder before it is read: left uninitialised, as clearing it cost every
    // body a pass over the block's worst case.
    std::unique_ptr<uint8_t[]> output_;
    uint64_t pending_ = 0;
};

}  // namespace DraveneMIMEEngineCommon
