// The agents of this installation and the agent database they keep their tables in. One manager
// per process, published with SetAgentManager by the start-up controller before other threads
// use it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/notify/IDVNotification.h"
#include "profiles/managers/IVMRAgent.h"

namespace VMRAppCommon {

using AgentList = std::vector<std::shared_ptr<IVMRAgent>>;

class IVMRAgentManager : public virtual DraveneMIMEEngineCommon::IDVNotificationSender {
public:
    ~IVMRAgentManager() override = default;

    // 0, or the code of the step that failed.
    virtual int Initialize() = 0;
    virtual int Terminate() = 0;
    virtual std::string GetLocalAgentUID() = 0;
    virtual AgentList GetAgents(int kind) = 0;
    virtual AgentList GetAllAgents() = 0;
    virtual std::shared_ptr<IVMRAgent> GetLocalAgent() = 0;
    virtual void AddAgent(std::string uid, std::string address) = 0;
    virtual void RemoveAgent(std::string uid) = 0;
    // Exact, byte-wise match of the uid; empty when there is no such agent.
    virtual std::shared_ptr<IVMRAgent> GetAgent(std::string agentUID) = 0;
    // The version recorded in the agent database file; the current version when there is no file
    // yet, -1 when the file records none.
    virtual int GetDatabaseSchemaVersion() = 0;
};

// Empty until start-up sets it.
std::shared_ptr<IVMRAgentManager> GetAgentManager();
// Terminates the manager that was set before, then keeps the new one.
void SetAgentManager(std::shared_ptr<IVMRAgentManager> manager);

}  // namespace VMRAppCommon
