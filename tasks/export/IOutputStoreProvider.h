// Where an export puts each item: the provider makes its output stores when the first item that
// needs them arrives, and maps each source folder to an output folder. The export run copies the
// item into that folder itself and closes the stores at the end.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "assets/AssetFolder.h"
#include "core/types/OperationResultCode.h"

namespace DraveneMIMEEngineCommon {

class IOutputStoreProvider {
public:
    virtual ~IOutputStoreProvider() = default;
    // 0 when `outputFolder` was set; otherwise the code of the step that failed. A 0 with an
    // empty folder means the provider has no store for the item's kind.
    virtual DraveneCommon::OperationResultCode MapOutputFolder(std::shared_ptr<IAssetFolder> sourceFolder,
                                                               std::shared_ptr<IAsset> asset, bool useDefaultFolder,
                                                               CancelPtr cancel, LoggerPtr logger,
                                                               std::shared_ptr<IAssetFolderMutable>& outputFolder) = 0;
    // Makes the output folder of a source folder none of whose items was mapped, so that an empty
    // folder is kept as well; 0 also when the provider keeps no empty folders (the default).
    virtual DraveneCommon::OperationResultCode MapEmptyFolder(std::shared_ptr<IAssetFolder>, CancelPtr, LoggerPtr)
    {
        return DraveneCommon::OperationSuccess;
    }
    // The output stores made so far.
    virtual std::vector<std::shared_ptr<IAssetStore>> GetOutputStores() = 0;
    // The path an output store has once the export has closed it, which the report names: a
    // provider that writes a file under a working name and renames it at the end gives the name
    // it will take.
    virtual std::u16string GetFinalStorePath(const std::shared_ptr<IAssetStore>& store)
    {
        return store ? store->GetStorePath() : std::u16string();
    }
    virtual int CloseOutputStores(std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                                  std::shared_ptr<DraveneCommon::ICancelable> cancel) = 0;
};

// Stores keyed by the source store they serve, compared by owner identity.
template <typename Value>
using SourceStoreMap = std::map<std::shared_ptr<IAssetStore>, Value, std::owner_less<std::shared_ptr<IAssetStore>>>;

}  // namespace DraveneMIMEEngineCommon
