// The asset store that keeps backed-up items in archive files on one storage location: item
// placement (category folder, depth, output archive, item number), the side tables, roll-over and
// the splits of a category folder, the cache of open archives, and push, get, alias, hidden push
// and added properties.
//
// Lock order, outermost first: the store lock of AssetStoreBase; pushLock; itemLock;
// archiveCacheLock; the SQLite connection's mutex. Items handed out by GetItem hold the item gate
// (not a lock), which a split waits on with a bound; so a thread may keep items while it pushes,
// and may release them on another thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "assets/AssetStoreBase.h"
#include "assets/StorageLocation.h"
#include "stores/archive/ArchiveAddressText.h"
#include "stores/archive/ArchiveItem.h"
#include "stores/archive/ArchiveOpening.h"
#include "stores/archive/ItemGate.h"
#include "stores/archive/OpenArchiveCache.h"

namespace DraveneMIMEEngineCommon {

class ArchiveFolderAsset;

namespace FolderUpdateAction {
enum FolderAction { FolderCreated = 0, FolderDeleted = 1, FolderRenamed = 2, FolderMoved = 3 };
}
// For FolderCreated both folders are the new one; otherwise the folder being changed and a folder
// object built from the revision record.
using FolderUpdateCallback = std::function<void(FolderUpdateAction::FolderAction, std::shared_ptr<ArchiveFolderAsset>,
                                                std::shared_ptr<ArchiveFolderAsset>)>;

using ArchivedStorage::ArchiveItemAddress;
using ArchivedStorage::PropertyMap;

class ArchiveStore : public AssetStoreBase {
public:
    static constexpr uint64_t kDefaultMaxArchiveSize = 10000000;
    static constexpr int kDefaultMaxItemsPerArchive = 1000;
    static constexpr int kArchiveStoreType = 18;

    ArchiveStore(const ArchivedStorage::UUIDBytes& collectionId, std::shared_ptr<StorageLocation> location,
                 uint64_t maxArchiveSize, int maxItemsPerArchive, const std::u16string& baseDirectory, int storeType);
    ~ArchiveStore() override;

    int OpenStore(const FolderIdSet& folderIds, std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                  std::shared_ptr<DraveneCommon::ICancelable> cancel, std::shared_ptr<DraveneCommon::ILogger> logger,
                  bool create, bool prompt, StoreKey key, std::shared_ptr<RSAEncryption> rsa) override;
    int CloseStore(std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                   std::shared_ptr<DraveneCommon::ICancelable> cancel) override;
    bool SupportsContentType(int) override { return true; }
    bool MatchesFoldersById() override { return true; }
    virtual bool IsReadOnly() { return true; }
    virtual std::shared_ptr<IAssetFolderMutable> GetDefaultFolderLocked();

