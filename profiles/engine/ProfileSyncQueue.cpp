#include "profiles/engine/ProfileSyncQueue.h"

#include <algorithm>

#include "profiles/engine/IVMRProfile.h"

namespace VMRAppCommon {

ProfileSyncQueueType& ProfileSyncQueue()
{
    // Never destroyed: its jobs refer to it, and a job may still unwind at exit.
    static auto* queue = new ProfileSyncQueueType("ProfileSyncQueue", 5, &RunCoalescedSync);
    return *queue;
}

void RunCoalescedSync(const std::shared_ptr<IVMRProfile>& profile, std::vector<bool>& batch)
{
    const bool userInitiated = std::any_of(batch.begin(), batch.end(), [](bool value) { return value; });
    batch.clear();
    if (profile)
        profile->SyncWithSource(userInitiated);
}

void QueueProfileSync(const std::shared_ptr<IVMRProfile>& profile, bool userInitiated)
{
    ProfileSyncQueue().Enqueue(profile, userInitiated);
}

}  // namespace VMRAppCommon
