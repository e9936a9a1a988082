// Apple Mail data folders read from their mailbox directories of ".emlx" files, without the
// Envelope Index: `AppleMailDBStoreV1` (kind 38: ".mbox", ".imapmbox" and ".rssmbox" mailboxes,
// messages in "Messages") and `AppleMailDBStoreV2` (kind 39: ".mbox" mailboxes whose messages lie
// below a UUID-named directory). Read-only sources: they only build the folder tree.
#pragma once

#include <memory>
#include <string>

#include "assets/AssetStoreBase.h"

namespace DraveneMIMEEngineCommon {

class AppleAssetFolder;

class AppleMailDBStoreV1 : public AssetStoreBase {
public:
    // An empty display name becomes "Apple Mail Database".
    AppleMailDBStoreV1(const std::u16string& storePath, const std::u16string& displayName,
                       const std::u16string& databasePath);

    // 0 open; 1 cancelled and 2 when a directory could not be listed, both leaving the store
    // closed with the tree walked so far installed; or the base's non-zero result.
    int OpenStore(const FolderIdSet& folderIds, std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                  std::shared_ptr<DraveneCommon::ICancelable> cancel, std::shared_ptr<DraveneCommon::ILogger> logger,
                  bool create, bool prompt, StoreKey key, std::shared_ptr<RSAEncryption> rsa) override;
    bool SupportsContentType(int folderType) override;
    int PrepareFolders(const FolderIdSet& folderIds, std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                       std::shared_ptr<DraveneCommon::ICancelable> cancel,
                       std::shared_ptr<DraveneCommon::ILogger> logger) override;

    // 0, 1 when cancelled; a file-system error escapes as its exception.
    int ScanMailboxesV1(const std::u16string& directory, const std::shared_ptr<AppleAssetFolder>& parent,
                        const std::shared_ptr<DraveneCommon::IProgressPresenter>& progress,
                        const std::shared_ptr<DraveneCommon::ICancelable>& cancel, int depth = 0);

    // The chosen folder as a mailbox of its own under the root, when it is one: a mailbox
    // directory chosen itself (its "Messages" beside nothing else of the layout), or a folder of
    // loose ".emlx" files. Nothing otherwise.
    void AddChosenFolderMailbox(const std::shared_ptr<AppleAssetFolder>& root);

protected:
    AppleMailDBStoreV1(const std::u16string& storePath, const std::u16string& displayName, int storeType,
                       const std::u16string& databasePath);
};

class AppleMailDBStoreV2 : public AppleMailDBStoreV1 {
public:
    AppleMailDBStoreV2(const std::u16string& storePath, const std::u16string& displayName,
                       const std::u16string& databasePath);

    int OpenStore(const FolderIdSet& folderIds, std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                  std::shared_ptr<DraveneCommon::ICancelable> cancel, std::shared_ptr<DraveneCommon::ILogger> logger,
                  bool create, bool prompt, StoreKey key, std::shared_ptr<RSAEncryption> rsa) override;
    int PrepareFolders(const FolderIdSet& folderIds, std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                       std::shared_ptr<DraveneCommon::ICancelable> cancel,
                       std::shared_ptr<DraveneCommon::ILogger> logger) override;

    int ScanMailboxesV2(const std::u16string& directory, const std::shared_ptr<AppleAssetFolder>& parent, bool inside,
                        const std::shared_ptr<DraveneCommon::IProgressPresenter>& progress,
                        const std::shared_ptr<DraveneCommon::ICancelable>& cancel, int depth = 0);
};

}  // namespace DraveneMIMEEngineCommon
