// A folder of an archive store, built from its folder record (an item of type 51 whose content is
// a property block) and written back as new records: nothing in an archive is rewritten, so each
// create, rename, move and delete appends a record. Items copied into the folder are pushed into
// the store with the folder's address as their parent.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "assets/AssetFolderBase.h"
#include "stores/archive/ArchiveSerializeableItem.h"
#include "stores/archive/ArchiveSourceRecord.h"
#include "stores/archive/ArchiveStore.h"

namespace DraveneMIMEEngineCommon {

// Tags of the folder record's property block.
enum FolderPropertyTag : uint32_t {
    FolderNameTag = 1,
    FolderTypeTag = 2,
    FolderIdTag = 3,
    FolderCreationTimeTag = 4,
};

// Keys of the item property map written by archive folders.
enum ItemPropertyTag : int32_t {
    PreviousRevision = 0,
    SourceInfo = 1,
    DeletionTime = 2,
    AssetFlags = 3,
};

class ArchiveFolderAsset : public ArchivedStorage::ArchivePropertyBackedItem, public AssetFolderBase {
public:
    // A record read alone: no store, no parent.
    explicit ArchiveFolderAsset(const std::shared_ptr<ArchivedStorage::ArchiveItem>& record);
    // A record of an open store: the parent folder is the store's folder of the stored parent.
    ArchiveFolderAsset(const std::shared_ptr<ArchiveStore>& store,
                       const std::shared_ptr<ArchivedStorage::ArchiveItem>& record);
    // A folder not yet written: the block is filled from the arguments.
    ArchiveFolderAsset(const std::weak_ptr<ArchiveStore>& store, const std::shared_ptr<ArchiveFolderAsset>& parent,
                       const std::u16string& name, int folderType, const std::string& folderId);

    virtual void MapFileName(std::shared_ptr<void>) { throw std::runtime_error("Not implemented."); }
    virtual bool ShouldHandleThisFile(const std::u16string&) { throw std::runtime_error("Not implemented."); }
    // Marks each listed item deleted; 0 when at least one was marked.
    virtual int DeleteAsset(const std::list<std::string>& itemIds);
    using AssetFolderBase::DeleteAsset;
    virtual void SetFolderType(int type);
    virtual std::u16string GetFolderName();

    int RefreshProperties() override;
    std::shared_ptr<IAssetIterator> GetAssetIterator(int kind, ProgressPtr progress, CancelPtr cancel,
                                                     LoggerPtr logger) override;
    int RetrieveAsset(const std::string& assetId, ProgressPtr progress, CancelPtr cancel, LoggerPtr logger,
                      std::shared_ptr<IAsset>* asset) override;
    int CreateAssetFolder(const std::u16string& name, int folderType, const std::string& folderId, CancelPtr cancel,
                          LoggerPtr logger, std::shared_ptr<IAssetFolderMutable>& created) override;
    int DeleteAssetFolder(const std::string& idText, CancelPtr cancel, LoggerPtr logger) override;
    int RenameAssetFolder(const std::u16string& newName, CancelPtr cancel, LoggerPtr logger) override;
    int MoveAssetFolder(std::shared_ptr<IAssetFolderMutable> newParent, CancelPtr cancel, LoggerPtr logger) override;
    AssetCopyResult UpdateAsset(std::shared_ptr<IAsset> asset, ProgressPtr progress, CancelPtr cancel,
                                LoggerPtr logger, const std::string& sourceId) override;
    // Tag 3 and the base's id; the block keeps its tag only when the base took the id.
    bool SetFolderId(const std::string& folderId) override;

    int CopySingleAssetStream(AssetCopyResult& result, std::shared_ptr<DVDataStreamIn> stream,
                              std::shared_ptr<std::vector<uint8_t>> sourceRecord, std::shared_ptr<IAsset> asset,
                              const std::string& previousRevision, std::shared_ptr<void> optional, LoggerPtr logger,
                              CancelPtr cancel);
    int MakeAliasAsset(AssetCopyResult& result, const std::string& itemId, const std::string& previousRevision,
                       uint16_t flags, std::shared_ptr<std::vector<uint8_t>> sourceRecord);
    // The asset count before the call.
    uint64_t AddItemId(const ArchiveItemAddress& address);
    // The same as adding each in turn; an empty list takes the given one over.
    void AddItemIds(std::vector<ArchiveItemAddress>&& addresses);
    // Forgets the filed items, so that filing them again does not count them twice.
    void ClearItemIds();

    // Seconds since 1970 (tag 4).
    int64_t GetCreationTime();
    bool IsDeleted() const { return properties.count(DeletionTime) != 0; }
    std::vector<ArchiveItemAddress> GetItemAddresses() const { return itemAddresses; }

    // The parent folder's record, as the record stores it.
    ArchiveItemAddress parentAddress;

protected:
    std::shared_ptr<ArchiveStore> GetArchiveStore();
    // Pushes a block as a record of this folder; the zero address on failure.
    ArchiveItemAddress PushRecord(const std::shared_ptr<ArchiveStore>& store, const std::vector<uint8_t>& block,
                                  const PropertyMap& recordProperties, const ArchiveItemAddress& parent);
    PropertyMap RevisionProperties();

    std::vector<ArchiveItemAddress> itemAddresses;

private:
    void ApplyRecord(const std::shared_ptr<ArchiveStore>& store);
};

// Puts the store's folder state back when released: a folder change made through a folder object
// does not send the store back to re-reading its folder tree.
class ScopedFolderState {
public:
    explicit ScopedFolderState(std::shared_ptr<ArchiveStore> store);
    ~ScopedFolderState();
    ScopedFolderState(const ScopedFolderState&) = delete;
    ScopedFolderState& operator=(const ScopedFolderState&) = delete;

private:
    std::shared_ptr<ArchiveStore> store_;
    int state_;
};

// Folder names are stored as UTF-32LE.
std::vector<uint8_t> FolderNameBytes(const std::u16string& name);
std::u16string FolderNameFromBytes(const uint8_t* bytes, uint64_t length);

}  // namespace DraveneMIMEEngineCommon
