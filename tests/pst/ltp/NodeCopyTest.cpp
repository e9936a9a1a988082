// Tables made by copying template nodes (data and sub-nodes in new blocks) and then changed: the
// templates stay empty valid tables after commit, no block is both free and referenced, and a
// copy's total size is its template's.
#include <gtest/gtest.h>

#include "pst/ltp/Table.h"
#include "tests/pst/ltp/LtpWriteFixtures.h"

using namespace VelmoorTest;
using namespace VelmoorTest::PstBuilder;

namespace {

TEST(PstNodeCopy, TablesCopiedFromTemplatesLeaveTheTemplatesIntact)
{
    for (Variant variant : kWriteVariants) {
        SCOPED_TRACE(VariantName(variant));
        WritableStore store(variant);
        // Templates: the folder's empty associated contents table, and a message whose recipient
        // table lives in its sub-node 0x692.
        const pstsdk::node_id tableTemplate = (store.manifest.messages[0].folderNid & ~0x1Fu) | 0x0F;
        const pstsdk::node_id messageTemplate = store.manifest.messages[0].nid;
        const auto templateBytes = store.db->open_node(tableTemplate)->read_all();
        const uint64_t messageSize = store.db->open_node(messageTemplate)->total_size();
        const uint64_t recipients = pstsdk::open_table(pstsdk::node(store.db->open_node(messageTemplate)->lookup_subnode(0x692)))->size();
        std::vector<pstsdk::node_id> folders;
        std::vector<pstsdk::node_id> messages;
        for (int f = 0; f < 50; ++f) {
            pstsdk::node folder = store.NewNode(0x0E);
            folder->copy_content_from(store.db->open_node(tableTemplate));
            EXPECT_EQ(folder->read_all(), templateBytes);
            folder->save();
            folders.push_back(folder->get_id());
            auto contents = pstsdk::open_table(folder);
            for (int m = 0; m < 10; ++m) {
                pstsdk::node message = store.NewNode(0x04);
                message->copy_content_from(store.db->open_node(messageTemplate));
                EXPECT_EQ(message->total_size(), messageSize);
                // The copied recipient table gains a row.
                auto table = pstsdk::open_table(pstsdk::node(message->lookup_subnode(0x692)));
                table->add_row(uint32_t(0x1000 + m));
                table->save();
                message->save();
                messages.push_back(message->get_id());
                contents->add_row(message->get_id());
            }
            contents->save();
        }
        store.CommitAndReopen();
        EXPECT_EQ(store.db->open_node(tableTemplate)->read_all(), templateBytes);
        EXPECT_EQ(pstsdk::open_table(pstsdk::node(store.db->open_node(tableTemplate)))->size(), 0u);
        EXPECT_EQ(pstsdk::open_table(pstsdk::node(store.db->open_node(messageTemplate)->lookup_subnode(0x692)))->size(), recipients);
        for (size_t f = 0; f < folders.size(); ++f) {
            auto contents = pstsdk::open_table(pstsdk::node(store.db->open_node(folders[f])));
            ASSERT_EQ(contents->size(), 10u);
            for (size_t m = 0; m < 10; ++m)
                EXPECT_EQ(contents->get_row_id(m), messages[f * 10 + m]);
        }
        for (const pstsdk::node_id nid : messages) {
            auto table = pstsdk::open_table(pstsdk::node(store.db->open_node(nid)->lookup_subnode(0x692)));
            EXPECT_EQ(table->size(), recipients + 1);
        }
        store.ExpectCheckClean();
    }
}

// A copy that fails part way (here at a sub-node nested deeper than any copy follows, after a
// sibling was copied whole) is abandoned by its caller: the blocks of what it had copied are
// released with it, so the file has no block without an owner.
TEST(PstNodeCopy, ACopyThatFailsPartWayLeavesNoBlockBehind)
{
    for (Variant variant : kWriteVariants) {
        SCOPED_TRACE(VariantName(variant));
        WritableStore store(variant);
        pstsdk::node source = store.NewNode(0x04);
        source->resize(64);
        source->save();
        // Copied first (lower id): data of two blocks' worth and a sub-node of its own.
        const auto whole = source->create_subnode(0x21);
        whole->resize(12000);
        whole->write(std::vector<uint8_t>(12000, 0x5A), 0, 0);
        const auto inner = whole->create_subnode(0x22);
        inner->resize(300);
        inner->save();
        whole->save();
        // Then a chain of sub-nodes 70 deep.
        std::shared_ptr<pstsdk::node_impl> level = source.get_impl();
        for (uint32_t d = 0; d < 70; ++d)
            level = level->create_subnode(0x41 + 0x20 * d);
        level->resize(10);
        level->save();
        store.db->commit(true);

        pstsdk::node target = store.NewNode(0x04);
        EXPECT_THROW(target->copy_content_from(source.get_impl()), pstsdk::database_corrupt);
        target = pstsdk::node();
        store.CommitAndReopen();
        store.ExpectCheckClean();
    }
}

}  // namespace
