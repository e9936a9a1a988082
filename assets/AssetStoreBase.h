// The base of every asset store: identity, the side database that holds the folder-state snapshot
// and the store's preference table, the root folder, the two locks and the open/close life cycle,
// and the generic folder operations (look-ups by id and path, creation through the parent, and the
// mapping of another store's folder onto this store's tree).
//
// Lock order: the store lock before the folder lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "assets/AssetFolder.h"
#include "assets/AssetStore.h"
#include "core/sqlite/AppPreferences.h"
#include "core/sqlite/SQLiteStatement.h"
#include "core/types/OperationResultCode.h"

namespace DraveneMIMEEngineCommon {

class AssetStoreBase : public IAssetStoreMutable, public std::enable_shared_from_this<AssetStoreBase> {
public:
    // Opens the side database at once (an in-memory one when no path is given).
    AssetStoreBase(const std::u16string& storePath, const std::u16string& displayName, int storeType,
                   const std::u16string& databasePath);
    ~AssetStoreBase() override;
    AssetStoreBase(const AssetStoreBase&) = delete;
    AssetStoreBase& operator=(const AssetStoreBase&) = delete;

    static int32_t SenderTypeId();
    int GetSenderType() override { return SenderTypeId(); }

    std::u16string GetStoreName() override { return displayName; }
    std::u16string GetStorePath() override;
    int GetStoreType() override { return storeType; }
    // The base part that concrete stores call first: database, folder-state table, cancel token
    // and the schema gate. It neither prepares folders nor marks the store open.
    int OpenStore(const FolderIdSet& folderIds, std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                  std::shared_ptr<DraveneCommon::ICancelable> cancel, std::shared_ptr<DraveneCommon::ILogger> logger,
                  bool create, bool prompt, StoreKey key, std::shared_ptr<RSAEncryption> rsa) override;
    bool GetOpenState() override;
    int CloseStore(std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                   std::shared_ptr<DraveneCommon::ICancelable> cancel) override;
    std::shared_ptr<IAssetFolder> GetRootFolder(int folderType) override;
    int GetDefaultFolderResult(int assetType, std::shared_ptr<DraveneCommon::ICancelable> cancel,
                               std::shared_ptr<DraveneCommon::ILogger> logger,
                               std::shared_ptr<IAssetFolder>& folder) override;
    bool SupportsContentType(int folderType) override = 0;
    std::shared_ptr<IAssetFolder> GetFolderById(const std::string& folderId) override;
    std::shared_ptr<IAssetFolder> GetFolderByPath(const std::list<std::u16string>& names) override;
    bool MatchesFoldersById() override { return false; }
    int RelocateStore(const LocationList& locations) override;
    std::shared_ptr<IAssetIterator> GetAllAssetIterator() override;

    std::shared_ptr<IAssetFolderMutable> GetRootFolderMutable() override;
    int GetDefaultFolderMutable(int assetType, bool create, std::shared_ptr<DraveneCommon::ICancelable> cancel,
                                std::shared_ptr<DraveneCommon::ILogger> logger,
                                std::shared_ptr<IAssetFolderMutable>& folder) override;
    int MapAssetFolder(std::shared_ptr<IAssetFolder> source, bool create,
                       std::shared_ptr<DraveneCommon::ICancelable> cancel,
                       std::shared_ptr<DraveneCommon::ILogger> logger,
                       std::shared_ptr<IAssetFolderMutable>& target) override;
    int MapAssetFolderRelative(std::shared_ptr<IAssetFolder> source, std::shared_ptr<IAssetFolderMutable>& startFolder,
                               bool create, const std::string& idPrefix,
                               std::shared_ptr<DraveneCommon::ICancelable> cancel,
                               std::shared_ptr<DraveneCommon::ILogger> logger,
                               std::shared_ptr<IAssetFolderMutable>& target) override;
    std::shared_ptr<IAssetFolderMutable> GetFolderMutableById(const std::string& folderId) override;
    int CreateAssetFolder(const std::string& parentId, const std::u16string& name, int folderType,
                          const std::string& newId, std::shared_ptr<DraveneCommon::ICancelable> cancel,
                          std::shared_ptr<DraveneCommon::ILogger> logger,
                          std::shared_ptr<IAssetFolderMutable>& created) override;
    std::shared_ptr<IAssetFolderMutable> GetFolderMutableByPath(const std::list<std::u16string>& names) override;
    void NotifyStoreClosing(std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                            std::shared_ptr<DraveneCommon::ICancelable> cancel) override;
    int ImportAssets(const LocationList& locations, int64_t option, std::shared_ptr<IAssetStore> source,
                     std::shared_ptr<IAssetFolder> target, std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                     std::shared_ptr<DraveneCommon::ICancelable> cancel,
                     std::shared_ptr<DraveneCommon::ILogger> logger) override;
    // Never waits for the store lock: a store busy on another thread answers from its cache.
    int64_t GetTotalAssetCount(int assetType) override;
    int OpenDatabase() override;
    int CloseDatabase() override;
    // Sets the closed database aside as "OLD - <tag> <file name>" in its folder, or puts it back.
    int RenameDatabaseAsOld(int64_t tag, bool restore) override;
    sqlite3* GetDatabase() override;
    std::list<FolderStateChange> UpdateFolderStates() override;
    int PrepareFolders(const FolderIdSet& folderIds, std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                       std::shared_ptr<DraveneCommon::ICancelable> cancel,
                       std::shared_ptr<DraveneCommon::ILogger> logger) override;
    int GetCredentialStatus() override { return 0; }
    int ResetFolderStates(std::shared_ptr<IAssetStoreMutable> store) override;
    void EnableAutoupdateNotifications() override {}
    void DisableAutoupdateNotifications() override {}
    int ClearAssetQuery(const std::string&) override { return 0; }
    int MapSourceStoreStatus(std::shared_ptr<IAssetStore> backupStore, const MetaInfoFilter& filter) override;
    bool IsUpgradeRequired() override;
    void WriteSchemaVersion() override;
    int MigrateFolderStateTable(FolderIdMigrationMap map) override;
    bool NeedsFolderRemapOnUpgrade() override { return false; }
    void ReformDatabase() override;

