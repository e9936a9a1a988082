// Changes of the node and block B-trees in memory: splits, removal, duplicate and missing keys,
// change records, copy-on-write under a reader, and a model run against std::map that writes the
// pages and maps and reads everything back from the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "pst/ndb/AllocationMap.h"
#include "pst/ndb/AllocationPages.h"
#include "pst/ndb/DatabaseImpl.h"
#include "pst/ndb/Exceptions.h"
#include "pst/ndb/Page.h"
#include "tests/pst/PeerTools.h"
#include "tests/pst/PstTestFiles.h"
#include "tests/pstbuilder/StoreBuilder.h"

using namespace VelmoorTest;
using namespace VelmoorTest::PstBuilder;

namespace {

pstsdk::shared_db_ptr OpenTreeFile(const std::filesystem::path& path)
{
    return pstsdk::open_db_file(SystemPath(path), false);
}

pstsdk::NBTLEAFENTRY_INFO NodeEntry(uint32_t nid, uint64_t data = 0)
{
    pstsdk::NBTLEAFENTRY_INFO info;
    info.nid = nid;
    info.parent_nid = 0x122;
    info.data_bid = data;
    return info;
}

void InsertNode(const pstsdk::shared_db_ptr& db, uint32_t nid, uint64_t data = 0)
{
    db->apply_node_changes({pstsdk::node_change{1, nid, NodeEntry(nid, data)}});
}

// Every key of a tree in order, checking that keys ascend, entries carry their child's first key
// and levels fall by one per step.
template <typename K, typename V>
void CollectKeys(const std::shared_ptr<pstsdk::bt_page<K, V>>& page, std::vector<K>& keys)
{
    if (page->get_level() == 0) {
        for (size_t i = 0; i < page->num_values(); ++i)
            keys.push_back(page->get_key(i));
        return;
    }
    auto nonleaf = std::dynamic_pointer_cast<pstsdk::bt_nonleaf_page<K, V>>(page);
    ASSERT_NE(nonleaf, nullptr);
    for (size_t i = 0; i < nonleaf->num_values(); ++i) {
        auto child = std::dynamic_pointer_cast<pstsdk::bt_page<K, V>>(nonleaf->get_child(i));
        ASSERT_EQ(child->get_level() + 1, page->get_level());
        ASSERT_GT(child->num_values(), 0u);
        ASSERT_EQ(child->get_key(0), nonleaf->get_key(i));
        CollectKeys<K, V>(child, keys);
    }
    for (size_t i = 1; i < keys.size(); ++i)
        ASSERT_LT(keys[i - 1], keys[i]);
}

TEST(PstBTreeUpdate, AFullLeafRootSplitsIntoANewRootOfTwoEntries)
{
    TempDir dir;
    const auto db = OpenTreeFile(WriteBytes(dir / "split.pst", SmallNdbFile({})));
    ASSERT_EQ(db->nbt_root_page()->num_values(), 2u);  // the builder's two nodes
    for (uint32_t n = 1; n <= 13; ++n)
        InsertNode(db, 0x1000 + n * 32);
    ASSERT_EQ(db->nbt_root_page()->get_level(), 0);
    ASSERT_EQ(db->nbt_root_page()->num_values(), 15u);  // the Unicode capacity

    InsertNode(db, 0x9000);
    auto root = std::dynamic_pointer_cast<pstsdk::nbt_nonleaf_page>(db->nbt_root_page());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->get_level(), 1);
    ASSERT_EQ(root->num_values(), 2u);
    EXPECT_EQ(root->get_child(0)->num_values(), 15u);
    EXPECT_EQ(root->get_child(1)->num_values(), 1u);
    EXPECT_EQ(root->get_key(1), 0x9000u);

    // Removing the only key of the right leaf drops that leaf from the parent.
    root.reset();
    db->apply_node_changes({pstsdk::node_change{3, 0x9000, {}}});
    EXPECT_EQ(db->nbt_root_page()->num_values(), 1u);
    EXPECT_EQ(db->nbt_root_page()->get_level(), 1) << "the height never shrinks";
    EXPECT_FALSE(db->has_node(0x9000));

    // A key below every key goes to the first child, whose entry takes the new key.
    InsertNode(db, 0x2);
    EXPECT_EQ(db->nbt_root_page()->get_key(0), 0x2u);
    EXPECT_TRUE(db->has_node(0x2));
}

