// An Outlook for Mac data folder as a backup source (store types 9 and 37): one reader over the
// data folder, a folder per container, the per-item state table, a watch on the data folder that
// collects changed record files, and the take-over of an existing backup's state.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "assets/AssetFolderBase.h"
#include "assets/AssetStoreBase.h"
#include "core/watch/FSWatcher.h"
#include "core/watch/NotificationListener.h"
#include "sources/olk/OLKStore.h"

namespace DraveneMIMEEngineCommon {

class OLKAssetFolder;

class OLKDatabaseStore : public AssetStoreBase, public DraveneCommon::NotificationListener {
public:
    OLKDatabaseStore(int storeType, const std::u16string& storePath, const std::u16string& displayName,
                     const std::u16string& databasePath);
    ~OLKDatabaseStore() override;

    // 0 opened (or already open), 1 cancelled, 2 failed (also "not an Outlook for Mac data folder").
    int OpenStore(const FolderIdSet& folderIds, std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                  std::shared_ptr<DraveneCommon::ICancelable> cancel, std::shared_ptr<DraveneCommon::ILogger> logger,
                  bool create, bool prompt, StoreKey key, std::shared_ptr<RSAEncryption> rsa) override;
    int CloseStore(std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                   std::shared_ptr<DraveneCommon::ICancelable> cancel) override;
    bool SupportsContentType(int folderType) override;
    // Profiles of versions that kept no partial-item marks get them from this store on upgrade.
    bool NeedsFolderRemapOnUpgrade() override { return true; }
    std::list<FolderStateChange> UpdateFolderStates() override;
    int PrepareFolders(const FolderIdSet& folderIds, std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                       std::shared_ptr<DraveneCommon::ICancelable> cancel,
                       std::shared_ptr<DraveneCommon::ILogger> logger) override;
    void EnableAutoupdateNotifications() override;
    void DisableAutoupdateNotifications() override;
    // Rows of one folder (decimal id), or of all folders for an empty text. Always 0.
    int ClearAssetQuery(const std::string& folderId) override;
    int ClearAssetHistory(const std::string& folderId) { return ClearAssetQuery(folderId); }
    int MapSourceStoreStatus(std::shared_ptr<IAssetStore> backupStore, const MetaInfoFilter& filter) override;

    void OnFileAdded(std::u16string path) override { CollectChangedPath(path); }
    void OnFileModified(std::u16string path) override { CollectChangedPath(path); }
    void OnFileRemoved(std::u16string path) override { CollectChangedPath(path); }
    void OnFileRenamed(std::u16string oldPath, std::u16string newPath) override
    {
        CollectChangedPath(oldPath);
        CollectChangedPath(newPath);
    }
    void CollectChangedPath(const std::u16string& path);

    std::shared_ptr<olkintp::OLKStore> GetReader();
    // The data folder the reader was opened on; empty while closed.
    std::u16string GetReaderRoot();
    // The length of one debounce pass (30 s in the product).
    void SetChangePass(std::chrono::milliseconds pass) { changePass_ = pass; }
    // For tests: what waits for the next UpdateFolderStates.
    size_t GetCollectedChangeCount();
    bool IsDebouncing();
    bool IsFullReloadPending() const { return fullReload_.load(); }

private:
    static void ChangeDebounceLoop(std::weak_ptr<OLKDatabaseStore> weak);
    void PostContentUpdate();
    void BuildFolderTree();
    void AddContainerFolder(const std::shared_ptr<olkintp::OLKContainer>& container,
                            const std::shared_ptr<AssetFolderBase>& parent);
    void AttachWatcher();

    std::shared_ptr<olkintp::OLKStore> reader_;
    std::shared_ptr<DraveneCommon::FSWatcher> watcher_;
    std::atomic<bool> autoupdate_{false};
    std::atomic<bool> foldersPrepared_{false};
    std::atomic<bool> fullReload_{false};
    std::mutex changeLock_;
    std::set<std::u16string> collected_;
    std::set<std::u16string> pending_;
    bool debouncing_ = false;
    std::atomic<std::chrono::milliseconds> changePass_{std::chrono::seconds(30)};
    std::u16string readerRoot_;
};

}  // namespace DraveneMIMEEngineCommon
