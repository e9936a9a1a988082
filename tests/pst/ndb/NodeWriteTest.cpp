// Nodes written through the engine: data of every block-tree shape, sub-node trees, the resize
// and copy-on-write cases of the blocks, deletion, the commit's pending-block limit, refused
// sizes and variants, and commits that fail or die at every write and sync.
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <fstream>
#include <map>
#include <random>
#include <set>

#include "pst/ndb/AllocationMap.h"
#include "pst/ndb/Block.h"
#include "pst/ndb/DatabaseImpl.h"
#include "pst/ndb/Exceptions.h"
#include "pst/ndb/File.h"
#include "pst/ndb/HeaderLayout.h"
#include "pst/ndb/Node.h"
#include "pst/ndb/SubnodeBlock.h"
#include "tests/pst/PeerTools.h"
#include "tests/pst/PstTestFiles.h"
#include "tests/pstbuilder/StoreBuilder.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/pst/CommittedNodeContent.h"

using namespace VelmoorTest;
using namespace VelmoorTest::PstBuilder;

namespace {

Bytes FileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

pstsdk::shared_db_ptr OpenForWriting(const std::filesystem::path& path)
{
    return pstsdk::open_db_file(SystemPath(path), false);
}

Bytes WritePattern(size_t size, uint32_t seed)
{
    Bytes bytes(size);
    std::mt19937 rng(seed);
    for (auto& b : bytes)
        b = uint8_t(rng());
    return bytes;
}

// A new top-level node of internal type with the given data, saved.
pstsdk::node_id AddNode(const pstsdk::shared_db_ptr& db, const Bytes& data)
{
    const pstsdk::node_id nid = db->allocate_node_id(0x01);
    auto node = db->create_node(nid);
    node->resize(data.size());
    node->write(data, 0, 0);
    node->save();
    return nid;
}

Bytes ReadNode(const pstsdk::shared_db_ptr& db, pstsdk::node_id nid)
{
    return db->open_node(nid)->read_all();
}

// The written-file invariants, the engine's free ranges against pffinfo's, and every listed
// message still listed by lspst.
void ExpectPeersAgree(const std::filesystem::path& path, const FolderListing* before)
{
    const CommandResult check = RunCommand(std::string(VELMOOR_PSTCAT) + " check " + Quoted(path));
    EXPECT_EQ(check.exitCode, 0) << check.output;
    EXPECT_EQ(check.output, "");
    if (HaveTool("/usr/bin/pffinfo")) {
        const std::string ours = RunCommand(std::string(VELMOOR_PSTCAT) + " free " + Quoted(path)).output;
        std::string theirs = RunCommand("/usr/bin/pffinfo -a " + Quoted(path)).output;
        theirs = theirs.substr(std::min(theirs.size(), theirs.find("Unallocated page blocks:")));
        EXPECT_EQ(ours, theirs);
    }
    if (before != nullptr && HaveTool("/usr/bin/lspst")) {
        const FolderListing after = ListWithLspst(path);
        EXPECT_EQ(after.messages, before->messages);
        EXPECT_EQ(after.folders, before->folders);
    }
}

struct VariantCase {
    Variant variant;
    uint64_t m;  // payload of one block
    uint64_t f;  // children of one extended block
};
const VariantCase kWriteVariantCases[] = {{Variant::Ansi, 8180, 1019}, {Variant::Unicode, 8176, 1021}};

std::filesystem::path StoreFile(const TempDir& dir, Variant variant, FolderListing* listing)
{
    StoreOptions options;
    options.ndb.variant = variant;
    options.ndb.crypt = variant == Variant::Ansi ? Crypt::Cyclic : Crypt::Permute;
    const auto path = WriteBytes(dir / "store.pst", BuildStore(options, GenerateFolders(2, 2, 73)));
    if (listing != nullptr)
        *listing = ListWithLspst(path);
    return path;
}

TEST(PstNodeWrite, DataOfEveryTreeShapeAndManySubnodesReadBack)
{
    for (const VariantCase& v : kWriteVariantCases) {
        SCOPED_TRACE(VariantName(v.variant));
        TempDir dir;
        FolderListing before;
        const auto path = StoreFile(dir, v.variant, &before);
        std::map<pstsdk::node_id, Bytes> written;
        const pstsdk::node_id owner = 0x7FF01;
        std::map<pstsdk::node_id, Bytes> subnodes;
        {
            const auto db = OpenForWriting(path);
            // Saving only reserves space (the file grows only by whole sections); the commit writes.
            const Bytes fileBefore = FileBytes(path);
            const Bytes small = WritePattern(5000, 5);
            written[AddNode(db, small)] = small;
            EXPECT_EQ(FileBytes(path), fileBefore);
            for (uint64_t size : {uint64_t(0), uint64_t(1), v.m, v.m + 1, v.m * v.f, v.m * v.f + 1}) {
                const Bytes data = WritePattern(size_t(size), uint32_t(size));
                written[AddNode(db, data)] = data;
            }
            // More sub-nodes than one leaf holds: the tree grows a non-leaf root.
            auto node = db->create_node(owner);
            for (uint32_t i = 1; i <= 700; ++i) {
                auto sub = node->create_subnode(i * 32 + 0x1F);
                const Bytes data = WritePattern(i % 50, i);
                sub->resize(data.size());
                sub->write(data, 0, 0);
                sub->save();
                subnodes[i * 32 + 0x1F] = data;
            }
            db->commit(true);
        }
        const auto db = OpenForWriting(path);
        for (const auto& [nid, data] : written)
            EXPECT_EQ(ReadNode(db, nid), data) << std::hex << nid;
        auto node = db->open_node(owner);
        size_t count = 0;
        for (auto it = node->subnode_begin(), end = node->subnode_end(); it != end; ++it, ++count)
            EXPECT_EQ(node->lookup_subnode(it->nid)->read_all(), subnodes.at(it->nid));
        EXPECT_EQ(count, subnodes.size());
        EXPECT_NE(std::dynamic_pointer_cast<pstsdk::subnode_nonleaf_block>(node->load_subnode_block()), nullptr);
        EXPECT_EQ(db->allocation_root().fAMapValid, 2);
        ExpectPeersAgree(path, &before);
    }
}

// The block shapes an ANSI stream takes as it is resized.
TEST(PstNodeWrite, AnsiResizesGrowAndCollapseTheBlockTree)
{
    TempDir dir;
    const auto path = StoreFile(dir, Variant::Ansi, nullptr);
    const auto db = OpenForWriting(path);
    auto node = db->create_node(db->allocate_node_id(0x01));
    node->resize(100);
    node->write(Bytes(100, 0xAB), 0, 0);
    struct Step {
        uint64_t size;
        int level;  // 0 external, else extended of that level
        size_t children;
    };
    const Step steps[] = {{8180, 0, 0}, {8181, 1, 2}, {8335421, 2, 2}, {8180, 0, 0}, {8181, 1, 2}, {100, 0, 0}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.size);
        node->resize(step.size);
        const auto data = node->load_data_block();
        EXPECT_EQ(data->get_total_size(), step.size);
        const auto extended = std::dynamic_pointer_cast<pstsdk::extended_block>(data);
        if (step.level == 0) {
            EXPECT_EQ(extended, nullptr);
            continue;
        }
        ASSERT_NE(extended, nullptr);
        EXPECT_EQ(extended->get_level(), step.level);
        EXPECT_EQ(extended->child_count(), step.children);
        if (step.level == 2) {
            auto first = std::dynamic_pointer_cast<pstsdk::extended_block>(extended->get_child_block(0));
            auto second = std::dynamic_pointer_cast<pstsdk::extended_block>(extended->get_child_block(1));
            ASSERT_TRUE(first && second);
            EXPECT_EQ(first->get_total_size(), 8335420u);
            EXPECT_EQ(second->get_total_size(), 1u);
            EXPECT_EQ(second->child_count(), 1u);
        } else {
            EXPECT_EQ(extended->get_child_block(0)->get_total_size(), 8180u);
            EXPECT_EQ(extended->get_child_block(1)->get_total_size(), 1u);
        }
    }
    Bytes head(100);
    EXPECT_EQ(node->read_linear(head.data(), 100, 0), 100u);
    EXPECT_EQ(head, Bytes(100, 0xAB)) << "the first bytes survive every resize";
    // A stream of 2 GiB cannot be addressed: refused before anything changes.
    const uint64_t id = node->load_data_block()->get_id();
    EXPECT_THROW(node->resize(uint64_t(1) << 31), pstsdk::can_not_resize);
    EXPECT_EQ(node->load_data_block()->get_id(), id);
    EXPECT_EQ(node->size(), 100u);
}