template <typename K, typename V>
size_t CountLeaves(const std::shared_ptr<pstsdk::bt_page<K, V>>& page)
{
    if (page->get_level() == 0)
        return 1;
    auto nonleaf = std::dynamic_pointer_cast<pstsdk::bt_nonleaf_page<K, V>>(page);
    size_t leaves = 0;
    for (size_t i = 0; i < nonleaf->num_values(); ++i)
        leaves += CountLeaves<K, V>(std::dynamic_pointer_cast<pstsdk::bt_page<K, V>>(nonleaf->get_child(i)));
    return leaves;
}

// Keys that arrive between others (block ids given out early and entered at a later save, after
// higher ones) split full pages in half: the tree stays as shallow as one built in ascending
// order. Moving one entry per split made pages of one or two entries, and a file of a million
// blocks a tree deeper than any reader opens.
TEST(PstBTreeUpdate, InsertsBetweenKeysSplitPagesInHalf)
{
    constexpr uint32_t kCount = 3000;
    std::vector<uint32_t> descending;
    for (uint32_t n = kCount; n > 0; --n)
        descending.push_back(n);
    std::vector<uint32_t> interleaved;
    for (uint32_t n = 1; n <= kCount; n += 2)
        interleaved.push_back(n);
    for (uint32_t n = 2; n <= kCount; n += 2)
        interleaved.push_back(n);
    std::vector<uint32_t> shuffled = descending;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(77));
    const std::pair<const char*, std::vector<uint32_t>> orders[] = {
        {"descending", descending}, {"odd then even", interleaved}, {"shuffled", shuffled}};
    for (const auto& [name, order] : orders) {
        SCOPED_TRACE(name);
        TempDir dir;
        const auto db = OpenTreeFile(WriteBytes(dir / "order.pst", SmallNdbFile({})));
        for (const uint32_t n : order)
            InsertNode(db, 0x10000 + n * 32);
        std::vector<uint32_t> keys;
        CollectKeys<uint32_t, pstsdk::NBTLEAFENTRY_INFO>(db->nbt_root_page(), keys);
        EXPECT_EQ(keys.size(), kCount + 2);
        // 15 entries a leaf, 20 a non-leaf page: half-full pages need three levels above the leaves.
        EXPECT_LE(db->nbt_root_page()->get_level(), 3);
        const size_t leaves = CountLeaves<uint32_t, pstsdk::NBTLEAFENTRY_INFO>(db->nbt_root_page());
        EXPECT_LE(leaves, size_t(kCount / 7 + 2));
        for (const uint32_t n : {1u, kCount / 2, kCount})
            EXPECT_TRUE(db->has_node(0x10000 + n * 32)) << n;
    }
}

TEST(PstBTreeUpdate, RemovingEveryKeyLeavesAnEmptyTreeThatStillWorks)
{
    TempDir dir;
    const auto db = OpenTreeFile(WriteBytes(dir / "empty.pst", SmallNdbFile({})));
    for (uint32_t n = 1; n <= 40; ++n)
        InsertNode(db, 0x1000 + n * 32);
    std::vector<unsigned int> keys;
    CollectKeys<unsigned int, pstsdk::NBTLEAFENTRY_INFO>(db->nbt_root_page(), keys);
    for (unsigned int key : keys)
        db->apply_node_changes({pstsdk::node_change{3, key, {}}});
    ASSERT_NE(db->nbt_root_page(), nullptr);
    EXPECT_EQ(db->nbt_root_page()->num_values(), 0u);
    EXPECT_FALSE(db->has_node(0x21));
    EXPECT_THROW(db->apply_node_changes({pstsdk::node_change{3, 0x21, {}}}), pstsdk::key_not_found<unsigned int>);
    InsertNode(db, 0x77);
    EXPECT_TRUE(db->has_node(0x77));
}

