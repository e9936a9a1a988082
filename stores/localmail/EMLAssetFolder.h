// One directory of ".eml" files as a mail folder: read through its iterator, written by copying
// e-mail items in as new files, and parent of the directories created below it.
#pragma once

#include <memory>
#include <string>

#include "assets/AssetFolderBase.h"
#include "stores/localmail/LocalMailFiles.h"

namespace DraveneMIMEEngineCommon {

class EMLAssetFolder : public AssetFolderBase {
public:
    // The name is the path's last component.
    EMLAssetFolder(const std::u16string& path, std::weak_ptr<IAssetStore> store, std::weak_ptr<AssetFolderBase> parent,
                   bool subclassFlag);

    // Counts the message files of the directory (see IsMessageFile).
    int RefreshProperties() override;
    // A walk over the message files for kind 0; none for other kinds.
    std::shared_ptr<IAssetIterator> GetAssetIterator(int kind, ProgressPtr progress, CancelPtr cancel,
                                                     LoggerPtr logger) override;
    // The id is the path text UpdateAsset returned; 2 for anything outside this folder, a ".."
    // in it, or a file that is missing or cannot be read whole.
    int RetrieveAsset(const std::string& assetId, ProgressPtr progress, CancelPtr cancel, LoggerPtr logger,
                      std::shared_ptr<IAsset>* asset) override;
    int CreateAssetFolder(const std::u16string& name, int folderType, const std::string& folderId, CancelPtr cancel,
                          LoggerPtr logger, std::shared_ptr<IAssetFolderMutable>& created) override;
    // Writes the item as a new file "<stem>_<n>.eml" (the safe subject, or the name of the file the
    // item was read from); an existing file is never touched.
    AssetCopyResult UpdateAsset(std::shared_ptr<IAsset> asset, ProgressPtr progress, CancelPtr cancel,
                                LoggerPtr logger, const std::string& sourceId) override;
    // Removes the message file the id names (inside this folder only): 0 removed, 3 when it is
    // gone already, 2 when it cannot be removed or is no message file of this folder.
    int DeleteAsset(const std::string& assetId, ProgressPtr progress, CancelPtr cancel, LoggerPtr logger) override;

    // "<stem>_<count + 1>.eml".
    virtual std::u16string MapFileName(const std::shared_ptr<IAsset>& asset);
    // The extension is ".eml", any case.
    virtual bool ShouldHandleThisFile(const std::u16string& path);

    // What both the count and the walk take as a message: a regular file (links followed) whose
    // name ends in ".eml" and does not begin with "._" (a resource-fork file).
    bool IsMessageFile(const LocalMailFiles::DirectoryEntry& entry);

    // The most files tried one after another when names are taken.
    static constexpr uint64_t kMaxNameAttempts = 100000;
};

}  // namespace DraveneMIMEEngineCommon
