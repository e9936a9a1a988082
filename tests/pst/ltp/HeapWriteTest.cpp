// Heap items allocated, resized, freed and written, against a model of their contents, with the
// page invariants checked after every step and again through the read side after commit.
#include <gtest/gtest.h>

#include "pst/ltp/Heap.h"
#include "tests/pst/ltp/LtpWriteFixtures.h"

using namespace VelmoorTest;
using namespace VelmoorTest::PstBuilder;

namespace {

uint64_t RoundEven(uint64_t v)
{
    return v + (v & 1);
}

// Offsets ascending inside the page, the map right behind the last item, the last page ending
// with its map, and the stored fill level the one the real free space gives.
void ExpectPagesSound(pstsdk::heap_impl& heap)
{
    const auto data = heap.get_node()->load_data_block();
    const uint64_t pages = data->get_page_count();
    ASSERT_EQ(pages, heap.get_page_count());
    const uint64_t capacity = data->get_page(0)->get_max_size();
    for (uint64_t p = 0; p < pages; ++p) {
        SCOPED_TRACE(testing::Message() << "page " << p);
        const auto& bytes = data->get_page(p)->data();
        const auto page = ReadHeapPage(bytes);
        ASSERT_TRUE(page.has_value());
        const size_t header = p == 0 ? 12 : (p >= 8 && (p - 8) % 128 == 0) ? 66 : 2;
        ASSERT_FALSE(page->allocs.empty());
        EXPECT_EQ(page->allocs.front(), header);
        EXPECT_TRUE(std::is_sorted(page->allocs.begin(), page->allocs.end()));
        EXPECT_EQ(page->mapOffset, RoundEven(page->allocs.back()));
        const uint64_t used = page->mapOffset + 4 + 2 * page->allocs.size();
        EXPECT_LE(used, capacity);
        if (p + 1 == pages) {
            EXPECT_EQ(bytes.size(), used);
        }
        EXPECT_EQ(heap.stored_fill_level(p), pstsdk::heap_impl::compute_fill_level(capacity - used));
    }
}

TEST(PstHeapWrite, NewHeapFirstItemsAndLimits)
{
    WritableStore store(Variant::Unicode);
    pstsdk::node n = store.NewNode();
    auto heap = std::make_shared<pstsdk::heap_impl>(n, pstsdk::heap_sig_pc, pstsdk::heap_impl::create_if_empty);
    const std::vector<uint8_t> empty = {0x0C, 0, 0xEC, 0xBC, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0C, 0};
    EXPECT_EQ(heap->get_node()->read_all(), empty);

    // An odd item leaves one padding byte before the map; a second item starts right after it.
    EXPECT_EQ(heap->allocate(7), 0x20u);
    EXPECT_EQ(heap->get_node()->read<uint16_t>(0, 0), 20);
    EXPECT_EQ(heap->allocate(8), 0x40u);
    EXPECT_EQ(heap->allocation_size(0x40), 8u);
    ExpectPagesSound(*heap);

    EXPECT_NE(heap->allocate(3580), 0u);
    try {
        heap->allocate(3581);
        ADD_FAILURE() << "3,581 bytes accepted";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "size exceeding max heap allocation size");
    }
    EXPECT_THROW(heap->reallocate(0x20, 3581), std::invalid_argument);
    // Bytes that would reach past the item's new end are refused before anything changes.
    EXPECT_THROW(heap->reallocate_filled(0x40, 4, 3, {1, 2}), std::length_error);
    EXPECT_THROW(heap->reallocate_filled(0x40, 4, 5, {}), std::length_error);
    EXPECT_EQ(heap->allocation_size(0x40), 8u);
    ExpectPagesSound(*heap);

    // Freeing keeps the entry (size 0, the id stays valid) and counts the free item.
    heap->free(0x20);
    EXPECT_EQ(heap->allocation_size(0x20), 0u);
    heap->free(0x20);
    heap->free(0);
    const auto page = ReadHeapPage(heap->get_node()->load_data_block()->get_page(0)->data());
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(page->allocs.size(), 4u);
    EXPECT_EQ(page->freeCount, 1u);
    ExpectPagesSound(*heap);

    // Same size: same id; size 0: freed; id 0: a new item.
    EXPECT_EQ(heap->reallocate(0x40, 8), 0x40u);
    EXPECT_EQ(heap->reallocate(0x40, 0), 0u);
    EXPECT_EQ(heap->allocation_size(0x40), 0u);
    const pstsdk::heap_id fresh = heap->reallocate(0, 5);
    EXPECT_EQ(heap->allocation_size(fresh), 5u);
    ExpectPagesSound(*heap);
}

// Freeing an item whose page ended at an odd offset leaves the page exactly as long as its map.
TEST(PstHeapWrite, FreeAfterAnOddEndSizesThePageExactly)
{
    WritableStore store(Variant::Ansi);
    auto heap = std::make_shared<pstsdk::heap_impl>(store.NewNode(), pstsdk::heap_sig_pc, pstsdk::heap_impl::create_if_empty);
    const pstsdk::heap_id a = heap->allocate(10);
    heap->allocate(5);  // items end at 27: one padding byte
    heap->free(a);      // items end at 17
    ExpectPagesSound(*heap);
    EXPECT_EQ(heap->get_node()->size(), 18u + 4 + 2 * 3);
}

