// The bytes the PST commit child writes into each node it creates, derived from the node id so
// the crash test can check every node the child reported without any other record.
#pragma once

#include <cstdint>
#include <vector>

namespace VelmoorTest {

inline std::vector<uint8_t> CommittedNodeContent(uint32_t nid)
{
    // Sizes from one byte to past two blocks, so extended blocks come and go.
    const size_t size = 1 + (size_t(nid) * 2654435761u) % 20000;
    std::vector<uint8_t> bytes(size);
    uint32_t x = nid * 0x9E3779B9u + 1;
    for (auto& b : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = uint8_t(x);
    }
    return bytes;
}

}  // namespace VelmoorTest
