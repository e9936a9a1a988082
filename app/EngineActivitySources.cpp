#include "app/EngineActivitySources.h"

#include "agents/IVMRAgentManager.h"
#include "agents/security/AppSecurityManager.h"
#include "agents/usb/AutoSnapshotUSBManager.h"
#include "app/SnapshotAgentAdapter.h"
#include "profiles/engine/IAppSecurityManager.h"
#include "profiles/engine/IVMRProfile.h"
#include "profiles/managers/IVMRAgent.h"
#include "profiles/managers/IVMRProfileManager.h"
#include "ui/workflows/LoginPasswordWorkflow.h"

namespace VMRAppCommon {

namespace {

std::shared_ptr<IVMRProfileManager> LocalProfileManager()
{
    auto manager = GetAgentManager();
    auto agent = manager ? manager->GetLocalAgent() : nullptr;
    return agent ? agent->GetProfileManager() : nullptr;
}

std::shared_ptr<AppSecurityManager> Security()
{
    return std::dynamic_pointer_cast<AppSecurityManager>(GetAppSecurityManager());
}

class EngineActivitySources : public IActivitySources {
public:
    int GetLocalAgentState() override
    {
        auto manager = GetAgentManager();
        auto agent = manager ? manager->GetLocalAgent() : nullptr;
        return agent ? agent->GetState() : -1;
    }
    bool GetLocalProfiles(const ProfileFilter& filter, std::vector<std::shared_ptr<IVMRProfile>>& profiles) override
    {
        auto manager = LocalProfileManager();
        if (!manager)
            return false;
        for (auto& profile : manager->GetProfiles([](ProfilePtr) { return true; })) {
            if (profile && (!filter || filter(*profile)))
                profiles.push_back(profile);
        }
        return true;
    }
    std::shared_ptr<IVMRProfile> GetLocalProfileByUID(const std::string& uid) override
    {
        auto manager = LocalProfileManager();
        return manager ? manager->GetProfile(uid) : nullptr;
    }
    std::shared_ptr<IVMRProfile> GetAgentProfile(const std::string& agentUID, const std::string& profileUID) override
    {
        auto manager = GetAgentManager();
        if (!manager || manager->GetLocalAgentUID() != agentUID)
            return nullptr;
        return GetLocalProfileByUID(profileUID);
    }
    bool IsSecuritySetUp() override
    {
        auto security = Security();
        return security && security->IsSecured();
    }
    bool IsDashboardLocked() override
    {
        auto security = Security();
        return security && security->IsSecured() && security->IsPasswordOnDashboard();
    }
    bool Authenticate(bool offerRemember, const std::string& keyChainEntry) override
    {
        return LoginPasswordWorkflow::Authenticate(offerRemember, keyChainEntry);
    }
    std::vector<std::shared_ptr<ISnapshotAgent>> GetSnapshotAgents() override
    {
        auto manager = GetAutoSnapshotUSBManager();
        return adapters_.Wrap(manager ? manager->GetSnapshotAgents() : std::vector<std::shared_ptr<AutoSnapshotAgent>>());
    }
    bool FindUSBLabel(const std::string& configurationUID, const std::string& profileUID, const std::string& agentUID,
                      std::string& label) override
    {
        auto manager = GetAutoSnapshotUSBManager();
        if (!manager)
            return false;
        const USBConfigInfo info = manager->GetConfiguration(configurationUID, agentUID, profileUID);
        if (info.USBLabel.empty())
            return false;
        label = info.USBLabel;
        return true;
    }

private:
    SnapshotAgentAdapters adapters_;
};

}  // namespace

std::shared_ptr<IActivitySources> MakeEngineActivitySources()
{
    return std::make_shared<EngineActivitySources>();
}

}  // namespace VMRAppCommon
