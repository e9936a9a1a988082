// One Outlook for Windows profile as a source store (and restore target): logs on to the profile
// its store path names, opens every message store of the profile and builds a tree of "Root" with
// one top folder per message store. The store's own MAPI calls run on the MAPI task queue while
// the caller waits, holding the store lock (and the folder lock where the tree changes).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "assets/AssetStoreBase.h"
#include "platform/mapi/MAPIInterfaces.h"
#include "sources/mapi/MAPIQueue.h"

namespace DraveneMIMEEngineCommon {

class MAPIAssetFolder;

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

private:
    int LoadFolderTree(const std::shared_ptr<MAPIAssetFolder>& folder,
                       const std::shared_ptr<DraveneCommon::IProgressPresenter>& progress,
                       const std::shared_ptr<DraveneCommon::ICancelable>& cancel);
    // Logs off and releases every store of the list and the session, when given (on the queue).
    static void LogOff(std::vector<IMsgStore*>& stores, IMAPISession* session);

    IMAPISession* session_ = nullptr;
    std::vector<IMsgStore*> stores_;
    IMsgStore* defaultStore_ = nullptr;
    std::map<IMsgStore*, std::shared_ptr<MAPIAssetFolder>> topFolders_;
};

}  // namespace DraveneMIMEEngineCommon
