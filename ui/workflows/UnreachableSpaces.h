// What a failed set-up of a profile says when a storage space it was to use could not be reached.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace DraveneMIMEEngineCommon {
class StorageLocation;
}

namespace VMRAppCommon {

// The set-up's error text: `plain` alone, or followed by the names of the chosen spaces whose
// server the failed attempt could not reach.
std::string SetupFailureText(
    const std::string& plain,
    const std::vector<std::vector<std::shared_ptr<DraveneMIMEEngineCommon::StorageLocation>>>& storage);

}  // namespace VMRAppCommon
