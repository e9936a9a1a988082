// What the activity centre reads of the agents, the USB auto-copy and the application security.
// The start-up installs an implementation over the engine's managers; without one the centre
// sees no local agent, no snapshot agents and no security set up.
#pragma once

#include "agents/usb/AutoSnapshotAgentUpdatedNotification.h"
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "assets/Syncable.h"

namespace VMRAppCommon {

class IVMRProfile;

// One profile's snapshot copy to a USB drive; its progress arrives as SyncProgressUpdateNotification
// with the agent as sender.
class ISnapshotAgent : public DraveneMIMEEngineCommon::ISyncable {
public:
    static int32_t SenderTypeId();
    int GetSenderType() override { return SenderTypeId(); }

    virtual std::string GetAgentId() = 0;
    // The agent that owns the profile.
    virtual std::string GetAgentUID() = 0;
    virtual std::string GetProfileUID() = 0;
    virtual std::u16string GetExportPath() = 0;
    // 0 and 3 success, 1 canceled by the user, 2 and 4 error.
    virtual int GetCopyResult() = 0;
    // Empty for a copy the user started; the drive configuration of an automatic one.
    virtual std::string GetConfigurationUID() = 0;
    // Blocks its thread until the copy is done.
    virtual void CopyProfileSnapshot() = 0;
    virtual void Cancel() = 0;
};


using ProfileFilter = std::function<bool(IVMRProfile&)>;

class IActivitySources {
public:
    virtual ~IActivitySources() = default;
    // -1 when there is no local agent.
    virtual int GetLocalAgentState() = 0;
    // The local agent's profiles that pass the filter, in the manager's order; false when there
    // is no local agent or it has no profile manager.
    virtual bool GetLocalProfiles(const ProfileFilter& filter, std::vector<std::shared_ptr<IVMRProfile>>& profiles) = 0;
    virtual std::shared_ptr<IVMRProfile> GetLocalProfileByUID(const std::string& uid) = 0;
    // The profile of another agent by the agent's UID (only the local agent is known).
    virtual std::shared_ptr<IVMRProfile> GetAgentProfile(const std::string& agentUID, const std::string& profileUID) = 0;
    virtual bool IsSecuritySetUp() = 0;
    virtual bool IsDashboardLocked() = 0;
    // Asks for the application password; true once it unlocks the application.
    virtual bool Authenticate(bool offerRemember, const std::string& keyChainEntry) = 0;
    virtual std::vector<std::shared_ptr<ISnapshotAgent>> GetSnapshotAgents() = 0;
    // The drive's label of a registered USB configuration row.
    virtual bool FindUSBLabel(const std::string& configurationUID, const std::string& profileUID,
                              const std::string& agentUID, std::string& label) = 0;
};

std::shared_ptr<IActivitySources> GetActivitySources();
void SetActivitySources(std::shared_ptr<IActivitySources> sources);

// Seconds since 1970 as the reminders read them; tests install a clock of their own (empty: the
// system clock).
int64_t ActivityClockNow();
void SetActivityClock(std::function<int64_t()> clock);

}  // namespace VMRAppCommon
