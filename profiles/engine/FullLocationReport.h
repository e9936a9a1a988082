// Why the items of a run still wait in the profile's cache when a backup location refused them:
// a folder of this computer with less room free than the waiting items need is named as full,
// with both amounts (a server or a cloud drive does not tell its free room); an FTP location whose
// server could not be used is named with its reason.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace DraveneMIMEEngineCommon {
class ArchiveCollectionStore;
}

namespace VMRAppCommon {

struct FullLocationReport {
    // One "[Error] " line per such location of the stores; empty when none is full or unusable.
    std::vector<std::u16string> lines;
    // Some location is full: the items wait for room there, not for a server to be reachable.
    bool full = false;
};

FullLocationReport DescribeFullLocations(
    const std::vector<std::shared_ptr<DraveneMIMEEngineCommon::ArchiveCollectionStore>>& stores);

}  // namespace VMRAppCommon
