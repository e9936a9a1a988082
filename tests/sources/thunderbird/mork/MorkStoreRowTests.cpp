/*
 * Tests a store from the inside: names and tokens, atoms, rows and their cells, row spaces, column
 * indexes and the advice on compression. The fixture gives each test an open store and closes it
 * afterwards, and then no block may be left on the heap. A test that makes a second store
 * therefore has to release it itself. Values go in and come out as yarns, for which the fixture
 * has small string helpers. Tests that provoke an error mostly clear it before going on, since it
 * would otherwise stay in the environment.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "sources/thunderbird/mork/MorkAtomSpace.h"
#include "sources/thunderbird/mork/MorkRow.h"
#include "sources/thunderbird/mork/MorkRowSpace.h"
#include "sources/thunderbird/mork/MorkStdioFile.h"
#include "sources/thunderbird/mork/MorkStore.h"
#include "tests/sources/thunderbird/mork/MorkTestSupport.h"
#include "tests/support/TempDir.h"

using namespace MorkTest;

namespace {

class MorkStoreTest : public ::testing::Test, public EnvFixture {
protected:
    // Built after the EnvFixture base, whose environment and heap it needs.
    morkStore* store = NewStore();
    // Runs after each test body, so a leak in any of the tests is reported here as blocks still
    // live.
    ~MorkStoreTest() override
    {
        store->Release();
        EXPECT_TRUE(heap.live.empty()) << "closing the store leaves " << heap.live.size() << " blocks";
    }

    // The length is taken from the fill, not from a terminator. A token without a name gives an
    // empty string.
    std::string NameOf(mork_token inToken)
    {
        char buffer[64];
        mdbYarn yarn;
        yarn.mYarn_Buf = buffer;
        yarn.mYarn_Size = sizeof buffer;
        store->TokenToName(env.AsMdbEnv(), inToken, &yarn);
        return std::string(buffer, yarn.mYarn_Fill);
    }
    void Set(morkRow* ioRow, mork_column inColumn, const std::string& inValue)
    {
        mdbYarn yarn = YarnOf(inValue);
        ioRow->SetColumnValue(ev(), inColumn, &yarn, store);
    }
    std::string Value(morkRow* ioRow, mork_column inColumn)
    {
        mdbYarn yarn;
        return morkAtom::AtomAsYarn(ioRow->ColumnAtom(ev(), inColumn), &yarn) ? TextOf(yarn) : std::string("<none>");
    }
};

TEST_F(MorkStoreTest, TokensForNames)
{
    nsIMdbEnv* mev = env.AsMdbEnv();
    mdb_token token = 99;
    store->FindToken(mev, "subject", &token);
    EXPECT_EQ(token, 0u);
    // A lookup alone does not create the column space; only interning a name does.
    EXPECT_EQ(store->mStore_GroundColumnSpace, nullptr);

    struct Case {
        const char* name;
        bool interned;
        mdb_token own;
    };
    // The empty name has token 0, and a single byte below 0x80 is its own token. The byte 0xE9 is
    // also a single byte but lies in the range of interned tokens, so it is interned like a longer
    // name.
    for (const Case& c : {Case{"", false, 0}, Case{"a", false, 0x61}, Case{"\xE9", true, 0}, Case{"subject", true, 0}}) {
        store->NameToToken(mev, c.name, &token);
        if (!c.interned) {
            EXPECT_EQ(token, c.own) << c.name;
            continue;
        }
        EXPECT_GE(token, 0x80u) << c.name;
        mdb_token again = 0, found = 0;
        store->NameToToken(mev, c.name, &again);
        store->FindToken(mev, c.name, &found);
        EXPECT_EQ(again, token);
        EXPECT_EQ(found, token);
        EXPECT_EQ(NameOf(token), c.name);
    }
    EXPECT_EQ(NameOf(0x61), "a");
    // No name was interned for 0x1234. The result is empty and no error is reported, as the last
    // check confirms.
    EXPECT_EQ(NameOf(0x1234), "");
    mdbYarn noBuffer;
    store->TokenToName(mev, 0x61, &noBuffer);
    EXPECT_EQ(noBuffer.mYarn_Fill, 0u);
    // Without a buffer nothing is filled, and the one byte that found no room is counted as more.
    EXPECT_EQ(noBuffer.mYarn_More, 1u);
    EXPECT_TRUE(env.Good());
}

TEST_F(MorkStoreTest, AliasesAndValueAtoms)
{
    const std::string first = "alpha", second = "beta";
    mdbYarn firstYarn = YarnOf(first), secondYarn = YarnOf(second);
    morkMid mid;
    mid.mMid_Oid = mdbOid{'v', 0x90};
    mid.mMid_Buf = &firstYarn;
    morkBookAtom* atom = store->InternAlias(ev(), mid, 0);
    ASSERT_NE(atom, nullptr);
    EXPECT_EQ(atom->mBookAtom_Id, 0x90u);
    // The same id with the same bytes is no conflict and gives back the existing atom.
    EXPECT_EQ(store->InternAlias(ev(), mid, 0), atom);
    EXPECT_TRUE(env.Good());
    mid.mMid_Buf = &secondYarn;
    // Other bytes under a taken id report an error, but the call still returns the first atom, not
    // null.
    EXPECT_EQ(store->InternAlias(ev(), mid, 0), atom);
    EXPECT_TRUE(LastErrorIs("duplicate alias ID"));
    env.ClearErrors();

    // The two lengths sit on either side of the limit: 1,024 bytes are shared through one book
    // atom, while 1,025 bytes get a new anonymous atom each time.
    const std::string kib(1024, 'k'), more(1025, 'm');
    mdbYarn kibYarn = YarnOf(kib), moreYarn = YarnOf(more);
    morkAtom* shared = store->ValueToAtom(ev(), &kibYarn, true);
    EXPECT_TRUE(shared->IsBook());
    EXPECT_EQ(store->ValueToAtom(ev(), &kibYarn, true), shared);
    morkAtom* anon1 = store->ValueToAtom(ev(), &moreYarn, true);
    morkAtom* anon2 = store->ValueToAtom(ev(), &moreYarn, true);
    EXPECT_TRUE(anon1->IsBigAnon());
    EXPECT_NE(anon1, anon2);
    const std::string unknown = "never stored";
    mdbYarn unknownYarn = YarnOf(unknown);
    EXPECT_EQ(store->ValueToAtom(ev(), &unknownYarn, false), nullptr);

    // A one-byte scope name is the scope itself, even above 0x7F.
    const std::string scopeName = "\xE9";
    mdbYarn scopeYarn = YarnOf(scopeName);
    morkMid scoped;
    // The scope is left at 0, so it has to come from the name in the buffer. The byte must be read
    // as unsigned: as a signed char, 0xE9 would widen to 0xFFFFFFE9.
    scoped.mMid_Oid = mdbOid{0, 5};
    scoped.mMid_Buf = &scopeYarn;
    mdbOid resolved;
    EXPECT_TRUE(store->ResolveMidScope(ev(), scoped, &resolved));
    EXPECT_EQ(resolved.mOid_Scope, 0xE9u);
    EXPECT_EQ(resolved.mOid_Id, 5u);
}

TEST_F(MorkStoreTest, CompressionAdviceFollowsTheGroupPositions)
{
    VelmoorTest::TempDir dir;
    struct Case {
        mork_u4 first, second;
        size_t length;
        mdb_percent percent;
        mdb_percent waste;
        bool advice;
    };
    // Waste is the share of the file after the second group's start, or after the first one's if
    // there is no second: (1000 - 600) / 1000 is 40 percent, and (1200 - 300) / 1200 is 75. With
    // neither position it is 0. Compression is advised from the given percentage on, so 40 says
    // yes at a limit of 40 and no at 41.
    for (const Case& c : {Case{600, 0, 1000, 40, 40, true}, Case{600, 0, 1000, 41, 40, false},
                          Case{100, 300, 1200, 75, 75, true}, Case{0, 0, 1000, 0, 0, true},
                          Case{0, 0, 1000, 1, 0, false}}) {
        // Only the file's length matters here, so spaces will do as content.
        const auto path = dir.WriteFile("w.msf", std::string(c.length, ' '));
        morkStdioFile* file = morkStdioFile::OpenOldStdioFile(ev(), &heap, path.c_str(), true);
        // The test holds a reference while it attaches the file. After the Release the store's own
        // reference keeps the file open.
        file->AddRef();
        store->AttachFile(ev(), file);
        file->Release();
        // The positions are set by hand after the attach, in place of those a load would record.
        store->mStore_FirstGroupPos = c.first;
        store->mStore_SecondGroupPos = c.second;
        mdb_percent waste = 99;
        mdb_bool advice = 9;
        store->ShouldCompress(env.AsMdbEnv(), c.percent, &waste, &advice);
        EXPECT_EQ(waste, c.waste);
        EXPECT_EQ(advice != 0, c.advice);
        // Detaching lets go of the file before the next case writes to the same path.
        store->AttachFile(ev(), nullptr);
    }
    mdb_bool advice = 1;
    // The loop left no file attached, and without one there is no length to work from, so an error
    // is reported.
    store->ShouldCompress(env.AsMdbEnv(), 10, nullptr, &advice);
    EXPECT_TRUE(LastErrorIs("nil mStore_File"));
}

TEST_F(MorkStoreTest, RowChangesAreRecordedAsADeltaOrARewrite)
{
    // Rows made while a file loads are clean; an opened store records what changes after.
    morkStore* loading = NewStore(false);
    morkRowSpace* space = loading->RowSpaceForScope(ev(), 0x80);
    morkRow* twice = space->CreateRow(ev());
    morkRow* two = space->CreateRow(ev());
    EXPECT_FALSE(twice->IsRowDirty());
    // From here on the store records changes. The two rows made above stay clean until they are
    // touched.
    OpenStore(loading);
    const std::string a = "A", b = "B";
    mdbYarn ya = YarnOf(a), yb = YarnOf(b);
    twice->SetColumnValue(ev(), 0x81, &ya, loading);
    twice->SetColumnValue(ev(), 0x81, &yb, loading);
    EXPECT_TRUE(twice->IsRowDirty());
    EXPECT_FALSE(twice->NeedsFullRewrite());
    // Two changes to one column still fit in the single delta, which holds the column above the
    // low byte and the change in it: 0x81 and 'a' make 0x8161.
    EXPECT_EQ(twice->mRow_Delta, (0x81u << 8) | 'a');
    two->SetColumnValue(ev(), 0x81, &ya, loading);
    two->SetColumnValue(ev(), 0x82, &yb, loading);
    // A second column doesn't fit in the delta, so the row must be written in full. The delta
    // keeps the first change, and the second is marked on its cell.
    EXPECT_TRUE(two->NeedsFullRewrite());
    EXPECT_EQ(two->mRow_Delta, (0x81u << 8) | 'a');
    EXPECT_EQ(two->mRow_Cells[1].GetChange(), morkChange_kAdd);

    morkRow* fresh = space->CreateRow(ev());
    // The file knows nothing of a row made in an open store, so there is no earlier content for a
    // delta to build on.
    EXPECT_TRUE(fresh->NeedsFullRewrite());
    loading->Release();
}

TEST_F(MorkStoreTest, ColumnsKeepTheirOrder)
{
    morkRow* row = store->NewRowInScope(ev(), 0x80);
    Set(row, 0x81, "one");
    Set(row, 0x82, "two");
    Set(row, 0x83, "three");
    // Setting a column that exists replaces its value in place: the length stays 3 and the order
    // does not change.
    Set(row, 0x82, "TWO");
    EXPECT_EQ(row->mRow_Length, 3);
    EXPECT_EQ(Value(row, 0x82), "TWO");

    struct AfterCase {
        mork_column given, next;
        const char* value;
    };
    // Column 0 asks for the first cell. After the last column, and for a column the row does not
    // have, the answer is 0 with an empty value, so a walk ends when it reads 0.
    for (const AfterCase& c : {AfterCase{0, 0x81, "one"}, AfterCase{0x81, 0x82, "TWO"}, AfterCase{0x83, 0, ""},
                               AfterCase{0x99, 0, ""}}) {
        char buffer[16];
        mdbYarn yarn;
        yarn.mYarn_Buf = buffer;
        yarn.mYarn_Size = sizeof buffer;
        // The call reads the given column from this variable and writes the next one back to it.
        mork_column column = c.given;
        row->ColumnAfter(ev(), &column, &yarn);
        EXPECT_EQ(column, c.next);
        EXPECT_EQ(TextOf(yarn), c.value);
    }

    // The atom is fetched before the cut, since the row can no longer lead to it afterwards. It
    // outlives its last cell and can still be read with a use count of 0.
    morkAtom* middle = row->ColumnAtom(ev(), 0x82);
    row->RemoveColumn(ev(), 0x82);
    ASSERT_EQ(row->mRow_Length, 2);
    EXPECT_EQ(row->mRow_Cells[0].GetColumn(), 0x81u);
    // The cell behind the gap moves down, from index 2 to index 1.
    EXPECT_EQ(row->mRow_Cells[1].GetColumn(), 0x83u);
    EXPECT_EQ(middle->mAtom_CellUses, 0);
    // Removing a column the row doesn't have changes nothing.
    row->RemoveColumn(ev(), 0x99);
    EXPECT_EQ(row->mRow_Length, 2);

    morkAtom* kept = row->ColumnAtom(ev(), 0x81);
    row->RemoveAllColumns(ev());
    EXPECT_EQ(row->mRow_Length, 0);
    EXPECT_EQ(kept->mAtom_CellUses, 0);

    // Cells set one at a time grow into room left by earlier growth; a cut in between and cells
    // added after it keep order and values.
    for (mork_column column = 0x81; column <= 0x86; ++column)
        Set(row, column, "v" + std::to_string(column));
    row->RemoveColumn(ev(), 0x83);
    Set(row, 0x87, "v135");
    // A column set again after its cut is a new cell and goes to the end, not back to its old
    // place.
    Set(row, 0x83, "again");
    std::vector<std::pair<mork_column, std::string>> cells;
    for (mork_u2 i = 0; i < row->mRow_Length; ++i)
        cells.emplace_back(row->mRow_Cells[i].GetColumn(), Value(row, row->mRow_Cells[i].GetColumn()));
    // The numbers in the values are decimal, so column 0x81 holds v129.
    const std::vector<std::pair<mork_column, std::string>> expected{
        {0x81, "v129"}, {0x82, "v130"}, {0x84, "v132"}, {0x85, "v133"},
        {0x86, "v134"}, {0x87, "v135"}, {0x83, "again"}};
    EXPECT_EQ(cells, expected);
    EXPECT_TRUE(env.Good());
}

TEST_F(MorkStoreTest, RowIdsComeInOrderAfterTheHighestGiven)
{
    morkRowSpace* space = store->RowSpaceForScope(ev(), 0x80);
    EXPECT_EQ(space->CreateRow(ev())->mRow_Oid.mOid_Id, 1u);
    EXPECT_EQ(space->CreateRow(ev())->mRow_Oid.mOid_Id, 2u);
    morkRow* hundred = space->CreateRowWithOid(ev(), mdbOid{0x80, 100});
    // An oid already in use gives back the existing row, not a second one.
    EXPECT_EQ(space->CreateRowWithOid(ev(), mdbOid{0x80, 100}), hundred);
    // The given id of 100 moves the counter past it, so the next id is 101 and 3 to 99 are
    // skipped.
    EXPECT_EQ(space->CreateRow(ev())->mRow_Oid.mOid_Id, 101u);

    // An id of -1 stands for no row in lookup results, so a row may not carry it.
    morkRow* bad = space->CreateRowWithOid(ev(), mdbOid{0x80, morkId_kMinusOne});
    EXPECT_EQ(bad, nullptr);
    EXPECT_TRUE(LastErrorIs("row ID is -1"));
    env.ClearErrors();
}

TEST_F(MorkStoreTest, LookingUpAnUnknownScopeLeavesAnEmptyRowSpace)
{
    const mdbOid oid{0x4242, 7};
    mdb_bool has = 1;
    store->HasRow(env.AsMdbEnv(), &oid, &has);
    EXPECT_FALSE(has);
    auto* space = store->mStore_RowSpaces.GetRowSpace(ev(), 0x4242);
    // The question was answered with no, yet asking it created the space for the scope. It holds
    // no rows.
    ASSERT_NE(space, nullptr);
    EXPECT_EQ(space->mRowSpace_Rows.mMap_Fill, 0u);

    const std::string value = "nobody";
    mdbYarn yarn = YarnOf(value);
    mdbOid found{1, 1};
    store->FindRowOidByValue(env.AsMdbEnv(), 0x80, 0x81, &yarn, &found);
    // The starting value {1, 1} is overwritten: a value that isn't found gives scope 0 and id -1.
    EXPECT_EQ(found.mOid_Scope, 0u);
    EXPECT_EQ(found.mOid_Id, morkId_kMinusOne);
}

TEST_F(MorkStoreTest, ColumnIndexesFindRowsAddedBeforeAndAfter)
{
    morkRowSpace* space = store->RowSpaceForScope(ev(), 0x80);
    morkRow* before = space->CreateRow(ev());
    Set(before, 0x81, "before@example.com");
    const std::string wanted = "before@example.com";
    mdbYarn yarn = YarnOf(wanted);
    EXPECT_EQ(space->mRowSpace_IndexCount, 0u);
    // The first search on a column builds its index, which has to take in the rows that are
    // already there.
    EXPECT_EQ(space->RowByColumnValue(ev(), 0x81, &yarn), before);
    EXPECT_EQ(space->mRowSpace_IndexCount, 1u);

    morkRow* after = space->CreateRow(ev());
    Set(after, 0x81, "after@example.com");
    const std::string other = "after@example.com";
    mdbYarn otherYarn = YarnOf(other);
    // This row got its value after the index was made, so setting a cell must also update the
    // index.
    EXPECT_EQ(space->RowByColumnValue(ev(), 0x81, &otherYarn), after);
    Set(after, 0x81, "changed@example.com");
    // Replacing the value takes the old entry out; otherwise the search would return a row that no
    // longer holds it.
    EXPECT_EQ(space->RowByColumnValue(ev(), 0x81, &otherYarn), nullptr);

    mdbOid found;
    store->FindRowOidByValue(env.AsMdbEnv(), 0x80, 0x81, &yarn, &found);
    EXPECT_TRUE(SameOid(found, before->mRow_Oid));

    // These seven columns, 0x82 to 0x88, and 0x81 from above make eight indexes, the most a space
    // takes. The ninth request gives null and an error.
    for (mork_column column = 0x82; column < 0x89; ++column)
        EXPECT_NE(space->IndexForColumn(ev(), column), nullptr);
    EXPECT_EQ(space->mRowSpace_IndexCount, 8u);
    EXPECT_EQ(space->IndexForColumn(ev(), 0x89), nullptr);
    EXPECT_TRUE(LastErrorIs("too many indexes"));
    env.ClearErrors();
    // The refused index leaves the existing ones working.
    EXPECT_EQ(space->RowByColumnValue(ev(), 0x81, &yarn), before);
}

TEST_F(MorkStoreTest, CopyingRowsWithinAndAcrossStores)
{
    morkRow* source = store->NewRowInScope(ev(), 0x80);
    mdb_token subject = 0;
    store->NameToToken(env.AsMdbEnv(), "subject", &subject);
    Set(source, subject, "hello");
    // A single letter is its own token in any store, so this column needs no name to be interned.
    Set(source, 'x', "short column");

    morkRow* target = store->NewRowInScope(ev(), 0x80);
    Set(target, 0x81, "keep");
    // The target already has a cell, so the copy is refused with an error and the row stays as it
    // was.
    target->CopyRowFrom(ev(), source);
    EXPECT_TRUE(LastErrorIs("method is stub only"));
    EXPECT_EQ(target->mRow_Length, 1);
    EXPECT_EQ(Value(target, 0x81), "keep");
    env.ClearErrors();

    morkRow* copy = store->NewRowInScope(ev(), 0x80);
    copy->CopyRowFrom(ev(), source);
    EXPECT_EQ(copy->mRow_Length, 2);
    // Within one store the copy shares the atom instead of duplicating the value, so its cell uses
    // rise to 2.
    EXPECT_EQ(copy->ColumnAtom(ev(), subject), source->ColumnAtom(ev(), subject));
    EXPECT_EQ(source->ColumnAtom(ev(), subject)->mAtom_CellUses, 2);

    morkStore* other = NewStore();
    mdb_token padding = 0;
    // Interning another name first makes "subject" get a different token in this store. With equal
    // tokens, a copy that carried the number over unchanged would pass unnoticed.
    other->NameToToken(env.AsMdbEnv(), "padding", &padding);
    morkRow* foreign = other->NewRowInScope(ev(), 0x80);
    foreign->CopyRowFrom(ev(), source);
    mdb_token otherSubject = 0;
    // FindToken creates nothing, so a token found here was interned by the copy, which carries
    // columns over by name.
    other->FindToken(env.AsMdbEnv(), "subject", &otherSubject);
    EXPECT_NE(otherSubject, subject);
    mdbYarn value;
    ASSERT_TRUE(morkAtom::AtomAsYarn(foreign->ColumnAtom(ev(), otherSubject), &value));
    EXPECT_EQ(TextOf(value), "hello");
    EXPECT_TRUE(env.Good());
    // The fixture releases only its own store, and its check for live blocks follows right after
    // this.
    other->Release();
}

}  // namespace
