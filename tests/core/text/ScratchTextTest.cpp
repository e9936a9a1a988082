#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "core/text/ScratchText.h"

using namespace DraveneStringUtilities;

namespace {

// A lease starts empty and a returned buffer keeps its room for the next lease; leases held at
// once have buffers of their own, on this thread and another; a buffer grown large goes back
// empty-handed.
TEST(ScratchText, LeasesAreEmptyOwnAndKeepTheirRoom)
{
    const std::string* first = nullptr;
    size_t room = 0;
    {
        ScratchText lease;
        lease.Text() = std::string(1000, 'x');
        first = &lease.Text();
        room = lease.Text().capacity();
    }
    {
        ScratchText lease;
        EXPECT_EQ(&lease.Text(), first);
        EXPECT_TRUE(lease.Text().empty());
        EXPECT_EQ(lease.Text().capacity(), room);
        ScratchText nested;
        EXPECT_NE(&nested.Text(), &lease.Text());
        nested.Text() = "inner";
        lease.Text() = "outer";
        EXPECT_EQ(nested.Text(), "inner");
        EXPECT_EQ(lease.Text(), "outer");
        std::thread([first] {
            ScratchText other;
            EXPECT_NE(&other.Text(), first);
            EXPECT_TRUE(other.Text().empty());
        }).join();
    }
    {
        ScratchText lease;
        lease.Text().assign(1 << 20, 'y');
    }
    ScratchText lease;
    EXPECT_TRUE(lease.Text().empty());
    EXPECT_LT(lease.Text().capacity(), size_t {1} << 20);
}

}  // namespace
