/*
 * Loads a small Mork text into a store and checks what its cursors and handles report: positions,
 * ends, restarts, filters and failed reads. The fixture loads the store afresh for each test and
 * holds table 1 of scope 80 open. RowAt turns a position in that table into a row handle, and the
 * cell tests go on from such a row. Cursors and handles are reference counted by hand, so a test
 * releases what it takes while the loader and its environment still exist.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "sources/thunderbird/mork/MorkCursors.h"
#include "sources/thunderbird/mork/MorkRowObject.h"
#include "tests/sources/thunderbird/mork/MorkLoadSupport.h"

using namespace MorkTest;

namespace {

// The first group names the columns and scopes, the second the values, and cells refer to both by
// hex id: (^82^90) is subject = hello. Row 1 has two cells, rows 2 and 3 one each. Two tables
// share id 1 and differ only in scope, 80 and 84, so an id alone does not identify a table. The
// tests below rely on these exact rows, kinds and counts.
const std::string kCursorStoreText =
    "< <(a=c)> (80=msgs)(81=k)(82=subject)(83=sender)(84=folders)(85=f)>\n<(90=hello)(91=A)>\n"
    "{1:^80 {(k^81:c)} [1(^82^90)(^83^91)] [2(^82^91)] [3(^82^90)]}\n"
    "{2:^80 {(k^85:c)} [4(^82^90)]}\n"
    "{1:^84 {(k^85:c)} [1:^84(^82^91)]}\n";

class MorkCursorTest : public ::testing::Test {
protected:
    Loader loader;
    nsIMdbEnv* env = nullptr;
    nsIMdbTable* table = nullptr;

    // A fatal failure here skips the test body, so the tests can use env and table without
    // checking them.
    void SetUp() override
    {
        ASSERT_TRUE(loader.Load(kCursorStoreText)) << ::testing::PrintToString(loader.hook.errors);
        env = loader.env;
        const mdbOid oid{0x80, 1};
        loader.store->GetTable(env, &oid, &table);
        ASSERT_NE(table, nullptr);
    }
    // Runs even when SetUp failed, hence the null check. The table has to go here, before the
    // loader member is destroyed.
    void TearDown() override
    {
        if (table)
            table->Release();
    }
    // The cursor opens one position early because its first step gives the row after the opening
    // position: RowAt(0) opens at -1. The row handle stays valid after the cursor is released, and
    // the caller must release it.
    nsIMdbRow* RowAt(mdb_pos inPos)
    {
        nsIMdbTableRowCursor* cursor = nullptr;
        table->OpenRowCursor(env, inPos - 1, &cursor);
        EXPECT_NE(cursor, nullptr) << ::testing::PrintToString(loader.hook.errors);
        if (!cursor)
            return nullptr;
        nsIMdbRow* row = nullptr;
        mdb_pos pos = -1;
        cursor->NextRowHandle(env, &row, &pos);
        cursor->Release();
        return row;
    }
    // A nonzero result becomes a marker text, so a failed read cannot pass for an empty value.
    std::string Value(nsIMdbCell* ioCell)
    {
        mdbYarn yarn;
        return ioCell->ValueAlias(env, &yarn) ? "<failed>" : TextOf(yarn);
    }
};

TEST_F(MorkCursorTest, TableRowCursorWalksAndStopsAtTheEnds)
{
    // id and outPos are what a step must return, cursorPos is where the cursor must stand
    // afterwards. They part at the ends: a step forward from position 2 returns 3 and no row but
    // stays at 2, so the next step back gives row 2 at position 1, not row 3 again.
    struct Step {
        bool forward;
        mork_id id;
        mdb_pos outPos;
        mdb_pos cursorPos;
    };
    // Opened before the first row: every row, then the end, which does not move the cursor.
    const Step walk[] = {{true, 1, 0, 0},  {true, 2, 1, 1},  {true, 3, 2, 2},   {true, morkId_kMinusOne, 3, 2},
                         {false, 2, 1, 1}, {false, 1, 0, 0}, {false, morkId_kMinusOne, -1, 0}};
    nsIMdbTableRowCursor* cursor = nullptr;
    ASSERT_EQ(table->OpenRowCursor(env, -1, &cursor), 0u);
    mdb_count count = 0;
    static_cast<morkTableRowCursor*>(cursor)->CursorCount(env, &count);
    EXPECT_EQ(count, 3u);
    for (const Step& s : walk) {
        mdbOid oid;
        // 99 is no position in this table, so an output left unwritten shows up as a mismatch.
        mdb_pos pos = 99;
        if (s.forward)
            cursor->NextRowId(env, &oid, &pos);
        else
            cursor->PrevRowId(env, &oid, &pos);
        EXPECT_EQ(oid.mOid_Id, s.id);
        EXPECT_EQ(pos, s.outPos);
        mdb_pos now = 99;
        static_cast<morkTableRowCursor*>(cursor)->Position(env, &now);
        EXPECT_EQ(now, s.cursorPos);
    }
    // Without a place for the row id the step reports an error and sets the position to -1, the
    // starting 0 being overwritten.
    mdb_pos pos = 0;
    cursor->NextRowId(env, nullptr, &pos);
    EXPECT_EQ(pos, -1);
    EXPECT_TRUE(loader.HasError("nil pointer"));
    cursor->Release();

    // Opened at a position, the first step gives the row after it.
    table->OpenRowCursor(env, 1, &cursor);
    mdbOid oid;
    cursor->NextRowId(env, &oid, &pos);
    EXPECT_EQ(oid.mOid_Id, 3u);
    EXPECT_EQ(pos, 2);
    cursor->Release();
}

// Two requests for a living row give the same pointer but two references, so both are released.
// Once they are gone the row can still be fetched; the new pointer is not compared with the old
// one, as freed memory may be used again.
TEST_F(MorkCursorTest, RowHandlesAreSharedWhileTheyLive)
{
    nsIMdbRow* first = RowAt(0);
    nsIMdbRow* again = RowAt(0);
    EXPECT_EQ(first, again);
    mdbOid oid;
    first->ObjectId(env, &oid);
    EXPECT_EQ(oid.mOid_Id, 1u);
    again->Release();
    first->Release();
    nsIMdbRow* fresh = RowAt(0);
    fresh->ObjectId(env, &oid);
    EXPECT_EQ(oid.mOid_Id, 1u);
    fresh->Release();
}

TEST_F(MorkCursorTest, RowCellCursorWalksTheCells)
{
    nsIMdbRow* row = RowAt(0);
    struct Case {
        mdb_pos openAt;
        std::vector<mdb_column> columns;
    };
    // Row 1 holds columns 82 and 83 at positions 0 and 1. Opening at -1 therefore yields both, at
    // 0 only 83, and at 1 nothing before the end.
    for (const Case& c : {Case{-1, {0x82, 0x83}}, Case{0, {0x83}}, Case{1, {}}}) {
        nsIMdbRowCellCursor* cursor = nullptr;
        row->OpenCellCursorAt(env, c.openAt, &cursor);
        std::vector<mdb_column> seen;
        for (int round = 0; round < 2; ++round) {
            for (;;) {
                nsIMdbCell* cell = nullptr;
                // Starting values that the end of the walk must replace with column 0 and position
                // -1.
                mdb_column column = 99;
                mdb_pos pos = 99;
                cursor->NextCellHandle(env, &cell, &column, &pos);
                if (!cell) {
                    EXPECT_EQ(column, 0u);
                    EXPECT_EQ(pos, -1);
                    break;
                }
                seen.push_back(column);
                cell->Release();
            }
            if (round == 0)
                EXPECT_EQ(seen, c.columns) << "opened at " << c.openAt;
        }
        // After the end the walk starts again from the first cell.
        std::vector<mdb_column> twice = c.columns;
        // The second round covers the whole row wherever the cursor was opened: opened at 0, the
        // two rounds together see 83, 82, 83.
        twice.insert(twice.end(), {0x82, 0x83});
        EXPECT_EQ(seen, twice) << "opened at " << c.openAt;
        cursor->Release();
    }
    row->Release();
}

TEST_F(MorkCursorTest, CellHandlesFollowTheirColumn)
{
    nsIMdbRow* row = RowAt(1);  // one cell: subject
    nsIMdbCell* subject = nullptr;
    ASSERT_EQ(row->CellHandle(env, 0x82, &subject), 0u);
    ASSERT_NE(subject, nullptr);
    EXPECT_EQ(Value(subject), "A");

    // Columns added before it leave it reading its own column.
    const std::string addedText = "added";
    const mdbYarn added = YarnOf(addedText);
    // A handle that remembered a slot number instead of its column could now read one of the added
    // cells.
    row->SetColumnValue(env, 0x83, &added);
    row->SetColumnValue(env, 0x81, &added);
    EXPECT_EQ(Value(subject), "A");
    mdb_column column = 0;
    subject->Column(env, &column);
    EXPECT_EQ(column, 0x82u);

    // Absent columns give no handle; ForceCell adds the column with an empty value.
    nsIMdbCell* none = nullptr;
    row->CellHandle(env, 0x99, &none);
    EXPECT_EQ(none, nullptr);
    nsIMdbCell* forced = nullptr;
    row->ForceCell(env, 0x99, &forced);
    ASSERT_NE(forced, nullptr);
    EXPECT_EQ(Value(forced), "");
    mdb_count cells = 0;
    row->CellCount(env, &cells);
    // Four cells: the original subject, the added 83 and 81, and the forced 99. The failed lookup
    // of 99 before ForceCell added none.
    EXPECT_EQ(cells, 4u);

    // Column 0 is refused; a removed column makes every slot of its handle fail.
    row->CellHandle(env, 0, &none);
    EXPECT_TRUE(loader.HasError(" zero mork_column"));
    row->RemoveColumn(env, 0x82);
    mdbYarn yarn;
    EXPECT_NE(subject->ValueAlias(env, &yarn), 0u);
    EXPECT_TRUE(loader.HasError("mCellObject_Col not in mCellObject_Row"));

    // A string value is no child object.
    mdbOid child{7, 7};
    // The outputs start with values that are wrong for a string cell, so the checks prove that
    // ChildOid resets all three.
    mdb_bool isRow = 1;
    forced->ChildOid(env, &child, &isRow);
    EXPECT_EQ(child.mOid_Scope, 0u);
    EXPECT_EQ(child.mOid_Id, morkId_kMinusOne);
    EXPECT_EQ(isRow, 0);

    forced->Release();
    subject->Release();
    row->Release();
}

TEST_F(MorkCursorTest, PortTableCursorVisitsEveryTableOnce)
{
    // A scope or kind of 0 matches everything; otherwise both must match. Scope 84 with kind 81
    // finds nothing, because the one table in scope 84 has kind 85. The multiset ignores the order
    // of the visit but still catches a table returned twice.
    struct Case {
        mdb_scope scope;
        mdb_kind kind;
        std::multiset<std::string> tables;
    };
    for (const Case& c : {Case{0, 0, {"1:80", "2:80", "1:84"}}, Case{0, 0x85, {"2:80", "1:84"}},
                          Case{0x80, 0, {"1:80", "2:80"}}, Case{0x84, 0x81, {}}}) {
        nsIMdbPortTableCursor* cursor = nullptr;
        loader.store->OpenTableCursor(env, c.scope, c.kind, &cursor);
        ASSERT_NE(cursor, nullptr);
        std::multiset<std::string> seen;
        // Three tables exist, so ten rounds are ample, and a cursor that never ended would fail
        // the comparison instead of hanging the test.
        for (int i = 0; i < 10; ++i) {
            nsIMdbTable* next = nullptr;
            cursor->NextTableHandle(env, &next);
            if (!next)
                break;
            mdbOid oid;
            next->ObjectId(env, &oid);
            seen.insert(Loader::Hex(oid.mOid_Id) + ":" + Loader::Hex(oid.mOid_Scope));
            next->Release();
        }
        EXPECT_EQ(seen, c.tables) << c.scope << "/" << c.kind;
        // Asking again after the end must still give no table, unlike the cell cursor, which
        // starts over.
        nsIMdbTable* after = nullptr;
        cursor->NextTableHandle(env, &after);
        EXPECT_EQ(after, nullptr);
        cursor->Release();
    }
}

}  // namespace
