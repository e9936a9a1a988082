// The backed-up item behind a finder row, read from the view-cache folder that lists it.
#pragma once

#include <memory>

#include "search/FinderRows.h"

namespace DraveneMIMEEngineCommon {
class IAsset;
}

namespace VMRAppCommon {

// Null when the row's store is gone, its folder is not found, the row has no backup id or the
// folder does not give the item.
std::shared_ptr<DraveneMIMEEngineCommon::IAsset> RetrievePreviewItem(
    const DraveneMIMEEngineCommon::DataFinderAssetInfo& row);

}  // namespace VMRAppCommon
