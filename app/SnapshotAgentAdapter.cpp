#include "app/SnapshotAgentAdapter.h"

#include "agents/IVMRAgentManager.h"

namespace VMRAppCommon {

SnapshotAgentAdapter::SnapshotAgentAdapter(std::shared_ptr<SnapshotAgent> agent) : agent_(std::move(agent)) {}

std::string SnapshotAgentAdapter::GetAgentId()
{
    return agent_->GetSnapshotAgentId();
}

std::string SnapshotAgentAdapter::GetAgentUID()
{
    if (!agent_->agentUID.empty())
        return agent_->agentUID;
    auto manager = GetAgentManager();
    return manager ? manager->GetLocalAgentUID() : std::string();
}

std::string SnapshotAgentAdapter::GetProfileUID()
{
    return agent_->profileUID;
}

std::u16string SnapshotAgentAdapter::GetExportPath()
{
    return agent_->targetFolder;
}

int SnapshotAgentAdapter::GetCopyResult()
{
    // The agent's status: 0 done, 1 cancelled, 2 failed (also while a copy runs), 5 refused for
    // want of the backup's key; the dashboard knows 0/3 success, 1 cancelled, 2/4 error.
    switch (agent_->GetStatus()) {
    case 0:
        return 0;
    case 1:
        return 1;
    case 5:
        return 4;
    default:
        return 2;
    }
}

std::string SnapshotAgentAdapter::GetConfigurationUID()
{
    auto automatic = std::dynamic_pointer_cast<AutoSnapshotAgent>(agent_);
    return automatic ? automatic->configurationUID : std::string();
}

void SnapshotAgentAdapter::CopyProfileSnapshot()
{
    agent_->CopyProfileSnapshot();
}

void SnapshotAgentAdapter::Cancel()
{
    agent_->Cancel(false);
}

std::shared_ptr<DraveneMIMEEngineCommon::SyncProgressData> SnapshotAgentAdapter::GetSyncProgress()
{
    return agent_->GetSyncProgress();
}

void SnapshotAgentAdapter::SetSyncProgress(std::shared_ptr<DraveneMIMEEngineCommon::SyncProgressData> progress)
{
    agent_->SetSyncProgress(std::move(progress));
}

std::vector<std::shared_ptr<ISnapshotAgent>> SnapshotAgentAdapters::Wrap(
    const std::vector<std::shared_ptr<AutoSnapshotAgent>>& agents)
{
    std::lock_guard<std::mutex> hold(lock_);
    std::map<const SnapshotAgent*, std::shared_ptr<SnapshotAgentAdapter>> kept;
    std::vector<std::shared_ptr<ISnapshotAgent>> wrapped;
    for (const auto& agent : agents) {
        if (!agent)
            continue;
        auto known = adapters_.find(agent.get());
        // The adapter holds its agent, so a listed address is never a new agent's.
        auto adapter = known != adapters_.end() ? known->second : std::make_shared<SnapshotAgentAdapter>(agent);
        kept[agent.get()] = adapter;
        wrapped.push_back(adapter);
    }
    adapters_ = std::move(kept);
    return wrapped;
}

}  // namespace VMRAppCommon
