// The profile kind that the team profile manager keeps: a profile whose settings live in the rows
// of the team profile tables, each setting written at once in its own column, with its stores and
// the storage locations they lie on.
//
// Lock order of every operation: the cloud-sync lock, then the base's sync, profile, store and
// state locks. Whatever must stop a running cloud synchronisation raises its stop flag before it
// waits for the cloud-sync lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "profiles/engine/VMRProfileBase.h"

struct sqlite3;

namespace DraveneMIMEEngineCommon {
class ArchiveCollectionStore;
class DVViewCacheAssetStore;
class StorageLocation;
}

namespace DVFileSystem {
class DVPath;
}

namespace VMRAppCommon {

// Profile flag: a cloud synchronisation is pending.
inline constexpr uint64_t kProfileCloudSyncPending = 0x100000000ull;
// Location flag bits that hold a requested replication mode plus 1.
inline constexpr uint64_t kLocationRequestedModeMask = 0xF00000000ull;
// The largest "meta<n>.zip" number taken from a folder: a larger one comes from a damaged or
// hostile folder and would overflow the copy's progress and loop bounds.
inline constexpr int64_t kMaxMetaZipNumber = 1000000000;
// Store flag bits that live in memory only and are cleared before the stores open.
inline constexpr uint64_t kStoreTransientBit48 = 0x1000000000000ull;
inline constexpr uint64_t kStoreTransientBit49 = 0x2000000000000ull;

class VMRTeamProfile : public VMRProfileBase {
public:
    using StorageLocationPtr = std::shared_ptr<DraveneMIMEEngineCommon::StorageLocation>;
    using StorageLocationList = std::vector<StorageLocationPtr>;

    // Reads the profile's row; stores and locations are loaded by Initialize.
    VMRTeamProfile(sqlite3* db, uint64_t rowId, std::u16string managerFolder, bool cloudSync);
    ~VMRTeamProfile() override;

    using VMRProfileBase::SetFlags;

    // --- lifecycle ---
    int Initialize() override;
    int Terminate() override;
    bool RequestStop() override;
    void SetSharedStoresSync(bool enable) override;
    int OpenStores(std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                   std::shared_ptr<DraveneCommon::ICancelable> cancel, int mode, bool userInitiated) override;
    int CloseStores() override;
    void ReleaseStores() override;
    int ReIndex(bool full) override;
    int DoPurge(uint64_t& count) override;
    int UpgradeProfile() override;

    // --- loading and the per-column settings ---
    // 0; 2 without a database connection or when a row could not be read.
    int LoadProfile() override;
    int LoadAssetCounts();
    int SetProfileName(const std::u16string& name) override;
    int SetSchedule() override;
    int SetSourceInfo() override;
    int SetLastStatus() override;
    int GetLastStatus() override;
    uint64_t GetLastIndexedItemID() override;
    int SetLastIndexedItemID(uint64_t itemId) override;
    int SetAssetCountDay() override;
    int SetFlags() override;
    bool GetFolderQueryStatus(const std::string& folderUID, int& status) override;
    int SetAutoBackupNewFolders(bool on) override;
    // One savepoint for the whole list: a failure keeps the former selection and answers 2.
    int SetFolderQueryStatuses(const FolderQueryStatusList& statuses, bool replaceAll) override;
    int GetFoldersWithQueryStatus(int queryStatus, std::set<std::string>& folderUIDs) override;
    ProfileSyncStatus GetSyncHistory() override;
    int AddSyncHistory(const ProfileSyncStatus& outcome) override;

    // --- stores and storage locations ---
    int AddStore(const std::shared_ptr<StoreInfo>& row) override;
    int DeleteStore(const std::string& storeUID) override;
    int SetStoreLocations(const std::string& storeUID) override;
    int SetServerConfiguration(const std::string& storeUID) override;
    int SetStoreFlags(const std::string& storeUID) override;
    // The new SpaceLocations row id, or 0 when nothing was stored.
    int AddSpaceLocation(const LocationPtr& location) override;
    int RemoveSpaceLocation(const std::string& locationUID) override;
    int UpdateSpaceLocation(const LocationPtr& location) override;
    // Moves a backup store onto the new list of locations through the store's reform.
    int UpdateStoreLocations(const std::string& storeUID, const StorageLocationList& newLocations,
                             std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                             std::shared_ptr<DraveneCommon::ICancelable> cancel);
    // Records requested replication modes in the locations' flag words (bits 32 to 35).
    int SetReplicationModeOverrides(const std::string& storeUID, const StorageLocationList& newLocations,
                                    std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                                    std::shared_ptr<DraveneCommon::ICancelable> cancel);