// A node that grows the way a contents table does, by small appends, while bytes in front are
// rewritten and commits come in between: each resize keeps the places of the children in front,
// and the children a commit dropped from memory are read back from the file.
TEST(PstNodeWrite, AGrowingNodeKeptOpenAcrossCommitsReadsBackEveryByte)
{
    for (const VariantCase& v : kWriteVariantCases) {
        SCOPED_TRACE(VariantName(v.variant));
        TempDir dir;
        const auto path = StoreFile(dir, v.variant, nullptr);
        Bytes model;
        pstsdk::node_id nid = 0;
        {
            const auto db = OpenForWriting(path);
            nid = db->allocate_node_id(0x01);
            auto node = db->create_node(nid);
            std::mt19937 rng(7);
            for (uint32_t step = 1; step <= 60; ++step) {
                SCOPED_TRACE(step);
                const Bytes tail = WritePattern(1500 + step, step);
                node->resize(model.size() + tail.size());
                node->write(tail, 0, int32_t(model.size()));
                model.insert(model.end(), tail.begin(), tail.end());
                const size_t at = size_t(rng() % (model.size() - 16));
                const Bytes cell = WritePattern(16, step + 1000);
                node->write(cell, 0, int32_t(at));
                std::copy(cell.begin(), cell.end(), model.begin() + long(at));
                if (step % 7 == 0) {
                    node->save();
                    db->commit(true);
                    ASSERT_EQ(node->read_all(), model);
                }
            }
            node->save();
            db->commit(true);
            EXPECT_GT(model.size(), 10 * v.m);
            EXPECT_EQ(node->read_all(), model);
        }
        EXPECT_EQ(ReadNode(OpenForWriting(path), nid), model);
        ExpectPeersAgree(path, nullptr);
    }
}

TEST(PstNodeWrite, AWriteThroughACopiedNodeLeavesTheOtherOwnerAlone)
{
    TempDir dir;
    const auto path = StoreFile(dir, Variant::Unicode, nullptr);
    const auto db = OpenForWriting(path);
    const pstsdk::node_id nid = AddNode(db, Bytes(20000, 1));
    pstsdk::node first(db->open_node(nid));
    first->load_data_block();
    pstsdk::node second(first);
    second->write(Bytes(10, 9), 1, 5);
    EXPECT_EQ(first->read_all(), Bytes(20000, 1));
    Bytes changed(20000, 1);
    std::fill(changed.begin() + 8176 + 5, changed.begin() + 8176 + 15, 9);
    EXPECT_EQ(second->read_all(), changed);
    EXPECT_NE(second->load_data_block()->get_id(), first->load_data_block()->get_id());
}

