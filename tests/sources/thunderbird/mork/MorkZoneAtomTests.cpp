#include <gtest/gtest.h>

#include <string>

#include "sources/thunderbird/mork/MorkAtomSpace.h"
#include "sources/thunderbird/mork/MorkPool.h"
#include "sources/thunderbird/mork/MorkRow.h"
#include "sources/thunderbird/mork/MorkRowSpace.h"
#include "sources/thunderbird/mork/MorkZone.h"
#include "tests/sources/thunderbird/mork/MorkTestSupport.h"

using namespace MorkTest;

namespace {

class MorkZoneTest : public ::testing::Test, public EnvFixture {
protected:
    morkZone zone{ev(), morkUsage_kMember, nullptr, &heap};
    morkPool pool{ev(), morkUsage_kMember, nullptr, &heap};
    ~MorkZoneTest() override
    {
        pool.CloseNode(ev());
        zone.CloseNode(ev());
    }
};

TEST_F(MorkZoneTest, SlabsAreSixtyFourKibOrTheRequestPlusSeven)
{
    ASSERT_NE(zone.NewPiece(ev(), 8), nullptr);
    ASSERT_NE(zone.mZone_SlabList, nullptr);
    EXPECT_EQ(zone.mZone_SlabList->mSlab_Size, 65536u);

    morkZone other(ev(), morkUsage_kMember, nullptr, &heap);
    ASSERT_NE(other.NewPiece(ev(), 70000), nullptr);
    EXPECT_EQ(other.mZone_SlabList->mSlab_Size, 70007u);
    other.CloseNode(ev());
}

TEST_F(MorkZoneTest, RunsAreSizedInSixteensAndReusedFromFreeLists)
{
    void* empty = zone.NewRun(ev(), 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(morkZone::RunSize(empty), 0u);

    void* seventeen = zone.NewRun(ev(), 17);
    void* thirtyTwo = zone.NewRun(ev(), 32);
    EXPECT_EQ(morkZone::RunSize(seventeen), 32u);
    EXPECT_EQ(morkZone::RunSize(thirtyTwo), 32u);
    zone.FreeRun(ev(), thirtyTwo);
    EXPECT_EQ(zone.NewRun(ev(), 20), thirtyTwo);

    void* page = zone.NewRun(ev(), 4096);
    zone.FreeRun(ev(), page);
    EXPECT_EQ(zone.mZone_FreeRuns[256], static_cast<morkRunHead*>(page) - 1);
    EXPECT_EQ(zone.NewRun(ev(), 4096), page);

    void* big = zone.NewRun(ev(), 4097);
    EXPECT_EQ(morkZone::RunSize(big), 4112u);
    zone.FreeRun(ev(), big);
    EXPECT_EQ(zone.mZone_OldRuns, static_cast<morkRunHead*>(big) - 1);
    EXPECT_TRUE(env.Good());
}

TEST_F(MorkZoneTest, AnOldRunBecomesTheNextCarvingArea)
{
    void* big = zone.NewRun(ev(), 4097);
    zone.FreeRun(ev(), big);
    // Use up the slab's area but for a few bytes.
    ASSERT_NE(zone.NewPiece(ev(), zone.mZone_AtSize - 96), nullptr);
    const morkSlab* slabs = zone.mZone_SlabList;
    void* piece = zone.NewPiece(ev(), 200);
    EXPECT_EQ(piece, static_cast<void*>(static_cast<morkRunHead*>(big) - 1));
    EXPECT_EQ(zone.mZone_SlabList, slabs);
    EXPECT_EQ(zone.mZone_OldRuns, nullptr);
}

TEST_F(MorkZoneTest, ABigPieceGetsItsOwnSlabWhileTheAreaKeepsServing)
{
    auto* first = static_cast<mork_u1*>(zone.NewPiece(ev(), 8));
    ASSERT_NE(zone.NewPiece(ev(), 70000), nullptr);
    EXPECT_EQ(zone.mZone_SlabList->mSlab_Size, 70000u);
    EXPECT_EQ(zone.NewPiece(ev(), 8), first + 8);
}

TEST_F(MorkZoneTest, AnonymousAtomKindsAndCellUses)
{
    const std::string bytes(256, 'x');
    struct Case {
        mork_size length;
        mork_cscode form;
        mork_u1 kind;
    };
    for (const Case& c : {Case{255, 0, 'a'}, Case{256, 0, 'A'}, Case{1, 1, 'A'}, Case{0, 0, 'a'}}) {
        morkAtom* atom = pool.NewAnonAtom(ev(), bytes.data(), c.length, c.form, &zone);
        ASSERT_NE(atom, nullptr);
        EXPECT_EQ(atom->mAtom_Kind, c.kind) << c.length;
        mdbYarn yarn;
        EXPECT_TRUE(morkAtom::AtomAsYarn(atom, &yarn));
        EXPECT_EQ(yarn.mYarn_Fill, c.length);
        EXPECT_EQ(yarn.mYarn_Form, c.form);
    }

    morkAtom* atom = pool.NewAnonAtom(ev(), "v", 1, 0, &zone);
    atom->mAtom_CellUses = 126;
    atom->AddCellUse();
    EXPECT_EQ(atom->mAtom_CellUses, 127);
    atom->AddCellUse();
    EXPECT_EQ(atom->CutCellUse(ev()), 127);
    atom->MakeCellUseForever();
    EXPECT_EQ(atom->CutCellUse(ev()), 255);
    atom->mAtom_CellUses = 0;
    EXPECT_EQ(atom->CutCellUse(ev()), 0);
    EXPECT_TRUE(HasWarning("mAtom_CellUses underflow"));
}

TEST_F(MorkZoneTest, BodyHashSameBodyAndYarnCopies)
{
    morkAtomSpace* space = reinterpret_cast<morkAtomSpace*>(&zone);  // only carried, never used
    morkFarBookAtom abc;
    abc.InitFarBookAtom(ev(), "abc", 3, 0, space, 1);
    EXPECT_EQ(abc.BodyHash(ev()), 0x6783u);
    morkFarBookAtom empty1, empty2;
    empty1.InitFarBookAtom(ev(), nullptr, 0, 0, space, 1);
    empty2.InitFarBookAtom(ev(), nullptr, 0, 7, space, 1);
    EXPECT_EQ(empty1.BodyHash(ev()), 0u);
    EXPECT_TRUE(empty1.SameBody(ev(), &empty2));
    morkFarBookAtom abcForm;
    abcForm.InitFarBookAtom(ev(), "abc", 3, 7, space, 1);
    EXPECT_FALSE(abc.SameBody(ev(), &abcForm));

    morkFarBookAtom bad;
    bad.InitFarBookAtom(ev(), "abc", 3, 0, space, 0);
    EXPECT_EQ(bad.mAtom_Kind, 0);
    EXPECT_TRUE(LastErrorIs("zero atom ID"));
    env.ClearErrors();

    morkAtom* five = pool.NewAnonAtom(ev(), "hello", 5, 0, &zone);
    char buffer[3];
    mdbYarn small;
    small.mYarn_Buf = buffer;
    small.mYarn_Size = 3;
    EXPECT_TRUE(morkAtom::CopyAtomToYarn(five, &small));
    EXPECT_EQ(small.mYarn_Fill, 3u);
    EXPECT_EQ(small.mYarn_More, 2u);
    EXPECT_EQ(std::string(buffer, 3), "hel");
    EXPECT_FALSE(morkAtom::CopyAtomToYarn(&abc, &small));
    EXPECT_EQ(small.mYarn_Fill, 0u);
}

class MorkAtomSpaceTest : public ::testing::Test, public EnvFixture {
protected:
    morkStore* store = NewStore();
    ~MorkAtomSpaceTest() override { store->Release(); }

    morkBookAtom* InternAuto(morkAtomSpace* space, const std::string& text)
    {
        store->ProbeForText(ev(), text.data(), static_cast<mork_size>(text.size()), 0, space);
        return space->InternAtomAutoId(ev(), store->mStore_Probe);
    }
    morkBookAtom* InternWithId(morkAtomSpace* space, const std::string& text, mork_aid id)
    {
        store->ProbeForText(ev(), text.data(), static_cast<mork_size>(text.size()), 0, space);
        return space->InternAtomWithId(ev(), store->mStore_Probe, id);
    }
};

TEST_F(MorkAtomSpaceTest, AutomaticIdsStartAt128AndStepPastTakenOnes)
{
    morkAtomSpace* space = store->AtomSpaceForScope(ev(), 'x');
    ASSERT_NE(space, nullptr);
    EXPECT_EQ(InternAuto(space, "one")->mBookAtom_Id, 128u);
    EXPECT_EQ(InternAuto(space, "two")->mBookAtom_Id, 129u);

    // Ids 128 to 135 taken behind the counter's back: eight tries fail, the counter moves on.
    morkAtomSpace* crowded = store->AtomSpaceForScope(ev(), 'y');
    for (mork_aid id = 128; id < 136; ++id) {
        morkBookAtom* atom = InternWithId(crowded, "t" + std::to_string(id), id);
        ASSERT_NE(atom, nullptr);
    }
    crowded->mAtomSpace_HighUnderId = 128;
    EXPECT_EQ(InternAuto(crowded, "refused"), nullptr);
    EXPECT_TRUE(env.Good());
    EXPECT_EQ(InternAuto(crowded, "next")->mBookAtom_Id, 137u);

    morkAtomSpace* fresh = store->AtomSpaceForScope(ev(), 'z');
    InternWithId(fresh, "given", 500);
    EXPECT_EQ(InternAuto(fresh, "after")->mBookAtom_Id, 501u);
}

TEST_F(MorkAtomSpaceTest, ColumnNamesArePermanentAndBodiesAreFoundThroughFarProbes)
{
    morkAtomSpace* columns = store->ColumnAtomSpace(ev());
    morkAtomSpace* other = store->AtomSpaceForScope(ev(), 'q');
    morkBookAtom* name = InternAuto(columns, "subject");
    morkBookAtom* plain = InternAuto(other, "subject");
    EXPECT_EQ(name->mAtom_CellUses, 255);
    EXPECT_EQ(plain->mAtom_CellUses, 0);
    EXPECT_EQ(name->mAtom_Change, morkChange_kAdd);

    std::string callers = "subject";
    morkFarBookAtom probe;
    probe.InitFarBookAtom(ev(), callers.data(), 7, 0, columns, 1);
    EXPECT_EQ(columns->LookupBody(ev(), &probe), name);
    EXPECT_EQ(columns->LookupAid(ev(), name->mBookAtom_Id), name);
    EXPECT_EQ(morkAtom::BookAtomScope(ev(), name), 'c');

    // The same bytes in another form are another atom; empty bodies ignore the form.
    const std::string text = "abc";
    mdbYarn plainYarn = YarnOf(text), formYarn = YarnOf(text, 5);
    morkAtom* a = store->ValueToAtom(ev(), &plainYarn, true);
    morkAtom* b = store->ValueToAtom(ev(), &formYarn, true);
    EXPECT_NE(a, b);
    const std::string none;
    mdbYarn emptyPlain = YarnOf(none), emptyForm = YarnOf(none, 5);
    EXPECT_EQ(store->ValueToAtom(ev(), &emptyPlain, true), store->ValueToAtom(ev(), &emptyForm, true));
    EXPECT_TRUE(env.Good());
}

TEST_F(MorkAtomSpaceTest, RowCellsCountTheirAtomUses)
{
    morkRowSpace* space = store->RowSpaceForScope(ev(), 0x80);
    morkRow* row = space->CreateRow(ev());
    const std::string values[3] = {"first", "second", "third"};
    for (mork_column column = 1; column <= 3; ++column) {
        mdbYarn yarn = YarnOf(values[column - 1]);
        row->SetColumnValue(ev(), column, &yarn, store);
    }
    morkAtom* atoms[3];
    for (int i = 0; i < 3; ++i) {
        atoms[i] = row->mRow_Cells[i].mCell_Atom;
        EXPECT_EQ(atoms[i]->mAtom_CellUses, 1);
    }
    ASSERT_TRUE(store->mStore_Pool.CutRowCells(ev(), row, 1, &store->mStore_Zone));
    EXPECT_EQ(atoms[0]->mAtom_CellUses, 1);
    EXPECT_EQ(atoms[1]->mAtom_CellUses, 0);
    EXPECT_EQ(atoms[2]->mAtom_CellUses, 0);
    ASSERT_TRUE(store->mStore_Pool.CutRowCells(ev(), row, 0, &store->mStore_Zone));
    EXPECT_EQ(atoms[0]->mAtom_CellUses, 1);
    EXPECT_EQ(row->mRow_Length, 0);
}

}  // namespace
