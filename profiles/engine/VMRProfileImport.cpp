// Importing the items of another store into a profile's backup, whole or into chosen folders.
#include "assets/AssetStoreBase.h"
#include "assets/SyncableProgressPresenter.h"
#include "core/log/Logger.h"
#include "core/text/UUID.h"
#include "core/types/OperationResultCode.h"
#include "core/watch/PreventSleep.h"
#include "profiles/engine/ProfileNotifications.h"
#include "profiles/engine/ProfileSyncQueue.h"
#include "profiles/engine/ProfileViewCacheAccess.h"
#include "profiles/engine/VMRProfileBase.h"

namespace VMRAppCommon {

using namespace DraveneMIMEEngineCommon;
using DraveneCommon::OperationCancelled;
using DraveneCommon::OperationFailed;
using DraveneCommon::OperationSuccess;

namespace {

// Runs one import under the profile's operation lock: it checks that the profile may take items,
// opens its stores except its own source, copies from the store handed in and closes them again.
// Without folder ids the whole source goes through SyncInternal; otherwise each folder is first
// mapped into the view cache and queued in pendingFolders. Cached items are then written out, the
// item counts are updated, and the outcome is logged and passed to EndSyncRun.
constexpr char kImportPreventSleepKey[] = "com.orvane.preventsleep";
constexpr char kImportOrphanPrefix[] = "com.orvane.orphanfolderuid.";
constexpr int kImportItemsMissing = 3;

}  // namespace

// Needs a source that is an AssetStoreBase and a profile in ProfileReady. Refusals before the
// status changes return directly; once ProfileSyncRunning is set, every outcome leaves through
// EndSyncRun. An empty targetFolderId means that the chosen folders are mapped without a start
// folder.
int VMRProfileBase::ImportFromSource(std::shared_ptr<IAssetStore> sourceStore, const std::vector<std::string>& folderIds,
                                     const std::string& targetFolderId, const KeyValueList& filters)
{
    // The cast also yields null for a null sourceStore, so one test covers both cases.
    auto source = std::dynamic_pointer_cast<AssetStoreBase>(sourceStore);
    if (!source)
        return OperationFailed;
    // These two tests answer at once, without waiting for an operation that may hold
    // operationMutex for long. They are repeated under the locks below, because the state can
    // change during that wait.
    if (stopRequested.load())
        return OperationCancelled;
    if (status.load() != ProfileReady)
        return OperationFailed;

    std::lock_guard<std::recursive_mutex> operation(operationMutex);
    DraveneCommon::BeginPreventSleep(kImportPreventSleepKey);
    // Ends the sleep block on every return below, the early refusals included. It is declared
    // after the operation lock, so it is destroyed first, while operationMutex is still held.
    struct SleepGuard {
        ~SleepGuard() { DraveneCommon::EndPreventSleep(); }
    } sleepGuard;
    {
        std::lock_guard<std::recursive_mutex> data(dataMutex);
        backupRequestPending = false;
        if (stopRequested.load() || (flags & ProfilePlaceholder) != 0 || status.load() != ProfileReady) {
            LogLine(u"[Error] Can not import into a placeholder profile.");
            return OperationFailed;
        }
        if (profileType == ProfileKindArchive) {
            LogLine(u"[Error] Cannot import into mounted archive, import it if you want to merge them.");
            return OperationFailed;
        }
    }
    if (IsUpgradeRequired()) {
        LogLine(u"[Error] Profile must be upgraded before performing import.");
        return OperationFailed;
    }

    const int storeType = source->GetStoreType();
    const bool countByAmount = !(storeType == 1 || storeType == 2 || storeType == 6);
    auto presenter = std::make_shared<ISyncableProgressPresenter>(shared_from_this(), countByAmount);
    // Must be read before SetSenderStatus below, or EndSyncRun would be given ProfileSyncRunning
    // as the status from before the run.
    const int before = status.load();
    const std::u16string sourceName = source->GetStoreName();
    if (auto log = GetLogger()) {
        log->Log(std::u16string(80, u'='), false, true);
        log->Log(u"Import started from following source: [" + sourceName + u"]", false, true);
    }
    SetSenderStatus(ProfileSyncRunning);
    presenter->BeginProgress();

    // The profile's own source is left closed, as the items come from the store passed in.
    int result = RunStepGuarded([&] { return OpenStores(presenter, syncCancel, ProfileOpenAllButSource, true); });
    if (result == OperationSuccess)
        AttachBackingStores();
    if (result == OperationSuccess) {
        result = RunStepGuarded([&] {
            int copied = OperationSuccess;
            auto viewCaches = GetStores(StoreRoleViewCache);
            // Taken before anything is copied, as the base for today's count. With 120 items
            // before and 150 after, today gains 30 and the total becomes 150.
            const int64_t countBefore = CountBackedUpItems();
            auto viewCache = viewCaches.empty() ? nullptr : viewCaches.front();
            std::shared_ptr<IAssetFolderMutable> target;
            if (viewCache && !targetFolderId.empty())
                target = std::dynamic_pointer_cast<IAssetFolderMutable>(viewCache->GetFolderById(targetFolderId));
            // Made once per import, so all chosen folders are mapped with the same orphan id.
            const std::string orphanId = kImportOrphanPrefix + Utilities::GetUUID();
            if (folderIds.empty()) {
                copied = SyncInternal(presenter, source, false, filters);
            } else {
                for (const auto& folderId : folderIds) {
                    auto folder = source->GetFolderById(folderId);
                    if (!folder || !viewCache)
                        continue;
                    // A fresh copy for each folder, so each mapping begins at the target whatever
                    // the call does with start.
                    auto start = target;
                    std::shared_ptr<IAssetFolderMutable> mapped;
                    const int code = viewCache->MapAssetFolderRelative(folder, start, true, orphanId, syncCancel,
                                                                       GetLogger(), mapped);
                    // Success without a mapped folder counts as a failure too. If the second of
                    // three folders fails, the third is still mapped, but copied keeps the error
                    // and SyncInternal is not run.
                    if (code == OperationSuccess && mapped) {
                        std::lock_guard<std::recursive_mutex> data(dataMutex);
                        pendingFolders.emplace_back(folderId, mapped->GetFolderId());
                    } else {
                        copied = code != OperationSuccess ? code : OperationFailed;
                    }
                }
                if (copied == OperationSuccess)
                    copied = SyncInternal(presenter, source, false, filters);
            }
            // Imported means in the backup locations, not waiting in the profile's cache.
            if (WriteOutCachedItems() != OperationSuccess &&
                (copied == OperationSuccess || copied == kImportItemsMissing))
                copied = OperationFailed;
            const int64_t countAfter = CountBackedUpItems();
            totalAssetCount.store(static_cast<uint64_t>(countAfter));
            AddAssetCountForToday(static_cast<int32_t>(countAfter - countBefore));
            SetAssetCountDay();
            return copied;
        });
    }
    // Folded into a plain failure before the log lines and EndSyncRun read the result.
    if (result == 4 || result == 5)
        result = OperationFailed;
    // Balances the count that OpenStores raised, also when opening failed or was cancelled.
    CloseStores();

    if (auto log = GetLogger()) {
        log->Log(std::u16string(80, u'*'), false, true);
        if (result == OperationSuccess || result == kImportItemsMissing)
            log->Log(u"Successfully imported data from " + sourceName, true, true);
        else if (result == OperationCancelled)
            log->Log(u"Import process was canceled before all data from " + sourceName + u" could be imported", true,
                     true);
        else
            log->Log(u"Errors occurred while importing data from " + sourceName, true, true);
        log->Log(std::u16string(80, u'*') + u"\r\n", false, true);
    }
    return EndSyncRun(*presenter, before, result, false);
}

}  // namespace VMRAppCommon
