#include "profiles/engine/ProfileSyncCancelWrapper.h"

#include "profiles/engine/VMRProfileBase.h"

namespace VMRAppCommon {

// The cancel flag counts too: Cancel raises it, and a wrapper that did not see its own
// cancellation would let the run go on.
bool ProfileSyncCancelWrapper::IsCancelled()
{
    return profile_->IsRunCancelled();
}

void ProfileSyncCancelWrapper::Cancel()
{
    profile_->CancelSync(false);
}

}  // namespace VMRAppCommon
