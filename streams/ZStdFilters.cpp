/*
 * Compresses and decompresses on demand: a read pulls input from the wrapped source in pieces and
 * runs the library until the caller's buffer is full or the frame ends. Input left over when the
 * buffer fills stays in the filter, between its input position and input size, for the next read.
 * Dropping the library context marks a stream as over, after its end as well as after an error,
 * and later reads then return 0. Decompression borrows its context and input buffer from a
 * process-wide pool, which takes them back through shared_ptr deleters.
 */
#include "streams/ZStdFilters.h"

// For the source-size hint, which the shared library has taken since 1.4.4.
#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>

#include <mutex>
#include <stdexcept>
#include <vector>

#include "core/log/GlobalLog.h"

namespace DraveneMIMEEngineCommon {

ZStdCompressionFilter::ZStdCompressionFilter(std::shared_ptr<DVDataStreamIn> source)
    : DVDataFilter(std::move(source))
{
    std::shared_ptr<ZSTD_CCtx> stream(ZSTD_createCStream(), ZSTD_freeCStream);
    if (!stream)
        throw std::runtime_error("Unable to init");
    if (ZSTD_isError(ZSTD_initCStream(stream.get(), kZStdCompressionLevel)))
        throw std::runtime_error("Compression error : cannot create frame header");
    stream_ = std::move(stream);
}

uint64_t ZStdCompressionFilter::GetSize_UnLocked()
{
    return 0;
}

uint64_t ZStdCompressionFilter::Read_UnLocked(void* buffer, uint64_t count)
{
    if (!stream_)
        return 0;
    if (!sized_) {
        // A hint, not a promise: tables sized for the content instead of level 6's largest (a
        // 12 MiB clear per item for a small message); a source that delivers another length
        // still gives a valid frame.
        sized_ = true;
        const uint64_t size = DVDataFilter::GetSize_UnLocked();
        if (size > 0 && size <= static_cast<uint64_t>(INT32_MAX))
            ZSTD_CCtx_setParameter(stream_.get(), ZSTD_c_srcSizeHint, static_cast<int>(size));
    }
    ZSTD_outBuffer out {buffer, static_cast<size_t>(count), 0};
    while (out.pos < out.size) {
        // The source is asked for more once the last piece is used up, so input that did not fit
        // the output is not overwritten.
        if (inputPos_ == inputSize_) {
            inputSize_ = DVDataFilter::Read_UnLocked(input_, sizeof(input_));
            inputPos_ = 0;
        }
        ZSTD_inBuffer in {input_, static_cast<size_t>(inputSize_), static_cast<size_t>(inputPos_)};
        // An empty read means the source has ended, which turns the call into one that closes the
        // frame.
        const ZSTD_EndDirective directive = inputSize_ == 0 ? ZSTD_e_end : ZSTD_e_continue;
        const size_t result = ZSTD_compressStream2(stream_.get(), &out, &in, directive);
        inputPos_ = in.pos;
        if (ZSTD_isError(result)) {
            DV_LOG(DraveneCommon::LogError, "%s ERROR: Compression error : Error compressing asset stream.\n");
            stream_.reset();
            throw std::runtime_error("Compression error : Error compressing asset stream.");
        }
        // A result above 0 means that part of the frame's end is still inside the library. If 100
        // bytes remain and the caller has room for 60, this read returns 60 and keeps the context;
        // the next one returns 40 and drops it.
        if (directive == ZSTD_e_end && (result == 0 || out.pos < out.size)) {
            stream_.reset();
            return out.pos;
        }
    }
    return out.pos;
}

namespace {

// A decompression context is large and costs more to make than a small item costs to decode, so
// finished ones are kept for the next stream. Never freed: streams may end during static
// destruction.
struct DecompressionContextPool {
    // Guards both lists, since filters on different threads take and return parts.
    std::mutex lock;
    std::vector<ZSTD_DCtx*> idle;
    std::vector<uint8_t*> idleInputs;
};

// The cap applies to each list separately; what comes back beyond it is freed.
constexpr size_t kIdleDecompressionContexts = 8;

DecompressionContextPool& ContextPool()
{
    static auto* pool = new DecompressionContextPool();
    return *pool;
}

void ReturnDecompressionContext(ZSTD_DCtx* context)
{
    if (context == nullptr)
        return;
    DecompressionContextPool& pool = ContextPool();
    // The reset drops the old stream's state and parameters before another filter can get the
    // context. It runs outside the lock, and a context that fails to reset is freed instead of
    // pooled.
    if (!ZSTD_isError(ZSTD_DCtx_reset(context, ZSTD_reset_session_and_parameters))) {
        std::lock_guard<std::mutex> hold(pool.lock);
        if (pool.idle.size() < kIdleDecompressionContexts) {
            pool.idle.push_back(context);
            return;
        }
    }
    ZSTD_freeDStream(context);
}

std::shared_ptr<ZSTD_DCtx> TakeDecompressionContext()
{
    ZSTD_DCtx* context = nullptr;
    {
        DecompressionContextPool& pool = ContextPool();
        std::lock_guard<std::mutex> hold(pool.lock);
        if (!pool.idle.empty()) {
            context = pool.idle.back();
            pool.idle.pop_back();
        }
    }
    if (context == nullptr)
        context = ZSTD_createDStream();
    if (context == nullptr)
        return nullptr;
    // The deleter gives the context back to the pool, so the filter's reset of its pointer is
    // enough to recycle it.
    return std::shared_ptr<ZSTD_DCtx>(context, ReturnDecompressionContext);
}

// The buffer goes back uncleared. Its old bytes do no harm, because a filter decodes just the part
// it has filled from its own source.
void ReturnDecompressionInput(uint8_t* input)
{
    if (input == nullptr)
        return;
    DecompressionContextPool& pool = ContextPool();
    {
        std::lock_guard<std::mutex> hold(pool.lock);
        if (pool.idleInputs.size() < kIdleDecompressionContexts) {
            pool.idleInputs.push_back(input);
            return;
        }
    }
    delete[] input;
}

std::shared_ptr<uint8_t[]> TakeDecompressionInput()
{
    uint8_t* input = nullptr;
    {
        DecompressionContextPool& pool = ContextPool();
        std::lock_guard<std::mutex> hold(pool.lock);
        if (!pool.idleInputs.empty()) {
            input = pool.idleInputs.back();
            pool.idleInputs.pop_back();
        }
    }
    if (input == nullptr)
        input = new uint8_t[kZStdDecompressionInputPiece];
    return std::shared_ptr<uint8_t[]>(input, ReturnDecompressionInput);
}

}  // namespace

// The input buffer is taken before the context, so if the body throws, the already built member
// returns it to the pool.
ZStdDecompressionFilter::ZStdDecompressionFilter(std::shared_ptr<DVDataStreamIn> source, uint64_t declaredSize)
    : DVDataFilter(std::move(source)),
      input_(TakeDecompressionInput()),
      declaredSize_(declaredSize)
{
    std::shared_ptr<ZSTD_DCtx> stream = TakeDecompressionContext();
    if (!stream)
        throw std::runtime_error("Unable to init");
    if (ZSTD_isError(ZSTD_initDStream(stream.get())))
        throw std::runtime_error("Decompression error : cannot create frame header");
    stream_ = std::move(stream);
}

uint64_t ZStdDecompressionFilter::GetSize_UnLocked()
{
    return declaredSize_;
}

uint64_t ZStdDecompressionFilter::Read_UnLocked(void* buffer, uint64_t count)
{
    if (!stream_)
        return 0;
    ZSTD_outBuffer out {buffer, static_cast<size_t>(count), 0};
    while (out.pos < out.size) {
        ZSTD_inBuffer in {input_.get(), static_cast<size_t>(inputSize_), static_cast<size_t>(inputPos_)};
        // The first call has no input yet and serves to learn how many bytes the decoder wants.
        // Later calls may also run without new input, to hand out data the decoder still holds.
        const size_t hint = ZSTD_decompressStream(stream_.get(), &out, &in);
        inputPos_ = in.pos;
        if (ZSTD_isError(hint)) {
            stream_.reset();
            throw std::runtime_error("Decompression error : error in asset stream.");
        }
        // Zero means the frame is decoded and fully handed out. The context goes back to the pool
        // now, while the input buffer stays until the filter is destroyed.
        if (hint == 0) {
            stream_.reset();
            break;
        }
        if (inputPos_ == inputSize_) {
            // Never more than the decoder asks for, so bytes after the frame stay unread.
            inputSize_ = DVDataFilter::Read_UnLocked(input_.get(), std::min<uint64_t>(hint, kZStdDecompressionInputPiece));
            inputPos_ = 0;
            if (inputSize_ == 0) {
                // The source ended inside the frame: a short stream here would pass for the
                // whole item.
                stream_.reset();
                throw std::runtime_error("Decompression error : error in asset stream.");
            }
        }
    }
    return out.pos;
}

}  // namespace DraveneMIMEEngineCommon
