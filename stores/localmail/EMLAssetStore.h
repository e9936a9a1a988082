// A directory tree of ".eml" files as a mail store: a backup source (source type 7) and a target
// that restore and export write messages into as files.
#pragma once

#include <memory>
#include <string>

#include "stores/localmail/LocalMailStoreBase.h"

namespace DraveneMIMEEngineCommon {

class EMLAssetFolder;

class EMLAssetStore : public LocalMailStoreBase {
public:
    // An empty display name becomes "EML Store". With keepEmptyFolders 0, directories that hold no
    // message files and no kept sub-directories get no folder.
    EMLAssetStore(const std::u16string& storePath, const std::u16string& displayName, int keepEmptyFolders,
                  const std::u16string& databasePath);

    // Mail only.
    bool SupportsContentType(int folderType) override;
    // The root folder for e-mail (0); nothing for other types (2).
    int GetDefaultFolderMutable(int assetType, bool create, std::shared_ptr<DraveneCommon::ICancelable> cancel,
                                std::shared_ptr<DraveneCommon::ILogger> logger,
                                std::shared_ptr<IAssetFolderMutable>& folder) override;
    // A store directory that holds message files itself gets a nameless top folder above its own
    // folder and the folders of its sub-directories.
    int PrepareFolders(const FolderIdSet& folderIds, std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                       std::shared_ptr<DraveneCommon::ICancelable> cancel,
                       std::shared_ptr<DraveneCommon::ILogger> logger) override;

    // Adds a folder for each sub-directory (linked directories are not entered, so a link loop
    // ends) and passes over the files that are no message files. 0, or 1 when cancelled.
    int ScanFolderTree(const std::u16string& directory, const std::shared_ptr<EMLAssetFolder>& parent,
                       const std::shared_ptr<DraveneCommon::IProgressPresenter>& progress,
                       const std::shared_ptr<DraveneCommon::ICancelable>& cancel,
                       const std::shared_ptr<DraveneCommon::ILogger>& logger, int depth = 0);

    // Directories deeper than this below the store are left out.
    static constexpr int kMaxFolderDepth = 256;

private:
    int keepEmptyFolders_;
};

}  // namespace DraveneMIMEEngineCommon
