// Message rows and their states written several per statement must leave the state table exactly
// as one statement per row does: the same rows, row ids, AUTOINCREMENT counter and states, also
// when a row replaces an earlier one, a run is cut short, or a statement of a run is refused.
#include <gtest/gtest.h>

#include <algorithm>

#include "sources/thunderbird/folder/MorkAssetRowWriter.h"
#include "sources/thunderbird/store/TBStoreTables.h"
#include "tests/sources/thunderbird/TBStoreFixture.h"

using namespace TBTest;

namespace {

using TBStoreTables::StatusDeleted;

struct RowWriterCase {
    const char* name;
    int rows;
    int existing;              // rows already in the table, each with a new row's identity
    std::vector<int> repeats;  // these rows take the identity of the row before them
    int refusedKey;            // a trigger refuses the row with this key (0: none)
};

class RowWriterDatabase {
public:
    explicit RowWriterDatabase(int refusedKey)
    {
        sqlite3_open(":memory:", &db_);
        for (const char* sql : {TBStoreTables::kCreateFolders, TBStoreTables::kCreateAssets,
                                TBStoreTables::kCreatePendingIndex})
            sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
        if (refusedKey != 0)
            sqlite3_exec(db_,
                         ("CREATE TRIGGER refuse BEFORE INSERT ON `TBStore.MorkAssetsV1` WHEN NEW.MSGKEY = " +
                          std::to_string(refusedKey) + " BEGIN SELECT RAISE(ABORT, 'refused'); END;")
                             .c_str(),
                         nullptr, nullptr, nullptr);
        sqlite3_exec(db_, "BEGIN;", nullptr, nullptr, nullptr);
    }
    ~RowWriterDatabase() { sqlite3_close(db_); }

    // Every row, every column, in row-id order, then the AUTOINCREMENT counter.
    std::string Dump()
    {
        std::string out;
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db_,
                           "SELECT *, typeof(MORKASSETUID), typeof(MSGKEY) FROM `TBStore.MorkAssetsV1` ORDER BY "
                           "ROWID;",
                           -1, &statement, nullptr);
        while (statement && sqlite3_step(statement) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(statement); ++c) {
                const auto* text = sqlite3_column_text(statement, c);
                out += text ? reinterpret_cast<const char*>(text) : "<null>";
                out += '|';
            }
            out += '\n';
        }
        sqlite3_finalize(statement);
        out += "seq " + std::to_string(QueryInt(db_, "SELECT seq FROM sqlite_sequence WHERE name = "
                                                     "'TBStore.MorkAssetsV1';"));
        return out;
    }

    sqlite3* db_ = nullptr;
};

MorkAssetRowValues RowOf(int i, uint32_t identity)
{
    MorkAssetRowValues row;
    row.messageKey = static_cast<uint32_t>(i);
    row.offset = int64_t{i} * 1000 + (i % 3 == 0 ? 5000000000LL : 0);
    row.actualSize = 900 + static_cast<uint32_t>(i);
    row.diskSize = i % 4 == 0 ? 0xFFFFFFFFu : 0;
    row.messageId = i % 5 == 0 ? std::string() : "<m" + std::to_string(i) + "@example.org>";
    row.time = 1700000000u + static_cast<uint32_t>(i);
    row.displayDetail = "From: a" + std::to_string(i) + "\nDate: x\nSubject: " + std::string(static_cast<size_t>(i % 7), 's');
    row.assetUid = identity;
    row.flags = static_cast<uint32_t>(i) * 0x11;
    row.storeToken = std::to_string(i * 1000);
    row.queryStatus = i % 2 == 0 ? 0 : 2;
    return row;
}

class MorkAssetRowWriterCases : public ::testing::TestWithParam<RowWriterCase> {};

