/*
 * Reads one row through the same base statement the searches use, here without an expression, and
 * returns it as a record. The outer function takes the store's lock, checks that the store is open
 * and passes its connection to the inner one; the row readers deliver the record through a one-row
 * sink.
 */
#include "search/FinderRowFetch.h"

#include <sqlite3.h>

#include <mutex>

#include "search/CardSearchQueries.h"
#include "stores/viewcache/DVViewCacheAssetStore.h"

namespace DraveneMIMEEngineCommon {

DataFinderAssetInfoPtr FetchViewCacheRow(sqlite3* database, int32_t folderKind, int64_t rowId)
{
    if (database == nullptr)
        return nullptr;
    SearchParameters parameters;
    const std::optional<std::string> base = BuildViewCacheSearchQuery(folderKind, nullptr, false, parameters, {});
    if (!base)
        return nullptr;
    // Without an expression the base has no condition of its own, so WHERE can follow and ?1 is
    // free for the row id.
    const std::string sql = *base + " WHERE detail.ROWID = ?1;";
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(database, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return nullptr;
    }
    SingleRowDataHandler handler;
    sqlite3_bind_int64(statement, 1, rowId);
    if (sqlite3_step(statement) == SQLITE_ROW) {
        if (folderKind == 2)
            ReadContactRow(statement, handler);
        else if (folderKind == 1)
            ReadCalendarEventRow(statement, handler);
        else
            ReadEmailRow(statement, handler);
    }
    // The record holds copies of the column texts, which SQLite frees here.
    sqlite3_finalize(statement);
    return handler.GetDataObject();
}

DataFinderAssetInfoPtr CreateSingleRowDataHandler(const std::shared_ptr<DVViewCacheAssetStore>& store,
                                                  int32_t folderKind, int64_t rowId)
{
    if (!store)
        return nullptr;
    std::lock_guard<std::recursive_timed_mutex> hold(store->GetViewCacheLock());
    if (!store->GetOpenState())
        return nullptr;
    DataFinderAssetInfoPtr row = FetchViewCacheRow(store->GetCacheDatabase(), folderKind, rowId);
    if (row)
        row->store = store;
    return row;
}

}  // namespace DraveneMIMEEngineCommon
