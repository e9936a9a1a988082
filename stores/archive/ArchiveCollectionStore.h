// The archive store of a backup spread over several storage locations. Its own ArchiveStore part,
// on a location of its own, is the cache location ('00') that every new item is pushed into; a
// purge later moves the cached archives to "tmp" ('01') and copies their items to the member
// locations, one member ArchiveStore each. Every item of type 100 or above has a collection-wide
// ItemID in `ArchiveCollectionStore.ItemRecords`, the same number that is stored in the item's
// CollectionID, so callers address items by {type, 0, 0, ItemID} wherever they lie. Folder records
// stay in the own store under their real addresses.
//
// Lock order, outermost first: the store lock; pushLock; itemLock; archiveCacheLock; the SQLite
// connection's mutex. A member's locks are taken after the collection's store lock, and itemLock is
// released before a member is touched. Items handed out from the cache and "tmp" locations hold the
// collection's item gate (not a lock), so a thread may keep items while it pushes; a move of the
// cache's archive files takes the exclusive access below, which waits for the gate with a bound.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/threads/ICancelableProgressPresenter.h"
#include "stores/archive/ArchiveCollectionItemRecord.h"
#include "stores/archive/ArchiveStore.h"

namespace DraveneMIMEEngineCommon {

using UUIDBytesLess = std::less<ArchivedStorage::UUIDBytes>;

// The collection's own location. For a database file: the folder of the file, with the name as
// identifier (the cache's files lie in the folder named by the name, next to the database). For
// ":memory:": "temp.vlm" inside a new owner-only folder of the system's temporary folder (TMPDIR
// honoured), with a new UUID as identifier; the data folder is created at once. Null when the
// temporary folder cannot be made.
std::shared_ptr<StorageLocation> MakeCollectionLocation(const std::u16string& databasePath, const std::u16string& name);

// sqlite3_exec row callback: the address of the "ItemUUID" column (any case); zeros when absent
// or unreadable.
int ReadItemUUIDColumn(void* address, int columns, char** values, char** names);

// Re-pushes the items of a removed location into the first location of the new list that takes
// them and re-points their rows on the given connection; false when an item found no place.
bool RedistributeLocationItems(sqlite3* connection, const DVFileSystem::DVPath& collectionFolder,
                               const std::vector<std::shared_ptr<StorageLocation>>& newList,
                               const ArchivedStorage::UUIDBytes& collectionId, const StoreKey& storeKey,
                               const std::shared_ptr<RSAEncryption>& keyEncryptor,
                               const std::shared_ptr<StorageLocation>& removed,
                               const std::shared_ptr<DraveneCommon::IProgressPresenter>& progress,
                               const std::shared_ptr<DraveneCommon::ICancelable>& cancel);

// An item of the collection's table that its archive can no longer give back, and why.
struct LostItem {
    uint64_t itemId = 0;
    uint32_t itemType = 0;
    std::string reason;
    // The location that was to hold it, as the user knows it ("[Local Disk] /path").
    std::u16string location;
};

class ArchiveCollectionStore : public ArchiveStore {
public:
    static constexpr int kCollectionStoreType = 21;
    static constexpr uint64_t kMemberMaxArchiveSize = 10000000;
    static constexpr int kMemberMaxItemsPerArchive = 500;
    // Hops an alias chain may take; the writer never stores an alias of an alias.
    static constexpr int kMaxAliasHops = 8;

    ArchiveCollectionStore(const ArchivedStorage::UUIDBytes& collectionId,
                           const std::vector<std::shared_ptr<StorageLocation>>& memberLocations,
                           const std::u16string& name, const std::u16string& databasePath);
    ~ArchiveCollectionStore() override;

