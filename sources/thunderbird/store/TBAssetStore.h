// A Thunderbird or Postbox profile folder as a read-only source store: its accounts and mail
// folders as a tree of TBMorkFolder, the state tables that tell what reached a backup, and a
// watch on the profile that announces a change 30 seconds after the last summary write.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "assets/AssetStoreBase.h"
#include "core/timer/DelayedCBInvoker.h"
#include "core/watch/FSWatcher.h"
#include "core/watch/NotificationListener.h"

namespace DraveneMIMEEngineCommon {

class TBMorkFolder;

class TBAssetStore : public AssetStoreBase, public DraveneCommon::NotificationListener {
public:
    // `allowDirectoryScan`: without usable settings files the mail directories are walked.
    TBAssetStore(const std::u16string& storePath, const std::u16string& displayName,
                 const std::u16string& databasePath, bool isPostbox, bool allowDirectoryScan);
    ~TBAssetStore() override;

    // 0 open (also when it was open already), 1 cancelled, 2 not a usable profile or failed, or
    // the base's own failure code.
    int OpenStore(const FolderIdSet& folderIds, std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                  std::shared_ptr<DraveneCommon::ICancelable> cancel, std::shared_ptr<DraveneCommon::ILogger> logger,
                  bool create, bool prompt, StoreKey key, std::shared_ptr<RSAEncryption> rsa) override;
    bool SupportsContentType(int) override { return false; }
    // Profiles of versions that kept no partial-item marks get them from this store on upgrade.
    bool NeedsFolderRemapOnUpgrade() override { return true; }
    // Builds the folder tree from the profile's settings, or by the directory walk; 0 or 2.
    int PrepareFolders(const FolderIdSet& folderIds, std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                       std::shared_ptr<DraveneCommon::ICancelable> cancel,
                       std::shared_ptr<DraveneCommon::ILogger> logger) override;
    void EnableAutoupdateNotifications() override;
    void DisableAutoupdateNotifications() override;
    // Forgets the message state of one folder (by id) or, with an empty id, of all folders.
    int ClearAssetQuery(const std::string& folderId) override;
    // Records the e-mail items another store holds as delivered.
    int MapSourceStoreStatus(std::shared_ptr<IAssetStore> other, const MetaInfoFilter& filter) override;
    // Moves the message rows of the earliest table layout into the current table.
    void WriteSchemaVersion() override;
    bool RequiresStateUpgrade() const { return true; }

    void OnFileAdded(std::u16string path) override;
    void OnFileModified(std::u16string path) override;
    void OnFileRemoved(std::u16string path) override;
    void OnFileRenamed(std::u16string oldPath, std::u16string newPath) override;

    // A path recorded under the profile's former folder, moved onto the store path.
    std::u16string RebaseProfilePath(const std::u16string& path) const;
    const std::u16string& GetRecordedProfileDirectory() const { return recordedProfileDirectory; }
    std::shared_ptr<DelayedCBInvoker> GetChangeInvoker() { return std::atomic_load(&changeInvoker); }

    // How deep the directory walk descends below "ImapMail" and "Mail".
    static constexpr int kMaxScanDepth = 64;

private:
    friend class TBFolderDiscovery;

    void CreateTables();
    void MigrateFolderTables();
    bool MigrateOneFolderTable(const char* oldTable, const char* newTable, const char* copySQL,
                               const char* updateSQL);
    void TriggerChange(const std::u16string& path);

    std::shared_ptr<DraveneCommon::FSWatcher> changeWatcher;
    bool allowDirectoryScan;
    std::u16string recordedProfileDirectory;
    std::map<std::string, std::string> folderDisplayNames;
    std::shared_ptr<DelayedCBInvoker> changeInvoker;
};

}  // namespace DraveneMIMEEngineCommon
