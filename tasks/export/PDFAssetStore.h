// The PDF export's output: a folder tree on disk in which every exported e-mail becomes one PDF
// file, written by the registered PDF converter. Items that are not e-mail are refused.
#pragma once

#include <memory>
#include <string>

#include "assets/AssetFolderBase.h"
#include "assets/AssetStoreBase.h"

namespace DraveneMIMEEngineCommon {

class PDFAssetStore : public AssetStoreBase {
public:
    // An empty display name becomes "PDF Store"; the state database is a file at `databasePath`.
    PDFAssetStore(const std::u16string& storePath, const std::u16string& displayName,
                  const std::u16string& databasePath);

    // 0 open (also when it was), 1 cancelled (the store stays closed), or the base's failure code.
    int OpenStore(const FolderIdSet& folderIds, std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                  std::shared_ptr<DraveneCommon::ICancelable> cancel, std::shared_ptr<DraveneCommon::ILogger> logger,
                  bool create, bool prompt, StoreKey key, std::shared_ptr<RSAEncryption> rsa) override;
    // The root for mail; 2 and no folder for any other kind.
    int GetDefaultFolderMutable(int assetType, bool create, std::shared_ptr<DraveneCommon::ICancelable> cancel,
                                std::shared_ptr<DraveneCommon::ILogger> logger,
                                std::shared_ptr<IAssetFolderMutable>& folder) override;
    bool SupportsContentType(int folderType) override { return folderType == FolderTypeMail || folderType == FolderTypeFolder; }
};

class PDFAssetFolder : public AssetFolderBase {
public:
    PDFAssetFolder(const std::u16string& directory, std::weak_ptr<IAssetStore> store,
                   std::weak_ptr<AssetFolderBase> parent, bool flag);

    // 0, or 2 when no directory could be made (also for a name that would lead outside).
    int CreateAssetFolder(const std::u16string& name, int folderType, const std::string& folderId, CancelPtr cancel,
                          LoggerPtr logger, std::shared_ptr<IAssetFolderMutable>& created) override;
    bool AddAsset(std::shared_ptr<IAsset> asset, ProgressPtr progress, CancelPtr cancel, LoggerPtr logger) override;
    // Status 0 written, 1 not an e-mail (skipped), 3 not written (no converter, a failed
    // conversion, or an item that offers no e-mail content).
    AssetCopyResult UpdateAsset(std::shared_ptr<IAsset> asset, ProgressPtr progress, CancelPtr cancel,
                                LoggerPtr logger, const std::string& sourceId) override;

    // "<source path>_<n>.pdf" with the next number of this folder whose file does not exist yet,
    // so a second export into the same folder keeps the first one's files.
    virtual std::u16string MapFileName(std::shared_ptr<IAsset> asset);
    virtual bool ShouldHandleThisFile(const std::u16string& fileName);

private:
    // The number of the last file name handed out.
    uint64_t lastNumber_ = 0;
};

}  // namespace DraveneMIMEEngineCommon