    // The primary member's store path; the own one without members.
    std::u16string GetStorePath() override;
    // 0 opened, 1 cancelled, 2 failure, or the failing result of the own or a member's opening.
    int OpenStore(const FolderIdSet& folderIds, std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                  std::shared_ptr<DraveneCommon::ICancelable> cancel, std::shared_ptr<DraveneCommon::ILogger> logger,
                  bool create, bool prompt, StoreKey key, std::shared_ptr<RSAEncryption> rsa) override;
    int CloseStore(std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                   std::shared_ptr<DraveneCommon::ICancelable> cancel) override;
    // 0, or 2 when the store is open (the members are kept then).
    int SetStorageLocations(const std::vector<std::shared_ptr<ILocationBase>>& locations);
    int CloseDatabase() override;
    bool IsUpgradeRequired() override;

    std::shared_ptr<ArchivedStorage::ArchiveItem> GetItem(const ArchiveItemAddress& address) override;
    // The collection item address (the real one for a folder record); all zero on failure.
    ArchiveItemAddress PushItem(ArchiveItemAddress& out, std::shared_ptr<DVDataStreamIn> stream,
                                PropertyMap properties, uint16_t itemType, uint16_t kind,
                                const ArchiveItemAddress& parent, uint64_t collectionItemId) override;
    // The alias gets an ItemID of its own and holds the content item's ItemID (8 bytes); the
    // collection item id argument is not used.
    ArchiveItemAddress AddAlias(ArchiveItemAddress& out, const ArchiveItemAddress& source,
                                const ArchiveItemAddress& parent, const PropertyMap& properties,
                                uint64_t collectionItemId) override;
    bool AddReference(const ArchiveItemAddress& address, int32_t tag,
                      const std::shared_ptr<std::vector<uint8_t>>& bytes) override;
    int AssignItemsToFolders() override;
    // Rebuilds the folder tree and gives each folder its items, unless that is done already: what
    // a page of the collection's folders needs before it can show their counts.
    int LoadFolderContents();
    // The same filing for a backup or import run from the collection, before it counts the
    // folders' items: without it every folder would copy as empty. 2 when the index is unreadable.
    int PrepareAssetStructure();
    // 0 found, 2 not open or unknown or unreadable, 4 its member location is unavailable.
    int RetrieveAsset(const ArchiveItemAddress& address, std::shared_ptr<IAsset>& asset) override;
    bool IsLocationAvailable(bool acceptFull) override;
    void CollectLegacyFolders(std::set<ArchiveItemAddress, ArchivedStorage::AddressBytesLess>& revisions,
                              std::map<ArchiveItemAddress, std::shared_ptr<ArchiveFolderAsset>,
                                       ArchivedStorage::AddressBytesLess>& revisionOf) override;
    void ClearArchiveCache() override;

    // The group's archives are synced first; only then are the rows of its items written, in
    // one transaction. Until then the rows are kept in memory and answer this store's look-ups,
    // so no row ever names an item the medium may not hold. False (the group's rows dropped,
    // its items unreachable) when the archives or the rows could not be written.
    bool FlushPushGroup() override;
    std::shared_ptr<ArchivedStorage::ArchiveItem> GetItemByID(uint64_t itemId);
    // The item the row names, or null. An entry at the row's address that carries another ItemID
    // or another content hash than the row is not this collection's item (an archive file copied
    // in from another backup holds other items at the same addresses): it is refused, and logged
    // unless `reportForeign` is false (a caller that retries with the current row).
    std::shared_ptr<ArchivedStorage::ArchiveItem> GetItemInternal(const ItemRecord& record, bool reportForeign = true);
    bool AddReferenceByID(uint64_t itemId, int32_t tag, const std::shared_ptr<std::vector<uint8_t>>& bytes);
    // The content item an alias stands for, or null (logged).
    std::shared_ptr<ArchivedStorage::ArchiveItem> TranslateAlias(const std::shared_ptr<ArchivedStorage::ArchiveItem>& alias);
    // An alias gives its target's content under the alias's own properties and parent.
    int GetAssetForItem(std::shared_ptr<IAsset>& asset, const std::shared_ptr<ArchivedStorage::ArchiveItem>& item);

