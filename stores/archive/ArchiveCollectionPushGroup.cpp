// The collection's part of a push group: the rows of the group's items, kept in memory until the
// archives that hold the items are synced.
#include <sqlite3.h>

#include <algorithm>

#include "core/log/GlobalLog.h"
#include "core/sqlite/SQLiteLockedSavepoint.h"
#include "stores/archive/ArchiveAddressText.h"
#include "stores/archive/ArchiveCollectionStore.h"

namespace DraveneMIMEEngineCommon {

bool ArchiveCollectionStore::FindPendingRow(uint64_t itemId, ItemRecord& record)
{
    std::lock_guard<std::mutex> hold(pendingRowsLock);
    const auto found = pendingRows.find(itemId);
    if (found == pendingRows.end())
        return false;
    record = found->second;
    return true;
}

uint64_t ArchiveCollectionStore::LargestPendingItemID()
{
    std::lock_guard<std::mutex> hold(pendingRowsLock);
    return pendingRows.empty() ? 0 : pendingRows.rbegin()->first;
}

bool ArchiveCollectionStore::FlushPushGroup()
{
    std::lock_guard<std::recursive_mutex> hold(pushLock);
    const bool synced = ArchiveStore::FlushPushGroup();
    std::map<uint64_t, ItemRecord> rows;
    {
        // Copied, not moved: look-ups keep finding the rows until they are in the table.
        std::lock_guard<std::mutex> holdRows(pendingRowsLock);
        rows = pendingRows;
    }
    if (rows.empty())
        return synced;
    bool recorded = false;
    if (synced && database && !closeRequested.load()) {
        DraveneCommon::SQLiteLockedSavepoint savepoint(database, true);
        auto insert = DraveneCommon::SQLitePrepare(
            database,
            "INSERT OR REPLACE INTO `ArchiveCollectionStore.ItemRecords` (`ItemID`, `ItemType`, `LocationID`, "
            "`ItemHash`, `ItemUUID`) VALUES (?, ?, '00', ?, ?);",
            -1);
        recorded = savepoint.IsActive() && insert;
        for (auto row = rows.begin(); recorded && row != rows.end(); ++row) {
            sqlite3_reset(insert.get());
            const std::string address = ArchivedStorage::AddressText(row->second.ItemUUID);
            recorded = DraveneCommon::SQLiteBindValues(insert, 1, row->second.ItemID, row->second.ItemType,
                                                       row->second.ItemHash, std::string_view(address)) == 0 &&
                       sqlite3_step(insert.get()) == SQLITE_DONE;
        }
        insert.reset();
        recorded = savepoint.End(recorded) == 0 && recorded;
    }
    {
        std::lock_guard<std::mutex> holdRows(pendingRowsLock);
        pendingRows.clear();
    }
    if (!recorded)
        DV_LOG(DraveneCommon::LogError,
               "%s ERROR: ArchiveCollectionStore::FlushPushGroup - %llu items pushed were not recorded; they are "
               "copied again\n",
               static_cast<unsigned long long>(rows.size()));
    return synced && recorded;
}

}  // namespace DraveneMIMEEngineCommon
