// The process-wide backup queue: per profile at most one backup run queued or running; requests
// that arrive meanwhile are served by one further run whose flag is the OR of theirs.
#pragma once

#include <memory>
#include <vector>

#include "profiles/engine/ConsolidatedTaskQueue.h"

namespace VMRAppCommon {

class IVMRProfile;

using ProfileSyncQueueType = ConsolidatedTaskQueue<std::shared_ptr<IVMRProfile>, bool>;

// "ProfileSyncQueue", 5 workers; made on first use and drained at process exit.
ProfileSyncQueueType& ProfileSyncQueue();

// The batch handler: one SyncWithSource with the OR of the batch's flags.
void RunCoalescedSync(const std::shared_ptr<IVMRProfile>& profile, std::vector<bool>& batch);

// Every request for a backup run goes through here.
void QueueProfileSync(const std::shared_ptr<IVMRProfile>& profile, bool userInitiated);

}  // namespace VMRAppCommon