    // --- removal, the cloud-sync lock and hooks ---
    // 0 removed (or a logged failure); 2 while the profile is initialised.
    int RemoveProfileData() override;
    int CreateProgressPresenter(std::shared_ptr<DraveneCommon::ICancelableProgressPresenter>& presenter, int kind,
                                const std::u16string& icon, int value, std::function<bool()> cancelled) override;
    bool LockCloudSync(bool interrupt);
    void UnlockCloudSync();
    bool IsCloudSyncStopRequested() const { return cloudSyncStop.load(); }
    bool IsCloudSyncEnabled() const { return cloudSyncEnabled; }
    // The cloud synchronisation run: 0 succeeded (or the switch is off), 1 stopped or store opening
    // cancelled, 2 store opening or a pass failed, 4 another run holds the cloud-sync lock or the
    // profile is terminated.
    virtual int SyncWithCloud();
    // One direction of the archive copy between the two sides of a location.
    virtual bool SyncSourceArchiveToTarget(
        const std::string& agent, const DVFileSystem::DVPath& sourcePath,
        const std::shared_ptr<DraveneMIMEEngineCommon::ArchiveCollectionStore>& sourceCollection,
        const DVFileSystem::DVPath& targetPath,
        const std::shared_ptr<DraveneMIMEEngineCommon::ArchiveCollectionStore>& targetCollection, bool removeFromSource,
        std::shared_ptr<DraveneCommon::ICancelableProgressPresenter> presenter);
    // Queues SyncWithCloud on "ProfileCloudSyncQueue"; nothing with the switch off.
    virtual void ScheduleSyncWithCloud();

    std::string GetAgentUID();
    int64_t GetRowId() const { return rowId; }
    // True when a row reader met a value it could not read.
    bool HadReadError() const { return readError.load(); }

    // The location of the map with that row id; empty when none.
    StorageLocationPtr FindLocationByRowId(int64_t locationRowId);

    // The ROWID of the SpaceLocations row of the location and profile; 0 when none.
    static int64_t FindSpaceLocationRowId(sqlite3* db, const std::string& locationUID, const std::string& profileUID);
    // Deletes the profile's rows of the four tables and lets go of spaces nobody uses any more.
    static int DeleteProfileRows(sqlite3* db, const std::string& agentUID, const std::string& profileUID);
    // The largest n of the files "meta<n>.zip" (any case) directly in the folder; -1 for none.
    // Numbers above kMaxMetaZipNumber are skipped. False when the folder could not be listed.
    static bool FindLatestMetaZipNumber(const DVFileSystem::DVPath& folder, int64_t& latest);
    // The number of a "meta<n>.zip" file name (digits only, no sign); false for any other name.
    static bool ParseMetaZipName(const std::string& fileName, int64_t& number);
    // Copies the items list of one side to the other: "folders.xml" every time, then each
    // "meta<n>.zip" above the target's highest number up to the version, encrypting with the key
    // on the way up and decrypting on the way down (no key: plain copies). True when the target
    // holds every numbered file up to the version.
    static bool SyncSourceMetaInfoToTarget(const DVFileSystem::DVPath& source, const DVFileSystem::DVPath& target,
                                           int64_t version,
                                           std::shared_ptr<DraveneCommon::ICancelableProgressPresenter> presenter,
                                           bool upload, const std::shared_ptr<std::vector<uint8_t>>& key);
    // Writes the data folder names of profiles from before they were stored; 0 or 2 (nothing
    // changed).
    static int UpgradeProfileDataDirNames(sqlite3* db, const std::u16string& managerFolder,
                                          const std::string& agentUID);

    // The row readers: each takes one row as texts by column name and returns 0, or 1 after a
    // read error (which ends the reading of the profile).
    static int ProfileInfoReadingCallback(void* profile, int columns, char** values, char** names);
    static int SpaceLocationsReadingCallback(void* profile, int columns, char** values, char** names);
    static int StoreInfoReadingCallback(void* profile, int columns, char** values, char** names);

protected:
    // The passes of a run once the stores are open; releases the cloud-sync lock after the last.
    int RunCloudSyncPasses(bool sending, std::unique_lock<std::recursive_mutex>& cloudLock);
    // The locations of one store: archive copies, mode changes and the items list. False when the
    // pass failed.
    bool SyncStoreLocationsWithCloud(const std::shared_ptr<StoreInfo>& row,
                                     const std::shared_ptr<DraveneMIMEEngineCommon::DVViewCacheAssetStore>& viewCache,
                                     bool sending);
    // The items list of one location; false when the pass failed.
    bool SyncItemsListWithCloud(const std::shared_ptr<StoreInfo>& row, const DVFileSystem::DVPath& cloudDataPath,
                                const std::shared_ptr<DraveneMIMEEngineCommon::DVViewCacheAssetStore>& viewCache,
                                bool sending);
    // The text of SPACELOCATIONS for the given locations.
    std::string SpaceLocationsText(const std::vector<LocationPtr>& locations);
    // Runs a bound statement, handing each row to the reader; false on a read or step error.
    bool ReadRows(void* statement, int (*reader)(void*, int, char**, char**));

    int64_t rowId;
    std::map<int64_t, StorageLocationPtr> locationMap;
    std::recursive_mutex cloudSyncMutex;
    const bool cloudSyncEnabled;
    std::atomic<bool> cloudSyncStop {false};
    std::atomic<bool> cloudSyncPending {false};
    bool deferredCloudSync = false;
    std::shared_ptr<DraveneMIMEEngineCommon::IDVInvocation> cloudSyncRetryInvoker;
    std::u16string managerFolder;
    // PROFILEDATADIRNAME as read; empty when the row had none.
    std::u16string dataDirName;
    std::atomic<bool> readError {false};
};

}  // namespace VMRAppCommon
