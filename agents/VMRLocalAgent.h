// The agent of this computer: its folder (named after its uid) in the application-data folder,
// its log "orvane.agent.log" there, and a team profile manager over the agent database.
#pragma once

#include <memory>
#include <string>

#include "agents/VMRAgentBase.h"

namespace VMRAppCommon {

// The uid of the one agent of the program.
inline constexpr char kStandaloneAgentUID[] = "com.orvane.standaloneagent";

class VMRLocalAgent : public VMRAgentBase {
public:
    VMRLocalAgent(sqlite3* db, std::string agentUID, const std::u16string& appDataFolder);

    // The folder, the log and the profile manager, which loads the profiles: its result.
    int Initialize() override;
    int Terminate() override;
    int ApplyAgentSetting(std::string) override { return 0; }
    int GetAgentType() override { return 1; }
    std::u16string GetDisplayName() override { return u"Local Computer"; }
    std::u16string GetDescription() override { return u"Current Computer"; }
    std::string GetAgentAddress() override { return {}; }
    int GetQueuedCommandCount() override { return 0; }
    int GetConnectionState() override { return 2; }
    int GetServiceState() override { return 2; }
    int GetUpdateState() override { return 2; }
    // Stops the profiles (state 6) and starts them again (state 2).
    int Suspend() override;
    int Resume() override;
    bool IsAgentReachable() override { return true; }
    // Silent: only a suspend or a resume is announced.
    void SetRunningState() override;

    virtual void CreateProfileManager();
    // Called just before the profile manager loads the profiles.
    virtual void OnProfileManagerStarting() {}
};

// The class the agent manager makes.
class VMRStandaloneAgent : public VMRLocalAgent {
public:
    using VMRLocalAgent::VMRLocalAgent;
};

}  // namespace VMRAppCommon
