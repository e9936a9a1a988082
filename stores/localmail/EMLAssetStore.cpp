#include "stores/localmail/EMLAssetStore.h"

#include "core/log/GlobalLog.h"
#include "core/threads/ICancelable.h"
#include "core/threads/IProgressPresenter.h"
#include "platform/HostPath.h"
#include "stores/localmail/EMLAssetFolder.h"
#include "stores/localmail/LocalMailFiles.h"

namespace DraveneMIMEEngineCommon {

EMLAssetStore::EMLAssetStore(const std::u16string& storePath, const std::u16string& displayName,
                             int keepEmptyFolders, const std::u16string& databasePath)
    : LocalMailStoreBase(storePath, displayName.empty() ? u"EML Store" : displayName, 7, databasePath),
      keepEmptyFolders_(keepEmptyFolders)
{
}

bool EMLAssetStore::SupportsContentType(int folderType)
{
    return folderType == FolderTypeMail;
}

int EMLAssetStore::GetDefaultFolderMutable(int assetType, bool, std::shared_ptr<DraveneCommon::ICancelable>,
                                           std::shared_ptr<DraveneCommon::ILogger>,
                                           std::shared_ptr<IAssetFolderMutable>& folder)
{
    if (assetType != AssetTypeEmail) {
        folder.reset();
        return 2;
    }
    folder = GetRootFolderMutable();
    return folder ? 0 : 2;
}

int EMLAssetStore::PrepareFolders(const FolderIdSet&, std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                                  std::shared_ptr<DraveneCommon::ICancelable> cancel,
                                  std::shared_ptr<DraveneCommon::ILogger> logger)
{
    ForgetFilesPassedOver();
    auto self = shared_from_this();
    auto root = std::make_shared<EMLAssetFolder>(storePath, self, std::weak_ptr<AssetFolderBase>(), true);
    const int refreshed = root->RefreshProperties();
    if (refreshed != 0)
        return refreshed;
    if (root->GetAssetCount() > 0) {
        auto top = std::make_shared<EMLAssetFolder>(u"", self, std::weak_ptr<AssetFolderBase>(), true);
        top->AddSubFolder(root);
        root = top;
    }
    SetRootFolder(root);
    return ScanFolderTree(storePath, root, progress, cancel, logger);
}

int EMLAssetStore::ScanFolderTree(const std::u16string& directory, const std::shared_ptr<EMLAssetFolder>& parent,
                                  const std::shared_ptr<DraveneCommon::IProgressPresenter>& progress,
                                  const std::shared_ptr<DraveneCommon::ICancelable>& cancel,
                                  const std::shared_ptr<DraveneCommon::ILogger>& logger, int depth)
{
    if (progress)
        progress->SetDetailText(directory);
    if (depth >= kMaxFolderDepth) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: EMLAssetStore::ScanFolderTree - Folders too deep below: %s\n",
               DVPlatform::ToHostPath(directory).c_str());
        return 0;
    }
    auto self = shared_from_this();
    for (const auto& entry : LocalMailFiles::ListDirectory(directory)) {
        if (cancel && cancel->IsCancelled())
            return 1;
        // Hidden files (".DS_Store", "._" resource forks) are no one's items.
        if (entry.isRegularFile && !entry.isDirectory) {
            if (!parent->IsMessageFile(entry) && !entry.name.empty() && entry.name.front() != u'.')
                PassOverFile(entry.path, "only files named *.eml are read as messages", logger);
            continue;
        }
        // A linked directory is not entered: a link back up the tree would never end.
        if (!entry.isDirectory || entry.isLink)
            continue;
        auto folder = std::make_shared<EMLAssetFolder>(entry.path, self, parent, false);
        int result = folder->RefreshProperties();
        if (result != 0)
            return result;
        result = ScanFolderTree(entry.path, folder, progress, cancel, logger, depth + 1);
        if (result != 0)
            return result;
        // "work" beside "Work": both are kept, the second under a name of its own.
        if (keepEmptyFolders_ != 0 || folder->GetAssetCount() != 0 || folder->GetSubFolderCount() != 0)
            parent->AddUniqueSubFolder(folder, logger);
    }
    return 0;
}

}  // namespace DraveneMIMEEngineCommon
