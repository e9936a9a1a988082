// The view-cache store: the per-backup index over the backing archive stores. It owns the cache
// database, the live folder tree, the list of backing stores and the "Attachment Cache" folder
// beside the database.
//
// Locks, outermost first: the view-cache lock (a recursive timed lock, so that row queries can
// wait for it in slices and give up), the store lock of AssetStoreBase, the meta-zip lock.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "assets/AssetStoreBase.h"
#include "core/sqlite/AppPreferences.h"
#include "stores/viewcache/ViewCacheTaskAccess.h"

struct sqlite3;
struct zip;
typedef struct zip zip_t;

namespace DraveneMIMEEngineCommon {

class DVViewCacheAssetFolder;
class DVViewCacheAssetFolderMutable;
class AssetActionData;
class ViewCacheWriteBatch;

class DVViewCacheAssetStore : public AssetStoreBase, public VMRAppCommon::ITaskViewCacheStore {
public:
    // cachePath: the cache database; statePath: the state database of AssetStoreBase (in memory
    // when empty). The third argument has no use.
    DVViewCacheAssetStore(const std::u16string& cachePath, const std::u16string& displayName,
                          const std::u16string& unused, const std::u16string& statePath);
    ~DVViewCacheAssetStore() override;

    int OpenStore(const FolderIdSet& folderIds, std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                  std::shared_ptr<DraveneCommon::ICancelable> cancel, std::shared_ptr<DraveneCommon::ILogger> logger,
                  bool create, bool prompt, StoreKey key, std::shared_ptr<RSAEncryption> rsa) override;
    int CloseStore(std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                   std::shared_ptr<DraveneCommon::ICancelable> cancel) override;
    bool SupportsContentType(int folderType) override { return folderType == 4; }
    bool IsReadOnly() { return true; }
    std::shared_ptr<IAssetIterator> GetAllAssetIterator() override;
    // The root for type 2; no folder and 2 for any other.
    int GetDefaultFolderMutable(int assetType, bool create, std::shared_ptr<DraveneCommon::ICancelable> cancel,
                                std::shared_ptr<DraveneCommon::ILogger> logger,
                                std::shared_ptr<IAssetFolderMutable>& folder) override;
    int PrepareFolders(const FolderIdSet& folderIds, std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                       std::shared_ptr<DraveneCommon::ICancelable> cancel,
                       std::shared_ptr<DraveneCommon::ILogger> logger) override;
    bool IsUpgradeRequired() override;
    // Upgrades the cache database when needed; a failed upgrade keeps the old layout and version,
    // and the state database's version is then not written either.
    void WriteSchemaVersion() override;

    virtual void CreateTables();
    virtual void OpenCacheDatabase();
    virtual void AddBackingStore(std::shared_ptr<IAssetStore> store);
    virtual void RemoveBackingStore(std::shared_ptr<IAssetStore> store);
    virtual std::vector<std::shared_ptr<IAssetStore>> GetBackingStores();
    virtual bool UnnamedQuery() { return false; }
    virtual sqlite3* GetCacheDatabase();
    // Marks the item deleted (property 2, the time) in every backing collection store. 0 when a
    // mark was written in each; 2 for an id that is not an item address, when no backing store is
    // a collection, or when one refuses.
    virtual int PermanentlyDeleteAssetFromBackingStores(const std::string& trackId);

    // The result of the last WriteSchemaVersion upgrade: 0, or 2 when it failed.
    int GetLastUpgradeResult() const { return lastUpgradeResult; }
    // Expires the items of deleted folders. Always 0.
    int ApplyFolderDeletionExpiry();
    // The folder tree as it stood at time t (0: now); 2 when the store is not open.
    int GetRootFolderAtTime(std::shared_ptr<DraveneCommon::ICancelable> cancel, int64_t t,
                            std::shared_ptr<DVViewCacheAssetFolder>& root);
    int GetRootFolderAtTime(std::shared_ptr<DraveneCommon::ICancelable> cancel, int64_t t,
                            std::shared_ptr<IAssetFolder>& root) override;
    std::shared_ptr<DVViewCacheAssetFolderMutable> GetFolderByRowID(int64_t rowId);
    int64_t CountItemsCreatedBetween(int64_t from, int64_t to);
    int64_t GetMaxRowID(int assetType);
    int64_t CountPartialItems();
    std::string GetSourceTrackIdByBackupTrackId(int assetType, const std::string& backupTrackId);
    std::string GetSourceTrackIdByRowID(int assetType, int64_t rowId);

