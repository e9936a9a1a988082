// A provider over one store that the caller built (the PDF export's store): opened on the first
// item, every source folder mapped into it.
#pragma once

#include <memory>

#include "tasks/export/IOutputStoreProvider.h"

namespace DraveneMIMEEngineCommon {

class OutputGeneralFormatCompositeStoreProvider
    : public IOutputStoreProvider,
      public std::enable_shared_from_this<OutputGeneralFormatCompositeStoreProvider> {
public:
    OutputGeneralFormatCompositeStoreProvider(std::shared_ptr<IAssetStoreMutable> store, StoreKey serviceA = {},
                                              std::shared_ptr<RSAEncryption> serviceB = {});

    // Until an opening succeeds every mapping tries it again and answers its result.
    DraveneCommon::OperationResultCode MapOutputFolder(std::shared_ptr<IAssetFolder> sourceFolder,
                                                       std::shared_ptr<IAsset> asset, bool useDefaultFolder,
                                                       CancelPtr cancel, LoggerPtr logger,
                                                       std::shared_ptr<IAssetFolderMutable>& outputFolder) override;
    std::vector<std::shared_ptr<IAssetStore>> GetOutputStores() override;
    // The store's own result.
    int CloseOutputStores(std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                          std::shared_ptr<DraveneCommon::ICancelable> cancel) override;

private:
    std::shared_ptr<IAssetStoreMutable> store_;
    bool opened_ = false;
    StoreKey serviceA_;
    std::shared_ptr<RSAEncryption> serviceB_;
};

}  // namespace DraveneMIMEEngineCommon
