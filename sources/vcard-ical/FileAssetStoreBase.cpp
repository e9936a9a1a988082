#include "sources/vcard-ical/FileAssetStoreBase.h"

#include "assets/StorageLocation.h"
#include "core/log/GlobalLog.h"
#include "core/threads/ICancelable.h"
#include "core/threads/IProgressPresenter.h"
#include "platform/HostPath.h"
#include "sources/vcard-ical/CardFolderFiles.h"
#include "streams/fs/DVPath.h"
#include "streams/fs/FileSystem.h"

namespace DraveneMIMEEngineCommon {

namespace {

void MakeLocalFolderTree(const std::u16string& path)
{
    DVFileSystem::CreateFolderTree(DVFileSystem::DVPath(std::make_shared<DVFileSystem::DVPathTraitsFile>(), path));
}

}  // namespace

FileAssetStoreBase::FileAssetStoreBase(const std::u16string& storePath, const std::u16string& defaultFolderPath,
                                       const std::u16string& displayName, int storeType,
                                       const std::u16string& databasePath)
    : AssetStoreBase(storePath, displayName, storeType, databasePath), defaultFolderPath(defaultFolderPath)
{
}

std::u16string FileAssetStoreBase::GetDefaultFolderPath()
{
    std::lock_guard<std::recursive_mutex> hold(storeLock);
    return defaultFolderPath;
}

void FileAssetStoreBase::CreateStoreDirectory()
{
    MakeLocalFolderTree(storePath);
}

int FileAssetStoreBase::OpenWithTree(bool create, const std::function<int()>& buildTree)
{
    std::lock_guard<std::recursive_mutex> hold(storeLock);
    if (isOpen)
        return 0;
    try {
        if (create)
            CreateStoreDirectory();
        const int built = buildTree();
        if (built != 0)
            return built;
        isOpen = true;
        PostStoreOpenNotification();
        return 0;
    } catch (...) {
        return 2;
    }
}

int FileAssetStoreBase::BuildFolderTree(const std::shared_ptr<DraveneCommon::IProgressPresenter>& progress,
                                        const std::shared_ptr<DraveneCommon::ICancelable>& cancel,
                                        bool keepRootOnFailure)
{
    auto root = MakeFolder(storePath, std::weak_ptr<AssetFolderBase>(), true);
    const int refreshed = root->RefreshProperties();
    if (refreshed != 0)
        return refreshed;
    const int scanned = AddChildFolders(storePath, root, progress, cancel);
    if (scanned == 0 || keepRootOnFailure)
        SetRootFolder(root);
    return scanned;
}

int FileAssetStoreBase::AddChildFolders(const std::u16string& directory,
                                        const std::shared_ptr<FileAssetFolderBase>& parent,
                                        const std::shared_ptr<DraveneCommon::IProgressPresenter>& progress,
                                        const std::shared_ptr<DraveneCommon::ICancelable>& cancel, int depth)
{
    if (progress)
        progress->SetDetailText(directory);
    if (depth >= FileAssetFolderBase::kMaxFolderDepth) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: FileAssetStoreBase::AddChildFolders - Folders too deep below: %s\n",
               DVPlatform::ToHostPath(directory).c_str());
        return 0;
    }
    // An unreadable directory lists nothing; the level above goes on with its next entry.
    for (const auto& entry : CardFolderFiles::ListDirectory(directory)) {
        if (cancel && cancel->IsCancelled())
            return 1;
        if (!entry.isDirectory || entry.isLink)
            continue;
        auto folder = MakeFolder(entry.path, parent, false);
        int result = folder->RefreshProperties();
        if (result != 0)
            return result;
        result = AddChildFolders(entry.path, folder, progress, cancel, depth + 1);
        if (result != 0)
            return result;
        if (folder->GetAssetCount() > 0 || folder->GetSubFolderCount() > 0)
            parent->AddSubFolder(folder);
    }
    return 0;
}

int FileAssetStoreBase::GetDefaultFolderMutable(int assetType, bool create, std::shared_ptr<DraveneCommon::ICancelable>,
                                                std::shared_ptr<DraveneCommon::ILogger>,
                                                std::shared_ptr<IAssetFolderMutable>& folder)
{
    std::lock_guard<std::recursive_mutex> hold(folderLock);
    // The default folder hangs below the root: without one (not opened, or the scan was
    // cancelled) nothing is made.
    auto root = std::dynamic_pointer_cast<AssetFolderBase>(rootFolder);
    if (!defaultFolder && root && IsStoreKind(assetType)) {
        if (create)
            MakeLocalFolderTree(defaultFolderPath);
        if (create || CardFolderFiles::Exists(defaultFolderPath)) {
            defaultFolder = MakeFolder(defaultFolderPath, std::weak_ptr<AssetFolderBase>(), true);
            defaultFolder->RefreshProperties();
            root->AddSubFolder(defaultFolder);
        }
    }
    folder = defaultFolder;
    return folder ? 0 : 2;
}

int FileAssetStoreBase::RelocateStore(const LocationList& locations)
{
    std::lock_guard<std::recursive_mutex> hold(storeLock);
    if (isOpen || locations.empty())
        return 2;
    auto first = std::dynamic_pointer_cast<StorageLocation>(locations.front());
    std::shared_ptr<StorageLocation> second = first;
    if (locations.size() >= 2)
        second = std::dynamic_pointer_cast<StorageLocation>(*std::next(locations.begin()));
    // A second entry that is no storage location changes nothing either.
    if (!first || !second)
        return 2;
    storePath = first->GetPath().path;
    defaultFolderPath = second->GetPath().path;
    return 0;
}

}  // namespace DraveneMIMEEngineCommon