    // The folder beside the cache database that holds decrypted attachments while the store is open.
    std::string GetAttachmentCachePath() const;
    std::recursive_timed_mutex& GetViewCacheLock() { return viewCacheLock; }

    // The outer transaction of the copy path (copy/ViewCacheWriteBatch.h), made on first use and
    // committed when the cache connection closes. Commit it before another connection must see
    // the rows and before opening a transaction of one's own on the cache connection.
    std::shared_ptr<ViewCacheWriteBatch> GetWriteBatch();
    int CommitWriteBatch();

private:
    std::string CachePathUTF8() const;
    void CloseCacheDatabase();
    // Emptied and made again owner-only; false when it could not be made safely.
    bool ResetAttachmentCache();
    void RemoveAttachmentCache();
    void LoadFolderTree(const std::shared_ptr<IAssetFolder>& root, const std::shared_ptr<DraveneCommon::ICancelable>& cancel);

    sqlite3* cacheDatabase = nullptr;
    std::vector<std::shared_ptr<IAssetStore>> backingStores;
    StoreKey storeKey;
    bool recording = false;
    std::shared_ptr<ViewCacheWriteBatch> writeBatch;
    int64_t metaZipNumber = -1;
    int64_t entryCounter = 0;
    DraveneCommon::AppPreferences cachePreferences;
    std::recursive_mutex metaZipLock;
    std::recursive_timed_mutex viewCacheLock;
    int lastUpgradeResult = 0;

    // The meta journal beside the cache database (metazip/) and the folder-id migration.
public:
    // Renames folders by the map (old id to new id), then the base migration of the state table.
    int MigrateFolderStateTable(FolderIdMigrationMap map) override;
    virtual void ReconcileMetaZip();
    // True when the record is on disk; true without writing while recording is off.
    bool AppendMetaRecord(const std::string& record);
    bool WriteFoldersXml();
    bool RollMetaZip();
    // False, with the cache left as it was, when the journal is not usable or the import did not
    // complete.
    bool ImportMetaZipsInDatabase(std::shared_ptr<DraveneCommon::IProgressPresenter> progress);
    int ApplyActionRecord(std::shared_ptr<AssetActionData> record);
    // Nothing in the program turns recording on; tests and tools may.
    void SetMetaZipRecording(bool on) { recording = on; }
    // Whether the store keeps update records (the items list that cloud synchronisation exchanges).
    bool IsMetaZipRecording() const { return recording; }
    int64_t GetMetaZipNumber() const { return metaZipNumber; }
    int64_t GetMetaEntryCounter() const { return entryCounter; }
    // The folder ".meta" beside the cache database.
    std::string GetMetaFolderPath() const;

private:
    std::string MetaZipPath(int64_t number) const;
    // The last number n whose successor zip is missing, counting from 0.
    int64_t FindLastMetaZipNumber() const;
    bool OpenCurrentMetaZip();
    void CloseCurrentMetaZip();
    // The records of meta0 .. meta<lastZip> from the resume point on; false when cut short.
    bool ImportMetaZipEntries(std::shared_ptr<DraveneCommon::IProgressPresenter> progress, int64_t lastZip,
                              int64_t resumePoint, const std::array<std::string, 3>& stopKeys);

    std::shared_ptr<zip_t> currentMetaZip;
};

}  // namespace DraveneMIMEEngineCommon
