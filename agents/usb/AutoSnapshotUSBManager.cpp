#include "agents/usb/AutoSnapshotUSBManager.h"

#include <sqlite3.h>

#include <algorithm>

#include "agents/usb/AutoSnapshotAgentUpdatedNotification.h"
#include "agents/usb/WinUSBDriveWatcher.h"
#include "core/notify/DVNotificationCenter.h"
#include "core/notify/NotificationTypeIds.h"
#include "core/sqlite/SQLiteExec.h"
#include "core/sqlite/SQLiteStatement.h"
#include "core/text/UUID.h"
#include "core/threads/ThreadHelpers.h"
#include "core/threads/WorkerQueue.h"

namespace VMRAppCommon {

namespace {

std::atomic<int32_t> autoSnapshotManagerSenderSlot {0};
[[maybe_unused]] const int32_t autoSnapshotManagerSenderAssigned =
    DraveneMIMEEngineCommon::AllocateSenderTypeId(autoSnapshotManagerSenderSlot);
std::atomic<int32_t> autoSnapshotAgentUpdatedSlot {0};
[[maybe_unused]] const int32_t autoSnapshotAgentUpdatedAssigned =
    DraveneMIMEEngineCommon::AllocateNotificationTypeId(autoSnapshotAgentUpdatedSlot);

std::atomic<std::shared_ptr<AutoSnapshotUSBManager>> processAutoSnapshotManager;

bool RegistrationKeysPresent(const USBConfigInfo& info)
{
    return !info.ConfigurationUID.empty() && !info.ProfileUID.empty() && !info.AgentUID.empty();
}

}  // namespace

int32_t AutoSnapshotAgentUpdatedNotification::TypeId()
{
    return DraveneMIMEEngineCommon::AllocateNotificationTypeId(autoSnapshotAgentUpdatedSlot);
}

int32_t AutoSnapshotUSBManager::SenderTypeId()
{
    return DraveneMIMEEngineCommon::AllocateSenderTypeId(autoSnapshotManagerSenderSlot);
}

std::shared_ptr<AutoSnapshotUSBManager> GetAutoSnapshotUSBManager()
{
    return processAutoSnapshotManager.load();
}

void SetAutoSnapshotUSBManager(std::shared_ptr<AutoSnapshotUSBManager> manager)
{
    processAutoSnapshotManager.store(std::move(manager));
}

AutoSnapshotUSBManager::AutoSnapshotUSBManager(sqlite3* database, DraveneMIMEEngineCommon::USBDriveWatcher* watcher)
    : database(database), watcher(watcher != nullptr ? watcher : USBDriveWatcherLocal::WinUSBDriveWatcher::Instance())
{
    DraveneCommon::SQLiteExecRetryBusy(
        database,
        "CREATE TABLE IF NOT EXISTS USBSnapshotProfileInfo (ROWID INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE, "
        "CONFIGURATIONUID TEXT, AGENTUID TEXT, PROFILEUID TEXT, USBLABEL TEXT, AUTOSTARTCOPY INTEGER, "
        "UNIQUE(CONFIGURATIONUID, PROFILEUID, AGENTUID))");
    sqlite3_exec(database, "SELECT VALUE from  'DBAttributes' WHERE KEY='USB_PROFILE_MANAGER_UID'",
                 DraveneCommon::SQLiteExecAppendText, &managerUID, nullptr);
    if (managerUID.empty()) {
        managerUID = Utilities::GetUUID();
        DraveneCommon::SQLiteStepToDone(DraveneCommon::SQLitePrepare(
            database, "INSERT INTO DBAttributes VALUES(NULL,'USB_PROFILE_MANAGER_UID',?1);", -1, managerUID));
    }
}

void AutoSnapshotUSBManager::DriveStatusUpdated()
{
    auto self = shared_from_this();
    DraveneCommon::AutoSnapshotUSBQueue().Post([self] { self->RunArrivalJob(); }, false);
}

void AutoSnapshotUSBManager::PostEject(const std::string& driveName)
{
    auto self = shared_from_this();
    DraveneCommon::AutoSnapshotUSBQueue().Post([self, driveName] { self->RunRemovalJob(driveName); }, false);
}

void AutoSnapshotUSBManager::PostAgentUpdate(const std::shared_ptr<AutoSnapshotAgent>& agent, int32_t available)
{
    DraveneMIMEEngineCommon::DVNotificationCenter::Instance()->PostNotification(
        std::make_shared<AutoSnapshotAgentUpdatedNotification>(shared_from_this(), agent->GetSnapshotAgentId(),
                                                               agent->agentUID, agent->profileUID, available));
}

void AutoSnapshotUSBManager::RunArrivalJob()
{
    std::lock_guard<std::recursive_mutex> lock(managerLock);
    for (const std::string& driveName : watcher->GetDrives()) {
        if (drives.count(driveName) != 0)
            continue;
        auto drive = std::make_shared<AutoSnapshotUSBProfileManager>(driveName, shared_from_this(), watcher);
        if (drive->LoadConfiguration() != 0)
            continue;
        drives[driveName] = drive;
        for (const auto& agent : drive->GetSnapshotAgents()) {
            PostAgentUpdate(agent, 1);
            if (GetConfiguration(agent->configurationUID, agent->agentUID, agent->profileUID).AutoStartCopy)
                DraveneCommon::RunDetached([agent] { agent->CopyProfileSnapshot(); });
        }
    }
}

void AutoSnapshotUSBManager::RunRemovalJob(const std::string& driveName)
{
    std::lock_guard<std::recursive_mutex> lock(managerLock);
    auto found = drives.find(driveName);
    if (found == drives.end())
        return;
    for (const auto& agent : found->second->GetSnapshotAgents())
        PostAgentUpdate(agent, 0);
    drives.erase(found);
}

void AutoSnapshotUSBManager::Clear()
{
    std::lock_guard<std::recursive_mutex> lock(managerLock);
    drives.clear();
}

std::shared_ptr<AutoSnapshotUSBProfileManager> AutoSnapshotUSBManager::GetUSBProfileManager(
    const std::string& driveName)
{
    std::lock_guard<std::recursive_mutex> lock(managerLock);
    auto found = drives.find(driveName);
    if (found != drives.end())
        return found->second;
    auto listed = watcher->GetDrives();
    if (std::find(listed.begin(), listed.end(), driveName) == listed.end())
        return nullptr;
    auto drive = std::make_shared<AutoSnapshotUSBProfileManager>(driveName, shared_from_this(), watcher);
    drive->LoadConfiguration();
    drives[driveName] = drive;
    return drive;
}

std::string AutoSnapshotUSBManager::GetConfigurationUID(const std::string& driveName)
{
    auto drive = GetUSBProfileManager(driveName);
    return drive ? drive->GetConfigurationUID() : std::string();
}

int AutoSnapshotUSBManager::AddProfileConfiguration(const USBConfigInfo& info)
{
    if (!RegistrationKeysPresent(info))
        return 2;
    std::string driveName = GetDriveForConfiguration(info.ConfigurationUID);
    auto drive = driveName.empty() ? nullptr : GetUSBProfileManager(driveName);
    if (drive) {
        if (auto agent = drive->AddSnapshotAgent(info.AgentUID, info.ProfileUID))
            PostAgentUpdate(agent, 1);
    }
    DraveneCommon::SQLiteStepToDone(DraveneCommon::SQLitePrepare(
        database,
        "INSERT OR REPLACE INTO USBSnapshotProfileInfo (CONFIGURATIONUID, AGENTUID, PROFILEUID, USBLABEL, "
        "AUTOSTARTCOPY) VALUES(?1, ?2, ?3, ?4, ?5)",
        -1, info.ConfigurationUID, info.AgentUID, info.ProfileUID, info.USBLabel, info.AutoStartCopy ? 1 : 0));
    return 0;
}

int AutoSnapshotUSBManager::RemoveProfileConfiguration(const USBConfigInfo& info)
{
    if (!RegistrationKeysPresent(info))
        return 2;
    std::string driveName = GetDriveForConfiguration(info.ConfigurationUID);
    auto drive = driveName.empty() ? nullptr : GetUSBProfileManager(driveName);
    if (drive) {
        if (auto agent = drive->RemoveSnapshotAgent(info.AgentUID, info.ProfileUID))
            PostAgentUpdate(agent, 0);
    }
    DraveneCommon::SQLiteStepToDone(DraveneCommon::SQLitePrepare(
        database, "DELETE FROM USBSnapshotProfileInfo WHERE CONFIGURATIONUID=?1 AND PROFILEUID=?2 AND AGENTUID=?3;",
        -1, info.ConfigurationUID, info.ProfileUID, info.AgentUID));
    return 0;
}

int AutoSnapshotUSBManager::SetManagerUID(const std::string& uid)
{
    if (DraveneCommon::SQLiteStepToDone(DraveneCommon::SQLitePrepare(
            database, "UPDATE 'DBAttributes' SET VALUE = ?1 WHERE KEY='USB_PROFILE_MANAGER_UID'", -1, uid)) == 0) {
        std::lock_guard<std::mutex> hold(uidLock);
        managerUID = uid;
    }
    return GetManagerUID() == uid ? 0 : 2;
}

std::string AutoSnapshotUSBManager::GetManagerUID()
{
    std::lock_guard<std::mutex> hold(uidLock);
    return managerUID;
}

std::string AutoSnapshotUSBManager::GetDriveForConfiguration(const std::string& configurationUID)
{
    std::lock_guard<std::recursive_mutex> lock(managerLock);
    for (const auto& [driveName, drive] : drives)
        if (drive->GetConfigurationUID() == configurationUID)
            return driveName;
    return {};
}

std::shared_ptr<AutoSnapshotAgent> AutoSnapshotUSBManager::GetSnapshotAgent(const std::string& snapshotAgentId)
{
    std::lock_guard<std::recursive_mutex> lock(managerLock);
    for (const auto& [driveName, drive] : drives)
        for (const auto& agent : drive->GetSnapshotAgents())
            if (agent->GetSnapshotAgentId() == snapshotAgentId)
                return agent;
    return nullptr;
}

std::vector<std::shared_ptr<AutoSnapshotAgent>> AutoSnapshotUSBManager::GetSnapshotAgents()
{
    std::lock_guard<std::recursive_mutex> lock(managerLock);
    std::vector<std::shared_ptr<AutoSnapshotAgent>> all;
    for (const auto& [driveName, drive] : drives)
        for (const auto& agent : drive->GetSnapshotAgents())
            all.push_back(agent);
    return all;
}

std::vector<std::shared_ptr<AutoSnapshotAgent>> AutoSnapshotUSBManager::GetProfileSnapshotAgents(
    const std::string& agentUID, const std::string& profileUID)
{
    std::vector<std::shared_ptr<AutoSnapshotAgent>> matching;
    for (const auto& agent : GetSnapshotAgents())
        if (agent->agentUID == agentUID && agent->profileUID == profileUID)
            matching.push_back(agent);
    return matching;
}

USBConfigInfo AutoSnapshotUSBManager::GetConfiguration(const std::string& configurationUID,
                                                       const std::string& agentUID, const std::string& profileUID)
{
    USBConfigInfo info;
    auto statement = DraveneCommon::SQLitePrepare(
        database,
        "SELECT USBLABEL, AUTOSTARTCOPY FROM USBSnapshotProfileInfo WHERE CONFIGURATIONUID =?1 AND PROFILEUID = ?2 "
        "AND AGENTUID=?3;",
        -1, configurationUID, profileUID, agentUID);
    while (statement && sqlite3_step(statement.get()) == SQLITE_ROW) {
        info.ConfigurationUID = configurationUID;
        info.AgentUID = agentUID;
        info.ProfileUID = profileUID;
        DraveneCommon::SQLiteColumnText(statement, 0, info.USBLabel);
        int64_t autoStart = 0;
        DraveneCommon::SQLiteColumnInt64(statement, 1, autoStart);
        info.AutoStartCopy = autoStart != 0;
    }
    return info;
}

std::vector<USBConfigInfo> AutoSnapshotUSBManager::GetConfigurationProfiles(const std::string& configurationUID)
{
    std::vector<USBConfigInfo> rows;
    auto statement = DraveneCommon::SQLitePrepare(
        database,
        "SELECT AGENTUID, PROFILEUID, USBLABEL, AUTOSTARTCOPY FROM USBSnapshotProfileInfo WHERE CONFIGURATIONUID=?1;",
        -1, configurationUID);
    while (statement && sqlite3_step(statement.get()) == SQLITE_ROW) {
        USBConfigInfo info;
        info.ConfigurationUID = configurationUID;
        DraveneCommon::SQLiteColumnText(statement, 0, info.AgentUID);
        DraveneCommon::SQLiteColumnText(statement, 1, info.ProfileUID);
        DraveneCommon::SQLiteColumnText(statement, 2, info.USBLabel);
        int64_t autoStart = 0;
        DraveneCommon::SQLiteColumnInt64(statement, 3, autoStart);
        info.AutoStartCopy = autoStart != 0;
        rows.push_back(std::move(info));
    }
    return rows;
}

std::vector<USBConfigInfo> AutoSnapshotUSBManager::GetProfileConfigurations(const std::string& agentUID,
                                                                            const std::string& profileUID)
{
    std::vector<USBConfigInfo> rows;
    auto statement = DraveneCommon::SQLitePrepare(
        database,
        "SELECT CONFIGURATIONUID, USBLABEL, AUTOSTARTCOPY FROM USBSnapshotProfileInfo WHERE PROFILEUID=?1 AND "
        "AGENTUID=?2;",
        -1, profileUID, agentUID);
    while (statement && sqlite3_step(statement.get()) == SQLITE_ROW) {
        USBConfigInfo info;
        info.AgentUID = agentUID;
        info.ProfileUID = profileUID;
        DraveneCommon::SQLiteColumnText(statement, 0, info.ConfigurationUID);
        DraveneCommon::SQLiteColumnText(statement, 1, info.USBLabel);
        int64_t autoStart = 0;
        DraveneCommon::SQLiteColumnInt64(statement, 2, autoStart);
        info.AutoStartCopy = autoStart != 0;
        rows.push_back(std::move(info));
    }
    return rows;
}

}  // namespace VMRAppCommon
