#include "profiles/engine/ProfileSyncInvoker.h"

#include "core/timer/InvocationScheduler.h"
#include "profiles/engine/IVMRProfile.h"
#include "profiles/engine/ProfileSyncQueue.h"

namespace VMRAppCommon {

ProfileSyncInvoker::ProfileSyncInvoker(std::shared_ptr<IVMRProfile> profile, DraveneMIMEEngineCommon::ScheduleSpec spec)
    : profile_(profile), spec_(std::move(spec))
{
}

ProfileSyncInvoker::~ProfileSyncInvoker()
{
    DraveneMIMEEngineCommon::InvocationScheduler::Instance()->Unschedule(spec_);
}

void ProfileSyncInvoker::Invoke()
{
    if (auto profile = profile_.lock())
        QueueProfileSync(profile, false);
}

}  // namespace VMRAppCommon