// A fill level that promises room the page does not have (as a file written elsewhere may hold)
// does not place an item there.
TEST(PstHeapWrite, AllocationTrustsThePageMapNotTheStoredFillLevel)
{
    WritableStore store(Variant::Unicode);
    auto heap = std::make_shared<pstsdk::heap_impl>(store.NewNode(), pstsdk::heap_sig_pc, pstsdk::heap_impl::create_if_empty);
    heap->allocate(3580);
    heap->allocate(3580);
    // Page 0 now has under 1,000 bytes free; claim level 0 (3,584 or more free) for it.
    pstsdk::node n(heap->get_node().get_impl());
    n->write(std::vector<uint8_t>{0x00}, 0, 8);
    auto reopened = std::make_shared<pstsdk::heap_impl>(n, pstsdk::heap_sig_pc);
    const pstsdk::heap_id id = reopened->allocate(2000);
    EXPECT_EQ(reopened->get_page_index(id), 1u);
    EXPECT_EQ(reopened->allocation_size(id), 2000u);
    const auto page = ReadHeapPage(reopened->get_node()->load_data_block()->get_page(1)->data());
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(page->allocs, (std::vector<uint16_t>{2, 2002}));
}

// Random allocate / reallocate / free / write against a model; the invariants after every step,
// then the node saved, committed, reopened and read back through the read side's checks. Enough
// items to need more than eight pages, so a bitmap page is made and used. A second run takes the
// one-step forms that allocate or resize an item together with its bytes.
TEST(PstHeapWrite, RandomOperationsMatchTheModelAcrossCommit)
{
    for (const bool filled : {false, true})
    for (Variant variant : kWriteVariants) {
        SCOPED_TRACE(testing::Message() << VariantName(variant) << (filled ? " filled" : ""));
        WritableStore store(variant);
        pstsdk::node n = store.NewNode();
        const pstsdk::node_id nid = n->get_id();
        auto heap = std::make_shared<pstsdk::heap_impl>(n, pstsdk::heap_sig_pc, pstsdk::heap_impl::create_if_empty);
        std::map<pstsdk::heap_id, std::vector<uint8_t>> model;
        std::mt19937 rng(74);
        const auto randomSize = [&rng]() -> size_t {
            switch (rng() % 4) {
            case 0: return rng() % 16;
            case 1: return rng() % 300;
            case 2: return 3000 + rng() % 581;
            default: return rng() % 1500;
            }
        };
        for (int step = 0; step < 400; ++step) {
            SCOPED_TRACE(testing::Message() << "step " << step);
            const unsigned op = rng() % 10;
            if (model.empty() || op < 5) {
                const size_t size = randomSize();
                auto bytes = RandomBytes(rng, size);
                const pstsdk::heap_id id = filled ? heap->allocate_filled(bytes) : heap->allocate(size);
                ASSERT_EQ(model.count(id), 0u);
                if (!filled)
                    heap->write(bytes, id, 0);
                model[id] = bytes;
            } else {
                auto it = std::next(model.begin(), long(rng() % model.size()));
                if (op < 7) {
                    heap->free(it->first);
                    EXPECT_EQ(heap->allocation_size(it->first), 0u);
                    model.erase(it);
                } else if (op < 9) {
                    const size_t size = randomSize();
                    const pstsdk::heap_id old = it->first;
                    if (filled) {
                        // Bytes from a point on: what lies before it stays while the id does.
                        const size_t at = rng() % (std::min(size, it->second.size()) + 1);
                        const auto bytes = RandomBytes(rng, size - at);
                        const pstsdk::heap_id id = heap->reallocate_filled(old, size, at, bytes);
                        std::vector<uint8_t> expected(at, 0);
                        if (id == old)
                            std::copy(it->second.begin(), it->second.begin() + long(at), expected.begin());
                        expected.insert(expected.end(), bytes.begin(), bytes.end());
                        model.erase(it);
                        if (size != 0)
                            model[id] = expected;
                    } else {
                        const pstsdk::heap_id id = heap->reallocate(old, size);
                        const auto bytes = RandomBytes(rng, size);
                        model.erase(it);
                        if (size != 0) {
                            heap->write(bytes, id, 0);
                            model[id] = bytes;
                        }
                    }
                } else if (!it->second.empty()) {
                    // A write inside the item changes those bytes only.
                    const size_t at = rng() % it->second.size();
                    const auto bytes = RandomBytes(rng, std::min<size_t>(it->second.size() - at, 9));
                    heap->write(bytes, it->first, at);
                    std::copy(bytes.begin(), bytes.end(), it->second.begin() + long(at));
                }
            }
            ASSERT_NO_FATAL_FAILURE(ExpectPagesSound(*heap));
            if (step % 50 == 0) {
                for (const auto& [id, bytes] : model)
                    ASSERT_EQ(heap->read_all(id), bytes) << std::hex << id;
            }
        }
        EXPECT_GT(heap->get_page_count(), 9u);
        pstsdk::node(heap->get_node().get_impl())->save();
        heap.reset();
        n = pstsdk::node();
        store.CommitAndReopen();
        auto reopened = std::make_shared<pstsdk::heap_impl>(pstsdk::node(store.db->open_node(nid)), pstsdk::heap_sig_pc);
        ExpectPagesSound(*reopened);
        for (const auto& [id, bytes] : model)
            EXPECT_EQ(reopened->read_all(id), bytes) << std::hex << id;
        store.ExpectCheckClean();
    }
}

}  // namespace
