// The in-memory backup profile that every profile kind derives from: one source, the backup
// stores made from it, a schedule, counters, a status and a log file. The kinds add persistence
// through the pure operations below.
//
// Locks, always taken in this order: operationMutex (the sync lock: one long operation at a time),
// profileMutex (an outside caller's exclusive use), sharedSyncMutex (the shared-stores sync),
// storeOpenMutex (opening and closing the stores) and dataMutex (the members and store rows).
//
// Flags that make running work yield: stopRequested, with terminating, comes only from
// RequestStop and Terminate; cancelRequested (the sync lock's interrupt flag) is raised by
// whatever only needs the running work to give way, and withdrawn once it holds the sync lock;
// interruptRequested is the profile lock's.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "assets/LocationBase.h"
#include "core/sqlite/AppPreferences.h"
#include "profiles/engine/IVMRProfile.h"
#include "profiles/engine/StoreInfo.h"

struct sqlite3;

namespace DraveneCommon {
class ICancelableProgressPresenter;
}

namespace ArchivedStorage {
class ArchiveItem;
}

namespace DraveneMIMEEngineCommon {
class ArchiveCollectionStore;
class DVNotificationHandler;
class IAssetFolder;
class IDVInvocation;
class PeriodicInvoker;
}  // namespace DraveneMIMEEngineCommon

namespace VMRAppCommon {

// The profile's own preferences.
extern const char* const kSourceFilterPreference;       // "profile.source.filter"
extern const char* const kSourceCleanupTaskPreference;  // "profile.sourcecleanup.taskid"

class BackupCopyRun;

class VMRProfileBase : public IVMRProfile, public std::enable_shared_from_this<VMRProfileBase> {
    // The steps of SyncInternal.
    friend class BackupCopyRun;

public:
    using AssetStorePtr = std::shared_ptr<DraveneMIMEEngineCommon::AssetStoreBase>;
    using LocationPtr = std::shared_ptr<DraveneMIMEEngineCommon::ILocationBase>;
    using ServerConfigurationPtr = std::shared_ptr<DraveneMIMEEngineCommon::ServerConfiguration>;

    VMRProfileBase(std::u16string profileName, std::string profileUID, std::u16string dataDirectory,
                   int32_t profileType);
    ~VMRProfileBase() override;

