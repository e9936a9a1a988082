// Why the items of a run still wait in the profile's cache when a backup location refused them:
// a folder of this computer with less room free than the waiting items need is named as full,
// with both amounts. (A server or a cloud drive does not tell its free room.)
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace DraveneMIMEEngineCommon {
class ArchiveCollectionStore;
}

namespace VMRAppCommon {

// One "[Error] " line per such location of the stores; empty when none is full.
std::vector<std::u16string> DescribeFullLocations(
    const std::vector<std::shared_ptr<DraveneMIMEEngineCommon::ArchiveCollectionStore>>& stores);

}  // namespace VMRAppCommon
