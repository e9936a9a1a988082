// The chosen items of the finder, as the retrieve, clean-up and resolve steps take them.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace DraveneMIMEEngineCommon {
class IAssetFolder;
class IAssetStore;
}  // namespace DraveneMIMEEngineCommon

namespace VMRAppCommon {

// (profile UID, store) to that store's chosen folders in ascending folder row id, ordered by the
// UID's bytes and then by the store's identity; each folder's selected-row set names the chosen
// items.
using ProfileStoreFolders =
    std::map<std::pair<std::string, std::shared_ptr<DraveneMIMEEngineCommon::IAssetStore>>,
             std::vector<std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolder>>>;

}  // namespace VMRAppCommon
