// The re-index: the view cache rebuilt from the profile's archive collection stores, the folder
// history replayed and every item id from the first unindexed one recorded.
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "assets/StorageLocation.h"
#include "assets/SyncableProgressPresenter.h"
#include "core/log/GlobalLog.h"
#include "core/log/Logger.h"
#include "core/sqlite/SQLiteStatement.h"
#include "core/sqlite/SQLiteStatementReuse.h"
#include "core/threads/ICancelableProgressPresenter.h"
#include "core/time/EpochConversions.h"
#include "core/types/ErrorIds.h"
#include "core/types/OperationResultCode.h"
#include "core/text/StringConversions.h"
#include "platform/HostPath.h"
#include "profiles/engine/ReIndexFolderReplay.h"
#include "profiles/engine/ReIndexItemRecords.h"
#include "profiles/engine/VMRProfileBase.h"
#include "stores/archive/Archive.h"
#include "stores/archive/ArchiveCollectionStore.h"
#include "stores/archive/ArchiveItem.h"
#include "stores/archive/ArchiveSerializeableItem.h"
#include "stores/viewcache/DVViewCacheAssetFolder.h"
#include "stores/viewcache/DVViewCacheAssetStore.h"
#include "stores/viewcache/metazip/AssetActionData.h"

namespace VMRAppCommon {

using namespace DraveneMIMEEngineCommon;
using ArchivedStorage::ArchiveItem;
using ArchivedStorage::ArchiveItemAddress;
using DraveneCommon::OperationFailed;
using DraveneCommon::OperationSuccess;

namespace {

void LogToFile(const std::shared_ptr<DraveneCommon::ILogger>& log, const std::u16string& text)
{
    if (log)
        log->Log(text, false, true);
}

// Moves the database aside to the first free name made by appending ".old" again and again.
void MoveViewCacheAside(const std::u16string& databasePath)
{
    namespace fs = std::filesystem;
    const fs::path path = DVPlatform::ToHostPath(databasePath);
    std::error_code error;
    if (path.empty() || !fs::exists(path, error))
        return;
    fs::path aside = path;
    do
        aside += ".old";
    while (fs::exists(aside, error));
    fs::rename(path, aside, error);
    if (error)
        DV_LOG(DraveneCommon::LogError, "%s ERROR: VMRProfileBase::ReIndex - Unable to move the view cache aside: %s\n",
               error.message().c_str());
}

// Items indexed per view-cache commit; the saved position follows each commit.
constexpr uint64_t kReIndexItemsPerCommit = 256;

// The cache's page cache for the run: a group's rows and their full-text segments stay in memory
// until its commit instead of being written out and read back in the middle of it.
constexpr char kReIndexCacheSize[] = "PRAGMA cache_size = -32768;";

// The page-cache size of a connection, in SQLite's own form (pages, or KiB when negative).
int64_t PageCacheSize(sqlite3* database)
{
    int64_t size = 0;
    DraveneCommon::SQLiteStepInt64(DraveneCommon::SQLitePrepareStatement(database, "PRAGMA cache_size;", -1), size);
    return size;
}

// The collection's item address of an item id, whose text is the item's backup id.
std::string ItemIdText(const ArchiveItem& item)
{
    const auto& entry = item.GetEntry();
    return ArchivedStorage::AddressText(
        ArchiveItemAddress {entry.Address.ItemType, ArchivedStorage::AliasItem, 0, entry.CollectionID});
}

}  // namespace

int VMRProfileBase::ReIndex(bool fullRebuild)
{
    using DraveneCommon::LogDiagnostic;
    using DraveneCommon::LogError;
    if (status.load() == ProfileReindexing || status.load() == ProfileTerminated)
        return OperationFailed;
    AcquireOperationLockCancelling();
    std::lock_guard<std::recursive_mutex> holdOperation(operationMutex, std::adopt_lock);
    std::lock_guard<std::recursive_mutex> holdProfile(profileMutex);
    std::lock_guard<std::recursive_mutex> holdShared(sharedSyncMutex);
    std::unique_lock<std::recursive_mutex> holdOpen(storeOpenMutex);
    if (status.load() == ProfileTerminated)
        return OperationFailed;

    SetSenderStatus(ProfileLoaded);
    auto viewCache = std::dynamic_pointer_cast<DVViewCacheAssetStore>(FirstStoreOfRole(StoreRoleViewCache));
    auto row = viewCache ? FindOpenStore(viewCache.get()) : nullptr;
    if (!row)
        return OperationFailed;
    std::shared_ptr<DraveneCommon::ILogger> log;
    std::shared_ptr<DraveneCommon::ICancelable> cancel;
    {
        std::lock_guard<std::recursive_mutex> data(dataMutex);
        log = GetLogger();
        cancel = syncCancel;
    }

    viewCache->CloseStore(nullptr, nullptr);
    const std::u16string databasePath = viewCache->GetStorePath();
    const uint64_t start = fullRebuild ? 0 : GetLastIndexedItemID();
    if (start == 0) {
        MoveViewCacheAside(databasePath);
        // The new cache holds nothing yet: a run cut short before its first commit must not leave
        // the old cache's position, or the next incremental run would skip every item up to it.
        if (fullRebuild)
            SetLastIndexedItemID(0);
    }

    // The mirrors are brought level first; a failure only warns.
    {
        std::shared_ptr<DraveneCommon::ICancelableProgressPresenter> presenter;
        CreateProgressPresenter(presenter, 0, u"replica_mode_64.png", 100, [this] { return IsStopRequested(); });
        if (presenter) {
            presenter->SetStatusText(GetProfileName() + u": Ensuring Mirrors are in sync.");
            presenter->BeginProgress();
        }
        const std::string replicationId = DraveneCommon::ReplicationStatusErrorId(profileUID);
        if (EnsureBackingStoreStatusMatched(presenter, presenter, {}, false, false) == 3)
            ReportError(replicationId, u"Warning : All mirrors could not be brought to sync.");
        else
            ClearError(replicationId);
        if (presenter)
            presenter->EndProgress();
    }

    {
        std::shared_ptr<RSAEncryption> rsa = row->storePublicKey ? std::make_shared<RSAEncryption>(row->storePublicKey) : nullptr;
        viewCache->OpenStore({}, nullptr, nullptr, nullptr, true, false, row->storeKey, rsa);
    }
    holdOpen.unlock();

    const int opened = OpenStores(nullptr, nullptr, ProfileOpenAllButSource, true);
    struct CloseOnExit {
        VMRProfileBase* profile;
        ~CloseOnExit() { profile->CloseStores(); }
    } closeOnExit {this};
    if (!viewCache->GetOpenState())
        return OperationFailed;
    std::vector<std::shared_ptr<ArchiveCollectionStore>> collections;
    for (const auto& store : GetStores(StoreRoleBackup)) {
        if (!store->GetOpenState())
            return OperationFailed;
        if (opened == OperationSuccess)
            if (auto collection = std::dynamic_pointer_cast<ArchiveCollectionStore>(store))
                collections.push_back(collection);
    }
    if (collections.empty())
        return OperationFailed;

    SetSenderStatus(ProfileReindexing);
    SetLastStatus();
    stopRequested.store(false);

    auto progress = std::make_shared<ISyncableProgressPresenter>(shared_from_this(), true);
    const std::u16string banner(80, u'=');
    if (log) {
        LogToFile(log, banner);
        LogToFile(log, u"Re-indexing: Building Profile View Cache.");
        LogToFile(log, banner);
    }
    progress->BeginProgress();

    auto root = std::dynamic_pointer_cast<DVViewCacheAssetFolderMutable>(viewCache->GetRootFolderMutable());
    if (!root)
        return OperationFailed;
    ReIndexFolderMap folders;
    folders[kReIndexRootFolderId] = root;

    for (const auto& collection : collections) {
        collection->RepairFolderContainer(nullptr, nullptr, nullptr);
        collection->ClearArchiveCache();
        collection->ResetFolders();
    }
    int result = OperationSuccess;
    if (start == 0)
        collections.front()->PrepareFolders(FolderUpdateCallback(ReplayFolderChange(folders, result, log, cancel)));
    else
        collections.front()->PrepareFolders(FolderUpdateCallback(MapExistingViewCacheFolder(folders, viewCache)));

    uint64_t current = start + 1;
    uint64_t max = 0;
    for (const auto& collection : collections)
        max = std::max(max, collection->GetMaxItemID(0));
    progress->SetTotal(static_cast<int64_t>(max) - static_cast<int64_t>(current));

    sqlite3* cacheDatabase = viewCache->GetCacheDatabase();
    viewCache->CommitWriteBatch();
    const int64_t cacheSize = PageCacheSize(cacheDatabase);
    sqlite3_exec(cacheDatabase, kReIndexCacheSize, nullptr, nullptr, nullptr);
    struct CacheSizeRestore {
        sqlite3* database;
        int64_t size;
        ~CacheSizeRestore()
        {
            const std::string restore = "PRAGMA cache_size = " + std::to_string(size) + ";";
            sqlite3_exec(database, restore.c_str(), nullptr, nullptr, nullptr);
        }
    } cacheSizeRestore {cacheDatabase, cacheSize};
    // Every item runs the same statements on the cache and the collections: each is parsed once.
    DraveneCommon::SQLiteStatementReuse cacheStatements(cacheDatabase);
    std::vector<std::unique_ptr<DraveneCommon::SQLiteStatementReuse>> collectionStatements;
    for (const auto& collection : collections)
        collectionStatements.push_back(std::make_unique<DraveneCommon::SQLiteStatementReuse>(collection->GetDatabase()));
    // Items follow one another through an archive: its file stays open between their reads.
    ArchivedStorage::ArchiveFileHold heldArchive;
    // The rows go in by groups, one commit each; the position saved after a commit covers exactly
    // the items committed (an item indexed again after a crash finds its row and is passed over).
    uint64_t uncommitted = 0;
    auto commitGroup = [&]() {
        const bool committed = sqlite3_exec(cacheDatabase, "END TRANSACTION;", nullptr, nullptr, nullptr) == SQLITE_OK;
        if (committed)
            SetLastIndexedItemID(current - 1);
        uncommitted = 0;
        return committed;
    };
    sqlite3_exec(cacheDatabase, "BEGIN TRANSACTION;", nullptr, nullptr, nullptr);
    result = OperationSuccess;
    while (current <= max && !IsStopRequested()) {
        if (uncommitted >= kReIndexItemsPerCommit) {
            commitGroup();
            sqlite3_exec(cacheDatabase, "BEGIN TRANSACTION;", nullptr, nullptr, nullptr);
        }
        ++uncommitted;
        std::shared_ptr<ArchiveCollectionStore> holder;
        std::shared_ptr<ArchiveItem> item;
        // A store that stays unavailable is given a bounded number of tries, and a stop ends the wait.
        int found = FindItemInStores(collections, nullptr, current, false, holder, item);
        for (int tries = 0; found == DraveneCommon::OperationInterrupted && tries < kItemReadRetries; ++tries) {
            const auto until = std::chrono::steady_clock::now() + itemReadRetryDelay;
            while (std::chrono::steady_clock::now() < until && !IsStopRequested())
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (IsStopRequested())
                break;
            found = FindItemInStores(collections, nullptr, current, false, holder, item);
        }
        if (found == DraveneCommon::OperationInterrupted) {
            LogToFile(log, u"[Error] Unable to read an item in collection store, because a store is unavailable.");
            result = DraveneCommon::OperationInterrupted;
            break;
        }
        if (found != OperationSuccess || !item || !holder) {
            if (IsStopRequested())
                break;
            LogToFile(log, u"[Error] Failed to read an item in collection store, skipping.");
            ++current;
            continue;
        }
        heldArchive.Switch(item->GetArchive());
        const auto& entry = item->GetEntry();
        if (entry.Address.Kind == ArchivedStorage::HiddenItem) {
            try {
                std::string payload;
                auto stream = item->GetDataStream();
                if (!stream)
                    throw std::runtime_error("unreadable action item");
                ArchivedStorage::ArchiveSerializeableItem copy(item);
                if (copy.content)
                    payload.assign(copy.content->begin(), copy.content->end());
                auto action = ParseReIndexActionRecord(payload);
                if (!action)
                    throw std::runtime_error("action item without an element");
                viewCache->ApplyActionRecord(action);
            } catch (...) {
                DV_LOG(LogError,
                       "%s ERROR: VMRProfileBase::ReIndex - Unable to apply ActionItem since the item could not be read\n");
            }
            ++current;
            continue;
        }

        // Items marked to stay out of the view cache are passed over before their content is read.
        const PropertyMap properties = item->GetProperties();
        if (properties.count(2) != 0) {
            ++current;
            continue;
        }
        std::shared_ptr<IAsset> asset;
        const int assetResult = holder->GetAssetForItem(asset, item);
        ArchiveItemAddress folderId;
        std::memcpy(&folderId, entry.ItemUUID, sizeof(folderId));
        auto target = folders.find(folderId);
        if (target == folders.end()) {
            LogToFile(log, u"The folder doesn't exist for an item despite FixImproperContainers, adding it to root");
            const std::string folderText = ArchivedStorage::AddressText(folderId);
            // A folder made by an earlier run for the same id is taken again.
            auto made = std::dynamic_pointer_cast<DVViewCacheAssetFolderMutable>(viewCache->GetFolderMutableById(folderText));
            if (!made) {
                std::shared_ptr<IAssetFolderMutable> created;
                root->CreateFolder(DraveneStringUtilities::UTF8ToUTF16(folderText), 7, folderText, false, cancel, log,
                                   created, 0);
                made = std::dynamic_pointer_cast<DVViewCacheAssetFolderMutable>(created);
            }
            if (!made) {
                result = OperationFailed;
                break;
            }
            target = folders.emplace(folderId, made).first;
        }
        ReIndexSourceRecord source;
        if (auto record = properties.find(1); record != properties.end() && record->second)
            source = ParseReIndexSourceRecord(*record->second);

        if (!asset) {
            if (assetResult == DraveneCommon::OperationInterrupted) {
                DV_LOG(LogError, "%s ERROR: VMRProfileBase::ReIndex - Location unavailable while reading an item\n");
                result = OperationFailed;
                break;
            }
            DV_LOG(LogDiagnostic, "%s Need to investigate why archive asset is NULL while iterating collection store!\n");
        } else {
            int64_t creationTime = source.creationTime;
            if (creationTime == 0)
                if (auto stored = std::dynamic_pointer_cast<ArchivedStorage::ArchiveSerializeableItem>(asset))
                    creationTime = Utilities::MinutesSince1601ToUnix(stored->pushTime);
            target->second->IndexArchivedAsset(asset, progress, log, cancel, source.trackId, ItemIdText(*item),
                                               creationTime);
        }
        progress->AddProgress(1);
        ++current;
    }
    commitGroup();
    heldArchive.Switch(nullptr);

    if (IsStopRequested())
        result = DraveneCommon::OperationCancelled;
    else if (result == OperationSuccess)
        result = viewCache->ApplyFolderDeletionExpiry();
    progress->EndProgress();

    const std::string reindexId = DraveneCommon::ReindexErrorId(profileUID);
    if (result == OperationSuccess) {
        SetSenderStatus(ProfileReady);
        SetLastStatus();
        ClearError(reindexId);
    } else if (result != DraveneCommon::OperationCancelled) {
        ReportError(reindexId, u"Backup file is not accessible. Please ensure that backup location is available for read/write.");
    }
    if (log) {
        switch (result) {
        case OperationSuccess: LogToFile(log, u"Operation completed successfully."); break;
        case DraveneCommon::OperationCancelled: LogToFile(log, u"Operation Canceled,"); break;
        case OperationFailed: LogToFile(log, u"Operation failed."); break;
        case DraveneCommon::OperationInterrupted: LogToFile(log, u"Operation interrupted due to network error."); break;
        default: break;
        }
        LogToFile(log, std::u16string(80, u'-') + u"\n");
    }
    return result;
}

}  // namespace VMRAppCommon
