// Memory for large, long-lived byte blocks straight from the system, on huge pages where the
// system offers them: filling hundreds of megabytes page by page costs a fault per 4 KiB page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace DVPlatform {

// The size (a power of two) that large blocks are aligned to and best made of.
size_t LargeBlockUnit();

// `size` bytes, not zeroed, freed with the last owner. Throws std::bad_alloc when the system has
// no memory to give.
std::shared_ptr<uint8_t[]> AllocateLargeBlock(size_t size);

}  // namespace DVPlatform
