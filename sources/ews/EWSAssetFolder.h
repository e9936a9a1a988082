// One folder of an Exchange mailbox: its EWS id and the properties the server sent for it. The
// source of a backup (its item iterator, the reset of its synchronisation state) and the target
// of a restore (sub-folders, e-mails copied in, items deleted).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "assets/AssetFolderBase.h"
#include "ews/Folders.h"

namespace DraveneMIMEEngineCommon {

class EWSAssetStore;

// Folder types: 9 root, 4 mail, 1 calendar, 2 contacts, 3 journal, 5 notes, 6 tasks, 0 other.
int EWSFolderTypeOfClass(const std::string& folderClass);
// The FolderClass sent when a folder of this type is created; empty outside the table.
std::string EWSFolderClassOfType(int folderType);
// A folder's TotalCount text: a decimal unsigned 64-bit number, white space around it allowed;
// none for anything else (empty, signed, out of range, trailing text).
std::optional<uint64_t> ParseEWSFolderCount(std::string_view text);

class EWSAssetFolder : public AssetFolderBase {
public:
    EWSAssetFolder(const ews::folder& folder, std::weak_ptr<IAssetStore> store, std::weak_ptr<AssetFolderBase> parent,
                   const std::u16string& name, bool isRoot);

    // Reads the item count from the stored TotalCount (an empty one counts as 0).
    int RefreshProperties() override;
    std::shared_ptr<IAssetIterator> GetAssetIterator(int kind, ProgressPtr progress, CancelPtr cancel,
                                                     LoggerPtr logger) override;
    // With a status of 1 (reset) the folder's state rows go; otherwise the change list is brought
    // up to date with the server without delivering anything.
    int UpdateNewAssetStatus(const std::string& assetId, CancelPtr cancel, LoggerPtr logger, int status) override;
    int CreateAssetFolder(const std::u16string& name, int folderType, const std::string& folderId, CancelPtr cancel,
                          LoggerPtr logger, std::shared_ptr<IAssetFolderMutable>& created) override;
    AssetCopyResult UpdateAsset(std::shared_ptr<IAsset> asset, ProgressPtr progress, CancelPtr cancel,
                                LoggerPtr logger, const std::string& sourceId) override;
    int DeleteAsset(const std::string& assetId, ProgressPtr progress, CancelPtr cancel, LoggerPtr logger) override;
    // What DeleteAsset answers, without a progress presenter.
    int DeleteAssetResult(const std::string& assetId, CancelPtr cancel, LoggerPtr logger);

    const ews::folder_id& GetEWSFolderId() const { return id_; }
    const ews::internal::xml_fragment& GetProperties() const { return properties_; }
    std::shared_ptr<EWSAssetStore> GetEWSStore();

private:
    ews::folder_id id_;
    ews::internal::xml_fragment properties_;
};

}  // namespace DraveneMIMEEngineCommon
