// The store-wide queries, the backing stores and the permanent deletion marks.
#include <sqlite3.h>

#include <algorithm>
#include <ctime>

#include "core/log/GlobalLog.h"
#include "core/sqlite/SQLiteStatement.h"
#include "core/time/EpochConversions.h"
#include "stores/archive/ArchiveAddressText.h"
#include "stores/archive/ArchiveCollectionStore.h"
#include "stores/viewcache/DVViewCacheAssetStore.h"
#include "stores/viewcache/ViewCacheSchema.h"

namespace DraveneMIMEEngineCommon {

using namespace DraveneCommon;

namespace {

// The detail table of the types the look-ups answer for; null for any other.
const char* QueryDetailTable(int assetType)
{
    switch (assetType) {
    case 2: return "MessageDetailsV1";
    case 3: return "ContactDetailsV1";
    case 4: return "CalendarDetailsV1";
    default: return nullptr;
    }
}

int64_t QueryCount(sqlite3* db, const std::string& sql)
{
    int64_t count = 0;
    return SQLiteStepInt64(SQLitePrepareStatement(db, sql.c_str(), -1), count) == SQLITE_ROW ? count : 0;
}

}  // namespace

void DVViewCacheAssetStore::AddBackingStore(std::shared_ptr<IAssetStore> store)
{
    std::lock_guard<std::recursive_timed_mutex> hold(viewCacheLock);
    std::lock_guard<std::recursive_mutex> holdStore(storeLock);
    if (store && std::find(backingStores.begin(), backingStores.end(), store) == backingStores.end())
        backingStores.push_back(std::move(store));
}

void DVViewCacheAssetStore::RemoveBackingStore(std::shared_ptr<IAssetStore> store)
{
    std::lock_guard<std::recursive_timed_mutex> hold(viewCacheLock);
    std::lock_guard<std::recursive_mutex> holdStore(storeLock);
    const auto found = std::find(backingStores.begin(), backingStores.end(), store);
    if (found != backingStores.end())
        backingStores.erase(found);
}

std::vector<std::shared_ptr<IAssetStore>> DVViewCacheAssetStore::GetBackingStores()
{
    std::lock_guard<std::recursive_timed_mutex> hold(viewCacheLock);
    std::lock_guard<std::recursive_mutex> holdStore(storeLock);
    return backingStores;
}

int DVViewCacheAssetStore::PermanentlyDeleteAssetFromBackingStores(const std::string& trackId)
{
    ArchivedStorage::ArchiveItemAddress address {};
    if (!ArchivedStorage::ParseAddressText(trackId, address)) {
        DV_LOG(LogError, "%s ERROR: BadCast: on assetTrackID in PermanentlyDeleteAssetFromBackingStores\n");
        // No mark is written: the caller must keep its row, or the item returns at the next re-index.
        return 2;
    }
    const uint32_t minutes = static_cast<uint32_t>(Utilities::UnixToMinutesSince1601(static_cast<int64_t>(std::time(nullptr))));
    auto mark = std::make_shared<std::vector<uint8_t>>(
        std::vector<uint8_t> {static_cast<uint8_t>(minutes), static_cast<uint8_t>(minutes >> 8),
                              static_cast<uint8_t>(minutes >> 16), static_cast<uint8_t>(minutes >> 24)});
    bool marked = false;
    for (const auto& store : GetBackingStores()) {
        auto collection = std::dynamic_pointer_cast<ArchiveCollectionStore>(store);
        if (!collection)
            continue;
        if (!collection->AddReference(address, 2, mark))
            return 2;
        marked = true;
    }
    if (!marked)
        DV_LOG(LogError, "%s ERROR: PermanentlyDeleteAssetFromBackingStores - no backing collection store for %s\n",
               trackId.c_str());
    return marked ? 0 : 2;
}

int64_t DVViewCacheAssetStore::CountItemsCreatedBetween(int64_t from, int64_t to)
{
    int64_t total = 0;
    for (const DetailTable& table : DetailTables) {
        const std::string sql =
            std::string("SELECT COUNT(*) FROM `") + table.name + "` WHERE DATECREATED >= ?1 AND DATECREATED <= ?2;";
        int64_t count = 0;
        if (SQLiteStepInt64(SQLitePrepare(cacheDatabase, sql.c_str(), -1, from, to), count) == SQLITE_ROW)
            total += count;
    }
    return total;
}

int64_t DVViewCacheAssetStore::GetMaxRowID(int assetType)
{
    const char* table = QueryDetailTable(assetType);
    if (!table)
        return 0;
    return QueryCount(cacheDatabase, std::string("SELECT MAX(ROWID) FROM `") + table + "`;");
}

int64_t DVViewCacheAssetStore::CountPartialItems()
{
    int64_t total = 0;
    for (const DetailTable& table : DetailTables)
        total += QueryCount(cacheDatabase, std::string("SELECT COUNT(*) FROM `") + table.name + "` WHERE " +
                                               ViewCacheFlags::CurrentUncached + ";");
    return total;
}

std::string DVViewCacheAssetStore::GetSourceTrackIdByBackupTrackId(int assetType, const std::string& backupTrackId)
{
    const char* table = QueryDetailTable(assetType);
    if (!table)
        return {};
    const std::string sql =
        std::string("SELECT `SOURCEASSETTRACKID` FROM `") + table + "` WHERE `BACKUPASSETTRACKID`=?1;";
    SQLiteStatement statement = SQLitePrepare(cacheDatabase, sql.c_str(), -1, backupTrackId);
    std::string joined;
    while (statement && sqlite3_step(statement.get()) == SQLITE_ROW) {
        std::string text;
        SQLiteColumnText(statement, 0, text);
        joined += text;
    }
    return joined;
}

std::string DVViewCacheAssetStore::GetSourceTrackIdByRowID(int assetType, int64_t rowId)
{
    const char* table = QueryDetailTable(assetType);
    if (!table)
        return {};
    const std::string sql = std::string("SELECT `SOURCEASSETTRACKID` FROM `") + table + "` WHERE `ROWID`=?1;";
    SQLiteStatement statement = SQLitePrepare(cacheDatabase, sql.c_str(), -1, rowId);
    std::string text;
    if (statement && sqlite3_step(statement.get()) == SQLITE_ROW)
        SQLiteColumnText(statement, 0, text);
    return text;
}

}  // namespace DraveneMIMEEngineCommon
