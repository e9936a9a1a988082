// mbox files as a mail store: a single file or a directory tree of ".mbox" files and mailbox
// directories (kind 6), Apple Mail data in mbox form (kind 1), and the export layouts of kinds 1, 4
// and 6, which differ in where a folder's file and its children's files lie.
#pragma once

#include <memory>
#include <string>

#include "stores/localmail/LocalMailStoreBase.h"

namespace DraveneMIMEEngineCommon {

class MBOXAssetFolder;

class MBOXAssetStore : public LocalMailStoreBase {
public:
    // An empty display name becomes "Apple Mail Mailbox Archive" for kind 1, else "MBOX Store".
    MBOXAssetStore(const std::u16string& storePath, const std::u16string& displayName,
                   const std::u16string& databasePath, int kind);

    bool SupportsContentType(int) override { return false; }
    // Kind 1: the root's child "Mails" (made when missing), else the root. 0 for e-mail, 2 for
    // other types; the folder is handed out either way.
    int GetDefaultFolderMutable(int assetType, bool resolve, std::shared_ptr<DraveneCommon::ICancelable> cancel,
                                std::shared_ptr<DraveneCommon::ILogger> logger,
                                std::shared_ptr<IAssetFolderMutable>& folder) override;
    // 0 built, 1 cancelled during the scan. The files of the tree that are left out go to the log.
    int PrepareFolders(const FolderIdSet& folderIds, std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                       std::shared_ptr<DraveneCommon::ICancelable> cancel,
                       std::shared_ptr<DraveneCommon::ILogger> logger) override;

    // Adds the mbox files and mailbox directories of the directory under `parent`, and the
    // directories beside them as their children. Linked directories are not entered. Each file
    // left out (not named .mbox, or not starting like an mbox file) is named in the log.
    int ScanFolderTree(const std::u16string& directory, const std::shared_ptr<MBOXAssetFolder>& parent,
                       const std::shared_ptr<DraveneCommon::IProgressPresenter>& progress,
                       const std::shared_ptr<DraveneCommon::ICancelable>& cancel,
                       const std::shared_ptr<DraveneCommon::ILogger>& logger, int depth = 0);

    static constexpr int kMaxFolderDepth = 256;

private:
    std::shared_ptr<MBOXAssetFolder> defaultFolder_;
    // The top folder's own file, left out of the scan of the store directory.
    std::u16string topFile_;
};

}  // namespace DraveneMIMEEngineCommon
