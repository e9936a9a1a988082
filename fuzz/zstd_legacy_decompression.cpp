// Outside bytes through the format-0.3 decompression filter: damage anywhere may throw, but no
// block may overrun the filter's buffers and no frame may size its output beyond the cap. The
// first byte picks the read size.
#include <cstddef>
#include <cstdint>

#include "fuzz/FilterFuzzing.h"
#include "streams/ZStdLegacyFilter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VelmoorFuzz::ReadThroughFilter<DraveneMIMEEngineCommon::ZStdLegacyDecompressionFilter>(data, size);
    return 0;
}