// Changing, shrinking and deleting release exactly the blocks that left the node; a zero-byte
// block is stored as its trailer alone.
TEST(PstNodeWrite, ChangesAndDeletionsReleaseTheBlocksTheyReplace)
{
    TempDir dir;
    FolderListing before;
    const auto path = StoreFile(dir, Variant::Unicode, &before);
    pstsdk::node_id grown = 0;
    pstsdk::node_id deleted = 0;
    pstsdk::node_id emptied = 0;
    std::vector<uint64_t> oldBlocks;
    {
        const auto db = OpenForWriting(path);
        grown = AddNode(db, WritePattern(3 * 8176, 1));
        deleted = AddNode(db, WritePattern(3 * 8176, 2));
        emptied = AddNode(db, WritePattern(10, 3));
        auto withSubnodes = db->open_node(deleted);
        for (uint32_t i = 1; i <= 3; ++i) {
            auto sub = withSubnodes->create_subnode(i * 32 + 0x1F);
            sub->resize(100);
            sub->save();
        }
        db->commit(true);
        auto collect = [&](pstsdk::node_id nid) {
            const auto entry = db->find_node_entry(nid);
            oldBlocks.push_back(entry.data_bid);
            if (entry.subnode_bid != 0)
                oldBlocks.push_back(entry.subnode_bid);
            auto data = std::dynamic_pointer_cast<pstsdk::extended_block>(db->open_node(nid)->load_data_block());
            for (size_t i = 0; data && i < data->child_count(); ++i)
                oldBlocks.push_back(data->get_child_id(i));
        };
        collect(deleted);
        auto sub = db->open_node(deleted)->lookup_subnode(32 + 0x1F);
        oldBlocks.push_back(sub->get_data_id());
        collect(grown);
        collect(emptied);
    }
    const auto db = OpenForWriting(path);
    const uint64_t freeBefore = db->allocation_map()->root().cbAMapFree;
    auto node = db->open_node(grown);
    node->resize(100);  // collapses to the first block
    node->save();
    db->delete_node(deleted);
    auto empty = db->open_node(emptied);
    empty->resize(0);
    empty->save();
    db->commit(true);
    for (uint64_t bid : oldBlocks)
        EXPECT_FALSE(db->has_block(bid)) << std::hex << bid;
    EXPECT_FALSE(db->has_node(deleted));
    const Bytes full = WritePattern(3 * 8176, 1);
    EXPECT_EQ(db->open_node(grown)->read_all(), Bytes(full.begin(), full.begin() + 100));
    const auto zero = db->find_block_entry(db->find_node_entry(emptied).data_bid);
    EXPECT_EQ(zero.stored_size, 0u);
    EXPECT_EQ(db->disk_block_size(zero.stored_size), 64u);
    EXPECT_GT(db->allocation_map()->root().cbAMapFree, freeBefore);
    ExpectPeersAgree(path, &before);
}

TEST(PstNodeWrite, CommitWithoutForceWaitsForTenThousandPendingBlocks)
{
    TempDir dir;
    const auto path = StoreFile(dir, Variant::Unicode, nullptr);
    const Bytes original = FileBytes(path);
    const auto db = OpenForWriting(path);
    auto impl = std::dynamic_pointer_cast<pstsdk::database_impl<unsigned long long>>(db);
    auto& pending = impl->pending_data_blocks();
    for (uint64_t i = 0; i < 9999; ++i)
        pending[0x100000 + 4 * i] = nullptr;
    EXPECT_FALSE(db->pending_blocks_over_limit());
    db->commit(false);
    EXPECT_EQ(FileBytes(path), original);
    EXPECT_EQ(pending.size(), 9999u);
    // Blocks the tree does not hold are never written.
    for (auto& [bid, block] : pending)
        block = db->new_external_block(db, 10);
    pending[0x200000] = db->new_external_block(db, 10);
    EXPECT_TRUE(db->pending_blocks_over_limit());
    db->commit(false);
    EXPECT_TRUE(pending.empty());
    EXPECT_NE(FileBytes(path), original);
}

TEST(PstNodeWrite, AnOst2013CommitIsRefusedBeforeAnythingIsWritten)
{
    TempDir dir;
    NdbOptions options;
    options.variant = Variant::Ost2013;
    const auto path = WriteBytes(dir / "ost.ost", SmallNdbFile(options));
    const Bytes original = FileBytes(path);
    {
        const auto db = OpenForWriting(path);
        try {
            db->commit(true);
            FAIL() << "an OST file was written";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "OST Writing NOT supported.");
        }
    }
    EXPECT_EQ(FileBytes(path), original);
}

// A file whose k-th write or sync of the armed stretch fails (a full disk, a refused sync), or
// from which on nothing reaches the disk any more while the writer carries on unaware (the
// machine stopped: what was written before stays, the rest is lost).
enum class Fault { Fail, Stop };

class FaultyFile : public pstsdk::file {
public:
    explicit FaultyFile(const DVWString& path) : pstsdk::file(path, false) {}
    size_t write(const std::vector<uint8_t>& buffer, uint64_t location) override
    {
        if (!step())
            return buffer.size();
        return pstsdk::file::write(buffer, location);
    }
    void sync() override
    {
        if (step())
            pstsdk::file::sync();
    }
    // k 0 only counts.
    void arm(int k, Fault fault)
    {
        m_at = k;
        m_fault = fault;
        m_count = 0;
        m_armed = true;
    }
    void disarm() { m_armed = false; }
    int count() const { return m_count; }

private:
    // False when the operation is lost.
    bool step()
    {
        if (!m_armed)
            return true;
        ++m_count;
        if (m_at == 0 || m_count < m_at)
            return true;
        if (m_fault == Fault::Fail)
            throw std::runtime_error("injected failure");
        return false;
    }
    bool m_armed = false;
    int m_at = 0;
    Fault m_fault = Fault::Fail;
    int m_count = 0;
};

