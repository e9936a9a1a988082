// A directory tree of plain-text notes as a notes store (store type 11): the export's notes
// target, and a source whose folders list every note file.
#pragma once

#include <memory>
#include <string>

#include "sources/vcard-ical/FileAssetStoreBase.h"

namespace DraveneMIMEEngineCommon {

class TextNoteAssetStore : public FileAssetStoreBase {
public:
    // An empty name becomes "Notes Store".
    TextNoteAssetStore(const std::u16string& storePath, const std::u16string& defaultFolderPath,
                       const std::u16string& displayName, bool singleFile, const std::u16string& databasePath);

    // Builds the root folder, hands it over, then scans below it: 0 open (also when it was open
    // already), 1 scan cancelled (the root and what was linked stay), 2 anything raised.
    int OpenStore(const FolderIdSet& folderIds, std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                  std::shared_ptr<DraveneCommon::ICancelable> cancel, std::shared_ptr<DraveneCommon::ILogger> logger,
                  bool create, bool prompt, StoreKey key, std::shared_ptr<RSAEncryption> rsa) override;
    // Notes folders (5).
    bool SupportsContentType(int folderType) override;

protected:
    std::shared_ptr<FileAssetFolderBase> MakeFolder(const std::u16string& path, std::weak_ptr<AssetFolderBase> parent,
                                                    bool topLevel) override;
    bool IsStoreKind(int assetType) override;

private:
    bool singleFile_;
};

}  // namespace DraveneMIMEEngineCommon
