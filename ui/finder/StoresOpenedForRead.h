// A profile whose backup stores are all closed gets them opened for a read or a change of its
// backup, and closed again once that is over, whatever way it ends.
#pragma once

#include <map>
#include <memory>

#include "assets/AssetStoreBase.h"
#include "profiles/engine/IVMRProfile.h"

class StoresOpenedForRead {
public:
    explicit StoresOpenedForRead(const std::shared_ptr<VMRAppCommon::IVMRProfile>& profile)
    {
        if (!profile)
            return;
        for (const auto& store : profile->GetStores(1)) {
            if (store && store->GetOpenState())
                return;
        }
        profile_ = profile;
        profile_->OpenStores(nullptr, nullptr, VMRAppCommon::ProfileOpenAllButSource, false);
    }
    ~StoresOpenedForRead()
    {
        if (profile_)
            profile_->CloseStores();
    }
    StoresOpenedForRead(const StoresOpenedForRead&) = delete;
    StoresOpenedForRead& operator=(const StoresOpenedForRead&) = delete;

private:
    std::shared_ptr<VMRAppCommon::IVMRProfile> profile_;
};

// The stores of every profile a job reads from or changes, each profile opened once, on its first
// use, and closed again when the job lets go of this.
class ProfilesOpenedForRead {
public:
    void Open(const std::shared_ptr<VMRAppCommon::IVMRProfile>& profile)
    {
        if (profile && !opened_.count(profile))
            opened_[profile] = std::make_unique<StoresOpenedForRead>(profile);
    }
    void Close() { opened_.clear(); }

private:
    std::map<std::shared_ptr<VMRAppCommon::IVMRProfile>, std::unique_ptr<StoresOpenedForRead>, std::owner_less<>>
        opened_;
};
