// The cancel object of a profile's runs: it asks the profile whether to stop, and cancelling it
// cancels the profile's running backup.
#pragma once

#include "core/threads/ICancelable.h"

namespace VMRAppCommon {

class VMRProfileBase;

class ProfileSyncCancelWrapper : public DraveneCommon::ICancelable {
public:
    // The profile owns the wrapper and outlives it.
    explicit ProfileSyncCancelWrapper(VMRProfileBase* profile) : profile_(profile) {}
    bool IsCancelled() override;
    void Cancel() override;

private:
    VMRProfileBase* profile_;
};

}  // namespace VMRAppCommon
