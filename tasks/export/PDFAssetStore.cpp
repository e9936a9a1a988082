#include "tasks/export/PDFAssetStore.h"

#include <mutex>

#include "core/files/PDFFormatConversionCenter.h"
#include "core/files/SafeFileNames.h"
#include "core/log/Logger.h"
#include "core/text/StringConversions.h"
#include "core/threads/ICancelable.h"
#include "core/threads/IProgressPresenter.h"
#include "sources/vcard-ical/CardFolderFiles.h"
#include "streams/fs/DVPath.h"
#include "streams/fs/FileSystem.h"
#include "streams/fs/PathText.h"

namespace DraveneMIMEEngineCommon {

namespace {

DVFileSystem::DVPath PdfLocalPath(const std::u16string& path)
{
    return DVFileSystem::DVPath(std::make_shared<DVFileSystem::DVPathTraitsFile>(), path);
}

// True when `child` is a direct element below `parent` (a folder name from a backed-up store
// must never lead elsewhere).
bool IsDirectChild(const std::u16string& parent, const std::u16string& child)
{
    const auto elements = DVFileSystem::PathText::Elements(child);
    if (elements.empty() || elements.back() == u"." || elements.back() == u"..")
        return false;
    const std::u16string expected = DVFileSystem::PathText::Parent(CardFolderFiles::Join(parent, u"x"));
    return DVFileSystem::PathText::Compare(DVFileSystem::PathText::Parent(child), expected) == 0;
}

}  // namespace

PDFAssetStore::PDFAssetStore(const std::u16string& storePath, const std::u16string& displayName,
                             const std::u16string& databasePath)
    : AssetStoreBase(storePath, displayName.empty() ? u"PDF Store" : displayName, 36, databasePath)
{
}

int PDFAssetStore::OpenStore(const FolderIdSet& folderIds, std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                             std::shared_ptr<DraveneCommon::ICancelable> cancel,
                             std::shared_ptr<DraveneCommon::ILogger> logger, bool create, bool, StoreKey key,
                             std::shared_ptr<RSAEncryption> rsa)
{
    std::lock_guard<std::recursive_mutex> hold(storeLock);
    if (isOpen)
        return 0;
    if (const int base = AssetStoreBase::OpenStore(folderIds, progress, cancel, logger, create, true, key, rsa); base != 0)
        return base;
    if (create)
        DVFileSystem::CreateFolderTree(PdfLocalPath(storePath));
    if (progress)
        progress->SetStatusText(storePath);
    auto root = std::make_shared<PDFAssetFolder>(storePath, std::static_pointer_cast<IAssetStore>(shared_from_this()),
                                                 std::weak_ptr<AssetFolderBase>(), true);
    if (const int refreshed = root->RefreshProperties(); refreshed != 0)
        return refreshed;
    SetRootFolder(root);
    if (cancel && cancel->IsCancelled()) {
        SetRootFolder(nullptr);
        return 1;
    }
    isOpen = true;
    PostStoreOpenNotification();
    return 0;
}

int PDFAssetStore::GetDefaultFolderMutable(int assetType, bool, std::shared_ptr<DraveneCommon::ICancelable>,
                                           std::shared_ptr<DraveneCommon::ILogger>,
                                           std::shared_ptr<IAssetFolderMutable>& folder)
{
    std::lock_guard<std::recursive_mutex> hold(storeLock);
    if (assetType == AssetTypeEmail && rootFolder) {
        folder = rootFolder;
        return 0;
    }
    folder.reset();
    return 2;
}

PDFAssetFolder::PDFAssetFolder(const std::u16string& directory, std::weak_ptr<IAssetStore> store,
                               std::weak_ptr<AssetFolderBase> parent, bool flag)
    : AssetFolderBase(u"", directory, std::move(store), std::move(parent), flag)
{
    folderType = FolderTypeFolder;
}

int PDFAssetFolder::CreateAssetFolder(const std::u16string& name, int folderType, const std::string& folderId,
                                      CancelPtr cancel, LoggerPtr logger,
                                      std::shared_ptr<IAssetFolderMutable>& created)
{
    created.reset();
    std::u16string safeName = name;
    Utilities::SanitizeFileName(safeName, u'_');
    if (auto existing = FindSubFolderMutableByName(safeName)) {
        created = existing;
        return 0;
    }
    std::u16string directory = CardFolderFiles::Join(path, safeName);
    bool made = IsDirectChild(path, directory) &&
                (CardFolderFiles::Exists(directory) || DVFileSystem::CreateFolder(PdfLocalPath(directory)) == 1);
    if (!made) {
        // Retried once under the transliterated ASCII name.
        safeName = Utilities::MakeSafeFileName(safeName, 0);
        Utilities::SanitizeFileName(safeName, u'_');
        if (auto existing = FindSubFolderMutableByName(safeName)) {
            created = existing;
            return 0;
        }
        directory = CardFolderFiles::Join(path, safeName);
        made = IsDirectChild(path, directory) &&
               (CardFolderFiles::Exists(directory) || DVFileSystem::CreateFolder(PdfLocalPath(directory)) == 1);
        if (!made)
            return 2;
    }
    auto child = std::make_shared<PDFAssetFolder>(directory, GetStore(),
                                                  std::static_pointer_cast<AssetFolderBase>(shared_from_this()), false);
    created = child;
    AddSubFolder(child);
    AssetFolderBase::CreateAssetFolder(name, folderType, folderId, cancel, logger, created);
    return 0;
}

bool PDFAssetFolder::AddAsset(std::shared_ptr<IAsset> asset, ProgressPtr progress, CancelPtr cancel, LoggerPtr logger)
{
    return AssetFolderBase::AddAsset(std::move(asset), std::move(progress), std::move(cancel), std::move(logger));
}

std::u16string PDFAssetFolder::MapFileName(std::shared_ptr<IAsset> asset)
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    const std::u16string stem = asset ? asset->GetSourcePath() : std::u16string();
    for (;;) {
        std::u16string suffix(1, u'_');
        suffix.append(CardFolderFiles::Decimal(lastNumber_ + 1)).append(u".pdf");
        const std::u16string name = CardFolderFiles::SafeFileName(stem, suffix);
        ++lastNumber_;
        if (!CardFolderFiles::Exists(CardFolderFiles::Join(path, name)))
            return name;
    }
}

