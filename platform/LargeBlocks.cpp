#include "platform/LargeBlocks.h"

#include <new>
#include <sys/mman.h>
#include <unistd.h>

namespace DVPlatform {

namespace {

constexpr size_t kLargeBlockUnit = size_t(2) << 20;

void UnmapLargeBlock(uint8_t* block, size_t size)
{
    munmap(block, size);
}

}  // namespace

size_t LargeBlockUnit()
{
    return kLargeBlockUnit;
}

std::shared_ptr<uint8_t[]> AllocateLargeBlock(size_t size)
{
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    if (size == 0 || size > SIZE_MAX - 2 * kLargeBlockUnit)
        throw std::bad_alloc();
    // Unmapping works on whole pages.
    size = (size + page - 1) / page * page;
    // Mapped a unit longer, then cut to a unit boundary at both ends, so that the kernel can back
    // the block with whole huge pages.
    const size_t mapped = size + kLargeBlockUnit;
    void* raw = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        throw std::bad_alloc();
    auto* begin = static_cast<uint8_t*>(raw);
    const uintptr_t address = reinterpret_cast<uintptr_t>(begin);
    const size_t head = (kLargeBlockUnit - address % kLargeBlockUnit) % kLargeBlockUnit;
    if (head > 0)
        munmap(begin, head);
    const size_t tail = mapped - head - size;
    if (tail > 0)
        munmap(begin + head + size, tail);
    uint8_t* block = begin + head;
#ifdef MADV_HUGEPAGE
    // Only advice: without huge pages the block still works, page by page.
    madvise(block, size, MADV_HUGEPAGE);
#endif
    return std::shared_ptr<uint8_t[]>(block, [size](uint8_t* p) { UnmapLargeBlock(p, size); });
}

}  // namespace DVPlatform
