// A directory tree of vCard files as a contacts store (store type 11): the export's contacts
// target, and a source whose folders list every contact file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "sources/vcard-ical/FileAssetStoreBase.h"

namespace DraveneMIMEEngineCommon {

class VCFAssetStore : public FileAssetStoreBase {
public:
    // An empty name becomes "VCF Store".
    VCFAssetStore(const std::u16string& storePath, const std::u16string& defaultFolderPath,
                  const std::u16string& displayName, int32_t formatOption, bool singleFile,
                  const std::u16string& databasePath);

    // 0 open (also when it was open already), 1 scan cancelled, 2 anything raised; the store
    // stays closed unless 0 comes back.
    int OpenStore(const FolderIdSet& folderIds, std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                  std::shared_ptr<DraveneCommon::ICancelable> cancel, std::shared_ptr<DraveneCommon::ILogger> logger,
                  bool create, bool prompt, StoreKey key, std::shared_ptr<RSAEncryption> rsa) override;
    // Builds the folder tree; the root is kept only after a complete scan.
    int PrepareFolders(const FolderIdSet& folderIds, std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                       std::shared_ptr<DraveneCommon::ICancelable> cancel,
                       std::shared_ptr<DraveneCommon::ILogger> logger) override;
    // Contacts folders (2).
    bool SupportsContentType(int folderType) override;

protected:
    std::shared_ptr<FileAssetFolderBase> MakeFolder(const std::u16string& path, std::weak_ptr<AssetFolderBase> parent,
                                                    bool topLevel) override;
    bool IsStoreKind(int assetType) override;

private:
    int32_t formatOption_;
    bool singleFile_;
};

}  // namespace DraveneMIMEEngineCommon