template <typename T>
void CrashAtEveryStep(Variant variant)
{
    TempDir dir;
    FolderListing before;
    const auto path = StoreFile(dir, variant, &before);
    const Bytes oldA = WritePattern(9000, 1);
    const Bytes newA = WritePattern(20000, 2);
    const Bytes dataB = WritePattern(300, 3);
    pstsdk::node_id a = 0;
    {
        const auto db = OpenForWriting(path);
        a = AddNode(db, oldA);
        db->commit(true);
    }
    const Bytes committed = FileBytes(path);
    // One commit: node a grows into a new tree, node b is new.
    auto commitWith = [&](int k, Fault fault, pstsdk::node_id& b) {
        WriteBytes(path, committed);
        auto file = std::make_shared<FaultyFile>(SystemPath(path));
        auto db = std::make_shared<pstsdk::database_impl<T>>(file);
        auto node = db->open_node(a);
        node->resize(newA.size());
        node->write(newA, 0, 0);
        node->save();
        b = AddNode(db, dataB);
        file->arm(k, fault);
        try {
            db->commit(true);
        } catch (const std::exception& e) {
            // A stopped disk shows up only when the writer reads back what never arrived.
            if (fault == Fault::Fail)
                EXPECT_STREQ(e.what(), "injected failure");
            EXPECT_THROW(db->commit(true), pstsdk::database_failed);
            EXPECT_THROW(db->create_node(db->allocate_node_id(1)), pstsdk::database_failed);
        }
        file->disarm();
        return file->count();
    };
    pstsdk::node_id b = 0;
    const int steps = commitWith(0, Fault::Fail, b);
    ASSERT_GT(steps, 5);
    for (Fault fault : {Fault::Fail, Fault::Stop}) {
        for (int k = 1; k <= steps; ++k) {
            SCOPED_TRACE(testing::Message() << (fault == Fault::Fail ? "fail at " : "stop at ") << k);
            commitWith(k, fault, b);
            {
                const auto db = OpenForWriting(path);
                const Bytes readA = ReadNode(db, a);
                if (db->has_node(b)) {
                    EXPECT_EQ(readA, newA);
                    EXPECT_EQ(ReadNode(db, b), dataB);
                } else {
                    EXPECT_EQ(readA, oldA);
                }
                // Maps the crash left marked invalid are rebuilt from the trees.
                db->allocation_map()->rebuild_if_invalid();
                EXPECT_EQ(db->allocation_root().fAMapValid, 2);
            }
            ExpectPeersAgree(path, &before);
        }
    }
}

TEST(PstNodeWrite, ACommitThatFailsAtAnyWriteOrSyncLeavesTheOldOrTheNewState)
{
    CrashAtEveryStep<unsigned int>(Variant::Ansi);
    CrashAtEveryStep<unsigned long long>(Variant::Unicode);
}

// A disk may put the writes between two syncs down in any order. Whenever the header says the
// maps are valid, every map page and block written before it must already have been synced:
// otherwise a power cut could keep the flag and lose the pages it vouches for.
class OrderLoggingFile : public pstsdk::file {
public:
    OrderLoggingFile(const DVWString& path, size_t flagOffset) : pstsdk::file(path, false), m_flag(flagOffset) {}
    size_t write(const std::vector<uint8_t>& buffer, uint64_t location) override
    {
        if (location == 0 && buffer.size() > m_flag && buffer[m_flag] == 2) {
            ++m_valid_flags;
            if (m_unsynced)
                ++m_early_flags;
        } else if (location != 0) {
            m_unsynced = true;
        }
        return pstsdk::file::write(buffer, location);
    }
    void sync() override
    {
        m_unsynced = false;
        pstsdk::file::sync();
    }
    int valid_flags() const { return m_valid_flags; }
    int early_flags() const { return m_early_flags; }

private:
    size_t m_flag;
    bool m_unsynced = false;
    int m_valid_flags = 0;
    int m_early_flags = 0;
};

template <typename T, typename Layout>
void ExpectMapsSyncedBeforeValidFlag(Variant variant)
{
    TempDir dir;
    const auto path = StoreFile(dir, variant, nullptr);
    {
        // Maps left invalid on disk, as a crash leaves them: the next allocation rebuilds them.
        const auto db = OpenForWriting(path);
        auto root = db->allocation_root();
        root.fAMapValid = 0;
        db->update_allocation_root(root);
    }
    auto file = std::make_shared<OrderLoggingFile>(SystemPath(path), Layout::fAMapValid);
    {
        auto db = std::make_shared<pstsdk::database_impl<T>>(file);
        AddNode(db, WritePattern(30000, 4));
        db->commit(true);
        AddNode(db, WritePattern(500, 5));
        db->commit(true);
    }
    // The rebuild and both commits each mark the maps valid.
    EXPECT_GE(file->valid_flags(), 3);
    EXPECT_EQ(file->early_flags(), 0);
    const auto db = OpenForWriting(path);
    EXPECT_EQ(db->allocation_root().fAMapValid, 2);
    ExpectPeersAgree(path, nullptr);
}

TEST(PstNodeWrite, TheMapsAreSyncedBeforeTheHeaderCallsThemValid)
{
    ExpectMapsSyncedBeforeValidFlag<unsigned int, pstsdk::ansi_header_layout>(Variant::Ansi);
    ExpectMapsSyncedBeforeValidFlag<unsigned long long, pstsdk::unicode_header_layout>(Variant::Unicode);
}

