// The dashboard's view of a USB snapshot copy over the agents' own snapshot agent: the activity
// centre knows snapshot copies only as ISnapshotAgent, the USB auto-copy manager makes
// AutoSnapshotAgent objects.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "agents/usb/SnapshotAgent.h"
#include "ui/workflows/ActivitySources.h"

namespace VMRAppCommon {

class SnapshotAgentAdapter : public ISnapshotAgent {
public:
    explicit SnapshotAgentAdapter(std::shared_ptr<SnapshotAgent> agent);

    std::string GetAgentId() override;
    // The local agent's UID for a copy of a local profile (the snapshot agent leaves it empty).
    std::string GetAgentUID() override;
    std::string GetProfileUID() override;
    std::u16string GetExportPath() override;
    int GetCopyResult() override;
    std::string GetConfigurationUID() override;
    void CopyProfileSnapshot() override;
    void Cancel() override;
    // The progress is the snapshot agent's own (its presenter reports there).
    std::shared_ptr<DraveneMIMEEngineCommon::SyncProgressData> GetSyncProgress() override;
    void SetSyncProgress(std::shared_ptr<DraveneMIMEEngineCommon::SyncProgressData> progress) override;

    const std::shared_ptr<SnapshotAgent>& GetSnapshotAgent() const { return agent_; }

private:
    std::shared_ptr<SnapshotAgent> agent_;
};

// One adapter per snapshot agent for as long as the agent is listed: the dashboard keeps weak
// references (its cancel button) and finds an agent's progress by its id.
class SnapshotAgentAdapters {
public:
    std::vector<std::shared_ptr<ISnapshotAgent>> Wrap(const std::vector<std::shared_ptr<AutoSnapshotAgent>>& agents);

private:
    std::mutex lock_;
    std::map<const SnapshotAgent*, std::shared_ptr<SnapshotAgentAdapter>> adapters_;
};

}  // namespace VMRAppCommon
