// Keeps the registrations of backup profiles on USB drives (the table "USBSnapshotProfileInfo" of
// the agent database and the configuration file on each drive) and turns drive arrivals and
// removals into snapshot agents. Only a profile that both places name gets an agent.
//
// Lock order: the manager lock, then a drive object's lock, then the watcher's lock. Drive events
// only queue jobs on "AutoSnapshotUSBQueue"; the jobs take the manager lock.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "agents/usb/AutoSnapshotUSBProfileManager.h"
#include "agents/usb/IUSBDriveNotificationHandler.h"
#include "agents/usb/USBConfigInfo.h"
#include "core/notify/IDVNotification.h"

struct sqlite3;

namespace DraveneMIMEEngineCommon {
class USBDriveWatcher;
}

namespace VMRAppCommon {

class AutoSnapshotUSBManager : public DraveneMIMEEngineCommon::IUSBDriveNotificationHandler,
                               public IUSBSnapshotConfigProvider,
                               public DraveneMIMEEngineCommon::IDVNotificationSender,
                               public std::enable_shared_from_this<AutoSnapshotUSBManager> {
public:
    // The agent database, opened in full-mutex mode, is not owned. The watcher gives the drives;
    // the process's watcher when none is given.
    explicit AutoSnapshotUSBManager(sqlite3* database, DraveneMIMEEngineCommon::USBDriveWatcher* watcher = nullptr);

    void DriveStatusUpdated() override;
    bool PreEject(const std::string&) override { return true; }
    void PostEject(const std::string& driveName) override;
    virtual std::shared_ptr<AutoSnapshotUSBProfileManager> GetUSBProfileManager(const std::string& driveName);

    std::string GetManagerUID() override;
    USBConfigInfo GetConfiguration(const std::string& configurationUID, const std::string& agentUID,
                                   const std::string& profileUID) override;
    std::vector<USBConfigInfo> GetConfigurationProfiles(const std::string& configurationUID) override;
    std::vector<USBConfigInfo> GetProfileConfigurations(const std::string& agentUID,
                                                        const std::string& profileUID) override;

    static int32_t SenderTypeId();
    int GetSenderType() override { return SenderTypeId(); }

    // 0 when done, 2 when a key is missing.
    int AddProfileConfiguration(const USBConfigInfo& info);
    int RemoveProfileConfiguration(const USBConfigInfo& info);
    // 0 when the manager UID now equals uid, else 2.
    int SetManagerUID(const std::string& uid);
    std::string GetConfigurationUID(const std::string& driveName);
    std::string GetDriveForConfiguration(const std::string& configurationUID);
    std::shared_ptr<AutoSnapshotAgent> GetSnapshotAgent(const std::string& snapshotAgentId);
    std::vector<std::shared_ptr<AutoSnapshotAgent>> GetSnapshotAgents();
    std::vector<std::shared_ptr<AutoSnapshotAgent>> GetProfileSnapshotAgents(const std::string& agentUID,
                                                                             const std::string& profileUID);

    // Forgets every drive (shutdown): the drive objects hold the manager.
    void Clear();

    // The bodies of the queued drive jobs.
    void RunArrivalJob();
    void RunRemovalJob(const std::string& driveName);

private:
    void PostAgentUpdate(const std::shared_ptr<AutoSnapshotAgent>& agent, int32_t available);

    std::recursive_mutex managerLock;
    sqlite3* database;
    std::map<std::string, std::shared_ptr<AutoSnapshotUSBProfileManager>> drives;
    std::string managerUID;
    // Guards the manager UID alone: drive objects read it under their own locks while a
    // migration may set it.
    std::mutex uidLock;
    DraveneMIMEEngineCommon::USBDriveWatcher* watcher;
};

// The process-wide manager; empty before start-up sets it and after shutdown clears it.
std::shared_ptr<AutoSnapshotUSBManager> GetAutoSnapshotUSBManager();
void SetAutoSnapshotUSBManager(std::shared_ptr<AutoSnapshotUSBManager> manager);

}  // namespace VMRAppCommon
