// The provider of Entourage archive exports: one ".rge" bundle (or one per source store), made
// and opened when the first item arrives.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tasks/export/IOutputStoreProvider.h"

namespace DraveneMIMEEngineCommon {

class OutputMSEStoreProvider : public IOutputStoreProvider {
public:
    OutputMSEStoreProvider(std::u16string outputFolder, std::u16string baseName, bool storeSubFolders,
                           bool archivePerStore);

    DraveneCommon::OperationResultCode MapOutputFolder(std::shared_ptr<IAssetFolder> sourceFolder,
                                                       std::shared_ptr<IAsset> asset, bool useDefaultFolder,
                                                       CancelPtr cancel, LoggerPtr logger,
                                                       std::shared_ptr<IAssetFolderMutable>& outputFolder) override;
    std::vector<std::shared_ptr<IAssetStore>> GetOutputStores() override;
    int CloseOutputStores(std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                          std::shared_ptr<DraveneCommon::ICancelable> cancel) override;

private:
    std::u16string outputFolder_;
    std::u16string baseName_;
    bool storeSubFolders_;
    bool archivePerStore_;
    SourceStoreMap<std::shared_ptr<IAssetStoreMutable>> archives_;
    SourceStoreMap<std::shared_ptr<IAssetFolderMutable>> subFolders_;
    std::vector<std::shared_ptr<IAssetStoreMutable>> archiveList_;
};

}  // namespace DraveneMIMEEngineCommon
