// Opening and closing an archive store, its folder objects, and assets made from its items.
#include <sqlite3.h>

#include "core/log/GlobalLog.h"
#include "core/log/Logger.h"
#include "core/sqlite/SQLiteExec.h"
#include "core/threads/ICancelable.h"
#include "stores/archive/ArchiveAssets.h"
#include "stores/archive/ArchiveFileSteps.h"
#include "stores/archive/ArchiveFolderAsset.h"
#include "stores/archive/StoreHelper.h"
#include "streams/fs/OperationStatus.h"

namespace DraveneMIMEEngineCommon {

using namespace ArchivedStorage;
using DraveneCommon::LogDiagnostic;
using DraveneCommon::LogError;

namespace {

// Folder records name their parents; a chain that runs in a circle stops here.
constexpr int kMaxFolderDepth = 256;
thread_local int folderBuildDepth = 0;

void UserLog(const std::shared_ptr<DraveneCommon::ILogger>& logger, const std::string& text)
{
    if (logger)
        logger->Log(std::u16string(text.begin(), text.end()), true, true);
}

}  // namespace

int ArchiveStore::OpenStore(const FolderIdSet&, std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                            std::shared_ptr<DraveneCommon::ICancelable> cancel,
                            std::shared_ptr<DraveneCommon::ILogger> logger, bool create, bool prompt, StoreKey key,
                            std::shared_ptr<RSAEncryption> rsa)
{
    std::lock_guard<std::recursive_mutex> hold(storeLock);
    if (isOpen)
        return 0;
    storeKey = std::move(key);
    keyEncryptor = std::move(rsa);
    const int result = OpenBackupArchive(progress, cancel, logger, create, prompt);
    if (result == 0) {
        isOpen = true;
        PostStoreOpenNotification();
    }
    cancelToken.reset();
    return result;
}

int ArchiveStore::CloseStore(std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                             std::shared_ptr<DraveneCommon::ICancelable> cancel)
{
    NotifyStoreClosing(progress, cancel);
    std::lock_guard<std::recursive_mutex> hold(storeLock);
    ClearArchiveCache();
    {
        std::lock_guard<std::mutex> holdFolders(folderAssetsLock);
        folderAssets.clear();
    }
    AssetStoreBase::CloseStore(progress, cancel);
    return 0;
}

// The part of the opening that placing and pushing items needs: database, store folder, side
// tables and the root folder record.
int ArchiveStore::OpenBackupArchive(std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                                    std::shared_ptr<DraveneCommon::ICancelable> cancel,
                                    std::shared_ptr<DraveneCommon::ILogger> logger, bool createRoot, bool prompt)
{
    if (isOpen)
        return 0;
    int result = AssetStoreBase::OpenStore({}, progress, cancel, logger, createRoot, prompt, storeKey, keyEncryptor);
    if (result != 0) {
        UserLog(logger, "[Error] Failed to open backup-archive store:" +
                            std::string(databasePath.begin(), databasePath.end()));
        return result;
    }
    if (createRoot && GetArchiveFileSteps()->CreateFolderTree(storageLocation->GetDataPath()) != DVFileSystem::Success) {
        UserLog(logger, "[Error] Failed to open backup-archive. Unable to create store root");
        storageLocation->SetStatus(StorageInaccessible);
        return 2;
    }
    if (cancel && cancel->IsCancelled())
        return 1;
    int64_t sideTables = 0;
    sqlite3_exec(database,
                 "select count(*) from sqlite_master where type='table' and name LIKE 'VMRAssetStore.%'",
                 DraveneCommon::SQLiteExecReadInt64, &sideTables, nullptr);
    bool rebuild = sideTables < 2;
    sqlite3_exec(database,
                 "CREATE TABLE `VMRAssetStore.OutArchiveIDs` (`ItemType`\t\tINTEGER PRIMARY KEY UNIQUE,`ArchiveID`\t"
                 "INTEGER);",
                 nullptr, nullptr, nullptr);
    sqlite3_exec(database,
                 "CREATE TABLE `VMRAssetStore.HierarchyLevels` (`ItemType`\t\tINTEGER PRIMARY KEY UNIQUE,`Hierarchy`\t"
                 "INTEGER);",
                 nullptr, nullptr, nullptr);
    if (!rebuild) {
        int64_t outRows = 0, depthRows = 0;
        sqlite3_exec(database, "SELECT COUNT(*) FROM `VMRAssetStore.OutArchiveIDs`;", DraveneCommon::SQLiteExecReadInt64,
                     &outRows, nullptr);
        sqlite3_exec(database, "SELECT COUNT(*) FROM `VMRAssetStore.HierarchyLevels`;",
                     DraveneCommon::SQLiteExecReadInt64, &depthRows, nullptr);
        rebuild = outRows < 5 || depthRows < 5;
    }
    if (!ResumeInterruptedSplit()) {
        UserLog(logger, "[Error] Unable to resume SplitHeirarchy, cannot read content type from archive.");
        return 2;
    }
    if (cancel && cancel->IsCancelled())
        return 1;
    storageLocation->SetStatus(StorageInUse);
    ResetSideTablesFromDisk(rebuild);

    auto self = std::static_pointer_cast<ArchiveStore>(shared_from_this());
    auto root = std::make_shared<ArchiveFolderAsset>(std::weak_ptr<ArchiveStore>(self), nullptr, u"root",
                                                     FolderTypeRoot, "");
    auto rootArchive = OpenArchive(FolderRecord, 0);
    if (rootArchive && rootArchive->GetItemCount() > 0) {
        root->address = kRootFolderAddress;
        root->parentAddress = kRootFolderAddress;
    } else {
        rootArchive.reset();
        ArchiveItemAddress pushed;
        PushItem(pushed, root->GetDataStream(), {}, FolderRecord, ContentItem, kRootFolderAddress, 0);
        root->address = pushed;
        if (!(pushed == kRootFolderAddress)) {
            UserLog(logger,
                    "[Error] Failed to open backup archive because the root-folder is neither present, nor creatable.");
            storageLocation->SetStatus(StorageInaccessible);
        }
        folderState = 1;
    }
    {
        std::lock_guard<std::mutex> holdFolders(folderAssetsLock);
        folderAssets[kRootFolderAddress] = root;
    }
    SetRootFolder(root);
    return result;
}

int ArchiveStore::PrepareFolders(const FolderIdSet&, std::shared_ptr<DraveneCommon::IProgressPresenter>,
                                 std::shared_ptr<DraveneCommon::ICancelable>, std::shared_ptr<DraveneCommon::ILogger>)
{
    // The replay of the folder records onto the tree comes with the folder sync.
    return 0;
}

int ArchiveStore::AssignItemsToFolders()
{
    return 0;
}

std::shared_ptr<IAssetFolderMutable> ArchiveStore::GetDefaultFolderLocked()
{
    PrepareFolders({}, nullptr, nullptr, nullptr);
    std::lock_guard<std::recursive_mutex> hold(folderLock);
    return rootFolder;
}

int ArchiveStore::RetrieveAsset(const ArchiveItemAddress& address, std::shared_ptr<IAsset>& asset)
{
    asset.reset();
    auto item = GetItem(address);
    if (!item)
        return IsLocationAvailable(true) ? 2 : 4;
    asset = GetAssetFromItem(item);
    return asset ? 0 : 2;
}

std::shared_ptr<ArchiveFolderAsset> ArchiveStore::FindFolderAsset(const ArchiveItemAddress& address)
{
    std::lock_guard<std::mutex> hold(folderAssetsLock);
    auto found = folderAssets.find(address);
    return found == folderAssets.end() ? nullptr : found->second;
}

std::shared_ptr<ArchiveFolderAsset> ArchiveStore::KeepFolderAsset(const ArchiveItemAddress& address,
                                                                  std::shared_ptr<ArchiveFolderAsset> folder)
{
    std::lock_guard<std::mutex> hold(folderAssetsLock);
    // A folder built meanwhile on another thread wins: everybody shares one object per record.
    auto inserted = folderAssets.emplace(address, std::move(folder));
    return inserted.first->second;
}

// The map's lock is never held while a folder is built: building reads items (item and cache
// locks) and the parent folders.
std::shared_ptr<ArchiveFolderAsset> ArchiveStore::GetFolderAsset(const ArchiveItemAddress& address)
{
    if (auto found = FindFolderAsset(address))
        return found;
    if (address == kRootFolderAddress) {
        DV_LOG(LogError, "%s ERROR: ArchiveStore::GetFolderAsset - Called without root folder preparation.\n");
        auto root = std::dynamic_pointer_cast<ArchiveFolderAsset>(GetDefaultFolderLocked());
        if (!root)
            return nullptr;
        return KeepFolderAsset(address, root);
    }
    if (folderBuildDepth >= kMaxFolderDepth)
        return nullptr;
    auto item = GetItem(address);
    if (!item)
        return nullptr;
    ++folderBuildDepth;
    std::shared_ptr<ArchiveFolderAsset> folder;
    try {
        folder = std::make_shared<ArchiveFolderAsset>(std::static_pointer_cast<ArchiveStore>(shared_from_this()), item);
    } catch (...) {
        folder = nullptr;
    }
    --folderBuildDepth;
    return folder ? KeepFolderAsset(address, folder) : nullptr;
}

std::shared_ptr<ArchiveFolderAsset> ArchiveStore::GetFolderAssetForItem(const std::shared_ptr<ArchiveItem>& item)
{
    if (!item || item->GetEntry().Address.ItemType != FolderRecord)
        return nullptr;
    const ArchiveItemAddress address = item->GetEntry().Address;
    if (auto found = FindFolderAsset(address))
        return found;
    return KeepFolderAsset(
        address, std::make_shared<ArchiveFolderAsset>(std::static_pointer_cast<ArchiveStore>(shared_from_this()), item));
}

std::shared_ptr<IAsset> ArchiveStore::GetAssetFromItem(const std::shared_ptr<ArchiveItem>& item)
{
    if (!item)
        return nullptr;
    const IndexEntry& entry = item->GetEntry();
    try {
        if (!item->GetDataStream()) {
            DV_LOG(LogDiagnostic, "%s ArchiveStore::GetAssetFromItem - source item data unavailable for [%llu].\n",
                   static_cast<unsigned long long>(entry.CollectionID));
            return nullptr;
        }
        switch (entry.Address.ItemType) {
        case Email:
            return entry.Address.Kind == ContentItem ? MakeArchiveEmailAsset(item) : nullptr;
        case Contact:
            return entry.Address.Kind == ContentItem ? MakeArchiveContactAsset(item) : nullptr;
        case CalendarEvent:
            return entry.Address.Kind == ContentItem ? MakeArchiveCalenderAsset(item) : nullptr;
        default:
            DV_LOG(LogError,
                   "%s ERROR: ArchiveStore::GetAssetFromItem - Unknown asset type being constructed from ArchiveStore\n");
            return nullptr;
        }
    } catch (const std::exception& error) {
        DV_LOG(LogError, "%s ERROR: ArchiveStore::GetAssetFromItem - Exception while reading asset data for [%llu] : %s\n",
               static_cast<unsigned long long>(entry.CollectionID), error.what());
        return nullptr;
    }
}

}  // namespace DraveneMIMEEngineCommon
