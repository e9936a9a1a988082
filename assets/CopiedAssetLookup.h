// A target folder that can tell which items are in it already: a copy cut off between handing
// items to the folder and recording their results (the program killed) asks it before handing
// the same items over again.
#pragma once

#include <memory>
#include <vector>

#include "assets/AssetFolder.h"

namespace DraveneMIMEEngineCommon {

class ICopiedAssetLookup {
public:
    virtual ~ICopiedAssetLookup() = default;
    // `present[i]` for items[i]. 0 when each item was looked for; another value when the folder
    // could not tell, and every item counts as absent.
    virtual int FindCopiedAssets(const std::vector<AssetCopyItem>& items, CancelPtr cancel, LoggerPtr logger,
                                 std::vector<bool>& present) = 0;
};

}  // namespace DraveneMIMEEngineCommon
