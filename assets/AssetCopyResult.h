// What a folder's copy-in reports for one item.
#pragma once

#include <string>
#include <utility>

namespace DraveneMIMEEngineCommon {

struct AssetCopyResult {
    // 0 copied; 1 not copied, not an error (skipped); 2 already present (duplicate); 3 failed in a
    // way that ends the run (also the default of a folder that copies nothing); 6 stop at once.
    // Any other value is a failure of this item alone.
    int status = 3;
    // The id the item got in the target; empty when nothing was copied.
    std::string newAssetId;
    std::string detail;

    AssetCopyResult() = default;
    AssetCopyResult(int status, std::string newAssetId) : status(status), newAssetId(std::move(newAssetId)) {}
};

}  // namespace DraveneMIMEEngineCommon
