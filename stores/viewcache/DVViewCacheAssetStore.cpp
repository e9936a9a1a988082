#include "stores/viewcache/DVViewCacheAssetStore.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <exception>
#include <filesystem>

#include "core/log/GlobalLog.h"
#include "core/sqlite/SQLiteExec.h"
#include "core/threads/ICancelable.h"
#include "core/threads/IProgressPresenter.h"
#include "core/types/StoreType.h"
#include "platform/LocalFileOps.h"
#include "stores/viewcache/DVViewCacheAssetFolder.h"
#include "stores/viewcache/DVViewCacheIterators.h"
#include "stores/viewcache/ViewCacheSchema.h"

namespace DraveneMIMEEngineCommon {

using namespace DraveneCommon;

namespace {

std::u16string ViewCacheDisplayName(const std::u16string& name)
{
    return name.empty() ? u"Dravene Bacup Metadata Store" : name;
}

}  // namespace

DVViewCacheAssetStore::DVViewCacheAssetStore(const std::u16string& cachePath, const std::u16string& displayName,
                                             const std::u16string&, const std::u16string& statePath)
    : AssetStoreBase(cachePath, ViewCacheDisplayName(displayName), StoreTypeViewCache, statePath)
{
}

// CloseStore closes the connection; one opened only to look at the version (an opening refused
// for an upgrade) would otherwise stay open with its file handle and locks.
DVViewCacheAssetStore::~DVViewCacheAssetStore()
{
    CloseCacheDatabase();
}

int DVViewCacheAssetStore::OpenStore(const FolderIdSet& folderIds, std::shared_ptr<IProgressPresenter> progress,
                                     std::shared_ptr<ICancelable> cancel, std::shared_ptr<ILogger> logger, bool create,
                                     bool prompt, StoreKey key, std::shared_ptr<RSAEncryption> rsa)
{
    std::lock_guard<std::recursive_timed_mutex> hold(viewCacheLock);
    std::lock_guard<std::recursive_mutex> holdStore(storeLock);
    std::lock_guard<std::recursive_mutex> holdMeta(metaZipLock);
    const std::string path = CachePathUTF8();
    try {
        if (isOpen)
            return 0;
        const int opened = AssetStoreBase::OpenStore(folderIds, progress, cancel, logger, create, prompt, key, rsa);
        if (opened != 0) {
            DV_LOG(LogError, "%s ERROR: AssetStoreBase::OpenStore failed on viewcache store [%s]\n", path.c_str());
            return opened;
        }
        storeKey = key;
        std::error_code error;
        if (!create && (path.empty() || !std::filesystem::exists(path, error))) {
            DV_LOG(LogError, "%s ERROR: Unable to locate view cache db at path %s\n", path.c_str());
            return 2;
        }
        if (progress)
            progress->SetStatusText(storePath);
        OpenCacheDatabase();
        if (!cacheDatabase)
            return 2;
        sqlite3_busy_handler(cacheDatabase, ViewCacheRetryForever, nullptr);
        // Decrypted attachments of an earlier run that ended without CloseStore go now.
        if (!ResetAttachmentCache())
            DV_LOG(LogError, "%s ERROR: Unable to prepare the attachment cache beside %s\n", path.c_str());
        const int prepared = PrepareFolders(folderIds, progress, cancel, logger);
        if (prepared != 0) {
            DV_LOG(LogError, "%s ERROR: Unable to prepare folders for viewcache store [%s]\n", path.c_str());
            return prepared;
        }
        if (cancel && cancel->IsCancelled()) {
            CloseCacheDatabase();
            SetRootFolder(nullptr);
            return 1;
        }
        try {
            // The journal continues in the zip it was writing, or in a new one after the reconcile.
            if (metaZipNumber >= 0)
                OpenCurrentMetaZip();
            else
                ReconcileMetaZip();
        } catch (...) {
            CloseCurrentMetaZip();
            CloseCacheDatabase();
            SetRootFolder(nullptr);
            throw;
        }
        isOpen = true;
        PostStoreOpenNotification();
        return 0;
    } catch (const std::exception& exception) {
        DV_LOG(LogError, "%s ERROR: Exception occurrecd while opening viewcache store [%s]\n", path.c_str());
        DV_LOG(LogError, "%s ERROR: Exception - %s\n", exception.what());
    } catch (...) {
        DV_LOG(LogError, "%s ERROR: Unexpected exception while opening viewcache store [%s]\n", path.c_str());
    }
    return 2;
}

int DVViewCacheAssetStore::CloseStore(std::shared_ptr<IProgressPresenter> progress, std::shared_ptr<ICancelable> cancel)
{
    NotifyStoreClosing(progress, cancel);
    std::lock_guard<std::recursive_timed_mutex> hold(viewCacheLock);
    std::lock_guard<std::recursive_mutex> holdStore(storeLock);
    if (!isOpen)
        return 0;
    closeRequested = true;
    {
        std::lock_guard<std::recursive_mutex> holdMeta(metaZipLock);
        CloseCurrentMetaZip();
        WriteFoldersXml();
    }
    CloseCacheDatabase();
    RemoveAttachmentCache();
    return AssetStoreBase::CloseStore(progress, cancel);
}

std::string DVViewCacheAssetStore::GetAttachmentCachePath() const
{
    const std::string path = CachePathUTF8();
    if (path.empty())
        return {};
    return (std::filesystem::path(path).parent_path() / "Attachment Cache").string();
}

void DVViewCacheAssetStore::RemoveAttachmentCache()
{
    const std::string folder = GetAttachmentCachePath();
    if (folder.empty())
        return;
    // remove_all does not follow a link planted in the folder's place; errors are ignored.
    std::error_code error;
    std::filesystem::remove_all(folder, error);
}

bool DVViewCacheAssetStore::ResetAttachmentCache()
{
    const std::string folder = GetAttachmentCachePath();
    if (folder.empty())
        return false;
    RemoveAttachmentCache();
    std::error_code error;
    // Made in one step with mode 0700: nobody sees it with wider rights, and a name taken
    // meanwhile makes the creation fail rather than be adopted.
    if (!DVPlatform::CreatePrivateFolder(folder, error))
        return false;
    struct stat status {};
    return ::lstat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() &&
           (status.st_mode & 077) == 0;
}

std::shared_ptr<IAssetIterator> DVViewCacheAssetStore::GetAllAssetIterator()
{
    auto self = std::static_pointer_cast<DVViewCacheAssetStore>(shared_from_this());
    return std::make_shared<DVViewCacheAssetStoreLocal::DVViewCacheStoreAssetIterator>(self);
}

int DVViewCacheAssetStore::GetDefaultFolderMutable(int assetType, bool, std::shared_ptr<ICancelable>,
                                                   std::shared_ptr<ILogger>, std::shared_ptr<IAssetFolderMutable>& folder)
{
    std::lock_guard<std::recursive_mutex> hold(folderLock);
    if (assetType != 2) {
        folder.reset();
        return 2;
    }
    folder = rootFolder;
    return 0;
}

void DVViewCacheAssetStore::LoadFolderTree(const std::shared_ptr<IAssetFolder>& folder,
                                           const std::shared_ptr<ICancelable>& cancel)
{
    for (const auto& child : folder->GetSubFolders()) {
        if (cancel && cancel->IsCancelled())
            return;
        LoadFolderTree(child, cancel);
    }
}

int DVViewCacheAssetStore::PrepareFolders(const FolderIdSet&, std::shared_ptr<IProgressPresenter>,
                                          std::shared_ptr<ICancelable> cancel, std::shared_ptr<ILogger>)
{
    int64_t rootRows = 0;
    sqlite3_exec(cacheDatabase, "SELECT COUNT(*) FROM `FoldersV1` WHERE ROWID=1;", SQLiteExecReadInt64, &rootRows,
                 nullptr);
    if (rootRows == 0)
        sqlite3_exec(cacheDatabase, "INSERT INTO `FoldersV1` VALUES(NULL, 'Store Root', NULL, 0, 9, 0, 0, 0, 0);",
                     nullptr, nullptr, nullptr);
    auto self = std::static_pointer_cast<IAssetStore>(
        std::static_pointer_cast<DVViewCacheAssetStore>(shared_from_this()));
    auto root = std::make_shared<DVViewCacheAssetFolderMutable>(cacheDatabase, self, std::weak_ptr<AssetFolderBase>(),
                                                                true, 1);
    const int refreshed = root->RefreshProperties();
    if (refreshed != 0)
        return refreshed;
    LoadFolderTree(root, cancel);
    SetRootFolder(root);
    return 0;
}

}  // namespace DraveneMIMEEngineCommon
