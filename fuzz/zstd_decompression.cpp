// Outside bytes through the Zstandard decompression filter: only "error in asset stream" may
// escape, and nothing may be read or written out of bounds. The first byte picks the read size.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include "streams/ContainerData.h"
#include "streams/ZStdFilters.h"

using namespace DraveneMIMEEngineCommon;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t piece = 1 + (data[0] % 64) * 257;
    auto bytes = std::make_shared<std::vector<uint8_t>>(data + 1, data + size);
    auto filter = std::make_shared<ZStdDecompressionFilter>(std::make_shared<DVByteVectorData>(bytes), 0);
    auto handle = LockDataStream(filter);
    std::vector<uint8_t> out(piece);
    uint64_t total = 0;
    try {
        uint64_t got;
        while ((got = handle->Read_UnLocked(out.data(), piece)) > 0 && total < (64u << 20))
            total += got;
    } catch (const std::runtime_error&) {
    }
    return 0;
}
