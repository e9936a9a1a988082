// Opening and closing an archive store, its folder objects, and assets made from its items.
#include <sqlite3.h>

#include "assets/ItemReport.h"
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
    EndPushGroup();
    ClearArchiveCache();
    {
        std::lock_guard<std::mutex> holdFolders(folderAssetsLock);
        folderAssets.clear();
    }
    AssetStoreBase::CloseStore(progress, cancel);
    return 0;
}

int ArchiveStore::PrepareFolders(const FolderIdSet&, std::shared_ptr<DraveneCommon::IProgressPresenter>,
                                 std::shared_ptr<DraveneCommon::ICancelable>, std::shared_ptr<DraveneCommon::ILogger>)
{
    PrepareFolders(FolderUpdateCallback());
    return 0;
}

std::shared_ptr<IAssetFolderMutable> ArchiveStore::GetDefaultFolderLocked()
{
    PrepareFolders({}, nullptr, nullptr, nullptr);
    std::lock_guard<std::recursive_mutex> hold(folderLock);
    return rootFolder;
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
    if (replayingThread.load() == std::this_thread::get_id())
        return nullptr;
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
        NoteItemReadFailure(error.what());
        return nullptr;
    }
}

}  // namespace DraveneMIMEEngineCommon