    // The rows whose items their archives can no longer give back: the archive file is gone or
    // unreadable, it ends before the item, or its index (rebuilt by a scan when the file was
    // damaged) holds another item or none at the row's address; and the items a read found
    // failing their check since the last call, when they still fail. Judged from the archives'
    // indexes, which the opening reads and checks, without decoding any content. Rows of a
    // location that cannot be reached now are not judged (`unjudged` counts them). A member
    // archive that lost items is no longer written into. False when the rows cannot be read.
    bool FindLostItems(std::vector<LostItem>& lost, uint64_t& unjudged);
    // An item a reader could not read although its row names it: judged again by FindLostItems.
    void NoteUnreadableItem(uint64_t itemId);

    // Largest ItemID of the type (0: all types) in the table; 0 when there is none. The rows of an
    // open push group are written first.
    uint64_t GetMaxItemID(int itemType);
    bool ConsumeNeedsVerification(bool consume);
    std::u16string DescribeLocations();
    // Stamps the collection as holding only archives with collection item ids (the 'Version' row
    // 1) and withdraws the opening's mark; false when the row could not be written.
    bool MarkMigrated();
    // Set by the opening: some rows may carry ids that differ from those their items carry.
    bool NeedsReindex() const { return needsReindex; }

    // Held while the cache's archive files move: no push, no read of the cache or "tmp" location,
    // and no item of theirs in use. Released with the object.
    class ExclusiveAccess {
    public:
        explicit ExclusiveAccess(ArchiveCollectionStore& store);

    private:
        std::unique_lock<std::recursive_mutex> push_;
        std::unique_lock<std::recursive_mutex> items_;
        std::unique_lock<std::recursive_mutex> cache_;
    };
    // Null when items are still in use after the bound.
    std::unique_ptr<ExclusiveAccess> TakeExclusiveAccess(std::chrono::milliseconds bound);

    // The purge: the cache's archives are moved to "tmp" and their items copied into the members,
    // their rows re-pointed one write archive at a time. 0 or 2; `moved` counts the items pushed.
    int DoPurge(std::shared_ptr<DraveneCommon::ICancelableProgressPresenter> presenter, uint64_t& moved);
    // The items written into the cache (or "tmp") and not yet into a member location, the open
    // push group's included; -1 when the rows cannot be read.
    int64_t CountCachedItems();
    // The move of the cache into "tmp" (or the completion of one cut short), and, when maps are
    // given, the last archive id and depth of each item type there. 0 or 2.
    int PurgePrepareTemp(std::map<int, uint64_t>* lastIds = nullptr, std::map<int, uint8_t>* depths = nullptr);
    // The output archive of the first available member with room; 0 or 2. `inTemp` as below.
    int OpenPurgeWriteArchive(std::shared_ptr<ArchivedStorage::Archive>& write, uint16_t itemType,
                              std::unordered_set<uint64_t>* inTemp = nullptr);
    // Flushes the write archive, reads it back from its member and re-points the rows of its items
    // in one savepoint; the reference is emptied once the member is found. The ItemIDs re-pointed
    // leave `inTemp` (the purge's set of rows still in "tmp") once committed. 0 or 2.
    int PurgeFinalizeWrite(std::shared_ptr<ArchivedStorage::Archive>& write,
                           std::unordered_set<uint64_t>* inTemp = nullptr);
    // The row of an item copied into a member, once its archive read back: where it now lies.
    struct PurgeMovedRow {
        uint64_t itemId;
        std::string location;
        std::string address;
    };
    // PurgeFinalizeWrite in two steps, so that the rows of several archives go in one savepoint:
    // the archive flushed and read back, its items' rows added to `rows`; then the rows recorded
    // (and `rows` emptied). 0 or 2.
    int PurgeReadBackWrite(std::shared_ptr<ArchivedStorage::Archive>& write, std::vector<PurgeMovedRow>& rows);
    int PurgeRecordMovedRows(std::vector<PurgeMovedRow>& rows, std::unordered_set<uint64_t>* inTemp);

