// "View Data" of a profile card: the profile's backup opened for the data finder on a worker, an
// opened archive first scanned for new archive files. Every opening of the stores is balanced by
// exactly one closing: when the user goes back from the finder, when the finder goes without
// that (another page chosen), or at once when the finder is already gone as the opening ends.
#pragma once

#include <functional>
#include <memory>

class DatabaseFinderViewModel;

namespace VMRAppCommon {

class IVMRProfile;

using ShowFinder = std::function<void(const std::shared_ptr<DatabaseFinderViewModel>&)>;

// GUI thread. Makes the finder and hands it to `show` at once (the rows follow when the stores
// are open); the finder's Back stops its search, closes the stores and calls `back`. The worker
// holds the finder weakly and makes no rows for a finder that has gone.
std::shared_ptr<DatabaseFinderViewModel> OpenProfileData(const std::shared_ptr<IVMRProfile>& profile, ShowFinder show,
                                                         std::function<void()> back);

}  // namespace VMRAppCommon
