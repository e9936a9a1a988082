/*
 * Opens a directory tree of iCalendar files as a calendar or tasks store. OpenStore runs the base
 * opening, then PrepareFolders, and sets isOpen only when both answer 0. The constructor's
 * single-file and tasks choices reach the folders through MakeFolder, and the tasks choice also
 * widens the item kinds the store accepts.
 */
#include "sources/vcard-ical/ICSAssetStore.h"

#include "core/threads/IProgressPresenter.h"
#include "sources/vcard-ical/ICSAssetFolder.h"

namespace DraveneMIMEEngineCommon {

ICSAssetStore::ICSAssetStore(const std::u16string& storePath, const std::u16string& defaultFolderPath,
                             const std::u16string& displayName, bool singleFile, const std::u16string& databasePath,
                             bool tasks)
    : FileAssetStoreBase(storePath, defaultFolderPath, displayName.empty() ? u"ICS Store" : displayName, 12,
                         databasePath),
      singleFile_(singleFile), tasks_(tasks)
{
}

int ICSAssetStore::OpenStore(const FolderIdSet& folderIds, std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                             std::shared_ptr<DraveneCommon::ICancelable> cancel,
                             std::shared_ptr<DraveneCommon::ILogger> logger, bool create, bool prompt, StoreKey key,
                             std::shared_ptr<RSAEncryption> rsa)
{
    // Held for the whole opening, so a second thread waits here, then finds isOpen set and answers
    // 0 without another scan. The mutex is recursive, so calls below may lock it again on this
    // thread.
    std::lock_guard<std::recursive_mutex> hold(storeLock);
    if (isOpen)
        return 0;
    try {
        const int opened = AssetStoreBase::OpenStore(folderIds, progress, cancel, logger, create, prompt, key, rsa);
        if (opened != 0)
            return opened;
        if (create)
            CreateStoreDirectory();
        if (progress)
            progress->SetStatusText(storePath);
        const int prepared = PrepareFolders(FolderIdSet(folderIds), progress, cancel, logger);
        // A cancelled scan answers 1 with a root already handed over; clearing it keeps a store
        // that is not open from showing a partial tree. isOpen stays false, so a later call starts
        // again.
        if (prepared != 0) {
            SetRootFolder(nullptr);
            return prepared;
        }
        // Set before the notification, so a receiver that looks at the store finds it open.
        isOpen = true;
        PostStoreOpenNotification();
        return 0;
    } catch (...) {
        SetRootFolder(nullptr);
        return 2;
    }
}

int ICSAssetStore::PrepareFolders(const FolderIdSet&, std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                                  std::shared_ptr<DraveneCommon::ICancelable> cancel,
                                  std::shared_ptr<DraveneCommon::ILogger>)
{
    return BuildFolderTree(progress, cancel, true);
}

bool ICSAssetStore::SupportsContentType(int folderType)
{
    return folderType == FolderTypeCalendar;
}

std::shared_ptr<FileAssetFolderBase> ICSAssetStore::MakeFolder(const std::u16string& path,
                                                               std::weak_ptr<AssetFolderBase> parent, bool topLevel)
{
    // weak_from_this gives an empty pointer unless a shared_ptr owns the store.
    return std::make_shared<ICSAssetFolder>(path, weak_from_this(), std::move(parent), topLevel, singleFile_, tasks_);
}

bool ICSAssetStore::IsStoreKind(int assetType)
{
    return assetType == AssetTypeCalendarEvent || (tasks_ && assetType == AssetTypeTask);
}

}  // namespace DraveneMIMEEngineCommon