TEST(PstBTreeUpdate, ChangeRecordsAndTheirFailures)
{
    TempDir dir;
    const auto db = OpenTreeFile(WriteBytes(dir / "records.pst", SmallNdbFile({})));
    try {
        db->apply_node_changes({pstsdk::node_change{1, 5, NodeEntry(5)}, pstsdk::node_change{1, 5, NodeEntry(5)}});
        FAIL() << "a node was inserted twice";
    } catch (const pstsdk::duplicate_key<unsigned int>& e) {
        EXPECT_STREQ(e.what(), "Node already exists");
    }
    EXPECT_TRUE(db->has_node(5));
    EXPECT_THROW(db->apply_node_changes({pstsdk::node_change{2, 6, NodeEntry(6)}}), pstsdk::key_not_found<unsigned int>);

    // A node stored as it is asked for needs no change; another data block does.
    const auto stored = db->find_node_entry(0x21);
    EXPECT_EQ(db->make_node_change(stored, false).op, 0);
    auto changed = stored;
    changed.data_bid += 4;
    EXPECT_EQ(db->make_node_change(changed, false).op, 2);
    EXPECT_EQ(db->make_node_change(stored, true).op, 3);
    EXPECT_EQ(db->make_node_change(NodeEntry(0x4001), false).op, 1);

    // One reference fewer to a stored block: its address and sizes stay.
    const auto block = db->find_block_entry(stored.data_bid);
    auto twice = block;
    twice.ref_count = 2;
    db->apply_block_changes({pstsdk::block_change{2, block.ref.id, twice}});
    pstsdk::BBTLEAFENTRY_INFO ask;
    ask.ref.id = block.ref.id;
    const auto lower = db->make_block_change(ask, true);
    EXPECT_EQ(lower.op, 2);
    EXPECT_EQ(lower.info.ref_count, 1);
    EXPECT_EQ(lower.info.ref.address, block.ref.address);
    EXPECT_EQ(lower.info.stored_size, block.stored_size);
    try {
        db->apply_block_changes({pstsdk::block_change{1, block.ref.id, block}});
        FAIL() << "a block was inserted twice";
    } catch (const pstsdk::duplicate_key<unsigned long long>& e) {
        EXPECT_STREQ(e.what(), "Block already exists");
    }
}

TEST(PstBTreeUpdate, AReaderKeepsThePageItHoldsWhileAWriterChangesIt)
{
    TempDir dir;
    const auto db = OpenTreeFile(WriteBytes(dir / "cow.pst", SmallNdbFile({})));
    // The root held by a reader: the writer changes a copy.
    const auto reader = db->nbt_root_page();
    const uint64_t readerId = reader->get_page_id();
    const uint64_t before = reader->lookup(0x21)->data_bid;
    db->apply_node_changes({pstsdk::node_change{2, 0x21, NodeEntry(0x21, 0x888)}});
    EXPECT_EQ(reader->lookup(0x21)->data_bid, before);
    EXPECT_EQ(reader->get_page_id(), readerId);
    EXPECT_FALSE(reader->is_modified());
    EXPECT_EQ(db->find_node_entry(0x21).data_bid, 0x888u);
    EXPECT_NE(db->nbt_root_page()->get_page_id(), readerId);

    // A root nobody else holds changes in place: it keeps its address and takes a new id once.
    const pstsdk::nbt_page* root = db->nbt_root_page().get();
    const uint64_t id = root->get_page_id();
    const uint64_t address = root->get_address();
    db->apply_node_changes({pstsdk::node_change{2, 0x21, NodeEntry(0x21, 0x88C)}});
    EXPECT_EQ(db->nbt_root_page().get(), root);
    EXPECT_EQ(root->get_page_id(), id);
    EXPECT_EQ(root->get_address(), address);
}

TEST(PstBTreeUpdate, AChildHeldByAReaderIsCopiedNotChanged)
{
    TempDir dir;
    NdbOptions options;
    options.pageEntryLimit = 4;  // a root of several leaves
    PstBuilder::NdbFileBuilder builder(options);
    for (uint32_t n = 1; n <= 20; ++n) {
        PstBuilder::Node node;
        node.nid = n * 32 + 4;
        node.data = Bytes(10, uint8_t(n));
        builder.AddNode(node);
    }
    const auto db = OpenTreeFile(WriteBytes(dir / "child.pst", builder.Build()));
    auto root = std::dynamic_pointer_cast<pstsdk::nbt_nonleaf_page>(db->nbt_root_page());
    ASSERT_NE(root, nullptr);
    const auto child = root->get_child(0);
    const uint32_t key = child->get_key(0);
    const uint64_t data = child->lookup(key)->data_bid;
    db->apply_node_changes({pstsdk::node_change{2, key, NodeEntry(key, 0x444)}});
    EXPECT_EQ(child->lookup(key)->data_bid, data);
    EXPECT_EQ(db->find_node_entry(key).data_bid, 0x444u);
    auto newChild = std::dynamic_pointer_cast<pstsdk::nbt_page>(
        std::dynamic_pointer_cast<pstsdk::nbt_nonleaf_page>(db->nbt_root_page())->get_child(0));
    EXPECT_TRUE(newChild->is_modified());
    EXPECT_EQ(newChild->get_address(), 0u);
}

