// The id allocators of a database that is being written: a claimed node index moves the counter
// past it, and counters that would wrap stop instead of handing out ids already in use.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "pst/ndb/BTreeWalk.h"
#include "pst/ndb/DatabaseImpl.h"
#include "tests/pst/PstTestFiles.h"
#include "tests/pstbuilder/Damage.h"

using namespace VelmoorTest;
using namespace VelmoorTest::PstBuilder;

namespace {

pstsdk::shared_db_ptr OpenIdFile(const TempDir& dir, Bytes bytes)
{
    return pstsdk::open_db_file(SystemPath(WriteBytes(dir / "ids.pst", bytes)), false);
}

size_t NextPageIdOffset(Variant variant)
{
    return variant == Variant::Ansi ? 28 : 32;
}

const Variant kIdVariants[] = {Variant::Ansi, Variant::Unicode, Variant::Ost2013};

TEST(PstIdAllocators, ClaimMovesTheCounterPastTheIndex)
{
    struct Case {
        uint32_t counter;
        uint32_t claimed;
        uint32_t counterAfter;  // the next allocate_node_id hands out counterAfter + 1
    };
    const Case cases[] = {
        {0x400, 7, 0x401},       // an index below the counter still moves it by one
        {0x400, 0x500, 0x500},   // an index above it becomes the counter
        {0x400, 0x401, 0x401},
        {0, 0, 1},
    };
    TempDir dir;
    for (Variant variant : kIdVariants) {
        for (const auto& c : cases) {
            NdbOptions options;
            options.variant = variant;
            auto bytes = SmallNdbFile(options);
            SetHeaderField(bytes, variant, HeaderNodeCounterOffset(variant, 4), 4, c.counter);
            const auto db = OpenIdFile(dir, bytes);
            ASSERT_NE(db, nullptr);
            EXPECT_EQ(db->claim_node_id(4, c.claimed), (c.claimed << 5) | 4);
            const uint32_t next = db->allocate_node_id(4);
            EXPECT_EQ(next, ((c.counterAfter + 1) << 5) | 4) << VariantName(variant) << " " << c.claimed;
            EXPECT_NE(next, (c.claimed << 5) | 4);
        }
    }
}

TEST(PstIdAllocators, TheDocumentedSequenceStillHolds)
{
    TempDir dir;
    auto bytes = SmallNdbFile({});
    SetHeaderField(bytes, Variant::Unicode, HeaderNodeCounterOffset(Variant::Unicode, 31), 4, 0x400);
    const auto db = OpenIdFile(dir, bytes);
    EXPECT_EQ(db->allocate_node_id(31), 0x803Fu);
    EXPECT_EQ(db->claim_node_id(31, 7), 0xFFu);
    EXPECT_EQ(db->allocate_node_id(31), (0x403u << 5) | 31);
}

TEST(PstIdAllocators, NewBlockIdsLieAboveEveryStoredBlock)
{
    // A header's counter at 0 ("no block"), or below ids the block tree holds, would give a new
    // block the id of a stored one and so lose the node that used it.
    TempDir dir;
    for (Variant variant : kIdVariants) {
        NdbOptions options;
        options.variant = variant;
        auto bytes = SmallNdbFile(options);
        uint64_t largest = 0;
        {
            const auto db = OpenIdFile(dir, bytes);
            pstsdk::for_each_block_entry(
                *db, [&](const pstsdk::BBTLEAFENTRY_INFO& info) { largest = std::max<uint64_t>(largest, info.ref.id); });
        }
        ASSERT_GT(largest, 4u);
        const uint64_t above = (largest | 3) + 1;
        const struct {
            uint64_t counter;
            uint64_t first;
        } cases[] = {{0, above}, {4, above}, {largest & ~uint64_t(3), above}, {above + 0x400, above + 0x400}};
        for (const auto& c : cases) {
            SCOPED_TRACE(VariantName(variant) + " " + std::to_string(c.counter));
            SetHeaderField(bytes, variant, HeaderNextBidOffset(variant), variant == Variant::Ansi ? 4 : 8, c.counter);
            const auto db = OpenIdFile(dir, bytes);
            EXPECT_EQ(db->allocate_block_id(false), c.first);
            EXPECT_EQ(db->allocate_block_id(true), (c.first + 4) | 2);
            EXPECT_EQ(db->allocate_block_id(false), c.first + 8);
        }
    }
}

TEST(PstIdAllocators, CountersThatWouldWrapThrow)
{
    TempDir dir;
    for (Variant variant : kIdVariants) {
        NdbOptions options;
        options.variant = variant;
        const size_t width = variant == Variant::Ansi ? 4 : 8;
        const uint64_t top = width == 4 ? 0xFFFFFFFFull : ~0ull;
        auto bytes = SmallNdbFile(options);
        SetHeaderField(bytes, variant, HeaderNextBidOffset(variant), width, top - 3);
        SetHeaderField(bytes, variant, NextPageIdOffset(variant), width, top);
        SetHeaderField(bytes, variant, HeaderNodeCounterOffset(variant, 4), 4, 0x07FFFFFE);
        const auto db = OpenIdFile(dir, bytes);
        ASSERT_NE(db, nullptr);
        EXPECT_THROW(db->allocate_block_id(false), std::overflow_error) << VariantName(variant);
        EXPECT_THROW(db->allocate_page_id(), std::overflow_error);
        // The last index that fits in a node id is handed out once, then the counter stops.
        EXPECT_EQ(db->allocate_node_id(4), (0x07FFFFFFu << 5) | 4);
        EXPECT_THROW(db->allocate_node_id(4), std::overflow_error);
        EXPECT_THROW(db->claim_node_id(4, 1), std::overflow_error);
        EXPECT_THROW(db->claim_node_id(5, 0x08000000), std::invalid_argument);
    }
}

}  // namespace
