// A table used only through its interface and row handles, as a caller outside the engine uses
// it: rows made, inserted, found, moved and removed by handle, and the file written from that
// reads back with the same rows in the same order, appended to or rewritten whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "sources/thunderbird/mork/MorkRowObject.h"
#include "sources/thunderbird/mork/MorkTable.h"
#include "sources/thunderbird/mork/MorkThumb.h"
#include "tests/sources/thunderbird/mork/MorkLoadSupport.h"

using namespace MorkTest;

namespace {

constexpr mdb_scope kMsgs = 0x80;
constexpr mdb_column kSubject = 0x82;

const std::string kStoreText = "< <(a=c)> (80=msgs)(81=k)(82=subject)(83=sender)>\n<(90=hello)(91=A)>\n"
                               "{1:^80 {(k^81:c)} [1(^82^90)(^83^91)] [2(^82^91)] [3(^82^90)]}\n";

std::string DumpOf(const std::filesystem::path& inPath)
{
    Loader loader;
    nsIMdbFile* file = nullptr;
    loader.factory->OpenExistingFile(loader.env, nullptr, inPath.string().c_str(), 1, &file);
    return loader.LoadFile(file) ? loader.Dump() : "<load failed> " + ::testing::PrintToString(loader.hook.errors);
}

// The row ids of the table in its order, read by position.
std::vector<mork_id> IdsByPosition(Loader& inLoader, nsIMdbTable* inTable)
{
    mdb_count count = 0;
    inTable->TableRowCount(inLoader.env, &count);
    std::vector<mork_id> ids;
    for (mdb_pos pos = 0; pos < mdb_pos(count); ++pos) {
        nsIMdbRow* row = nullptr;
        inTable->RowAtPosition(inLoader.env, pos, &row);
        if (!row)
            return ids;
        mdbOid oid;
        row->ObjectId(inLoader.env, &oid);
        ids.push_back(oid.mOid_Id);
        row->Release();
    }
    return ids;
}

// What the caller does to the loaded table; the file is then committed with the thumb made here.
using CommitMaker = morkThumb* (*)(morkEnv*, nsIMdbHeap*, morkStore*);

TEST(MorkTableInterface, RowsInsertedMovedAndRemovedByHandleAreWrittenAndReadBack)
{
    const struct {
        const char* label;
        CommitMaker commit;
        bool appended;
    } cases[] = {{"appended group", &morkThumb::NewIncrementalCommitThumb, true},
                 {"whole rewrite", &morkThumb::NewRewriteCommitThumb, false}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.label);
        VelmoorTest::TempDir dir;
        // Past the length below which every commit rewrites the file, so the group is appended.
        const auto path = dir.WriteFile("table.mork", kHeader + kStoreText + "//" + std::string(200, 'x') + "\n");
        const std::string original = VelmoorTest::ReadFile(path);
        {
            Loader loader;
            ASSERT_TRUE(loader.LoadWritable(path)) << ::testing::PrintToString(loader.hook.errors);
            nsIMdbEnv* env = loader.env;
            nsIMdbTable* table = nullptr;
            const mdbOid tableOid{kMsgs, 1};
            loader.store->GetTable(env, &tableOid, &table);
            ASSERT_NE(table, nullptr);

            nsIMdbStore* port = nullptr;
            EXPECT_EQ(table->OwnerPort(env, &port), 0u);
            EXPECT_EQ(port, loader.store);
            port->Release();

            // A new row of the table's scope with an id of the store's choosing, and one by oid.
            nsIMdbRow* made = nullptr;
            const mdbOid automatic{kMsgs, morkId_kMinusOne};
            EXPECT_EQ(table->CreateTableRow(env, &automatic, &made), 0u);
            ASSERT_NE(made, nullptr);
            const std::string value = "made by handle";
            const mdbYarn yarn = YarnOf(value);
            made->SetColumnValue(env, kSubject, &yarn);
            mdbOid madeOid;
            made->ObjectId(env, &madeOid);
            EXPECT_EQ(madeOid.mOid_Scope, kMsgs);
            EXPECT_EQ(madeOid.mOid_Id, 4u);
            nsIMdbRow* seventh = nullptr;
            const mdbOid byOid{kMsgs, 7};
            table->CreateTableRow(env, &byOid, &seventh);
            ASSERT_NE(seventh, nullptr);
            EXPECT_EQ(IdsByPosition(loader, table), (std::vector<mork_id>{1, 2, 3, 4, 7}));

            // The handle a position gives is the row's one handle: the same object as the maker's.
            nsIMdbRow* atThree = nullptr;
            table->RowAtPosition(env, 3, &atThree);
            EXPECT_EQ(atThree, made);
            atThree->Release();
            nsIMdbRow* beyond = reinterpret_cast<nsIMdbRow*>(1);
            EXPECT_NE(table->RowAtPosition(env, 5, &beyond), 0u);
            EXPECT_EQ(beyond, nullptr);
            EXPECT_TRUE(loader.HasError("array index beyond end"));

            // Removed and inserted again by handle: it leaves its place and comes back at the end.
            nsIMdbRow* second = nullptr;
            table->RowAtPosition(env, 1, &second);
            ASSERT_NE(second, nullptr);
            EXPECT_EQ(table->RemoveRow(env, second), 0u);
            mdb_bool has = 1;
            mdb_pos pos = 0;
            table->ContainsRow(env, second, &has);
            table->PositionOfRow(env, second, &pos);
            EXPECT_FALSE(has);
            EXPECT_EQ(pos, -1);
            EXPECT_EQ(table->InsertRow(env, second), 0u);
            EXPECT_EQ(table->InsertRow(env, second), 0u);
            table->ContainsRow(env, second, &has);
            table->PositionOfRow(env, second, &pos);
            EXPECT_TRUE(has);
            EXPECT_EQ(pos, 4);
            EXPECT_EQ(IdsByPosition(loader, table), (std::vector<mork_id>{1, 3, 4, 7, 2}));

            // Moved to the front (a target past the end is the last place), searched from a hint.
            EXPECT_EQ(table->RelocateRow(env, made, 3, 0, &pos), 0u);
            EXPECT_EQ(pos, 0);
            EXPECT_EQ(table->RelocateRow(env, seventh, 0, 99, &pos), 0u);
            EXPECT_EQ(pos, 4);
            EXPECT_EQ(IdsByPosition(loader, table), (std::vector<mork_id>{4, 1, 3, 2, 7}));
            second->Release();
            seventh->Release();
            made->Release();

            // The meta row: made on first use in scope 'm', the same row again after.
            mdbOid metaOid;
            nsIMdbRow* meta = nullptr;
            EXPECT_EQ(table->MetaRow(env, nullptr, &metaOid, &meta), 0u);
            ASSERT_NE(meta, nullptr);
            EXPECT_EQ(metaOid.mOid_Scope, mdb_scope('m'));
            nsIMdbRow* again = nullptr;
            table->MetaRow(env, nullptr, &metaOid, &again);
            EXPECT_EQ(again, meta);
            again->Release();
            meta->Release();

            // The collection's cursor walks the table in its order.
            nsIMdbTableRowCursor* cursor = nullptr;
            EXPECT_EQ(table->OpenCursor(env, -1, &cursor), 0u);
            ASSERT_NE(cursor, nullptr);
            std::vector<mork_id> walked;
            // Past the last row the cursor answers no oid; the bound keeps a fault from looping.
            for (int step = 0; step < 10; ++step) {
                mdbOid oid;
                mdb_pos at = -1;
                cursor->NextRowId(env, &oid, &at);
                if (oid.mOid_Id == morkId_kMinusOne)
                    break;
                walked.push_back(oid.mOid_Id);
            }
            cursor->Release();
            EXPECT_EQ(walked, (std::vector<mork_id>{4, 1, 3, 2, 7}));

            table->Release();
            ASSERT_TRUE(loader.Commit(test.commit(loader.ev(), loader.ev()->mEnv_Heap, loader.Store())))
                << ::testing::PrintToString(loader.hook.errors);
        }
        const std::string written = VelmoorTest::ReadFile(path);
        EXPECT_EQ(written.compare(0, original.size(), original) == 0, test.appended) << written;
        EXPECT_EQ(DumpOf(path), "{1:msgs k} [4:msgs subject=made by handle] [1:msgs subject=hello sender=A] "
                                "[3:msgs subject=hello] [2:msgs subject=A] [7:msgs]")
            << VelmoorTest::ReadFile(path);
    }
}

