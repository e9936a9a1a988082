// Removing for good the rows the user deleted, after the backing stores have marked the items
// deleted; without that mark the item would come back at the next re-index, so the rows stay.
#include <sqlite3.h>

#include <utility>
#include <vector>

#include "core/sqlite/SQLiteSavepoint.h"
#include "core/sqlite/SQLiteStatement.h"
#include "core/threads/ICancelable.h"
#include "core/threads/IProgressPresenter.h"
#include "search/query/FullTextWords.h"
#include "stores/viewcache/DVViewCacheAssetFolder.h"
#include "stores/viewcache/DVViewCacheAssetStore.h"
#include "stores/viewcache/flags/ViewCacheRowIds.h"

namespace DraveneMIMEEngineCommon {

using namespace DraveneCommon;

namespace {

const char* PurgeDetailTable(int folderType)
{
    switch (folderType) {
    case 4:
    case 7:
    case 9: return "MessageDetailsV1";
    case 2: return "ContactDetailsV1";
    case 1: return "CalendarDetailsV1";
    default: return "GeneralAssetDetailsV1";
    }
}

// The external-content Conversation row is removed by the words SQLite reads from the detail
// row's SUBJECT, while the index holds the words of its word form (FullTextWords.h): the row is
// given that form first, or the words split out of a dotted run would stay behind.
void GiveSubjectWordForm(sqlite3* db, int64_t id)
{
    SQLiteStatement select = SQLitePrepare(db, "SELECT SUBJECT FROM `MessageDetailsV1` WHERE ROWID=?1", -1, id);
    if (!select || sqlite3_step(select.get()) != SQLITE_ROW || sqlite3_column_type(select.get(), 0) == SQLITE_NULL)
        return;
    std::string subject;
    SQLiteColumnText(select, 0, subject);
    const std::string words = FullTextIndexWords(subject);
    if (words != subject)
        SQLiteStepToDone(SQLitePrepare(db, "UPDATE `MessageDetailsV1` SET SUBJECT=?2 WHERE ROWID=?1", -1, id, words));
}

// The statements that remove one item's rows. The external-content Conversation row goes before
// its MessageDetailsV1 row: its words are found through that row, and would stay otherwise.
std::vector<const char*> PurgeStatements(const std::string& table)
{
    if (table == "MessageDetailsV1")
        return {"DELETE FROM `Conversation` WHERE ROWID=?1", "DELETE FROM `MessageDetailsV1` WHERE ROWID=?1",
                "DELETE FROM `MessageRecipients` WHERE MESSAGEID=?1",
                "DELETE FROM `MessageAttachments` WHERE MESSAGEID=?1"};
    if (table == "ContactDetailsV1")
        return {"DELETE FROM `ContactDetailsV1` WHERE ROWID=?1"};
    if (table == "CalendarDetailsV1")
        return {"DELETE FROM `CalendarDetailsV1` WHERE ROWID=?1", "DELETE FROM `CalendarAttendees` WHERE EVENTID=?1",
                "DELETE FROM `CalendarSummary` WHERE ROWID=?1"};
    return {"DELETE FROM `GeneralAssetDetailsV1` WHERE ROWID=?1"};
}

}  // namespace

int DVViewCacheAssetFolderMutable::PurgeDeletedItems(ProgressPtr progress, CancelPtr cancel)
{
    if (rowId <= 0)
        return 0;
    const std::string table = PurgeDetailTable(GetFolderType());
    auto store = GetViewCacheStore();
    if (!store)
        return 2;
    std::vector<std::pair<int64_t, std::string>> flagged;
    {
        const std::string sql =
            "SELECT ROWID, BACKUPASSETTRACKID FROM `" + table + "` WHERE (FLAGS & 0x2) = 0X2 AND FOLDERID=?1";
        SQLiteStatement select = SQLitePrepare(database, sql.c_str(), -1, rowId);
        while (select && sqlite3_step(select.get()) == SQLITE_ROW) {
            std::pair<int64_t, std::string> row;
            SQLiteColumnInt64(select, 0, row.first);
            SQLiteColumnText(select, 1, row.second);
            flagged.push_back(std::move(row));
        }
    }
    std::vector<int64_t> removable;
    for (const auto& [id, backupId] : flagged) {
        const int marked = store->PermanentlyDeleteAssetFromBackingStores(backupId);
        if (marked != 0)
            return marked;
        removable.push_back(id);
        if (progress)
            progress->AddProgress(1);
        if (cancel && cancel->IsCancelled())
            break;
    }
    if (removable.empty())
        return 0;
    RecordDetailRowIdHighWater(database, table);
    SQLiteSavepoint savepoint(database, "PURGEDELETEDITEMS", true);
    const std::vector<const char*> statements = PurgeStatements(table);
    for (int64_t id : removable) {
        if (table == "MessageDetailsV1")
            GiveSubjectWordForm(database, id);
        for (const char* sql : statements)
            SQLiteStepToDone(SQLitePrepare(database, sql, -1, id));
    }
    savepoint.Release();
    return 0;
}

}  // namespace DraveneMIMEEngineCommon
