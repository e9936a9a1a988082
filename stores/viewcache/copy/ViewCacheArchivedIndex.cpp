// Indexing an item that the backup already holds (the re-index): its rows are written from the
// stored item, nothing is pushed into the backing stores.
#include <sqlite3.h>

#include <optional>
#include <string>

#include "assets/StoreNotifications.h"
#include "core/log/Logger.h"
#include "core/notify/DVNotificationCenter.h"
#include "core/sqlite/SQLiteSavepoint.h"
#include "core/sqlite/SQLiteStatement.h"
#include "core/text/StringConversions.h"
#include "stores/archive/ArchiveSerializeableItem.h"
#include "stores/viewcache/DVViewCacheAssetFolder.h"
#include "stores/viewcache/DVViewCacheAssetStore.h"
#include "stores/viewcache/copy/ViewCacheItemCopy.h"

namespace DraveneMIMEEngineCommon {

namespace {

// A row of this backup id: the item was indexed before (a run cut short after its commit and
// before its position was saved), and is not indexed twice.
bool HasBackupIdRow(sqlite3* database, int assetType, const std::string& backupId)
{
    const std::string sql =
        std::string("SELECT 1 FROM ") + DetailTableForAssetType(assetType) + " WHERE BACKUPASSETTRACKID = ?1 LIMIT 1;";
    DraveneCommon::SQLiteStatement select = DraveneCommon::SQLitePrepare(database, sql.c_str(), -1, backupId);
    return select && sqlite3_step(select.get()) == SQLITE_ROW;
}

}  // namespace

int DVViewCacheAssetFolderMutable::IndexArchivedAsset(std::shared_ptr<IAsset> asset, ProgressPtr, LoggerPtr logger,
                                                      CancelPtr cancel, const std::string& sourceId,
                                                      const std::string& backupId, int64_t creationTime)
{
    if (!asset || backupId.empty())
        return 2;
    if (HasBackupIdRow(database, asset->GetAssetType(), backupId))
        return 0;
    // An archived item keeps the bytes the backup run hashed and indexed: they are taken as they
    // are rather than written out again.
    std::shared_ptr<std::vector<uint8_t>> bytes;
    auto archived = std::dynamic_pointer_cast<ArchivedStorage::ArchiveSerializeableItem>(asset);
    if (archived && archived->content && !archived->content->empty())
        bytes = archived->content;
    else if (CopyAssetIntoBackup(asset, cancel, logger, bytes) != 0 || !bytes)
        return 2;
    std::shared_ptr<GMimeMessage> message;
    bool parsed = true;
    const uint32_t itemHash = ComputeItemHash(asset, *bytes, message, parsed);
    const StoredVersion stored = FindStoredVersion(asset, sourceId, itemHash);
    const auto itemFlags = static_cast<uint16_t>(asset->GetFlags() | (stored.newestFlags & 0x2));

    std::optional<DraveneCommon::SQLiteSavepoint> savepoint;
    savepoint.emplace(database, "INDEXARCHIVEDASSET", false);
    const int result = IndexAsset(asset->GetAssetType(), itemHash, stored.newestFlags, stored.newestBackupId,
                                  IndexedDisplayName(asset), message.get(), bytes,
                                  sourceId, backupId, itemFlags, creationTime);
    if (result == 0)
        savepoint->Release();
    savepoint.reset();

    const int type = FolderTypeForAssetType(asset->GetAssetType());
    if (result == 0 && folderType == 7 && type != 7) {
        folderType = type;
        DraveneCommon::SQLiteStepToDone(
            DraveneCommon::SQLitePrepare(database, "UPDATE `FoldersV1` SET DEFAULTTYPE=?1 WHERE ROWID = ?2", -1, type, rowId));
    }
    if (auto store = GetViewCacheStore())
        DVNotificationCenter::Instance()->PostNotification(std::make_shared<AssetFolderAttributeUpdateNotification>(
            store, std::static_pointer_cast<IAssetFolder>(AssetFolderBase::shared_from_this()), GetFolderId()));
    return result;
}

}  // namespace DraveneMIMEEngineCommon
