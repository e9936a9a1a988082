#include "stores/viewcache/DVViewCacheIterators.h"

#include <sqlite3.h>

#include <string>
#include <vector>

#include "assets/AssetQueryResults.h"
#include "stores/viewcache/DVViewCacheAssetFolder.h"
#include "stores/viewcache/DVViewCacheAssetStore.h"
#include "stores/viewcache/ViewCacheSchema.h"

namespace DraveneMIMEEngineCommon {

using namespace DraveneCommon;

namespace {

std::string IteratorColumnText(const SQLiteStatement& statement, int column)
{
    std::string text;
    SQLiteColumnText(statement, column, text);
    return text;
}

int64_t IteratorColumnInt64(const SQLiteStatement& statement, int column)
{
    int64_t value = 0;
    SQLiteColumnInt64(statement, column, value);
    return value;
}

// The result for an item fetched by its backup id.
std::shared_ptr<IAssetQueryResult> RetrievedResult(const std::shared_ptr<IAsset>& asset, const std::string& backupId,
                                                   int status)
{
    // Without the item its id still names it: the run reports it by what the index holds of it.
    if (asset)
        return std::make_shared<NewAssetQueryResult>(asset, 1, backupId, status);
    return std::make_shared<NewAssetQueryResult>(nullptr, 0, backupId, status);
}

}  // namespace

DVViewCacheAllAssetIterator::DVViewCacheAllAssetIterator(int kind, ProgressPtr progress, CancelPtr cancel,
                                                         LoggerPtr logger,
                                                         std::shared_ptr<DVViewCacheAssetFolder> folder)
    : progress(std::move(progress)), cancel(std::move(cancel)), logger(std::move(logger)), folder(std::move(folder)),
      kind(kind)
{
}

int DVViewCacheAllAssetIterator::Initialize()
{
    if (initialised)
        return 0;
    initialised = true;
    // The count of the kind asked for: a folder whose items are all deleted still lists them.
    const uint64_t count = kind == UncachedAssets  ? folder->GetFlaggedCount()
                           : kind == DeletedAssets ? folder->GetUnreadCount()
                                                   : folder->GetAssetCount();
    if (folder->GetRowId() == -1 || count < 1)
        return 0;
    const int64_t asOf = folder->GetAsOfTime();
    const bool live = asOf == -1;
    std::string condition;
    if (kind == UncachedAssets)
        condition = live ? ViewCacheFlags::CurrentUncached : ViewCacheFlags::AnyUncached;
    else if (kind == DeletedAssets)
        condition = live ? ViewCacheFlags::CurrentDeleted : ViewCacheFlags::AnyDeleted;
    else
        condition = live ? ViewCacheFlags::CurrentNotDeleted : ViewCacheFlags::AnyNotDeleted;
    if (asOf == 0)
        condition += " AND DATEEXPIRED IS NULL";
    else if (asOf > 0)
        condition += " AND DATECREATED <=" + std::to_string(asOf) + " AND (DATEEXPIRED >" + std::to_string(asOf) +
                     " OR DATEEXPIRED IS NULL)";
    // Every kind of item the folder holds, whatever the folder's own kind (a contact filed among
    // mail, an appointment in Deleted Items): the rows of the folder's own table first, then
    // those of the other tables in their order. DETAILTABLE names the row's table.
    const std::string own = folder->GetIteratorDetailTable();
    std::vector<size_t> order;
    for (size_t t = 0; t < DetailTables.size(); ++t)
        if (own == DetailTables[t].name)
            order.insert(order.begin(), t);
        else
            order.push_back(t);
    std::string sql;
    for (size_t position = 0; position < order.size(); ++position) {
        if (!sql.empty())
            sql += " UNION ALL ";
        sql += "select BACKUPASSETTRACKID, SOURCEASSETTRACKID, ROWID AS ROWNUMBER, FLAGS, " + std::to_string(order[position]) +
               " AS DETAILTABLE, " + std::to_string(position) + " AS POSITION from `" + DetailTables[order[position]].name +
               "` where FOLDERID=" + std::to_string(folder->GetRowId()) + " AND " + condition;
    }
    sql += " ORDER BY POSITION, ROWNUMBER;";
    statement = SQLitePrepareStatement(folder->GetCacheDatabase(), sql.c_str(), -1);
    Increment();
    return 0;
}

void DVViewCacheAllAssetIterator::Increment()
{
    hasRow = statement && sqlite3_step(statement.get()) == SQLITE_ROW;
}

std::shared_ptr<IAssetQueryResult> DVViewCacheAllAssetIterator::Dereference()
{
    if (!hasRow)
        return nullptr;
    if (kind == UncachedAssets)
        return std::make_shared<NewAssetQueryResult>(nullptr, 1, IteratorColumnText(statement, 1), 0);
    if (kind == DeletedAssets)
        return nullptr;
    const std::string backupId = IteratorColumnText(statement, 0);
    std::shared_ptr<IAsset> asset;
    const int status = folder->RetrieveAsset(backupId, nullptr, cancel, logger, &asset);
    return RetrievedResult(asset, backupId, status);
}

int DVViewCacheAllAssetIterator::GetTotalCount(uint64_t* count)
{
    if (count)
        *count = kind == UncachedAssets  ? folder->GetFlaggedCount()
                 : kind == DeletedAssets ? folder->GetUnreadCount()
                                         : folder->GetAssetCount();
    return 0;
}

IAssetIterator::AssetMetaInfo DVViewCacheAllAssetIterator::GetMetaInfo()
{
    if (!hasRow)
        return {};
    const auto table = static_cast<size_t>(IteratorColumnInt64(statement, 4));
    return {IteratorColumnText(statement, 0), IteratorColumnText(statement, 1), folder->GetFolderId(),
            table < DetailTables.size() ? DetailTables[table].assetType : folder->GetFolderAssetType(),
            static_cast<int>(static_cast<int32_t>(IteratorColumnInt64(statement, 3)))};
}

int64_t DVViewCacheAllAssetIterator::GetCurrentRowId()
{
    return hasRow ? IteratorColumnInt64(statement, 2) : 0;
}

DVViewCacheSelectedAssetIterator::DVViewCacheSelectedAssetIterator(ProgressPtr progress, CancelPtr cancel,
                                                                   LoggerPtr logger,
                                                                   std::shared_ptr<DVViewCacheAssetFolder> folder)
    : progress(std::move(progress)), cancel(std::move(cancel)), logger(std::move(logger)), folder(std::move(folder))
{
}

int DVViewCacheSelectedAssetIterator::Initialize()
{
    if (initialised)
        return 0;
    rows = folder->GetSelectedRows();
    position = rows.begin();
    initialised = true;
    return 0;
}

void DVViewCacheSelectedAssetIterator::Increment()
{
    if (HasCurrent())
        ++position;
}

std::shared_ptr<IAssetQueryResult> DVViewCacheSelectedAssetIterator::Dereference()
{
    if (!HasCurrent())
        return nullptr;
    std::string backupId;
    const std::string table = folder->GetIteratorDetailTable();
    if (!table.empty()) {
        const std::string sql = "select BACKUPASSETTRACKID from `" + table + "` where FOLDERID=?1 AND ROWID=?2;";
        SQLiteStatement select = SQLitePrepare(folder->GetCacheDatabase(), sql.c_str(), -1, folder->GetRowId(), *position);
        if (select && sqlite3_step(select.get()) == SQLITE_ROW)
            backupId = IteratorColumnText(select, 0);
    }
    if (backupId.empty())
        return std::make_shared<NewAssetQueryResult>(nullptr, 0, std::string(), 2);
    std::shared_ptr<IAsset> asset;
    folder->RetrieveAsset(backupId, nullptr, cancel, logger, &asset);
    if (asset)
        return std::make_shared<NewAssetQueryResult>(asset, 1, backupId, 0);
    return std::make_shared<NewAssetQueryResult>(nullptr, 0, backupId, 2);
}

int DVViewCacheSelectedAssetIterator::GetTotalCount(uint64_t* count)
{
    if (count)
        *count = rows.size();
    return 0;
}

IAssetIterator::AssetMetaInfo DVViewCacheSelectedAssetIterator::GetMetaInfo()
{
    const std::string table = folder->GetIteratorDetailTable();
    if (!HasCurrent() || table.empty())
        return {};
    const std::string sql = "select BACKUPASSETTRACKID, FLAGS from `" + table + "` where FOLDERID=?1 AND ROWID=?2;";
    SQLiteStatement select = SQLitePrepare(folder->GetCacheDatabase(), sql.c_str(), -1, folder->GetRowId(), *position);
    // A selected row that is gone gives the empty record.
    if (!select || sqlite3_step(select.get()) != SQLITE_ROW)
        return {};
    return {IteratorColumnText(select, 0), std::string(), folder->GetFolderId(), folder->GetFolderAssetType(),
            static_cast<int>(static_cast<int32_t>(IteratorColumnInt64(select, 1)))};
}

namespace DVViewCacheAssetStoreLocal {

namespace {

const char* StorePhaseSQL(int phase)
{
    switch (phase) {
    case 2:
        return "SELECT BACKUPASSETTRACKID, SOURCEASSETTRACKID, FOLDERID, FLAGS from `MessageDetailsV1` WHERE "
               "(FLAGS >> 24) = 0 ORDER BY ROWID;";
    case 3:
        return "SELECT BACKUPASSETTRACKID, SOURCEASSETTRACKID, FOLDERID, FLAGS from `ContactDetailsV1` WHERE "
               "(FLAGS >> 24) = 0 ORDER BY ROWID;";
    default:
        return "SELECT BACKUPASSETTRACKID, SOURCEASSETTRACKID, FOLDERID, FLAGS from `CalendarDetailsV1`  WHERE "
               "(FLAGS >> 24) = 0 ORDER BY ROWID;";
    }
}

}  // namespace

DVViewCacheStoreAssetIterator::DVViewCacheStoreAssetIterator(std::shared_ptr<DVViewCacheAssetStore> store)
    : store(std::move(store))
{
}

int DVViewCacheStoreAssetIterator::Initialize()
{
    if (initialised)
        return 0;
    initialised = true;
    SQLiteStatement folders = SQLitePrepareStatement(store->GetCacheDatabase(), "SELECT ROWID, FOLDERUID FROM `FoldersV1`", -1);
    while (folders && sqlite3_step(folders.get()) == SQLITE_ROW)
        if (sqlite3_column_type(folders.get(), 1) != SQLITE_NULL)
            folderIds[IteratorColumnInt64(folders, 0)] = IteratorColumnText(folders, 1);
    phase = 2;
    Increment();
    return 0;
}

void DVViewCacheStoreAssetIterator::Increment()
{
    hasRow = false;
    while (true) {
        if (!statement) {
            statement = SQLitePrepareStatement(store->GetCacheDatabase(), StorePhaseSQL(phase), -1);
            if (!statement)
                return;
        }
        if (sqlite3_step(statement.get()) == SQLITE_ROW) {
            hasRow = true;
            return;
        }
        if (phase >= 4) {
            // Finished: a kept statement that is done only ever answers "done" again.
            return;
        }
        statement.reset();
        ++phase;
    }
}

std::shared_ptr<IAssetQueryResult> DVViewCacheStoreAssetIterator::Dereference()
{
    if (!hasRow)
        return nullptr;
    auto folder = store->GetFolderByRowID(IteratorColumnInt64(statement, 2));
    if (!folder)
        return std::make_shared<NewAssetQueryResult>(nullptr, 0, std::string(), 2);
    const std::string backupId = IteratorColumnText(statement, 0);
    std::shared_ptr<IAsset> asset;
    const int status = folder->RetrieveAsset(backupId, nullptr, cancel, logger, &asset);
    return RetrievedResult(asset, backupId, status);
}

int DVViewCacheStoreAssetIterator::GetTotalCount(uint64_t* count)
{
    if (count)
        *count = static_cast<uint64_t>(store->GetTotalAssetCount(1));
    return 0;
}

IAssetIterator::AssetMetaInfo DVViewCacheStoreAssetIterator::GetMetaInfo()
{
    if (!hasRow)
        return {};
    const auto folder = folderIds.find(IteratorColumnInt64(statement, 2));
    return {IteratorColumnText(statement, 0), IteratorColumnText(statement, 1),
            folder == folderIds.end() ? std::string() : folder->second, phase,
            static_cast<int>(static_cast<int32_t>(IteratorColumnInt64(statement, 3)))};
}

}  // namespace DVViewCacheAssetStoreLocal

}  // namespace DraveneMIMEEngineCommon
