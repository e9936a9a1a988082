#include "stores/archive/ArchiveStore.h"

#include <sqlite3.h>

#include "core/log/GlobalLog.h"
#include "core/sqlite/SQLiteStatement.h"
#include "platform/HostPath.h"
#include "stores/archive/ArchiveFolderAsset.h"
#include "stores/archive/StoreHelper.h"

namespace DraveneMIMEEngineCommon {

using namespace ArchivedStorage;
using DraveneCommon::LogError;

namespace {

std::u16string WideText(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

}  // namespace

ArchiveStore::ArchiveStore(const UUIDBytes& collectionId, std::shared_ptr<StorageLocation> location,
                           uint64_t maxArchiveSize, int maxItemsPerArchive, const std::u16string& baseDirectory,
                           int storeType)
    : AssetStoreBase(location->GetDataPath().path, WideText(location->GetLocationId()), storeType, baseDirectory),
      storageLocation(std::move(location)), collectionId(collectionId), maxArchiveSize(maxArchiveSize),
      maxItemsPerArchive(maxItemsPerArchive)
{
}

ArchiveStore::~ArchiveStore()
{
    std::lock_guard<std::recursive_mutex> hold(archiveCacheLock);
    archiveCache.Clear();
}

bool ArchiveStore::RunSideTableStatement(const char* sql, int itemType, uint64_t value)
{
    auto statement = DraveneCommon::SQLitePrepare(database, sql, -1, static_cast<int16_t>(itemType),
                                                  static_cast<int64_t>(value));
    return statement && DraveneCommon::SQLiteStepToDone(statement) == 0;
}

uint8_t ArchiveStore::GetHierarchyLevel(int itemType)
{
    std::lock_guard<std::recursive_mutex> hold(tableLock);
    auto found = hierarchyLevels.find(itemType);
    if (found != hierarchyLevels.end())
        return found->second;
    int64_t value = 0;
    auto statement = DraveneCommon::SQLitePrepare(
        database, "SELECT `Hierarchy` FROM `VMRAssetStore.HierarchyLevels` WHERE `ItemType` = ?;", -1,
        static_cast<int16_t>(itemType));
    if (!statement || DraveneCommon::SQLiteStepInt64(statement, value) != SQLITE_ROW)
        value = 0;
    return hierarchyLevels[itemType] = static_cast<uint8_t>(value);
}

uint64_t ArchiveStore::GetOutArchiveID(int itemType)
{
    std::lock_guard<std::recursive_mutex> hold(tableLock);
    auto found = outArchiveIds.find(itemType);
    if (found != outArchiveIds.end())
        return found->second;
    int64_t value = 0;
    auto statement = DraveneCommon::SQLitePrepare(
        database, "SELECT `ArchiveID` FROM `VMRAssetStore.OutArchiveIDs` WHERE `ItemType` = ?;", -1,
        static_cast<int16_t>(itemType));
    if (!statement || DraveneCommon::SQLiteStepInt64(statement, value) != SQLITE_ROW)
        value = 0;
    return outArchiveIds[itemType] = static_cast<uint64_t>(value);
}

void ArchiveStore::IncrementHierarchyLevel(int itemType)
{
    std::lock_guard<std::recursive_mutex> hold(tableLock);
    const uint8_t depth = static_cast<uint8_t>(GetHierarchyLevel(itemType) + 1);
    hierarchyLevels[itemType] = depth;
    RunSideTableStatement("INSERT OR REPLACE INTO `VMRAssetStore.HierarchyLevels` (ItemType, Hierarchy) VALUES (?,?);",
                          itemType, depth);
}

void ArchiveStore::AllocateArchiveID(int itemType)
{
    uint64_t id;
    {
        std::lock_guard<std::recursive_mutex> hold(tableLock);
        id = GetOutArchiveID(itemType) + 1;
        outArchiveIds[itemType] = id;
    }
    static constexpr const char* kRecordId =
        "INSERT OR REPLACE INTO `VMRAssetStore.OutArchiveIDs` (ItemType, ArchiveID) VALUES (?,?);";
    const bool newDigitPair = id > 0xFF && (id & (id - 1)) == 0 && std::countr_zero(id) % 8 == 0;
    if (!newDigitPair) {
        RunSideTableStatement(kRecordId, itemType, id);
        return;
    }
    std::lock_guard<std::recursive_mutex> holdItems(itemLock);
    std::lock_guard<std::recursive_mutex> holdCache(archiveCacheLock);
    archiveCache.Clear();
    // No archive file may move under an item that is being read.
    bool split = itemGate->WaitUntilUnused(itemReleaseBound);
    if (!split)
        DV_LOG(LogError, "%s ERROR: ArchiveStore - Items still in use, the split waits for the next push\n");
    else
        split = StoreHelper::SplitHeirarchyForType(storageLocation, itemType);
    if (split) {
        IncrementHierarchyLevel(itemType);
        RunSideTableStatement(kRecordId, itemType, id);
        return;
    }
    {
        std::lock_guard<std::recursive_mutex> hold(tableLock);
        outArchiveIds[itemType] = id - 1;
    }
    DV_LOG(LogError, "%s ERROR: ArchiveStore - Unable to split heirarchy to a new level\n");
    storageLocation->SetStatus(StorageInaccessible);
}

bool ArchiveStore::SplitHierarchyLevel(int itemType)
{
    std::lock_guard<std::recursive_mutex> holdPush(pushLock);
    // The group's archives are written and let go before their files move.
    FlushPushGroup();
    std::lock_guard<std::recursive_mutex> holdItems(itemLock);
    std::lock_guard<std::recursive_mutex> holdCache(archiveCacheLock);
    archiveCache.Clear();
    if (!itemGate->WaitUntilUnused(itemReleaseBound) || !StoreHelper::SplitHeirarchyForType(storageLocation, itemType))
        return false;
    IncrementHierarchyLevel(itemType);
    return true;
}

void ArchiveStore::SetOutArchiveID(int itemType, uint64_t archiveId)
{
    std::lock_guard<std::recursive_mutex> hold(tableLock);
    outArchiveIds[itemType] = archiveId;
    RunSideTableStatement("INSERT OR REPLACE INTO `VMRAssetStore.OutArchiveIDs` (ItemType, ArchiveID) VALUES (?,?);",
                          itemType, archiveId);
}

std::shared_ptr<Archive> ArchiveStore::OpenCachedLocked(int itemType, uint64_t archiveId, bool writable)
{
    const OpenArchiveCache::Key key {itemType, archiveId};
    if (auto cached = archiveCache.Find(key)) {
        if (!writable || archiveCache.IsWritable(key))
            return cached;
        archiveCache.Remove(key);
    }
    const std::string path = StoreHelper::MakeArchivePath(itemType, GetHierarchyLevel(itemType), archiveId);
    auto archive = OpenArchiveFile(collectionId, storageLocation, path, static_cast<uint16_t>(itemType), storeKey,
                                   wrappedStoreKey, writable);
    if (archive)
        archiveCache.Insert(key, archive, writable);
    return archive;
}

std::shared_ptr<Archive> ArchiveStore::OpenArchive(int itemType, uint64_t archiveId)
{
    std::lock_guard<std::recursive_mutex> hold(archiveCacheLock);
    // The output archive is read through the object that appends to it: a second, read-only one
    // would be refused by the writer's lock and would not see the new items.
    const OpenArchiveCache::Key key {itemType, archiveId};
    const bool output = archiveId == GetOutArchiveID(itemType);
    if (auto cached = archiveCache.Find(key)) {
        if (!output || archiveCache.IsWritable(key))
            return cached;
    }
    if (output &&
        StoreHelper::CheckFileExists(
            storageLocation, StoreHelper::MakeArchivePath(itemType, GetHierarchyLevel(itemType), archiveId), false) == 1) {
        if (auto archive = OpenCachedLocked(itemType, archiveId, true))
            return archive;
    }
    return OpenCachedLocked(itemType, archiveId, false);
}

std::shared_ptr<Archive> ArchiveStore::OpenOutArchive(int itemType)
{
    // Bounded: every round either returns or moves the output id on.
    for (;;) {
        std::shared_ptr<Archive> archive;
        {
            std::lock_guard<std::recursive_mutex> hold(archiveCacheLock);
            archive = OpenCachedLocked(itemType, GetOutArchiveID(itemType), true);
        }
        if (!archive)
            return nullptr;
        if (!archive->IsLocked() && archive->GetHeader().Version == kCurrentArchiveVersion)
            return archive;
        // Never append to an archive repaired on reading or of an older format.
        const uint64_t before = GetOutArchiveID(itemType);
        RemoveArchiveFromCache(archive);
        archive.reset();
        AllocateArchiveID(itemType);
        if (GetOutArchiveID(itemType) == before)
            return nullptr;
    }
}

void ArchiveStore::ClearArchiveCache()
{
    std::lock_guard<std::recursive_mutex> holdItems(itemLock);
    std::lock_guard<std::recursive_mutex> holdCache(archiveCacheLock);
    archiveCache.Clear();
}

void ArchiveStore::RemoveArchiveFromCache(const std::shared_ptr<Archive>& archive)
{
    std::lock_guard<std::recursive_mutex> holdItems(itemLock);
    std::lock_guard<std::recursive_mutex> holdCache(archiveCacheLock);
    archiveCache.RemoveArchive(archive);
}

std::shared_ptr<ArchiveItem> ArchiveStore::GetItem(const ArchiveItemAddress& address)
{
    try {
        std::lock_guard<std::recursive_mutex> hold(itemLock);
        auto archive = OpenArchive(address.ItemType, address.ArchiveID);
        if (!archive) {
            DV_LOG(LogError, "%s ERROR: ArchiveStore::GetItem - Failed to read archive [%s - %llx.orv]\n",
                   GetItemTypeFolderName(address.ItemType).c_str(), static_cast<unsigned long long>(address.ArchiveID));
            storageLocation->SetStatus(StorageInaccessible);
            return nullptr;
        }
        auto item = archive->GetItemByAddress(address);
        if (item) {
            item->keepAlive = itemGate->Enter();
        } else if (address.ItemID >= archive->GetItemCount()) {
            DV_LOG(LogError, "%s ERROR: ArchiveStore::GetItem - Out of bound index for requested item [%d / %lu]\n",
                   static_cast<int>(address.ItemID), static_cast<unsigned long>(archive->GetItemCount()));
        }
        return item;
    } catch (...) {
        DV_LOG(LogError, "%s ERROR: Unable to get item [%s] from ArchiveStore\n", AddressText(address).c_str());
        return nullptr;
    }
}

ArchiveItemAddress ArchiveStore::PushItem(ArchiveItemAddress& out, std::shared_ptr<DVDataStreamIn> stream,
                                          PropertyMap properties, uint16_t itemType, uint16_t kind,
                                          const ArchiveItemAddress& parent, uint64_t collectionItemId)
{
    std::lock_guard<std::recursive_mutex> hold(pushLock);
    out = ArchiveItemAddress();
    bool pushed = false;
    if (parent.ItemType != FolderRecord) {
        DV_LOG(LogError, "%s ERROR: ArchiveStore - PushItem failed. Parent is not a folder.\n");
    } else if (auto archive = OpenOutArchive(itemType); !archive) {
        DV_LOG(LogError, "%s ERROR: ArchiveStore::GetItem - Failed to open archive for writing in %s section\n",
               GetItemTypeFolderName(itemType).c_str());
    } else {
        UUIDBytes parentBytes;
        std::memcpy(parentBytes.data(), &parent, parentBytes.size());
        JoinPushGroup(archive, itemType);
        const int64_t itemId =
            archive->PushItem(std::move(stream), std::move(properties), itemType, kind, parentBytes, collectionItemId);
        if (itemId < 0) {
            DV_LOG(LogError, "%s ERROR: ArchiveStore - PushItem failed to push item\n");
        } else {
            out = ArchiveItemAddress {itemType, kind, static_cast<uint32_t>(itemId), archive->GetHeader().ArchiveID};
            pushed = true;
            // At or past the limit, not only at it: an archive kept after a failed split must roll
            // over again at its next push, so that the split is tried again.
            const bool full = maxItemsPerArchive > 0 && itemId + 1 >= maxItemsPerArchive;
            if (full || archive->GetDataEnd() >= maxArchiveSize) {
                archive->FlushIndex();
                archive.reset();
                AllocateArchiveID(itemType);
            }
        }
    }
    if (!pushed) {
        if (StoreHelper::CheckFileExists(storageLocation, "", true) == 1) {
            storageLocation->SetStatus(StorageFullOrRefused);
            DV_LOG(LogError, "%s ERROR: ArchiveStore - PushItem location full / no permission.\n");
        } else {
            storageLocation->SetStatus(StorageInaccessible);
            DV_LOG(LogError, "%s ERROR: ArchiveStore - PushItem location inaccessible.\n");
        }
        return out;
    }
    if (folderState >= 1) {
        folderState = itemType == FolderRecord ? 0 : 1;
    }
    if (itemType == FolderRecord) {
        auto statement = DraveneCommon::SQLitePrepare(
            database, "INSERT OR REPLACE INTO `DBSchemaInfo`(`KEY`,`VALUE`) VALUES('FOLDERSYNC_STATUS',?);", -1,
            AddressText(out));
        if (statement)
            DraveneCommon::SQLiteStepToDone(statement);
    }
    return out;
}

ArchiveItemAddress ArchiveStore::AddAlias(ArchiveItemAddress& out, const ArchiveItemAddress& source,
                                          const ArchiveItemAddress& parent, const PropertyMap& properties,
                                          uint64_t collectionItemId)
{
    out = ArchiveItemAddress();
    auto item = GetItem(source);
    if (!item)
        return out;
    ArchiveItemAddress target = source;
    const IndexEntry entry = item->GetEntry();
    if (entry.Address.Kind == AliasItem) {
        // An alias of an alias points at the content item the first one names.
        std::shared_ptr<std::vector<uint8_t>> stored;
        try {
            stored = DVByteVectorData(std::shared_ptr<DVDataStreamIn>(item)).Data();
        } catch (const std::exception&) {
            return out;
        }
        if (stored->size() < sizeof(target))
            return out;
        std::memcpy(&target, stored->data(), sizeof(target));
    }
    item.reset();
    auto bytes = std::make_shared<std::vector<uint8_t>>(sizeof(target));
    std::memcpy(bytes->data(), &target, sizeof(target));
    return PushItem(out, std::make_shared<DVByteVectorData>(bytes), properties, entry.Address.ItemType, AliasItem,
                    parent, collectionItemId);
}

ArchiveItemAddress ArchiveStore::PushHiddenItem(ArchiveItemAddress& out, std::shared_ptr<DVDataStreamIn> stream,
                                                uint16_t itemType)
{
    return PushItem(out, std::move(stream), {}, itemType, HiddenItem, kRootFolderAddress, 0);
}

bool ArchiveStore::AddReference(const ArchiveItemAddress& address, int32_t tag,
                                const std::shared_ptr<std::vector<uint8_t>>& bytes)
{
    if (!bytes)
        return false;
    std::lock_guard<std::recursive_mutex> hold(itemLock);
    std::shared_ptr<Archive> archive;
    {
        // A write: the archive is opened writable, but only when its file is there.
        std::lock_guard<std::recursive_mutex> holdCache(archiveCacheLock);
        const std::string path =
            StoreHelper::MakeArchivePath(address.ItemType, GetHierarchyLevel(address.ItemType), address.ArchiveID);
        if (StoreHelper::CheckFileExists(storageLocation, path, false) == 1)
            archive = OpenCachedLocked(address.ItemType, address.ArchiveID, true);
    }
    if (!archive)
        return false;
    // The entry must be the addressed one: a rebuilt index may hold other items at that number.
    auto item = archive->GetItemByAddress(address);
    if (!item)
        return false;
    return archive->AddReference(address.ItemID, tag, *bytes);
}

bool ArchiveStore::IsLocationAvailable(bool acceptFull)
{
    if (!storageLocation)
        return false;
    const int status = storageLocation->status;
    return status == StorageInUse || (acceptFull && status == StorageFullOrRefused);
}

}  // namespace DraveneMIMEEngineCommon
