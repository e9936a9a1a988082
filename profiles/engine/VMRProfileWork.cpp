// The profile's background work: the purge and shared-stores queues, cancelling a backup, the
// schedule and the sender status.
#include "assets/AssetStoreBase.h"
#include "assets/StoreNotifications.h"
#include "core/log/Logger.h"
#include "core/notify/DVNotificationCenter.h"
#include "core/notify/DVNotificationHandler.h"
#include "core/text/UUID.h"
#include "core/threads/ICancelableProgressPresenter.h"
#include "core/threads/ThreadHelpers.h"
#include "core/threads/WorkerQueue.h"
#include "core/timer/InvocationScheduler.h"
#include "core/timer/PeriodicInvoker.h"
#include "profiles/engine/ProfileSyncInvoker.h"
#include "profiles/engine/ProfileSyncQueue.h"
#include "profiles/engine/VMRProfileBase.h"
#include "streams/DataStream.h"

namespace VMRAppCommon {

using namespace DraveneMIMEEngineCommon;

namespace {

constexpr int32_t kSharedSyncRetrySeconds = 60;

bool SameSchedule(const ScheduleSpec& a, const ScheduleSpec& b)
{
    return a.flags == b.flags && a.kind == b.kind && a.seconds == b.seconds && a.weekdays == b.weekdays;
}

// A backup, import or re-index keeps writing; otherwise the log file is let go until the next line.
bool KeepsLogOpen(int status)
{
    return status == ProfileReindexing || status == ProfileUpgradeRequired || status == ProfileSyncRunning;
}

}  // namespace

// --- cancelling a backup ---

void VMRProfileBase::CancelSync(bool wait)
{
    // A run still waiting for a worker would start after the flag below is reset, as if never
    // cancelled: it leaves the queue instead.
    if (auto self = weak_from_this().lock())
        ProfileSyncQueue().Withdraw(self);
    cancelRequested.store(true);
    auto finish = [](VMRProfileBase& profile) {
        std::lock_guard<std::recursive_mutex> hold(profile.operationMutex);
        profile.cancelRequested.store(false);
    };
    if (wait) {
        finish(*this);
        return;
    }
    auto self = shared_from_this();
    DraveneCommon::RunDetached([self, finish] { finish(*self); });
}

// --- purge and shared stores ---

void VMRProfileBase::SchedulePurge(bool force)
{
    std::unique_lock<std::recursive_mutex> hold(profileMutex, std::try_to_lock);
    bool idle;
    {
        std::lock_guard<std::recursive_mutex> data(dataMutex);
        idle = !purgeInvoker;
    }
    if (!force && !(hold.owns_lock() && idle))
        return;
    auto self = shared_from_this();
    DraveneCommon::ProfilePurgeQueue().Post(
        [self] {
            uint64_t count = 0;
            self->DoPurge(count);
        },
        false);
}

void VMRProfileBase::ScheduleSyncSharedStores()
{
    if (!sharedStoresSyncEnabled.load())
        return;
    auto self = shared_from_this();
    DraveneCommon::ProfileSyncSharedQueue().Post([self] { self->SyncSharedData(); }, false);
}

void VMRProfileBase::SyncSharedData()
{
    bool cancelBackup = false;
    {
        std::lock_guard<std::recursive_mutex> hold(sharedSyncMutex);
        if (status.load() == ProfileTerminated)
            return;
        if ((GetFlags() & ProfileSharedStoresSynced) != 0 || GetStores(StoreRoleShared).empty())
            return;
        std::shared_ptr<DraveneCommon::ICancelableProgressPresenter> presenter;
        CreateProgressPresenter(presenter, 0, u"replica_mode_64.png", 90,
                                [this] { return terminating.load() || !sharedStoresSyncEnabled.load(); });
        if (!presenter)
            return;
        presenter->SetStatusText(GetProfileName() + u": Ensuring Shared Data is in sync.");
        presenter->BeginProgress();
        std::shared_ptr<DraveneCommon::ICancelable> cancel = presenter;
        const int result = EnsureBackingStoreStatusMatched(presenter, cancel, {}, true, false);
        presenter->EndProgress();
        if (result == 1) {
            {
                std::lock_guard<std::recursive_mutex> data(dataMutex);
                sharedSyncInvoker.reset();
            }
            SetFlags(ProfileSharedStoresSynced, true);
            cancelBackup = true;
        } else if (result == 0 && !cancel->IsCancelled()) {
            std::lock_guard<std::recursive_mutex> data(dataMutex);
            if (!sharedSyncInvoker) {
                std::weak_ptr<VMRProfileBase> weak = weak_from_this();
                sharedSyncInvoker = std::make_shared<PeriodicInvoker>(
                    [weak] {
                        auto profile = weak.lock();
                        if (!profile)
                            return;
                        std::unique_lock<std::recursive_mutex> busy(profile->sharedSyncMutex, std::try_to_lock);
                        if (busy.owns_lock())
                            profile->ScheduleSyncSharedStores();
                    },
                    kSharedSyncRetrySeconds);
                sharedSyncInvoker->Start();
            }
        }
    }
    // Cancelling waits for the sync lock, which comes before the shared-store lock: done after
    // letting that go, or a caller holding the sync lock and waiting for ours would never return.
    if (cancelBackup) {
        if (status.load() == ProfileSyncRunning)
            CancelSync(true);
        QueueProfileSync(shared_from_this(), false);
    }
}

void VMRProfileBase::SetSharedStoresSync(bool enable)
{
    if (enable == sharedStoresSyncEnabled.load())
        return;
    if (enable) {
        sharedStoresSyncEnabled.store(true);
        ScheduleSyncSharedStores();
        return;
    }
    const int before = status.load();
    sharedStoresSyncEnabled.store(false);
    cancelRequested.store(true);
    interruptRequested.store(true);
    {
        std::scoped_lock locks(operationMutex, profileMutex, sharedSyncMutex);
        cancelRequested.store(false);
        interruptRequested.store(false);
        if (before == ProfileSyncRunning)
            QueueProfileSync(shared_from_this(), false);
        else
            SchedulePurge(true);
    }
}

// --- schedule ---

void VMRProfileBase::UpdateSchedule(ScheduleSpec spec)
{
    std::lock_guard<std::recursive_mutex> data(dataMutex);
    if (spec.kind == ScheduleAutomatic && schedules.empty())
        return;
    if (!schedules.empty() && SameSchedule(schedules.front(), spec))
        return;
    if (status.load() == ProfileTerminated)
        return;
    StopSchedule();
    if (spec.id.empty())
        spec.id = Utilities::GetUUID();
    if (schedules.empty())
        schedules.push_back(spec);
    else
        schedules.front() = spec;
    SetSchedule();
    StartSchedule();
    cancelRequested.store(false);
}

std::shared_ptr<ScheduleSpec> VMRProfileBase::GetSchedule()
{
    std::lock_guard<std::recursive_mutex> data(dataMutex);
    if (status.load() == ProfileTerminated || profileType != ProfileKindBackup)
        return nullptr;
    auto spec = std::make_shared<ScheduleSpec>();
    spec->flags = 1;
    spec->kind = ScheduleAutomatic;
    if (!schedules.empty())
        *spec = schedules.front();
    return spec;
}

void VMRProfileBase::StartSchedule()
{
    std::lock_guard<std::recursive_mutex> data(dataMutex);
    if (status.load() == ProfileTerminated || scheduleActive || profileType != ProfileKindBackup)
        return;
    if (schedules.empty()) {
        scheduleActive = true;
        return;
    }
    const ScheduleSpec& spec = schedules.front();
    switch (spec.kind) {
    case ScheduleAutomatic:
        for (const auto& source : GetStores(StoreRoleSource))
            if (source->GetOpenState())
                source->EnableAutoupdateNotifications();
        if (notificationHandler)
            DVNotificationCenter::Instance()->AddHandler({AssetStoreUpdateContentNotification::TypeId()},
                                                         notificationHandler);
        scheduleActive = true;
        break;
    case ScheduleManual:
        break;
    default: {
        auto invoker = std::make_shared<ProfileSyncInvoker>(shared_from_this(), spec);
        scheduleInvoker = invoker;
        InvocationScheduler::Instance()->Schedule(spec, invoker);
        scheduleActive = true;
        break;
    }
    }
}

void VMRProfileBase::StopSchedule()
{
    std::lock_guard<std::recursive_mutex> data(dataMutex);
    if (status.load() == ProfileTerminated || !scheduleActive || profileType != ProfileKindBackup)
        return;
    if (schedules.empty()) {
        // Without this the schedule stays "active", and the next StartSchedule never registers
        // the schedule that UpdateSchedule just set.
        scheduleActive = false;
        return;
    }
    if (schedules.front().kind != ScheduleAutomatic) {
        scheduleInvoker.reset();
        scheduleActive = false;
        return;
    }
    for (const auto& source : GetStores(StoreRoleSource))
        if (source->GetOpenState())
            source->DisableAutoupdateNotifications();
    scheduleActive = false;
    if (notificationHandler)
        DVNotificationCenter::Instance()->RemoveHandlerForTypes({AssetStoreUpdateContentNotification::TypeId()},
                                                                notificationHandler);
}

// --- sender status ---

int VMRProfileBase::SetSenderStatus(int newStatus)
{
    const int before = status.exchange(newStatus);
    const int result = before == newStatus ? DraveneCommon::OperationFailed : DraveneCommon::OperationSuccess;
    if (result == DraveneCommon::OperationSuccess)
        PostSenderStatusUpdate();
    std::shared_ptr<DraveneCommon::ILogger> log;
    {
        std::unique_lock<std::recursive_mutex> data(dataMutex, std::try_to_lock);
        if (data.owns_lock())
            log = GetLogger();
    }
    if (log && !KeepsLogOpen(newStatus)) {
        if (auto resettable = std::dynamic_pointer_cast<DVResetable>(log->GetDataStream())) {
            resettable->Lock();
            resettable->Reset_UnLocked();
            resettable->Unlock();
        }
    }
    return result;
}

}  // namespace VMRAppCommon