// A commit writes the AMap pages whose sections changed, not every one it has used since the map
// cache was last emptied: in a growing file those are hundreds of scattered pages per commit.
class AMapWriteCounter : public pstsdk::file {
public:
    AMapWriteCounter(const DVWString& path, uint64_t first, uint64_t section)
        : pstsdk::file(path, false), m_first(first), m_section(section)
    {
    }
    size_t write(const std::vector<uint8_t>& buffer, uint64_t location) override
    {
        if (location >= m_first && (location - m_first) % m_section == 0 && buffer.size() == 512)
            sections.insert((location - m_first) / m_section);
        return pstsdk::file::write(buffer, location);
    }
    std::set<uint64_t> sections;

private:
    uint64_t m_first;
    uint64_t m_section;
};

template <typename T>
void ExpectOnlyChangedAMapPagesWritten(Variant variant, uint64_t first, uint64_t section)
{
    TempDir dir;
    FolderListing before;
    const auto path = StoreFile(dir, variant, &before);
    auto file = std::make_shared<AMapWriteCounter>(SystemPath(path), first, section);
    std::vector<std::pair<pstsdk::node_id, Bytes>> nodes;
    {
        auto db = std::make_shared<pstsdk::database_impl<T>>(file);
        // A few megabytes: the file grows by a dozen sections and more.
        for (uint32_t i = 0; i < 6; ++i) {
            nodes.emplace_back(0, WritePattern(700000, 10 + i));
            nodes.back().first = AddNode(db, nodes.back().second);
        }
        db->commit(true);
        const size_t sections = db->allocation_map()->amap_page_count();
        ASSERT_GE(sections, 12u);
        EXPECT_GE(file->sections.size(), sections - 1);
        // A small node touches the sections of its block, of its tree pages' new places and of the
        // old places they give back: a few, whatever the file's size.
        file->sections.clear();
        nodes.emplace_back(AddNode(db, WritePattern(300, 99)), WritePattern(300, 99));
        db->commit(true);
        EXPECT_GE(file->sections.size(), 1u);
        EXPECT_LE(file->sections.size(), 6u);
        EXPECT_LT(file->sections.size(), sections / 2);
        // Nothing changed: no AMap page is written at all.
        file->sections.clear();
        db->commit(true);
        EXPECT_TRUE(file->sections.empty());
    }
    const auto db = OpenForWriting(path);
    EXPECT_EQ(db->allocation_root().fAMapValid, 2);
    for (const auto& [nid, data] : nodes)
        EXPECT_EQ(ReadNode(db, nid), data);
    // The maps as written agree with the trees: a rebuild from them gives the same free space.
    const auto stored = db->allocation_map()->free_ranges();
    db->allocation_map()->rebuild();
    EXPECT_EQ(db->allocation_map()->free_ranges(), stored);
    ExpectPeersAgree(path, &before);
}

TEST(PstNodeWrite, ACommitWritesTheAMapPagesOfTheSectionsItChanged)
{
    ExpectOnlyChangedAMapPagesWritten<unsigned int>(Variant::Ansi, 0x4400, 0x3E000);
    ExpectOnlyChangedAMapPagesWritten<unsigned long long>(Variant::Unicode, 0x4400, 0x3E000);
}

// Megabytes of new blocks reach the file before their commit. Bytes written that way and then
// left behind (a node changed again, a node deleted, a failed write, a writer that never
// commits) must change nothing: the commit writes what the tree names, and without a commit the
// file reads as before.
// Counts the writes of runs of blocks (larger than any page, map or header write) and, while
// armed, refuses them; what it lets through ahead of the commit goes to the file's worker as usual.
class RunWriteCounter : public pstsdk::file {
public:
    explicit RunWriteCounter(const DVWString& path) : pstsdk::file(path, false) {}
    size_t write(const std::vector<uint8_t>& buffer, uint64_t location) override
    {
        count(buffer.size());
        return pstsdk::file::write(buffer, location);
    }
    void write_ahead(std::vector<uint8_t> bytes, uint64_t location) override
    {
        count(bytes.size());
        pstsdk::file::write_ahead(std::move(bytes), location);
    }
    int runs = 0;
    bool refuse = false;

private:
    void count(size_t size)
    {
        if (size >= 64 * 1024) {
            ++runs;
            if (refuse)
                throw std::runtime_error("injected failure");
        }
    }
};