// A page already changed and held by nothing but its parent takes later changes in place; one a
// reader holds is copied, and the reader keeps what it saw.
TEST(PstBTreeUpdate, AChangedChildIsChangedInPlaceUnlessAReaderHoldsIt)
{
    TempDir dir;
    NdbOptions options;
    options.pageEntryLimit = 4;  // a root of several leaves
    PstBuilder::NdbFileBuilder builder(options);
    for (uint32_t n = 1; n <= 20; ++n) {
        PstBuilder::Node node;
        node.nid = n * 32 + 4;
        node.data = Bytes(10, uint8_t(n));
        builder.AddNode(node);
    }
    const auto db = OpenTreeFile(WriteBytes(dir / "inplace.pst", builder.Build()));
    std::vector<uint32_t> keys;
    {
        const auto root = std::dynamic_pointer_cast<pstsdk::nbt_nonleaf_page>(db->nbt_root_page());
        ASSERT_NE(root, nullptr);
        const auto child = root->get_child(0);
        ASSERT_GE(child->num_values(), 3u);
        for (size_t i = 0; i < 3; ++i)
            keys.push_back(child->get_key(i));
    }
    const uint64_t storedThird = db->find_node_entry(keys[2]).data_bid;
    ASSERT_NE(storedThird, 0x30u);
    auto firstChild = [&db] {
        return std::dynamic_pointer_cast<pstsdk::nbt_nonleaf_page>(db->nbt_root_page())->child_slot(0).get();
    };
    db->apply_node_changes({pstsdk::node_change{2, keys[0], NodeEntry(keys[0], 0x10)}});
    const auto* changed = firstChild();
    ASSERT_TRUE(changed->is_modified());
    db->apply_node_changes({pstsdk::node_change{2, keys[1], NodeEntry(keys[1], 0x20)}});
    EXPECT_EQ(firstChild(), changed) << "changed in place";
    const auto reader = std::dynamic_pointer_cast<pstsdk::nbt_nonleaf_page>(db->nbt_root_page())->get_child(0);
    db->apply_node_changes({pstsdk::node_change{2, keys[2], NodeEntry(keys[2], 0x30)}});
    EXPECT_NE(firstChild(), changed) << "copied under the reader";
    EXPECT_EQ(reader->lookup(keys[1])->data_bid, 0x20u);
    EXPECT_EQ(reader->lookup(keys[2])->data_bid, storedThird);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(db->find_node_entry(keys[i]).data_bid, 0x10u * (i + 1));
}

// A commit leaves in memory only the pages something still holds; the others are read back
// when next used, with the committed values.
TEST(PstBTreeUpdate, ACommitDropsTheWrittenPagesNothingHolds)
{
    TempDir dir;
    NdbOptions options;
    options.pageEntryLimit = 4;  // a root of several leaves
    PstBuilder::NdbFileBuilder builder(options);
    for (uint32_t n = 1; n <= 20; ++n) {
        PstBuilder::Node node;
        node.nid = n * 32 + 4;
        node.data = Bytes(10, uint8_t(n));
        builder.AddNode(node);
    }
    const auto path = WriteBytes(dir / "drop.pst", builder.Build());
    const auto db = OpenTreeFile(path);
    uint32_t first = 0;
    uint32_t second = 0;
    {
        // Not held across the changes, which would copy it.
        const auto stored = std::dynamic_pointer_cast<pstsdk::nbt_nonleaf_page>(db->nbt_root_page());
        ASSERT_NE(stored, nullptr);
        ASSERT_GE(stored->num_values(), 2u);
        first = stored->get_key(0);
        second = stored->get_key(1);
    }
    db->apply_node_changes({pstsdk::node_change{2, first, NodeEntry(first, 0)}});
    db->apply_node_changes({pstsdk::node_change{2, second, NodeEntry(second, 0)}});
    const auto root = std::dynamic_pointer_cast<pstsdk::nbt_nonleaf_page>(db->nbt_root_page());
    const auto held = std::dynamic_pointer_cast<pstsdk::nbt_page>(root->get_child(1));
    ASSERT_TRUE(root->child_slot(0) && root->child_slot(0)->is_modified());
    db->commit(true);
    EXPECT_EQ(root->child_slot(0), nullptr) << "written and held by nothing else";
    EXPECT_EQ(root->child_slot(1).get(), held.get()) << "held by a reader";
    EXPECT_FALSE(held->is_modified());
    EXPECT_EQ(db->find_node_entry(first).data_bid, 0u);
    EXPECT_EQ(db->find_node_entry(second).data_bid, 0u);
    EXPECT_EQ(OpenTreeFile(path)->find_node_entry(first).data_bid, 0u);
}