bool PDFAssetFolder::ShouldHandleThisFile(const std::u16string& fileName)
{
    if (fileName.size() < 4)
        return false;
    std::u16string extension = fileName.substr(fileName.size() - 4);
    for (auto& c : extension)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    return extension == u".pdf";
}

AssetCopyResult PDFAssetFolder::UpdateAsset(std::shared_ptr<IAsset> asset, ProgressPtr, CancelPtr cancel,
                                            LoggerPtr logger, const std::string&)
{
    if (!asset || asset->GetAssetType() != AssetTypeEmail) {
        if (logger)
            logger->Log(u"[Error] Can not copy following item as it is not an email:\n" +
                            (asset ? asset->GetDisplayName() : std::u16string()),
                        true, true);
        return AssetCopyResult(1, {});
    }
    // An item that claims to be mail but offers no mail content has nothing to convert: not
    // written, so it must not count as exported.
    if (!std::dynamic_pointer_cast<IEmailAsset>(asset))
        return AssetCopyResult(3, {});
    AssetCopyResult result(0, {});
    const std::u16string file = CardFolderFiles::Join(path, MapFileName(asset));
    result.newAssetId = DraveneStringUtilities::WideToUTF8(file);
    const auto converter = PDFFormatConversionCenter::Instance()->GetDefaultConverter();
    if (!converter)
        result.status = 3;
    else
        result.status = converter->ConvertAssetToPDF(asset, result.newAssetId, shared_from_this(), cancel, logger) ? 0 : 3;
    if (result.status == 0 || result.status == 5) {
        std::lock_guard<std::recursive_mutex> hold(lock);
        ++assetCount;
    }
    return result;
}

}  // namespace DraveneMIMEEngineCommon