    // Replaces the root folder; an empty reference clears it.
    void SetRootFolder(std::shared_ptr<IAssetFolderMutable> root);
    void PostStoreOpenNotification();
    // The root and every folder below it, depth first, each folder before its sub-folders.
    std::vector<std::shared_ptr<IAssetFolderMutable>> GetAllFolders();
    FolderIdMigrationMap BuildFolderUIDMigrationMap();
    bool HasLegacyFolderStateTable();
    // Depth-first search from the start folder for the exact id.
    static std::shared_ptr<IAssetFolderMutable> RetrieveFolderMutableLocal(const std::string& folderId,
                                                                           std::shared_ptr<IAssetFolderMutable> start);
    static int FolderTypeToAssetType(int folderType);

    // Set by CloseStore on an open store, cleared by OpenStore; long-running work polls it.
    bool IsCloseRequested() const { return closeRequested.load(); }
    DraveneCommon::AppPreferences& GetStorePreferences() { return storePreferences; }

protected:
    // What the concrete OpenStore does after the base part and its own opening: prepares the
    // folders, and then either leaves the store closed (cancelled: 1) or marks it open and posts
    // the open notification. Called with the store lock held.
    int FinishOpenStore(const FolderIdSet& folderIds, std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                        std::shared_ptr<DraveneCommon::ICancelable> cancel,
                        std::shared_ptr<DraveneCommon::ILogger> logger);
    std::shared_ptr<DraveneCommon::ICancelable> GetCancelToken() { return cancelToken.lock(); }

    std::shared_ptr<IAssetFolderMutable> rootFolder;
    std::recursive_mutex folderLock;
    std::u16string storePath;
    std::u16string displayName;
    int storeType;
    bool isOpen = false;
    sqlite3* database = nullptr;
    std::u16string databasePath;
    std::recursive_mutex storeLock;
    std::weak_ptr<DraveneCommon::ICancelable> cancelToken;
    std::atomic<int64_t> cachedTotalCount {0};
    std::atomic<bool> closeRequested {false};
    DraveneCommon::AppPreferences storePreferences;

private:
    int OpenDatabaseLocal();
    void CloseDatabaseHandle();
    int64_t CountAssets(const std::shared_ptr<IAssetFolder>& folder, int assetType);
    void SaveFolderStateRecursive(const std::shared_ptr<IAssetFolder>& folder, const std::string& rootId,
                                  const DraveneCommon::SQLiteStatement& insert, bool& failed);
    void CompareFolderStateRecursive(const std::shared_ptr<IAssetFolder>& folder, const std::string& rootId,
                                     const DraveneCommon::SQLiteStatement& mark,
                                     const DraveneCommon::SQLiteStatement& select, std::list<FolderStateChange>& changes);
};

// The folder-state table's name and the statement that creates it.
extern const char* const kFolderStateTable;
extern const char* const kCreateFolderStateTableSQL;

}  // namespace DraveneMIMEEngineCommon
