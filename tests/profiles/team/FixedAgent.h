// An agent that answers every question with a fixed value: the owner that team profile managers
// need in tests that run no agent.
#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "profiles/managers/IVMRAgent.h"

namespace TeamProfileTest {

using namespace VMRAppCommon;

// Only the UID can be chosen; everything else is a constant or an empty value. Nothing is stored:
// the setters and ReportError return 0 and drop their arguments, so GetStateVariable and GetErrors
// stay empty whatever was set before. A test that needs state to be read back needs another agent.
class FixedAgent : public IVMRAgent {
public:
    // The UID is what ties the agent to profiles: the backup tests pass the same text here and as
    // agentUID in the profile setup.
    explicit FixedAgent(std::string uid) : uid_(std::move(uid)) {}
    std::string GetUID() override { return uid_; }
    int GetSenderType() override { return 0; }
    int Initialize() override { return 0; }
    int Terminate() override { return 0; }
    int ApplyAgentSetting(std::string) override { return 0; }
    int GetAgentType() override { return 1; }
    std::u16string GetDisplayName() override { return {}; }
    std::u16string GetDescription() override { return {}; }
    std::string GetAgentAddress() override { return {}; }
    std::u16string GetSafeName() override { return {}; }
    int GetQueuedCommandCount() override { return 0; }
    int GetConnectionState() override { return 2; }
    AgentStateValue GetStateVariable(std::string, std::string) override { return {}; }
    AgentStateValue GetStateVariable(std::string) override { return {}; }
    int SetStateVariable(std::string, std::string, AgentStateValue) override { return 0; }
    int SetStateVariable(std::string, AgentStateValue) override { return 0; }
    int ClearStateVariables() override { return 0; }
    std::vector<std::string> GetStateVariableNames(std::string) override { return {}; }
    // An empty pointer, as from GetProfileManager: code that logs through the agent has to check
    // it before use.
    std::shared_ptr<DraveneCommon::ILogger> GetLogger() override { return {}; }
    int GetServiceState() override { return 2; }
    int GetUpdateState() override { return 2; }
    int Suspend() override { return 0; }
    int Resume() override { return 0; }
    int GetState() override { return 2; }
    std::shared_ptr<IVMRProfileManager> GetProfileManager() override { return {}; }
    bool IsAgentReachable() override { return true; }
    int ReportError(std::string, std::u16string) override { return 0; }
    int ClearError(std::string) override { return 0; }
    std::set<std::string> GetErrors() override { return {}; }
    // Returns 0 without writing to the three reference parameters, so they keep what the caller
    // put in them. Give them a value before the call.
    int GetVersionInfo(std::string&, uint32_t&, int&) override { return 0; }
    void SetRunningState() override {}
    void SetState(int) override {}
    std::u16string GetDataDirectory() override { return {}; }

private:
    std::string uid_;
};

}  // namespace TeamProfileTest
