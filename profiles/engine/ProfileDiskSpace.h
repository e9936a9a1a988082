// The free-space test on the volume of a local folder that the backup run and the mirror repair
// make before writing. The query is replaceable so that a test can play any volume.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace DraveneCommon {
class ILogger;
}

namespace VMRAppCommon {

// The space available to the caller on the volume that holds the folder, or the system's error
// message when it cannot be had.
struct DiskSpaceAnswer {
    std::optional<uint64_t> available;
    std::string error;
};
using DiskSpaceQuery = std::function<DiskSpaceAnswer(const std::u16string& folder)>;

inline constexpr uint64_t kMinimumFreeDiskSpace = 3221225472ULL;

// An empty query puts the system's own back.
void SetDiskSpaceQuery(DiskSpaceQuery query);

// 0 when at least 3 GiB are available or the space cannot be had (logged), 2 when less is
// available (logged).
int CheckDiskSpace(const std::u16string& folder, const std::shared_ptr<DraveneCommon::ILogger>& logger);

}  // namespace VMRAppCommon
