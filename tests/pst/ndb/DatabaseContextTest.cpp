// The database context's own operations: ids, sizes, the allocation root, the pending limit and
// the text encoding, over builder files of the three variants.
#include <gtest/gtest.h>

#include "core/text/CodePageRegistry.h"
#include "pst/ndb/Block.h"
#include "pst/ndb/DatabaseImpl.h"
#include "pst/ndb/Node.h"
#include "pst/ndb/Exceptions.h"
#include "tests/pst/PstTestFiles.h"
#include "tests/pstbuilder/Damage.h"

using namespace VelmoorTest;
using namespace VelmoorTest::PstBuilder;

namespace {

pstsdk::shared_db_ptr OpenBuilt(const TempDir& dir, Variant variant, Bytes bytes, bool readOnly = true)
{
    (void)variant;
    return pstsdk::open_db_file(SystemPath(WriteBytes(dir / "f.pst", bytes)), readOnly);
}

TEST(PstDatabaseContext, BlockAndNodeIdsAdvanceAsTheHeaderCountersSay)
{
    TempDir dir;
    for (Variant variant : {Variant::Ansi, Variant::Unicode, Variant::Ost2013}) {
        NdbOptions options;
        options.variant = variant;
        auto bytes = SmallNdbFile(options);
        SetHeaderField(bytes, variant, HeaderNextBidOffset(variant), variant == Variant::Ansi ? 4 : 8, 0x100);
        SetHeaderField(bytes, variant, HeaderNodeCounterOffset(variant, 31), 4, 0x400);
        const auto db = OpenBuilt(dir, variant, bytes);
        ASSERT_NE(db, nullptr);
        EXPECT_EQ(db->allocate_block_id(true), 0x102u);
        EXPECT_EQ(db->allocate_block_id(false), 0x104u);
        EXPECT_EQ(db->allocate_block_id(false), 0x108u);
        EXPECT_EQ(db->allocate_node_id(31), 0x803Fu);
        EXPECT_EQ(db->claim_node_id(31, 7), 0xFFu);
        // Both bumped the counter: 0x400 -> 0x402, so the next id is one past that.
        EXPECT_EQ(db->allocate_node_id(31), (0x403u << 5) | 31);
        const uint64_t page = db->allocate_page_id();
        EXPECT_EQ(db->allocate_page_id(), page + 1);
    }
}

TEST(PstDatabaseContext, DiskBlockSizePerVariant)
{
    struct Case {
        Variant variant;
        size_t size;
        size_t disk;
    };
    const Case cases[] = {
        {Variant::Ansi, 0, 64},        {Variant::Unicode, 0, 64},        {Variant::Ost2013, 0, 512},
        {Variant::Ansi, 52, 64},       {Variant::Ansi, 53, 128},         {Variant::Unicode, 48, 64},
        {Variant::Unicode, 49, 128},   {Variant::Ost2013, 488, 512},     {Variant::Ost2013, 489, 1024},
        {Variant::Ansi, 8180, 8192},   {Variant::Unicode, 8176, 8192},   {Variant::Ost2013, 65512, 65536},
    };
    TempDir dir;
    for (const auto& c : cases) {
        NdbOptions options;
        options.variant = c.variant;
        const auto db = OpenBuilt(dir, c.variant, SmallNdbFile(options));
        EXPECT_EQ(db->disk_block_size(c.size), c.disk) << VariantName(c.variant) << " " << c.size;
    }
}

TEST(PstDatabaseContext, BlockIdZeroIsAlwaysPresentAndReadsNothing)
{
    TempDir dir;
    const auto db = OpenBuilt(dir, Variant::Unicode, SmallNdbFile({}));
    const auto entry = db->find_block_entry(0);
    EXPECT_EQ(entry.ref.id, 0u);
    EXPECT_EQ(entry.ref.address, 0u);
    EXPECT_EQ(entry.stored_size, 0);
    EXPECT_EQ(entry.inflated_size, 0);
    EXPECT_EQ(entry.ref_count, 0);
    EXPECT_TRUE(db->has_block(0));
}

// The same count as the commit without force: at 10,000 pending data blocks.
TEST(PstDatabaseContext, PendingLimitIsTenThousandBlocks)
{
    TempDir dir;
    const auto db = OpenBuilt(dir, Variant::Unicode, SmallNdbFile({}));
    auto* unicode = dynamic_cast<pstsdk::database_impl<unsigned long long>*>(db.get());
    ASSERT_NE(unicode, nullptr);
    for (uint64_t i = 0; i < 9999; ++i)
        unicode->pending_data_blocks()[4 * (i + 1)] = nullptr;
    EXPECT_FALSE(db->pending_blocks_over_limit());
    unicode->pending_data_blocks()[4 * 10000] = nullptr;
    EXPECT_TRUE(db->pending_blocks_over_limit());
    db->discard_changes();
    EXPECT_FALSE(db->pending_blocks_over_limit());
}

TEST(PstDatabaseContext, TextEncodingIsKeptAsGiven)
{
    TempDir dir;
    const auto db = OpenBuilt(dir, Variant::Ansi, SmallNdbFile({Variant::Ansi}));
    EXPECT_EQ(db->text_encoding(), nullptr);
    const auto cp1252 = DraveneStringUtilities::EncodingForCodePage(1252);
    db->set_text_encoding(cp1252);
    EXPECT_EQ(db->text_encoding(), cp1252);
    db->set_text_encoding(nullptr);
    EXPECT_EQ(db->text_encoding(), nullptr);
}

TEST(PstDatabaseContext, AllocationRootUpdateRewritesOnlyItsFieldsWithFreshCrcs)
{
    TempDir dir;
    for (Variant variant : {Variant::Ansi, Variant::Unicode}) {
        NdbOptions options;
        options.variant = variant;
        NdbManifest manifest;
        const auto path = WriteBytes(dir / "f.pst", SmallNdbFile(options, &manifest));
        {
            const auto db = pstsdk::open_db_file(SystemPath(path), false);
            db->allocate_block_id(false);  // an in-memory change that must not reach the file here
            auto root = db->allocation_root();
            root.fAMapValid = 0;
            root.cbAMapFree += 0x40;
            db->update_allocation_root(root);
            EXPECT_EQ(db->allocation_root().cbAMapFree, manifest.amapFree + 0x40);
        }
        const auto reopened = pstsdk::open_db_file(SystemPath(path), true);
        ASSERT_NE(reopened, nullptr);  // both header CRCs were recomputed
        EXPECT_EQ(reopened->allocation_root().fAMapValid, 0);
        EXPECT_EQ(reopened->allocation_root().cbAMapFree, manifest.amapFree + 0x40);
        EXPECT_EQ(reopened->allocation_root().ibFileEof, manifest.fileEof);
        const auto bytes = ReadFile(path);
        const size_t nextBid = HeaderNextBidOffset(variant);
        EXPECT_EQ(Get(reinterpret_cast<const uint8_t*>(bytes.data()) + nextBid, variant == Variant::Ansi ? 4 : 8),
                  manifest.blocks.size() * 4 + 4);
    }
}

TEST(PstDatabaseContext, OstRefusesHeaderWrites)
{
    TempDir dir;
    const auto bytes = SmallNdbFile({Variant::Ost2013});
    const auto path = WriteBytes(dir / "f.ost", bytes);
    const auto db = pstsdk::open_db_file(SystemPath(path), false);
    auto root = db->allocation_root();
    root.cbAMapFree = 0;
    try {
        db->update_allocation_root(root);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "OST Writing NOT supported.");
    }
    EXPECT_EQ(db->allocation_root().cbAMapFree, 0u);  // the header copy changed, the file did not
    EXPECT_EQ(ReadFile(path), std::string(bytes.begin(), bytes.end()));
}