TEST_P(MorkAssetRowWriterCases, WritesWhatOneStatementPerRowWrites)
{
    const RowWriterCase& c = GetParam();
    std::vector<MorkAssetRowValues> rows;
    for (int i = 1; i <= c.rows; ++i) {
        const bool repeat = std::find(c.repeats.begin(), c.repeats.end(), i) != c.repeats.end();
        rows.push_back(RowOf(i, repeat ? rows.back().assetUid : 0x9E3779B1u * static_cast<uint32_t>(i)));
    }
    RowWriterDatabase batched(c.refusedKey);
    RowWriterDatabase single(c.refusedKey);
    for (RowWriterDatabase* database : {&batched, &single}) {
        // Rows written before with the identities of the first new ones: replaced, new row ids.
        MorkAssetRowWriter earlier(database->db_, 7);
        for (int i = 0; i < c.existing; ++i) {
            auto row = RowOf(1000 + i, rows[static_cast<size_t>(i)].assetUid);
            row.queryStatus = 1;
            earlier.Add(row);
        }
        earlier.Finish();
    }

    MorkAssetRowWriter writer(batched.db_, 7);
    for (const auto& row : rows)
        writer.Add(row);
    writer.Finish();

    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(single.db_, MorkAssetRowWriter::SingleRowSql(), -1, &statement, nullptr), SQLITE_OK);
    for (const auto& row : rows) {
        sqlite3_reset(statement);
        sqlite3_bind_int64(statement, 1, 7);
        sqlite3_bind_int64(statement, 2, row.messageKey);
        sqlite3_bind_int64(statement, 3, row.offset);
        sqlite3_bind_int64(statement, 4, row.actualSize);
        sqlite3_bind_int64(statement, 5, row.diskSize);
        sqlite3_bind_text(statement, 6, row.messageId.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(statement, 7, row.time);
        sqlite3_bind_text(statement, 8, row.displayDetail.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(statement, 9, row.assetUid);
        sqlite3_bind_int64(statement, 10, row.flags);
        sqlite3_bind_text(statement, 11, row.storeToken.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(statement, 12, row.queryStatus);
        sqlite3_step(statement);
    }
    sqlite3_finalize(statement);

    const std::string expected = single.Dump();
    EXPECT_EQ(batched.Dump(), expected);
    const int64_t stored = QueryInt(batched.db_, "SELECT COUNT(*) FROM `TBStore.MorkAssetsV1`;");
    EXPECT_EQ(stored, c.rows - static_cast<int>(c.repeats.size()) - (c.refusedKey != 0 ? 1 : 0) +
                          (c.existing > c.rows ? c.existing - c.rows : 0));
}

INSTANTIATE_TEST_SUITE_P(
    Runs, MorkAssetRowWriterCases,
    ::testing::Values(RowWriterCase{"FewerThanARun", 10, 0, {}, 0},
                      RowWriterCase{"ExactlyOneRun", static_cast<int>(MorkAssetRowWriter::kRowsPerStatement), 0, {}, 0},
                      RowWriterCase{"RunsAndARest", 150, 0, {40, 65}, 0},
                      RowWriterCase{"EarlierRowsReplaced", 140, 70, {3}, 0},
                      RowWriterCase{"ARowOfARunRefused", 140, 0, {}, 70},
                      RowWriterCase{"ARowOfTheRestRefused", 140, 0, {}, 135}),
    [](const ::testing::TestParamInfo<RowWriterCase>& info) { return std::string(info.param.name); });

// A walk's status writes, grouped and sent in runs, named by identity alone or also by the row
// ids the walk loaded: each row ends with the state of its last write, a deletion removes the
// row, an unknown message changes nothing, a row the synchronisation replaced after the walk
// loaded it (a new row id) still gets its state, and a run whose statement is refused still
// writes its other rows.
class MorkFolderStatusRuns : public ::testing::TestWithParam<bool> {};

TEST_P(MorkFolderStatusRuns, RowsEndWithTheirLastWrittenState)
{
    const bool withRowIds = GetParam();
    VelmoorTest::TempDir dir;
    const fs::path inboxPath = dir / "Mail/Local Folders/Inbox";
    auto headers = WriteMbox(inboxPath, 300, MboxOptions{});
    WriteBytes(dir / "Mail/Local Folders/Inbox.msf", MorkSummary(headers));
    SetFileTime(dir / "Mail/Local Folders/Inbox.msf", 1797000000);
    auto store = OpenStore(dir.Path());
    auto inbox = FolderAt(store, {u"Mail", u"Local Folders", u"Inbox"});
    ASSERT_TRUE(inbox);
    ASSERT_EQ(inbox->SyncWithSummary(nullptr), 0);
    const auto records = inbox->LoadRecords(" ORDER BY `ROWID`;");
    ASSERT_EQ(records.size(), 300u);
    const auto uid = [&](size_t i) { return records[i].assetUid; };
    std::map<uint32_t, int64_t> loadedRowIds;
    for (const auto& record : records)
        loadedRowIds[record.assetUid] = record.rowId;
    // Three messages change in the summary after the walk loaded its rows: new rows, state 2.
    for (size_t i : {10u, 120u, 270u})
        headers[i].flags |= 0x1;
    WriteBytes(dir / "Mail/Local Folders/Inbox.msf", MorkSummary(headers));
    SetFileTime(dir / "Mail/Local Folders/Inbox.msf", 1797000005);
    ASSERT_EQ(inbox->SyncWithSummary(nullptr), 0);
    std::map<uint32_t, int> expected;
    for (const auto& record : inbox->LoadRecords(";")) {
        expected[record.assetUid] = record.queryStatus;
        EXPECT_EQ(record.rowId != loadedRowIds[record.assetUid], record.queryStatus == 2);
    }
    // A trigger refuses state 5 for one message: only that row keeps its state.
    const uint32_t refused = uid(150);
    sqlite3_exec(inbox->GetDatabase(),
                 ("CREATE TRIGGER refuse BEFORE UPDATE ON `TBStore.MorkAssetsV1` WHEN NEW.QUERYSTATUS = 5 AND "
                  "OLD.MORKASSETUID = '" + std::to_string(refused) + "' BEGIN SELECT RAISE(ABORT, 'refused'); END;")
                     .c_str(),
                 nullptr, nullptr, nullptr);

    std::vector<std::pair<uint32_t, int>> writes;
    for (size_t i = 0; i < 100; ++i)
        writes.emplace_back(uid(i), 1);
    writes.emplace_back(uid(100), StatusDeleted);
    writes.emplace_back(uid(101), StatusDeleted);
    for (size_t i = 102; i < 190; ++i)
        writes.emplace_back(uid(i), 5);
    writes.emplace_back(uid(0), 5);       // an earlier row written again, in a later run
    writes.emplace_back(0xFFFFFFF0u, 1);  // no such message
    for (size_t i = 190; i < 260; ++i) {
        writes.emplace_back(uid(i), 1);
        if (i == 200)
            writes.emplace_back(uid(195), 1);  // named twice within one run
    }
    writes.emplace_back(uid(230), 2);  // the later state wins over the run's
    for (size_t i = 260; i < 300; ++i)
        writes.emplace_back(uid(i), 1);
    ASSERT_GT(writes.size(), 256u) << "one group fills and is written on its own";

    for (const auto& [assetUid, status] : writes) {
        inbox->RecordStatus(assetUid, status, withRowIds && loadedRowIds.count(assetUid) ? loadedRowIds[assetUid] : 0);
        if (!expected.count(assetUid) || (assetUid == refused && status == 5))
            continue;
        if (status == StatusDeleted)
            expected.erase(assetUid);
        else
            expected[assetUid] = status;
    }
    inbox->FlushStatusWrites();

    std::map<uint32_t, int> stored;
    for (const auto& record : inbox->LoadRecords(";"))
        stored[record.assetUid] = record.queryStatus;
    EXPECT_EQ(stored, expected);
    EXPECT_EQ(stored[refused], 0);
}

INSTANTIATE_TEST_SUITE_P(Writes, MorkFolderStatusRuns, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "ByRowIdAndIdentity" : "ByIdentity");
                         });

}  // namespace
