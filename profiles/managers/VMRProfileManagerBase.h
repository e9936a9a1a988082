// What both profile managers share: the loaded profiles by uid, the look-ups, removal from the
// list, opening every profile at start-up with its post-open work, and the configuration of a
// new profile's stores. Loading, stopping, creating and renaming belong to each manager.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "profiles/managers/IVMRProfileManager.h"

namespace VMRAppCommon {

class VMRProfileBase;

class VMRProfileManagerBase : public IVMRProfileManager,
                              public std::enable_shared_from_this<VMRProfileManagerBase> {
public:
    ProfileList GetAdditionalProfiles() override { return {}; }
    ProfileList GetProfiles(std::function<bool(ProfilePtr)> filter) override;
    int RemoveProfile(std::string profileUID, bool deleteData) override;
    ProfilePtr GetProfileByName(std::u16string name) override;
    ProfilePtr GetProfile(std::string profileUID) override;
    uint64_t GetProfileCount() override;
    ProfilePtr FindProfileForStore(std::shared_ptr<DraveneMIMEEngineCommon::IAssetStore> store) override;
    std::u16string MakeUniqueProfileName(std::u16string name) override;
    // Every profile is tried: a failing one is logged and the others still open. The first
    // failure's code, or 0.
    int OpenAllProfiles(std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                        std::shared_ptr<DraveneCommon::ICancelable> cancel,
                        std::shared_ptr<DraveneCommon::ILogger> logger, int openMode) override;

    // Initialises the profile and creates its stores; stops at the first store that cannot be
    // created and returns its code.
    virtual int ConfigureNewProfile(ProfilePtr profile, std::shared_ptr<VMRProfileSetupInfo> setup,
                                    std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                                    std::shared_ptr<DraveneCommon::ICancelable> cancel,
                                    std::shared_ptr<DraveneCommon::ILogger> logger);

    // The work after a profile opened: store keys, re-index, schedule, first backup, purge.
    static void RunPostOpenWork(const std::shared_ptr<VMRProfileBase>& profile);

protected:
    // Marks the list unloaded, asks every profile to stop before any is terminated (so none waits
    // for another's running work), terminates them and empties the list.
    void TerminateProfiles();
    // Starts RunPostOpenWork on a detached thread of its own.
    virtual void StartPostOpenWork(std::shared_ptr<VMRProfileBase> profile);

    std::map<std::string, ProfilePtr> profiles;
    std::recursive_mutex lock;
    bool loaded = false;
};

}  // namespace VMRAppCommon