TEST(PstDatabaseContext, NewNodesAndBlocksStartEmptyAndChanged)
{
    TempDir dir;
    const auto db = OpenBuilt(dir, Variant::Unicode, SmallNdbFile({}));
    db->commit(false);  // nothing pending: nothing to do
    const auto node = db->create_node(0x2224);
    EXPECT_EQ(node->size(), 0u);
    EXPECT_EQ(node->get_parent_id(), 0u);
    EXPECT_THROW(db->create_node(0x21), pstsdk::duplicate_key<unsigned int>);
    const auto block = db->new_external_block(db, 10);
    EXPECT_TRUE(block->is_modified());
    EXPECT_NE(block->get_id(), 0u);
    EXPECT_EQ(block->get_original_id(), 0u);
    EXPECT_EQ(block->get_address(), 0u);
    EXPECT_EQ(db->find_node_entry(0x21).nid, 0x21u);
    db->reserved_hook_first();
    db->reserved_hook_second();
}

TEST(PstDatabaseContext, SelfReferenceNeedsAnOwner)
{
    TempDir dir;
    const auto path = WriteBytes(dir / "f.pst", SmallNdbFile({}));
    const auto f = std::make_shared<pstsdk::file>(SystemPath(path), true);
    pstsdk::database_impl<unsigned long long> unowned(f);
    EXPECT_THROW(unowned.shared_from_this(), std::bad_weak_ptr);
    const auto db = pstsdk::open_db_file(SystemPath(path), true);
    EXPECT_EQ(db->shared_from_this(), db);
}

}  // namespace
