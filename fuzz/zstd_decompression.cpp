// Outside bytes through the Zstandard decompression filter: only "error in asset stream" may
// escape, and nothing may be read or written out of bounds. The first byte picks the read size.
#include <cstddef>
#include <cstdint>

#include "fuzz/FilterFuzzing.h"
#include "streams/ZStdFilters.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VelmoorFuzz::ReadThroughFilter<DraveneMIMEEngineCommon::ZStdDecompressionFilter>(data, size, 64u << 20);
    return 0;
}
