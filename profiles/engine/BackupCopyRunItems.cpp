// The copying of a copy run: folder by folder, item by item into the view-cache folders, with one
// outcome line per item that is not copied and a summary per folder.
#include <algorithm>
#include <chrono>

#include "assets/AssetFolder.h"
#include "assets/AssetIterator.h"
#include "assets/AssetStoreBase.h"
#include "assets/FailedItemIterator.h"
#include "assets/ItemReport.h"
#include "core/log/Logger.h"
#include "core/text/StringConversions.h"
#include "core/threads/IProgressPresenter.h"
#include "core/threads/TestFaults.h"
#include "core/timer/PeriodicInvoker.h"
#include "core/timer/TimerScheduler.h"
#include "core/types/OperationResultCode.h"
#include "profiles/engine/BackupCopyRun.h"
#include "profiles/engine/ProfileViewCacheAccess.h"
#include "stores/viewcache/DVViewCacheAssetStore.h"
#include "stores/viewcache/copy/ViewCacheCopyStatements.h"
#include "stores/viewcache/copy/ViewCacheWriteBatch.h"

namespace VMRAppCommon {

using namespace DraveneMIMEEngineCommon;
using DraveneCommon::OperationCancelled;
using DraveneCommon::OperationFailed;
using DraveneCommon::OperationSuccess;

namespace {

constexpr auto kItemLineInterval = std::chrono::minutes(3);
constexpr int32_t kPurgeKickSeconds = 20;
constexpr int kDiskCheckEvery = 10;
constexpr int kCopyResultUncached = 3;
constexpr int kCopyResultNetwork = 4;
constexpr int kFetchFailed = 2;
constexpr int kFetchCancelled = 1;
// The source could not give the item now (it could not be reached); it offers it again next run.
constexpr int kFetchDeferred = 4;
constexpr int kCopyCopied = 0;
constexpr int kCopySkipped = 1;
constexpr int kCopyDuplicate = 2;
constexpr int kCopyRaised = 3;
constexpr int kCopyNetwork = 6;

std::u16string Dashes(size_t count)
{
    return std::u16string(count, u'-');
}

// Steps past an item whose copy failed. A walk that records what it passes is told so, and keeps
// the item for the next run; any other walk offers it again by itself.
void IncrementAfterFailure(IAssetIterator& iterator)
{
    if (auto* failures = dynamic_cast<IFailedItemIterator*>(&iterator))
        failures->IncrementAfterFailure();
    else
        iterator.Increment();
}

bool IsBackedUpKind(int assetType)
{
    return assetType == AssetTypeEmail || assetType == AssetTypeContact || assetType == AssetTypeCalendarEvent;
}

// Commits the view cache's open batch with the archive writes it holds. The number of items
// whose copies were lost since the last call because a batch could not be made durable (they are
// copied again by the next run).
int64_t CommitBackupWrites(const std::shared_ptr<AssetStoreBase>& backup)
{
    auto cache = std::dynamic_pointer_cast<DVViewCacheAssetStore>(backup);
    if (!cache)
        return 0;
    cache->CommitWriteBatch();
    auto batch = cache->GetWriteBatch();
    return batch ? batch->TakeLostItems() : 0;
}

// Why the items of `folder` cannot be read any more, once one of them could not: the whole
// source is gone from the disk, or the folder from the source. Empty while both are there.
std::u16string GoneReason(const SourcePresence& source, const std::shared_ptr<IAssetFolder>& folder,
                          const CancelPtr& cancel, bool isBackup)
{
    if (source.Gone())
        return u"the source " + source.UserPath() + u" is gone (it was removed while the " +
               (isBackup ? u"backup" : u"import") + u" read it)";
    if (auto* presence = dynamic_cast<IFolderPresence*>(folder.get()); presence && presence->IsGoneFromSource(cancel))
        return std::u16string(u"it is no longer in the source (it was removed while the ") +
               (isBackup ? u"backup" : u"import") + u" read it)";
    return {};
}

// The one line for a folder that is gone, with the items of it the run did not copy.
std::u16string GoneFolderText(const std::shared_ptr<IAssetFolder>& folder, const std::u16string& why, uint64_t items,
                              bool isBackup)
{
    return GoneFolderLine(u"[Error]", folder->GetFullName(),
                          why + u"; " + DraveneStringUtilities::UTF8ToWide(std::to_string(items)) +
                              (items == 1 ? u" item was" : u" items were") +
                              (isBackup ? u" not backed up" : u" not imported") +
                              u". What the backup holds of it is kept.");
}

// The items of a folder the walk did not come to when it stopped at entry `reached` (0-based) of
// an estimated `count`; the entry it stopped at counts when `atEntry`, also when the estimate
// was short.
uint64_t ItemsLeft(uint64_t count, uint64_t reached, bool atEntry)
{
    const uint64_t left = count > reached ? count - reached : 0;
    return atEntry && left == 0 ? 1 : left;
}

}  // namespace

// One pending folder on its way into the backup.
struct BackupCopyRun::FolderPass {
    std::shared_ptr<IAssetFolder> folder;
    // The items the estimate counted in it.
    uint64_t count = 0;
    std::shared_ptr<IAssetFolderMutable> target;
    std::shared_ptr<IAssetIterator> iterator;
    // Every item of the folder runs the same statements on the cache and its stores: each is
    // parsed once per folder. The scope ends with the folder, before any store closes.
    std::optional<ViewCacheCopyStatements> copyStatements;
    std::shared_ptr<IProfileBackupFolderMarks> marks;
    struct {
        uint64_t copied = 0;
        uint64_t skipped = 0;
        uint64_t failed = 0;
        // Of the failed: those the source itself could not give (counted in `failed` too).
        uint64_t unreadable = 0;
        uint64_t duplicates = 0;
        // Not reached because the run stopped inside the folder.
        uint64_t left = 0;
        // Not reached because the folder (or the whole source) is gone.
        uint64_t gone = 0;
    } counters;
    // The run stopped inside the folder.
    bool stop = false;
    // Whether the folder's presence was asked after an item could not be had: once per folder.
    bool presenceAsked = false;
    std::chrono::steady_clock::time_point itemDeadline;
};

void BackupCopyRun::CopyFolders()
{
    if (total_ == 0) {
        if (isBackup_)
            LogLine(u"No new items to process.");
        return;
    }
    presenter_->SetTotal(static_cast<int64_t>(total_));
    std::weak_ptr<VMRProfileBase> weak = profile_.weak_from_this();
    auto purgeKick = std::make_shared<PeriodicInvoker>(
        [weak] {
            if (auto profile = weak.lock())
                profile->SchedulePurge(false);
        },
        kPurgeKickSeconds);
    purgeKick->Start();
    dataFolder_ = profile_.GetDataDirectory();
    sourcePresence_.emplace(source_->GetStorePath());
    size_t index = 0;
    for (; index < pending_.size(); ++index)
        if (!CopyFolder(index))
            break;
    stoppedAt_ = index;
    // No purge is queued here: the caller writes the run's items out before it reports.
    purgeKick->Stop();
}

bool BackupCopyRun::CopyFolder(size_t index)
{
    const auto& [sourceUID, backupId] = pending_[index];
    FolderPass pass;
    pass.folder = source_->GetFolderById(sourceUID);
    if (!pass.folder)
        return true;
    auto& folder = pass.folder;
    if (folder->GetAttributes() & FolderAttributeError) {
        LogLine(u"[Error] Skipping folder \"" + folder->GetName() + u"\" because it could not be read [ " +
                folder->GetFullName() + u" ]");
        return true;
    }
    const auto counted = folderCounts_.find(sourceUID);
    pass.count = counted == folderCounts_.end() ? 0 : counted->second;
    presenter_->SetProgressText(u"Overall: Folders [ " + Count(index + 1) + u" / " + Count(pending_.size()) + u" ]");
    if (pass.count > 0) {
        LogLine(Dashes(70));
        LogLine((isBackup_ ? u">> Started backing up Folder: " : u"Started Importing Folder: ") +
                folder->GetFullName());
    }
    presenter_->SetItemCount(static_cast<int64_t>(pass.count));
    presenter_->SetSecondaryText(u"Folder: " + folder->GetName());
    presenter_->SetDetailText(u"Processing Folder:" + folder->GetName());
    if (pass.count == 0)
        return true;

    if (const FolderOpen opened = OpenTargetFolder(pass, backupId); opened != FolderOpen::Ready)
        return opened == FolderOpen::PassOver;
    if (!pass.target->AddAsset(nullptr, presenter_, profile_.syncCancel, log_))
        return true;
    if (const FolderOpen opened = OpenItems(pass); opened != FolderOpen::Ready)
        return opened == FolderOpen::PassOver;

    if (auto cache = std::dynamic_pointer_cast<DVViewCacheAssetStore>(backup_))
        pass.copyStatements.emplace(cache);
    pass.marks = GetBackupFolderMarks(pass.target);
    pass.itemDeadline = std::chrono::steady_clock::now() + kItemLineInterval;
    for (uint64_t at = 0; pass.iterator->IsValid(); ++at) {
        const ItemStep step = CopyItem(pass, at);
        if (step == ItemStep::EndFolder)
            break;
        if (step == ItemStep::StopRun) {
            pass.stop = true;
            break;
        }
        if (step == ItemStep::NextAfterFailure)
            IncrementAfterFailure(*pass.iterator);
        else
            pass.iterator->Increment();
    }
    EndFolder(pass);
    if (profile_.IsRunCancelled()) {
        result_ = OperationCancelled;
        return false;
    }
    return !pass.stop;
}

BackupCopyRun::FolderOpen BackupCopyRun::OpenTargetFolder(FolderPass& pass, const std::string& backupId)
{
    if (!backupId.empty())
        pass.target = std::dynamic_pointer_cast<IAssetFolderMutable>(backup_->GetFolderById(backupId));
    if (pass.target)
        return FolderOpen::Ready;
    const int mapped = backup_->MapAssetFolder(pass.folder, true, profile_.syncCancel, log_, pass.target);
    if (mapped == OperationSuccess && pass.target)
        return FolderOpen::Ready;
    result_ = mapped != OperationSuccess ? mapped : OperationFailed;
    if (result_ != OperationCancelled) {
        shortfall_.Add(RunShortfall::RunStopped, pass.count);
        LogLine(shortfall_.FolderLine(pass.folder->GetFullName(), pass.count, RunShortfall::RunStopped));
        notReached_ = RunShortfall::RunStopped;
    }
    return FolderOpen::StopRun;
}

BackupCopyRun::FolderOpen BackupCopyRun::OpenItems(FolderPass& pass)
{
    pass.iterator = OpenIterator(pass.folder, presenter_);
    if (!pass.iterator) {
        // Nothing of this folder can be read now; the others still are.
        LogLine(u"[Error] Unable to read items of folder: " + pass.folder->GetFullName(), true);
        shortfall_.Add(RunShortfall::ItemFailed, pass.count);
        result_ = OperationFailed;
        return FolderOpen::PassOver;
    }
    const int initialized = pass.iterator->Initialize();
    if (initialized != OperationSuccess && initialized != OperationCancelled) {
        // A folder that went away since it was counted costs that folder only.
        const std::u16string gone = GoneReason(*sourcePresence_, pass.folder, profile_.syncCancel, isBackup_);
        if (!gone.empty() && !sourcePresence_->Gone()) {
            result_ = OperationFailed;
            shortfall_.Add(RunShortfall::FolderGone, pass.count);
            LogLine(GoneFolderText(pass.folder, gone, pass.count, isBackup_), true);
            return FolderOpen::PassOver;
        }
    }
    if (initialized == OperationSuccess)
        return FolderOpen::Ready;
    result_ = initialized;
    if (result_ != OperationCancelled) {
        const auto reason = result_ == kCopyResultNetwork ? RunShortfall::SourceUnreachable : RunShortfall::RunStopped;
        shortfall_.Add(reason, pass.count);
        LogLine(shortfall_.FolderLine(pass.folder->GetFullName(), pass.count, reason));
        notReached_ = reason;
    }
    return FolderOpen::StopRun;
}

BackupCopyRun::ItemStep BackupCopyRun::CopyItem(FolderPass& pass, uint64_t at)
{
    if (at % kDiskCheckEvery == 0) {
        const int space = profile_.EnsureDiskSpace(dataFolder_, log_);
        if (space != OperationSuccess)
            return StopInFolder(pass, space, ItemsLeft(pass.count, at, true), RunShortfall::RunStopped);
    }
    if (profile_.IsRunCancelled())
        return ItemStep::EndFolder;
    if (std::chrono::steady_clock::now() > pass.itemDeadline) {
        LogLine(u"Processed " + Count(at) + u" items so far ...");
        pass.itemDeadline = std::chrono::steady_clock::now() + kItemLineInterval;
    }
    TakeItemReadFailure();
    auto item = pass.iterator->Dereference();
    const int fetched = item ? item->GetStatusCode() : kFetchFailed;
    if (fetched == kFetchCancelled) {
        result_ = OperationCancelled;
        return ItemStep::StopRun;
    }
    if (fetched == kFetchDeferred) {
        // The source cannot be reached: every further item would fail the same way, each with
        // lines of its own. The run stops here, tells how many items it left, and a server backup
        // is tried again later.
        return StopInFolder(pass, kCopyResultNetwork, ItemsLeft(pass.count, at, true), RunShortfall::SourceUnreachable);
    }
    auto asset = item ? item->GetAsset() : nullptr;
    if (asset && !IsBackedUpKind(asset->GetAssetType())) {
        LogLine(u"Skipping following item because it is not supported:\n" + asset->GetDisplayName() + u"\n[Skipped]\n",
                true);
        ++pass.counters.skipped;
        return ItemStep::Next;
    }
    const std::string itemId = item ? item->GetAssetId() : std::string();
    // Any other status that comes without the item (a refused login, a store error) is a fetch
    // that failed as well, not an entry to pass over.
    const bool toCopy =
        item && (item->GetResultKind() == AssetQueryResultNew || item->GetResultKind() == AssetQueryResultModified);
    if (fetched == kFetchFailed || (fetched != OperationSuccess && toCopy && !asset))
        return SettleUnfetched(pass, at, fetched, itemId);
    presenter_->AddProgress(static_cast<int64_t>(item->GetProgressUnits()));
    if (asset)
        presenter_->SetDetailText(asset->GetDisplayName());
    const int kind = item->GetResultKind();
    if (itemFilter_ && asset && !itemFilter_(asset)) {
        ++pass.counters.skipped;
        return ItemStep::Next;
    }
    if (kind == AssetQueryResultDeleted) {
        if (pass.marks) {
            pass.marks->SetItemsPartialFlag(itemId, false);
            pass.marks->MarkItemsExpired(itemId, TimerNow(), true);
        }
        return ItemStep::Next;
    }
    if (kind == AssetQueryResultSkipped) {
        if (FolderIsGone(pass, at))
            return ItemStep::EndFolder;
        ++pass.counters.skipped;
        LogLine(FailedItemText(u"[Skipped] The source passed over this item.", pass.folder->GetFullName(),
                               SummaryOfItem(pass.folder, itemId, asset)),
                true);
        return ItemStep::Next;
    }
    if (!asset)
        return ItemStep::Next;
    return CopyAsset(pass, at, asset, itemId, kind);
}

BackupCopyRun::ItemStep BackupCopyRun::CopyAsset(FolderPass& pass, uint64_t at, const std::shared_ptr<IAsset>& asset,
                                                 const std::string& itemId, int kind)
{
    AssetCopyResult copy;
    try {
        copy = pass.target->UpdateAsset(asset, nullptr, profile_.syncCancel, log_, itemId);
    } catch (const std::exception&) {
        copy.status = kCopyRaised;
    }
    switch (copy.status) {
    case kCopySkipped: {
        ++pass.counters.skipped;
        const std::u16string detail =
            copy.detail.empty() ? std::u16string() : u" (" + DraveneStringUtilities::UTF8ToWide(copy.detail) + u")";
        LogLine(FailedItemText(std::u16string(u"[Skipped] Not ") + (isBackup_ ? u"backed up" : u"imported") +
                                   u": the backup did not take it" + detail + u".",
                               pass.folder->GetFullName(), SummaryOfItem(pass.folder, itemId, asset)),
                true);
        return ItemStep::Next;
    }
    case kCopyNetwork:
        return StopInFolder(pass, kCopyResultNetwork, ItemsLeft(pass.count, at, true), RunShortfall::SourceUnreachable);
    case kCopyDuplicate:
        // Counted, not listed: an unchanged re-run meets every item again, and a block per item
        // would grow the log by the size of the source every run. The folder's summary gives the
        // count.
        if (kind == AssetQueryResultNew)
            ++pass.counters.duplicates;
        return ItemStep::Next;
    case kCopyCopied:
        ++pass.counters.copied;
        // Tests take the source away here, an item copied, and let the run go on.
        DraveneCommon::HoldIfTestFaultArmed("source removal hold", [&] {
            return profile_.IsRunCancelled() || !profile_.MissingSourcePath(source_).empty();
        });
        return ItemStep::Next;
    default:
        return SettleFailedCopy(pass, at, asset, copy);
    }
}

BackupCopyRun::ItemStep BackupCopyRun::SettleUnfetched(FolderPass& pass, uint64_t at, int fetched,
                                                       const std::string& itemId)
{
    // Every further item of a folder that is gone would fail the same way.
    if (FolderIsGone(pass, at))
        return ItemStep::EndFolder;
    // Skipped and reported with the source's reason; the source still offers it next run.
    ++pass.counters.failed;
    if (fetched == kFetchFailed)
        ++pass.counters.unreadable;
    const std::string why = TakeItemReadFailure();
    LogLine(u"[Error] Failed to fetch following item:");
    LogLine(DraveneStringUtilities::UTF8ToWide(itemId));
    LogLine(NamedItemLines(pass.folder->GetFullName(), SummaryOfItem(pass.folder, itemId, nullptr)) +
            (why.empty() ? std::u16string() : u"\nReason: " + DraveneStringUtilities::UTF8ToWide(why)));
    result_ = OperationFailed;
    return ItemStep::Next;
}

BackupCopyRun::ItemStep BackupCopyRun::SettleFailedCopy(FolderPass& pass, uint64_t at,
                                                        const std::shared_ptr<IAsset>& asset,
                                                        const AssetCopyResult& copy)
{
    // A reader that gave up on the item while it was copied noted why: the source could not give it.
    const std::string unread = TakeItemReadFailure();
    const std::string why = copy.detail.empty() ? unread : copy.detail;
    LogLine(u"\n[Error] Failed to backup following item:\n" + asset->GetDisplayName());
    LogLine(u"Folder: " + pass.folder->GetFullName() +
            (why.empty() ? std::u16string() : u"\nReason: " + DraveneStringUtilities::UTF8ToWide(why)));
    ++pass.counters.failed;
    if (!unread.empty())
        ++pass.counters.unreadable;
    if (isBackup_) {
        // Skipped and reported; the item stays un-backed-up and comes again.
        result_ = OperationFailed;
        return ItemStep::NextAfterFailure;
    }
    if (copy.status == kCopyRaised)
        return StopInFolder(pass, OperationFailed, ItemsLeft(pass.count, at + 1, false), RunShortfall::RunStopped);
    if (result_ == OperationSuccess)
        result_ = kCopyResultUncached;
    return ItemStep::Next;
}

BackupCopyRun::ItemStep BackupCopyRun::StopInFolder(FolderPass& pass, int result, uint64_t left,
                                                    RunShortfall::Reason reason)
{
    result_ = result;
    pass.counters.left = left;
    notReached_ = reason;
    return ItemStep::StopRun;
}

bool BackupCopyRun::FolderIsGone(FolderPass& pass, uint64_t at)
{
    if (pass.presenceAsked)
        return false;
    pass.presenceAsked = true;
    const std::u16string gone = GoneReason(*sourcePresence_, pass.folder, profile_.syncCancel, isBackup_);
    if (gone.empty())
        return false;
    pass.counters.gone = ItemsLeft(pass.count, at, true);
    result_ = OperationFailed;
    LogLine(GoneFolderText(pass.folder, gone, pass.counters.gone, isBackup_), true);
    return true;
}

void BackupCopyRun::EndFolder(FolderPass& pass)
{
    auto& counters = pass.counters;
    // The folder's copies are made durable before its summary, also when the run stops or is
    // cancelled: what was copied is kept.
    if (const auto lost = static_cast<uint64_t>(CommitBackupWrites(backup_)); lost > 0) {
        const uint64_t uncopied = std::min(lost, counters.copied);
        counters.copied -= uncopied;
        counters.failed += uncopied;
        if (result_ == OperationSuccess || result_ == kCopyResultUncached)
            result_ = OperationFailed;
    }

    shortfall_.Add(RunShortfall::ItemFailed, counters.failed - counters.unreadable);
    shortfall_.Add(RunShortfall::SourceCannotGive, counters.unreadable);
    shortfall_.Add(RunShortfall::FolderGone, counters.gone);
    if (counters.left > 0)
        shortfall_.Add(*notReached_, counters.left);
    const std::u16string name = pass.folder->GetName();
    if (isBackup_) {
        LogLine(u">> Finished Backup for Folder: " + name);
        LogLine(u"New Items backed up : " + Count(counters.copied));
        if (counters.skipped > 0)
            LogLine(u"Number of items skipped: " + Count(counters.skipped) + u" (details above)");
        if (counters.failed > 0)
            LogLine(u"Number of Items failed: " + Count(counters.failed));
        if (counters.duplicates > 0)
            LogLine(u"Number of duplicate items skipped: " + Count(counters.duplicates));
    } else {
        LogLine(u"Finished Import for Folder: " + name);
        LogLine(u"Number of Items imported: " + Count(counters.copied));
        if (counters.skipped > 0)
            LogLine(u"Number of items skipped: " + Count(counters.skipped) + u" (details above)");
        if (counters.failed > 0)
            LogLine(u"Number of Items failed: " + Count(counters.failed));
        if (counters.duplicates > 0)
            LogLine(u"Number of duplicate Items skipped: " + Count(counters.duplicates));
    }
    if (counters.left > 0)
        LogLine(shortfall_.FolderLine(pass.folder->GetFullName(), counters.left, *notReached_));
    LogLine(Dashes(70) + u"\n");
    pass.target->NotifyContentUpdated(nullptr, presenter_, profile_.syncCancel, log_);
}

}  // namespace VMRAppCommon
