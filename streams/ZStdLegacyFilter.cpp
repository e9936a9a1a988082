#include "streams/ZStdLegacyFilter.h"

#include <zstd.h>
#include <zstd_v03.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

namespace DraveneMIMEEngineCommon {

namespace {

ZSTDv03_Dctx* Context(void* context)
{
    return static_cast<ZSTDv03_Dctx*>(context);
}

}  // namespace

ZStdLegacyDecompressionFilter::ZStdLegacyDecompressionFilter(std::shared_ptr<DVDataStreamIn> source,
                                                             uint64_t declaredSize)
    : DVDataFilter(std::move(source)), declaredSize_(declaredSize)
{
}

ZStdLegacyDecompressionFilter::~ZStdLegacyDecompressionFilter()
{
    End();
}

uint64_t ZStdLegacyDecompressionFilter::GetSize_UnLocked()
{
    return declaredSize_;
}

void ZStdLegacyDecompressionFilter::End()
{
    if (context_)
        ZSTDv03_freeDCtx(Context(context_));
    context_ = nullptr;
}

void ZStdLegacyDecompressionFilter::Start()
{
    started_ = true;
    try {
        output_.resize(ZSTD_compressBound(kZStdLegacyBlockSize));
        input_.resize(kZStdLegacyBlockSize);
    } catch (const std::bad_alloc&) {
        throw std::runtime_error("Unable to init");
    }
    context_ = ZSTDv03_createDCtx();
    if (!context_)
        throw std::runtime_error("Unable to init");

    uint8_t header[8];
    const size_t headerSize = ZSTDv03_nextSrcSizeToDecompress(Context(context_));
    if (headerSize > sizeof(header)) {
        End();
        throw std::runtime_error("Not enough memory to read header");
    }
    if (ReadFully(header, headerSize) < headerSize) {
        End();
        throw std::runtime_error("Read error : cannot read header");
    }
    const size_t result = ZSTDv03_decompressContinue(Context(context_), output_.data(), output_.size(), header, headerSize);
    if (ZSTDv03_isError(result)) {
        End();
        throw std::runtime_error("Error decoding header");
    }
}

uint64_t ZStdLegacyDecompressionFilter::Read_UnLocked(void* buffer, uint64_t count)
{
    if (!started_)
        Start();
    auto* out = static_cast<uint8_t*>(buffer);
    uint64_t delivered = 0;
    while (delivered < count) {
        if (readPos_ < readEnd_) {
            const uint64_t n = std::min(readEnd_ - readPos_, count - delivered);
            std::memcpy(out + delivered, output_.data() + readPos_, n);
            readPos_ += n;
            delivered += n;
            continue;
        }
        if (!context_)
            break;
        const size_t want = ZSTDv03_nextSrcSizeToDecompress(Context(context_));
        // A block header can announce up to 512 KiB; only damaged data asks for more than a
        // block, and the input buffer must never be overrun.
        if (want == 0 || want > input_.size() || ReadFully(input_.data(), want) < want) {
            End();
            break;
        }
        const size_t decoded = ZSTDv03_decompressContinue(Context(context_), output_.data(), output_.size(),
                                                          input_.data(), want);
        if (ZSTDv03_isError(decoded) || decoded > output_.size()) {
            End();
            break;
        }
        readPos_ = 0;
        readEnd_ = decoded;
    }
    return delivered;
}

}  // namespace DraveneMIMEEngineCommon
