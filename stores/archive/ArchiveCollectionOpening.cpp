// Opening a collection store: its own ArchiveStore part, the two tables, the members, and the
// rebuild of the item table from the archive files when the table is new.
#include <sqlite3.h>

#include <chrono>
#include <ctime>
#include <thread>

#include "core/log/GlobalLog.h"
#include "core/log/Logger.h"
#include "core/sqlite/SQLiteSavepoint.h"
#include "core/threads/ICancelable.h"
#include "core/threads/IProgressPresenter.h"
#include "stores/archive/ArchiveAddressText.h"
#include "stores/archive/ArchiveCollectionStore.h"
#include "stores/archive/ArchiveFileSteps.h"
#include "stores/archive/ArchiveStoreIterator.h"
#include "stores/archive/StoreHelper.h"
#include "streams/fs/DirectoryIterator.h"
#include "streams/fs/FileSystem.h"
#include "streams/fs/OperationStatus.h"

namespace DraveneMIMEEngineCommon {

using namespace ArchivedStorage;
using DraveneCommon::LogDiagnostic;
using DraveneCommon::LogError;

namespace {

constexpr int kCollectionItemTypes[] = {Email, Contact, CalendarEvent, Note};
constexpr int kExistsAttempts = 6;

void CollectionOpeningLog(const std::shared_ptr<DraveneCommon::ILogger>& logger, const char* text)
{
    if (logger) {
        const std::string narrow(text);
        logger->Log(std::u16string(narrow.begin(), narrow.end()), true, true);
    }
}

bool IsCancelled(const std::shared_ptr<DraveneCommon::ICancelable>& cancel)
{
    return cancel && cancel->IsCancelled();
}

bool RunCollectionSQL(sqlite3* database, const char* sql)
{
    auto statement = DraveneCommon::SQLitePrepare(database, sql, -1);
    return statement && DraveneCommon::SQLiteStepToDone(statement) == 0;
}

constexpr const char* kCreateItemRecords =
    "CREATE TABLE `ArchiveCollectionStore.ItemRecords` (`ItemID`\t\tINTEGER PRIMARY KEY AUTOINCREMENT "
    "UNIQUE,`ItemType`\t\tINTEGER,`ItemHash`\t\tINTEGER,`LocationID`\tTEXT,`ItemUUID`\tTEXT, UNIQUE(`LocationID`, "
    "`ItemUUID`));";
constexpr const char* kCreateConfig =
    "CREATE TABLE `ArchiveCollectionStore.Config` (`Param`\t\tTEXT PRIMARY KEY UNIQUE,`Value`\t\tTEXT);";
constexpr const char* kInsertRecord =
    "INSERT OR REPLACE INTO `ArchiveCollectionStore.ItemRecords` (`ItemID`, `ItemType`, `ItemHash`, `ItemUUID`, "
    "`LocationID`) VALUES (?1, ?2, ?3, ?4, ?5);";
constexpr const char* kSetConfig =
    "INSERT OR REPLACE INTO `ArchiveCollectionStore.Config` (`Param`, `Value`) VALUES(?, ?);";

// One place the rebuild indexes: '01' has no store and is read through a bare location.
struct IndexedLocation {
    std::string id;
    std::shared_ptr<ArchiveStore> store;
    DVPath folder;
};

// An item met without a CollectionID: it gets a new id once every stored id is in the table.
struct UnnumberedItem {
    uint32_t type;
    uint32_t crc;
    std::string address;
    std::string location;
};

}  // namespace

int ArchiveCollectionStore::OpenStore(const FolderIdSet&, std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                                      std::shared_ptr<DraveneCommon::ICancelable> cancel,
                                      std::shared_ptr<DraveneCommon::ILogger> logger, bool create, bool prompt,
                                      StoreKey key, std::shared_ptr<RSAEncryption> rsa)
{
    std::lock_guard<std::recursive_mutex> hold(storeLock);
    int result = 0;
    if (!isOpen) {
        storeKey = std::move(key);
        keyEncryptor = std::move(rsa);
        result = OpenCollection(progress, cancel, logger, create, prompt);
    }
    cancelToken.reset();
    return result;
}

int ArchiveCollectionStore::OpenCollection(const std::shared_ptr<DraveneCommon::IProgressPresenter>& progress,
                                           const std::shared_ptr<DraveneCommon::ICancelable>& cancel,
                                           const std::shared_ptr<DraveneCommon::ILogger>& logger, bool create,
                                           bool prompt)
{
    bool moveFolderExists = false;
    const DVPath moveFolder = storageLocation->GetDataPath().ParentPath().Combine("__StorageLocation__");
    if (DVFileSystem::CheckExists(moveFolder, &moveFolderExists) != DVFileSystem::Success) {
        CollectionOpeningLog(logger, "[Error] Unable to open backup-store - Failed to determine.");
        return 2;
    }
    // A cache move cut short is finished by the purge before anything reads the cache. The
    // database first: the move's row update must take effect together with its renames, or the
    // rows would keep pointing at archives that now lie in "tmp".
    if (moveFolderExists && (OpenDatabase() != 0 || PurgePrepareTemp() != 0)) {
        CollectionOpeningLog(logger, "[Error] Unable to open backup-store - Failed to complete the cache move.");
        return 2;
    }
    const bool openCreate = create || IsMemoryCollection();
    int result = OpenBackupArchive(progress, cancel, logger, openCreate, prompt);
    if (result != 0)
        return result;
    isOpen = true;
    bool committed = false;
    {
        std::lock_guard<std::recursive_mutex> holdPush(pushLock);
        std::lock_guard<std::recursive_mutex> holdItems(itemLock);
        // Not the connection's mutex for the whole opening: members, folder syncs and the rebuild
        // take the store's own locks inside it, which come before the connection's. pushLock and
        // itemLock keep the collection's other writers out meanwhile.
        DraveneCommon::SQLiteSavepoint savepoint(database, "ArchiveCollectionStoreOpening", false);
        bool tablesReady = savepoint.IsOpen();
        const bool newTables = tablesReady && PrepareCollectionTables(tablesReady);
        if (!tablesReady)
            result = 2;
        const bool strict = create || newTables;
        for (auto& [uuid, member] : storesByLocation) {
            if (result != 0)
                break;
            const int opened =
                member->OpenStore({}, progress, cancel, logger, create, prompt, storeKey, keyEncryptor);
            if (strict && opened != 0) {
                CollectionOpeningLog(logger, "[Error] Unable to open backup-store - failed to open all locations.");
                result = opened;
            }
        }
        if (result == 0) {
            if (newTables)
                result = RebuildItemTable(progress, cancel, logger);
            else
                RemoveInvalidRows();
        }
        if (result == 0) {
            for (auto& [uuid, member] : storesByLocation)
                if (member->GetOpenState())
                    SyncFolders(member);
        }
        if (IsCancelled(cancel))
            result = 1;
        if (result == 0) {
            // A commit that fails leaves nothing stored: the opening must not pass for a success.
            committed = savepoint.Release() == 0;
            if (!committed)
                result = 2;
        }
        // Otherwise the savepoint is rolled back as it goes.
    }
    if (result != 0) {
        CloseStore(progress, cancel);
        return result;
    }
    PostStoreOpenNotification();
    return 0;
}

bool ArchiveCollectionStore::PrepareCollectionTables(bool& ready)
{
    int64_t tables = 0;
    auto count = Statement(
        "select count(*) from sqlite_master where type='table' and name LIKE 'ArchiveCollectionStore.%'");
    const bool counted = count && DraveneCommon::SQLiteStepInt64(count, tables) == SQLITE_ROW;
    count.reset();
    if (counted && tables < 1) {
        ready = RunCollectionSQL(database, kCreateItemRecords) && RunCollectionSQL(database, kCreateConfig);
        return true;
    }
    if (counted && tables == 1) {
        // A database of the layout before the parameter table: its ids were never checked.
        ready = RunCollectionSQL(database, kCreateConfig) &&
                RunCollectionSQL(database,
                                 "INSERT INTO `ArchiveCollectionStore.Config` (`Param`, `Value`) VALUES('Version', '0');");
        needsReindex = true;
        return false;
    }
    needsReindex = std::atoi(ReadConfigValue("Version").c_str()) < 1;
    return false;
}

int ArchiveCollectionStore::RemoveInvalidRows()
{
    int64_t invalid = 0;
    auto count = Statement("SELECT COUNT(*) FROM `ArchiveCollectionStore.ItemRecords`WHERE `LocationID` = '';");
    if (!count || DraveneCommon::SQLiteStepInt64(count, invalid) != SQLITE_ROW || invalid <= 0)
        return 0;
    count.reset();
    DV_LOG(LogError, "%s ERROR: Improper ArchiveCollectionStore DB state detected, clearing %d invalid entries.\n",
           static_cast<int>(invalid));
    RunCollectionSQL(database, "DELETE FROM `ArchiveCollectionStore.ItemRecords` WHERE `LocationID` = ''");
    return static_cast<int>(invalid);
}

int ArchiveCollectionStore::RebuildItemTable(const std::shared_ptr<DraveneCommon::IProgressPresenter>& progress,
                                             const std::shared_ptr<DraveneCommon::ICancelable>& cancel,
                                             const std::shared_ptr<DraveneCommon::ILogger>& logger)
{
    auto self = std::static_pointer_cast<ArchiveStore>(shared_from_this());
    const DVPath ownData = storageLocation->GetDataPath();
    std::vector<IndexedLocation> locations;
    locations.push_back({kTempLocationID, nullptr, ownData.Combine("tmp")});
    locations.push_back({kCacheLocationID, self, ownData});
    for (auto& [uuid, member] : locationStores) {
        member->SyncFolders(self);
        locations.push_back({UUIDText(uuid.data()), member, member->GetStorageLocation()->GetDataPath()});
    }
    ClearArchiveCache();
    ResetDatabase();

    auto tempLocation = MakeLocalStorageLocation(ownData.Combine("tmp").path, 0, 0, StorageInUse, "", 0);
    std::map<int, int> tempDepth;
    int64_t total = 0;
    for (const IndexedLocation& location : locations) {
        for (int type : kCollectionItemTypes) {
            if (location.store) {
                total += static_cast<int64_t>(location.store->GetOutArchiveID(type));
                continue;
            }
            uint64_t last = 0;
            int levels = 0;
            if (!StoreHelper::FindLastArchive(location.folder.Combine(GetItemTypeFolderName(type)), &last, &levels)) {
                last = 0;
                levels = 0;
            }
            tempDepth[type] = levels;
            total += static_cast<int64_t>(last);
        }
    }
    if (progress)
        progress->SetTotal(total);

    bool unnumbered = false;
    std::vector<UnnumberedItem> deferred;
    for (const IndexedLocation& location : locations) {
        bool exists = false, isFolder = false;
        int status = DVFileSystem::Retry;
        for (int attempt = 0; attempt < kExistsAttempts && status == DVFileSystem::Retry; ++attempt) {
            if (attempt > 0)
                std::this_thread::sleep_for(std::chrono::seconds(5));
            status = DVFileSystem::CheckExists(location.folder, &exists, &isFolder);
        }
        if (status != DVFileSystem::Success || (!exists && location.store) || (exists && !isFolder)) {
            CollectionOpeningLog(logger, "[Error] Store directory inaccessible - failed to open all locations.");
            return 2;
        }
        if (!exists)
            continue;
        std::vector<int> types;
        try {
            for (DVFileSystem::DVDirectoryIterator at(location.folder), end; !at.Equal(end); at.Increment()) {
                if (!at->isFolder)
                    continue;
                for (int type : kCollectionItemTypes)
                    if (at->path == location.folder.Combine(GetItemTypeFolderName(type)))
                        types.push_back(type);
            }
        } catch (...) {
            CollectionOpeningLog(logger, "[Error] Unable to list store contents - failed to open all locations.");
            return 2;
        }
        if (types.empty())
            continue;
        auto insert = Statement(kInsertRecord);
        for (int type : types) {
            auto items = location.store
                             ? std::make_unique<ArchiveStoreIterator>(location.store, type, 0)
                             : std::make_unique<ArchiveStoreIterator>(tempLocation, type, tempDepth[type], storeKey,
                                                                     wrappedStoreKey);
            while (items->Current().item) {
                const IndexEntry& entry = items->Current().item->GetEntry();
                const std::string address = AddressText(entry.Address);
                if (entry.CollectionID == 0) {
                    unnumbered = true;
                    deferred.push_back({entry.Address.ItemType, entry.ContentCrc, address, location.id});
                } else {
                    int bound = insert ? DraveneCommon::SQLiteBindValues(insert, 1, entry.CollectionID,
                                                                         entry.Address.ItemType, entry.ContentCrc,
                                                                         address, location.id)
                                       : 1;
                    if (bound != 0 || sqlite3_step(insert.get()) != SQLITE_DONE) {
                        DV_LOG(LogDiagnostic, "%s ERROR : Unable to load all items in collection store.\n");
                        if (insert)
                            sqlite3_reset(insert.get());
                        break;
                    }
                    sqlite3_reset(insert.get());
                }
                const uint64_t archiveBefore = items->GetArchiveId();
                items->MoveNext();
                if (progress && items->GetArchiveId() != archiveBefore)
                    progress->AddProgress(1);
                if (IsCancelled(cancel))
                    break;
            }
            if (IsCancelled(cancel))
                break;
        }
        if (IsCancelled(cancel))
            break;
    }
    // After every stored id is in: a fresh id can then never take the row of a stored one.
    if (auto insert = Statement(kInsertRecord)) {
        for (const UnnumberedItem& item : deferred) {
            sqlite3_bind_null(insert.get(), 1);
            if (DraveneCommon::SQLiteBindValues(insert, 2, item.type, item.crc, item.address, item.location) != 0 ||
                sqlite3_step(insert.get()) != SQLITE_DONE)
                DV_LOG(LogDiagnostic, "%s ERROR : Unable to load all items in collection store.\n");
            sqlite3_reset(insert.get());
        }
    }
    if (progress)
        progress->EndProgress();
    const std::string version = unnumbered ? "0" : "1";
    for (const auto& [param, value] : {std::pair<const char*, std::string>("LastValidateTime", std::to_string(std::time(nullptr))),
                                       std::pair<const char*, std::string>("NeedsVerification", "1"),
                                       std::pair<const char*, std::string>("Version", version)}) {
        if (auto statement = Statement(kSetConfig, std::string_view(param), value))
            DraveneCommon::SQLiteStepToDone(statement);
    }
    needsReindex = unnumbered;
    return 0;
}

}  // namespace DraveneMIMEEngineCommon
