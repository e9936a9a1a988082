// The timer's handle on a profile's timed schedule: each firing queues a backup run.
#pragma once

#include <memory>

#include "core/timer/IDVInvocation.h"
#include "core/timer/ScheduleSpec.h"

namespace VMRAppCommon {

class IVMRProfile;

class ProfileSyncInvoker : public DraveneMIMEEngineCommon::IDVInvocation,
                           public std::enable_shared_from_this<ProfileSyncInvoker> {
public:
    ProfileSyncInvoker(std::shared_ptr<IVMRProfile> profile, DraveneMIMEEngineCommon::ScheduleSpec spec);
    // Leaves the timer before letting the profile go.
    ~ProfileSyncInvoker() override;

    void Invoke() override;
    const DraveneMIMEEngineCommon::ScheduleSpec& GetSpec() const { return spec_; }

private:
    // Weak: the profile owns its invoker, and a profile that is gone has nothing to run.
    std::weak_ptr<IVMRProfile> profile_;
    DraveneMIMEEngineCommon::ScheduleSpec spec_;
};

}  // namespace VMRAppCommon