    // Null, with the reason logged, when the item cannot be read. Never throws.
    virtual std::shared_ptr<ArchivedStorage::ArchiveItem> GetItem(const ArchiveItemAddress& address);
    // The new address (also put into `out`); all zero on failure, with the location's status set.
    virtual ArchiveItemAddress PushItem(ArchiveItemAddress& out, std::shared_ptr<DVDataStreamIn> stream,
                                        PropertyMap properties, uint16_t itemType, uint16_t kind,
                                        const ArchiveItemAddress& parent, uint64_t collectionItemId);
    // An alias always points at a content item, also when the source is an alias itself.
    virtual ArchiveItemAddress AddAlias(ArchiveItemAddress& out, const ArchiveItemAddress& source,
                                        const ArchiveItemAddress& parent, const PropertyMap& properties,
                                        uint64_t collectionItemId);
    virtual ArchiveItemAddress PushHiddenItem(ArchiveItemAddress& out, std::shared_ptr<DVDataStreamIn> stream,
                                              uint16_t itemType);
    // A group of pushes made durable together: while the group is open, a pushed item (folder
    // records excepted) is appended without its archive's index being written or the file synced,
    // and FlushPushGroup writes the indexes of the group's archives and syncs each once. Only for
    // a writer that relies on none of the group's items before a flush succeeded: a crash loses
    // the items since the last flush. FlushPushGroup keeps the group open; EndPushGroup flushes
    // and closes it. Both answer false when something of the group may not be on the medium.
    void BeginPushGroup();
    virtual bool FlushPushGroup();
    bool EndPushGroup();
    bool IsPushGroupOpen();
    // True only when the property was written.
    virtual bool AddReference(const ArchiveItemAddress& address, int32_t tag,
                              const std::shared_ptr<std::vector<uint8_t>>& bytes);
    int PrepareFolders(const FolderIdSet& folderIds, std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                       std::shared_ptr<DraveneCommon::ICancelable> cancel,
                       std::shared_ptr<DraveneCommon::ILogger> logger) override;
    // Replays the folder records in store order into the folder tree; once per folder state 0.
    void PrepareFolders(const FolderUpdateCallback& callback);
    virtual int AssignItemsToFolders();
    // True when the target holds every folder record of this store afterwards, or had them all.
    bool SyncFolders(const std::shared_ptr<ArchiveStore>& target);
    // Replaces an archive by a fresh, writable copy of its items; true when the copy took its place.
    bool RewriteArchive(int itemType, uint64_t archiveId);
    // Empties the side tables and fills them again from the archive trees on the location.
    void ResetDatabase();
    // The store key unwrapped from the root folder archive with the holder's private key.
    virtual StoreKey RecoverStoreKey(std::shared_ptr<RSAEncryption> keyHolder);
    // Revision records that items of archive versions 1 and 2 name as their folder.
    virtual void CollectLegacyFolders(std::set<ArchiveItemAddress, ArchivedStorage::AddressBytesLess>& revisions,
                                      std::map<ArchiveItemAddress, std::shared_ptr<ArchiveFolderAsset>,
                                               ArchivedStorage::AddressBytesLess>& revisionOf);
    int RepairFolderContainer(std::shared_ptr<void>, std::shared_ptr<void>, std::shared_ptr<void>);
    // 0 found, 2 not found, 4 not found while the location is unavailable.
    virtual int RetrieveAsset(const ArchiveItemAddress& address, std::shared_ptr<IAsset>& asset);
    virtual bool IsLocationAvailable(bool acceptFull);
    virtual int OpenBackupArchive(std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                                  std::shared_ptr<DraveneCommon::ICancelable> cancel,
                                  std::shared_ptr<DraveneCommon::ILogger> logger, bool createRoot, bool prompt);
    virtual void AllocateArchiveID(int itemType);

    // Copies the archive files of the store on `source` one to one onto the single target (with
    // two or more targets: RedistributeItems). True on success or when nothing had to be copied;
    // a failed or cancelled run removes what it wrote, and only that.
    static bool RelocateArchives(const ArchivedStorage::UUIDBytes& collectionId, StoreKey storeKey,
                                 std::shared_ptr<RSAEncryption> keyEncryptor, std::shared_ptr<StorageLocation> source,
                                 const std::vector<std::shared_ptr<StorageLocation>>& targets,
                                 std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                                 std::shared_ptr<DraveneCommon::ICancelable> cancel, bool prompt);
    // Pushes the items of the store on `source` into a store on the first target, going on to the
    // next target whenever a push is refused. New addresses, the same collection item ids.
    static bool RedistributeItems(const ArchivedStorage::UUIDBytes& collectionId, StoreKey storeKey,
                                  std::shared_ptr<RSAEncryption> keyEncryptor, std::shared_ptr<StorageLocation> source,
                                  const std::vector<std::shared_ptr<StorageLocation>>& targets,
                                  std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                                  std::shared_ptr<DraveneCommon::ICancelable> cancel, bool prompt);
    // Drops the folder tree down to a fresh root; the next PrepareFolders reads it again from the
    // folder records.
    void ResetFolders();

    uint8_t GetHierarchyLevel(int itemType);
    uint64_t GetOutArchiveID(int itemType);
    void IncrementHierarchyLevel(int itemType);
    // Moves the category folder one level down with no archive of the store open or in use, and
    // records the new depth; false when the split failed.
    bool SplitHierarchyLevel(int itemType);
    // Records an output archive id set from outside (a mirror copy).
    void SetOutArchiveID(int itemType, uint64_t archiveId);
    // Read-only, except the current output archive, which is opened writable when it exists so
    // that its readers and its pushes share one object.
    std::shared_ptr<ArchivedStorage::Archive> OpenArchive(int itemType, uint64_t archiveId);
    std::shared_ptr<ArchivedStorage::Archive> OpenOutArchive(int itemType);
    virtual void ClearArchiveCache();
    void RemoveArchiveFromCache(const std::shared_ptr<ArchivedStorage::Archive>& archive);

    std::shared_ptr<ArchiveFolderAsset> GetFolderAsset(const ArchiveItemAddress& address);
    std::shared_ptr<ArchiveFolderAsset> GetFolderAssetForItem(const std::shared_ptr<ArchivedStorage::ArchiveItem>& item);
    std::shared_ptr<IAsset> GetAssetFromItem(const std::shared_ptr<ArchivedStorage::ArchiveItem>& item);

