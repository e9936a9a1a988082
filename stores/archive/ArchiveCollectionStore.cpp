// Construction, the member stores and the small operations of the collection store.
#include "stores/archive/ArchiveCollectionStore.h"

#include <sqlite3.h>

#include <algorithm>

#include "core/log/GlobalLog.h"
#include "core/sqlite/SQLiteLockedSavepoint.h"
#include "core/text/StringConversions.h"
#include "stores/archive/ArchiveAddressText.h"
#include "streams/fs/FileSystem.h"

namespace DraveneMIMEEngineCommon {

using namespace ArchivedStorage;
using DraveneCommon::LogError;
using DVFileSystem::DVPath;

namespace {

// Identifiers come from settings: braces and either case are accepted at this edge.
bool ParseLocationUUID(std::string text, UUIDBytes& bytes)
{
    if (text.size() == 38 && text.front() == '{' && text.back() == '}')
        text = text.substr(1, 36);
    return ParseUUIDText(text, bytes.data());
}

std::vector<std::shared_ptr<ILocationBase>> AsLocationBases(const std::vector<std::shared_ptr<StorageLocation>>& locations)
{
    return std::vector<std::shared_ptr<ILocationBase>>(locations.begin(), locations.end());
}

}  // namespace

ArchiveCollectionStore::ArchiveCollectionStore(const UUIDBytes& collectionId,
                                               const std::vector<std::shared_ptr<StorageLocation>>& memberLocations,
                                               const std::u16string& name, const std::u16string& databasePath)
    : ArchiveStore(collectionId, MakeCollectionLocation(databasePath, name), kMemberMaxArchiveSize,
                   kMemberMaxItemsPerArchive, databasePath, kCollectionStoreType),
      collectionDatabasePath(databasePath)
{
    SetStorageLocations(AsLocationBases(memberLocations));
}

ArchiveCollectionStore::~ArchiveCollectionStore()
{
    ClearArchiveCache();
    if (IsMemoryCollection()) {
        const DVPath folder = storageLocation->GetPath().ParentPath();
        if (!folder.path.empty())
            DVFileSystem::RemoveAll(folder);
    }
}

bool ArchiveCollectionStore::IsMemoryCollection() const
{
    return collectionDatabasePath == u":memory:";
}

int ArchiveCollectionStore::SetStorageLocations(const std::vector<std::shared_ptr<ILocationBase>>& locations)
{
    std::lock_guard<std::recursive_mutex> hold(storeLock);
    if (isOpen)
        return 2;
    storesByLocation.clear();
    locationStores.clear();
    std::vector<std::shared_ptr<StorageLocation>> sorted;
    for (const auto& location : locations)
        if (auto storage = std::dynamic_pointer_cast<StorageLocation>(location))
            sorted.push_back(storage);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a->GetPriority() < b->GetPriority(); });
    const std::string storeName = DraveneStringUtilities::WideToUTF8(displayName);
    for (const auto& location : sorted) {
        const std::string identifier = location->GetLocationId();
        UUIDBytes uuid {};
        if (!ParseLocationUUID(identifier, uuid)) {
            DV_LOG(LogError, "%s ERROR: BadCast: LocationUID [%s] isn't a uuid in SetStorageLocations for [%s]\n",
                   identifier.c_str(), storeName.c_str());
            continue;
        }
        std::u16string memberDatabase;
        if (!IsMemoryCollection() && !storePath.empty()) {
            const DVPath folder = storageLocation->GetDataPath().ParentPath();
            memberDatabase = folder.Combine(identifier + ".store").path;
        }
        auto member = std::make_shared<ArchiveStore>(collectionId, location, kMemberMaxArchiveSize,
                                                     kMemberMaxItemsPerArchive, memberDatabase, kArchiveStoreType);
        storesByLocation[uuid] = member;
        locationStores.emplace_back(uuid, member);
    }
    return 0;
}

std::shared_ptr<ArchiveStore> ArchiveCollectionStore::FindMemberStore(const std::string& locationText)
{
    UUIDBytes uuid {};
    if (!ParseLocationUUID(locationText, uuid))
        return nullptr;
    auto found = storesByLocation.find(uuid);
    return found == storesByLocation.end() ? nullptr : found->second;
}

std::u16string ArchiveCollectionStore::GetStorePath()
{
    if (!locationStores.empty())
        return locationStores.front().second->GetStorePath();
    return AssetStoreBase::GetStorePath();
}

int ArchiveCollectionStore::CloseStore(std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                                       std::shared_ptr<DraveneCommon::ICancelable> cancel)
{
    NotifyStoreClosing(progress, cancel);
    std::lock_guard<std::recursive_mutex> hold(storeLock);
    if (isOpen) {
        // What the open group pushed is made durable and recorded while the database is there.
        EndPushGroup();
        closeRequested = true;
        for (auto& [uuid, member] : storesByLocation)
            member->CloseStore(progress, cancel);
        ArchiveStore::CloseStore(progress, cancel);
        ClearArchiveCache();
    }
    return 0;
}

int ArchiveCollectionStore::CloseDatabase()
{
    std::lock_guard<std::recursive_mutex> hold(storeLock);
    int result = ArchiveStore::CloseDatabase();
    if (result != 0)
        return result;
    for (auto& [uuid, member] : storesByLocation) {
        result = member->CloseDatabase();
        if (result != 0)
            break;
    }
    return result;
}

