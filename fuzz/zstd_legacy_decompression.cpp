// Outside bytes through the format-0.3 decompression filter: damage anywhere may throw, but no
// block may overrun the filter's buffers and no frame may size its output beyond the cap. The
// first byte picks the read size.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include "streams/ContainerData.h"
#include "streams/ZStdLegacyFilter.h"

using namespace DraveneMIMEEngineCommon;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t piece = 1 + (data[0] % 64) * 257;
    auto bytes = std::make_shared<std::vector<uint8_t>>(data + 1, data + size);
    auto filter = std::make_shared<ZStdLegacyDecompressionFilter>(std::make_shared<DVByteVectorData>(bytes), 0);
    auto handle = LockDataStream(filter);
    std::vector<uint8_t> out(piece);
    try {
        while (handle->Read_UnLocked(out.data(), piece) > 0) {
        }
    } catch (const std::runtime_error&) {
    }
    return 0;
}