    // Indexes the items the members' archives hold beyond the last one the table knows per member
    // and type (added by another writer). Unforced at most once a day; true when items were added.
    bool ScanNewItems(std::shared_ptr<DraveneCommon::IProgressPresenter> progress, bool force);
    // Checks every row with a hash against its item. Unforced at most once a week; a cancelled run
    // counts as passed without being stamped.
    bool ValidateCollection(std::shared_ptr<DraveneCommon::ICancelable> cancel, bool force);
    // Opens and validates; an invalid collection's databases are set aside as "OLD - ..." (3).
    int VerifyDatabase(const std::vector<std::shared_ptr<ILocationBase>>& locations, StoreKey key,
                       std::shared_ptr<RSAEncryption> rsa, std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                       std::shared_ptr<DraveneCommon::ICancelable> cancel,
                       std::shared_ptr<DraveneCommon::ILogger> logger);
    // The own database and then every member's, up to the first failure.
    int RenameDatabaseAsOld(int64_t tag, bool restore) override;
    void WriteSchemaVersion() override;
    StoreKey RecoverStoreKey(std::shared_ptr<RSAEncryption> keyHolder) override;
    // Moves the collection onto other locations: relocated data is copied, removed locations'
    // items are pushed into the new list, then only the old data folders are deleted and the
    // store reopens on the new list. 0, 1 cancelled, 2 failed (the store stays closed).
    int ReformDatabase(
        const std::vector<std::pair<std::shared_ptr<StorageLocation>, std::shared_ptr<StorageLocation>>>& relocations,
        const std::vector<std::shared_ptr<StorageLocation>>& removed,
        const std::vector<std::shared_ptr<StorageLocation>>& kept,
        std::shared_ptr<DraveneCommon::IProgressPresenter> progress, std::shared_ptr<DraveneCommon::ICancelable> cancel);
    using AssetStoreBase::ReformDatabase;

    // Brings the archive files of one location data folder into another, type by type: whole
    // files the target lacks, the target's current archive topped up item by item, the source
    // pruned or its sections removed on request; a forced scan of the target collection after a
    // whole archive was added. True when every type was brought over.
    static bool SyncSourceVLMToTarget(const DVFileSystem::DVPath& sourceFolder,
                                      const std::shared_ptr<ArchiveCollectionStore>& sourceCollection,
                                      const DVFileSystem::DVPath& targetFolder,
                                      const std::shared_ptr<ArchiveCollectionStore>& targetCollection,
                                      bool copyFromStart, bool pruneSource, bool removeSourceSection,
                                      std::shared_ptr<DraveneCommon::ICancelableProgressPresenter> progress,
                                      std::shared_ptr<DraveneCommon::IProgressPresenter> readProgress,
                                      std::shared_ptr<DraveneCommon::IProgressPresenter> writeProgress,
                                      std::vector<int> itemTypes);