template <typename T>
void ExpectBlocksWrittenAheadToChangeNothing(Variant variant)
{
    TempDir dir;
    FolderListing before;
    const auto path = StoreFile(dir, variant, &before);
    constexpr size_t kNodeBytes = 3u << 20;
    const Bytes committed = FileBytes(path);
    // Each node's data, and its sub-nodes' (so that extended and sub-node blocks are written
    // ahead too).
    struct NodeModel {
        pstsdk::node_id nid;
        Bytes data;
        std::map<pstsdk::node_id, Bytes> subnodes;
    };
    const auto writeSubnode = [](pstsdk::node& owner, pstsdk::node_id sid, const Bytes& bytes, bool create) {
        auto sub = create ? owner->create_subnode(sid) : owner->lookup_subnode(sid);
        sub->resize(bytes.size());
        sub->write(bytes, 0, 0);
        sub->save();
    };
    enum class Then { Commit, ChangeAndCommit, FailAheadThenCommit, DropWithoutCommit };
    for (Then then : {Then::Commit, Then::ChangeAndCommit, Then::FailAheadThenCommit, Then::DropWithoutCommit}) {
        SCOPED_TRACE(int(then));
        WriteBytes(path, committed);
        std::vector<NodeModel> model;
        pstsdk::node_id deleted = 0;
        {
            auto file = std::make_shared<RunWriteCounter>(SystemPath(path));
            auto db = std::make_shared<pstsdk::database_impl<T>>(file);
            file->refuse = then == Then::FailAheadThenCommit;
            for (uint32_t i = 1; i <= 3; ++i) {
                NodeModel m{db->allocate_node_id(0x01), WritePattern(kNodeBytes, i), {}};
                pstsdk::node node(db->create_node(m.nid));
                node->resize(m.data.size());
                node->write(m.data, 0, 0);
                for (pstsdk::node_id sid : {pstsdk::node_id(0x3F), pstsdk::node_id(0x5F)}) {
                    m.subnodes[sid] = WritePattern(5000 + sid, i * 100 + sid);
                    writeSubnode(node, sid, m.subnodes[sid], true);
                }
                node->save();
                model.push_back(std::move(m));
            }
            file->refuse = false;
            EXPECT_GT(file->runs, 0) << "nothing was written before the commit";
            // Pending blocks still read from memory, whatever reached the file.
            for (const NodeModel& m : model)
                ASSERT_EQ(ReadNode(db, m.nid), m.data);
            if (then == Then::ChangeAndCommit) {
                // Changed data (a child of an extended block), a changed and a new sub-node, a
                // deleted node: every block written ahead for them is left behind.
                pstsdk::node node(db->open_node(model[0].nid));
                const Bytes cell = WritePattern(5000, 99);
                node->write(cell, 0, 100);
                std::copy(cell.begin(), cell.end(), model[0].data.begin() + 100);
                model[0].subnodes[0x3F] = WritePattern(7000, 98);
                writeSubnode(node, 0x3F, model[0].subnodes[0x3F], false);
                model[0].subnodes[0x7F] = WritePattern(300, 97);
                writeSubnode(node, 0x7F, model[0].subnodes[0x7F], true);
                node->save();
                deleted = model[1].nid;
                db->delete_node(deleted);
                model.erase(model.begin() + 1);
            }
            if (then != Then::DropWithoutCommit)
                db->commit(true);
        }
        const auto db = OpenForWriting(path);
        for (const NodeModel& m : model) {
            if (then == Then::DropWithoutCommit) {
                EXPECT_FALSE(db->has_node(m.nid));
                continue;
            }
            EXPECT_EQ(ReadNode(db, m.nid), m.data);
            for (const auto& [sid, bytes] : m.subnodes)
                EXPECT_EQ(db->open_node(m.nid)->lookup_subnode(sid)->read_all(), bytes) << std::hex << sid;
        }
        if (deleted != 0)
            EXPECT_FALSE(db->has_node(deleted));
        db->allocation_map()->rebuild_if_invalid();
        ExpectPeersAgree(path, &before);
    }
}

TEST(PstNodeWrite, BlocksWrittenAheadOfTheCommitChangeNothingTheTreeDoesNotName)
{
    ExpectBlocksWrittenAheadToChangeNothing<unsigned int>(Variant::Ansi);
    ExpectBlocksWrittenAheadToChangeNothing<unsigned long long>(Variant::Unicode);
}

}  // namespace

namespace {

// A sub-node tree of a full non-leaf root over full leaves: one more sub-node would need a third
// level, which readers refuse.
TEST(PstNodeWrite, ASubnodeTreeNeverGrowsAThirdLevel)
{
    TempDir dir;
    NdbOptions options;
    options.crypt = Crypt::None;
    NdbFileBuilder builder(options);
    Node owner;
    owner.nid = 0x8001;
    for (uint32_t i = 1; i <= 510 * 340; ++i) {
        Subnode sub;
        sub.nid = i * 32 + 0x1F;
        owner.subnodes.push_back(sub);
    }
    builder.AddNode(owner);
    const auto path = WriteBytes(dir / "full.pst", builder.Build());
    const Bytes original = FileBytes(path);
    const auto db = OpenForWriting(path);
    auto node = db->open_node(0x8001);
    const uint64_t root = node->get_subnode_id();
    auto sub = node->create_subnode((510 * 340 + 1) * 32 + 0x1F);
    EXPECT_THROW(sub->save(), std::length_error);
    EXPECT_EQ(node->load_subnode_block()->get_id(), root);
    EXPECT_THROW(node->lookup_subnode((510 * 340 + 1) * 32 + 0x1F), pstsdk::key_not_found<unsigned int>);
    // One below the limit still fits: a changed entry keeps the tree's two levels.
    auto last = node->lookup_subnode(510 * 340 * 32 + 0x1F);
    last->resize(10);
    last->save();
    EXPECT_EQ(node->lookup_subnode(510 * 340 * 32 + 0x1F)->size(), 10u);
    EXPECT_EQ(FileBytes(path), original);
}

// Sub-node blocks: the leaf split point per variant, copies of a stored block, and stored sizes.
TEST(PstNodeWrite, SubnodeBlocksSplitCopyAndStoreAsLaidOut)
{
    struct Case {
        Variant variant;
        size_t leafCapacity;
        uint16_t leafOf3;     // stored size of a leaf of three entries
        uint16_t nonleafOf2;  // stored size of a non-leaf of two entries
    };
    for (const Case& c : {Case{Variant::Ansi, 681, 40, 20}, Case{Variant::Unicode, 340, 80, 40}}) {
        SCOPED_TRACE(VariantName(c.variant));
        TempDir dir;
        NdbOptions options;
        options.variant = c.variant;
        const auto path = WriteBytes(dir / "sub.pst", SmallNdbFile(options));
        const auto db = OpenForWriting(path);
        auto leaf = db->load_subnode_block_by_id(db, 0);
        pstsdk::subnode_block::block_ptr sibling;
        for (uint32_t i = 1; i <= c.leafCapacity + 1; ++i) {
            ASSERT_EQ(sibling, nullptr) << i;
            std::tie(leaf, sibling) = leaf->insert(i * 32, pstsdk::SLENTRY_INFO{i * 32, 0, 0});
        }
        ASSERT_NE(sibling, nullptr);
        EXPECT_EQ(leaf->num_values(), c.leafCapacity);
        EXPECT_EQ(sibling->num_values(), 1u);
        EXPECT_EQ(sibling->get_key(0), (c.leafCapacity + 1) * 32);
        auto root = db->new_subnode_nonleaf_block({leaf, sibling});
        db->write_subnode_block(root);
        EXPECT_EQ(root->get_disk_size(), c.nonleafOf2);

        // A stored root the pending map also holds is copied; the copy takes over its id for
        // every kind of change, so saving releases the stored block.
        auto small = db->load_subnode_block_by_id(db, 0);
        for (uint32_t i = 1; i <= 3; ++i)
            small = small->insert(i * 32, pstsdk::SLENTRY_INFO{i * 32, 0, 0}).first;
        db->write_subnode_block(small);
        EXPECT_EQ(small->get_disk_size(), c.leafOf3);
        const uint64_t stored = small->get_id();
        for (int op = 0; op < 3; ++op) {
            pstsdk::subnode_block::block_ptr changed;
            if (op == 0)
                changed = small->insert(4 * 32, pstsdk::SLENTRY_INFO{4 * 32, 0, 0}).first;
            else if (op == 1)
                changed = small->modify(32, pstsdk::SLENTRY_INFO{32, 8, 0});
            else
                changed = small->remove(32);
            EXPECT_NE(changed, small);
            EXPECT_NE(changed->get_id(), stored);
            EXPECT_EQ(changed->get_original_id(), stored) << op;
            EXPECT_EQ(small->num_values(), 3u);
        }
    }
}

}  // namespace

