// The backup profiles of one agent as the agent, the start-up controller and the user interface
// reach them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/notify/IDVNotification.h"

namespace DraveneCommon {
class ICancelable;
class ILogger;
class IProgressPresenter;
}  // namespace DraveneCommon

namespace DraveneMIMEEngineCommon {
class IAssetStore;
}

namespace VMRAppCommon {

class IVMRProfile;
struct VMRProfileSetupInfo;

using ProfilePtr = std::shared_ptr<IVMRProfile>;
using ProfileList = std::vector<ProfilePtr>;

class IVMRProfileManager : public virtual DraveneMIMEEngineCommon::IDVNotificationSender {
public:
    ~IVMRProfileManager() override = default;
    static int32_t SenderTypeId();
    int GetSenderType() override { return SenderTypeId(); }

    virtual int Initialize() = 0;
    virtual int Terminate() = 0;
    // Both managers answer an empty list.
    virtual ProfileList GetAdditionalProfiles() = 0;
    // Sorted by kind, then by name; profiles marked for deletion are left out.
    virtual ProfileList GetProfiles(std::function<bool(ProfilePtr)> filter) = 0;
    virtual int SetupProfile(std::shared_ptr<VMRProfileSetupInfo> setup,
                             std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                             std::shared_ptr<DraveneCommon::ICancelable> cancel,
                             std::shared_ptr<DraveneCommon::ILogger> logger, bool notify, ProfilePtr& profile) = 0;
    virtual int RemoveProfile(std::string profileUID, bool deleteData) = 0;
    // Exact, case-sensitive match.
    virtual ProfilePtr GetProfileByName(std::u16string name) = 0;
    virtual ProfilePtr GetProfile(std::string profileUID) = 0;
    virtual int RenameProfile(std::string profileUID, std::u16string newName) = 0;
    virtual std::u16string GetDataDirectory() = 0;
    virtual uint64_t GetProfileCount() = 0;
    virtual ProfilePtr FindProfileForStore(std::shared_ptr<DraveneMIMEEngineCommon::IAssetStore> store) = 0;
    // "Mail", "Mail (1)", "Mail (2)", ...: the first that no profile carries.
    virtual std::u16string MakeUniqueProfileName(std::u16string name) = 0;
    // Upgrades and opens every profile and starts its post-open work.
    virtual int OpenAllProfiles(std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                                std::shared_ptr<DraveneCommon::ICancelable> cancel,
                                std::shared_ptr<DraveneCommon::ILogger> logger, int openMode) = 0;
    virtual std::string GetUID() = 0;
};

}  // namespace VMRAppCommon