bool ArchiveCollectionStore::IsUpgradeRequired()
{
    for (auto& [uuid, member] : storesByLocation)
        if (member->IsUpgradeRequired())
            return true;
    return ArchiveStore::IsUpgradeRequired();
}

bool ArchiveCollectionStore::IsLocationAvailable(bool acceptFull)
{
    for (auto& [uuid, member] : storesByLocation)
        if (!member->IsLocationAvailable(acceptFull))
            return false;
    return true;
}

void ArchiveCollectionStore::CollectLegacyFolders(std::set<ArchiveItemAddress, AddressBytesLess>& revisions,
                                                  std::map<ArchiveItemAddress, std::shared_ptr<ArchiveFolderAsset>,
                                                           AddressBytesLess>& revisionOf)
{
    ArchiveStore::CollectLegacyFolders(revisions, revisionOf);
    for (auto& [uuid, member] : locationStores)
        member->CollectLegacyFolders(revisions, revisionOf);
}

void ArchiveCollectionStore::ClearArchiveCache()
{
    {
        std::lock_guard<std::recursive_mutex> holdItems(itemLock);
        std::lock_guard<std::recursive_mutex> holdCache(archiveCacheLock);
        archiveCache.Clear();
        tmpArchiveCache.Clear();
    }
    // The members' own locks are taken after the collection's are let go.
    for (auto& [uuid, member] : locationStores)
        member->ClearArchiveCache();
}

std::string ArchiveCollectionStore::ReadConfigValue(const char* param, bool* found)
{
    std::string value;
    auto statement = Statement("SELECT `Value` FROM `ArchiveCollectionStore.Config` WHERE `Param` = ?;",
                               std::string_view(param));
    const bool row = statement && sqlite3_step(statement.get()) == SQLITE_ROW;
    if (row)
        DraveneCommon::SQLiteColumnText(statement, 0, value);
    if (found)
        *found = row;
    return value;
}

bool ArchiveCollectionStore::ConsumeNeedsVerification(bool consume)
{
    if (!database)
        return false;
    DraveneCommon::SQLiteLockedSavepoint holdConnection(database, false);
    const bool result = std::atoi(ReadConfigValue("NeedsVerification").c_str()) == 1;
    if (consume && result) {
        if (auto statement = Statement("DELETE FROM `ArchiveCollectionStore.Config` WHERE `Param` = 'NeedsVerification';"))
            DraveneCommon::SQLiteStepToDone(statement);
    }
    return result;
}

bool ArchiveCollectionStore::MarkMigrated()
{
    auto statement = Statement("INSERT OR REPLACE INTO `ArchiveCollectionStore.Config` (`Param`, `Value`) VALUES('Version', '1');");
    if (!statement || DraveneCommon::SQLiteStepToDone(statement) != 0)
        return false;
    needsReindex = false;
    return true;
}

uint64_t ArchiveCollectionStore::GetMaxItemID(int itemType)
{
    // Callers walk the ids up to the answer through the table: the rows of an open push group
    // are written first, so that every id up to it has its row.
    FlushPushGroup();
    auto statement =
        itemType != 0
            ? Statement("SELECT MAX(`ItemID`) FROM `ArchiveCollectionStore.ItemRecords` WHERE `ItemType` = ?;", itemType)
            : Statement("SELECT MAX(`ItemID`) FROM `ArchiveCollectionStore.ItemRecords`;");
    int64_t value = 0;
    if (!statement || DraveneCommon::SQLiteStepInt64(statement, value) != SQLITE_ROW || value < 0)
        return 0;
    return static_cast<uint64_t>(value);
}

std::u16string ArchiveCollectionStore::DescribeLocations()
{
    if (locationStores.empty())
        return {};
    const std::u16string text = locationStores.front().second->GetStorageLocation()->GetDataPath().ParentPath().path;
    if (locationStores.size() >= 2)
        return u"Distributed : ( " + text + u" ) + Others...";
    return text;
}

ArchiveCollectionStore::ExclusiveAccess::ExclusiveAccess(ArchiveCollectionStore& store)
    : push_(store.pushLock), items_(store.itemLock), cache_(store.archiveCacheLock)
{
}

std::unique_ptr<ArchiveCollectionStore::ExclusiveAccess> ArchiveCollectionStore::TakeExclusiveAccess(
    std::chrono::milliseconds bound)
{
    // Items are handed out only under itemLock: holding it with no item in use, none can appear.
    // The wait itself holds no lock, so a reader that holds items may still finish its work.
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        auto access = std::make_unique<ExclusiveAccess>(*this);
        if (itemGate->InUse() == 0) {
            // The cache's archives may move: what an open push group wrote into them is synced
            // and recorded while no push can come between (the group stays open for later ones).
            FlushPushGroup();
            return access;
        }
        access.reset();
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !itemGate->WaitUntilUnused(left)) {
            DV_LOG(LogError, "%s ERROR: ArchiveCollectionStore - Items still in use, cannot move the cache archives\n");
            return nullptr;
        }
    }
}

}  // namespace DraveneMIMEEngineCommon
