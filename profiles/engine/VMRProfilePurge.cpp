// The purge of a profile's backup stores: each eligible collection store moves the items waiting
// in its cache location into its storage locations; write failures are shown once and cleared
// again on recovery, and a 20-second retry timer runs while anything moved or failed.
#include <chrono>
#include <mutex>
#include <thread>

#include "assets/LocationBase.h"
#include "core/log/Logger.h"
#include "core/text/StringConversions.h"
#include "core/threads/CancelOnlyPresenter.h"
#include "core/threads/CancelableFunc.h"
#include "core/threads/ICancelableProgressPresenter.h"
#include "core/threads/WorkerQueue.h"
#include "core/timer/PeriodicInvoker.h"
#include "core/types/ErrorIds.h"
#include "core/types/OperationResultCode.h"
#include "core/watch/PreventSleep.h"
#include "profiles/engine/FullLocationReport.h"
#include "profiles/engine/ProfileNotifications.h"
#include "profiles/engine/ProfileSyncQueue.h"
#include "profiles/engine/VMRProfileBase.h"
#include "stores/archive/ArchiveCollectionStore.h"

namespace VMRAppCommon {

using namespace DraveneMIMEEngineCommon;
using DraveneCommon::OperationCancelled;
using DraveneCommon::OperationFailed;
using DraveneCommon::OperationInterrupted;
using DraveneCommon::OperationSuccess;

namespace {

constexpr int32_t kPurgeRetrySeconds = 20;
// Store flag bit: the store takes no part in the purge.
constexpr uint64_t kStoreExcludedFromPurge = uint64_t(1) << 48;
constexpr int64_t kPurgeWarningEveryTicks = 5;

std::u16string LocationPaths(const StoreInfo& row)
{
    std::u16string text;
    for (const auto& location : row.locations) {
        if (!location)
            continue;
        if (!text.empty())
            text += u",";
        text += location->GetDisplayName();
    }
    return text;
}

}  // namespace

std::vector<VMRProfileBase::PurgeTarget> VMRProfileBase::GetPurgeTargets()
{
    std::vector<PurgeTarget> targets;
    std::lock_guard<std::recursive_mutex> data(dataMutex);
    for (const auto& [uid, row] : stores) {
        auto collection = std::dynamic_pointer_cast<ArchiveCollectionStore>(row->store);
        const bool roleTakesPart = row->storeRole == StoreRoleBackup ||
                                   (row->storeRole == StoreRoleShared && sharedStoresSyncEnabled.load());
        if (collection && roleTakesPart && (row->flags & kStoreExcludedFromPurge) == 0)
            targets.push_back({collection, uid});
    }
    return targets;
}

int64_t VMRProfileBase::CountItemsAwaitingPurge()
{
    int64_t sum = 0;
    for (const auto& target : GetPurgeTargets()) {
        const int64_t waiting = target.store->CountCachedItems();
        if (waiting < 0)
            return -1;
        sum += waiting;
    }
    return sum;
}

int VMRProfileBase::WriteOutCachedItems()
{
    // The run waits for the purge rather than leaving it to the queue: until the items are in
    // the backup locations the backup is not complete, and a quit meanwhile would leave them in
    // the profile's folder while the log said otherwise.
    //
    // The profile lock is not waited for blindly: an operation that holds it and then asks for the
    // run's own lock raises the cancel flag first, and the run must see that and end.
    std::unique_lock<std::recursive_mutex> hold(profileMutex, std::defer_lock);
    while (!hold.try_lock()) {
        if (cancelRequested.load() || IsRunCancelled())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (hold.owns_lock()) {
        uint64_t moved = 0;
        DoPurge(moved);
    }
    const int64_t waiting = CountItemsAwaitingPurge();
    if (waiting == 0)
        return OperationSuccess;
    if (waiting < 0) {
        LogLine(u"[Error] Could not check that every item reached the backup location.", true);
        return OperationFailed;
    }
    if (cancelRequested.load() || IsRunCancelled())
        return OperationCancelled;
    std::vector<std::shared_ptr<ArchiveCollectionStore>> targets;
    for (const auto& target : GetPurgeTargets())
        targets.push_back(target.store);
    const auto report = DescribeFullLocations(targets);
    for (const auto& line : report.lines)
        LogLine(line, true);
    LogLine(u"[Error] " + DraveneStringUtilities::UTF8ToWide(std::to_string(waiting)) +
                (waiting == 1 ? u" item is" : u" items are") +
                u" not yet written to the backup location. They are kept in the profile's folder and written to the "
                u"backup location " +
                (report.full ? u"once there is room" : u"as soon as it can be reached") +
                u", also after the program starts again.",
            true);
    return OperationFailed;
}

int VMRProfileBase::DoPurge(uint64_t& purgedCount)
{
    if (status.load() == ProfileTerminated)
        return OperationFailed;
    auto cancelled = [this] { return terminating.load() || interruptRequested.load(); };
    std::shared_ptr<DraveneCommon::ICancelableProgressPresenter> presenter;
    CreateProgressPresenter(presenter, 0, u"hard_disk_64.png", 100, cancelled);
    if (!presenter)
        presenter = std::make_shared<DraveneCommon::CancelOnlyPresenter>(cancelled);
    std::lock_guard<std::recursive_mutex> hold(profileMutex);
    if (status.load() == ProfileTerminated)
        return OperationFailed;
    if (IsUpgradeRequired()) {
        if (auto log = GetLogger())
            log->Log(u"[Error] Profile must be upgraded before writing data to archive.", false, true);
        return OperationFailed;
    }
    DraveneCommon::BeginPreventSleep("com.orvane.preventsleep");
    purgedCount = 0;
    std::shared_ptr<DraveneCommon::ICancelable> cancel = presenter;
    int result = OpenStores(nullptr, cancel, ProfileOpenAllButSource, false);
    if (result == OperationSuccess) {
        for (const auto& target : GetPurgeTargets()) {
            uint64_t moved = 0;
            const int storeResult = target.store->DoPurge(presenter, moved);
            purgedCount += moved;
            auto row = FindOpenStore(target.store.get());
            if (!row)
                continue;
            const std::string errorId = DraveneCommon::PurgeErrorId(row->storeUID);
            if (storeResult == OperationFailed) {
                result = OperationFailed;
                std::shared_ptr<PeriodicInvoker> timer;
                {
                    std::lock_guard<std::recursive_mutex> data(dataMutex);
                    timer = std::dynamic_pointer_cast<PeriodicInvoker>(purgeInvoker);
                }
                std::set<std::string> reported;
                GetReportedErrors(reported);
                if (timer && timer->GetRunCount() % kPurgeWarningEveryTicks == 0 && reported.count(errorId) == 0)
                    ReportError(errorId,
                                u"[Warning] Writing data to backup location failed. Please check that backup location "
                                u"is accessible, there is sufficient space left on backup drive and network failure in "
                                u"case of cloud. Store UID: " +
                                    std::u16string(row->storeUID.begin(), row->storeUID.end()) + u", Paths: " +
                                    LocationPaths(*row));
            } else {
                if (result != OperationFailed)
                    result = storeResult;
                if (storeResult == OperationSuccess && ClearError(errorId) == OperationSuccess)
                    if (auto log = GetLogger())
                        log->Log(u"[Success] - Writing data to backup location succeeded. Backup location is "
                                 u"accessible now.",
                                 false, true);
            }
            PostNotification(std::make_shared<VMRProfilePurgeEndNotification>(shared_from_this(), purgedCount,
                                                                              storeResult, row->storeRole,
                                                                              row->storeUID));
            if (presenter->IsCancelled())
                break;
        }
        std::lock_guard<std::recursive_mutex> data(dataMutex);
        if (result == OperationFailed || result == OperationInterrupted || purgedCount > 0) {
            if (!purgeInvoker && status.load() != ProfileTerminated) {
                std::weak_ptr<VMRProfileBase> weak = weak_from_this();
                auto timer = std::make_shared<PeriodicInvoker>(
                    [weak] {
                        if (auto profile = weak.lock())
                            profile->PurgeRetryTick();
                    },
                    kPurgeRetrySeconds);
                purgeInvoker = timer;
                timer->Start();
            }
        } else {
            purgeInvoker.reset();
        }
    }
    CloseStores();
    DraveneCommon::EndPreventSleep();
    return result;
}

void VMRProfileBase::PurgeRetryTick()
{
    // A tick that finds the profile busy leaves the purge to the next one.
    std::unique_lock<std::recursive_mutex> hold(profileMutex, std::try_to_lock);
    if (hold.owns_lock())
        SchedulePurge(true);
}

}  // namespace VMRAppCommon