    const std::vector<std::pair<ArchivedStorage::UUIDBytes, std::shared_ptr<ArchiveStore>>>& GetLocationStores() const
    {
        return locationStores;
    }
    // The member for a location UUID text in any case, with or without braces; null for none.
    std::shared_ptr<ArchiveStore> FindMemberStore(const std::string& locationText);
    bool IsMemoryCollection() const;

protected:
    // A prepared statement on the collection's database; empty once the store is closing.
    template <typename... Values>
    DraveneCommon::SQLiteStatement Statement(const char* sql, const Values&... values)
    {
        if (closeRequested.load() || !database)
            return nullptr;
        return DraveneCommon::SQLitePrepare(database, sql, -1, values...);
    }
    // Reads the row of an ItemID; false when the query failed.
    bool SelectItemRecord(uint64_t itemId, ItemRecord& record);
    // The member named by the row's location, opened when needed; null (logged) otherwise.
    std::shared_ptr<ArchiveStore> MemberForRecord(const ItemRecord& record);
    // An archive of the "tmp" location through tmpArchiveCache; a writable one only when its file
    // is there.
    std::shared_ptr<ArchivedStorage::Archive> OpenTempArchive(int itemType, uint64_t archiveId, bool writable);
    // TranslateAlias, telling the ItemID it looked the target up by.
    std::shared_ptr<ArchivedStorage::ArchiveItem> TranslateAliasToID(const std::shared_ptr<ArchivedStorage::ArchiveItem>& alias,
                                                                     uint64_t& targetId);
    // Follows an alias chain within kMaxAliasHops; null (logged) beyond it. The last item reached
    // goes to `last` and the ItemID of the result to `targetId` when given.
    std::shared_ptr<ArchivedStorage::ArchiveItem> ResolveAliasChain(std::shared_ptr<ArchivedStorage::ArchiveItem> item,
                                                                    std::shared_ptr<ArchivedStorage::ArchiveItem>* last,
                                                                    uint64_t* targetId);
    // The opening after the store lock, with the keys kept.
    int OpenCollection(const std::shared_ptr<DraveneCommon::IProgressPresenter>& progress,
                       const std::shared_ptr<DraveneCommon::ICancelable>& cancel,
                       const std::shared_ptr<DraveneCommon::ILogger>& logger, bool create, bool prompt);
    // The opening's table step: true when the tables are new; `ready` false when a table could
    // not be made.
    bool PrepareCollectionTables(bool& ready);
    int RemoveInvalidRows();
    int RebuildItemTable(const std::shared_ptr<DraveneCommon::IProgressPresenter>& progress,
                         const std::shared_ptr<DraveneCommon::ICancelable>& cancel,
                         const std::shared_ptr<DraveneCommon::ILogger>& logger);
    std::string ReadConfigValue(const char* param, bool* found = nullptr);
    // True when a '00' row addresses an item that lies in "tmp" rather than in the cache (or when
    // the rows cannot be read): "tmp" must stay then.
    bool CacheRowsLieInTemp();
    // Stamps a config parameter with the current time.
    bool WriteConfigNow(const char* param);

    // Rows of items pushed in the open group, by ItemID; written by FlushPushGroup. Taken last,
    // after every other lock.
    std::mutex pendingRowsLock;
    std::map<uint64_t, ItemRecord> pendingRows;
    // The pending row of an ItemID, when there is one.
    bool FindPendingRow(uint64_t itemId, ItemRecord& record);
    // True when the entry read at the row's address is the item the row names.
    bool EntryMatchesRecord(const ArchivedStorage::IndexEntry& entry, const ItemRecord& record) const;
    uint64_t LargestPendingItemID();
    // The archive that holds a row's item, opened read-only; `reachable` false when the row's
    // location cannot be reached now (nothing is known of its archives then).
    std::shared_ptr<ArchivedStorage::Archive> OpenRecordArchive(const ItemRecord& record, bool& reachable,
                                                                std::u16string* locationName = nullptr);
    // A member archive that lost an item takes no more items: what is written next, the lost
    // item's new copy among them, goes to a sound file, and no purge ever takes the old copy for
    // the new one.
    void RetireOutArchive(const ItemRecord& record);
    // Why the item of a row cannot be had whole now; empty when it can.
    std::string ReadFailure(const ItemRecord& record, bool& reachable, std::u16string& locationName);

    // Items a read found unreadable, by ItemID; taken by FindLostItems.
    std::mutex unreadableLock;
    std::set<uint64_t> unreadableItems;

    std::vector<std::pair<ArchivedStorage::UUIDBytes, std::shared_ptr<ArchiveStore>>> locationStores;
    std::map<ArchivedStorage::UUIDBytes, std::shared_ptr<ArchiveStore>, UUIDBytesLess> storesByLocation;
    ArchivedStorage::OpenArchiveCache tmpArchiveCache;
    bool needsReindex = false;
    std::u16string collectionDatabasePath;
};

}  // namespace DraveneMIMEEngineCommon
