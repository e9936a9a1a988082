// B-trees on heaps changed by insert, modify and remove against a std::map: leaves that fill and
// split (middle keys into full leaves), the root growing a level, leaves emptied and dropped, the
// tree read back from its heap after every batch, for the property tree and a table's row index.
#include <gtest/gtest.h>

#include "pst/ltp/BTreeOnHeap.h"
#include "pst/ndb/Exceptions.h"
#include "tests/pst/ltp/LtpWriteFixtures.h"

using namespace VelmoorTest;
using namespace VelmoorTest::PstBuilder;

namespace {

template <typename K, typename V>
void Collect(const std::shared_ptr<pstsdk::bth_node<K, V>>& n, std::vector<std::pair<K, V>>& out, unsigned depth = 0)
{
    ASSERT_LT(depth, 8u);
    if (auto leaf = std::dynamic_pointer_cast<pstsdk::bth_leaf_node<K, V>>(n)) {
        for (size_t i = 0; i < leaf->num_values(); ++i)
            out.push_back({leaf->get_key(i), leaf->get_value(i)});
        return;
    }
    auto nonleaf = std::dynamic_pointer_cast<pstsdk::bth_nonleaf_node<K, V>>(n);
    ASSERT_TRUE(nonleaf);
    for (size_t i = 0; i < nonleaf->num_values(); ++i) {
        const auto child = nonleaf->get_child_node(i);
        // Every entry names a child that holds records, starting at the entry's key.
        ASSERT_GT(child->num_values(), 0u);
        EXPECT_EQ(nonleaf->get_key(i), child->get_key(0));
        EXPECT_EQ(nonleaf->get_child_id(i), child->get_id());
        Collect<K, V>(child, out, depth + 1);
    }
}

// The tree as the caller holds it, and the tree opened afresh from the heap, both equal the model.
template <typename K, typename V, typename Equal>
void ExpectTreeMatches(const std::shared_ptr<pstsdk::bth_node<K, V>>& root, const std::map<K, V>& model, Equal equal)
{
    for (const auto& tree : {root, pstsdk::open_bth<K, V>(root->get_heap(), root->get_header_id())}) {
        std::vector<std::pair<K, V>> records;
        ASSERT_NO_FATAL_FAILURE((Collect<K, V>(tree, records)));
        ASSERT_EQ(records.size(), model.size());
        auto it = model.begin();
        for (const auto& [key, value] : records) {
            ASSERT_EQ(key, it->first);
            ASSERT_TRUE(equal(value, it->second)) << key;
            ++it;
        }
        for (const auto& [key, value] : model) {
            const auto found = tree->lookup(key);
            ASSERT_TRUE(found.has_value()) << key;
            ASSERT_TRUE(equal(*found, value));
        }
    }
}

bool SameEntry(const pstsdk::disk::prop_entry& a, const pstsdk::disk::prop_entry& b)
{
    return a.type == b.type && a.id == b.id;
}

std::shared_ptr<pstsdk::bth_node<unsigned short, pstsdk::disk::prop_entry>> NewPropertyTree(pstsdk::node n)
{
    auto heap = std::make_shared<pstsdk::heap_impl>(n, pstsdk::heap_sig_pc, pstsdk::heap_impl::create_if_empty);
    const pstsdk::heap_id header = heap->allocate(8);
    heap->write({pstsdk::heap_sig_bth, 2, 6, 0, 0, 0, 0, 0}, header, 0);
    heap->set_root_id(header);
    return pstsdk::open_bth<unsigned short, pstsdk::disk::prop_entry>(heap, header);
}

TEST(PstBTreeOnHeapWrite, PropertyTreeAgainstAMap)
{
    WritableStore store(Variant::Unicode);
    auto tree = NewPropertyTree(store.NewNode());
    std::map<unsigned short, pstsdk::disk::prop_entry> model;
    const auto entry = [](unsigned key, unsigned salt) { return pstsdk::disk::prop_entry{uint16_t(3), key * 31 + salt}; };

    // Even keys until the first leaf has split and the root is a non-leaf.
    for (unsigned key = 0; key < 1200; key += 2) {
        tree = tree->insert(uint16_t(key), entry(key, 0));
        model[uint16_t(key)] = entry(key, 0);
    }
    EXPECT_EQ(tree->get_level(), 1);
    ASSERT_NO_FATAL_FAILURE(ExpectTreeMatches(tree, model, SameEntry));

    // Odd keys land inside full leaves and below the first key.
    for (unsigned key = 1; key < 1200; key += 2) {
        tree = tree->insert(uint16_t(key), entry(key, 1));
        model[uint16_t(key)] = entry(key, 1);
    }
    tree = tree->insert(0xFFFF, entry(0xFFFF, 0));
    model[0xFFFF] = entry(0xFFFF, 0);
    ASSERT_NO_FATAL_FAILURE(ExpectTreeMatches(tree, model, SameEntry));
    EXPECT_THROW(tree->insert(7, entry(7, 2)), pstsdk::duplicate_key<unsigned short>);

    for (unsigned key = 0; key < 1200; key += 3) {
        tree = tree->modify(uint16_t(key), entry(key, 9));
        model[uint16_t(key)] = entry(key, 9);
    }
    EXPECT_THROW(tree->modify(5000, entry(1, 1)), pstsdk::key_not_found<unsigned short>);
    ASSERT_NO_FATAL_FAILURE(ExpectTreeMatches(tree, model, SameEntry));

    // Remove a run that empties whole leaves in the middle, then the first records.
    for (unsigned key = 300; key < 1000; ++key) {
        tree = tree->remove(uint16_t(key));
        model.erase(uint16_t(key));
    }
    for (unsigned key = 0; key < 10; ++key) {
        tree = tree->remove(uint16_t(key));
        model.erase(uint16_t(key));
    }
    EXPECT_THROW(tree->remove(500), pstsdk::key_not_found<unsigned short>);
    ASSERT_NO_FATAL_FAILURE(ExpectTreeMatches(tree, model, SameEntry));

    // Everything removed: an empty tree whose header names no root, that takes records again.
    for (auto it = model.begin(); it != model.end(); it = model.erase(it))
        tree = tree->remove(it->first);
    EXPECT_EQ(tree->get_id(), 0u);
    ASSERT_NO_FATAL_FAILURE(ExpectTreeMatches(tree, model, SameEntry));
    tree = tree->insert(42, entry(42, 0));
    model[42] = entry(42, 0);
    ASSERT_NO_FATAL_FAILURE(ExpectTreeMatches(tree, model, SameEntry));
}

TEST(PstBTreeOnHeapWrite, RandomOperationsOnATableRowIndex)
{
    WritableStore store(Variant::Ansi);
    auto heap = std::make_shared<pstsdk::heap_impl>(store.NewNode(), pstsdk::heap_sig_tc, pstsdk::heap_impl::create_if_empty);
    // A table header item names the row index's header at offset 10.
    const pstsdk::heap_id header = heap->allocate(8);
    heap->write({pstsdk::heap_sig_bth, 4, 4, 0, 0, 0, 0, 0}, header, 0);
    const pstsdk::heap_id info = heap->allocate(22);
    std::vector<uint8_t> infoBytes(22, 0);
    pstsdk::write_le(infoBytes.data() + 10, 4, header);
    heap->write(infoBytes, info, 0);
    heap->set_root_id(info);
    auto tree = pstsdk::open_bth<unsigned int, unsigned int>(heap, header);
    EXPECT_EQ(tree->get_header_id(), header);

    std::map<unsigned int, unsigned int> model;
    std::mt19937 rng(1074);
    for (int step = 0; step < 3000; ++step) {
        const unsigned key = rng() % 1500;
        const unsigned op = rng() % 4;
        if (model.count(key) == 0) {
            if (op < 3) {
                tree = tree->insert(key, step);
                model[key] = step;
            } else {
                EXPECT_THROW(tree->remove(key), pstsdk::key_not_found<unsigned int>);
            }
        } else if (op < 2) {
            tree = tree->remove(key);
            model.erase(key);
        } else {
            tree = tree->modify(key, step);
            model[key] = step;
        }
        if (step % 250 == 0) {
            ASSERT_NO_FATAL_FAILURE(ExpectTreeMatches(tree, model, std::equal_to<unsigned int>()));
        }
    }
    ASSERT_NO_FATAL_FAILURE(ExpectTreeMatches(tree, model, std::equal_to<unsigned int>()));
}

// A table header item too short to hold the row index's heap id is refused, not read past.
TEST(PstBTreeOnHeapWrite, ShortTableHeaderIsRefused)
{
    WritableStore store(Variant::Ansi);
    auto heap = std::make_shared<pstsdk::heap_impl>(store.NewNode(), pstsdk::heap_sig_tc, pstsdk::heap_impl::create_if_empty);
    const pstsdk::heap_id info = heap->allocate(12);
    heap->set_root_id(info);
    EXPECT_THROW(pstsdk::bth_header_id(*heap), pstsdk::database_corrupt);
}

}  // namespace
