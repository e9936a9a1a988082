// An agent: the owner of a set of backup profiles, with its profile manager, a folder and a log of
// its own, persistent state variables and the errors it currently reports. The profile manager
// reaches its agent through this interface; the agents themselves live with the agent manager.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/notify/IDVNotification.h"

namespace DraveneCommon {
class ILogger;
}

namespace VMRAppCommon {

class IVMRProfileManager;

// A state variable's value; an empty pointer means "no value".
using AgentStateValue = std::shared_ptr<std::vector<uint8_t>>;

class IVMRAgent : public virtual DraveneMIMEEngineCommon::IDVNotificationSender {
public:
    ~IVMRAgent() override = default;

    virtual int Initialize() = 0;
    virtual int Terminate() = 0;
    virtual int ApplyAgentSetting(std::string setting) = 0;
    // 1 for the agent of this computer.
    virtual int GetAgentType() = 0;
    virtual std::u16string GetDisplayName() = 0;
    virtual std::u16string GetDescription() = 0;
    // The agent uid that every profile row of the agent carries.
    virtual std::string GetUID() = 0;
    virtual std::string GetAgentAddress() = 0;
    // The display name as a file name; agents of other types add "-" and the CRC-32 of their uid.
    virtual std::u16string GetSafeName() = 0;
    virtual int GetQueuedCommandCount() = 0;
    virtual int GetConnectionState() = 0;

    // Grouped variables live under group + "." + name; the variable named after the group lists
    // its members, each followed by a line feed, in the order they were added.
    virtual AgentStateValue GetStateVariable(std::string group, std::string name) = 0;
    virtual AgentStateValue GetStateVariable(std::string key) = 0;
    // 2 (and nothing written) when the group or the name is empty.
    virtual int SetStateVariable(std::string group, std::string name, AgentStateValue value) = 0;
    // An empty value deletes the variable.
    virtual int SetStateVariable(std::string key, AgentStateValue value) = 0;
    virtual int ClearStateVariables() = 0;
    virtual std::vector<std::string> GetStateVariableNames(std::string group) = 0;

    // Empty before Initialize.
    virtual std::shared_ptr<DraveneCommon::ILogger> GetLogger() = 0;
    virtual int GetServiceState() = 0;
    virtual int GetUpdateState() = 0;
    virtual int Suspend() = 0;
    virtual int Resume() = 0;
    // 0 constructed, 2 running, 6 suspended.
    virtual int GetState() = 0;
    // Empty unless the agent is running.
    virtual std::shared_ptr<IVMRProfileManager> GetProfileManager() = 0;
    virtual bool IsAgentReachable() = 0;

    // Writes the text to the agent log; an identifier is announced only when it is not reported
    // already.
    virtual int ReportError(std::string errorId, std::u16string text) = 0;
    virtual int ClearError(std::string errorId) = 0;
    virtual std::set<std::string> GetErrors() = 0;

    // The program's version text and build number; kind is always 1.
    virtual int GetVersionInfo(std::string& version, uint32_t& build, int& kind) = 0;
    virtual void SetRunningState() = 0;
    // Announces a change of state; an equal value changes nothing.
    virtual void SetState(int state) = 0;
    virtual std::u16string GetDataDirectory() = 0;
};

}  // namespace VMRAppCommon
