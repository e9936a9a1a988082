// Keeping a collection's item table in step with its archives: the scan for items other writers
// added, the validation of the table against the archives and the verification that resets a bad
// one, the overrides that reach every member, and the reform onto other storage locations.
#include <sqlite3.h>

#include <algorithm>
#include <ctime>
#include <strings.h>

#include "core/log/GlobalLog.h"
#include "core/log/Logger.h"
#include "core/sqlite/SQLiteConnection.h"
#include "core/sqlite/SQLiteLockedSavepoint.h"
#include "core/sqlite/SQLiteStatement.h"
#include "core/threads/ICancelable.h"
#include "core/threads/SubProgressPresenter.h"
#include "platform/HostPath.h"
#include "stores/archive/ArchiveAddressText.h"
#include "stores/archive/ArchiveCollectionStore.h"
#include "stores/archive/ArchiveFileSteps.h"
#include "stores/archive/ArchiveStoreIterator.h"
#include "stores/archive/StoreHelper.h"
#include "streams/fs/DirectoryIterator.h"
#include "streams/fs/OperationStatus.h"

namespace DraveneMIMEEngineCommon {

using namespace ArchivedStorage;
using DraveneCommon::LogDiagnostic;
using DraveneCommon::LogError;

namespace {

constexpr int kScannedItemTypes[] = {Email, Contact, CalendarEvent, Note};
constexpr int64_t kScanInterval = 86400;
constexpr int64_t kValidateInterval = 604800;

bool MaintenanceCancelled(const std::shared_ptr<DraveneCommon::ICancelable>& cancel)
{
    return cancel && cancel->IsCancelled();
}

struct ScannedItem {
    uint64_t collectionId;
    uint32_t crc;
    uint16_t type;
    ArchiveItemAddress address;
};

}  // namespace

int ReadItemUUIDColumn(void* address, int columns, char** values, char** names)
{
    auto* out = static_cast<ArchiveItemAddress*>(address);
    *out = ArchiveItemAddress();
    for (int i = 0; i < columns; ++i) {
        if (!names[i] || strcasecmp(names[i], "ItemUUID") != 0 || !values[i])
            continue;
        if (!ParseAddressText(values[i], *out)) {
            *out = ArchiveItemAddress();
            DV_LOG(LogError, "%s ERROR: BadCast: On ItemUUID\n");
        }
    }
    return 0;
}

bool ArchiveCollectionStore::WriteConfigNow(const char* param)
{
    auto statement = Statement("INSERT OR REPLACE INTO `ArchiveCollectionStore.Config` (`Param`, `Value`) VALUES(?, ?);",
                               std::string_view(param), std::to_string(std::time(nullptr)));
    return statement && DraveneCommon::SQLiteStepToDone(statement) == 0;
}

bool ArchiveCollectionStore::ScanNewItems(std::shared_ptr<DraveneCommon::IProgressPresenter> progress, bool force)
{
    if (!force) {
        const int64_t last = std::atoll(ReadConfigValue("LastScanNewItemsTime").c_str());
        if (std::time(nullptr) - last < kScanInterval)
            return false;
    }
    DV_LOG(LogDiagnostic, "%s ScanNewItems - Begin database update for ArchiveCollectionStore. Currently %lld items.\n",
           static_cast<long long>(GetMaxItemID(0)));
    for (auto& [uuid, member] : locationStores) {
        if (sqlite3* memberDatabase = member->GetDatabase()) {
            sqlite3_exec(memberDatabase, "DELETE FROM `VMRAssetStore.OutArchiveIDs`;", nullptr, nullptr, nullptr);
            sqlite3_exec(memberDatabase, "DELETE FROM `VMRAssetStore.HierarchyLevels`;", nullptr, nullptr, nullptr);
        }
    }
    if (!GetOpenState())
        return false;
    if (progress) {
        progress->SetTotal(static_cast<int64_t>(locationStores.size()) * 100);
        progress->BeginProgress();
    }
    auto cancel = GetCancelToken();
    auto self = std::static_pointer_cast<ArchiveStore>(shared_from_this());
    bool added = false, stopped = false, failed = false;
    for (auto& [uuid, member] : locationStores) {
        std::lock_guard<std::recursive_mutex> holdMember(member->GetStoreLock());
        if (closeRequested.load() || MaintenanceCancelled(cancel)) {
            stopped = true;
            break;
        }
        if (!member->GetOpenState()) {
            failed = true;
            continue;
        }
        const std::string location = UUIDText(uuid.data());
        try {
            member->ResetDatabase();
            member->SyncFolders(self);
            std::vector<int> types;
            const DVPath data = member->GetStorageLocation()->GetDataPath();
            for (DVFileSystem::DVDirectoryIterator at(data), end; !at.Equal(end); at.Increment())
                for (int type : kScannedItemTypes)
                    if (at->path == data.Combine(GetItemTypeFolderName(type)))
                        types.push_back(type);
            if (types.empty())
                continue;
            auto sub = progress ? std::make_shared<DraveneCommon::SubProgressPresenter>(progress, 100) : nullptr;
            std::map<int, ItemRecord> lastOf;
            for (int type : types) {
                ItemRecord last;
                const std::string sql = "SELECT * FROM `ArchiveCollectionStore.ItemRecords` WHERE `LocationID` = '" +
                                        location + "' AND `ItemType` = " + std::to_string(type) +
                                        " ORDER BY `ItemID` DESC LIMIT 1;";
                if (!closeRequested.load() && database) {
                    DraveneCommon::SQLiteLockedSavepoint holdConnection(database, false);
                    sqlite3_exec(database, sql.c_str(), ItemRecord::Read, &last, nullptr);
                }
                lastOf[type] = last;
                if (sub)
                    sub->SetTotal(static_cast<int64_t>(member->GetOutArchiveID(type) - last.ItemUUID.ArchiveID + 1));
            }
            std::vector<ScannedItem> collected;
            for (int type : types) {
                if (closeRequested.load() || MaintenanceCancelled(cancel)) {
                    stopped = true;
                    break;
                }
                const ItemRecord& lastRow = lastOf[type];
                const ArchiveItemAddress last = lastRow.ItemUUID;
                ArchiveStoreIterator items(member, type, last.ArchiveID);
                if (!last.IsNull()) {
                    while (items.Current().item && !(items.Current().item->GetEntry().Address == last))
                        items.MoveNext();
                    if (sub)
                        sub->AddProgress(1);
                    // What follows an item that is not the last one known is another backup's.
                    if (items.Current().item && !EntryMatchesRecord(items.Current().item->GetEntry(), lastRow)) {
                        DV_LOG(LogError,
                               "%s ERROR: ScanNewItems - Item [%llu] of collection store [%s] is not at [%s] of store "
                               "location [%s]: its archives belong to another backup, and no item of theirs is "
                               "added.\n",
                               static_cast<unsigned long long>(lastRow.ItemID), UUIDText(collectionId.data()).c_str(),
                               AddressText(last).c_str(), location.c_str());
                        failed = true;
                        continue;
                    }
                    if (items.Current().item)
                        items.MoveNext();
                }
                while (items.Current().item) {
                    const IndexEntry& entry = items.Current().item->GetEntry();
                    collected.push_back({entry.CollectionID, entry.ContentCrc, entry.Address.ItemType, entry.Address});
                    const uint64_t archiveBefore = items.GetArchiveId();
                    items.MoveNext();
                    if (sub && items.GetArchiveId() != archiveBefore)
                        sub->AddProgress(1);
                }
            }
            {
                std::lock_guard<std::recursive_mutex> holdPush(pushLock);
                std::lock_guard<std::recursive_mutex> holdItems(itemLock);
                DraveneCommon::SQLiteLockedSavepoint savepoint(database, true);
                const std::string sql = "INSERT OR REPLACE INTO `ArchiveCollectionStore.ItemRecords` (`ItemID`, "
                                        "`ItemType`, `ItemHash`, `ItemUUID`, `LocationID`) VALUES (?1, ?2, ?3, ?4, '" +
                                        location + "');";
                auto insert = DraveneCommon::SQLitePrepare(database, sql.c_str(), -1);
                for (const ScannedItem& item : collected) {
                    if (!insert ||
                        DraveneCommon::SQLiteBindValues(insert, 1, item.collectionId, item.type, item.crc,
                                                        AddressText(item.address)) != 0 ||
                        sqlite3_step(insert.get()) != SQLITE_DONE) {
                        DV_LOG(LogError, "%s ERROR: Unable to load all items in collection store.\n");
                        failed = true;
                        break;
                    }
                    sqlite3_reset(insert.get());
                }
                insert.reset();
                if (savepoint.End(true) != 0)
                    failed = true;
            }
            if (sub)
                sub->EndProgress();
            if (!collected.empty())
                added = true;
        } catch (...) {
            failed = true;
        }
        if (stopped)
            break;
    }
    if (progress)
        progress->EndProgress();
    if (stopped)
        DV_LOG(LogDiagnostic, "%s ScanNewItems - Cancelled ScanNewItems before completion.\n");
    else if (!failed)
        WriteConfigNow("LastScanNewItemsTime");
    DV_LOG(LogDiagnostic, "%s ScanNewItems - Finished database update for ArchiveCollectionStore. Currently %lld items.\n",
           static_cast<long long>(GetMaxItemID(0)));
    return added;
}

bool ArchiveCollectionStore::ValidateCollection(std::shared_ptr<DraveneCommon::ICancelable> cancel, bool force)
{
    if (!GetOpenState())
        return false;
    // pushLock for the whole run; the rows are read first, so that the item reads below take
    // itemLock before the connection's mutex, as every reader does.
    std::lock_guard<std::recursive_mutex> holdPush(pushLock);
    if (!force) {
        const int64_t last = std::atoll(ReadConfigValue("LastValidateTime").c_str());
        if (std::time(nullptr) - last < kValidateInterval)
            return true;
    }
    std::vector<std::pair<uint64_t, uint32_t>> rows;
    bool passed = true;
    {
        DraveneCommon::SQLiteLockedSavepoint holdConnection(database, false);
        auto select = Statement("SELECT `ItemID`, `ItemHash` FROM `ArchiveCollectionStore.ItemRecords`;");
        int step = SQLITE_ERROR;
        while (select && (step = sqlite3_step(select.get())) == SQLITE_ROW)
            rows.emplace_back(static_cast<uint64_t>(sqlite3_column_int64(select.get(), 0)),
                              static_cast<uint32_t>(sqlite3_column_int64(select.get(), 1)));
        if (step != SQLITE_DONE) {
            DV_LOG(LogError, "%s ERROR: Unable to validate collection store\n");
            passed = false;
        }
    }
    bool cancelled = false;
    for (const auto& [itemId, hash] : rows) {
        if (!passed)
            break;
        if (MaintenanceCancelled(cancel)) {
            cancelled = true;
            break;
        }
        if (hash == 0)
            continue;
        auto item = GetItemByID(itemId);
        if (!item || (item->GetEntry().Address.Kind != AliasItem && item->GetEntry().ContentCrc != hash))
            passed = false;
    }
    // A cancelled run proved nothing: it counts as passed, but the next one is not put off.
    if (!passed) {
        if (auto mark = Statement("INSERT OR REPLACE INTO `ArchiveCollectionStore.Config` (`Param`, `Value`) "
                                  "VALUES('NeedsVerification', '1');"))
            DraveneCommon::SQLiteStepToDone(mark);
    } else if (!cancelled) {
        WriteConfigNow("LastValidateTime");
    }
    return passed;
}

int ArchiveCollectionStore::VerifyDatabase(const std::vector<std::shared_ptr<ILocationBase>>& locations, StoreKey key,
                                           std::shared_ptr<RSAEncryption> rsa,
                                           std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                                           std::shared_ptr<DraveneCommon::ICancelable> cancel,
                                           std::shared_ptr<DraveneCommon::ILogger> logger)
{
    int result = SetStorageLocations(locations);
    if (result != 0)
        return result;
    result = OpenStore({}, progress, cancel, logger, false, true, std::move(key), std::move(rsa));
    const bool valid = result != 0 || ValidateCollection(cancel, true);
    CloseStore(nullptr, nullptr);
    if (valid)
        return result;
    const int renamed = RenameDatabaseAsOld(static_cast<int64_t>(std::time(nullptr)), false);
    if (renamed == 0)
        return 3;
    if (renamed != 1 && logger) {
        const std::u16string path = GetStorePath();
        logger->Log(u"[Error] Failed to reset database for store: " + DVPlatform::ToUserPath(path), true, true);
    }
    return renamed;
}

int ArchiveCollectionStore::RenameDatabaseAsOld(int64_t tag, bool restore)
{
    std::lock_guard<std::recursive_mutex> hold(storeLock);
    int result = AssetStoreBase::RenameDatabaseAsOld(tag, restore);
    for (auto& [uuid, member] : storesByLocation) {
        if (result != 0)
            break;
        result = member->RenameDatabaseAsOld(tag, restore);
    }
    return result;
}

void ArchiveCollectionStore::WriteSchemaVersion()
{
    std::lock_guard<std::recursive_mutex> hold(storeLock);
    for (auto& [uuid, member] : storesByLocation)
        if (member->IsUpgradeRequired())
            member->WriteSchemaVersion();
    AssetStoreBase::WriteSchemaVersion();
}

StoreKey ArchiveCollectionStore::RecoverStoreKey(std::shared_ptr<RSAEncryption> keyHolder)
{
    for (auto& [uuid, member] : locationStores)
        if (StoreKey key = member->RecoverStoreKey(keyHolder); key && !key->empty())
            return key;
    return nullptr;
}

namespace {

std::u16string MemberDatabaseFor(const DVPath& collectionFolder, const std::shared_ptr<StorageLocation>& location)
{
    if (collectionFolder.path.empty())
        return u"";
    return collectionFolder.Combine(location->GetLocationId() + ".store").path;
}

std::shared_ptr<ArchiveStore> OpenReformStore(const UUIDBytes& collectionId, const DVPath& collectionFolder,
                                              const std::shared_ptr<StorageLocation>& location, const StoreKey& key,
                                              const std::shared_ptr<RSAEncryption>& rsa, bool create)
{
    auto store = std::make_shared<ArchiveStore>(collectionId, location, ArchiveStore::kDefaultMaxArchiveSize, 500,
                                                MemberDatabaseFor(collectionFolder, location),
                                                ArchiveStore::kArchiveStoreType);
    if (store->OpenStore({}, nullptr, nullptr, nullptr, create, true, key, rsa) != 0)
        return nullptr;
    return store;
}

}  // namespace

bool RedistributeLocationItems(sqlite3* connection, const DVPath& collectionFolder,
                               const std::vector<std::shared_ptr<StorageLocation>>& newList, const UUIDBytes& collectionId,
                               const StoreKey& storeKey, const std::shared_ptr<RSAEncryption>& keyEncryptor,
                               const std::shared_ptr<StorageLocation>& removed,
                               const std::shared_ptr<DraveneCommon::IProgressPresenter>& progress,
                               const std::shared_ptr<DraveneCommon::ICancelable>& cancel)
{
    const std::string removedId = removed->GetLocationId();
    int64_t rows = 0;
    if (auto count = DraveneCommon::SQLitePrepare(
            connection, "SELECT Count(*) FROM `ArchiveCollectionStore.ItemRecords` WHERE LocationID = ?;", -1, removedId))
        DraveneCommon::SQLiteStepInt64(count, rows);
    if (progress)
        progress->SetTotal(rows);
    auto source = OpenReformStore(collectionId, collectionFolder, removed, storeKey, keyEncryptor, false);
    size_t targetIndex = 0;
    std::shared_ptr<ArchiveStore> target =
        source ? OpenReformStore(collectionId, collectionFolder, newList[0], storeKey, keyEncryptor, true) : nullptr;
    bool done = source && target;
    const std::string sql = "UPDATE `ArchiveCollectionStore.ItemRecords` SET `LocationID` = ?1, `ItemUUID` = ?2 WHERE "
                            "`ItemUUID` = ?3 AND `LocationID` = '" + removedId + "';";
    auto update = done ? DraveneCommon::SQLitePrepare(connection, sql.c_str(), -1) : nullptr;
    done = done && update;
    for (int type : kScannedItemTypes) {
        if (!done)
            break;
        const uint64_t last = source->GetOutArchiveID(type);
        for (uint64_t archiveId = 0; archiveId <= last && done; ++archiveId) {
            auto archive = source->OpenArchive(type, archiveId);
            const uint64_t count = archive ? archive->GetItemCount() : 0;
            for (uint64_t n = 0; n < count && done; ++n) {
                auto item = archive->GetItem(static_cast<uint32_t>(n));
                if (!item)
                    continue;
                const IndexEntry entry = item->GetEntry();
                ArchiveItemAddress parent;
                std::memcpy(&parent, entry.ItemUUID, sizeof(parent));
                const PropertyMap properties = item->GetProperties();
                ArchiveItemAddress pushed;
                for (;;) {
                    target->PushItem(pushed, item, properties, static_cast<uint16_t>(type), entry.Address.Kind, parent,
                                     entry.CollectionID);
                    if (!pushed.IsNull())
                        break;
                    target->CloseStore(nullptr, nullptr);
                    target.reset();
                    if (++targetIndex < newList.size())
                        target = OpenReformStore(collectionId, collectionFolder, newList[targetIndex], storeKey,
                                                 keyEncryptor, true);
                    if (!target) {
                        done = false;
                        break;
                    }
                }
                if (!done)
                    break;
                const std::string targetId = newList[targetIndex]->GetLocationId();
                const std::string oldText = AddressText(entry.Address), newText = AddressText(pushed);
                if (DraveneCommon::SQLiteBindValues(update, 1, targetId, newText, oldText) != 0 ||
                    sqlite3_step(update.get()) != SQLITE_DONE)
                    DV_LOG(LogError, "%s ERROR: ERORR : Couldn't update the itemID %s to use %s[%s], possible constraint "
                                     "violation.\n",
                           oldText.c_str(), newText.c_str(), targetId.c_str());
                sqlite3_reset(update.get());
                if (progress)
                    progress->AddProgress(1);
            }
            if (MaintenanceCancelled(cancel))
                done = false;
        }
    }
    update.reset();
    if (target)
        target->CloseStore(nullptr, nullptr);
    if (source)
        source->CloseStore(nullptr, nullptr);
    return done;
}

int ArchiveCollectionStore::ReformDatabase(
    const std::vector<std::pair<std::shared_ptr<StorageLocation>, std::shared_ptr<StorageLocation>>>& relocations,
    const std::vector<std::shared_ptr<StorageLocation>>& removed, const std::vector<std::shared_ptr<StorageLocation>>& kept,
    std::shared_ptr<DraveneCommon::IProgressPresenter> progress, std::shared_ptr<DraveneCommon::ICancelable> cancel)
{
    std::vector<std::shared_ptr<StorageLocation>> newList;
    for (const auto& [from, to] : relocations)
        newList.push_back(to);
    newList.insert(newList.end(), kept.begin(), kept.end());
    std::stable_sort(newList.begin(), newList.end(),
                     [](const auto& a, const auto& b) { return a->GetPriority() < b->GetPriority(); });
    // The removed locations' items would have nowhere to go, and their data would be deleted.
    if (newList.empty() && !removed.empty()) {
        DV_LOG(LogError, "%s ERROR: ArchiveCollectionStore::ReformDatabase - No location left to keep the items\n");
        return 2;
    }
    const bool reopen = !relocations.empty() || !removed.empty() || !kept.empty();
    if (reopen)
        CloseStore(nullptr, nullptr);
    auto failed = [&cancel]() { return MaintenanceCancelled(cancel) ? 1 : 2; };

    const DVPath collectionFolder =
        IsMemoryCollection() ? DVPath() : storageLocation->GetDataPath().ParentPath();
    sqlite3* second = nullptr;
    if (IsMemoryCollection()) {
        second = database;
    } else if (DraveneCommon::SQLiteOpenDatabase(DVPlatform::ToHostPath(collectionDatabasePath),
                                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                                                 &second) != SQLITE_OK) {
        if (second)
            sqlite3_close(second);
        return 2;
    } else {
        sqlite3_busy_timeout(second, 60000);
    }
    auto closeSecond = [&]() {
        if (second && second != database)
            sqlite3_close(second);
        second = nullptr;
    };
    int result = 0;
    std::vector<std::shared_ptr<StorageLocation>> relocated;
    {
        DraveneCommon::SQLiteLockedSavepoint savepoint(database, second != database);
        for (const auto& [from, to] : relocations) {
            if (from->GetPath() == to->GetPath())
                continue;
            if (!ArchiveStore::RelocateArchives(collectionId, storeKey, keyEncryptor, from, {to}, progress, cancel, true)) {
                result = failed();
                break;
            }
            relocated.push_back(from);
        }
        if (result == 0) {
            sqlite3_exec(second, "begin transaction", nullptr, nullptr, nullptr);
            for (const auto& location : removed) {
                auto sub = progress ? std::make_shared<DraveneCommon::SubProgressPresenter>(progress, 100) : nullptr;
                if (!RedistributeLocationItems(second, collectionFolder, newList, collectionId, storeKey, keyEncryptor,
                                               location, sub, cancel)) {
                    DV_LOG(LogDiagnostic, "%s ArchiveCollectionStore::ReformDatabase - Reform failed, rollback db changes\n");
                    sqlite3_exec(second, "rollback transaction", nullptr, nullptr, nullptr);
                    result = failed();
                    break;
                }
                if (sub)
                    sub->EndProgress();
            }
        }
        if (result == 0 && sqlite3_exec(second, "commit transaction", nullptr, nullptr, nullptr) != SQLITE_OK) {
            sqlite3_exec(second, "rollback transaction", nullptr, nullptr, nullptr);
            result = 2;
        }
        if (result == 0)
            savepoint.End(true);
    }
    closeSecond();
    if (result != 0)
        return result;
    // Only the locations' own data: their roots are folders the user chose and may hold more.
    for (const auto& location : removed)
        GetArchiveFileSteps()->RemoveAll(location->GetDataPath());
    for (const auto& location : relocated)
        GetArchiveFileSteps()->RemoveAll(location->GetDataPath());
    if (reopen && !newList.empty()) {
        CloseStore(nullptr, nullptr);
        SetStorageLocations(std::vector<std::shared_ptr<ILocationBase>>(newList.begin(), newList.end()));
        return OpenStore({}, nullptr, nullptr, nullptr, true, true, storeKey, keyEncryptor);
    }
    return 0;
}

}  // namespace DraveneMIMEEngineCommon
