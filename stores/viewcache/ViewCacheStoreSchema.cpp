// The store's side of the cache database: opening it, its tables and its upgrade.
#include <sqlite3.h>

#include <ctime>
#include <filesystem>

#include "core/log/GlobalLog.h"
#include "core/sqlite/DBSchemaInfo.h"
#include "core/sqlite/SQLiteConnection.h"
#include "platform/HostPath.h"
#include "stores/viewcache/DVViewCacheAssetStore.h"
#include "stores/viewcache/ViewCacheSchema.h"

namespace DraveneMIMEEngineCommon {

using namespace DraveneCommon;

std::string DVViewCacheAssetStore::CachePathUTF8() const
{
    return storePath.empty() ? std::string() : DVPlatform::ToHostPath(storePath);
}

void DVViewCacheAssetStore::CreateTables()
{
    CreateViewCacheTables(cacheDatabase);
}

void DVViewCacheAssetStore::OpenCacheDatabase()
{
    std::lock_guard<std::recursive_timed_mutex> hold(viewCacheLock);
    std::lock_guard<std::recursive_mutex> holdStore(storeLock);
    if (cacheDatabase)
        return;
    const std::string path = CachePathUTF8();
    std::error_code error;
    const bool isNew = path.empty() || !std::filesystem::exists(path, error);
    sqlite3* db = nullptr;
    const int opened = SQLiteOpenDatabase(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &db);
    if (opened != SQLITE_OK) {
        // Left open by the original: the caller sees no connection and fails the opening.
        DV_LOG(LogError, "%s ERROR: Unable to open view cache db at path %s (%d)\n", path.c_str(), opened);
        return;
    }
    cacheDatabase = db;
    if (isNew)
        WriteDBSchemaVersion(cacheDatabase);
    CreateTables();
    UpgradeFullTextWordForm(cacheDatabase);
    cachePreferences.Open(cacheDatabase, "");
}

void DVViewCacheAssetStore::CloseCacheDatabase()
{
    // Closing a connection rolls back its open transaction: the batch of copies is kept first.
    CommitWriteBatch();
    writeBatch.reset();
    cachePreferences.Close();
    // A statement still kept by a copy scope (copy/ViewCacheCopyStatements.h) lets the connection
    // go when that scope ends.
    if (cacheDatabase)
        sqlite3_close_v2(cacheDatabase);
    cacheDatabase = nullptr;
}

sqlite3* DVViewCacheAssetStore::GetCacheDatabase()
{
    return cacheDatabase;
}

bool DVViewCacheAssetStore::IsUpgradeRequired()
{
    const std::string path = CachePathUTF8();
    std::error_code error;
    if (!path.empty() && std::filesystem::exists(path, error)) {
        OpenCacheDatabase();
        if (cacheDatabase && ReadDBSchemaVersion(cacheDatabase) < kViewCacheSchemaVersion)
            return true;
    }
    return AssetStoreBase::IsUpgradeRequired();
}

void DVViewCacheAssetStore::WriteSchemaVersion()
{
    std::lock_guard<std::recursive_timed_mutex> hold(viewCacheLock);
    std::lock_guard<std::recursive_mutex> holdStore(storeLock);
    lastUpgradeResult = 0;
    if (!IsUpgradeRequired()) {
        AssetStoreBase::WriteSchemaVersion();
        return;
    }
    if (cacheDatabase) {
        lastUpgradeResult = UpgradeViewCacheDatabase(cacheDatabase, ReadDBSchemaVersion(cacheDatabase),
                                                     static_cast<int64_t>(std::time(nullptr)));
        if (lastUpgradeResult != 0)
            return;
    }
    AssetStoreBase::WriteSchemaVersion();
}

int DVViewCacheAssetStore::ApplyFolderDeletionExpiry()
{
    return DraveneMIMEEngineCommon::ApplyFolderDeletionExpiry(cacheDatabase);
}

}  // namespace DraveneMIMEEngineCommon