// A handle of another store's row is refused: the table would otherwise hold a row whose memory
// that store frees when it closes.
TEST(MorkTableInterface, ARowOfAnotherStoreIsRefused)
{
    Loader loader;
    Loader other;
    ASSERT_TRUE(loader.Load(kStoreText));
    ASSERT_TRUE(other.Load(kStoreText));
    nsIMdbTable* table = nullptr;
    nsIMdbTable* otherTable = nullptr;
    const mdbOid tableOid{kMsgs, 1};
    loader.store->GetTable(loader.env, &tableOid, &table);
    other.store->GetTable(other.env, &tableOid, &otherTable);
    ASSERT_TRUE(table && otherTable);
    nsIMdbRow* foreign = nullptr;
    otherTable->RowAtPosition(other.env, 0, &foreign);
    ASSERT_NE(foreign, nullptr);

    EXPECT_NE(table->InsertRow(loader.env, foreign), 0u);
    EXPECT_TRUE(loader.HasError("nil pointer"));
    mdb_bool has = 1;
    table->ContainsRow(loader.env, foreign, &has);
    EXPECT_FALSE(has);
    EXPECT_NE(table->RemoveRow(loader.env, foreign), 0u);
    mdb_count count = 0;
    table->TableRowCount(loader.env, &count);
    EXPECT_EQ(count, 3u);
    EXPECT_NE(table->InsertRow(loader.env, nullptr), 0u);

    foreign->Release();
    otherTable->Release();
    table->Release();
}

