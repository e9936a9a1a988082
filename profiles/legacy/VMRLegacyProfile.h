// A profile from before profiles were kept in the team profile tables: the same in-memory backup
// profile, with its settings in an SQLite file of its own inside its data folder. The program
// only loads such profiles, brings them up to date and copies them into team profiles.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "profiles/engine/VMRProfileBase.h"

namespace DraveneMIMEEngineCommon {
class StorageLocation;
}

namespace VMRAppCommon {

struct VMRProfileSetupInfo;

class VMRLegacyProfile : public VMRProfileBase {
public:
    using StorageLocationPtr = std::shared_ptr<DraveneMIMEEngineCommon::StorageLocation>;
    using StorageLocationList = std::vector<StorageLocationPtr>;

    // The data folder is the folder that holds the database file. Reads the stored flag word when
    // the file exists; throws std::invalid_argument("Profile_Flags") when it does not convert.
    VMRLegacyProfile(std::u16string profileName, std::string profileUID, std::u16string databasePath,
                     int32_t profileKind);
    ~VMRLegacyProfile() override;

    const std::u16string& GetDatabasePath() const { return databasePath; }

    // --- lifecycle ---
    int Terminate() override;
    // 0 read; 2 when the file is too new or cannot be used.
    int LoadProfile() override;
    // Brings the stores of a profile written by an older version up to date step by step: 0
    // nothing to do or done (a closing full re-index's result when one ran), 2 terminated, else
    // the first failing step's result. The schema version is written only at the end.
    int UpgradeProfile() override;

    // --- settings, stores and folder status ---
    int SetProfileName(const std::u16string& name) override;
    int SetSchedule() override;
    int SetServerConfiguration(const std::string& storeUID) override;
    int SetSourceInfo() override;
    int AddStore(const std::shared_ptr<StoreInfo>& row) override;
    int DeleteStore(const std::string& storeUID) override;
    int SetLastStatus() override;
    int GetLastStatus() override;
    uint64_t GetLastIndexedItemID() override;
    int SetLastIndexedItemID(uint64_t itemId) override;
    int SetStoreLocations(const std::string& storeUID) override;
    int SetAssetCountDay() override;
    int SetFlags() override;
    // Legacy profiles keep no store flags: 2, nothing written.
    int SetStoreFlags(const std::string& storeUID) override;
    bool GetFolderQueryStatus(const std::string& folderUID, int& status) override;
    int SetAutoBackupNewFolders(bool on) override;
    int SetFolderQueryStatuses(const FolderQueryStatusList& statuses, bool replaceAll) override;
    int GetFoldersWithQueryStatus(int queryStatus, std::set<std::string>& folderUIDs) override;
    ProfileSyncStatus GetSyncHistory() override;
    int AddSyncHistory(const ProfileSyncStatus& outcome) override;
    int CreateProgressPresenter(std::shared_ptr<DraveneCommon::ICancelableProgressPresenter>& presenter, int kind,
                                const std::u16string& icon, int value, std::function<bool()> cancelled) override;
    // Removes the data folder with everything in it; 0 also when it is not there.
    int RemoveProfileData() override;
    // Every folder status row, for the copy into a team profile; empty once terminated.
    std::vector<std::pair<std::string, int>> GetFolderQueryStatuses();

    // --- storage locations ---
    // The new location id; 0 when nothing was stored; 2 when terminated.
    int AddSpaceLocation(const LocationPtr& location) override;
    int RemoveSpaceLocation(const std::string& locationUID) override;
    int UpdateSpaceLocation(const LocationPtr& location) override;
    // Moves a backup store onto the new list of locations through the store's reform.
    int UpdateStoreLocations(const std::string& storeUID, const StorageLocationList& newLocations,
                             std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                             std::shared_ptr<DraveneCommon::ICancelable> cancel);

    // What a team profile needs to take this loaded profile over: its settings, its stores with
    // their locations, server configuration and keys, and its folder statuses. The data folder and
    // the owning agent are the caller's to fill.
    std::shared_ptr<VMRProfileSetupInfo> MakeSetupInfo();

    using VMRProfileBase::SetFlags;

private:
    int OpenDatabase();
    void CloseDatabase();
    void CreateProfileInfo();
    void MigrateOldTables(int32_t version);
    void ReadSettings();
    void ReadStoresAndLocations();
    int64_t FindLocationId(const std::string& locationUID);
    void WriteLogLine(const std::string& line);
    // The upgrade's steps once the locks are held; `kept` is the closing re-index's result.
    int RunUpgradeSteps(int32_t oldVersion, int& kept);
    int OpenStoreForUpgrade(const std::shared_ptr<StoreInfo>& row,
                            std::shared_ptr<DraveneCommon::IProgressPresenter> progress);
    int MigrateSourceFolderUIDs(const std::shared_ptr<StoreInfo>& source);
    int MarkPartialItems(const std::shared_ptr<StoreInfo>& source);

    std::u16string databasePath;
};

}  // namespace VMRAppCommon
