// How snapshot agents and drive objects reach a profile: the agents of the agent manager and the
// profile manager of each. The agent manager publishes it at start-up.
#pragma once

#include <memory>
#include <string>

namespace VMRAppCommon {

class IVMRAgent;
class IVMRProfileManager;

class ISnapshotAgentDirectory {
public:
    virtual ~ISnapshotAgentDirectory() = default;
    // Empty when the UID is not that of an agent.
    virtual std::shared_ptr<IVMRAgent> GetAgent(const std::string& agentUID) = 0;
    virtual std::shared_ptr<IVMRAgent> GetLocalAgent() = 0;
    // Empty while the agent is not running.
    virtual std::shared_ptr<IVMRProfileManager> GetProfileManager(const std::shared_ptr<IVMRAgent>& agent) = 0;
};

// Empty until start-up sets it.
std::shared_ptr<ISnapshotAgentDirectory> GetSnapshotAgentDirectory();
void SetSnapshotAgentDirectory(std::shared_ptr<ISnapshotAgentDirectory> directory);

}  // namespace VMRAppCommon
