/*
 * Opens a directory tree of vCard files as a contacts store. OpenStore passes the opening to
 * OpenWithTree with PrepareFolders as the step that builds the tree. The format option and
 * single-file mode are kept from construction and given to the folders in MakeFolder, which later
 * use them when writing contacts.
 */
#include "sources/vcard-ical/VCFAssetStore.h"

#include "sources/vcard-ical/VCFAssetFolder.h"

namespace DraveneMIMEEngineCommon {

VCFAssetStore::VCFAssetStore(const std::u16string& storePath, const std::u16string& defaultFolderPath,
                             const std::u16string& displayName, int32_t formatOption, bool singleFile,
                             const std::u16string& databasePath)
    : FileAssetStoreBase(storePath, defaultFolderPath, displayName.empty() ? u"VCF Store" : displayName, 11,
                         databasePath),
      formatOption_(formatOption), singleFile_(singleFile)
{
}

int VCFAssetStore::OpenStore(const FolderIdSet& folderIds, std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                             std::shared_ptr<DraveneCommon::ICancelable> cancel,
                             std::shared_ptr<DraveneCommon::ILogger> logger, bool create, bool, StoreKey,
                             std::shared_ptr<RSAEncryption>)
{
    // The lambda captures by reference, including this function's parameters, so it must run
    // before OpenStore returns and must not be stored for later.
    return OpenWithTree(create, [&] { return PrepareFolders(FolderIdSet(folderIds), progress, cancel, logger); });
}

int VCFAssetStore::PrepareFolders(const FolderIdSet&, std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                                  std::shared_ptr<DraveneCommon::ICancelable> cancel,
                                  std::shared_ptr<DraveneCommon::ILogger>)
{
    // The folder ids and the logger are not used, so the ids do not narrow which folders are
    // built.
    return BuildFolderTree(progress, cancel, false);
}

bool VCFAssetStore::SupportsContentType(int folderType)
{
    return folderType == FolderTypeContacts;
}

std::shared_ptr<FileAssetFolderBase> VCFAssetStore::MakeFolder(const std::u16string& path,
                                                               std::weak_ptr<AssetFolderBase> parent, bool topLevel)
{
    // Single-file mode comes before topLevel, as the folder's constructor expects; both are bools,
    // so the compiler would not notice a swap.
    return std::make_shared<VCFAssetFolder>(path, weak_from_this(), std::move(parent), formatOption_, singleFile_,
                                            topLevel);
}

bool VCFAssetStore::IsStoreKind(int assetType)
{
    return assetType == AssetTypeContact;
}

}  // namespace DraveneMIMEEngineCommon
