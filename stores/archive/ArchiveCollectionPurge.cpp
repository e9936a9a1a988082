// The purge of a collection's cache into its member locations: the move of the cache's archives
// into "tmp", the copy of their items into the members' output archives, and the re-pointing of
// the rows once each written archive reads back from its member.
#include <sqlite3.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <unordered_set>

#include "core/log/GlobalLog.h"
#include "core/sqlite/SQLiteLockedSavepoint.h"
#include "core/sqlite/SQLiteStatement.h"
#include "core/threads/TestFaults.h"
#include "stores/archive/ArchiveAddressText.h"
#include "stores/archive/ArchiveCollectionStore.h"
#include "stores/archive/ArchiveFileSteps.h"
#include "stores/archive/StoreHelper.h"
#include "streams/fs/OperationStatus.h"

namespace DraveneMIMEEngineCommon {

using namespace ArchivedStorage;
using DraveneCommon::LogDiagnostic;
using DraveneCommon::LogError;

namespace {

constexpr int kPurgeItemTypes[] = {Email, Contact, CalendarEvent, Note};
constexpr int64_t kPurgeUnitsPerArchive = 500;
// The member archives whose rows are recorded in one savepoint. A purge killed before the
// record leaves these archives' items to be copied again by the next purge (their rows still
// name "tmp", which stays until every row has left it); a stop or a failure records them.
constexpr int kPurgeArchivesPerRecord = 20;
constexpr const char* kPurgeSetNeedsVerification =
    "INSERT OR REPLACE INTO `ArchiveCollectionStore.Config` (`Param`, `Value`) VALUES('NeedsVerification', '1');";

// Straight on the connection: the opening completes a move before the store counts as open.
bool PurgeRunStatement(sqlite3* database, const char* sql)
{
    return database && sqlite3_exec(database, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// -1 when the count cannot be read.
int64_t PurgeCountRows(sqlite3* database, const char* sql)
{
    int64_t value = 0;
    auto statement = database ? DraveneCommon::SQLitePrepare(database, sql, -1) : nullptr;
    if (!statement || DraveneCommon::SQLiteStepInt64(statement, value) != SQLITE_ROW)
        return -1;
    return value;
}

// The purge re-points every row of the cache twice ("tmp", then its member), and a member's
// archive's rows lie apart in the location index (an address's text begins with the item's
// place in its archive, not with the archive): with SQLite's default 2 MiB of pages, each
// finalising spilled and read the index again, so the cost per item grew with the cache. While
// the purge runs the connection may keep up to this many KiB of pages (the table and its indexes
// of about 400,000 rows); SQLite takes them only as they are used.
constexpr int64_t kPurgeCacheKiB = 65536;

class PurgeCacheSize {
public:
    explicit PurgeCacheSize(sqlite3* database) : database_(database)
    {
        auto read = database_ ? DraveneCommon::SQLitePrepare(database_, "PRAGMA cache_size;", -1) : nullptr;
        if (!read || DraveneCommon::SQLiteStepInt64(read, previous_) != SQLITE_ROW)
            return;
        read.reset();
        const std::string sql = "PRAGMA cache_size = -" + std::to_string(kPurgeCacheKiB) + ";";
        set_ = PurgeRunStatement(database_, sql.c_str());
    }
    ~PurgeCacheSize()
    {
        if (set_)
            PurgeRunStatement(database_, ("PRAGMA cache_size = " + std::to_string(previous_) + ";").c_str());
    }
    PurgeCacheSize(const PurgeCacheSize&) = delete;
    PurgeCacheSize& operator=(const PurgeCacheSize&) = delete;

private:
    sqlite3* database_;
    int64_t previous_ = 0;
    bool set_ = false;
};

}  // namespace

int ArchiveCollectionStore::PurgePrepareTemp(std::map<int, uint64_t>* lastIds, std::map<int, uint8_t>* depths)
{
    // No push, no read of the cache or "tmp" and no item of theirs in use while the files move.
    auto access = TakeExclusiveAccess(itemReleaseBound);
    if (!access) {
        DV_LOG(LogError, "%s ERROR: PurgePrepareTemp - Items of the cache are still in use\n");
        return 2;
    }
    tmpArchiveCache.Clear();
    auto steps = GetArchiveFileSteps();
    const DVPath data = storageLocation->GetDataPath();
    const DVPath temp = data.Combine("tmp");
    const DVPath staging = data.ParentPath().Combine("__StorageLocation__");
    bool tempExists = false;
    if (steps->CheckExists(temp, &tempExists, nullptr) != DVFileSystem::Success) {
        DV_LOG(LogError, "%s ERROR: PurgePrepareTemp - Unable to check if tmp exists in store\n");
        return 2;
    }
    if (!tempExists) {
        bool stagingExists = false;
        const bool stagingMadeHere =
            steps->CheckExists(staging, &stagingExists, nullptr) == DVFileSystem::Success && !stagingExists;
        if (stagingMadeHere) {
            const int64_t left = PurgeCountRows(
                database, "SELECT COUNT(*) FROM `ArchiveCollectionStore.ItemRecords` WHERE `LocationID` = '01';");
            if (left > 0) {
                DV_LOG(LogError, "%s ERROR: Some items [%lld] were left out while previously migrating internal cache\n",
                       static_cast<long long>(left));
                PurgeRunStatement(database, "DELETE FROM `ArchiveCollectionStore.ItemRecords` WHERE `LocationID` = '01';");
                PurgeRunStatement(database, kPurgeSetNeedsVerification);
            }
        }
        archiveCache.Clear();
        // Completing a move cut short, some of these were done already: their answers do not count.
        steps->CreateFolderTree(staging);
        steps->Rename(data, staging.Combine("tmp"));
        steps->Rename(staging.Combine("tmp").Combine(GetItemTypeFolderName(FolderRecord)),
                      staging.Combine(GetItemTypeFolderName(FolderRecord)));
        // The rows name "tmp" only once the files are on their way there: with the cache still in
        // place (the drive refused the move) they would point every read at a folder that is not
        // there, and a later run finding no staging folder would drop them as left out.
        bool staged = false;
        if (steps->CheckExists(staging.Combine("tmp"), &staged, nullptr) != DVFileSystem::Success || !staged) {
            DV_LOG(LogError, "%s ERROR: PurgePrepareTemp - The cache could not be moved aside, it stays in place\n");
            // Left behind, the (empty) staging folder made here would make every opening retry the
            // move and fail while the drive refuses it.
            if (stagingMadeHere)
                steps->Remove(staging);
            return 2;
        }
        // The rows must follow the files before the staging folder goes: while it is there, the
        // next opening runs this again, and running it again after a committed move changes nothing.
        bool recorded = false;
        {
            DraveneCommon::SQLiteLockedSavepoint savepoint(database, true);
            recorded =
                savepoint.IsActive() &&
                PurgeRunStatement(database, "UPDATE `ArchiveCollectionStore.ItemRecords` SET `LocationID` = '01' WHERE "
                                            "`LocationID` = '00';") &&
                PurgeRunStatement(database, "UPDATE `VMRAssetStore.OutArchiveIDs` SET ArchiveID = 0 WHERE ItemType != 51;") &&
                PurgeRunStatement(database,
                                  "UPDATE `VMRAssetStore.HierarchyLevels` SET Hierarchy = 0 WHERE ItemType != 51;");
            recorded = savepoint.End(recorded) == 0 && recorded;
        }
        {
            std::lock_guard<std::recursive_mutex> hold(tableLock);
            outArchiveIds.clear();
            hierarchyLevels.clear();
        }
        if (!recorded) {
            DV_LOG(LogError, "%s ERROR: PurgePrepareTemp - Unable to record the cache move, it stays staged\n");
            return 2;
        }
        if (steps->Rename(staging, data) != DVFileSystem::Success) {
            bool exists = false;
            if (steps->CheckExists(temp, &exists, nullptr) != DVFileSystem::Success || !exists) {
                DV_LOG(LogError, "%s ERROR: PurgePrepareTemp - Cannot ensure cache temp migration, failed to prepare tmp\n");
                return 2;
            }
        }
    }
    if (!lastIds && !depths)
        return 0;
    for (int type : kPurgeItemTypes) {
        uint64_t last = 0;
        int levels = 0;
        if (!StoreHelper::FindLastArchive(temp.Combine(GetItemTypeFolderName(type)), &last, &levels)) {
            DV_LOG(LogError, "%s ERROR: PurgePrepareTemp - Unable to AnalyzeHierarchy for temp store\n");
            return 2;
        }
        if (lastIds)
            (*lastIds)[type] = last;
        if (depths)
            (*depths)[type] = static_cast<uint8_t>(levels);
    }
    return 0;
}

int ArchiveCollectionStore::OpenPurgeWriteArchive(std::shared_ptr<Archive>& write, uint16_t itemType,
                                                  std::unordered_set<uint64_t>* inTemp)
{
    auto steps = GetArchiveFileSteps();
    for (auto& [uuid, member] : locationStores) {
        if (!member->GetOpenState() || !member->IsLocationAvailable(false))
            continue;
        uint64_t used = 0, capacity = 0;
        const int quota = steps->GetDriveQuota(member->GetStorageLocation()->GetPath(), used, capacity);
        // Room for one more full archive, or a storage that cannot tell.
        if (quota != DVFileSystem::NotSupported && (quota != DVFileSystem::Success || capacity - used <= maxArchiveSize))
            continue;
        write = member->OpenOutArchive(itemType);
        if (!write)
            continue;
        if (write->GetItemCount() == 0)
            return 0;
        // Begun by an earlier purge: the rows of its items are recorded before it takes more.
        int result = PurgeFinalizeWrite(write, inTemp);
        if (result == 0) {
            write = member->OpenOutArchive(itemType);
            if (!write)
                result = 2;
        }
        return result;
    }
    return 2;
}

int ArchiveCollectionStore::PurgeFinalizeWrite(std::shared_ptr<Archive>& write, std::unordered_set<uint64_t>* inTemp)
{
    std::vector<PurgeMovedRow> rows;
    const int result = PurgeReadBackWrite(write, rows);
    return result != 0 ? result : PurgeRecordMovedRows(rows, inTemp);
}

int ArchiveCollectionStore::PurgeReadBackWrite(std::shared_ptr<Archive>& write, std::vector<PurgeMovedRow>& rows)
{
    // Synced to the medium before any row names it: the run of pushes into it was deferred.
    write->DeferIndexWrites(false);
    if (!write->FlushIndex())
        return 2;
    UUIDBytes storeUUID;
    std::memcpy(storeUUID.data(), write->GetHeader().StoreUUID, storeUUID.size());
    auto found = storesByLocation.find(storeUUID);
    if (found == storesByLocation.end()) {
        DV_LOG(LogError,
               "%s ERROR: ArchiveCollectionStore::PurgeFinalizeWrite - StoreUUID of write_archive isn't in collection store.\n");
        return 2;
    }
    const std::shared_ptr<ArchiveStore> member = found->second;
    const std::string location = UUIDText(found->first.data());
    const int itemType = write->GetHeader().ItemType;
    const uint64_t archiveId = write->GetHeader().ArchiveID;
    member->RemoveArchiveFromCache(write);
    write.reset();
    auto readBack = member->OpenArchive(itemType, archiveId);
    if (!readBack) {
        DV_LOG(LogError, "%s ERROR: ArchiveCollectionStore::PurgeFinalizeWrite - Archive written but was unreadable from "
                         "destination, retrying after 10 seconds.\n");
        std::this_thread::sleep_for(std::chrono::seconds(10));
        readBack = member->OpenArchive(itemType, archiveId);
    }
    if (!readBack) {
        DV_LOG(LogError,
               "%s ERROR: ArchiveCollectionStore::PurgeFinalizeWrite - Archive written but was unreadable from destination.\n");
        return 2;
    }
    const uint64_t count = readBack->GetItemCount();
    for (uint64_t n = 0; n < count; ++n) {
        const IndexEntry entry = readBack->GetEntry(static_cast<uint32_t>(n));
        rows.push_back({entry.CollectionID, location, AddressText(entry.Address)});
    }
    if (readBack->GetDataEnd() > maxArchiveSize || count == static_cast<uint64_t>(maxItemsPerArchive))
        member->AllocateArchiveID(itemType);
    return 0;
}

int ArchiveCollectionStore::PurgeRecordMovedRows(std::vector<PurgeMovedRow>& rows, std::unordered_set<uint64_t>* inTemp)
{
    if (rows.empty())
        return 0;
    {
        DraveneCommon::SQLiteLockedSavepoint savepoint(database, true);
        auto update = savepoint.IsActive()
                          ? DraveneCommon::SQLitePrepare(database,
                                                         "UPDATE `ArchiveCollectionStore.ItemRecords` SET `LocationID` = "
                                                         "?1, `ItemUUID` = ?2 WHERE `LocationID` = '01' AND `ItemID` = ?3;",
                                                         -1)
                          : nullptr;
        if (!update)
            return 2;
        for (const PurgeMovedRow& row : rows) {
            const std::string itemId = std::to_string(row.itemId);
            if (DraveneCommon::SQLiteBindValues(update, 1, row.location, row.address, itemId) != 0 ||
                sqlite3_step(update.get()) != SQLITE_DONE) {
                DV_LOG(LogError, "%s ERROR: Couldn't update the itemID %s to use %s[%s], possible constraint violation.\n",
                       itemId.c_str(), row.address.c_str(), row.location.c_str());
                update.reset();
                savepoint.End(false);
                return 2;
            }
            DV_LOG(LogDiagnostic, "%s Updated the itemID %s to use %s[%s].\n", itemId.c_str(), row.address.c_str(),
                   row.location.c_str());
            sqlite3_reset(update.get());
        }
        update.reset();
        // A commit that fails has been rolled back: the rows still say '01'.
        if (savepoint.End(true) != 0) {
            DV_LOG(LogError, "%s ERROR: ArchiveCollectionStore::PurgeFinalizeWrite - Unable to commit the moved items.\n");
            return 2;
        }
    }
    if (inTemp)
        for (const PurgeMovedRow& row : rows)
            inTemp->erase(row.itemId);
    rows.clear();
    return 0;
}

bool ArchiveCollectionStore::CacheRowsLieInTemp()
{
    std::vector<std::pair<uint64_t, ArchiveItemAddress>> rows;
    {
        auto select = Statement("SELECT `ItemID`, `ItemUUID` FROM `ArchiveCollectionStore.ItemRecords` WHERE "
                                "`LocationID` = '00';");
        if (!select)
            return true;
        int step;
        while ((step = sqlite3_step(select.get())) == SQLITE_ROW) {
            std::string text;
            DraveneCommon::SQLiteColumnText(select, 1, text);
            ArchiveItemAddress address;
            if (ParseAddressText(text, address))
                rows.emplace_back(static_cast<uint64_t>(sqlite3_column_int64(select.get(), 0)), address);
        }
        if (step != SQLITE_DONE)
            return true;
    }
    for (const auto& [itemId, address] : rows) {
        auto cached = ArchiveStore::OpenArchive(address.ItemType, address.ArchiveID);
        auto item = cached ? cached->GetItemByAddress(address) : nullptr;
        if (item && item->GetEntry().CollectionID == itemId)
            continue;
        auto temp = OpenTempArchive(address.ItemType, address.ArchiveID, false);
        item = temp ? temp->GetItemByAddress(address) : nullptr;
        if (item && item->GetEntry().CollectionID == itemId)
            return true;
    }
    return false;
}

int64_t ArchiveCollectionStore::CountCachedItems()
{
    // The rows of an open push group count among the cache's items only once they are written.
    FlushPushGroup();
    int64_t pending = 0;
    auto count = Statement("SELECT COUNT(*) FROM `ArchiveCollectionStore.ItemRecords` WHERE `LocationID` = '00' OR "
                           "`LocationID` = '01';");
    if (!count || DraveneCommon::SQLiteStepInt64(count, pending) != SQLITE_ROW)
        return -1;
    return pending;
}

int ArchiveCollectionStore::DoPurge(std::shared_ptr<DraveneCommon::ICancelableProgressPresenter> presenter,
                                    uint64_t& moved)
{
    moved = 0;
    if (!GetOpenState())
        return 2;
    auto steps = GetArchiveFileSteps();
    const DVPath temp = storageLocation->GetDataPath().Combine("tmp");
    // A count that cannot be read is taken as none: whether "tmp" waits still decides.
    if (CountCachedItems() <= 0) {
        bool exists = false;
        if (steps->CheckExists(temp, &exists, nullptr) != DVFileSystem::Success) {
            DV_LOG(LogError, "%s ERROR: ArchiveCollectionStore::DoPurge - Unable to check if tmp exists in store\n");
            return 2;
        }
        if (!exists)
            return 0;
    }
    const PurgeCacheSize cacheSize(database);
    const std::string collectionText = UUIDText(collectionId.data());
    DV_LOG(LogDiagnostic, "%s ArchiveCollectionStore::DoPurge - Begining Cache purge for Store %s\n",
           collectionText.c_str());
    std::map<int, uint64_t> lastIds;
    std::map<int, uint8_t> depths;
    int result = PurgePrepareTemp(&lastIds, &depths);
    if (result != 0)
        DV_LOG(LogError, "%s ERROR: ArchiveCollectionStore::DoPurge - PurgePrepareTemp resulted in failure\n");
    if (result == 0) {
        for (auto& [uuid, member] : locationStores) {
            if (!member->GetOpenState() &&
                member->OpenStore({}, nullptr, nullptr, nullptr, false, true, storeKey, keyEncryptor) != 0)
                continue;
            const std::string location = UUIDText(uuid.data());
            int64_t last = 0;
            if (auto select = Statement("SELECT MAX(`ItemID`) FROM `ArchiveCollectionStore.ItemRecords` WHERE "
                                        "`LocationID` = ?",
                                        location))
                DraveneCommon::SQLiteStepInt64(select, last);
            if (last <= 0 || GetItemByID(static_cast<uint64_t>(last))) {
                member->GetStorageLocation()->SetStatus(StorageInUse);
                member->ClearArchiveCache();
            } else {
                DV_LOG(LogError,
                       "%s ERROR: ArchiveCollectionStore::DoPurge - Unable to read previously written item [%lld] in %s\n",
                       static_cast<long long>(last), location.c_str());
            }
        }
    }
    if (presenter && result == 0) {
        std::u16string text;
        for (auto& [uuid, member] : locationStores) {
            if (member->GetStorageLocation()->status == StorageInUse) {
                text = StorageLocationDisplayName(member->GetStorageLocation()->GetPath());
                break;
            }
        }
        if (locationStores.size() >= 2)
            text += u" + Others...";
        int64_t total = 0;
        for (const auto& [type, last] : lastIds)
            total += kPurgeUnitsPerArchive * static_cast<int64_t>(last + 1);
        presenter->BeginProgress();
        presenter->SetStatusText(u"Writing data to: " + text);
        presenter->SetTotal(total);
    }
    DV_LOG(LogDiagnostic, "%s ArchiveCollectionStore::DoPurge - Moving items in store %s\n", collectionText.c_str());

    std::shared_ptr<Archive> write;
    // The cached archive being copied stays open for its run of items: nothing else writes to or
    // moves "tmp" while the purge runs, and one open per item cost more than the copy itself.
    ArchiveFileHold heldTemp;
    // The ItemIDs whose rows still say "tmp", read once; the finalising of a write archive (the
    // only step that re-points rows) takes out the ones it re-pointed. Read again after each
    // finalising, the whole set made the purge grow with the square of the cache.
    std::unordered_set<uint64_t> inTemp;
    bool inTempStale = true;
    auto loadInTemp = [&]() {
        inTemp.clear();
        auto select = Statement("SELECT `ItemID` FROM `ArchiveCollectionStore.ItemRecords` WHERE `LocationID` = '01';");
        if (!select)
            return false;
        int step;
        while ((step = sqlite3_step(select.get())) == SQLITE_ROW)
            inTemp.insert(static_cast<uint64_t>(sqlite3_column_int64(select.get(), 0)));
        inTempStale = step != SQLITE_DONE;
        return !inTempStale;
    };
    // The rows of the archives read back and not yet recorded: several archives' rows go in one
    // savepoint, as each archive's rows lie apart in the location index and a savepoint per
    // archive wrote nearly as many pages as it had rows.
    std::vector<PurgeMovedRow> movedRows;
    int archivesRead = 0;
    bool stopped = result != 0;
    auto writeIsFull = [this](const std::shared_ptr<Archive>& archive) {
        return archive->GetDataEnd() > maxArchiveSize ||
               archive->GetItemCount() == static_cast<uint64_t>(maxItemsPerArchive);
    };
    for (int type : kPurgeItemTypes) {
        if (stopped)
            break;
        const uint64_t maxId = lastIds[type];
        for (uint64_t archiveId = 0; archiveId <= maxId && !stopped; ++archiveId) {
            auto archive = OpenTempArchive(type, archiveId, false);
            if (!archive) {
                if (archiveId == maxId) {
                    if (presenter)
                        presenter->AddProgress(kPurgeUnitsPerArchive);
                    break;
                }
                DV_LOG(LogError, "%s ERROR: ArchiveCollectionStore::DoPurge - Unable to read %s archive id [%llx / %llx].\n",
                       GetItemTypeFolderName(type).c_str(), static_cast<unsigned long long>(archiveId),
                       static_cast<unsigned long long>(maxId));
                DV_LOG(LogError, "%s ERROR: ArchiveCollectionStore::DoPurge - Failed to read from cache completely.\n");
                result = 2;
                stopped = true;
                break;
            }
            heldTemp.Switch(archive);
            const uint64_t count = archive->GetItemCount();
            int64_t sent = 0;
            uint64_t n = 0;
            for (; n < count && !stopped; ++n) {
                auto item = archive->GetItem(static_cast<uint32_t>(n));
                if (!item)
                    break;
                const IndexEntry& entry = item->GetEntry();
                for (;;) {
                    if (inTempStale && !loadInTemp()) {
                        DV_LOG(LogError, "%s ERROR: ArchiveCollectionStore::DoPurge - Unable to read the cached items' rows.\n");
                        result = 2;
                        stopped = true;
                        break;
                    }
                    // Copied by an earlier purge, or no row at all.
                    if (!inTemp.count(entry.CollectionID))
                        break;
                    if (!item->HasData()) {
                        DV_LOG(LogError, "%s ERROR: ArchiveCollectionStore::DoPurge - Unable to read item [Collection ID - "
                                         "%llu] from cache, will verify store later.\n",
                               static_cast<unsigned long long>(entry.CollectionID));
                        if (auto mark = Statement(kPurgeSetNeedsVerification))
                            DraveneCommon::SQLiteStepToDone(mark);
                        break;
                    }
                    if (!write || writeIsFull(write) || write->GetHeader().ItemType != type) {
                        int replaced = write ? PurgeReadBackWrite(write, movedRows) : 0;
                        if (replaced == 0 && ++archivesRead >= kPurgeArchivesPerRecord) {
                            replaced = PurgeRecordMovedRows(movedRows, &inTemp);
                            archivesRead = 0;
                        }
                        if (replaced == 0)
                            replaced = OpenPurgeWriteArchive(write, static_cast<uint16_t>(type), &inTemp);
                        if (replaced != 0 || !write) {
                            DV_LOG(LogError,
                                   "%s ERROR: ArchiveCollectionStore::DoPurge - Failed to push item into write location.\n");
                            result = replaced != 0 ? replaced : 2;
                            stopped = true;
                            break;
                        }
                        // The run of items into it is made durable once, when it is finalised: no row
                        // names these copies before, and a crash meanwhile leaves their rows in "tmp".
                        write->DeferIndexWrites(true);
                        // An output archive begun earlier may be full, or may hold this very item.
                        if (write->GetItemCount() != 0)
                            continue;
                    }
                    UUIDBytes parent;
                    std::memcpy(parent.data(), entry.ItemUUID, parent.size());
                    int64_t pushed = -1;
                    try {
                        pushed = write->PushItem(item, item->GetProperties(), static_cast<uint16_t>(type),
                                                 entry.Address.Kind, parent, entry.CollectionID);
                    } catch (...) {
                        pushed = -1;
                    }
                    if (pushed < 0) {
                        DV_LOG(LogError,
                               "%s ERROR: ArchiveCollectionStore::DoPurge - Failed to push item into write location.\n");
                        result = 2;
                        stopped = true;
                        break;
                    }
                    // Not pushed twice, should the cache hold it twice, while its row waits.
                    inTemp.erase(entry.CollectionID);
                    ++moved;
                    break;
                }
                if (stopped)
                    break;
                // Tests meet a write-out that has begun and quit the program in it.
                DraveneCommon::HoldIfTestFaultArmed("write-out hold",
                                                    [&] { return !presenter || presenter->IsCancelled(); });
                if (presenter) {
                    if (presenter->IsCancelled()) {
                        stopped = true;
                        break;
                    }
                    const int64_t reached =
                        static_cast<int64_t>(static_cast<uint32_t>(n * kPurgeUnitsPerArchive / count));
                    presenter->AddProgress(reached - sent);
                    sent = reached;
                }
            }
            if (stopped)
                break;
            if (n < count) {
                DV_LOG(LogError, "%s ERROR: ArchiveCollectionStore::DoPurge - Failed to read all items from an archive.\n");
                result = 2;
                stopped = true;
                break;
            }
            if (presenter)
                presenter->AddProgress(kPurgeUnitsPerArchive - sent);
        }
    }
    heldTemp.Switch(nullptr);
    {
        // What was pushed is recorded also after a stop; an earlier failure stays the result.
        int finalized = write ? PurgeReadBackWrite(write, movedRows) : 0;
        // Archives read back before a failure are sound: their rows are recorded all the same.
        const int recorded = PurgeRecordMovedRows(movedRows, &inTemp);
        if (finalized == 0)
            finalized = recorded;
        if (result == 0)
            result = finalized;
    }
    if (!stopped) {
        for (auto& [uuid, member] : locationStores) {
            if (member->GetOpenState()) {
                SyncFolders(member);
                member->ClearArchiveCache();
            }
        }
        if (result == 0) {
            std::lock_guard<std::recursive_mutex> holdItems(itemLock);
            std::lock_guard<std::recursive_mutex> holdCache(archiveCacheLock);
            tmpArchiveCache.Clear();
            int64_t left = -1;
            if (auto count = Statement("SELECT COUNT(*) FROM `ArchiveCollectionStore.ItemRecords` WHERE `LocationID` = '01';");
                !count || DraveneCommon::SQLiteStepInt64(count, left) != SQLITE_ROW)
                left = -1;
            if (left > 0) {
                DV_LOG(LogError, "%s ERROR: ArchiveCollectionStore::DoPurge - Purge left items to sync after completion.\n");
            } else if (left == 0) {
                // Rows a move failed to re-point still read from "tmp": it stays until they are found.
                const bool stillRead = CacheRowsLieInTemp();
                tmpArchiveCache.Clear();
                if (stillRead) {
                    DV_LOG(LogError, "%s ERROR: ArchiveCollectionStore::DoPurge - Cached items still lie in tmp.\n");
                    if (auto mark = Statement(kPurgeSetNeedsVerification))
                        DraveneCommon::SQLiteStepToDone(mark);
                } else {
                    steps->RemoveAll(temp);
                }
            }
        }
    }
    DV_LOG(LogDiagnostic, "%s ArchiveCollectionStore::DoPurge - Ending purge for Store %s\n", collectionText.c_str());
    if (presenter)
        presenter->EndProgress();
    return result;
}

}  // namespace DraveneMIMEEngineCommon