    // --- the public operations ---
    int Initialize() override;
    int Terminate() override;
    std::u16string GetProfileName() override;
    std::string GetProfileUID() override;
    int GetProfileType() override { return profileType; }
    int GetSourceType() override;
    std::u16string GetSourceInfo() override;
    std::vector<AssetStorePtr> GetStores(int role) override;
    std::shared_ptr<DraveneMIMEEngineCommon::ScheduleSpec> GetSchedule() override;
    void UpdateSchedule(DraveneMIMEEngineCommon::ScheduleSpec spec) override;
    bool IsScheduleActive() override;
    void StartSchedule() override;
    void StopSchedule() override;
    int OpenStores(std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                   std::shared_ptr<DraveneCommon::ICancelable> cancel, int mode, bool userInitiated) override;
    int CloseStores() override;
    void UpdateFolderQueryStatuses(const FolderQueryStatusList& statuses, bool replaceAll) override;
    int GetStatus() override { return status.load(); }
    bool GetAutoBackupNewFolders() override;
    // The backup run; its body lands with the backup engine. Until then a run fails.
    int SyncWithSource(bool userInitiated) override;
    void CancelSync(bool wait) override;
    bool IsStopRequested() override { return terminating.load() || stopRequested.load(); }
    ProfileSyncStatus GetLastSyncStatus() override;
    uint64_t GetTotalAssetCount() override { return totalAssetCount.load(); }
    uint32_t GetDayAssetCount() override { return GetTodayAssetCount(); }
    std::vector<AssetCountDay> GetAssetCountDays() override;
    std::shared_ptr<DraveneCommon::ILogger> GetLogger() override;
    std::u16string GetDataDirectory() override;
    std::string GetStoreUID(const AssetStorePtr& store) override;
    AssetStorePtr GetStoreByUID(const std::string& storeUID) override;
    int RemoveStore(const std::string& storeUID) override;
    uint64_t GetStoreFlags(const std::string& storeUID) override;
    int GetStoreRole(const std::string& storeUID) override;
    int UpdateServerConfiguration(const std::string& storeUID, ServerConfigurationPtr configuration) override;
    ServerConfigurationPtr GetServerConfiguration(const std::string& storeUID) override;
    std::vector<std::shared_ptr<DraveneMIMEEngineCommon::StorageLocation>> GetStoreLocations(
        const std::string& storeUID) override;
    int GetStoreEncryption(const std::string& storeUID, std::shared_ptr<std::vector<uint8_t>>& key,
                           std::string& publicKeyPEM) override;
    int SetStoreSecurity(const std::string& storeUID, std::shared_ptr<std::vector<uint8_t>> key,
                         const std::string& publicKeyPEM) override;
    bool LockOperations(bool stop) override;
    void UnlockOperations() override;
    uint64_t GetFlags() override;
    int DetachProfile() override;
    int ReportError(const std::string& errorId, const std::u16string& message) override;
    int ClearError(const std::string& errorId) override;
    void GetReportedErrors(std::set<std::string>& errorIds) override;
    int ExportSnapshot(std::shared_ptr<DraveneMIMEEngineCommon::StorageLocation> location,
                       std::shared_ptr<DraveneCommon::IProgressPresenter> presenter,
                       std::shared_ptr<DraveneCommon::ICancelable> cancel, std::shared_ptr<std::vector<uint8_t>> storeKey,
                       std::shared_ptr<DraveneMIMEEngineCommon::RSAEncryption> publicKey) override;

    // --- persistence, one operation per stored setting (per profile kind) ---
    virtual int LoadProfile() = 0;
    // Stores the first schedule.
    virtual int SetSchedule() = 0;
    virtual int SetServerConfiguration(const std::string& storeUID) = 0;
    // Stores sourceInfo and sourceType.
    virtual int SetSourceInfo() = 0;
    // Stores a new store row; 0 when saved.
    virtual int AddStore(const std::shared_ptr<StoreInfo>& row) = 0;
    virtual int DeleteStore(const std::string& storeUID) = 0;
    // Stores the current status as the last status.
    virtual int SetLastStatus() = 0;
    virtual int GetLastStatus() = 0;
    virtual uint64_t GetLastIndexedItemID() = 0;
    virtual int SetLastIndexedItemID(uint64_t itemId) = 0;
    virtual int SetStoreLocations(const std::string& storeUID) = 0;
    virtual int SetAssetCountDay() = 0;
    // Stores the low 48 bits of flags.
    virtual int SetFlags() = 0;
    virtual int SetStoreFlags(const std::string& storeUID) = 0;
    virtual int AddSpaceLocation(const LocationPtr& location) = 0;
    virtual int RemoveSpaceLocation(const std::string& locationUID) = 0;
    virtual int UpdateSpaceLocation(const LocationPtr& location) = 0;
    // Status 2 deletes the folder's entry.
    virtual int SetFolderQueryStatuses(const FolderQueryStatusList& statuses, bool replaceAll) = 0;
    virtual int GetFoldersWithQueryStatus(int queryStatus, std::set<std::string>& folderUIDs) = 0;
    // The last run's outcome, and storing a new one.
    virtual ProfileSyncStatus GetSyncHistory() = 0;
    virtual int AddSyncHistory(const ProfileSyncStatus& outcome) = 0;
    virtual int CreateProgressPresenter(std::shared_ptr<DraveneCommon::ICancelableProgressPresenter>& presenter,
                                        int kind, const std::u16string& icon, int value,
                                        std::function<bool()> cancelled) = 0;
    virtual int RemoveProfileData() = 0;