namespace {

// Maps rebuilt while the trees are changed in memory keep the stored trees' pages in use: the
// header still names them until the commit switches it.
TEST(PstNodeWrite, ARebuildDuringChangesKeepsTheStoredTreeInUse)
{
    for (const VariantCase& v : kWriteVariantCases) {
        SCOPED_TRACE(VariantName(v.variant));
        TempDir dir;
        StoreOptions options;
        options.ndb.variant = v.variant;
        options.ndb.pageEntryLimit = 4;
        const auto path = WriteBytes(dir / "tree.pst", BuildStore(options, GenerateFolders(2, 2, 73)));
        {
            const auto db = OpenForWriting(path);
            auto root = db->allocation_root();
            root.fAMapValid = 0;
            db->update_allocation_root(root);
        }
        const auto db = OpenForWriting(path);
        const auto stored = pstsdk::summarize_database(db);
        auto entry = db->find_node_entry(0x21);
        entry.parent_nid = 0;
        db->apply_node_changes({pstsdk::node_change{2, 0x21, entry}});
        ASSERT_TRUE(db->nbt_root_page()->is_modified());
        auto map = db->allocation_map();
        map->rebuild_if_invalid();
        // Every page of the stored node tree, the leaf copied by the change included.
        std::vector<uint64_t> addresses{stored.nbt_root.address, stored.bbt_root.address};
        auto storedRoot = std::dynamic_pointer_cast<pstsdk::nbt_nonleaf_page>(db->load_nbt_page(stored.nbt_root));
        ASSERT_NE(storedRoot, nullptr) << "a tree of several pages";
        for (size_t i = 0; i < storedRoot->num_values(); ++i)
            addresses.push_back(storedRoot->get_child_reference(i).address);
        for (const uint64_t address : addresses) {
            const auto page = map->amap_page_at(map->constants().section_of(address));
            EXPECT_TRUE(page->is_allocated(page->slot_index(address))) << std::hex << address;
        }
    }
}

}  // namespace

namespace {

// pstcat check passes builder files of every variant and names each broken invariant.
TEST(PstNodeWrite, TheInvariantCheckerNamesEachViolation)
{
    TempDir dir;
    for (Variant variant : {Variant::Ansi, Variant::Unicode, Variant::Ost2013}) {
        NdbOptions options;
        options.variant = variant;
        const auto path = WriteBytes(dir / ("built" + VariantName(variant) + ".pst"), SmallNdbFile(options));
        const CommandResult result = RunCommand(std::string(VELMOOR_PSTCAT) + " check " + Quoted(path));
        EXPECT_EQ(result.exitCode, 0) << VariantName(variant) << result.output;
    }
    NdbManifest manifest;
    const auto path = WriteBytes(dir / "broken.pst", SmallNdbFile({}, &manifest));
    {
        const auto db = OpenForWriting(path);
        // A block nothing references, lying over a stored one, and a node naming a missing block.
        pstsdk::BBTLEAFENTRY_INFO stray;
        stray.ref = {0x7000, manifest.blocks[0].address};
        stray.stored_size = 8;
        stray.inflated_size = 8;
        stray.ref_count = 2;
        db->apply_block_changes({pstsdk::block_change{1, stray.ref.id, stray}});
        pstsdk::NBTLEAFENTRY_INFO node;
        node.nid = 0x7001;
        node.data_bid = 0x7104;
        db->apply_node_changes({pstsdk::node_change{1, node.nid, node}});
        // A second node on the data block of a stored one: the block was handed out twice.
        pstsdk::NBTLEAFENTRY_INFO twin;
        twin.nid = 0x7021;
        twin.data_bid = manifest.nodes[0].dataBid;
        db->apply_node_changes({pstsdk::node_change{1, twin.nid, twin}});
        std::dynamic_pointer_cast<pstsdk::database_impl<unsigned long long>>(db)->write_changed_pages();
    }
    const CommandResult result = RunCommand(std::string(VELMOOR_PSTCAT) + " check " + Quoted(path));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.output.find("node 0x7001: data block 0x7104 is not in the block tree"), std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("block 0x7000: reference count 2 for 0 references"), std::string::npos);
    char twinLine[80];
    std::snprintf(twinLine, sizeof twinLine, "block 0x%llx is named by node 0x%x and node 0x7021",
                  static_cast<unsigned long long>(manifest.nodes[0].dataBid & ~uint64_t(1)), manifest.nodes[0].nid);
    EXPECT_NE(result.output.find(twinLine), std::string::npos) << result.output;
    const std::string stored = "block 0x" + [&] {
        char hex[20];
        std::snprintf(hex, sizeof hex, "%llx", static_cast<unsigned long long>(manifest.blocks[0].bid));
        return std::string(hex);
    }();
    EXPECT_TRUE(result.output.find("block 0x7000 overlaps " + stored) != std::string::npos ||
                result.output.find(stored + " overlaps block 0x7000") != std::string::npos)
        << result.output;
}

}  // namespace

