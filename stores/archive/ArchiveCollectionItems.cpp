// Pushing, reading, aliasing and annotating the items of a collection store by their ItemIDs, and
// filing them under their folders.
#include <sqlite3.h>

#include <algorithm>

#include "assets/ItemReport.h"
#include "core/log/GlobalLog.h"
#include "stores/archive/ArchiveAddressText.h"
#include "stores/archive/ArchiveCollectionStore.h"
#include "stores/archive/ArchiveFolderAsset.h"
#include "stores/archive/StoreHelper.h"
#include "streams/ContainerData.h"

namespace DraveneMIMEEngineCommon {

using namespace ArchivedStorage;
using DraveneCommon::LogDiagnostic;
using DraveneCommon::LogError;

namespace {

// Below 100 an address names a real place in the own store and calls pass straight to
// ArchiveStore; from 100 on its ArchiveID field carries an ItemID to be looked up in the item
// table.
constexpr uint16_t kFirstCollectionItemType = 100;

// The address callers get for an item: ItemID 42 of type 100 gives {100, AliasItem, 0, 42}.
// GetItem, AddReference and AddAlias read the id back from ArchiveID, so the address still holds
// after the item's row names another location.
ArchiveItemAddress CollectionAddress(uint16_t itemType, uint64_t itemId)
{
    return ArchiveItemAddress {itemType, AliasItem, 0, itemId};
}

}  // namespace

// Stores the content in the own cache through the base class, then files a row that leads from the
// ItemID to the real address. A collectionItemId other than 0 is used as the item's id, and a row
// already under that id is replaced; 0 asks for the next free one.
ArchiveItemAddress ArchiveCollectionStore::PushItem(ArchiveItemAddress& out, std::shared_ptr<DVDataStreamIn> stream,
                                                    PropertyMap properties, uint16_t itemType, uint16_t kind,
                                                    const ArchiveItemAddress& parent, uint64_t collectionItemId)
{
    // Held from the choice of the id until its row is filed, so two pushes cannot take the same
    // number. It is recursive because AddAlias calls in with it held.
    std::lock_guard<std::recursive_mutex> hold(pushLock);
    if (itemType < kFirstCollectionItemType)
        return ArchiveStore::PushItem(out, std::move(stream), std::move(properties), itemType, kind, parent, 0);
    // Null until the last step, so each early return below hands back a null address.
    out = ArchiveItemAddress();
    uint64_t itemId = collectionItemId;
    if (itemId == 0) {
        // MAX over an empty table still yields one row, so SQLITE_ROW is expected for the very
        // first item too.
        int64_t largest = 0;
        auto statement = Statement("SELECT MAX(`ItemID`) FROM `ArchiveCollectionStore.ItemRecords`;");
        if (!statement || DraveneCommon::SQLiteStepInt64(statement, largest) != SQLITE_ROW || largest < 0) {
            DV_LOG(LogError, "%s ERROR: ArchiveCollectionStore - Unable to get item id to insert next.\n");
            return out;
        }
        // Rows of an open push group are not in the table yet, so both sides count: 41 in the
        // table and 43 pending give 44.
        itemId = std::max(static_cast<uint64_t>(largest), LargestPendingItemID()) + 1;
    }
    // The real address in the cache. It goes into the row only; the caller gets the collection
    // address instead.
    ArchiveItemAddress pushed;
    ArchiveStore::PushItem(pushed, std::move(stream), std::move(properties), itemType, kind, parent, itemId);
    if (pushed.IsNull()) {
        DV_LOG(LogError, "%s ERROR: ArchiveStore::PushItem - failed.\n");
        return out;
    }
    uint32_t hash = 0;
    uint64_t stored = 0;
    // Hash and id are taken from the entry as it was stored, because EntryMatchesRecord later
    // compares the row with that same entry.
    if (auto item = ArchiveStore::GetItem(pushed)) {
        hash = item->GetEntry().ContentCrc;
        stored = item->GetEntry().CollectionID;
    }
    if (stored == 0) {
        // An item that cannot be read back is not handed out: nothing could resolve its id.
        DV_LOG(LogError, "%s ERROR: ArchiveCollectionStore - Unable to read back item [%s] just pushed.\n",
               AddressText(pushed).c_str());
        return out;
    }
    if (IsPushGroupOpen()) {
        // Written once the group's archives are synced (FlushPushGroup).
        ItemRecord row;
        row.ItemID = stored;
        row.ItemType = itemType;
        row.ItemHash = hash;
        row.ItemUUID = pushed;
        row.LocationID = kCacheLocationID;
        std::lock_guard<std::mutex> holdRows(pendingRowsLock);
        // SelectItemRecord finds the row here meanwhile, so an item of an open group can be read
        // before the table knows it.
        pendingRows[stored] = row;
    } else if (auto insert = Statement("INSERT OR REPLACE INTO `ArchiveCollectionStore.ItemRecords` (`ItemID`, "
                                       "`ItemType`, `LocationID`, `ItemHash`, `ItemUUID`) VALUES (?, ?, '00', ?, ?);",
                                       stored, itemType, hash, AddressText(pushed));
               !insert || DraveneCommon::SQLiteStepToDone(insert) != 0) {
        DV_LOG(LogError, "%s ERROR: ArchiveCollectionStore - Unable to insert item into DB.\n");
        return out;
    }
    out = CollectionAddress(itemType, stored);
    DV_LOG(LogDiagnostic, "%s ArchiveCollectionStore - Item %lld created as cache item %s\n",
           static_cast<long long>(stored), AddressText(out).c_str());
    return out;
}

std::shared_ptr<ArchiveItem> ArchiveCollectionStore::GetItem(const ArchiveItemAddress& address)
{
    if (address.ItemType < kFirstCollectionItemType)
        return ArchiveStore::GetItem(address);
    return GetItemByID(address.ArchiveID);
}

// Pending rows come first: the table does not hold them until their group is flushed.
bool ArchiveCollectionStore::SelectItemRecord(uint64_t itemId, ItemRecord& record)
{
    if (FindPendingRow(itemId, record))
        return true;
    return ReadItemRecords(
        Statement("SELECT * FROM `ArchiveCollectionStore.ItemRecords` WHERE `ItemID` = ?;", itemId), record);
}

std::shared_ptr<ArchiveItem> ArchiveCollectionStore::GetItemByID(uint64_t itemId)
{
    // For cache and "tmp" rows the lock stays held until the item is made, so a change of rows
    // under this lock cannot come between the look-up and the read.
    std::unique_lock<std::recursive_mutex> hold(itemLock);
    ItemRecord record;
    // ItemID stays 0 when no row matched, so the comparison is what tells a missing item. Below,
    // "00" and "01" have two characters and a longer LocationID is a member's UUID text.
    if (SelectItemRecord(itemId, record) && record.ItemID == itemId) {
        // A member has locks of its own and may be opened on the way.
        if (record.LocationID.size() > 2)
            hold.unlock();
        auto item = GetItemInternal(record);
        // The next backup run asks what of it can still be read.
        if (!item)
            NoteUnreadableItem(itemId);
        return item;
    }
    DV_LOG(LogError, "%s ERROR: Unable to get item [%llu] from collection store [%s].\n",
           static_cast<unsigned long long>(itemId), UUIDText(collectionId.data()).c_str());
    return nullptr;
}

// Opens an archive of the "tmp" folder through a cache that holds one handle for each type and
// archive id. Null when the archive cannot be opened, or when it is to be written and is not
// there.
std::shared_ptr<Archive> ArchiveCollectionStore::OpenTempArchive(int itemType, uint64_t archiveId, bool writable)
{
    std::lock_guard<std::recursive_mutex> hold(archiveCacheLock);
    const OpenArchiveCache::Key key {itemType, archiveId};
    if (auto cached = tmpArchiveCache.Find(key)) {
        // A writable handle serves readers too. A read-only one does not serve a writer: it leaves
        // the cache and the archive is opened again for writing.
        if (!writable || tmpArchiveCache.IsWritable(key))
            return cached;
        tmpArchiveCache.Remove(key);
    }
    const std::string base = std::string("tmp/") + GetItemTypeFolderName(itemType);
    const std::string relative = StoreHelper::FindArchivePath(storageLocation, base, archiveId);
    // A write goes only to an archive that is there; a read never creates one.
    if (writable && StoreHelper::CheckFileExists(storageLocation, relative, false) != 1)
        return nullptr;
    auto archive = OpenArchiveFile(collectionId, storageLocation, relative, static_cast<uint16_t>(itemType), storeKey,
                                   wrappedStoreKey, writable);
    // A failed opening is not remembered, so the next call tries again.
    if (archive)
        tmpArchiveCache.Insert(key, archive, writable);
    return archive;
}

// Finds the member store a row names and opens it on first use. LocationID must be UUID text:
// callers rule out the two-character ids first. Null, with a log line, when the text does not
// parse, the collection has no such member or the member does not open.
std::shared_ptr<ArchiveStore> ArchiveCollectionStore::MemberForRecord(const ItemRecord& record)
{
    UUIDBytes uuid {};
    std::shared_ptr<ArchiveStore> member;
    if (!ParseUUIDText(record.LocationID, uuid.data())) {
        DV_LOG(LogError, "%s ERROR: BadCast: On item location in ArchiveCollectionStore::GetItemInternal\n");
    } else if (auto found = storesByLocation.find(uuid); found != storesByLocation.end()) {
        member = found->second;
    }
    const std::string collectionText = UUIDText(collectionId.data());
    if (!member) {
        DV_LOG(LogError, "%s ERROR: Store location [%s] for item [%llu] does not exist in collection store [%s]\n",
               record.LocationID.c_str(), static_cast<unsigned long long>(record.ItemID), collectionText.c_str());
        return nullptr;
    }
    // The member is opened with this collection's own storeKey and keyEncryptor.
    if (!member->GetOpenState() &&
        member->OpenStore({}, nullptr, nullptr, nullptr, false, true, storeKey, keyEncryptor) != 0) {
        DV_LOG(LogError, "%s ERROR: Store location [%s] could not be opened for collection store [%s]\n",
               record.LocationID.c_str(), collectionText.c_str());
        return nullptr;
    }
    return member;
}

// Fetches an item from the store its row names, then checks that the entry found there is the one
// the row means. Null stands for an item not found as well as for a foreign one; reportForeign
// only decides whether the foreign case is logged and noted.
std::shared_ptr<ArchiveItem> ArchiveCollectionStore::GetItemInternal(const ItemRecord& record, bool reportForeign)
{
    std::shared_ptr<ArchiveItem> item;
    if (record.LocationID == kCacheLocationID) {
        // The base class must be named here: this class's own GetItem would take the archive
        // number in the address for an ItemID.
        item = ArchiveStore::GetItem(record.ItemUUID);
    } else if (record.LocationID == kTempLocationID) {
        // Handed out under itemLock, like the cache's items, so the exclusive access sees them.
        std::lock_guard<std::recursive_mutex> hold(itemLock);
        auto archive = OpenTempArchive(record.ItemUUID.ItemType, record.ItemUUID.ArchiveID, false);
        if (!archive)
            return nullptr;
        // The gate's token is kept in the item itself, so it is not given back while the item is
        // still held by a reader.
        item = archive->GetItemByAddress(record.ItemUUID);
        if (item)
            item->keepAlive = itemGate->Enter();
    } else if (record.LocationID.size() <= 2) {
        DV_LOG(LogError, "%s ERROR: Unable to read item, store location [%s] is missing.\n", record.LocationID.c_str());
        return nullptr;
    } else if (auto member = MemberForRecord(record)) {
        item = member->GetItem(record.ItemUUID);
    }
    // The address alone proves nothing, since an archive file with the same type and number may
    // hold another backup's item at the same place.
    if (!item || EntryMatchesRecord(item->GetEntry(), record))
        return item;
    if (reportForeign) {
        const IndexEntry& entry = item->GetEntry();
        DV_LOG(LogError,
               "%s ERROR: ArchiveCollectionStore::GetItemInternal - Item [%llu] of collection store [%s] is not in "
               "archive [%s - %llx.orv] of store location [%s]: the item found there (CollectionID = %llu, "
               "hash %08x, expected %08x) belongs to another backup, and is not read.\n",
               static_cast<unsigned long long>(record.ItemID), UUIDText(collectionId.data()).c_str(),
               GetItemTypeFolderName(record.ItemUUID.ItemType).c_str(),
               static_cast<unsigned long long>(record.ItemUUID.ArchiveID), record.LocationID.c_str(),
               static_cast<unsigned long long>(entry.CollectionID), entry.ContentCrc, record.ItemHash);
        NoteItemReadFailure("the item found in its archive file belongs to another backup");
    }
    return nullptr;
}

// Both tests must pass, and a 0 on the side that has nothing to compare skips one. For a row with
// ItemID 7 and hash 5, an entry with id 8 normally fails at once, while one with id 0 and hash 5
// passes; a row with hash 0 takes any content once the id fits.
bool ArchiveCollectionStore::EntryMatchesRecord(const IndexEntry& entry, const ItemRecord& record) const
{
    // Entries of first-version files carry no ItemID, and a collection still to be re-indexed may
    // hold rows whose ids differ from those of their items; the content hash still tells.
    if (!needsReindex && entry.CollectionID != 0 && entry.CollectionID != record.ItemID)
        return false;
    // An alias's content is its target's, which is compared when the alias is translated.
    return entry.Address.Kind == AliasItem || record.ItemHash == 0 || entry.ContentCrc == record.ItemHash;
}

bool ArchiveCollectionStore::AddReference(const ArchiveItemAddress& address, int32_t tag,
                                          const std::shared_ptr<std::vector<uint8_t>>& bytes)
{
    // Folder records keep their real addresses in the own store.
    if (address.ItemType < kFirstCollectionItemType)
        return ArchiveStore::AddReference(address, tag, bytes);
    return AddReferenceByID(address.ArchiveID, tag, bytes);
}

// The row decides which store gets the reference, and the item's real address is what that store
// is given.
bool ArchiveCollectionStore::AddReferenceByID(uint64_t itemId, int32_t tag,
                                              const std::shared_ptr<std::vector<uint8_t>>& bytes)
{
    ItemRecord record;
    if (!SelectItemRecord(itemId, record))
        return false;
    if (record.LocationID == kCacheLocationID)
        return ArchiveStore::AddReference(record.ItemUUID, tag, bytes);
    if (record.LocationID == kTempLocationID) {
        // The pointer is dereferenced below, unlike in the other branches, which pass it on as it
        // is.
        if (!bytes)
            return false;
        std::lock_guard<std::recursive_mutex> hold(itemLock);
        auto archive = OpenTempArchive(record.ItemUUID.ItemType, record.ItemUUID.ArchiveID, true);
        // The entry must be the addressed one, as in the cache location.
        if (!archive || !archive->GetItemByAddress(record.ItemUUID))
            return false;
        // The archive is given only the entry's number, so the look-up above is what ties the
        // write to the full address.
        return archive->AddReference(record.ItemUUID.ItemID, tag, *bytes);
    }
    if (record.LocationID.size() > 2) {
        auto member = MemberForRecord(record);
        return member && member->AddReference(record.ItemUUID, tag, bytes);
    }
    // An id without a row ends here too, with an empty LocationID.
    DV_LOG(LogError, "%s ERROR: Unable to add reference, store location [%s] is missing.\n", record.LocationID.c_str());
    return false;
}

// Makes an item whose whole content is the ItemID of the item it stands for. Chains are flattened:
// an alias of item 12, itself an alias of item 5, stores 5. The unnamed last parameter is ignored,
// and the alias takes the next free id.
ArchiveItemAddress ArchiveCollectionStore::AddAlias(ArchiveItemAddress& out, const ArchiveItemAddress& source,
                                                    const ArchiveItemAddress& parent, const PropertyMap& properties,
                                                    uint64_t)
{
    std::lock_guard<std::recursive_mutex> hold(pushLock);
    out = ArchiveItemAddress();
    uint64_t targetId = source.ArchiveID;
    // Each hop overwrites targetId, so when the chain breaks it names the item that could not be
    // fetched, not the source.
    auto item = ResolveAliasChain(GetItemByID(source.ArchiveID), nullptr, &targetId);
    if (item && !item->HasData())
        NoteUnreadableItem(targetId);
    if (!item || !item->HasData()) {
        DV_LOG(LogError,
               "%s ERROR: ArchiveCollectionStore::AddAlias - Failed to validate existing item, cannot make alias.\n");
        return out;
    }
    // The item's own id when it carries one; an item indexed without one is known by its row.
    if (item->GetEntry().CollectionID != 0)
        targetId = item->GetEntry().CollectionID;
    // Only the id is needed from here on, so the target is let go before the push.
    item.reset();
    // Lowest byte first on every machine, as TranslateAliasToID reads it: id 258 becomes 02 01 and
    // six zero bytes. The length of exactly 8 is what tells that reader it has an id and not an
    // address.
    auto bytes = std::make_shared<std::vector<uint8_t>>(sizeof(targetId));
    for (size_t i = 0; i < sizeof(targetId); ++i)
        (*bytes)[i] = static_cast<uint8_t>(targetId >> (8 * i));
    return PushItem(out, std::make_shared<DVByteVectorData>(bytes), properties, source.ItemType, AliasItem, parent, 0);
}

// Fills the folders' item lists by going through the item rows and reading each item's parent from
// its entry. Returns 0 when the lists are filled, now or by an earlier call, and 2 when the query
// cannot be prepared.
int ArchiveCollectionStore::AssignItemsToFolders()
{
    std::lock_guard<std::recursive_mutex> hold(storeLock);
    // The folders must be there before GetFolderAsset is asked for them below.
    ArchiveStore::PrepareFolders(FolderUpdateCallback());
    if (folderState >= 2)
        return 0;
    // A run that stopped early leaves folderState below 2 and is repeated, so the lists start
    // empty to keep items from being added twice.
    ClearFolderItemLists();
    // The rows there are, not every number up to the largest: a gap is no missing item.
    std::vector<int64_t> ids;
    // An index that cannot be read would leave every folder looking empty: the caller is told.
    {
        // The ids are collected and the statement closed before any item is fetched, because
        // fetching runs queries of its own and may open members.
        auto statement = Statement("SELECT `ItemID` FROM `ArchiveCollectionStore.ItemRecords` ORDER BY `ItemID`;");
        if (!statement)
            return 2;
        while (sqlite3_step(statement.get()) == SQLITE_ROW)
            ids.push_back(sqlite3_column_int64(statement.get(), 0));
    }
    for (int64_t id : ids) {
        // An item that cannot be fetched is left out of its folder and does not stop the run;
        // GetItemByID has already logged or noted it.
        auto item = GetItemByID(static_cast<uint64_t>(id));
        if (!item)
            continue;
        const IndexEntry& entry = item->GetEntry();
        // The top bit of Kind marks entries that belong in no list: 0x8001 is negative as an
        // int16_t and is skipped, 0x7FFF is not.
        if (static_cast<int16_t>(entry.Address.Kind) < 0)
            continue;
        ArchiveItemAddress parent;
        // The entry's ItemUUID field holds the raw bytes of the parent's address, not an id of the
        // item.
        std::memcpy(&parent, entry.ItemUUID, sizeof(parent));
        const uint16_t itemType = entry.Address.ItemType;
        // Parent and type were copied out first, since entry must not be used once the item is let
        // go.
        item.reset();
        // An item whose parent is no folder record, or a folder that is not found, goes into no
        // list.
        auto folder = parent.ItemType == FolderRecord ? GetFolderAsset(parent) : nullptr;
        if (folder)
            folder->AddItemId(CollectionAddress(itemType, static_cast<uint64_t>(id)));
    }
    // Set last, so only a run that came through makes later calls return at once.
    folderState = 2;
    return 0;
}

// Does the same work as PrepareAssetStructure: whichever is called first fills the lists, and the
// other then finds folderState at 2.
int ArchiveCollectionStore::LoadFolderContents()
{
    return AssignItemsToFolders();
}

int ArchiveCollectionStore::PrepareAssetStructure()
{
    return AssignItemsToFolders();
}

}  // namespace DraveneMIMEEngineCommon
