#include "sources/vcard-ical/FileAssetFolderBase.h"

#include <cctype>

#include "assets/cards/CardFileText.h"
#include "core/log/Logger.h"
#include "sources/vcard-ical/CardFolderFiles.h"
#include "streams/fs/DVPath.h"
#include "streams/fs/FileSystem.h"

namespace DraveneMIMEEngineCommon {

FileAssetFolderBase::FileAssetFolderBase(const std::u16string& path, std::weak_ptr<IAssetStore> store,
                                         std::weak_ptr<AssetFolderBase> parent, bool topLevel,
                                         const std::u16string& name, std::u16string extension, int initialType,
                                         int itemFolderType)
    : AssetFolderBase(name.empty() ? FileNameOfPath(path) : name, path, std::move(store),
                      std::move(parent), topLevel),
      extension_(std::move(extension)), itemFolderType_(itemFolderType)
{
    folderType = initialType;
}

bool FileAssetFolderBase::ShouldHandleThisFile(const std::u16string& path)
{
    const std::u16string name = FileNameOfPath(path);
    if (name == u"." || name == u"..")
        return false;
    const size_t dot = name.rfind(u'.');
    if (dot == std::u16string::npos || name.size() - dot != extension_.size())
        return false;
    for (size_t i = 0; i < extension_.size(); ++i) {
        const char16_t a = name[dot + i];
        const char16_t b = extension_[i];
        const auto upper = [](char16_t c) {
            return c < 0x80 ? static_cast<char16_t>(std::toupper(static_cast<unsigned char>(c))) : c;
        };
        if (upper(a) != upper(b))
            return false;
    }
    return true;
}

bool FileAssetFolderBase::IsItemFile(const std::u16string& path)
{
    const std::u16string name = FileNameOfPath(path);
    return !name.empty() && name.front() != u'.' && ShouldHandleThisFile(path) &&
           CardFolderFiles::IsRegularFile(path);
}

int FileAssetFolderBase::RefreshProperties()
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    uint64_t count = 0;
    for (const auto& entry : CardFolderFiles::ListDirectory(path))
        if (!entry.isDirectory && IsItemFile(entry.path))
            ++count;
    assetCount = count;
    if (count > 0)
        MarkHoldsItems();
    return 0;
}

std::shared_ptr<IAssetIterator> FileAssetFolderBase::GetAssetIterator(int kind, ProgressPtr progress, CancelPtr cancel,
                                                                      LoggerPtr logger)
{
    if (kind != AllAssets)
        return nullptr;
    return MakeIterator(std::move(progress), std::move(cancel), std::move(logger));
}

bool FileAssetFolderBase::RefuseKind(const std::shared_ptr<IAsset>& asset, bool accepted,
                                     const std::u16string& message, const LoggerPtr& logger)
{
    if (!asset || accepted)
        return false;
    if (logger)
        logger->Log(message + asset->GetDisplayName(), true, true);
    return true;
}

int FileAssetFolderBase::CreateAssetFolder(const std::u16string& name, int folderType, const std::string& folderId,
                                           CancelPtr cancel, LoggerPtr logger,
                                           std::shared_ptr<IAssetFolderMutable>& created)
{
    if (auto existing = FindSubFolderMutableByName(name)) {
        created = existing;
        return 0;
    }
    // "..", "/etc/x" or "a\b" from another store's folder name never leave this directory.
    const std::u16string childPath = CardFolderFiles::Join(path, CardFolderFiles::SafeFileName(name, u""));
    if (!CardFolderFiles::Exists(childPath))
        DVFileSystem::CreateFolder(DVFileSystem::DVPath(std::make_shared<DVFileSystem::DVPathTraitsFile>(), childPath));
    auto child = MakeSubFolder(childPath, name);
    child->RefreshProperties();
    AddSubFolder(child);
    created = child;
    AssetFolderBase::CreateAssetFolder(name, folderType, folderId, cancel, logger, created);
    return 0;
}

std::u16string FileAssetFolderBase::SingleFilePath(std::u16string_view extension)
{
    return CardFolderFiles::Join(path, CardFolderFiles::SafeFileName(FileNameOfPath(path), extension));
}

void FileAssetFolderBase::CountWrittenItem()
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    ++assetCount;
}

void FileAssetFolderBase::MarkHoldsItems()
{
    auto holdTree = LockTree();
    folderType = itemFolderType_;
}

}  // namespace DraveneMIMEEngineCommon
