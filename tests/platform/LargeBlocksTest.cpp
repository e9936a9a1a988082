#include <gtest/gtest.h>

#include <cstring>
#include <new>

#include "platform/LargeBlocks.h"

// Blocks start on the unit (so that huge pages can back them), hold every byte asked for, and a
// size the system cannot give is refused as an allocation failure, not an overflowed size.
TEST(LargeBlocks, AlignedWholeAndRefusedWhenImpossible)
{
    const size_t unit = DVPlatform::LargeBlockUnit();
    ASSERT_GT(unit, 0u);
    EXPECT_EQ(unit & (unit - 1), 0u);
    for (size_t size : {size_t(1), unit, 3 * unit + 5}) {
        auto block = DVPlatform::AllocateLargeBlock(size);
        ASSERT_TRUE(block);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block.get()) % unit, 0u) << size;
        std::memset(block.get(), 0xA5, size);
        EXPECT_EQ(block[size - 1], 0xA5) << size;
    }
    EXPECT_THROW(DVPlatform::AllocateLargeBlock(0), std::bad_alloc);
    EXPECT_THROW(DVPlatform::AllocateLargeBlock(SIZE_MAX - 1), std::bad_alloc);
}
