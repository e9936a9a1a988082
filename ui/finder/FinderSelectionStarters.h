// What the finder's selection actions hand their results to: the workflows they start on the
// main window's stack and the purge of a profile whose items changed. The finder takes the
// program's own by default; tests put recording doubles in their place.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "ui/finder/FinderSelection.h"

namespace VMRAppCommon {
class IVMRProfile;
}  // namespace VMRAppCommon

struct FinderSelectionStarters {
    // Removing the chosen items from their source; empty while the program has no such workflow.
    std::function<void(ProfileStoreFolders)> sourceCleanup;
    // Export or restore of the chosen items of the tree of that moment (−1 the live tree).
    std::function<void(ProfileStoreFolders, int64_t snapshotTime)> retrieve;
    // The page explaining uncached items.
    std::function<void(AssetResolveItems)> resolve;
    std::function<void(const std::shared_ptr<VMRAppCommon::IVMRProfile>&)> schedulePurge;
};

FinderSelectionStarters DefaultFinderSelectionStarters();
