#include "tasks/export/OutputMSEStoreProvider.h"

#include "core/files/UniqueFilePath.h"
#include "sources/olm/MSEAssetStore.h"
#include "tasks/export/OutputGeneralFormatStoreProvider.h"

namespace DraveneMIMEEngineCommon {

using DraveneCommon::OperationResultCode;

OutputMSEStoreProvider::OutputMSEStoreProvider(std::u16string outputFolder, std::u16string baseName,
                                               bool storeSubFolders, bool archivePerStore)
    : outputFolder_(std::move(outputFolder)),
      baseName_(std::move(baseName)),
      storeSubFolders_(storeSubFolders),
      archivePerStore_(archivePerStore)
{
}

OperationResultCode OutputMSEStoreProvider::MapOutputFolder(std::shared_ptr<IAssetFolder> sourceFolder,
                                                            std::shared_ptr<IAsset> asset, bool useDefaultFolder,
                                                            CancelPtr cancel, LoggerPtr logger,
                                                            std::shared_ptr<IAssetFolderMutable>& outputFolder)
{
    outputFolder.reset();
    const std::shared_ptr<IAssetStore> key = sourceFolder->GetStore();
    std::shared_ptr<IAssetStoreMutable> archive;
    if (archiveList_.empty() || (archivePerStore_ && archives_.find(key) == archives_.end())) {
        const std::u16string path = Utilities::MakeUniqueFilePath(outputFolder_, baseName_, u"rge");
        auto made = std::make_shared<MSEAssetStore>(path, LastPathElement(path), u":memory:");
        const int opened = made->OpenStore({}, nullptr, nullptr, nullptr, true, false, nullptr, nullptr);
        if (opened != 0)
            return static_cast<OperationResultCode>(opened);
        archives_[key] = made;
        archiveList_.push_back(made);
        archive = made;
    } else if (archivePerStore_) {
        archive = archives_[key];
    } else {
        archive = archiveList_.front();
    }

    const int kind = asset ? asset->GetAssetType() : 0;
    const bool subFolderMode = storeSubFolders_ && !archivePerStore_;
    if (kind == AssetTypeContact || kind == AssetTypeCalendarEvent || useDefaultFolder)
        return static_cast<OperationResultCode>(archive->GetDefaultFolderMutable(kind, true, cancel, logger, outputFolder));
    if (!subFolderMode)
        return static_cast<OperationResultCode>(archive->MapAssetFolder(sourceFolder, true, cancel, logger, outputFolder));

    auto& base = subFolders_[key];
    if (!base) {
        std::shared_ptr<IAssetFolderMutable> defaultFolder;
        archive->GetDefaultFolderMutable(AssetTypeEmail, true, cancel, logger, defaultFolder);
        if (!defaultFolder)
            return DraveneCommon::OperationFailed;
        const std::u16string name = defaultFolder->MakeUniqueSubFolderName(key ? key->GetStoreName() : u"", cancel, logger);
        std::shared_ptr<IAssetFolderMutable> created;
        const int result = defaultFolder->CreateAssetFolder(name, 7, sourceFolder->GetFolderId(), cancel, logger, created);
        if (result != 0 || !created) {
            subFolders_.erase(key);
            return static_cast<OperationResultCode>(result != 0 ? result : DraveneCommon::OperationFailed);
        }
        base = created;
    }
    auto start = base;
    return static_cast<OperationResultCode>(
        archive->MapAssetFolderRelative(sourceFolder, start, true, std::string(), cancel, logger, outputFolder));
}

std::vector<std::shared_ptr<IAssetStore>> OutputMSEStoreProvider::GetOutputStores()
{
    return {archiveList_.begin(), archiveList_.end()};
}

int OutputMSEStoreProvider::CloseOutputStores(std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                                              std::shared_ptr<DraveneCommon::ICancelable> cancel)
{
    for (const auto& archive : archiveList_)
        archive->CloseStore(progress, cancel);
    return 0;
}

}  // namespace DraveneMIMEEngineCommon
