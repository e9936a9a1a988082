// A directory tree of iCalendar files as a calendar store or, with the tasks flag, a tasks store
// (store type 12): the export's calendar and task targets, and a source whose folders list every
// event (or task file).
#pragma once

#include <memory>
#include <string>

#include "sources/vcard-ical/FileAssetStoreBase.h"

namespace DraveneMIMEEngineCommon {

class ICSAssetStore : public FileAssetStoreBase {
public:
    // An empty name becomes "ICS Store".
    ICSAssetStore(const std::u16string& storePath, const std::u16string& defaultFolderPath,
                  const std::u16string& displayName, bool singleFile, const std::u16string& databasePath, bool tasks);

    // The base opening first (its failure code is the answer), then the folder tree: 0 open (also
    // when it was open already), 1 scan cancelled (the root is cleared), 2 anything raised.
    int OpenStore(const FolderIdSet& folderIds, std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                  std::shared_ptr<DraveneCommon::ICancelable> cancel, std::shared_ptr<DraveneCommon::ILogger> logger,
                  bool create, bool prompt, StoreKey key, std::shared_ptr<RSAEncryption> rsa) override;
    // Builds the folder tree; the root is handed over whatever the scan answered.
    int PrepareFolders(const FolderIdSet& folderIds, std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                       std::shared_ptr<DraveneCommon::ICancelable> cancel,
                       std::shared_ptr<DraveneCommon::ILogger> logger) override;
    // Calendar folders (1).
    bool SupportsContentType(int folderType) override;

protected:
    std::shared_ptr<FileAssetFolderBase> MakeFolder(const std::u16string& path, std::weak_ptr<AssetFolderBase> parent,
                                                    bool topLevel) override;
    // Events; tasks too for a tasks store.
    bool IsStoreKind(int assetType) override;

private:
    bool singleFile_;
    bool tasks_;
};

}  // namespace DraveneMIMEEngineCommon
