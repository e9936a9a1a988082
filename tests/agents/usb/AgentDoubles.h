// The agent manager, an agent and its profile manager as the USB auto-copy reaches them, for its
// tests and its fuzz target: agents by UID, each with a profile manager holding the profiles it
// is given. Everything else answers the least.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "agents/IVMRAgentManager.h"
#include "profiles/managers/IVMRAgent.h"
#include "profiles/engine/IVMRProfile.h"
#include "profiles/managers/IVMRProfileManager.h"

namespace AgentDoubles {

// Hands out agents by UID and, through each agent, the profiles stored for it, all in memory.
// AddProfile on the agent manager fills the data: it makes the agent when needed and passes the
// profile on to that agent's profile manager. A lookup walks the same path back through GetAgent,
// GetProfileManager and GetProfile, and gets a null pointer at whichever step finds nothing. The
// profile map has its own lock, while the agent map and the running switch have none, so set those
// up before other threads start looking things up.
class ProfileManager : public VMRAppCommon::IVMRProfileManager {
public:
    int Initialize() override { return 0; }
    int Terminate() override { return 0; }
    VMRAppCommon::ProfileList GetAdditionalProfiles() override { return {}; }
    VMRAppCommon::ProfileList GetProfiles(std::function<bool(VMRAppCommon::ProfilePtr)>) override { return {}; }
    // Refuses with 2 and leaves the output profile as the caller passed it.
    int SetupProfile(std::shared_ptr<VMRAppCommon::VMRProfileSetupInfo>, std::shared_ptr<DraveneCommon::IProgressPresenter>,
                     std::shared_ptr<DraveneCommon::ICancelable>, std::shared_ptr<DraveneCommon::ILogger>, bool,
                     VMRAppCommon::ProfilePtr&) override
    {
        return 2;
    }
    int RemoveProfile(std::string, bool) override { return 2; }
    VMRAppCommon::ProfilePtr GetProfileByName(std::u16string) override { return nullptr; }
    // An unknown UID gives null. The pointer is copied while the lock is held, so the caller's
    // profile stays alive even if Add replaces the entry afterwards.
    VMRAppCommon::ProfilePtr GetProfile(std::string profileUID) override
    {
        std::lock_guard<std::mutex> hold(lock_);
        auto found = profiles_.find(profileUID);
        return found == profiles_.end() ? nullptr : found->second;
    }
    int RenameProfile(std::string, std::u16string) override { return 2; }
    std::u16string GetDataDirectory() override { return {}; }
    uint64_t GetProfileCount() override
    {
        std::lock_guard<std::mutex> hold(lock_);
        return profiles_.size();
    }
    VMRAppCommon::ProfilePtr FindProfileForStore(std::shared_ptr<DraveneMIMEEngineCommon::IAssetStore>) override
    {
        return nullptr;
    }
    std::u16string MakeUniqueProfileName(std::u16string name) override { return name; }
    int OpenAllProfiles(std::shared_ptr<DraveneCommon::IProgressPresenter>, std::shared_ptr<DraveneCommon::ICancelable>,
                        std::shared_ptr<DraveneCommon::ILogger>, int) override
    {
        return 0;
    }
    std::string GetUID() override { return "profile-manager"; }