    // --- the base's further operations ---
    // Sets or clears the mask in flags, stores them and tells listeners.
    int SetFlags(uint64_t mask, bool set);
    uint32_t GetTodayAssetCount();
    virtual int PrepareStoreInfo(const std::shared_ptr<StoreInfo>& row);
    void AddAssetCountForToday(int count);
    void ReadStoreKey(const std::shared_ptr<StoreInfo>& row);
    void WriteStoreKey(const std::shared_ptr<StoreInfo>& row);
    virtual void ReleaseStores();
    virtual bool RequestStop();
    virtual void SetSharedStoresSync(bool enable);
    int UpdateSourceInfo(const std::u16string& text);
    int GetSourceCleanupFilter(KeyValueList& filter);
    int GetSourceFilter(KeyValueList& filter);
    int SetSourceFilter(const KeyValueList& filter);
    int SetStoreFlag(const std::string& storeUID, uint64_t bits, bool set);
    int CreateStore(const std::u16string& storeName, const std::string& storeUID,
                    const std::vector<LocationPtr>& locations, ServerConfigurationPtr configuration, int storeType,
                    int storeRole, int codePage, std::shared_ptr<std::vector<uint8_t>> storeKey,
                    DraveneMIMEEngineCommon::DVRSAKey storePublicKey, uint64_t storeFlags, AssetStorePtr& store);
    int AnnounceNewProfile();
    void MarkForDeletion();
    // Moves the items waiting in the backup stores' cache locations into their storage locations;
    // keeps the 20-second retry timer while anything moved or failed.
    virtual int DoPurge(uint64_t& count);
    // The retry timer's tick: queues a purge unless the profile lock is held.
    void PurgeRetryTick();
    struct PurgeTarget {
        std::shared_ptr<DraveneMIMEEngineCommon::ArchiveCollectionStore> store;
        std::string storeUID;
    };
    // The open collection stores whose cached items the purge writes out, with their store UIDs.
    std::vector<PurgeTarget> GetPurgeTargets();
    // Rebuilds the view cache from the backup stores: from item 1 (the old database moved aside
    // as "<name>.old") when full, else after the last indexed item id.
    virtual int ReIndex(bool full);
    // Looks an item id up in the collection stores in list order: 0 found (store and item handed
    // out), 1 cancelled, 2 in no store, 4 not found while a store is unavailable.
    virtual int FindItemInStores(const std::vector<std::shared_ptr<DraveneMIMEEngineCommon::ArchiveCollectionStore>>& stores,
                                 std::shared_ptr<DraveneCommon::ICancelable> cancel, uint64_t itemId,
                                 bool resolveAliases,
                                 std::shared_ptr<DraveneMIMEEngineCommon::ArchiveCollectionStore>& store,
                                 std::shared_ptr<ArchivedStorage::ArchiveItem>& item);
    // Validates one backup store item by item and writes back every item it lacks.
    virtual int RepairStore(std::shared_ptr<DraveneMIMEEngineCommon::ArchiveCollectionStore> target,
                            bool allowCachedRecovery, std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                            std::shared_ptr<DraveneCommon::ICancelable> cancel);
    // Points a store at the locations its files were moved to (same number, same location UIDs),
    // reopens it there and repairs a backup store that comes back incomplete.
    int RelocateStore(const std::string& storeUID, const std::vector<LocationPtr>& newLocations,
                      std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                      std::shared_ptr<DraveneCommon::ICancelable> cancel);
    // The source forgets what it backed up, so the next run compares every folder again.
    int ResetBackup(std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                    std::shared_ptr<DraveneCommon::ICancelable> cancel);
    // Brings the stored data of a loaded profile up to the current schema; 0 success. The base
    // upgrade is the snapshot-map marker.
    virtual int UpgradeProfile();
    // Rewrites the archives of the backup stores written before collection item ids (version
    // below 2) and stamps each collection that was migrated completely: 0 done, 1 cancelled, 2
    // refused (terminated, or an upgrade already under way). The status stays "upgrade required"
    // for the caller to change.
    int MigrateToArchiveCollection();
    // Marks a profile from before the snapshot map so that its next backup maps the source
    // snapshot against the backup. Always 0.
    int MigrateSnapshotMap();
    void SchedulePurge(bool force);
    void ScheduleSyncSharedStores();
    int RebuildAssetCountDays();
    // Walks the source's folders: `reset` false records what the source holds now as backed up,
    // true forgets the record so that the next backup reads everything again.
    int RebuildSyncState(std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                         std::shared_ptr<DraveneCommon::ICancelable> cancel, bool reset);
    // A new profile that backs up only what arrives from now on: `status` 0 as the folders take it.
    int MarkSourceAsSynced(std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                           std::shared_ptr<DraveneCommon::ICancelable> cancel, int status);
    // 0 when the status changed (and listeners were told), 2 when it already was that.
    int SetSenderStatus(int newStatus);