namespace {

// A real process killed at random points of its commits: every node it reported reads back
// byte for byte, the file keeps its invariants, and the next process carries on writing.
TEST(PstNodeWrite, AKilledWriterLosesNoReportedNode)
{
    TempDir dir;
    FolderListing before;
    const auto path = StoreFile(dir, Variant::Unicode, &before);
    std::vector<uint32_t> reported;
    std::mt19937 rng(73);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        {
            ChildProcess child({PST_COMMIT_CHILD, path.string()});
            ASSERT_TRUE(child.Started());
            const int steps = 1 + int(rng() % 4);
            std::string line;
            for (int i = 0; i < steps && child.ReadLine(line); ++i) {
                ASSERT_EQ(line.rfind("FAILED", 0), std::string::npos) << line;
                reported.push_back(uint32_t(std::stoul(line)));
            }
            ::usleep(useconds_t(rng() % 40000));
            child.Kill(SIGKILL);
        }
        const CommandResult check = RunCommand(std::string(VELMOOR_PSTCAT) + " check " + Quoted(path));
        EXPECT_EQ(check.exitCode, 0) << check.output;
        const auto db = OpenForWriting(path);
        for (const uint32_t nid : reported)
            ASSERT_EQ(ReadNode(db, nid), CommittedNodeContent(nid)) << std::hex << nid;
    }
    EXPECT_GE(reported.size(), 20u);
    {
        // Maps a kill left invalid are rebuilt; then every peer agrees with the engine.
        const auto db = OpenForWriting(path);
        db->allocation_map()->rebuild_if_invalid();
    }
    ExpectPeersAgree(path, &before);
}

}  // namespace

namespace {

// A write drops the cached bytes of every page it overlaps, however it overlaps, and no others.
TEST(PstNodeWrite, AWriteOverACachedPageIsSeenByTheNextRead)
{
    struct Case {
        int64_t offset;  // of the write, from the page's start
        size_t size;
        bool overlaps;
    };
    const Case cases[] = {{0, 512, true}, {100, 8, true}, {-64, 128, true}, {511, 1, true},
                          {-8192, 8192, false}, {512, 64, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        TempDir dir;
        const auto path = WriteBytes(dir / "cache.pst", SmallNdbFile({}));
        const auto db = OpenForWriting(path);
        auto impl = std::dynamic_pointer_cast<pstsdk::database_impl<unsigned long long>>(db);
        const auto ref = impl->nbt_root_reference();
        const auto bytes = impl->read_page_data(ref);
        // Overwrite the file under the cache with the page's own bytes changed, or its
        // neighbours with zeros: the page's next read checks what the file holds.
        std::vector<uint8_t> garbage(c.size, 0xEE);
        db->write_bytes_at(garbage, uint64_t(int64_t(ref.address) + c.offset));
        if (c.overlaps)
            EXPECT_THROW(impl->read_page_data(ref), pstsdk::database_corrupt);
        else
            EXPECT_EQ(impl->read_page_data(ref), bytes);
    }
}

}  // namespace

namespace {

// A release names a block the block tree may never have held (one created since the last
// save): it changes nothing, where it used to insert an entry for a block that does not exist.
TEST(PstNodeWrite, AReleaseOfAnUnknownBlockChangesNothing)
{
    TempDir dir;
    const auto path = WriteBytes(dir / "release.pst", SmallNdbFile({}));
    const auto db = OpenForWriting(path);
    pstsdk::BBTLEAFENTRY_INFO unknown;
    unknown.ref.id = db->allocate_block_id(false);
    const auto change = db->make_block_change(unknown, true);
    EXPECT_EQ(change.op, 0);
    db->apply_block_changes({change});
    EXPECT_FALSE(db->has_block(unknown.ref.id));
    EXPECT_FALSE(db->bbt_root_page()->is_modified());
    // A raise of the same id still enters it.
    unknown.ref_count = 2;
    EXPECT_EQ(db->make_block_change(unknown, false).op, 1);
}

}  // namespace

namespace {

// A commit with nothing to write leaves the header as it was, checksums included.
TEST(PstNodeWrite, ACommitOfNothingKeepsTheHeader)
{
    for (const VariantCase& v : kWriteVariantCases) {
        SCOPED_TRACE(VariantName(v.variant));
        TempDir dir;
        const auto path = StoreFile(dir, v.variant, nullptr);
        const Bytes before = FileBytes(path);
        {
            const auto db = OpenForWriting(path);
            db->commit(true);
        }
        const Bytes after = FileBytes(path);
        ASSERT_EQ(after.size(), before.size());
        EXPECT_TRUE(std::equal(before.begin(), before.begin() + 564, after.begin()));
    }
}

}  // namespace
