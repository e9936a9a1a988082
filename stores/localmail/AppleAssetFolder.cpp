#include "stores/localmail/AppleAssetFolder.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "assets/mime/LocalFileSeam.h"
#include "platform/HostPath.h"
#include "stores/localmail/AppleMailAssetFolderV1Iterator.h"
#include "stores/localmail/AppleMailStoreHelper.h"
#include "stores/localmail/EMLXEmailAsset.h"

namespace DraveneMIMEEngineCommon {

AppleAssetFolder::AppleAssetFolder(const std::u16string& name, const std::u16string& path,
                                   std::weak_ptr<IAssetStore> store, std::weak_ptr<AssetFolderBase> parent)
    : AssetFolderBase(name, path, std::move(store), std::move(parent), false)
{
}

std::shared_ptr<IAssetIterator> AppleAssetFolder::GetAssetIterator(int, ProgressPtr, CancelPtr, LoggerPtr)
{
    return nullptr;
}

std::u16string AppleAssetFolder::MapFileName(const std::shared_ptr<IAsset>&)
{
    throw std::runtime_error("AppleAssetFolder::MapFileName : Not implemented.");
}

bool AppleAssetFolder::ShouldHandleThisFile(const std::u16string& path)
{
    return LocalMailFiles::HasExtension(LocalMailFiles::FileName(path), u".emlx");
}

bool AppleAssetFolder::IsMessageEntry(const LocalMailFiles::DirectoryEntry& entry)
{
    return !entry.isDirectory && entry.name.rfind(u"._", 0) != 0 && ShouldHandleThisFile(entry.path);
}

AppleMailAssetFolderV1::AppleMailAssetFolderV1(const std::u16string& name, const std::u16string& path,
                                               std::weak_ptr<IAssetStore> store,
                                               std::weak_ptr<AssetFolderBase> parent)
    : AppleAssetFolder(name, path, std::move(store), std::move(parent))
{
    folderType = FolderTypeMail;
    messageDirectories.push_back(LocalMailFiles::Join(path, u"Messages"));
}

int AppleMailAssetFolderV1::CountMessages()
{
    uint64_t count = 0;
    for (const auto& directory : messageDirectories)
        for (const auto& entry : LocalMailFiles::ListDirectory(directory))
            if (IsMessageEntry(entry))
                ++count;
    std::atomic_ref<uint64_t>(assetCount).store(count);
    return 0;
}

int AppleMailAssetFolderV1::RefreshProperties()
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    return CountMessages();
}

std::vector<std::u16string> AppleMailAssetFolderV1::GetMessageDirectories()
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    return messageDirectories;
}

void AppleMailAssetFolderV1::SetMessageDirectories(std::vector<std::u16string> directories)
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    messageDirectories = std::move(directories);
}

std::shared_ptr<IAssetIterator> AppleMailAssetFolderV1::GetAssetIterator(int kind, ProgressPtr progress,
                                                                         CancelPtr cancel, LoggerPtr logger)
{
    if (kind != AllAssets)
        return nullptr;
    auto self = std::dynamic_pointer_cast<AppleMailAssetFolderV1>(shared_from_this());
    return std::make_shared<AppleMailAssetFolderV1Iterator>(std::move(progress), std::move(cancel), std::move(logger),
                                                            std::move(self));
}

int AppleMailAssetFolderV1::RetrieveAssetByPath(const std::string& pathText, std::shared_ptr<void>,
                                                std::shared_ptr<void>, std::shared_ptr<IAsset>& asset)
{
    const std::u16string wanted = DVPlatform::SystemNarrowToWide(pathText);
    if (!LocalMailFiles::IsInsideFolder(path, wanted) || !LocalMailFiles::Exists(wanted))
        return 2;
    asset = std::make_shared<EMLXEmailAsset>(wanted);
    return 0;
}

int AppleMailAssetFolderV2::RefreshProperties()
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    messageDirectories.clear();
    std::error_code error;
    std::filesystem::directory_iterator it(LocalFiles::HostPath(path), error);
    if (error)
        throw std::filesystem::filesystem_error("AppleMailAssetFolderV2::RefreshProperties", error);
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error)
            throw std::filesystem::filesystem_error("AppleMailAssetFolderV2::RefreshProperties", error);
        const auto entry = LocalMailFiles::MakeEntry(path, *it);
        if (entry.isDirectory && !entry.isLink && AppleMailStoreHelper::IsUUIDShaped(entry.name)) {
            CollectMessageDirectories(entry.path, messageDirectories);
            break;
        }
    }
    return CountMessages();
}

void AppleMailAssetFolderV2::CollectMessageDirectories(const std::u16string& directory,
                                                       std::vector<std::u16string>& list, int depth)
{
    if (depth > AppleMailStoreHelper::kMaxWalkDepth || !LocalMailFiles::IsDirectory(directory))
        return;
    const std::u16string name = LocalMailFiles::FileName(directory);
    if (AppleMailStoreHelper::SameName(name, u"Attachments"))
        return;
    if (AppleMailStoreHelper::SameName(name, u"Messages")) {
        list.push_back(directory);
        return;
    }
    for (const auto& entry : LocalMailFiles::ListDirectory(directory))
        if (entry.isDirectory && !entry.isLink)
            CollectMessageDirectories(entry.path, list, depth + 1);
}

}  // namespace DraveneMIMEEngineCommon
