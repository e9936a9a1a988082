#include "stores/localmail/EMLAssetFolder.h"

#include <cerrno>

#include "assets/mime/EMLEmailAsset.h"
#include "core/files/FileNameLimits.h"
#include "core/files/SafeFileNames.h"
#include "core/log/Logger.h"
#include "platform/HostPath.h"
#include "streams/FileData.h"
#include "streams/LockedData.h"
#include "streams/fs/DVPath.h"
#include "streams/fs/FileSystem.h"
#include "stores/localmail/EMLAssetFolderIterator.h"

namespace DraveneMIMEEngineCommon {

namespace {

// Windows refuses longer paths; the log says so when an export fails on one.
constexpr size_t kMaxWindowsPathBytes = 260;

std::u16string NumberText(uint64_t value)
{
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

// The name stem of the file an item is written to. An item read from a file carries that file's
// whole path as its source path: only the file's name, without its ".eml", names the copy, made
// safe like any other stem.
std::u16string NameStem(const std::shared_ptr<IAsset>& asset)
{
    std::u16string stem = asset->GetSourcePath();
    const size_t separator = stem.find_last_of(u"/\\");
    if (separator != std::u16string::npos) {
        stem.erase(0, separator + 1);
        if (LocalMailFiles::HasExtension(stem, u".eml"))
            stem.resize(stem.size() - 4);
    }
    // An empty stem (no subject, no date) stays empty: the name is then "_<n>.eml".
    if (!stem.empty())
        Utilities::SanitizeFileName(stem, u'_');
    return stem;
}

std::u16string NumberedName(std::u16string stem, uint64_t number)
{
    const std::u16string suffix = u"_" + NumberText(number) + u".eml";
    Utilities::FitStem(stem, suffix);
    return stem + suffix;
}

bool MakeEMLFolderDirectory(const std::u16string& path)
{
    if (LocalMailFiles::Exists(path))
        return LocalMailFiles::IsDirectory(path);
    const int made = DVFileSystem::CreateFolder(
        DVFileSystem::DVPath(std::make_shared<DVFileSystem::DVPathTraitsFile>(), path));
    return made == 1 || (made == 0 && LocalMailFiles::IsDirectory(path));
}

}  // namespace

EMLAssetFolder::EMLAssetFolder(const std::u16string& path, std::weak_ptr<IAssetStore> store,
                               std::weak_ptr<AssetFolderBase> parent, bool subclassFlag)
    : AssetFolderBase(u"", path, std::move(store), std::move(parent), subclassFlag)
{
    if (GetParentFolder())
        folderType = FolderTypeMail;
}

bool EMLAssetFolder::ShouldHandleThisFile(const std::u16string& path)
{
    return LocalMailFiles::HasExtension(LocalMailFiles::FileName(path), u".eml");
}

bool EMLAssetFolder::IsMessageFile(const LocalMailFiles::DirectoryEntry& entry)
{
    return entry.isRegularFile && entry.name.rfind(u"._", 0) != 0 && ShouldHandleThisFile(entry.path);
}

int EMLAssetFolder::RefreshProperties()
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    uint64_t count = 0;
    for (const auto& entry : LocalMailFiles::ListDirectory(path))
        if (IsMessageFile(entry))
            ++count;
    assetCount = count;
    return 0;
}

std::shared_ptr<IAssetIterator> EMLAssetFolder::GetAssetIterator(int kind, ProgressPtr progress, CancelPtr cancel,
                                                                 LoggerPtr logger)
{
    if (kind != AllAssets)
        return nullptr;
    auto self = std::dynamic_pointer_cast<EMLAssetFolder>(shared_from_this());
    return std::make_shared<EMLAssetFolderIterator>(std::move(progress), std::move(cancel), std::move(logger),
                                                    std::move(self));
}

int EMLAssetFolder::RetrieveAsset(const std::string& assetId, ProgressPtr, CancelPtr, LoggerPtr,
                                  std::shared_ptr<IAsset>* asset)
{
    const std::u16string file = DVPlatform::SystemNarrowToWide(assetId);
    if (!LocalMailFiles::IsInsideFolder(path, file) || !LocalMailFiles::IsRegularFile(file))
        return 2;
    auto item = std::make_shared<EMLEmailAsset>(file);
    if (item->ContentReadFailed())
        return 2;
    if (asset)
        *asset = std::move(item);
    return 0;
}

int EMLAssetFolder::DeleteAsset(const std::string& assetId, ProgressPtr, CancelPtr, LoggerPtr)
{
    const std::u16string file = DVPlatform::SystemNarrowToWide(assetId);
    if (!LocalMailFiles::IsInsideFolder(path, file) || !ShouldHandleThisFile(file))
        return 2;
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (!LocalMailFiles::Exists(file))
        return 3;
    if (!LocalMailFiles::IsRegularFile(file))
        return 2;
    LocalMailFiles::RemoveFile(file);
    if (LocalMailFiles::Exists(file))
        return 2;
    if (assetCount > 0)
        --assetCount;
    return 0;
}

int EMLAssetFolder::CreateAssetFolder(const std::u16string& requested, int folderType, const std::string& folderId,
                                      CancelPtr cancel, LoggerPtr logger,
                                      std::shared_ptr<IAssetFolderMutable>& created)
{
    // Names from other stores ("..", "a/b") never leave this directory.
    std::u16string name = requested;
    Utilities::SanitizeFileName(name, u'_');
    if (auto existing = FindSubFolderMutableByName(name)) {
        created = existing;
        return 0;
    }
    std::u16string childPath = LocalMailFiles::Join(path, name);
    if (!MakeEMLFolderDirectory(childPath)) {
        name = Utilities::MakeSafeFileName(name, 0);
        if (name.empty())
            name = u"_";
        if (auto existing = FindSubFolderMutableByName(name)) {
            created = existing;
            return 0;
        }
        childPath = LocalMailFiles::Join(path, name);
        if (!MakeEMLFolderDirectory(childPath))
            return 2;
    }
    auto self = std::static_pointer_cast<AssetFolderBase>(shared_from_this());
    auto child = std::make_shared<EMLAssetFolder>(childPath, GetStore(), self, false);
    AddSubFolder(child);
    created = child;
    AssetFolderBase::CreateAssetFolder(name, folderType, folderId, cancel, logger, created);
    return 0;
}

std::u16string EMLAssetFolder::MapFileName(const std::shared_ptr<IAsset>& asset)
{
    return NumberedName(NameStem(asset), GetAssetCount() + 1);
}

AssetCopyResult EMLAssetFolder::UpdateAsset(std::shared_ptr<IAsset> asset, ProgressPtr, CancelPtr cancel,
                                            LoggerPtr logger, const std::string&)
{
    if (!asset || asset->GetAssetType() != AssetTypeEmail) {
        if (logger && asset)
            logger->Log(u"[Error] Can not copy following item as it is not an email:\n" + asset->GetDisplayName(),
                        true, true);
        return AssetCopyResult(1, {});
    }
    auto email = std::dynamic_pointer_cast<IEmailAsset>(asset);
    if (!email)
        return AssetCopyResult(3, {});
    // The file is made anew: a name already taken moves on to the next number, so no existing
    // file is overwritten or left with the tail of its old content.
    const std::u16string stem = NameStem(asset);
    std::u16string filePath;
    int created = EEXIST;
    int written = 2;
    for (uint64_t n = GetAssetCount() + 1, tries = 0; created == EEXIST && tries < kMaxNameAttempts; ++n, ++tries) {
        filePath = LocalMailFiles::Join(path, NumberedName(stem, n));
        auto file = std::make_shared<DVFileData>(filePath, 2);
        {
            DVDataLock<DVFileData> hold(file);
            created = file->CreateNew_UnLocked();
        }
        if (created == 0)
            written = email->ConvertToEML(file, cancel, logger);  // the file closes when `file` goes
    }
    AssetCopyResult result(0, {});
    if (written == 0) {
        result.newAssetId = DVPlatform::WideToSystemNarrow(filePath);
        std::lock_guard<std::recursive_mutex> hold(lock);
        ++assetCount;
        return result;
    }
    if (created == 0)
        LocalMailFiles::RemoveFile(filePath);  // a failed conversion leaves no partial file
    result.status = written == 4 ? 6 : 3;
    if (result.status == 3 && logger && DVPlatform::WideToSystemNarrow(filePath).size() > kMaxWindowsPathBytes)
        logger->Log(u"[Error] File path exceeded maximum lenght supported on Windows: " +
                        DVPlatform::ToUserPath(filePath),
                    true, true);
    return result;
}

}  // namespace DraveneMIMEEngineCommon