    void ResetStores();
    bool LockProfile(bool interrupt);
    void UnlockProfile();
    int TryReserveStatus();
    bool IsUpgradeRequired();
    std::shared_ptr<StoreInfo> FindOpenStore(const DraveneMIMEEngineCommon::AssetStoreBase* store);
    std::shared_ptr<StoreInfo> FindStoreByUID(const std::string& storeUID);
    // Compares the backup stores that mirror each other and completes the ones that lag: 0
    // undetermined (cancelled, a store unreachable), 1 in sync, 3 failed.
    virtual int EnsureBackingStoreStatusMatched(std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                                                std::shared_ptr<DraveneCommon::ICancelable> cancel,
                                                const std::set<std::string>& excludedStores, bool sharedOnly,
                                                bool newMirror);
    // The job of "ProfileSyncSharedQueue".
    void SyncSharedData();

    // --- the backup run ---
    // Configures the profile's source clean-up task with these criteria (creating it when there is
    // none and the list is not empty); 0, or 2 when the profile is terminated.
    virtual int SetSourceCleanupCriteria(const KeyValueList& criteria);
    // Brings the backup store's folder tree into step with the source store's: 0, 1 cancelled, or
    // the failing store operation's code.
    int SyncFolders(std::shared_ptr<DraveneCommon::IProgressPresenter> presenter, AssetStorePtr sourceStore,
                    bool storeIsOpen);
    // Whether the new-folder option takes a newly found folder into the backup: its nearest
    // parent that holds items is selected, or only containers lie between it and the root.
    bool NewFolderIsCovered(const std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolder>& folder);
    // One line for a chosen folder that is no longer in the source: which folder, and that the
    // backup keeps what it holds of it.
    void ReportChosenFolderGone(const AssetStorePtr& sourceStore,
                                const std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolder>& backupFolder);
    // Copies the new and changed items of the pending folders into the backup store.
    int SyncInternal(std::shared_ptr<DraveneCommon::IProgressPresenter> presenter, AssetStorePtr sourceStore,
                     bool isBackup, const KeyValueList& filters);
    // Copies the items of another store (whole, or the given folders under the target folder)
    // into the backup.
    int ImportFromSource(std::shared_ptr<DraveneMIMEEngineCommon::IAssetStore> source,
                         const std::vector<std::string>& folderIds, const std::string& targetFolderId,
                         const KeyValueList& filters);
    // Fills the pending-folder list with the folders whose query status is 1, in uid order.
    int ReloadPendingFolders();
    // 0 when at least 3 GiB are free on the volume of the path (or the query failed), else 2
    // after telling the user in the log.
    virtual int EnsureDiskSpace(const std::u16string& path, std::shared_ptr<DraveneCommon::ILogger> log);
    std::vector<std::pair<std::string, std::string>> GetPendingFolders();
    // A location of one of the profile's stores changed its status.
    void OnLocationStatusChanged(std::shared_ptr<DraveneMIMEEngineCommon::StorageLocation> location);

    bool IsInitialized();
    bool IsCancelRequested() const { return cancelRequested.load(); }
    // stop-requested or cancel: what backup and re-index runs poll.
    bool IsRunCancelled() { return IsStopRequested() || cancelRequested.load(); }
    int GetReplicationStatus() const { return replicationStatus.load(); }

