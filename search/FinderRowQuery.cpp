/*
 * Runs one search over several stores in turn. The base statement and its bound values are built
 * once; for each store the folder, flag, date, row-range and sort conditions are appended, and the
 * rows go to the sink while that store's lock is held. The stop flag is looked at while waiting
 * for a lock, between rows and, through SQLite's progress handler, inside a long step. Sorting
 * happens inside each store's statement, so rows of different stores are not merged into one
 * order.
 */
#include "search/FinderRowQuery.h"

#include <sqlite3.h>

#include <chrono>

#include "core/log/GlobalLog.h"
#include "core/text/StringConversions.h"
#include "search/CardSearchQueries.h"
#include "stores/viewcache/DVViewCacheAssetStore.h"

namespace DraveneMIMEEngineCommon {

namespace FinderRowQuerySQL {

// The ORDER BY text for a column, or null when the item kind cannot sort by it; the caller then
// drops that key. The texts come from this fixed table and so need no escaping.
const char* SortColumnText(int32_t folderKind, DatabaseColumns column)
{
    const bool email = folderKind == 4 || folderKind == 7 || folderKind == 9;
    switch (column) {
    case DatabaseColumns::Name:
        return email ? "ae.NAME COLLATE NOCASE"
               : folderKind == 2 ? "detail.CONTACTNAME  COLLATE NOCASE"
               : folderKind == 1 ? "ae.NAME  COLLATE NOCASE"
                                 : nullptr;
    case DatabaseColumns::Subject:
        return email ? "detail.SUBJECT COLLATE NOCASE" : folderKind == 1 ? "sumry.SUMMARY  COLLATE NOCASE" : nullptr;
    case DatabaseColumns::Size:
        return email || folderKind == 1 || folderKind == 2 ? "detail.SIZE" : nullptr;
    case DatabaseColumns::Date:
        return email ? "detail.DATESENT" : nullptr;
    case DatabaseColumns::HasAttachments:
        return email ? "HASATTACHMENTS" : nullptr;
    case DatabaseColumns::RowId:
        // Qualified: the statement may join tables that have a ROWID of their own.
        return email || folderKind == 1 || folderKind == 2 ? "detail.ROWID" : nullptr;
    default:
        return nullptr;
    }
}

// Bit 0x2 is tested first, so mode 3 acts like mode 2. The partial view compares two flag bits at
// once: flags 0x4 pass, flags 0x6 do not, since the deleted bit is set as well. With a snapshot
// time of 0 or more the generation is left out, because the date conditions decide which rows are
// current.
std::string FlagsCondition(int32_t mode, int64_t snapshotTime)
{
    if (snapshotTime >= 0) {
        if (mode & 0x2)
            return " (detail.FLAGS & 0x00000002) = 0x2";
        if (mode & 0x1)
            return " (detail.FLAGS & 0x00000006) = 0x4";
        return " (detail.FLAGS & 0x00000002) = 0";
    }
    // The expiry generation starts at bit 24 and is not capped at 8 bits: tested with a shift, so a
    // 256th generation is not taken for a current row.
    if (mode & 0x2)
        return " (detail.FLAGS >> 24) = 0 AND (detail.FLAGS & 0x00000002) = 0x2";
    if (mode & 0x1)
        return " (detail.FLAGS >> 24) = 0 AND (detail.FLAGS & 0x00000006) = 0x4";
    return " (detail.FLAGS >> 24) = 0 AND (detail.FLAGS & 0x00000002) = 0";
}

// SQLite aborts the running step with SQLITE_INTERRUPT when this returns non-zero.
int StopRequested(void* context)
{
    return static_cast<std::atomic<bool>*>(context)->load() ? 1 : 0;
}

// Waits for the store's lock in one-second slices, looking at the stop flag between them.
bool LockStore(std::recursive_timed_mutex& lock, const std::atomic<bool>& stopped)
{
    if (lock.try_lock())
        return true;
    while (!lock.try_lock_for(std::chrono::seconds(1))) {
        if (stopped.load())
            return false;
    }
    return true;
}

void ReportNotUnderstood(IDataHandler& sink, const StoreWeakPtr& store, sqlite3* db)
{
    DV_LOG(DraveneCommon::LogError, "%s ERROR: QueryViewCacheRows - query not understood: %s\n", sqlite3_errmsg(db));
    sink.QueryFailed(store, u"query not understood");
}

// Runs one store's statement into the sink; false when the database refused it.
bool RunStoreStatement(sqlite3* db, const std::string& sql, const SearchParameters& parameters,
                       const std::shared_ptr<DVViewCacheAssetStore>& store, IDataHandler& sink, int32_t folderKind,
                       bool idsOnly, std::atomic<bool>& stopped)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return false;
    }
    for (size_t i = 0; i < parameters.size(); ++i) {
        const std::string value = DraveneStringUtilities::WideToUTF8(parameters[i]);
        // SQLITE_TRANSIENT makes SQLite copy the text; value is gone at the end of this round.
        sqlite3_bind_text(statement, static_cast<int>(i + 1), value.data(), static_cast<int>(value.size()),
                          SQLITE_TRANSIENT);
    }
    bool understood = true;
    int busyRounds = 0;
    while (!stopped.load()) {
        sqlite3_mutex* connection = sqlite3_db_mutex(db);
        // The progress handler belongs to the connection, not the statement, so it is set, used
        // and removed under the connection's mutex. That mutex is recursive, so the step can take
        // it again.
        sqlite3_mutex_enter(connection);
        sqlite3_progress_handler(db, 100, StopRequested, &stopped);
        const int result = sqlite3_step(statement);
        sqlite3_progress_handler(db, 0, nullptr, nullptr);
        sqlite3_mutex_leave(connection);
        if (result == SQLITE_ROW) {
            busyRounds = 0;
            if (idsOnly)
                sink.AddRowId(sqlite3_column_int64(statement, 0), sqlite3_column_int64(statement, 1), store);
            else if (folderKind == 1)
                ReadCalendarEventRow(statement, sink);
            else if (folderKind == 2)
                ReadContactRow(statement, sink);
            else
                ReadEmailRow(statement, sink);
            continue;
        }
        if (result == SQLITE_BUSY || result == SQLITE_LOCKED) {
            // Another connection holds the database: give it time rather than spin.
            sqlite3_sleep(busyRounds++ < 10 ? 1 : 20);
            continue;
        }
        // An interrupt or a stop is a normal end; any other error is reported, though rows already
        // handed over stay with the sink.
        if (result != SQLITE_DONE && result != SQLITE_INTERRUPT && !stopped.load())
            understood = false;
        break;
    }
    sqlite3_finalize(statement);
    return understood;
}

}  // namespace FinderRowQuerySQL

