// The store interfaces: identity, the open/close life cycle, folder look-ups and the mapping of
// another store's folders, the side database and its folder-state snapshot. Folders know their
// store through these, post with it as the sender and ask it how folders are matched.
//
// An operation that a store class leaves at the interface default throws
// "IAssetStore::<name> : Not implemented." (or IAssetStoreMutable::); AssetStoreBase provides them
// all.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "assets/AssetForward.h"
#include "assets/AssetIterator.h"
#include "assets/FolderStateChange.h"
#include "core/notify/IDVNotification.h"

struct sqlite3;

namespace DraveneMIMEEngineCommon {

class IAssetFolder;
class IAssetFolderMutable;
class IAssetIterator;
class ILocationBase;
class RSAEncryption;

using FolderIdSet = std::set<std::string>;
using LocationList = std::list<std::shared_ptr<ILocationBase>>;
// A shared 32-byte AES key.
using StoreKey = std::shared_ptr<std::vector<uint8_t>>;
// Answers whether an item, given a copy of its meta information, counts.
using MetaInfoFilter = std::function<bool(IAssetIterator::AssetMetaInfo)>;

class IAssetStore : public IDVNotificationSender {
public:
    virtual std::u16string GetStoreName();
    // Folders of the open store that could not be read and are missing from its tree, their
    // items with them; a run that copies from the store is then not whole.
    virtual size_t CountFoldersLeftOut() { return 0; }
    // What the store left out when it read its tree (each named then too): how many, and the
    // names of the first few as a user reads them (paths in the system's own form), for a run to
    // say.
    struct LeftOutNames {
        static constexpr size_t kNamed = 5;
        size_t count = 0;
        std::vector<std::u16string> first;
        // The store's file could not be read past the last of them (or past damage where no entry
        // could be named): whatever followed is left out too, how much of it unknown.
        bool cutShort = false;
        void Add(std::u16string name)
        {
            if (first.size() < kNamed)
                first.push_back(std::move(name));
            ++count;
        }
    };
    // Entries of the store's file that could not be listed and are missing from its tree; a run
    // that copies from the store is then not whole.
    virtual LeftOutNames GetEntriesLeftOut() { return {}; }
    // Files of the chosen tree that hold no item of the store's kind (vCards beside e-mail files)
    // and are passed over.
    virtual LeftOutNames GetFilesPassedOver() { return {}; }
    virtual std::u16string GetStorePath();
    virtual int GetStoreType();
    virtual int OpenStore(const FolderIdSet& folderIds, std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                          std::shared_ptr<DraveneCommon::ICancelable> cancel,
                          std::shared_ptr<DraveneCommon::ILogger> logger, bool create, bool prompt, StoreKey key,
                          std::shared_ptr<RSAEncryption> rsa);
    virtual bool GetOpenState();
    virtual int CloseStore(std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                           std::shared_ptr<DraveneCommon::ICancelable> cancel);
    virtual std::shared_ptr<IAssetFolder> GetRootFolder(int folderType);
    virtual int GetDefaultFolderResult(int assetType, std::shared_ptr<DraveneCommon::ICancelable> cancel,
                                       std::shared_ptr<DraveneCommon::ILogger> logger,
                                       std::shared_ptr<IAssetFolder>& folder);
    virtual bool SupportsContentType(int folderType);
    virtual std::shared_ptr<IAssetFolder> GetFolderById(const std::string& folderId);
    virtual std::shared_ptr<IAssetFolder> GetFolderByPath(const std::list<std::u16string>& names);
    // True for stores that match a backup's folders by id (the archive, the archive collection and
    // the view cache); they accept two folders of one name under one parent.
    virtual bool MatchesFoldersById() = 0;
    virtual int RelocateStore(const LocationList& locations);
    virtual std::shared_ptr<IAssetIterator> GetAllAssetIterator();
};

class IAssetStoreMutable : public IAssetStore {
public:
    virtual std::shared_ptr<IAssetFolderMutable> GetRootFolderMutable();
    virtual int GetDefaultFolderMutable(int assetType, bool create, std::shared_ptr<DraveneCommon::ICancelable> cancel,
                                        std::shared_ptr<DraveneCommon::ILogger> logger,
                                        std::shared_ptr<IAssetFolderMutable>& folder);
    virtual int MapAssetFolder(std::shared_ptr<IAssetFolder> source, bool create,
                               std::shared_ptr<DraveneCommon::ICancelable> cancel,
                               std::shared_ptr<DraveneCommon::ILogger> logger,
                               std::shared_ptr<IAssetFolderMutable>& target);
    virtual int MapAssetFolderRelative(std::shared_ptr<IAssetFolder> source,
                                       std::shared_ptr<IAssetFolderMutable>& startFolder, bool create,
                                       const std::string& idPrefix, std::shared_ptr<DraveneCommon::ICancelable> cancel,
                                       std::shared_ptr<DraveneCommon::ILogger> logger,
                                       std::shared_ptr<IAssetFolderMutable>& target);
    virtual std::shared_ptr<IAssetFolderMutable> GetFolderMutableById(const std::string& folderId);
    virtual int CreateAssetFolder(const std::string& parentId, const std::u16string& name, int folderType,
                                  const std::string& newId, std::shared_ptr<DraveneCommon::ICancelable> cancel,
                                  std::shared_ptr<DraveneCommon::ILogger> logger,
                                  std::shared_ptr<IAssetFolderMutable>& created);
    virtual std::shared_ptr<IAssetFolderMutable> GetFolderMutableByPath(const std::list<std::u16string>& names);
    virtual void NotifyStoreClosing(std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                                    std::shared_ptr<DraveneCommon::ICancelable> cancel);
    // Only the archive collection imports; the value selects what is imported.
    virtual int ImportAssets(const LocationList& locations, int64_t option, std::shared_ptr<IAssetStore> source,
                             std::shared_ptr<IAssetFolder> target,
                             std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                             std::shared_ptr<DraveneCommon::ICancelable> cancel,
                             std::shared_ptr<DraveneCommon::ILogger> logger);
    virtual int64_t GetTotalAssetCount(int assetType);
    virtual int OpenDatabase();
    virtual int CloseDatabase();
    virtual int RenameDatabaseAsOld(int64_t tag, bool restore);
    virtual sqlite3* GetDatabase();
    virtual std::list<FolderStateChange> UpdateFolderStates();
    virtual int PrepareFolders(const FolderIdSet& folderIds,
                               std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                               std::shared_ptr<DraveneCommon::ICancelable> cancel,
                               std::shared_ptr<DraveneCommon::ILogger> logger);
    virtual int GetCredentialStatus();
    // 0, or 2 when the snapshot could not be written (the former snapshot is kept then).
    virtual int ResetFolderStates(std::shared_ptr<IAssetStoreMutable> store);
    virtual void EnableAutoupdateNotifications();
    virtual void DisableAutoupdateNotifications();
    virtual int ClearAssetQuery(const std::string& folderId);
    // Marks in this store's item history the items that the backup store already holds; the
    // filter (may be empty) gets a copy of each item's meta information and answers whether it
    // counts. 0, or a failure code.
    virtual int MapSourceStoreStatus(std::shared_ptr<IAssetStore> backupStore, const MetaInfoFilter& filter);
    virtual bool IsUpgradeRequired();
    virtual void WriteSchemaVersion();
    // 0, or 2 when the move failed (nothing of it is kept then).
    virtual int MigrateFolderStateTable(FolderIdMigrationMap map);
    virtual bool NeedsFolderRemapOnUpgrade();
    virtual void ReformDatabase();
};

}  // namespace DraveneMIMEEngineCommon