    // The file "orvane.profile.store" of a store row, after making the row's folder.
    static std::u16string MakeStoreDataPath(const std::u16string& base, const StoreInfo& row);

protected:
    // The free bytes of the path's volume; false with the system's message when it cannot be told.
    virtual bool QueryFreeSpace(const std::u16string& path, uint64_t& freeBytes, std::string& message);
    // The items of the view caches (the backup stores of role 2), for the run's counts.
    int64_t CountBackedUpItems();
    // One line to the profile log, kept in the run's report when asked.
    void LogLine(const std::u16string& text, bool keepInReport = false);
    // Runs one step of a backup or import run. A step that throws fails with 2, its reason written
    // to the profile log and kept in the run's report: the run still reaches its end, so the profile
    // leaves its running state and its activity ends as failed.
    int RunStepGuarded(const std::function<int()>& step);
    // False, with a line in the log, when the source reads mail files from a path on the disk and
    // nothing is there: such a source would open as an empty folder tree. After the run's copy
    // (afterRun) the line says the source went while it was read.
    bool IsSourceLocationThere(const AssetStorePtr& source, bool afterRun = false);
    // The path of such a source when nothing is there, else empty.
    std::u16string MissingSourcePath(const AssetStorePtr& source);
    // Puts another log in the profile's place (the run's tally and back) unless the profile's log
    // is no longer `expected` (a profile closed meanwhile keeps what it has).
    void ExchangeLogger(const std::shared_ptr<DraveneCommon::ILogger>& expected,
                        std::shared_ptr<DraveneCommon::ILogger> next);
    // The end of a run's copy: its items are written out of the cache into the backup locations
    // before the run reports. Failed (logged with the count) when any item still waits there;
    // cancelled, with no line, when the run was stopped or cancelled meanwhile (the run says so).
    int WriteOutCachedItems();
    // The items the backup locations can no longer give back, written again from another location
    // or the sources (each named); the run's result, failed when some are lost for good.
    int HealLostBackupItems(const std::vector<AssetStorePtr>& sources, int result);
    // The items still waiting in the cache locations of the stores that the purge writes out; -1
    // when a store cannot tell.
    int64_t CountItemsAwaitingPurge();
    // The retry of a server backup after a network failure (result 4); the result of the run.
    int ScheduleServerRetry(const AssetStorePtr& source, bool userInitiated, int result);
    // Hands the run's pending folders to the source clean-up task and starts it again.
    void RefreshSourceCleanupTask();
    void PostNotification(std::shared_ptr<DraveneMIMEEngineCommon::IDVNotification> notification);
    void PostSenderStatusUpdate();
    std::shared_ptr<DraveneMIMEEngineCommon::AssetStoreBase> FirstStoreOfRole(int role);
    void DetachBackingStores();
    // Gives the view cache the open backup-storage stores (and, once synced, the shared ones) to write into.
    void AttachBackingStores();
    // Raises the cancel flag, waits for the sync lock and lowers the flag again.
    void AcquireOperationLockCancelling();
    // The end of a backup or import run: its progress ended, the end notification, the status it
    // found given back, and a run asked for meanwhile queued after a success. Returns result.
    int EndSyncRun(DraveneCommon::IProgressPresenter& presenter, int statusBefore, int result, bool userInitiated);
    static bool IsRefusingStoreChanges(int value) { return value == 1 || value == 5 || value == 6; }
    // The suffix of the profile's preference table on its database.
    std::string PreferencesSuffix() const { return agentUID.empty() ? profileUID : agentUID + "." + profileUID; }

