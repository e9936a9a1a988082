// Initialize, Terminate, the opening and closing of stores, the store keys and the profile's
// notification handler.
#include <exception>

#include "assets/AssetStoreBase.h"
#include "assets/PropertyData.h"
#include "assets/StoreNotifications.h"
#include "core/log/GlobalLog.h"
#include "core/notify/DVNotificationCenter.h"
#include "core/notify/DVNotificationHandler.h"
#include "core/sqlite/DBSchemaInfo.h"
#include "core/text/StringConversions.h"
#include "core/threads/CancelableFunc.h"
#include "core/threads/ThreadHelpers.h"
#include "core/types/ErrorIds.h"
#include "core/types/OperationResultCode.h"
#include "core/types/SourceTypePredicates.h"
#include "platform/HostPath.h"
#include "profiles/engine/IAppSecurityManager.h"
#include "profiles/engine/IAppTaskManager.h"
#include "profiles/engine/ProfileNotifications.h"
#include "profiles/engine/ProfileSyncCancelWrapper.h"
#include "profiles/engine/ProfileSyncQueue.h"
#include "profiles/engine/ProfileViewCacheAccess.h"
#include "profiles/engine/VMRProfileBase.h"
#include "stores/viewcache/DVViewCacheAssetStore.h"
#include "streams/fs/FileSystem.h"
#include "streams/log/DraveneLogger.h"

