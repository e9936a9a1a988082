// The backup run of a profile: checks, keeping the computer awake, opening the stores, folder
// mapping and copy per source store, the retry of server backups, history, counts, the summary
// and the end notification.
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "assets/AssetStoreBase.h"
#include "assets/ServerAssetStoreBase.h"
#include "assets/ServerConfiguration.h"
#include "assets/SyncableProgressPresenter.h"
#include "core/log/Logger.h"
#include "core/text/StringConversions.h"
#include "core/threads/TestFaults.h"
#include "core/timer/OnceInvoker.h"
#include "core/timer/TimerScheduler.h"
#include "core/types/OperationResultCode.h"
#include "core/types/SourceTypePredicates.h"
#include "core/types/StoreType.h"
#include "core/watch/PreventSleep.h"
#include "platform/HostPath.h"
#include "profiles/engine/ProfileNotifications.h"
#include "profiles/engine/ProfileSyncQueue.h"
#include "profiles/engine/ProfileViewCacheAccess.h"
#include "profiles/engine/VMRProfileBase.h"
#include "profiles/engine/WarningTallyLogger.h"

namespace VMRAppCommon {

using namespace DraveneMIMEEngineCommon;
using DraveneCommon::OperationCancelled;
using DraveneCommon::OperationFailed;
using DraveneCommon::OperationSuccess;

namespace {

constexpr char kPreventSleepKey[] = "com.orvane.preventsleep";
constexpr uint64_t kLeastFreeBytes = 3221225472ULL;
constexpr int kRetryStepSeconds = 60;
constexpr int kRetryLastSeconds = 420;
constexpr int kFirstReadTimeout = 120;
constexpr int kReadTimeoutStep = 15;
constexpr int kResultUncached = 3;
constexpr int kResultNetwork = 4;
constexpr int kResultNeedsKey = 5;

std::u16string Row(char16_t c, size_t n)
{
    return std::u16string(n, c);
}

std::u16string Count(int64_t n)
{
    return DraveneStringUtilities::UTF8ToWide(std::to_string(n));
}

// Releases what the run took at its start, whatever way it ends.
class RunFrame {
public:
    explicit RunFrame(std::recursive_mutex& lock) : lock_(lock)
    {
        lock_.lock();
        DraveneCommon::BeginPreventSleep(kPreventSleepKey);
    }
    ~RunFrame()
    {
        DraveneCommon::EndPreventSleep();
        lock_.unlock();
    }
    RunFrame(const RunFrame&) = delete;
    RunFrame& operator=(const RunFrame&) = delete;

private:
    std::recursive_mutex& lock_;
};

// The sources that read the mail files below one path (a file or a folder of the disk).
bool ReadsFilesAtItsPath(int storeType)
{
    switch (storeType) {
    case StoreTypeAppleMailEnvelopeIndex:
    case StoreTypeAppleMailArchive:
    case StoreTypeAppleMailFolders:
    case StoreTypeAppleMailFolders2:
    case StoreTypeThunderbird:
    case StoreTypePostbox:
    case StoreTypeMBOX:
    case StoreTypeEML:
    case StoreTypeOLM:
    case StoreTypePST:
    case StoreTypeThunderbirdMail:
    case StoreTypePostboxMail:
    case StoreTypeOST: return true;
    default: return false;
    }
}

}  // namespace

std::u16string VMRProfileBase::MissingSourcePath(const AssetStorePtr& source)
{
    if (!source || !ReadsFilesAtItsPath(source->GetStoreType()))
        return {};
    const std::u16string path = source->GetStorePath();
    std::error_code error;
    if (path.empty() || std::filesystem::exists(DVPlatform::ToHostPath(path), error) || error)
        return {};
    return path;
}

bool VMRProfileBase::IsSourceLocationThere(const AssetStorePtr& source, bool afterRun)
{
    const std::u16string path = MissingSourcePath(source);
    if (path.empty())
        return true;
    LogLine((afterRun ? u"[Error] The run failed as the source was removed while it was read: "
                      : u"[Error] Backup failed as the source could not be found: ") +
                DVPlatform::ToUserPath(path),
            true);
    return false;
}

int64_t VMRProfileBase::CountBackedUpItems()
{
    int64_t sum = 0;
    for (const auto& store : GetStores(StoreRoleViewCache)) {
        if (auto access = GetProfileViewCacheAccess(store))
            sum += access->GetTotalAssetCount(true);
        else
            sum += store->GetTotalAssetCount(0);
    }
    return sum;
}

void VMRProfileBase::LogLine(const std::u16string& text, bool keepInReport)
{
    if (auto log = GetLogger())
        log->Log(text, keepInReport, true);
}

bool VMRProfileBase::QueryFreeSpace(const std::u16string& path, uint64_t& freeBytes, std::string& message)
{
    std::error_code error;
    const auto info = std::filesystem::space(DVPlatform::ToHostPath(path), error);
    if (error) {
        message = error.message();
        return false;
    }
    freeBytes = info.available;
    return true;
}

int VMRProfileBase::EnsureDiskSpace(const std::u16string& path, std::shared_ptr<DraveneCommon::ILogger> log)
{
    uint64_t freeBytes = 0;
    std::string message;
    if (!QueryFreeSpace(path, freeBytes, message)) {
        if (log)
            log->Log(u"[Error] Unable to ensure adequate disk space - " + DraveneStringUtilities::UTF8ToWide(message),
                     false, true);
        return OperationSuccess;
    }
    if (freeBytes >= kLeastFreeBytes)
        return OperationSuccess;
    if (log)
        log->Log(u"\r\n\r\n" + Row(u'*', 80) +
                     u"\r\n[Error] You are running out of disk space on your system. Please free up some space by "
                     u"deleting or moving old unnecessary files.\r\nYou must not move active Velmoor archives (*.vlm) "
                     u"otherwise it will affect backup process. \r\nIf you ever wish to move your Velmoor archives "
                     u"(*.vlm) then you should do it as follows:\r\nOpen Backup Profile Settings -> Click Edit Storage "
                     u"Location Button -> Click on Update Storage Location Button and choose a new location to move it "
                     u"safely.\r\n" +
                     Row(u'*', 80) + u"\r\n",
                 true, true);
    return OperationFailed;
}

int VMRProfileBase::ScheduleServerRetry(const AssetStorePtr& source, bool userInitiated, int result)
{
    std::shared_ptr<OnceInvoker> retry;
    {
        std::lock_guard<std::recursive_mutex> data(dataMutex);
        retry = std::dynamic_pointer_cast<OnceInvoker>(syncRetryInvoker);
        if (!retry) {
            StopSchedule();
            std::weak_ptr<VMRProfileBase> weak = weak_from_this();
            retry = std::make_shared<OnceInvoker>([weak] {
                if (auto profile = weak.lock())
                    QueueProfileSync(profile, false);
            });
            syncRetryInvoker = retry;
        }
    }
    // The longer read time-out is this store's for the retries only: it works on a copy, so the
    // profile's stored server settings keep what the user set.
    if (auto server = std::dynamic_pointer_cast<ServerAssetStoreBase>(source)) {
        if (auto shared = server->GetServerConfiguration()) {
            auto raised = std::make_shared<ServerConfiguration>(*shared);
            if (raised->ReadTimeout == 0)
                raised->ReadTimeout = kFirstReadTimeout;
            if (!userInitiated)
                raised->ReadTimeout += kReadTimeoutStep;
            server->SetServerConfiguration(raised);
        }
    }
    const int delay = userInitiated ? kRetryStepSeconds : retry->GetDelay() + kRetryStepSeconds;
    if (delay <= kRetryLastSeconds) {
        LogLine(u"******** Server Timeout or Connection Lost. Attempting to Backup Again In " +
                DraveneStringUtilities::UTF8ToWide(std::to_string(delay / 60)) + u" Minutes ! ********\n");
        retry->ScheduleIn(delay);
        return result;
    }
    LogLine(u"\n[Error] Failed !. Backup failed due to continued network issues with server connectivity even after "
            u"multiple attempts.\n");
    {
        std::lock_guard<std::recursive_mutex> data(dataMutex);
        syncRetryInvoker.reset();
    }
    StartSchedule();
    return OperationFailed;
}

int VMRProfileBase::RunStepGuarded(const std::function<int()>& step)
{
    try {
        DraveneCommon::ThrowIfTestFaultArmed("profile run");
        if (DraveneCommon::HoldIfTestFaultArmed("profile hold", [this] { return IsRunCancelled(); }))
            return int(OperationCancelled);
        return step();
    } catch (const std::exception& error) {
        LogLine(u"[Error] The run stopped on an error: " + DraveneStringUtilities::UTF8ToWide(error.what()), true);
    } catch (...) {
        LogLine(u"[Error] The run stopped on an unknown error.", true);
    }
    return OperationFailed;
}

int VMRProfileBase::SyncWithSource(bool userInitiated)
{
    if (cancelRequested.load())
        return OperationCancelled;
    if (status.load() == ProfileSyncRunning) {
        std::lock_guard<std::recursive_mutex> data(dataMutex);
        if (!userInitiated && (schedules.empty() || schedules.front().kind == ScheduleAutomatic))
            backupRequestPending = true;
        return OperationSuccess;
    }
    if (status.load() != ProfileReady)
        return OperationFailed;

    RunFrame frame(operationMutex);
    {
        std::lock_guard<std::recursive_mutex> data(dataMutex);
        backupRequestPending = false;
        if (cancelRequested.load() || (flags & (ProfileSourceDetached | ProfilePlaceholder)) != 0 ||
            status.load() != ProfileReady || profileType == ProfileKindArchive)
            return OperationFailed;
        if (profileType == ProfileKindImport) {
            if (flags & ProfileBackupRan)
                return OperationFailed;
            flags |= ProfileBackupRan;
            SetFlags();
        }
    }
    if (IsUpgradeRequired()) {
        LogLine(u"[Error] Profile must be upgraded before performing backup.");
        return OperationFailed;
    }

    const int kind = GetProfileType();
    const int source = GetSourceType();
    const bool countByAmount = !(source == 1 || source == 2 || source == 6);
    auto presenter = std::make_shared<ISyncableProgressPresenter>(shared_from_this(), countByAmount);
    const int before = status.load();
    LogLine(Row(u'=', 80));
    LogLine(u"Backup started from following source: [" + GetSourceInfo() + u"]");
    SetSenderStatus(ProfileSyncRunning);
    presenter->BeginProgress();

    // The run's warnings are counted through its own log, which hands every line on to the
    // profile's.
    const auto profileLog = GetLogger();
    auto tally = std::make_shared<WarningTallyLogger>(profileLog);
    ExchangeLogger(profileLog, tally);
    const bool serverSource = DraveneCommon::IsServerSourceType(source);
    auto sources = GetStores(StoreRoleSource);
    int result = EnsureDiskSpace(GetDataDirectory(), GetLogger());
    bool opened = false;
    if (result == OperationSuccess) {
        result = RunStepGuarded([&] { return OpenStores(presenter, syncCancel, ProfileOpenForBackup, userInitiated); });
        opened = true;
        if (result == OperationSuccess)
            AttachBackingStores();
        // Opening may have made the source store afresh.
        sources = GetStores(StoreRoleSource);
    }
    // A run with nothing to read from or nothing to write into copies nothing: it must not be
    // recorded as a successful backup.
    if (result == OperationSuccess && sources.empty()) {
        LogLine(u"[Error] Backup failed as the profile has no source store to back up from.");
        result = OperationFailed;
    }
    // The run writes through the view cache, which writes into the backup stores.
    if (result == OperationSuccess && GetStores(StoreRoleViewCache).empty()) {
        LogLine(u"[Error] Backup failed as the profile has no backup store to back up into.");
        result = OperationFailed;
    }
    if (result == OperationSuccess) {
        const int64_t countBefore = CountBackedUpItems();
        std::vector<AssetStorePtr> missing;
        for (const auto& store : sources) {
            if (!IsSourceLocationThere(store)) {
                result = OperationFailed;
                missing.push_back(store);
                continue;
            }
            result = RunStepGuarded([&] {
                ReloadPendingFolders();
                if (kind == ProfileKindBackup)
                    LogLine(u"Updating folder hierarchy.");
                int step = SyncFolders(presenter, store, store->GetOpenState());
                if (step == OperationSuccess) {
                    if (kind == ProfileKindBackup)
                        LogLine(u"[Success] Updating folder hierarchy.");
                    KeyValueList filters;
                    GetSourceFilter(filters);
                    step = SyncInternal(presenter, store, kind == ProfileKindBackup, filters);
                } else if (step != OperationCancelled && kind == ProfileKindBackup) {
                    LogLine(u"[Error] Failed to update folders.");
                }
                return step;
            });
        }
        // A source of files that went while it was read has not been read whole, whatever the
        // folders read before said.
        if (result != OperationCancelled && !IsRunCancelled()) {
            for (const auto& store : sources) {
                if (std::find(missing.begin(), missing.end(), store) == missing.end() &&
                    !IsSourceLocationThere(store, true))
                    result = OperationFailed;
            }
        }
        // What the backup locations can no longer give back is copied again while the sources
        // are there to give it; an unreachable server gives nothing now, and tells nothing.
        if (kind == ProfileKindBackup && missing.empty() && result != OperationCancelled && result != kResultNetwork &&
            !IsRunCancelled())
            result = RunStepGuarded([&] { return HealLostBackupItems(sources, result); });
        // Backed up means in the backup locations, not waiting in the profile's cache.
        const int written = WriteOutCachedItems();
        if (written != OperationSuccess && (result == OperationSuccess || result == kResultUncached))
            result = written;
        const int64_t countAfter = CountBackedUpItems();
        totalAssetCount.store(static_cast<uint64_t>(countAfter));
        const auto added = static_cast<int32_t>(countAfter - countBefore);
        if (written == OperationCancelled) {
            // A quit or a cancel is no fault: the counts are those the profile shows, and what
            // was copied is kept and written out when the backup goes on.
            if (kind == ProfileKindBackup && IsStopRequested())
                LogLine(u"[Info] The backup was interrupted before it ended: " + Count(added) +
                            u" new items were backed up in this run, " + Count(countAfter) +
                            u" are in the backup in all. It resumes at the next start and backs up the rest.",
                        true);
            else
                LogLine(u"[Info] The run was canceled before it ended: " + Count(added) +
                            u" new items were taken in this run, " + Count(countAfter) + u" are in the profile in all.",
                        true);
        }
        AddAssetCountForToday(added);
        SetAssetCountDay();
        if (added > 0) {
            std::lock_guard<std::recursive_mutex> data(dataMutex);
            if (auto retry = std::dynamic_pointer_cast<OnceInvoker>(syncRetryInvoker))
                retry->ClearDelay();
        }
    }

    if (result == kResultNetwork && serverSource && kind == ProfileKindBackup && !sources.empty()) {
        result = ScheduleServerRetry(sources.front(), userInitiated, result);
    } else {
        bool hadRetry;
        {
            std::lock_guard<std::recursive_mutex> data(dataMutex);
            hadRetry = syncRetryInvoker != nullptr;
            syncRetryInvoker.reset();
        }
        if (hadRetry)
            StartSchedule();
    }
    if (result == kResultNeedsKey || (result == kResultNetwork && !serverSource))
        result = OperationFailed;
    if (opened)
        CloseStores();

    ExchangeLogger(tally, profileLog);

    uint16_t recorded = static_cast<uint16_t>(result);
    if (IsRunCancelled()) {
        recorded = SyncCanceled;
        if (kind == ProfileKindBackup && IsStopRequested())
            recorded = SyncInterrupted;
    }
    ProfileSyncStatus outcome;
    if (recorded == SyncCompleted && tally->GetWarningCount() > 0) {
        recorded = SyncCompletedWithWarnings;
        outcome.warnings = static_cast<uint32_t>(tally->GetWarningCount());
    }
    outcome.status = recorded;
    outcome.time = static_cast<uint64_t>(TimerNow());
    outcome.kind = kind;
    AddSyncHistory(outcome);
    {
        std::lock_guard<std::recursive_mutex> data(dataMutex);
        if ((flags & ProfileBackupRan) == 0) {
            flags |= ProfileBackupRan;
            SetFlags();
        }
    }
    LogLine(Row(u'*', 80));
    LogLine(DraveneStringUtilities::UTF8ToWide(GetLastSyncStatus().GetDescription()), true);
    LogLine(Row(u'*', 80) + u"\r\n");

    if (kind == ProfileKindImport) {
        for (const auto& store : sources)
            RemoveStore(GetStoreUID(store));
        SetSourceFilter({});
    }
    return EndSyncRun(*presenter, before, result, userInitiated);
}

void VMRProfileBase::ExchangeLogger(const std::shared_ptr<DraveneCommon::ILogger>& expected,
                                    std::shared_ptr<DraveneCommon::ILogger> next)
{
    std::lock_guard<std::mutex> lock(loggerLock);
    if (logger == expected)
        logger = std::move(next);
}

int VMRProfileBase::EndSyncRun(DraveneCommon::IProgressPresenter& presenter, int statusBefore, int result,
                               bool userInitiated)
{
    presenter.EndProgress();
    PostNotification(std::make_shared<VMRProfileSyncEndNotification>(shared_from_this(), GetSyncHistory()));
    SetSenderStatus(statusBefore);
    bool again;
    {
        std::lock_guard<std::recursive_mutex> data(dataMutex);
        again = backupRequestPending;
    }
    if (result == OperationSuccess && again)
        QueueProfileSync(shared_from_this(), userInitiated);
    return result;
}

}  // namespace VMRAppCommon
