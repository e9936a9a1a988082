/*
 * Hands each mapping to the one store given by the caller, opening it on first use. The folder
 * comes from that store: its default folder for the item's kind, or its counterpart of the source
 * folder. The store's int codes pass through as OperationResultCode, so the caller sees the
 * store's own failures.
 */
#include "tasks/export/OutputGeneralFormatCompositeStoreProvider.h"

namespace DraveneMIMEEngineCommon {

using DraveneCommon::OperationResultCode;

OutputGeneralFormatCompositeStoreProvider::OutputGeneralFormatCompositeStoreProvider(
    std::shared_ptr<IAssetStoreMutable> store, StoreKey serviceA, std::shared_ptr<RSAEncryption> serviceB)
    : store_(std::move(store)), serviceA_(std::move(serviceA)), serviceB_(std::move(serviceB))
{
}

OperationResultCode OutputGeneralFormatCompositeStoreProvider::MapOutputFolder(
    std::shared_ptr<IAssetFolder> sourceFolder, std::shared_ptr<IAsset> asset, bool useDefaultFolder, CancelPtr cancel,
    LoggerPtr logger, std::shared_ptr<IAssetFolderMutable>& outputFolder)
{
    // Cleared first, so that the early returns below leave no folder of an earlier item with the
    // caller.
    outputFolder.reset();
    if (!store_)
        return DraveneCommon::OperationFailed;
    if (!opened_) {
        // The export workflow makes the output folder before the run, so nothing is created here.
        const int result = store_->OpenStore({}, nullptr, nullptr, nullptr, false, false, serviceA_, serviceB_);
        if (result != 0)
            return static_cast<OperationResultCode>(result);
        opened_ = true;
    }
    if (useDefaultFolder)
        return static_cast<OperationResultCode>(
            store_->GetDefaultFolderMutable(asset ? asset->GetAssetType() : 0, true, cancel, logger, outputFolder));
    return static_cast<OperationResultCode>(store_->MapAssetFolder(sourceFolder, true, cancel, logger, outputFolder));
}

std::vector<std::shared_ptr<IAssetStore>> OutputGeneralFormatCompositeStoreProvider::GetOutputStores()
{
    if (!store_)
        return {};
    return {store_};
}

int OutputGeneralFormatCompositeStoreProvider::CloseOutputStores(
    std::shared_ptr<DraveneCommon::IProgressPresenter> progress, std::shared_ptr<DraveneCommon::ICancelable> cancel)
{
    // Without a store there is nothing to close, so this answers 0, where a mapping answers
    // OperationFailed.
    return store_ ? store_->CloseStore(progress, cancel) : 0;
}

}  // namespace DraveneMIMEEngineCommon