namespace VMRAppCommon {

using namespace DraveneMIMEEngineCommon;
using DraveneCommon::OperationFailed;
using DraveneCommon::OperationSuccess;

namespace {

// Brings a profile up and down and manages its stores in between. Initialize loads the store rows,
// reads their keys and installs the notification handler; Terminate stops the work, closes the
// stores and releases all of it. Between the two, OpenStores and CloseStores share openCount, so
// nested users keep the stores open until the last one closes them. Open backup and shared stores
// are attached to the view cache as its backing stores. Status, flags and the store rows are
// shared with the other operations, which is why lock order and the order of the steps matter
// throughout.
constexpr uint32_t kStoreKeyProperty = 1;
constexpr uint32_t kStorePublicKeyProperty = 2;
constexpr size_t kStoreKeyLength = 32;
constexpr int64_t kProfileLogCap = 0xA00000;
constexpr int32_t kCurrentProfileSchema = 220530;
// Profile databases from before this version have no snapshot map.
constexpr int32_t kSnapshotMapSchema = 212810;
constexpr char kMapSnapshotPreference[] = "com.orvane.mapsnapshot";

// " + Others..." follows the first location's text when the row has several.
std::u16string LocationsText(const StoreInfo& row)
{
    // Only the first location is looked at: if it is null the text is empty, even when more
    // follow.
    if (row.locations.empty() || !row.locations.front())
        return {};
    std::u16string text = row.locations.front()->GetDisplayName();
    if (row.locations.size() > 1)
        text += u" + Others...";
    return text;
}

}  // namespace

// Leaves the profile in ProfileLoaded, not ProfileReady; TryReserveStatus makes that step later. A
// failed LoadProfile returns before the keys, the handler and the initialized flag are set.
int VMRProfileBase::Initialize()
{
    // scoped_lock takes the four mutexes with deadlock avoidance. They stay held to the end, so no
    // other thread that takes them sees a half-loaded profile.
    std::scoped_lock locks(operationMutex, profileMutex, storeOpenMutex, dataMutex);
    try {
        DVFileSystem::DVPath folder(std::make_shared<DVFileSystem::DVPathTraitsFile>(), dataDirectory);
        // A refusal is turned into an exception so that it ends in the same log line and return
        // code as a thrown filesystem error.
        if (DVFileSystem::CreateFolderTree(folder) != 1)
            throw std::runtime_error("folder not made");
    } catch (const std::exception&) {
        DV_LOG(DraveneCommon::LogError,
               "%s ERROR: Unable to initialize profile becuase of filesystem exception in path: %s\n",
               DraveneStringUtilities::WideToUTF8(dataDirectory).c_str());
        return OperationFailed;
    }
    terminating.store(false);
    {
        std::lock_guard<std::mutex> hold(loggerLock);
        logger = std::make_shared<DraveneLogger>(logFilePath, true, kProfileLogCap);
    }
    // The wrapper gets a plain pointer: a shared one, kept in a member of the profile, would keep
    // the profile alive for good. ReleaseStores drops the wrapper.
    syncCancel = std::make_shared<ProfileSyncCancelWrapper>(this);
    const int loaded = LoadProfile();
    if (loaded != OperationSuccess)
        return loaded;
    SetSenderStatus(ProfileLoaded);
    // Keys are read here because OpenStores later passes row->storeKey and the public key to each
    // store.
    for (const auto& [uid, row] : stores) {
        ReadStoreKey(row);
        PrepareStoreInfo(row);
    }
    ResetStores();
    for (const auto& [uid, row] : stores)
        ListenToLocations(*row);
    // The profile holds the handler, so a shared pointer in the lambda would form a cycle. Once
    // the profile is gone, lock() gives null and the notification is dropped.
    std::weak_ptr<VMRProfileBase> weak = weak_from_this();
    notificationHandler = std::make_shared<DVNotificationHandler>([weak](std::shared_ptr<IDVNotification> notification) {
        if (auto profile = weak.lock())
            profile->HandleNotification(notification);
    });
    const int opened = preferences.Open(database, PreferencesSuffix());
    initialized = true;
    stopRequested.store(false);
    return opened;
}

// Queues a backup when the profile's own source store reports changed content. Other notification
// types and other senders are ignored.
void VMRProfileBase::HandleNotification(const std::shared_ptr<IDVNotification>& notification)
{
    if (!notification || notification->GetNotificationType() != AssetStoreUpdateContentNotification::TypeId())
        return;
    // The notification centre holds this handler's entry while it runs, and StopSchedule removes
    // the handler under dataMutex, waiting for that entry: waiting here for dataMutex would
    // deadlock the two. A busy profile is asked on a thread of its own instead.
    std::unique_lock<std::recursive_mutex> data(dataMutex, std::try_to_lock);
    if (!data.owns_lock()) {
        std::weak_ptr<VMRProfileBase> weak = weak_from_this();
        DraveneCommon::RunDetached([weak, notification] {
            auto profile = weak.lock();
            if (!profile)
                return;
            // dataMutex is recursive, so with it held here the try_to_lock in the nested call
            // succeeds on this thread, and the notification is not handed to a further thread.
            std::lock_guard<std::recursive_mutex> wait(profile->dataMutex);
            profile->HandleNotification(notification);
        });
        return;
    }
    auto source = FirstStoreOfRole(StoreRoleSource);
    if (!source)
        return;
    auto sender = notification->GetSender();
    // Both sides are compared as IDVNotificationSender pointers, since a base subobject can have
    // another address than the store itself.
    if (sender.get() != static_cast<IDVNotificationSender*>(source.get()))
        return;
    QueueProfileSync(shared_from_this(), false);
}

// Can be called repeatedly: a terminated profile returns success at once. The stop flags go up
// before the locks are requested, because a running import holds operationMutex throughout and has
// to be told to end while this call waits for it.
int VMRProfileBase::Terminate()
{
    if (status.load() == ProfileTerminated)
        return OperationSuccess;
    terminating.store(true);
    StopSchedule();
    stopRequested.store(true);
    interruptRequested.store(true);
    std::shared_ptr<IDVNotificationHandler> handler;
    {
        std::scoped_lock locks(operationMutex, profileMutex, sharedSyncMutex, storeOpenMutex, dataMutex);
        // Another thread may have finished terminating while this one waited for the locks.
        if (status.load() == ProfileTerminated)
            return OperationSuccess;
        // Dropping comes first, as the preferences are closed on the next step.
        if (flags & ProfileMarkedForDeletion)
            preferences.Drop();
        preferences.Close();
        purgeInvoker.reset();
        syncRetryInvoker.reset();
        SetSyncProgress(nullptr);
        sharedSyncInvoker.reset();
        // Comes before the stores are closed and their rows cleared, as it finds the stores
        // through those rows.
        DetachBackingStores();
        for (const auto& [uid, row] : stores) {
            if (!row->store)
                continue;
            row->store->CloseStore(nullptr, nullptr);
            // A profile marked for deletion also gives up its store databases; otherwise only the
            // store is closed.
            if (flags & ProfileMarkedForDeletion)
                row->store->CloseDatabase();
        }
        // Copied because ReleaseStores resets the member, while the handler can only be removed
        // after the locks are gone.
        handler = notificationHandler;
        ReleaseStores();
        initialized = false;
        SetSenderStatus(ProfileTerminated);
    }
    // Removal waits for a handler that is running, and that handler may need dataMutex, so it must
    // happen outside the lock scope above.
    if (handler)
        DVNotificationCenter::Instance()->RemoveHandler(handler);
    return OperationSuccess;
}

// Expects the caller to hold the profile's locks, as Terminate does; it takes only loggerLock
// itself. With openCount at 0, a CloseStores that arrives later returns without touching a store.
void VMRProfileBase::ReleaseStores()
{
    notificationHandler.reset();
    openCount = 0;
    stores.clear();
    {
        std::lock_guard<std::mutex> hold(loggerLock);
        logger.reset();
    }
    syncCancel.reset();
}

// Takes no lock, so it can reach a profile whose operationMutex is held by a running operation.
// The return value tells whether a stop was already requested: after Initialize the first call
// gives false, the second true.
bool VMRProfileBase::RequestStop()
{
    terminating.store(true);
    const bool before = stopRequested.exchange(true);
    interruptRequested.store(true);
    cancelRequested.store(true);
    return before;
}

// Opens the stores that the mode and the last status allow, skipping those already open. One
// store's failure is reported and the loop goes on, so the remaining stores still get their
// chance; only cancellation and interruption end it early.
int VMRProfileBase::OpenStores(std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                               std::shared_ptr<DraveneCommon::ICancelable> cancel, int mode, bool userInitiated)
{
    if (status.load() == ProfileTerminated)
        return OperationFailed;
    const int lastStatus = GetLastStatus();
    std::lock_guard<std::recursive_mutex> hold(storeOpenMutex);
    // Counted before anything can fail, so a caller must call CloseStores after a failed or
    // cancelled opening as well.
    ++openCount;
    if (status.load() == ProfileTerminated)
        return OperationFailed;
    if (!cancel)
        cancel = std::make_shared<DraveneCommon::CancelableFunc>([this] { return stopRequested.load(); });
    std::map<std::string, std::shared_ptr<StoreInfo>> rows;
    std::shared_ptr<DraveneCommon::ILogger> log;
    int sourceKind;
    {
        // The rows are copied so that dataMutex is not held while stores open, which can take
        // long. The shared pointers keep each row alive, and storeOpenMutex still keeps other
        // openings and closings out.
        std::lock_guard<std::recursive_mutex> data(dataMutex);
        rows = stores;
        log = GetLogger();
        sourceKind = sourceType;
    }
    std::set<std::string> selectedFolders;
    int result = GetFoldersWithQueryStatus(0, selectedFolders);
    if (rows.empty() || mode == ProfileOpenNothing)
        return result;
    for (const auto& [uid, row] : rows) {
        // During reindexing the source stays closed in every mode.
        const bool sourceAllowed = (mode != ProfileOpenAllButSource && lastStatus != ProfileReindexing);
        if (!sourceAllowed && row->storeRole == StoreRoleSource)
            continue;
        if (mode == ProfileOpenViewCache && row->storeRole != StoreRoleViewCache)
            continue;
        if (!row->store || row->store->GetOpenState())
            continue;
        std::shared_ptr<RSAEncryption> rsa =
            row->storePublicKey ? std::make_shared<RSAEncryption>(row->storePublicKey) : nullptr;
        const int opened = row->store->OpenStore(selectedFolders, progress, cancel, log, false, userInitiated,
                                                 row->storeKey, rsa);
        switch (opened) {
        case OperationSuccess:
            ClearError(DraveneCommon::StoreOpenErrorId(uid));
            break;
        // Stores opened so far stay open; the caller's CloseStores closes them.
        case DraveneCommon::OperationCancelled:
        case DraveneCommon::OperationInterrupted:
            return opened;
        case OperationFailed: {
            std::u16string message = u"[Error] Failed to open following store: " + row->store->GetStoreName() +
                                     u" [Path: " + LocationsText(*row) + u"]";
            ReportError(DraveneCommon::StoreOpenErrorId(uid), message);
            // A security error outranks a plain failure whatever the order: if the first store
            // lacks its key and the second fails to open, the result stays OperationSecurityError.
            if (result != DraveneCommon::OperationSecurityError)
                result = OperationFailed;
            break;
        }
        case DraveneCommon::OperationSecurityError: {
            // For a server source the same code means a refused login, for other sources a missing
            // key, so the user gets a different text.
            std::u16string message = DraveneCommon::IsServerSourceType(sourceKind)
                                         ? u"[Error] Authentication failed for following store: "
                                         : u"[Error] Store is encrypted. No security key for following store: ";
            message += row->store->GetStoreName() + u" [Path: " + DVPlatform::ToUserPath(row->store->GetStorePath()) +
                       u"]";
            if (log)
                log->Log(message, true, true);
            result = DraveneCommon::OperationSecurityError;
            ReportError(DraveneCommon::StoreOpenErrorId(uid), message);
            break;
        }
        default:
            break;
        }
    }
    // The view cache reads backed-up items only through its backing stores: whoever opened the
    // stores (a restore, an export, the finder) must find them attached, not only a backup run.
    AttachBackingStores();
    return result;
}

// Closes only on the last matching call. If two users have the stores open, the first call lowers
// openCount from 2 to 1 and leaves them open.
int VMRProfileBase::CloseStores()
{
    std::lock_guard<std::recursive_mutex> hold(storeOpenMutex);
    // Keeps a surplus call from driving the count below zero, which would upset the next pair of
    // open and close.
    if (openCount == 0)
        return OperationSuccess;
    if (--openCount > 0)
        return OperationSuccess;
    std::map<std::string, std::shared_ptr<StoreInfo>> rows;
    std::vector<ScheduleSpec> specs;
    {
        std::lock_guard<std::recursive_mutex> data(dataMutex);
        rows = stores;
        specs = schedules;
    }
    // The source stays open for an automatic schedule or an interval under 10800 seconds, which is
    // three hours: 3600 keeps it open, exactly 10800 lets it close. One such schedule is enough.
    bool sourceStaysOpen = false;
    for (const auto& spec : specs)
        if (spec.kind == ScheduleAutomatic || (spec.kind == ScheduleInterval && spec.seconds < 10800))
            sourceStaysOpen = true;
    for (const auto& [uid, row] : rows) {
        if (!row->store || (row->storeRole == StoreRoleSource && sourceStaysOpen))
            continue;
        row->store->CloseStore(nullptr, nullptr);
    }
    return OperationSuccess;
}

// Rebuilds the attachments from the stores open now: after the detach, only open stores are
// attached again.
void VMRProfileBase::ResetStores()
{
    AcquireOperationLockCancelling();
    // The call above returns with operationMutex already held; adopt_lock takes over its release
    // without locking a second time.
    std::lock_guard<std::recursive_mutex> release(operationMutex, std::adopt_lock);
    std::lock_guard<std::recursive_mutex> data(dataMutex);
    if (status.load() == ProfileTerminated)
        return;
    DetachBackingStores();
    AttachBackingStores();
}

// Stores that are not open are passed over, so this has to run after the opening, as at the end of
// OpenStores. Shared stores take part only while ProfileSharedStoresSynced is set.
void VMRProfileBase::AttachBackingStores()
{
    std::lock_guard<std::recursive_mutex> data(dataMutex);
    const bool withShared = (flags & ProfileSharedStoresSynced) != 0;
    for (const auto& viewCache : GetStores(StoreRoleViewCache)) {
        auto access = GetProfileViewCacheAccess(viewCache);
        if (!access)
            continue;
        for (const auto& backing : GetStores(StoreRoleBackup))
            if (backing->GetOpenState())
                access->AddBackingStore(backing);
        if (withShared)
            for (const auto& shared : GetStores(StoreRoleShared))
                if (shared->GetOpenState())
                    access->AddBackingStore(shared);
    }
}

void VMRProfileBase::DetachBackingStores()
{
    std::scoped_lock locks(operationMutex, dataMutex);
    // A running backup or an upgrade still writes through the view cache into the backup stores.
    const int now = status.load();
    if (now == ProfileSyncRunning || now == ProfileUpgradeRequired)
        return;
    // Shared stores are collected without looking at the flag, so one attached before the flag was
    // cleared is detached too.
    std::vector<AssetStorePtr> backing = GetStores(StoreRoleBackup);
    for (const auto& shared : GetStores(StoreRoleShared))
        backing.push_back(shared);
    for (const auto& viewCache : GetStores(StoreRoleViewCache)) {
        // A DVViewCacheAssetStore has the listed stores removed one by one; another kind of view
        // cache is detached through its access object in one call.
        if (auto cache = std::dynamic_pointer_cast<DVViewCacheAssetStore>(viewCache)) {
            for (const auto& store : backing)
                cache->RemoveBackingStore(store);
        } else if (auto access = GetProfileViewCacheAccess(viewCache)) {
            access->DetachBackingStores();
        }
    }
}

// Moves a loaded profile to ProfileReady and leaves a ready one there. Any other status, such as a
// running backup or a terminated profile, is refused and stays unchanged.
int VMRProfileBase::TryReserveStatus()
{
    const int now = status.load();
    if (now != ProfileLoaded && now != ProfileReady)
        return OperationFailed;
    SetSenderStatus(ProfileReady);
    return OperationSuccess;
}

// The last status decides first, without reading the database. Otherwise the schema is compared:
// 220529 needs an upgrade, 220530 does not.
bool VMRProfileBase::IsUpgradeRequired()
{
    if (GetLastStatus() == ProfileUpgradeRequired)
        return true;
    return DraveneCommon::ReadDBSchemaVersion(database) < kCurrentProfileSchema;
}

int VMRProfileBase::UpgradeProfile()
{
    return MigrateSnapshotMap();
}

// Builds no map itself; it only leaves a mark in the preferences. Schema 212809 gets the mark,
// 212810 returns at once. A repeated call writes the same value again.
int VMRProfileBase::MigrateSnapshotMap()
{
    if (DraveneCommon::ReadDBSchemaVersion(database) >= kSnapshotMapSchema)
        return OperationSuccess;
    std::lock_guard<std::recursive_mutex> data(dataMutex);
    if (preferences.IsBound())
        preferences.SetString(kMapSnapshotPreference, "1");
    return OperationSuccess;
}

// The order matters: the task id is read while the preferences are still open, the flag is set
// before Terminate tests it to drop the preferences and close the databases, and the notification
// goes out only after the stores are released.
void VMRProfileBase::MarkForDeletion()
{
    std::string taskId;
    {
        std::lock_guard<std::recursive_mutex> data(dataMutex);
        if (preferences.IsBound())
            preferences.GetString(kSourceCleanupTaskPreference, taskId);
        flags |= ProfileMarkedForDeletion;
        SetFlags();
    }
    // Done after dataMutex is released, so the task manager is not called with the profile's data
    // locked.
    if (!taskId.empty())
        if (auto manager = GetAppTaskManager())
            manager->ClearTask(taskId);
    Terminate();
    PostNotification(std::make_shared<VMRProfileWillDeleteNotification>(shared_from_this()));
}

// Fills the row's key fields from the secure value kept under the store's UID. A missing manager,
// value or record entry leaves the fields as they were, and OpenStores then passes on whatever
// they hold.
void VMRProfileBase::ReadStoreKey(const std::shared_ptr<StoreInfo>& row)
{
    auto manager = GetAppSecurityManager();
    if (!manager || !row)
        return;
    std::shared_ptr<std::vector<uint8_t>> value;
    if (manager->GetSecureValue(StoreKeySecureValueName(row->storeUID), value) != AppSecuritySuccess || !value)
        return;
    DVPropertyData record(std::make_shared<std::vector<uint8_t>>(*value));
    auto key = record.GetDataProperty(kStoreKeyProperty);
    if (key && key->size() == kStoreKeyLength) {
        row->storeKey = std::make_shared<std::vector<uint8_t>>(*key);
    } else if (key) {
        // A key of another length would open the store with a key it never had: no key, so the
        // store asks for one.
        DV_LOG(DraveneCommon::LogError,
               "%s ERROR: VMRProfileBase::ReadStoreKey - The key of store %s has %zu bytes instead of 32 and is "
               "not used.\n",
               row->storeUID.c_str(), key->size());
    }
    // Read independently of the key above, so a store whose key was rejected for its length can
    // still get its public key.
    const std::string pem = record.GetStringProperty(kStorePublicKeyProperty);
    if (!pem.empty())
        row->storePublicKey = RSAEncryption::ReadPEMPublicKey(pem);
}

// Counterpart of ReadStoreKey, using the same value name and property numbers, so both must change
// together. Without a storeKey nothing is written, even if the row has a public key.
void VMRProfileBase::WriteStoreKey(const std::shared_ptr<StoreInfo>& row)
{
    if (!row || !row->storeKey)
        return;
    auto manager = GetAppSecurityManager();
    if (!manager)
        return;
    DVPropertyData record;
    record.SetProperty(kStoreKeyProperty, *row->storeKey);
    if (row->storePublicKey) {
        const std::string pem = RSAEncryption::WritePEMPublicKey(row->storePublicKey);
        record.SetPropertyBytes(kStorePublicKeyProperty, pem.data(), pem.size());
    }
    // The store still opens from its archives' wrapped key with the recovery key, but the user must
    // learn that this start-up will not find it on its own.
    if (manager->SetSecureValue(StoreKeySecureValueName(row->storeUID),
                                std::make_shared<std::vector<uint8_t>>(*record.Data())) != AppSecuritySuccess)
        DV_LOG(DraveneCommon::LogError,
               "%s ERROR: VMRProfileBase::WriteStoreKey - The key of store %s could not be kept: the application "
               "security is locked or not set up.\n",
               row->storeUID.c_str());
}

}  // namespace VMRAppCommon
