// The profile that the settings window shows while a new backup or import is still being chosen:
// it lives only in memory around the one store opened for the choice, persists nothing, and
// answers what it cannot do with "not available" (2). Destroying it does not close the store; the
// store's owner does that.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "profiles/engine/IVMRProfile.h"

namespace VMRAppCommon {

class TempStoreProfile : public IVMRProfile {
public:
    // store may be empty; profileType is 0 for a backup, 1 for an import.
    TempStoreProfile(std::shared_ptr<DraveneMIMEEngineCommon::AssetStoreBase> store, int profileType,
                     std::u16string profileName);

    int Initialize() override { return 0; }
    int Terminate() override { return 0; }
    std::u16string GetProfileName() override { return profileName_; }
    // A temporary profile is never renamed: throws std::runtime_error.
    int SetProfileName(const std::u16string& name) override;
    // A new identifier on every call: the profile has none of its own yet.
    std::string GetProfileUID() override;
    int GetProfileType() override { return profileType_; }
    int GetSourceType() override;
    std::u16string GetSourceInfo() override;
    // Role 0 is the one store; the other roles are empty.
    std::vector<std::shared_ptr<DraveneMIMEEngineCommon::AssetStoreBase>> GetStores(int role) override;
    std::shared_ptr<DraveneMIMEEngineCommon::ScheduleSpec> GetSchedule() override { return nullptr; }
    void UpdateSchedule(DraveneMIMEEngineCommon::ScheduleSpec) override {}
    bool IsScheduleActive() override { return false; }
    void StartSchedule() override {}
    void StopSchedule() override {}
    // Straight to the store, every call.
    int OpenStores(std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                   std::shared_ptr<DraveneCommon::ICancelable> cancel, int mode, bool userInitiated) override;
    int CloseStores() override;
    bool GetFolderQueryStatus(const std::string&, int&) override { return false; }
    void UpdateFolderQueryStatuses(const FolderQueryStatusList&, bool) override {}
    int GetStatus() override { return 2; }
    bool GetAutoBackupNewFolders() override { return false; }
    int SyncWithSource(bool) override { return 2; }
    void CancelSync(bool) override {}
    bool IsStopRequested() override { return false; }
    ProfileSyncStatus GetLastSyncStatus() override;
    uint64_t GetTotalAssetCount() override { return 0; }
    uint32_t GetDayAssetCount() override { return 0; }
    std::vector<AssetCountDay> GetAssetCountDays() override { return {}; }
    std::shared_ptr<DraveneCommon::ILogger> GetLogger() override { return nullptr; }
    std::u16string GetDataDirectory() override { return {}; }
    std::string GetStoreUID(const std::shared_ptr<DraveneMIMEEngineCommon::AssetStoreBase>&) override { return {}; }
    std::shared_ptr<DraveneMIMEEngineCommon::AssetStoreBase> GetStoreByUID(const std::string&) override
    {
        return nullptr;
    }
    int RemoveStore(const std::string&) override { return 2; }
    uint64_t GetStoreFlags(const std::string&) override { return 0; }
    int GetStoreRole(const std::string&) override { return 1000; }
    int SetAutoBackupNewFolders(bool) override { return 2; }
    // The one configuration, kept whatever the store UID.
    int UpdateServerConfiguration(const std::string& storeUID,
                                  std::shared_ptr<DraveneMIMEEngineCommon::ServerConfiguration> configuration) override;
    std::shared_ptr<DraveneMIMEEngineCommon::ServerConfiguration> GetServerConfiguration(
        const std::string& storeUID) override;
    std::vector<std::shared_ptr<DraveneMIMEEngineCommon::StorageLocation>> GetStoreLocations(
        const std::string&) override
    {
        return {};
    }
    int GetStoreEncryption(const std::string&, std::shared_ptr<std::vector<uint8_t>>&, std::string&) override
    {
        return 0;
    }
    int SetStoreSecurity(const std::string&, std::shared_ptr<std::vector<uint8_t>>, const std::string&) override
    {
        return 0;
    }
    bool LockOperations(bool) override { return false; }
    void UnlockOperations() override {}
    uint64_t GetFlags() override { return 0; }
    int DetachProfile() override { return 2; }
    int ReportError(const std::string&, const std::u16string&) override { return 2; }
    int ClearError(const std::string&) override { return 2; }
    void GetReportedErrors(std::set<std::string>& errorIds) override { errorIds.clear(); }
    int ExportSnapshot(std::shared_ptr<DraveneMIMEEngineCommon::StorageLocation>,
                       std::shared_ptr<DraveneCommon::IProgressPresenter>, std::shared_ptr<DraveneCommon::ICancelable>,
                       std::shared_ptr<std::vector<uint8_t>>,
                       std::shared_ptr<DraveneMIMEEngineCommon::RSAEncryption>) override
    {
        return 2;
    }

private:
    std::u16string sourceInfo_;
    // Never set: the answer of a profile without a store.
    int sourceType_ = 0;
    std::mutex configurationMutex_;
    std::shared_ptr<DraveneMIMEEngineCommon::ServerConfiguration> serverConfiguration_;
    std::shared_ptr<DraveneMIMEEngineCommon::AssetStoreBase> store_;
    int profileType_;
    std::u16string profileName_;
};

}  // namespace VMRAppCommon
