/*
 * Drives tables directly on a store whose heap blocks and errors are recorded, covering
 * membership, order, change tracking, the public interface and row use counts. Rows and tables
 * come from a row space of the store, and a row's use count follows the tables that hold it.
 * Changes are recorded only once a store has been opened, so the change-list test fills a store of
 * its own before opening it. The fixture then releases its store and expects every block to be
 * back on the heap.
 */
#include <gtest/gtest.h>

#include "sources/thunderbird/mork/MorkPointerMaps.h"
#include "sources/thunderbird/mork/MorkRow.h"
#include "sources/thunderbird/mork/MorkRowSpace.h"
#include "sources/thunderbird/mork/MorkStore.h"
#include "sources/thunderbird/mork/MorkTable.h"
#include "tests/sources/thunderbird/mork/MorkTestSupport.h"

using namespace MorkTest;

namespace {

constexpr mork_scope kRowScope = 0x80;
constexpr mork_kind kKind = 0x81;

// The environment base is built before the store member and outlives the destructor body, so the
// store can be made from its heap and that heap can still be inspected after the release.
class MorkTableTest : public ::testing::Test, public EnvFixture {
protected:
    morkStore* store = NewStore();
    ~MorkTableTest() override
    {
        store->Release();
        EXPECT_TRUE(heap.live.empty()) << "closing the store leaves " << heap.live.size() << " blocks";
    }
    morkRowSpace* Space() { return store->RowSpaceForScope(ev(), kRowScope); }
    morkTable* NewTable(bool inUnique = false) { return Space()->CreateTable(ev(), kKind, inUnique, nullptr); }
    morkRow* NewRow() { return Space()->CreateRow(ev()); }
};

TEST_F(MorkTableTest, InsertingTwiceKeepsOneCopyAndTheRowMapAnswersAlike)
{
    morkTable* table = NewTable();
    morkRow* row = NewRow();
    EXPECT_TRUE(table->InsertRow(ev(), row));
    EXPECT_TRUE(table->InsertRow(ev(), row));
    EXPECT_EQ(table->GetRowCount(), 1u);
    EXPECT_EQ(row->mRow_GcUses, 1);

    morkRow* rows[20] = {row};
    for (int i = 1; i < 20; ++i) {
        rows[i] = NewRow();
        table->InsertRow(ev(), rows[i]);
        // The map appears with the seventeenth row: i = 15 means sixteen rows and no map, i = 16
        // means seventeen and a map. Looking up every row so far after each insert holds both ways
        // of searching to the same answers.
        EXPECT_EQ(table->mTable_RowMap != nullptr, i + 1 >= 17) << i;
        for (int j = 0; j <= i; ++j)
            EXPECT_TRUE(table->ContainsOidInternal(ev(), rows[j]->mRow_Oid));
        EXPECT_FALSE(table->ContainsOidInternal(ev(), mdbOid{kRowScope, 999}));
    }
    table->InsertRow(ev(), rows[5]);
    EXPECT_EQ(table->GetRowCount(), 20u);
    EXPECT_TRUE(table->RemoveRow(ev(), rows[5]));
    EXPECT_FALSE(table->ContainsOidInternal(ev(), rows[5]->mRow_Oid));
    // This row was inserted twice, yet one removal brings its uses to zero, because a repeated
    // insert counts no further use.
    EXPECT_EQ(rows[5]->mRow_GcUses, 0);
    EXPECT_EQ(table->PositionOfOid(ev(), rows[6]->mRow_Oid), 5);
    EXPECT_TRUE(env.Good());
}

TEST_F(MorkTableTest, RelocatingRowsClampsTheTarget)
{
    morkTable* table = NewTable();
    morkRow* rows[5];
    for (auto& r : rows) {
        r = NewRow();
        table->InsertRow(ev(), r);
    }
    struct Case {
        int row;
        mork_pos hint, target, result;
        int order[5];
    };
    // The cases run on one table, each starting from the order the last one left. Targets 99 and
    // -5 become the last and first places, 4 and 0. In the final case the hint says 3 while the
    // row is at 2, so a wrong hint must not stop the row from being found.
    for (const Case& c : {Case{0, 0, 99, 4, {1, 2, 3, 4, 0}}, Case{0, 4, 4, 4, {1, 2, 3, 4, 0}},
                          Case{3, 2, -5, 0, {3, 1, 2, 4, 0}}, Case{2, 3, 2, 2, {3, 1, 2, 4, 0}}}) {
        EXPECT_EQ(table->RelocateRow(ev(), rows[c.row], c.hint, c.target), c.result);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(table->mTable_RowArray.At(i), rows[c.order[i]]) << "row " << c.row << " at " << i;
    }
    morkRow* outsider = NewRow();
    EXPECT_EQ(table->RelocateRow(ev(), outsider, 0, 1), -1);
}

TEST_F(MorkTableTest, ChangeListsAreBoundedByAQuarterOfTheRows)
{
    // Made unopened, so the first eight rows go in as loaded content and leave the table neither
    // dirty nor marked for rewriting.
    morkStore* loading = NewStore(false);
    morkRowSpace* space = loading->RowSpaceForScope(ev(), kRowScope);
    morkTable* table = space->CreateTable(ev(), kKind, false, nullptr);
    morkRow* rows[11];
    for (auto& r : rows)
        r = space->CreateRow(ev());
    for (int i = 0; i < 8; ++i)
        table->InsertRow(ev(), rows[i]);
    EXPECT_FALSE(table->IsTableDirty());
    EXPECT_FALSE(table->IsTableRewrite());
    OpenStore(loading);

    table->InsertRow(ev(), rows[8]);
    EXPECT_TRUE(table->IsTableDirty());
    // A quarter of nine rows, rounded down, allows two recorded changes.
    EXPECT_EQ(table->mTable_ChangesMax, 2);
    EXPECT_EQ(table->mTable_ChangesCount, 1);
    table->RemoveRow(ev(), rows[0]);
    EXPECT_EQ(table->mTable_ChangesCount, 2);
    EXPECT_EQ(table->mTable_ChangesTail->mTableChange_Pos, morkTableChange_kCut);
    EXPECT_FALSE(table->IsTableRewrite());
    table->InsertRow(ev(), rows[9]);
    // The third change exceeds the limit of two, so the list is dropped and the table is marked to
    // be written whole instead.
    EXPECT_TRUE(table->IsTableRewrite());
    EXPECT_EQ(table->mTable_ChangesCount, 0);
    EXPECT_EQ(table->mTable_ChangesHead, nullptr);

    table->MarkTableWritten(ev());
    EXPECT_FALSE(table->IsTableDirty());
    // Once written, the table goes back to listing single changes, and a move is recorded with its
    // new position.
    table->RelocateRow(ev(), rows[9], 0, 0);
    EXPECT_EQ(table->mTable_ChangesCount, 1);
    EXPECT_EQ(table->mTable_ChangesHead->mTableChange_Pos, 0);

    // A table created in an opened store has no written form to change, so it starts as a rewrite
    // with no list.
    morkTable* fresh = space->CreateTable(ev(), kKind + 1, false, nullptr);
    EXPECT_TRUE(fresh->IsTableRewrite());
    EXPECT_EQ(fresh->mTable_ChangesHead, nullptr);
    // This store shares the fixture's heap, so keeping it would fail the block count in the
    // destructor.
    loading->Release();
}

TEST_F(MorkTableTest, InterfaceAnswers)
{
    morkTable* table = NewTable();
    nsIMdbTable* iface = table->TableInterface();
    nsIMdbEnv* mev = env.AsMdbEnv();
    iface->SetPriority(mev, 12);
    mdb_priority priority = 0;
    iface->Priority(mev, &priority);
    EXPECT_EQ(priority, 9);
    iface->SetPriority(mev, 3);
    iface->Priority(mev, &priority);
    EXPECT_EQ(priority, 3);

    morkRow* row = NewRow();
    table->InsertRow(ev(), row);
    mdbOid oid{1, 1};
    iface->OidAtPosition(mev, 1, &oid);
    // A failed lookup still overwrites the caller's oid, here {1, 1}, with scope 0 and the id that
    // means no row.
    EXPECT_EQ(oid.mOid_Scope, 0u);
    EXPECT_EQ(oid.mOid_Id, morkId_kMinusOne);
    EXPECT_TRUE(LastErrorIs("array index beyond end"));
    env.ClearErrors();
    iface->OidAtPosition(mev, 0, &oid);
    EXPECT_TRUE(SameOid(oid, row->mRow_Oid));

    mdb_count count = 0;
    // The null argument is answered by the result code alone; the check of the environment at the
    // end would fail if it also left an error.
    EXPECT_EQ(iface->TableRowCount(mev, nullptr), morkResult_kInvalidArg);
    iface->TableRowCount(mev, &count);
    EXPECT_EQ(count, 1u);
    mdb_kind kind = 0;
    iface->Kind(mev, &kind);
    EXPECT_EQ(kind, kKind);
    iface->ObjectId(mev, &oid);
    EXPECT_EQ(oid.mOid_Scope, kRowScope);
    EXPECT_EQ(oid.mOid_Id, table->TableId());
    iface->RemoveOid(mev, &row->mRow_Oid);
    iface->TableRowCount(mev, &count);
    EXPECT_EQ(count, 0u);

    nsIMdbTable* found = nullptr;
    // The oid still names the table, as filled in by ObjectId above, and the lookup must give the
    // same interface object.
    store->GetTable(mev, &oid, &found);
    EXPECT_EQ(found, iface);
    found->Release();
    EXPECT_TRUE(env.Good());
}

TEST_F(MorkTableTest, MetaRowsUniqueTablesAndRemovingEveryRow)
{
    morkTable* table = NewTable(true);
    // Asking again for a unique table of the same kind returns the first one, while a request that
    // is not unique makes another beside it.
    EXPECT_EQ(NewTable(true), table);
    EXPECT_NE(NewTable(false), table);
    EXPECT_EQ(Space()->TableOfKind(ev(), kKind), table);

    mdbOid oid;
    morkRow* meta = table->MetaRow(ev(), nullptr, &oid);
    ASSERT_NE(meta, nullptr);
    EXPECT_EQ(oid.mOid_Scope, morkStore_kMetaRowScope);
    EXPECT_EQ(table->MetaRow(ev(), nullptr, &oid), meta);
    EXPECT_EQ(meta->mRow_GcUses, 1);

    morkRow* rows[3];
    for (auto& r : rows) {
        r = NewRow();
        table->InsertRow(ev(), r);
        table->InsertRow(ev(), r);
    }
    morkTable* second = NewTable();
    second->InsertRow(ev(), rows[0]);
    EXPECT_EQ(rows[0]->mRow_GcUses, 2);
    table->RemoveAllRows(ev());
    EXPECT_EQ(table->GetRowCount(), 0u);
    // The second table still holds this row, so only one of its two uses is given up; the other
    // rows drop to zero.
    EXPECT_EQ(rows[0]->mRow_GcUses, 1);
    EXPECT_EQ(rows[1]->mRow_GcUses, 0);
    EXPECT_EQ(rows[2]->mRow_GcUses, 0);

    Space()->CreateTable(ev(), 0, false, nullptr);
    EXPECT_TRUE(LastErrorIs("zero table kind"));
    env.ClearErrors();
}

}  // namespace