    int GetFolderState() const { return folderState.load(); }
    void SetFolderState(int state) { folderState = state; }
    std::shared_ptr<StorageLocation> GetStorageLocation() const { return storageLocation; }
    const ArchivedStorage::UUIDBytes& GetCollectionId() const { return collectionId; }
    const StoreKey& GetStoreKey() const { return storeKey; }
    const ArchivedStorage::WrappedStoreKey& GetWrappedStoreKey() const { return wrappedStoreKey; }
    // How long a split waits for handed-out items to be released before it gives up (and is tried
    // again after the next push).
    void SetItemReleaseBound(std::chrono::milliseconds bound) { itemReleaseBound = bound; }
    const std::shared_ptr<ArchivedStorage::ItemGate>& GetItemGate() const { return itemGate; }

protected:
    std::string ReadEncryptionInfoText();
    // Reads the root folder archive's header (or its stored copy) and checks the store key, or
    // writes the root record into a new store. The opening's result.
    int OpenRootFolderRecord(const std::shared_ptr<ArchiveFolderAsset>& root, bool foldersListed,
                             const std::shared_ptr<DraveneCommon::ILogger>& logger);
    void ReplayFolderRecord(const std::shared_ptr<ArchivedStorage::ArchiveItem>& record,
                            const std::shared_ptr<ArchiveFolderAsset>& root, const FolderUpdateCallback& callback);
    // A folder archive rewrite or a folder repair that a crash cut short is finished or undone.
    void FinishInterruptedRewrites();
    // Completes or sets aside a category split that a crash cut short between its renames; false
    // when the archive that names the category cannot be read.
    bool ResumeInterruptedSplit();
    // Side tables and their caches from the trees on disk: all of them, or only the depths that
    // the disk shows deeper.
    void ResetSideTablesFromDisk(bool all);
    // A split to depth d was made for id 0x100 to the power d: the output id is at least that.
    void RaiseOutArchiveIDToDepth(int itemType);
    // Empties the item lists of every folder built so far, before the items are filed again, and
    // returns those folders by address.
    std::vector<std::pair<ArchiveItemAddress, std::shared_ptr<ArchiveFolderAsset>>> ClearFolderItemLists();
    bool RunSideTableStatement(const char* sql, int itemType, uint64_t value);
    std::shared_ptr<ArchiveFolderAsset> FindFolderAsset(const ArchiveItemAddress& address);
    std::shared_ptr<ArchiveFolderAsset> KeepFolderAsset(const ArchiveItemAddress& address,
                                                        std::shared_ptr<ArchiveFolderAsset> folder);
    std::shared_ptr<ArchivedStorage::Archive> OpenCachedLocked(int itemType, uint64_t archiveId, bool writable);

    // Under pushLock: the output archive joins the open group (its pushes deferred).
    void JoinPushGroup(const std::shared_ptr<ArchivedStorage::Archive>& archive, uint16_t itemType);
    bool pushGroupOpen = false;
    std::vector<std::shared_ptr<ArchivedStorage::Archive>> pushGroupArchives;
    std::atomic<int> folderState {0};
    std::recursive_mutex itemLock;
    std::recursive_mutex pushLock;
    std::recursive_mutex archiveCacheLock;
    ArchivedStorage::OpenArchiveCache archiveCache;
    std::map<ArchiveItemAddress, std::shared_ptr<ArchiveFolderAsset>, ArchivedStorage::AddressBytesLess> folderAssets;
    std::shared_ptr<StorageLocation> storageLocation;
    ArchivedStorage::UUIDBytes collectionId;
    StoreKey storeKey;
    ArchivedStorage::WrappedStoreKey wrappedStoreKey;
    std::shared_ptr<RSAEncryption> keyEncryptor;
    std::map<int, uint64_t> outArchiveIds;
    std::map<int, uint8_t> hierarchyLevels;
    uint64_t maxArchiveSize;
    int maxItemsPerArchive;
    std::shared_ptr<ArchivedStorage::ItemGate> itemGate = std::make_shared<ArchivedStorage::ItemGate>();
    std::chrono::milliseconds itemReleaseBound {30000};
    // Guards the two side-table maps; taken last, after the item and cache locks.
    std::recursive_mutex tableLock;
    // The thread that replays the folder records: its folder look-ups see only the folders the
    // replay has reached, never records read ahead from disk.
    std::atomic<std::thread::id> replayingThread {};
    // Guards folderAssets alone; held for one look-up or one insertion.
    std::mutex folderAssetsLock;
};

}  // namespace DraveneMIMEEngineCommon