// The places the engine does not fill answer "not implemented", except the two that only succeed.
TEST(MorkTableInterface, UnfilledSlotsAnswerNotImplemented)
{
    Loader loader;
    ASSERT_TRUE(loader.Load(kStoreText));
    nsIMdbTable* table = nullptr;
    const mdbOid tableOid{kMsgs, 1};
    loader.store->GetTable(loader.env, &tableOid, &table);
    ASSERT_NE(table, nullptr);
    nsIMdbCollection* collection = table;
    EXPECT_EQ(collection->CollectionSlot8(loader.env), morkResult_kNotImplemented);
    EXPECT_EQ(collection->CollectionSlot9(loader.env), morkResult_kNotImplemented);
    using Slot = mdb_err (nsIMdbTable::*)(nsIMdbEnv*);
    const struct {
        Slot slot;
        mdb_err result;
    } slots[] = {{&nsIMdbTable::TableSlot23, morkResult_kNotImplemented}, {&nsIMdbTable::TableSlot31, morkResult_kNotImplemented},
                 {&nsIMdbTable::TableSlot32, morkResult_kNotImplemented}, {&nsIMdbTable::TableSlot33, 0},
                 {&nsIMdbTable::TableSlot34, 0},                          {&nsIMdbTable::TableSlot35, morkResult_kNotImplemented},
                 {&nsIMdbTable::TableSlot39, morkResult_kNotImplemented}, {&nsIMdbTable::TableSlot42, morkResult_kNotImplemented},
                 {&nsIMdbTable::TableSlot47, morkResult_kNotImplemented}};
    for (const auto& entry : slots)
        EXPECT_EQ((table->*entry.slot)(loader.env), entry.result);
    mdb_count count = 0;
    table->TableRowCount(loader.env, &count);
    EXPECT_EQ(count, 3u);
    table->Release();
}

}  // namespace
