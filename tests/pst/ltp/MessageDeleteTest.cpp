// A message taken out of its folder: no node, no row in the contents table, the folder's counts
// one lower in its properties and its hierarchy row, and the file sound for the peers.
#include <gtest/gtest.h>

#include "pst/ltp/Folder.h"
#include "pst/ltp/MessageDelete.h"
#include "pst/ndb/Exceptions.h"
#include "tests/pst/ltp/LtpWriteFixtures.h"

using namespace VelmoorTest;
using namespace VelmoorTest::PstBuilder;

namespace {

// One folder's message count taken from the three places that hold it. Each is read on its own, so
// a delete that updates one and misses another shows up as a difference between the fields.
struct FolderCounts {
    uint64_t rows = 0;
    uint32_t property = 0;
    uint32_t hierarchyCell = 0;
};

// The low five bits of a node id are its type, and a folder's tables share the bits above them.
// For a folder 0x8022 the contents table is (0x8022 & ~0x1F) | 0x0E = 0x802E. The hierarchy cell
// sits in the parent's table, in the row whose id is the folder's own node id; lookup_row throws
// when there is no such row.
FolderCounts CountsOf(const pstsdk::shared_db_ptr& db, pstsdk::node_id folder)
{
    FolderCounts counts;
    counts.rows = pstsdk::open_table(pstsdk::node(db->open_node((folder & ~0x1Fu) | 0x0E)))->size();
    counts.property = uint32_t(pstsdk::property_bag(pstsdk::node(db->open_node(folder))).read_4byte_value(pstsdk::tag_content_count));
    const pstsdk::node_id parent = db->find_node_entry(folder).parent_nid;
    const auto hierarchy = pstsdk::open_table(pstsdk::node(db->open_node((parent & ~0x1Fu) | 0x0D)));
    counts.hierarchyCell = uint32_t(hierarchy->get_cell_value(hierarchy->lookup_row(folder), pstsdk::tag_content_count));
    return counts;
}

TEST(PstMessageDelete, NodeRowAndCountsGo)
{
    for (Variant variant : kWriteVariants) {
        SCOPED_TRACE(VariantName(variant));
        WritableStore store(variant, 2, 4);
        const FolderListing before = ListWithLspst(store.path);
        // The first and the last message of the first folder: rows at both ends of the table.
        std::vector<MessageRecord> doomed;
        for (const auto& m : store.manifest.messages)
            if (m.folderNid == store.manifest.messages[0].folderNid)
                doomed.push_back(m);
        // All four are needed: 0 and 3 are deleted, 1 and 2 must survive. Stopping here also keeps
        // the fixed indexes below in range.
        ASSERT_EQ(doomed.size(), 4u);
        const pstsdk::node_id folder = doomed[0].folderNid;
        const FolderCounts start = CountsOf(store.db, folder);
        EXPECT_EQ(start.rows, 4u);
        EXPECT_EQ(start.property, 4u);
        EXPECT_EQ(start.hierarchyCell, 4u);
        pstsdk::delete_message(store.db, doomed[0].nid);
        pstsdk::delete_message(store.db, doomed[3].nid);
        // This runs before the commit, so the first delete must already show in the open database.
        EXPECT_THROW(pstsdk::delete_message(store.db, doomed[0].nid), pstsdk::key_not_found<unsigned int>);
        store.CommitAndReopen();

        for (const auto& m : {doomed[0], doomed[3]})
            EXPECT_FALSE(store.db->has_node(m.nid));
        const FolderCounts end = CountsOf(store.db, folder);
        EXPECT_EQ(end.rows, 2u);
        EXPECT_EQ(end.property, 2u);
        EXPECT_EQ(end.hierarchyCell, 2u);
        // The survivors close up and keep their order: old rows 1 and 2 are now rows 0 and 1.
        const auto contents = pstsdk::open_table(pstsdk::node(store.db->open_node((folder & ~0x1Fu) | 0x0E)));
        EXPECT_EQ(contents->get_row_id(0), doomed[1].nid);
        EXPECT_EQ(contents->get_row_id(1), doomed[2].nid);
        EXPECT_THROW(contents->lookup_row(doomed[0].nid), pstsdk::key_not_found<unsigned int>);
        store.ExpectCheckClean();
        if (HaveTool("/usr/bin/lspst")) {
            const FolderListing after = ListWithLspst(store.path);
            EXPECT_EQ(after.folders, before.folders);
            EXPECT_EQ(after.messages + 2, before.messages);
        }
    }
}

}  // namespace
