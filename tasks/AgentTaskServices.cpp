#include "tasks/AgentTaskServices.h"

#include "agents/IVMRAgentManager.h"
#include "assets/AssetStoreBase.h"
#include "profiles/engine/IVMRProfile.h"
#include "profiles/managers/IVMRAgent.h"
#include "profiles/managers/IVMRProfileManager.h"

namespace VMRAppCommon {

namespace {

using DraveneMIMEEngineCommon::IAssetStoreMutable;

class ProfileTaskView : public ITaskProfile {
public:
    explicit ProfileTaskView(std::shared_ptr<IVMRProfile> profile) : profile_(std::move(profile)) {}

    std::string GetUID() override { return profile_->GetProfileUID(); }
    std::u16string GetName() override { return profile_->GetProfileName(); }
    int OpenStores(std::shared_ptr<DraveneCommon::ICancelable> cancel, int mode, bool userInitiated) override
    {
        // The task's modes are the profile's: 2 every store but the source, 3 all of them.
        return profile_->OpenStores(nullptr, std::move(cancel), mode, userInitiated);
    }
    void CloseStores() override { profile_->CloseStores(); }
    std::vector<std::shared_ptr<IAssetStoreMutable>> GetStores(int role) override
    {
        std::vector<std::shared_ptr<IAssetStoreMutable>> stores;
        for (const auto& store : profile_->GetStores(role))
            if (store)
                stores.push_back(store);
        return stores;
    }
    std::shared_ptr<IAssetStoreMutable> GetStoreByUID(const std::string& uid) override
    {
        return profile_->GetStoreByUID(uid);
    }

private:
    std::shared_ptr<IVMRProfile> profile_;
};

class ProfileManagerTaskView : public ITaskProfileManager {
public:
    explicit ProfileManagerTaskView(std::shared_ptr<IVMRProfileManager> manager) : manager_(std::move(manager)) {}

    std::shared_ptr<ITaskProfile> GetProfileByUID(const std::string& uid) override
    {
        auto profile = manager_->GetProfile(uid);
        return profile ? std::make_shared<ProfileTaskView>(std::move(profile)) : nullptr;
    }

private:
    std::shared_ptr<IVMRProfileManager> manager_;
};

class AgentTaskView : public ITaskAgent {
public:
    explicit AgentTaskView(std::shared_ptr<IVMRAgent> agent) : agent_(std::move(agent)) {}

    std::string GetAgentUID() override { return agent_->GetUID(); }
    std::shared_ptr<ITaskProfileManager> GetProfileManager() override
    {
        auto manager = agent_->GetProfileManager();
        return manager ? std::make_shared<ProfileManagerTaskView>(std::move(manager)) : nullptr;
    }

private:
    std::shared_ptr<IVMRAgent> agent_;
};

class AgentManagerTaskView : public ITaskAgentManager {
public:
    std::shared_ptr<ITaskAgent> GetAgentByUID(const std::string& uid) override
    {
        auto manager = GetAgentManager();
        auto agent = manager ? manager->GetAgent(uid) : nullptr;
        return agent ? std::make_shared<AgentTaskView>(std::move(agent)) : nullptr;
    }
};

}  // namespace

std::shared_ptr<ITaskAgentManager> MakeAgentTaskServices()
{
    return std::make_shared<AgentManagerTaskView>();
}

}  // namespace VMRAppCommon