std::string BuildStoreConditions(bool hasExpression, const std::set<uint64_t>& folders, int32_t mode,
                                 int32_t folderKind, const FinderSortKeys& sortKeys, int64_t snapshotTime,
                                 RowIdRange rowIdRange)
{
    using namespace FinderRowQuerySQL;
    // With an expression the base already has a condition. For no expression, folders 3 and 7,
    // mode 0, contacts, size descending, a negative snapshot time and first row 10 the result
    // reads, spacing aside: WHERE detail.FOLDERID IN (3, 7) AND (detail.FLAGS >> 24) = 0 AND
    // (detail.FLAGS & 0x00000002) = 0 AND detail.ROWID >= 10 ORDER BY detail.SIZE DESC;
    std::string sql = hasExpression ? " AND " : " WHERE ";
    if (!folders.empty()) {
        sql += " detail.FOLDERID IN (";
        bool first = true;
        for (uint64_t folder : folders) {
            sql += (first ? "" : ", ") + std::to_string(folder);
            first = false;
        }
        sql += ") AND ";
    }
    sql += FlagsCondition(mode, snapshotTime);
    if (rowIdRange.first > 0)
        sql += " AND detail.ROWID >= " + std::to_string(rowIdRange.first);
    if (rowIdRange.second > 0)
        sql += " AND detail.ROWID <= " + std::to_string(rowIdRange.second);
    // The expiry moment itself is excluded: a row created at 100 and expired at 200 shows at 100
    // and 199 but not at 200.
    if (snapshotTime > 0) {
        const std::string t = std::to_string(snapshotTime);
        sql += " AND detail.DATECREATED <= " + t + " AND (detail.DATEEXPIRED >" + t + " OR detail.DATEEXPIRED IS NULL)";
    } else if (snapshotTime == 0) {
        sql += " AND detail.DATECREATED > 0";
        sql += " AND detail.DATEEXPIRED IS NULL";
    }
    // Cleared only once a key is written, so skipped keys leave neither a stray comma nor an empty
    // ORDER BY.
    bool firstKey = true;
    for (const FinderSortKey& key : sortKeys) {
        const char* text = SortColumnText(folderKind, key.column);
        if (text == nullptr)
            continue;
        sql += firstKey ? " ORDER BY " : ",";
        sql += text;
        if (!key.ascending)
            sql += " DESC";
        firstKey = false;
    }
    return sql + ";";
}

bool QueryViewCacheRows(SearchStopToken& stop, StoreFolderMap storeFolders, StoreModeMap storeModes,
                        QueryExpressionPtr expression, std::shared_ptr<IDataHandler> sink, int32_t folderKind,
                        bool idsOnly, FinderSortKeys sortKeys, int64_t snapshotTime, RowIdRange rowIdRange)
{
    using namespace FinderRowQuerySQL;
    // Held until return, which is what Stop waits for; a sink must therefore not call Stop on this
    // token from within a callback.
    std::lock_guard<std::mutex> running(stop.mutex);
    SearchParameters parameters;
    // Nothing when the query selects no rows: then no store runs a statement.
    const std::optional<std::string> base =
        BuildViewCacheSearchQuery(folderKind, expression, idsOnly, parameters, sortKeys);
    if (sink)
        sink->BeginQuery();
    for (const auto& [weakStore, folders] : storeFolders) {
        auto store = weakStore.lock();
        if (!store)
            continue;
        auto& lock = store->GetViewCacheLock();
        if (!LockStore(lock, stop.stopped))
            break;
        // Takes over the lock LockStore acquired, so each continue or break below releases it.
        std::unique_lock<std::recursive_timed_mutex> held(lock, std::adopt_lock);
        // LockStore does not look at the flag once it gets the lock.
        if (stop.stopped.load())
            break;
        if (!store->GetOpenState())
            continue;
        const auto mode = storeModes.find(weakStore);
        if (sink)
            sink->SetStore(weakStore);
        if (!base || !sink)
            continue;
        const std::string sql = *base + BuildStoreConditions(static_cast<bool>(expression), folders,
                                                             mode == storeModes.end() ? 0 : mode->second, folderKind,
                                                             sortKeys, snapshotTime, rowIdRange);
        sqlite3* db = store->GetCacheDatabase();
        if (db == nullptr)
            continue;
        if (!RunStoreStatement(db, sql, parameters, store, *sink, folderKind, idsOnly, stop.stopped))
            ReportNotUnderstood(*sink, weakStore, db);
    }
    if (sink) {
        sink->EndQuery();
        sink->FlushRows();
    }
    // A store whose statement failed does not change this result; the failure is told only through
    // QueryFailed.
    return !stop.stopped.load();
}

}  // namespace DraveneMIMEEngineCommon
