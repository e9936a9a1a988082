// Copies the current state of one backup profile into a folder outside its storage (normally on a
// registered USB drive): the profile exports its snapshot into a sub-folder named with its UID.
// One run per agent at a time; progress goes to the dashboard, and a run can be cancelled.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "assets/Syncable.h"
#include "core/threads/ICancelable.h"
#include "core/threads/IProgressPresenter.h"

namespace VMRAppCommon {

class SnapshotAgent : public DraveneMIMEEngineCommon::ISyncable, public std::enable_shared_from_this<SnapshotAgent> {
public:
    // An empty agent UID means the local agent; the target folder is a local path of the system.
    SnapshotAgent(std::string agentUID, std::string profileUID, std::u16string targetFolder, bool keepInPlace);
    ~SnapshotAgent() override = default;

    virtual void SetProgressPresenter(std::shared_ptr<DraveneCommon::IProgressPresenter> presenter);
    virtual std::shared_ptr<DraveneCommon::IProgressPresenter> GetProgressPresenter();
    // With wait, returns once a running copy has ended.
    virtual void Cancel(bool wait);
    virtual bool IsCancelled() { return cancelRequested.load(); }
    virtual bool IsRunning() { return running.load(); }
    virtual std::string GetSnapshotAgentId() { return snapshotAgentId; }

    static int32_t SenderTypeId();
    int GetSenderType() override { return SenderTypeId(); }

    // One copy on the calling thread. 2 when the agent or the profile cannot be found or the
    // profile is not ready, or when the copy failed on the drive; 0 otherwise (also when nothing
    // was done because the profile is loading or terminated or a run of this agent is active).
    // The outcome of a copy is the agent's status.
    int CopyProfileSnapshot();
    // 2 while a copy runs, then the export's result (0 done, 1 cancelled, 2 failed, 5 refused).
    int GetStatus() const { return status.load(); }

    const std::string agentUID;
    const std::string profileUID;
    const std::u16string targetFolder;

private:
    // The folder the profile writes into, made ready (earlier copies moved aside unless kept in
    // place). Throws the file layer's error when the drive refuses.
    std::u16string PrepareDestination();

    std::atomic<std::shared_ptr<DraveneCommon::IProgressPresenter>> progressPresenter;
    std::atomic<bool> cancelRequested {false};
    std::atomic<bool> running {false};
    std::mutex copyLock;
    // Before the first run nothing failed and nothing was copied: 0.
    std::atomic<int> status {0};
    std::string snapshotAgentId;
    bool keepInPlace;
};

// The kind that the USB auto-copy creates for each registered profile found on a drive: it copies
// into the same snapshot folder every time.
class AutoSnapshotAgent : public SnapshotAgent {
public:
    AutoSnapshotAgent(std::string agentUID, std::string profileUID, std::u16string snapshotFolder,
                      std::string configurationUID);

    const std::string configurationUID;
};

}  // namespace VMRAppCommon

// The profile's cancel token during a copy: it answers and forwards to the agent.
class ProfileSnapshotCancelWrapper : public DraveneCommon::ICancelable {
public:
    explicit ProfileSnapshotCancelWrapper(std::weak_ptr<VMRAppCommon::SnapshotAgent> agent)
        : agent_(std::move(agent))
    {
    }
    bool IsCancelled() override;
    void Cancel() override;

private:
    std::weak_ptr<VMRAppCommon::SnapshotAgent> agent_;
};
