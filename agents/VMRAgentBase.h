// What every agent does wherever it runs: its uid and folder, the state variables in the agent
// database, the reported errors, the state and the profile manager it holds while running.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "profiles/managers/IVMRAgent.h"

struct sqlite3;

namespace VMRAppCommon {

// States of an agent.
enum AgentState : int {
    AgentConstructed = 0,
    AgentRunning = 2,
    AgentSuspended = 6,
};

class VMRAgentBase : public IVMRAgent, public std::enable_shared_from_this<VMRAgentBase> {
public:
    // The connection stays the agent manager's.
    VMRAgentBase(sqlite3* db, std::string agentUID);
    ~VMRAgentBase() override;

    static int32_t SenderTypeId();
    int GetSenderType() override { return SenderTypeId(); }

    // The part every agent shares: running, in state 2.
    int Initialize() override;
    int Terminate() override;
    std::string GetUID() override { return agentUID; }
    std::u16string GetSafeName() override;

    AgentStateValue GetStateVariable(std::string group, std::string name) override;
    AgentStateValue GetStateVariable(std::string key) override;
    int SetStateVariable(std::string group, std::string name, AgentStateValue value) override;
    int SetStateVariable(std::string key, AgentStateValue value) override;
    int ClearStateVariables() override;
    std::vector<std::string> GetStateVariableNames(std::string group) override;

    std::shared_ptr<DraveneCommon::ILogger> GetLogger() override;
    int GetState() override;
    std::shared_ptr<IVMRProfileManager> GetProfileManager() override;
    int ReportError(std::string errorId, std::u16string text) override;
    int ClearError(std::string errorId) override;
    std::set<std::string> GetErrors() override;
    int GetVersionInfo(std::string& version, uint32_t& build, int& kind) override;
    void SetState(int state) override;
    std::u16string GetDataDirectory() override { return agentFolder; }

    // The profile manager holds the agent as the agent holds it: the owner of the agent lets go
    // of both with this when it lets go of the agent.
    void ReleaseProfileManager();

protected:
    // The group's member keys in the order they were added.
    std::vector<std::string> ReadGroupIndex(const std::string& group);

    sqlite3* database;
    std::string agentUID;
    std::shared_ptr<IVMRProfileManager> profileManager;
    std::u16string agentFolder;
    std::atomic<bool> running {false};
    std::recursive_mutex lifecycleLock;
    std::recursive_mutex agentLock;
    std::u16string logPath;
    std::shared_ptr<DraveneCommon::ILogger> agentLog;
    std::set<std::string> reportedErrors;
    int state = AgentConstructed;
};

}  // namespace VMRAppCommon