TEST(PstBTreeUpdate, APageWhoseWriteFailsStaysModified)
{
    TempDir dir;
    const auto db = OpenTreeFile(WriteBytes(dir / "flag.pst", SmallNdbFile({})));
    db->apply_node_changes({pstsdk::node_change{2, 0x21, NodeEntry(0x21, 0x888)}});
    auto leaf = std::dynamic_pointer_cast<pstsdk::nbt_leaf_page>(db->nbt_root_page());
    ASSERT_NE(leaf, nullptr);
    ASSERT_TRUE(leaf->is_modified());
    const uint64_t address = leaf->get_address();
    leaf->set_address(db->allocation_root().ibFileEof);
    EXPECT_THROW(db->write_nbt_leaf_page(leaf), pstsdk::unexpected_page);
    EXPECT_TRUE(leaf->is_modified()) << "an unwritten page must still be written";
    leaf->set_address(address);
    db->write_nbt_leaf_page(leaf);
    EXPECT_FALSE(leaf->is_modified());
}

// Random inserts, modifies and removes of nodes and blocks against std::map, with splits at every
// level; then the pages and maps are written, the file reopened and every entry read back.
struct ModelRun {
    std::map<uint32_t, uint64_t> nodes;
    std::map<uint64_t, pstsdk::BBTLEAFENTRY_INFO> blocks;
};

void RunModel(const pstsdk::shared_db_ptr& db, ModelRun& model, unsigned seed, int steps)
{
    std::mt19937 rng(seed);
    auto map = db->allocation_map();
    for (int step = 0; step < steps; ++step) {
        const int what = int(rng() % 10);
        if (what < 4 || model.nodes.size() < 10) {
            // Message ids of the range writers hand out: indexes below 0x400 belong to the
            // store's internal nodes, and pffinfo refuses a file where a node keyed below the
            // root folder names it as parent (it takes the root folder as set twice).
            const uint32_t nid = (uint32_t(0x400 + rng() % 200000) << 5) | 4;
            if (model.nodes.count(nid) != 0 || db->has_node(nid))
                continue;
            InsertNode(db, nid, step * 4);
            model.nodes[nid] = uint64_t(step) * 4;
        } else if (what < 5) {
            auto it = model.nodes.lower_bound(uint32_t(rng()));
            if (it == model.nodes.end())
                continue;
            db->apply_node_changes({pstsdk::node_change{2, it->first, NodeEntry(it->first, 0xABC0)}});
            it->second = 0xABC0;
        } else if (what < 6) {
            auto it = model.nodes.lower_bound(uint32_t(rng()));
            if (it == model.nodes.end() || it->first < 0x100)
                continue;
            db->apply_node_changes({pstsdk::node_change{3, it->first, {}}});
            model.nodes.erase(it);
        } else if (what < 9) {
            pstsdk::BBTLEAFENTRY_INFO info;
            info.ref.id = db->allocate_block_id(false);
            info.stored_size = uint16_t(1 + rng() % 3000);
            info.inflated_size = info.stored_size;
            info.ref_count = 2;
            info.ref.address = map->allocate(db->disk_block_size(info.stored_size), false);
            db->apply_block_changes({pstsdk::block_change{1, info.ref.id, info}});
            model.blocks[info.ref.id] = info;
        } else {
            auto it = model.blocks.lower_bound(uint64_t(rng()) % (model.blocks.empty() ? 1 : model.blocks.rbegin()->first + 1));
            if (it == model.blocks.end())
                continue;
            map->free_range(it->second.ref.address, db->disk_block_size(it->second.stored_size));
            db->apply_block_changes({pstsdk::block_change{3, it->first, {}}});
            model.blocks.erase(it);
        }
    }
}

