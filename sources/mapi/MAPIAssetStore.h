// One Outlook for Windows profile as a source store (and restore target): logs on to the profile
// its store path names, opens every message store of the profile and builds a tree of "Root" with
// one top folder per message store. The store's own MAPI calls run on the MAPI task queue while
// the caller waits, holding the store lock (and the folder lock where the tree changes).
//
// Change tracking: while notifications are enabled an advise sink receives the changes of every
// message store and writes those of the tracked folders (each scanned once since the sink was
// made) into the table `MAPIAssetStore.MAPIAssets`, which the folder iterators read. The sink runs
// on MAPI's threads, alongside scans and backups. Locks, always taken in this order: the store
// lock, the folder-tree lock, the database connection's mutex (held by every write of the sink
// and of the iterators), the tracked-folder lock. The sink takes only the last two.
#pragma once

#include <condition_variable>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "assets/AssetStoreBase.h"
#include "platform/mapi/MAPIInterfaces.h"
#include "sources/mapi/MAPIQueue.h"

namespace DraveneMIMEEngineCommon {

class MAPIAssetFolder;
class MAPIStoreAdviseSinc;

// The profile id a store path names: the last of its pieces between runs of ':' and '|', as
// UTF-8 without blanks at either end. Empty when the path ends in a separator.
std::string MAPIProfileIdOfStorePath(const std::u16string& storePath);

class MAPIAssetStore : public AssetStoreBase {
public:
    // An empty name is "Outlook PST".
    MAPIAssetStore(const std::u16string& storePath, const std::u16string& displayName,
                   const std::u16string& databasePath);
    ~MAPIAssetStore() override;

    // 0 open (or open already), 1 cancelled, 2 failed: no usable Outlook (its text logged), a
    // profile that cannot be logged on, or a tree that cannot be built. A failed open leaves the
    // store closed.
    int OpenStore(const FolderIdSet& folderIds, std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                  std::shared_ptr<DraveneCommon::ICancelable> cancel, std::shared_ptr<DraveneCommon::ILogger> logger,
                  bool create, bool prompt, StoreKey key, std::shared_ptr<RSAEncryption> rsa) override;
    int CloseStore(std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                   std::shared_ptr<DraveneCommon::ICancelable> cancel) override;
    bool SupportsContentType(int folderType) override;
    // The default folder of an item kind in the first message store, found in the tree or (with
    // `create`) made; 0 with the folder, else 2.
    int GetDefaultFolderMutable(int assetType, bool create, std::shared_ptr<DraveneCommon::ICancelable> cancel,
                                std::shared_ptr<DraveneCommon::ILogger> logger,
                                std::shared_ptr<IAssetFolderMutable>& folder) override;
    // Builds a whole new tree over freshly opened message stores and swaps it in; the stores of
    // the old tree are logged off. On failure the old tree stays and nothing opened is kept.
    int PrepareFolders(const FolderIdSet& folderIds, std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                       std::shared_ptr<DraveneCommon::ICancelable> cancel,
                       std::shared_ptr<DraveneCommon::ILogger> logger) override;

    // The logged-on session (no reference added), or null.
    IMAPISession* GetMAPISession();

    // Opens the store when it is closed (the result ignored), makes the advise sink when there is
    // none and advises every message store.
    void EnableAutoupdateNotifications() override;
    // Unadvises every message store, lets the sink go and forgets the tracked folders: nothing is
    // recorded from here on, so each folder scans in full on its next incremental run.
    void DisableAutoupdateNotifications() override;
    // Marks the messages that the backup store holds as backed up, unless they have a row. 0, the
    // backup iterator's failure, or 2 when either store is not open.
    int MapSourceStoreStatus(std::shared_ptr<IAssetStore> backupStore, const MetaInfoFilter& filter) override;
    // Forgets the rows of one folder (its uid), or of every folder for an empty text. Always 0.
    int ClearAssetHistory(const std::string& folderId);

    // Whether the sink records the folder's changes: false while there is no sink.
    bool IsFolderTracked(const std::string& folderId);
    // Adds the folder to the tracked set when a sink exists.
    void TrackFolder(const std::string& folderId);
    // The folder (every folder for an empty id) may have missed a change: its next incremental
    // run scans it in full.
    void UntrackFolder(const std::string& folderId);

    // Held by the sink while it handles notifications: gives the session while the store is open
    // and has a sink (null otherwise); the store does not close before the scope ends.
    class NotificationScope {
    public:
        explicit NotificationScope(MAPIAssetStore& store);
        ~NotificationScope();
        NotificationScope(const NotificationScope&) = delete;
        NotificationScope& operator=(const NotificationScope&) = delete;
        IMAPISession* Session() const { return session_; }

    private:
        MAPIAssetStore& store_;
        IMAPISession* session_ = nullptr;
    };

private:
    // On the MAPI task queue, under the store lock: connections for the listed stores that have
    // none, when a sink exists.
    void AdviseStores(const std::vector<IMsgStore*>& stores);
    // Ends the connections of the listed stores.
    void UnadviseStores(const std::vector<IMsgStore*>& stores);
    // What disabling does; the store lock is held.
    void ReleaseSink();
    int LoadFolderTree(const std::shared_ptr<MAPIAssetFolder>& folder,
                       const std::shared_ptr<DraveneCommon::IProgressPresenter>& progress,
                       const std::shared_ptr<DraveneCommon::ICancelable>& cancel);
    // Logs off and releases every store of the list and the session, when given (on the queue).
    static void LogOff(std::vector<IMsgStore*>& stores, IMAPISession* session);

    IMAPISession* session_ = nullptr;
    std::vector<IMsgStore*> stores_;
    IMsgStore* defaultStore_ = nullptr;
    std::map<IMsgStore*, std::shared_ptr<MAPIAssetFolder>> topFolders_;

    // Message store to advise connection; under the store lock.
    std::map<IMsgStore*, ULONG> connections_;
    // The tracked-folder lock guards what follows.
    std::recursive_mutex trackLock_;
    std::condition_variable_any notificationsDone_;
    std::set<std::string> tracked_;
    MAPIStoreAdviseSinc* sink_ = nullptr;
    // Whether the sink may write: the store is open.
    bool acceptsNotifications_ = false;
    int notificationsInFlight_ = 0;
};

}  // namespace DraveneMIMEEngineCommon
