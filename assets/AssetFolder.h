// The folder interfaces: a folder tree with item iteration, copy-in, create, rename, move and
// delete. Slots 0 and 1 come from the notification sender, the read operations follow, then the
// mutable ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "assets/Asset.h"
#include "assets/AssetCopyResult.h"
#include "assets/AssetIterator.h"
#include "assets/AssetStore.h"
#include "core/notify/IDVNotification.h"

namespace DraveneMIMEEngineCommon {

using ProgressPtr = std::shared_ptr<DraveneCommon::IProgressPresenter>;

// Folder types.
enum AssetFolderType : int {
    FolderTypeCalendar = 1,
    FolderTypeContacts = 2,
    FolderTypeJournal = 3,
    FolderTypeMail = 4,
    FolderTypeNotes = 5,
    FolderTypeTasks = 6,
    FolderTypeFolder = 7,
    FolderTypeRoot = 9,
};

// Attribute bits of a folder.
// A container that holds no items of its own (an account's root, an IMAP \\Noselect mailbox).
constexpr uint16_t FolderAttributeNoSelect = 0x200;
constexpr uint16_t FolderAttributeDeleted = 0x2000;
constexpr uint16_t FolderAttributeError = 0x4000;

// One item of a copy-in of several items: the item and its id at the source.
struct AssetCopyItem {
    std::shared_ptr<IAsset> asset;
    std::string sourceId;
};
// Receives the result of the item at `index`; false asks to begin no further item.
using AssetCopyDone = std::function<bool(size_t index, const AssetCopyResult& result)>;

// The kinds of walk a folder's iterator makes.
enum AssetIteratorKind : int {
    AllAssets = 0,
    AssetUpdates = 1,
    SelectedAssets = 2,
    UncachedAssets = 3,
    DeletedAssets = 4,
};

class IAssetFolderMutable;

class IAssetFolder : public IDVNotificationSender {
public:
    virtual int GetFolderType() = 0;
    virtual uint64_t GetAssetCount() = 0;
    virtual uint64_t GetUnreadCount() = 0;
    virtual uint64_t GetFlaggedCount() = 0;
    virtual std::u16string GetName() = 0;
    virtual std::u16string GetDisplayName() = 0;
    virtual std::u16string GetFullName() = 0;
    virtual std::u16string GetPath() = 0;
    virtual std::shared_ptr<IAssetFolder> GetParentFolder() = 0;
    virtual std::shared_ptr<IAssetStore> GetStore() = 0;
    virtual int RefreshProperties() = 0;
    virtual int LoadSubFolders() = 0;
    virtual std::vector<std::shared_ptr<IAssetFolder>> GetSubFolders() = 0;
    virtual uint64_t GetSubFolderCount() = 0;
    virtual std::shared_ptr<IAssetFolder> GetSubFolderByName(const std::u16string& name) = 0;
    virtual std::shared_ptr<IAssetFolder> GetSubFolderById(const std::string& folderId) = 0;
    virtual std::string GetFolderId() = 0;
    virtual uint16_t GetAttributes() = 0;
    virtual std::shared_ptr<IAssetIterator> GetAssetIterator(int kind, ProgressPtr progress, CancelPtr cancel,
                                                             LoggerPtr logger) = 0;
    // The result code that iterators put into their query results.
    virtual int RetrieveAsset(const std::string& assetId, ProgressPtr progress, CancelPtr cancel, LoggerPtr logger,
                              std::shared_ptr<IAsset>* asset) = 0;
    virtual int UpdateNewAssetStatus(const std::string& assetId, CancelPtr cancel, LoggerPtr logger, int status) = 0;
};

class IAssetFolderMutable : public IAssetFolder {
public:
    virtual std::shared_ptr<IAssetStoreMutable> GetStoreMutable() = 0;
    // The concrete folder creates and links the folder, puts it into `created` and calls the base.
    virtual int CreateAssetFolder(const std::u16string& name, int folderType, const std::string& folderId,
                                  CancelPtr cancel, LoggerPtr logger,
                                  std::shared_ptr<IAssetFolderMutable>& created) = 0;
    virtual int DeleteAssetFolder(const std::string& idText, CancelPtr cancel, LoggerPtr logger) = 0;
    virtual int RenameAssetFolder(const std::u16string& newName, CancelPtr cancel, LoggerPtr logger) = 0;
    virtual int MoveAssetFolder(std::shared_ptr<IAssetFolderMutable> newParent, CancelPtr cancel,
                                LoggerPtr logger) = 0;
    virtual bool AddAsset(std::shared_ptr<IAsset> asset, ProgressPtr progress, CancelPtr cancel,
                          LoggerPtr logger) = 0;
    virtual void NotifyContentUpdated(std::shared_ptr<IAsset> asset, ProgressPtr progress, CancelPtr cancel,
                                      LoggerPtr logger) = 0;
    // Copies the item in; `sourceId` is the item's id at the source.
    virtual AssetCopyResult UpdateAsset(std::shared_ptr<IAsset> asset, ProgressPtr progress, CancelPtr cancel,
                                        LoggerPtr logger, const std::string& sourceId) = 0;
    // Deletes an item of a source folder: 0 deleted, 3 skipped, 1 cancelled, 4 not reachable now,
    // other values failure.
    virtual int DeleteAsset(const std::string& assetId, ProgressPtr progress, CancelPtr cancel,
                            LoggerPtr logger) = 0;
    virtual std::vector<std::shared_ptr<IAssetFolderMutable>> GetSubFoldersMutable() = 0;
    virtual std::shared_ptr<IAssetFolderMutable> FindSubFolderMutableByName(const std::u16string& name) = 0;
    virtual std::shared_ptr<IAssetFolderMutable> FindSubFolderMutableById(const std::string& folderId) = 0;
    virtual std::u16string MakeUniqueSubFolderName(const std::u16string& name, CancelPtr cancel,
                                                   LoggerPtr logger) = 0;
    virtual void SetAttributes(uint16_t attributes, CancelPtr cancel, LoggerPtr logger) = 0;
    virtual std::string GetSyncToken() = 0;
    virtual void RefreshFolderId() = 0;
    // Ids of the folder's partial items.
    virtual std::list<std::string> GetAssetIdList(CancelPtr cancel, LoggerPtr logger) = 0;
    virtual bool SetFolderId(const std::string& folderId) = 0;
    virtual void SetName(const std::u16string& name) = 0;
    // Copies the items in, each with the result UpdateAsset gives it, and hands the results to
    // `done` in the items' order. A folder may begin later items before an earlier one is done
    // (a server that takes several at once); once `done` answered false it begins no further
    // item, but still reports every item it had begun.
    virtual void UpdateAssets(const std::vector<AssetCopyItem>& items, ProgressPtr progress, CancelPtr cancel,
                              LoggerPtr logger, const AssetCopyDone& done) = 0;
};

}  // namespace DraveneMIMEEngineCommon