void ExpectModel(const pstsdk::shared_db_ptr& db, const ModelRun& model, const std::set<uint32_t>& builderNodes)
{
    std::vector<unsigned int> nodeKeys;
    CollectKeys<unsigned int, pstsdk::NBTLEAFENTRY_INFO>(db->nbt_root_page(), nodeKeys);
    std::set<uint32_t> expected(builderNodes);
    for (const auto& [nid, data] : model.nodes) {
        expected.insert(nid);
        ASSERT_EQ(db->find_node_entry(nid).data_bid, data) << std::hex << nid;
    }
    EXPECT_EQ(std::set<uint32_t>(nodeKeys.begin(), nodeKeys.end()), expected);
    for (const auto& [bid, info] : model.blocks) {
        const auto found = db->find_block_entry(bid);
        ASSERT_EQ(found.ref.address, info.ref.address);
        ASSERT_EQ(found.stored_size, info.stored_size);
    }
}

TEST(PstBTreeUpdate, ModelRunWritesAndReadsBack)
{
    for (Variant variant : {Variant::Ansi, Variant::Unicode}) {
        TempDir dir;
        StoreOptions options;
        options.ndb.variant = variant;
        options.ndb.crypt = Crypt::None;
        StoreManifest manifest;
        const auto path = WriteBytes(dir / "model.pst", BuildStore(options, GenerateFolders(3, 4, 72), &manifest));
        std::set<uint32_t> builderNodes;
        for (const auto& node : manifest.ndb.nodes)
            builderNodes.insert(node.nid);
        const FolderListing before = ListWithLspst(path);
        ModelRun model;
        {
            const auto db = OpenTreeFile(path);
            RunModel(db, model, 72 + unsigned(variant == Variant::Ansi), variant == Variant::Ansi ? 9000 : 4000);
            ExpectModel(db, model, builderNodes);
            EXPECT_GE(db->nbt_root_page()->get_level(), 2) << "the run split at every level";
            EXPECT_GE(db->bbt_root_page()->get_level(), 2);
            if (variant == Variant::Ansi)
                std::dynamic_pointer_cast<pstsdk::database_impl<unsigned int>>(db)->write_changed_pages();
            else
                std::dynamic_pointer_cast<pstsdk::database_impl<unsigned long long>>(db)->write_changed_pages();
        }
        const auto reopened = OpenTreeFile(path);
        EXPECT_EQ(reopened->allocation_root().fAMapValid, 2);
        ExpectModel(reopened, model, builderNodes);
        // Every listed block lies in space the maps give as used.
        auto map = reopened->allocation_map();
        for (const auto& [bid, info] : model.blocks) {
            const uint64_t section = map->constants().section_of(info.ref.address);
            const auto page = map->amap_page_at(section);
            const uint64_t slot = page->slot_index(info.ref.address);
            for (uint64_t s = slot; s < slot + page->slot_count(reopened->disk_block_size(info.stored_size)); ++s)
                ASSERT_TRUE(page->is_allocated(s));
        }
        // Independent readers: the same free space as the engine, every message still listed.
        if (HaveTool("/usr/bin/pffinfo")) {
            const std::string ours = RunCommand(std::string(VELMOOR_PSTCAT) + " free " + Quoted(path)).output;
            std::string theirs = RunCommand("/usr/bin/pffinfo -a " + Quoted(path)).output;
            theirs = theirs.substr(std::min(theirs.size(), theirs.find("Unallocated page blocks:")));
            EXPECT_EQ(ours, theirs);
        }
        if (HaveTool("/usr/bin/lspst")) {
            const FolderListing after = ListWithLspst(path);
            EXPECT_EQ(after.messages, manifest.messages.size());
            EXPECT_EQ(after.messages, before.messages);
            EXPECT_EQ(after.folders, before.folders);
        }
    }
}

}  // namespace
