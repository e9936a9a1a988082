// Shared by the decompression filter targets: outside bytes read through a filter in pieces whose
// size the first byte picks. Only std::runtime_error ("error in asset stream") may escape a read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

#include "streams/ContainerData.h"

namespace VelmoorFuzz {

template <class Filter>
void ReadThroughFilter(const uint8_t* data, size_t size, uint64_t maxTotal = std::numeric_limits<uint64_t>::max())
{
    using namespace DraveneMIMEEngineCommon;
    if (size == 0)
        return;
    const size_t piece = 1 + (data[0] % 64) * 257;
    auto bytes = std::make_shared<std::vector<uint8_t>>(data + 1, data + size);
    auto filter = std::make_shared<Filter>(std::make_shared<DVByteVectorData>(bytes), 0);
    auto handle = LockDataStream(filter);
    std::vector<uint8_t> out(piece);
    uint64_t total = 0;
    try {
        uint64_t got;
        while ((got = handle->Read_UnLocked(out.data(), piece)) > 0 && total < maxTotal)
            total += got;
    } catch (const std::runtime_error&) {
    }
}

}  // namespace VelmoorFuzz