    std::string agentUID;
    std::string profileUID;
    std::u16string dataDirectory;
    std::u16string profileName;
    int32_t profileType;
    int32_t sourceType = 0;
    std::u16string sourceInfo;
    std::vector<DraveneMIMEEngineCommon::ScheduleSpec> schedules;
    bool autoBackupNewFolders = false;
    std::map<std::string, std::shared_ptr<StoreInfo>> stores;
    std::vector<AssetCountDay> assetCountDays;
    std::atomic<uint64_t> totalAssetCount {0};
    std::recursive_mutex dataMutex;
    std::recursive_mutex storeOpenMutex;
    int64_t openCount = 0;
    uint64_t flags = 0;
    std::recursive_mutex profileMutex;
    std::atomic<bool> sharedStoresSyncEnabled {false};
    std::recursive_mutex sharedSyncMutex;
    std::atomic<bool> interruptRequested {false};
    DraveneCommon::AppPreferences preferences;
    bool initialized = false;
    std::shared_ptr<DraveneCommon::ILogger> logger;
    // Guards only the logger pointer: stores log through the profile while holding their own locks,
    // so reading it must not wait for the data mutex that profile code holds while it calls stores.
    std::mutex loggerLock;
    std::shared_ptr<DraveneCommon::ICancelable> syncCancel;
    std::u16string logFilePath;
    std::recursive_mutex operationMutex;
    std::atomic<int32_t> status {ProfileTerminated};
    std::atomic<int32_t> replicationStatus {1};
    bool scheduleActive = false;
    std::vector<std::pair<std::string, std::string>> pendingFolders;
    // Chosen folders the folder mapping found gone from the source; the copy that follows does
    // not end as a success.
    std::atomic<uint32_t> chosenFoldersGone {0};
    std::atomic<bool> stopRequested {false};
    std::atomic<bool> terminating {false};
    std::atomic<bool> cancelRequested {false};
    sqlite3* database = nullptr;
    std::shared_ptr<DraveneMIMEEngineCommon::DVNotificationHandler> notificationHandler;
    std::shared_ptr<DraveneMIMEEngineCommon::IDVInvocation> syncRetryInvoker;
    std::shared_ptr<DraveneMIMEEngineCommon::IDVInvocation> purgeInvoker;
    std::shared_ptr<DraveneMIMEEngineCommon::PeriodicInvoker> sharedSyncInvoker;
    std::shared_ptr<DraveneMIMEEngineCommon::IDVInvocation> scheduleInvoker;
    std::set<std::string> reportedErrorIds;
    bool backupRequestPending = false;
    // An unreachable store is tried again this many times, this many seconds apart, before the
    // mirror check and the repairs give up on it.
    int32_t unavailableRetries = 5;
    int32_t unavailableRetrySeconds = 5;
    // An import waits for disk space this many times, this many seconds apart.
    int32_t diskSpaceWaits = 20;
    int32_t diskSpaceWaitSeconds = 15;
    // A re-index reads an item again after this wait while a store is unavailable, at most
    // kItemReadRetries times, and stops waiting on a stop request.
    static constexpr int kItemReadRetries = 5;
    std::chrono::milliseconds itemReadRetryDelay {5000};

private:
    // The body of ExportSnapshot once the stores are open and the sync lock is held.
    int WriteSnapshot(const std::shared_ptr<DraveneMIMEEngineCommon::StorageLocation>& location,
                      const std::shared_ptr<DraveneCommon::IProgressPresenter>& presenter,
                      const std::shared_ptr<DraveneCommon::ICancelable>& cancel,
                      std::shared_ptr<std::vector<uint8_t>> storeKey,
                      std::shared_ptr<DraveneMIMEEngineCommon::RSAEncryption> publicKey);
    void HandleNotification(const std::shared_ptr<DraveneMIMEEngineCommon::IDVNotification>& notification);
    void ListenToLocations(const StoreInfo& row);
};

// Tells the profile of status changes of its locations without keeping it alive.
class ProfileLocationListener : public DraveneMIMEEngineCommon::ILocationUpdateNotifiable {
public:
    explicit ProfileLocationListener(std::weak_ptr<VMRProfileBase> profile) : profile_(std::move(profile)) {}
    void OnLocationUpdated(std::shared_ptr<DraveneMIMEEngineCommon::StorageLocation> location) override;

private:
    std::weak_ptr<VMRProfileBase> profile_;
};

}  // namespace VMRAppCommon