    // The key is the profile's own UID, so adding a second profile with the same UID replaces the
    // first and the count stays at 1. The profile must not be null, and its GetProfileUID runs
    // under the lock, so it must not call back into this manager.
    void Add(const VMRAppCommon::ProfilePtr& profile)
    {
        std::lock_guard<std::mutex> hold(lock_);
        profiles_[profile->GetProfileUID()] = profile;
    }

private:
    // Guards profiles_. It is not recursive, so a method holding it must not call another that
    // takes it.
    std::mutex lock_;
    std::map<std::string, VMRAppCommon::ProfilePtr> profiles_;
};

class Agent : public VMRAppCommon::IVMRAgent {
public:
    explicit Agent(std::string uid) : uid_(std::move(uid)) {}
    int GetSenderType() override { return 0; }
    int Initialize() override { return 0; }
    int Terminate() override { return 0; }
    int ApplyAgentSetting(std::string) override { return 0; }
    int GetAgentType() override { return 1; }
    std::u16string GetDisplayName() override { return u"agent"; }
    std::u16string GetDescription() override { return {}; }
    std::string GetUID() override { return uid_; }
    std::string GetAgentAddress() override { return {}; }
    std::u16string GetSafeName() override { return u"agent"; }
    int GetQueuedCommandCount() override { return 0; }
    int GetConnectionState() override { return 0; }
    VMRAppCommon::AgentStateValue GetStateVariable(std::string, std::string) override { return nullptr; }
    VMRAppCommon::AgentStateValue GetStateVariable(std::string) override { return nullptr; }
    int SetStateVariable(std::string, std::string, VMRAppCommon::AgentStateValue) override { return 0; }
    int SetStateVariable(std::string, VMRAppCommon::AgentStateValue) override { return 0; }
    int ClearStateVariables() override { return 0; }
    std::vector<std::string> GetStateVariableNames(std::string) override { return {}; }
    std::shared_ptr<DraveneCommon::ILogger> GetLogger() override { return nullptr; }
    int GetServiceState() override { return 0; }
    int GetUpdateState() override { return 0; }
    int Suspend() override { return 0; }
    int Resume() override { return 0; }
    int GetState() override { return 2; }
    // Empty while the agent is "not running".
    std::shared_ptr<VMRAppCommon::IVMRProfileManager> GetProfileManager() override
    {
        // Switching running off hides the manager without emptying it: switched on again, the
        // agent returns the same manager with the same profiles.
        return running ? profiles : nullptr;
    }
    bool IsAgentReachable() override { return true; }
    int ReportError(std::string, std::u16string) override { return 0; }
    int ClearError(std::string) override { return 0; }
    std::set<std::string> GetErrors() override { return {}; }
    // Sets every output, so a caller never reads a value left over from before the call.
    int GetVersionInfo(std::string& version, uint32_t& build, int& kind) override
    {
        version.clear();
        build = 0;
        kind = 1;
        return 0;
    }
    void SetRunningState() override {}
    void SetState(int) override {}
    std::u16string GetDataDirectory() override { return {}; }

    std::shared_ptr<ProfileManager> profiles = std::make_shared<ProfileManager>();
    // Affects GetProfileManager alone; GetState and IsAgentReachable answer the same either way.
    bool running = true;

private:
    std::string uid_;
};

class AgentManager : public VMRAppCommon::IVMRAgentManager {
public:
    int GetSenderType() override { return 0; }
    int Initialize() override { return 0; }
    int Terminate() override { return 0; }
    std::string GetLocalAgentUID() override { return localAgentUID; }
    // The filter argument is ignored.
    VMRAppCommon::AgentList GetAgents(int) override { return GetAllAgents(); }
    // The list comes out in UID order, because the map is sorted by UID.
    VMRAppCommon::AgentList GetAllAgents() override
    {
        VMRAppCommon::AgentList all;
        for (const auto& [uid, agent] : agents)
            all.push_back(agent);
        return all;
    }
    // Looks the UID up at the time of the call, so it is null until an agent with that UID has
    // been added, and follows a later change of localAgentUID.
    std::shared_ptr<VMRAppCommon::IVMRAgent> GetLocalAgent() override { return GetAgent(localAgentUID); }
    void AddAgent(std::string, std::string) override {}
    void RemoveAgent(std::string) override {}
    // Uses find rather than the index operator, which would leave an empty entry behind for each
    // unknown UID.
    std::shared_ptr<VMRAppCommon::IVMRAgent> GetAgent(std::string agentUID) override
    {
        auto found = agents.find(agentUID);
        return found == agents.end() ? nullptr : found->second;
    }
    int GetDatabaseSchemaVersion() override { return 220530; }

    // The agent with this UID, made on first use, holding the profile.
    std::shared_ptr<Agent> AddProfile(const std::string& agentUID, const VMRAppCommon::ProfilePtr& profile)
    {
        // Indexing inserts a null pointer for a new UID, and the reference lets the new agent be
        // stored straight into that slot. A second call with the same UID finds the agent there
        // and adds to its existing profiles.
        auto& agent = agents[agentUID];
        if (!agent)
            agent = std::make_shared<Agent>(agentUID);
        agent->profiles->Add(profile);
        return agent;
    }

    std::string localAgentUID = "local-agent";
    std::map<std::string, std::shared_ptr<Agent>> agents;
};

}  // namespace AgentDoubles
