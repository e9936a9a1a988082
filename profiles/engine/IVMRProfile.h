// A backup profile as the rest of the program sees it: its identity and settings, its stores, its
// schedule and runs, and the errors it reports.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "assets/Syncable.h"
#include "core/timer/ScheduleSpec.h"
#include "profiles/engine/AssetCountDay.h"
#include "profiles/engine/ProfileSyncStatus.h"

namespace DraveneCommon {
class ICancelable;
class ILogger;
class IProgressPresenter;
}  // namespace DraveneCommon

namespace DraveneMIMEEngineCommon {
class AssetStoreBase;
class RSAEncryption;
class ServerConfiguration;
class StorageLocation;
}  // namespace DraveneMIMEEngineCommon

namespace VMRAppCommon {

enum ProfileKind : int32_t {
    ProfileKindBackup = 0,
    ProfileKindImport = 1,
    ProfileKindArchive = 2,
};

// The profile's run status (its sender status).
enum ProfileStatus : int32_t {
    ProfileLoaded = 0,
    ProfileReindexing = 1,
    ProfileReady = 2,
    ProfileTerminated = 5,
    ProfileUpgradeRequired = 6,
    ProfileSyncRunning = 7,
};

// Profile flag bits the engine reads; the low 48 bits are stored.
enum ProfileFlag : uint64_t {
    ProfileSourceDetached = 0x2,
    ProfileMarkedForDeletion = 0x4,
    ProfileBackupRan = 0x8,
    ProfileSharedStoresSynced = 0x10,
    ProfilePlaceholder = 0x20,
    // The Apple Mail source was chosen as a mailbox archive: the store type alone does not tell
    // the two ways of choosing it apart, and the profile is labelled by the way.
    ProfileSourceMailboxArchive = 0x40,
};

// What OpenStores opens.
enum ProfileOpenMode : int32_t {
    ProfileOpenNothing = 0,
    ProfileOpenViewCache = 1,
    ProfileOpenAllButSource = 2,
    // Everything, the source included unless the last stored status was 1.
    ProfileOpenForBackup = 3,
};

using KeyValueList = std::vector<std::pair<std::string, std::string>>;
using FolderQueryStatusList = std::vector<std::pair<std::string, int>>;

class IVMRProfile : public DraveneMIMEEngineCommon::ISyncable {
public:
    IVMRProfile();
    ~IVMRProfile() override;

    virtual int Initialize() = 0;
    virtual int Terminate() = 0;
    virtual std::u16string GetProfileName() = 0;
    virtual int SetProfileName(const std::u16string& name) = 0;
    virtual std::string GetProfileUID() = 0;
    virtual int GetProfileType() = 0;
    virtual int GetSourceType() = 0;
    virtual std::u16string GetSourceInfo() = 0;
    virtual std::vector<std::shared_ptr<DraveneMIMEEngineCommon::AssetStoreBase>> GetStores(int role) = 0;
    virtual std::shared_ptr<DraveneMIMEEngineCommon::ScheduleSpec> GetSchedule() = 0;
    virtual void UpdateSchedule(DraveneMIMEEngineCommon::ScheduleSpec spec) = 0;
    virtual bool IsScheduleActive() = 0;
    virtual void StartSchedule() = 0;
    virtual void StopSchedule() = 0;
    virtual int OpenStores(std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                           std::shared_ptr<DraveneCommon::ICancelable> cancel, int mode, bool userInitiated) = 0;
    virtual int CloseStores() = 0;
    virtual bool GetFolderQueryStatus(const std::string& folderUID, int& status) = 0;
    virtual void UpdateFolderQueryStatuses(const FolderQueryStatusList& statuses, bool replaceAll) = 0;
    virtual int GetStatus() = 0;
    virtual bool GetAutoBackupNewFolders() = 0;
    virtual int SyncWithSource(bool userInitiated) = 0;
    virtual void CancelSync(bool wait) = 0;
    virtual bool IsStopRequested() = 0;
    virtual ProfileSyncStatus GetLastSyncStatus() = 0;
    virtual uint64_t GetTotalAssetCount() = 0;
    virtual uint32_t GetDayAssetCount() = 0;
    virtual std::vector<AssetCountDay> GetAssetCountDays() = 0;
    virtual std::shared_ptr<DraveneCommon::ILogger> GetLogger() = 0;
    virtual std::u16string GetDataDirectory() = 0;
    virtual std::string GetStoreUID(const std::shared_ptr<DraveneMIMEEngineCommon::AssetStoreBase>& store) = 0;
    virtual std::shared_ptr<DraveneMIMEEngineCommon::AssetStoreBase> GetStoreByUID(const std::string& storeUID) = 0;
    virtual int RemoveStore(const std::string& storeUID) = 0;
    virtual uint64_t GetStoreFlags(const std::string& storeUID) = 0;
    virtual int GetStoreRole(const std::string& storeUID) = 0;
    virtual int SetAutoBackupNewFolders(bool on) = 0;
    virtual int UpdateServerConfiguration(const std::string& storeUID,
                                          std::shared_ptr<DraveneMIMEEngineCommon::ServerConfiguration> configuration) = 0;
    virtual std::shared_ptr<DraveneMIMEEngineCommon::ServerConfiguration> GetServerConfiguration(
        const std::string& storeUID) = 0;
    virtual std::vector<std::shared_ptr<DraveneMIMEEngineCommon::StorageLocation>> GetStoreLocations(
        const std::string& storeUID) = 0;
    virtual int GetStoreEncryption(const std::string& storeUID, std::shared_ptr<std::vector<uint8_t>>& key,
                                   std::string& publicKeyPEM) = 0;
    virtual int SetStoreSecurity(const std::string& storeUID, std::shared_ptr<std::vector<uint8_t>> key,
                                 const std::string& publicKeyPEM) = 0;
    virtual bool LockOperations(bool stop) = 0;
    virtual void UnlockOperations() = 0;
    virtual uint64_t GetFlags() = 0;
    virtual int DetachProfile() = 0;
    virtual int ReportError(const std::string& errorId, const std::u16string& message) = 0;
    virtual int ClearError(const std::string& errorId) = 0;
    virtual void GetReportedErrors(std::set<std::string>& errorIds) = 0;
    // Brings the snapshot of the backup kept in the location up to date: what it holds is checked
    // against the backup, then what it lacks is appended. The snapshot keeps the backup's
    // encryption: an empty key pair takes the key of the backup stores. 0 done, 1 cancelled, 2
    // failed, 5 refused because the backup is encrypted and its key is not held (locked).
    virtual int ExportSnapshot(std::shared_ptr<DraveneMIMEEngineCommon::StorageLocation> location,
                               std::shared_ptr<DraveneCommon::IProgressPresenter> presenter,
                               std::shared_ptr<DraveneCommon::ICancelable> cancel,
                               std::shared_ptr<std::vector<uint8_t>> storeKey,
                               std::shared_ptr<DraveneMIMEEngineCommon::RSAEncryption> publicKey)
    {
        (void)location, (void)presenter, (void)cancel, (void)storeKey, (void)publicKey;
        return 2;
    }

    static int32_t SenderTypeId();
    int GetSenderType() override { return SenderTypeId(); }
};

}  // namespace VMRAppCommon
