// The steps of a copy run around the copying itself: mirrors, stores, filters, what was left for
// the run, the estimate, and at the end what it left out, what it hands over and its verdict.
#include "profiles/engine/BackupCopyRun.h"

#include <cctype>
#include <chrono>

#include "assets/AssetFolder.h"
#include "assets/AssetIterator.h"
#include "assets/AssetStoreBase.h"
#include "core/log/Logger.h"
#include "core/text/KeyValueJSON.h"
#include "core/text/StringConversions.h"
#include "core/threads/ICancelableProgressPresenter.h"
#include "core/types/OperationResultCode.h"
#include "core/types/StoreType.h"
#include "profiles/engine/ProfileViewCacheAccess.h"
#include "stores/archive/ArchiveCollectionStore.h"

namespace VMRAppCommon {

using namespace DraveneMIMEEngineCommon;
using DraveneCommon::OperationCancelled;
using DraveneCommon::OperationFailed;
using DraveneCommon::OperationSuccess;

namespace {

constexpr char kMapSnapshotKey[] = "com.orvane.mapsnapshot";
constexpr char kOrphanFolderPrefixText[] = "com.orvane.orphanfolderuid.";
constexpr auto kEstimateLineInterval = std::chrono::minutes(3);
constexpr int kVerdictUncached = 3;
constexpr int kListedNetwork = 4;
// The same number as kListedNetwork on another scale: this one answers a preference read, that one
// an iterator's Initialize.
constexpr int kPreferenceNotFound = 4;

bool StartsWithOrphanPrefix(const std::string& folderId)
{
    // Only the id is lowered for the comparison, so the prefix constant itself must stay in lower
    // case or nothing would match.
    const std::string prefix = kOrphanFolderPrefixText;
    if (folderId.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(folderId[i])) != prefix[i])
            return false;
    return true;
}

}  // namespace

int VMRProfileBase::SyncInternal(std::shared_ptr<DraveneCommon::IProgressPresenter> presenter,
                                 AssetStorePtr sourceStore, bool isBackup, const KeyValueList& filters)
{
    // Each call gets its own run object, because the counts, stop reasons and result gathered in
    // it are not reset between steps.
    BackupCopyRun run(*this, std::move(presenter), std::move(sourceStore), isBackup);
    return run.Perform(filters);
}

BackupCopyRun::BackupCopyRun(VMRProfileBase& profile, std::shared_ptr<DraveneCommon::IProgressPresenter> presenter,
                             VMRProfileBase::AssetStorePtr source, bool isBackup)
    : profile_(profile),
      presenter_(std::move(presenter)),
      source_(std::move(source)),
      isBackup_(isBackup),
      shortfall_(isBackup)
{
}

BackupCopyRun::~BackupCopyRun() = default;

// Up to PickUp a failing step returns at once, before HandOver, so the profile's pending folders
// stay listed. From Estimate on, the steps report through result_ and the shortfall instead of a
// return value, and all of them run: even a cancelled or stopped copy is named, handed over and
// judged.
int BackupCopyRun::Perform(const KeyValueList& filters)
{
    if (!FindBackup())
        return OperationFailed;
    if (const int matched = MatchMirrors(); matched != OperationSuccess)
        return matched;
    if (const int prepared = PrepareStores(); prepared != OperationSuccess)
        return prepared;
    BuildFilter(filters);
    if (const int picked = PickUp(); picked != OperationSuccess)
        return picked;
    Estimate();
    NameUnlistedFolders();
    CopyFolders();
    NameWhatWasLeftOut();
    HandOver();
    return DecideVerdict();
}

bool BackupCopyRun::FindBackup()
{
    auto backups = profile_.GetStores(StoreRoleViewCache);
    if (backups.empty() || !source_)
        return false;
    // Only the first view-cache store is used; later steps rely on backup_ and source_ being set
    // once this returns true.
    backup_ = backups.front();
    log_ = profile_.GetLogger();
    return true;
}

int BackupCopyRun::MatchMirrors()
{
    std::shared_ptr<DraveneCommon::ICancelableProgressPresenter> mirror;
    profile_.CreateProgressPresenter(mirror, 0, u"replica_mode_64.png", 100,
                                     [this] { return profile_.IsRunCancelled(); });
    // The presenter may not have been created, so its uses here are guarded; the matching itself
    // runs either way.
    if (mirror) {
        mirror->SetStatusText(profile_.GetProfileName() + u": Ensuring Mirrors are in sync.");
        mirror->BeginProgress();
    }
    const int replication = profile_.EnsureBackingStoreStatusMatched(mirror, mirror, {}, false, false);
    profile_.replicationStatus.store(replication);
    // Asked before the replication result is judged, so that a cancelled matching ends as
    // cancelled and not with the error line about mirrors.
    if (profile_.IsRunCancelled())
        return OperationCancelled;
    if (replication != 1) {
        LogLine(u"[Error] Backup failed as all mirrors/shared backup stores could not be put in sync. Please check "
                u"network connectivity issue and try again.");
        return OperationFailed;
    }
    if (mirror)
        mirror->EndProgress();
    mirror.reset();
    if (profile_.IsRunCancelled())
        return OperationCancelled;
    return OperationSuccess;
}

int BackupCopyRun::PrepareStores()
{
    if ((profile_.GetFlags() & ProfileSharedStoresSynced) != 0)
        if (auto access = GetProfileViewCacheAccess(backup_))
            for (const auto& shared : profile_.GetStores(StoreRoleShared))
                access->AddBackingStore(shared);
    // A collection's folders learn their items only from its index, which the folder tree leaves
    // unread: without it every folder would copy as empty and the run end as a success.
    if (source_->GetStoreType() == StoreTypeArchiveCollection) {
        LogLine(u"Preparing asset structure from source vlm...");
        auto collection = std::dynamic_pointer_cast<ArchiveCollectionStore>(source_);
        // A source that reports the collection type but is not an ArchiveCollectionStore fails
        // here as well, since its items could not be listed.
        if (!collection || collection->PrepareAssetStructure() != OperationSuccess) {
            LogLine(u"[Error] Unable to read the items of the source archive collection.");
            return OperationFailed;
        }
    }
    return OperationSuccess;
}

void BackupCopyRun::BuildFilter(const KeyValueList& filters)
{
    // The filter then stays empty, and CopyItem tests it for that before calling it.
    if (filters.empty())
        return;
    LogLine(u"Filtering assets with the criteria - " +
            DraveneStringUtilities::UTF8ToWide(DraveneCommon::SerializeKeyValueListToJSON(filters)));
    itemFilter_ = BuildProfileItemFilter(filters);
}

int BackupCopyRun::PickUp()
{
    if (isBackup_) {
        LogLine(u"Updating snapshot info...");
        std::string pendingMap;
        int read;
        {
            // The lock covers only the read of the preference. The mapping below runs without it,
            // and the lock is taken again to remove the key. Preferences that are not bound count
            // as a key that is not there.
            std::lock_guard<std::recursive_mutex> data(profile_.dataMutex);
            read = profile_.preferences.IsBound() ? profile_.preferences.GetString(kMapSnapshotKey, pendingMap)
                                                  : kPreferenceNotFound;
        }
        if (read != OperationSuccess && read != kPreferenceNotFound) {
            LogLine(u"Failed to get snapshot status.");
            return read;
        }
        if (read == OperationSuccess && (pendingMap == "1" || pendingMap == "true")) {
            // The predicate turns down folders whose id carries the orphan prefix. An import does
            // not come here, so a pending mapping stays for the next backup.
            const int mapped = source_->MapSourceStoreStatus(
                backup_, [](IAssetIterator::AssetMetaInfo info) { return !StartsWithOrphanPrefix(info.folderId); });
            // Kept until it succeeds: a failed mapping is tried again by the next run.
            if (mapped != OperationSuccess) {
                LogLine(u"Failed to map snapshot info.");
                return mapped;
            }
            std::lock_guard<std::recursive_mutex> data(profile_.dataMutex);
            profile_.preferences.Remove(kMapSnapshotKey);
        }
    }
    if (isBackup_)
        LogLine(u"Checking for items to backup...");
    // The run works on this list by index: Estimate, CopyFolders and the naming steps all refer to
    // the same positions, so it must not change until the run ends.
    pending_ = profile_.GetPendingFolders();
    return OperationSuccess;
}

void BackupCopyRun::Estimate()
{
    // A progress line is written at most once per interval, and only between folders; the next
    // deadline counts from the line just written.
    auto deadline = std::chrono::steady_clock::now() + kEstimateLineInterval;
    for (size_t i = 0; i < pending_.size(); ++i) {
        if (std::chrono::steady_clock::now() > deadline) {
            LogLine(u"Still estimating assets to backup [ " + Count(i) + u" / " + Count(pending_.size()) + u" ] ...");
            deadline = std::chrono::steady_clock::now() + kEstimateLineInterval;
        }
        auto folder = source_->GetFolderById(pending_[i].first);
        if (!folder)
            continue;
        // The folder gets no count, so the copy does not enter it, and the flag keeps the verdict
        // from being a success.
        if (folder->GetAttributes() & FolderAttributeError) {
            unreadableFolder_ = true;
            continue;
        }
        auto iterator = OpenIterator(folder, nullptr);
        if (!iterator)
            continue;
        bool failed = false;
        uint64_t count = 0;
        // A folder that cannot be listed ends the estimate, but the folders counted before it are
        // still copied. With five pending folders and a failure at index 2, folders 0 and 1 are
        // copied and unlistedFrom_ is 2. Only the network result is kept as the reason; other
        // failures leave unlistedResult_ at OperationFailed.
        if (const int initialized = iterator->Initialize(); initialized != OperationSuccess) {
            LogLine(u"Unable to initialize asset iterator.");
            failed = true;
            if (initialized == kListedNetwork)
                unlistedResult_ = kListedNetwork;
        } else if (iterator->GetUnitCount(&count) != OperationSuccess) {
            LogLine(u"Unable to get unit count from asset iterator.");
            failed = true;
        } else if (!profile_.IsRunCancelled()) {
            folderCounts_[pending_[i].first] = count;
            total_ += count;
        }
        // With the total back at zero CopyFolders returns before it touches a folder, although
        // some may have been counted. Cancelling also outranks a failure in the same folder:
        // unlistedFrom_ stays unset and no folder is named as unlisted.
        if (profile_.IsRunCancelled()) {
            total_ = 0;
            result_ = OperationCancelled;
            LogLine(u"Operation cancelled.");
        }
        if (failed && result_ != OperationCancelled)
            unlistedFrom_ = i;
        if (failed || result_ == OperationCancelled)
            break;
    }
}

void BackupCopyRun::NameUnlistedFolders()
{
    if (!unlistedFrom_)
        return;
    // Begins with the folder that failed, since it was not counted either. These folders enter the
    // shortfall as folders, because their number of items is unknown.
    for (size_t i = *unlistedFrom_; i < pending_.size(); ++i) {
        auto folder = source_->GetFolderById(pending_[i].first);
        if (!folder || (folder->GetAttributes() & FolderAttributeError))
            continue;
        shortfall_.AddUnlistedFolder();
        LogLine(u"[Error] Folder " + folder->GetFullName() +
                (isBackup_ ? u": not backed up, because its items could not be listed."
                           : u": not imported, because its items could not be listed."));
    }
}

void BackupCopyRun::NameWhatWasLeftOut()
{
    // The folders the copy did not come to: a line each, not one per item.
    if (notReached_ && stoppedAt_ < pending_.size()) {
        // The folder at stoppedAt_ has already entered its own missed items in the shortfall, so
        // counting starts after it. If the copy stops at index 2 of five, folders 3 and 4 are
        // named here. When the loop ran to its end, stoppedAt_ equals the size and this block is
        // passed over.
        for (size_t next = stoppedAt_ + 1; next < pending_.size(); ++next) {
            // A folder without a count was either empty or not listed by the estimate; neither has
            // a number of items to report here.
            const auto counted = folderCounts_.find(pending_[next].first);
            if (counted == folderCounts_.end() || counted->second == 0)
                continue;
            auto folder = source_->GetFolderById(pending_[next].first);
            if (!folder)
                continue;
            shortfall_.Add(*notReached_, counted->second);
            LogLine(shortfall_.FolderLine(folder->GetFullName(), counted->second, *notReached_));
        }
    }
    // A cancelled run gives no totals: what follows would only explain a verdict that stays
    // cancelled.
    if (result_ == OperationCancelled)
        return;
    // Folders the source could not even list are in no pending list; they were named when the
    // tree was read, and the run is not whole without them.
    if (const size_t leftOut = source_->CountFoldersLeftOut(); leftOut > 0) {
        LogLine(FoldersLeftOutLine(leftOut), true);
        unreadableFolder_ = true;
    }
    // Entries of the source's file that could not even be listed (named when the tree was read).
    const auto entriesLeftOut = source_->GetEntriesLeftOut();
    if (const size_t entries = entriesLeftOut.count; entries > 0) {
        LogLine(u"[Error] " + Count(entries) + (entries == 1 ? u" entry" : u" entries") +
                    u" of the source could not be read and " + (entries == 1 ? u"is" : u"are") +
                    u" left out (details above).",
                true);
        // The flag stands for anything the source could not read, entries as well as folders;
        // DecideVerdict turns a success into a failure because of it.
        unreadableFolder_ = true;
    }
    if (entriesLeftOut.cutShort) {
        LogLine(u"[Error] The source could not be read to its end: every entry after the damage is left out "
                u"(details above).",
                true);
        unreadableFolder_ = true;
    }
    // Whatever way items were left behind, the run says how many.
    if (!shortfall_.Empty())
        LogLine(shortfall_.Summary(), true);
}

void BackupCopyRun::HandOver()
{
    // Comes before the pending list is cleared, so that the clean-up task is refreshed while the
    // profile still has its folders.
    profile_.RefreshSourceCleanupTask();
    {
        std::lock_guard<std::recursive_mutex> data(profile_.dataMutex);
        profile_.pendingFolders.clear();
    }
    // Read and reset in one atomic step, so a count is taken by one run only. DecideVerdict reads
    // the member, which is why the hand-over has to come first.
    chosenFoldersGone_ = profile_.chosenFoldersGone.exchange(0) > 0;
}

int BackupCopyRun::DecideVerdict() const
{
    // The checks run from the gravest to the mildest, and each changes only the verdicts it names.
    // A cancelled run passes through unchanged, and so does a network result from the copying.
    int verdict = result_;
    // A folder the source could not read, or a chosen folder the mapping found gone, leaves the
    // run short of a success.
    if (verdict == OperationSuccess && (unreadableFolder_ || chosenFoldersGone_))
        verdict = OperationFailed;
    // Items left behind in any way: no success. An import that copied what it could ends with its
    // result for missing items; a backup that could only not list a folder keeps why it could not.
    if (!shortfall_.Empty() && verdict != OperationCancelled) {
        // An import with three failed items and no other trouble ends with 3. A backup whose
        // estimate lost the network, and which missed no counted items, ends with 4; had one item
        // failed as well, it would end as OperationFailed. An unreadable folder has already made
        // the verdict a failure above, so an import then does not end with 3.
        if (!isBackup_ && verdict == OperationSuccess)
            verdict = kVerdictUncached;
        else if (verdict == OperationSuccess || (isBackup_ && verdict == kVerdictUncached))
            verdict = unlistedFrom_ && shortfall_.Items() == 0 ? unlistedResult_ : OperationFailed;
    }
    // Partial items in the cache matter only to a run that is otherwise a success; one of them is
    // enough to lower it.
    if (verdict == OperationSuccess)
        if (auto access = GetProfileViewCacheAccess(backup_))
            if (access->CountPartialItems() >= 1)
                verdict = kVerdictUncached;
    return verdict;
}

void BackupCopyRun::LogLine(const std::u16string& text, bool keepInReport)
{
    profile_.LogLine(text, keepInReport);
}

std::u16string BackupCopyRun::Count(uint64_t value)
{
    return DraveneStringUtilities::UTF8ToWide(std::to_string(value));
}

std::shared_ptr<IAssetIterator> BackupCopyRun::OpenIterator(
    const std::shared_ptr<IAssetFolder>& folder, std::shared_ptr<DraveneCommon::IProgressPresenter> progress) const
{
    std::shared_ptr<IAssetIterator> iterator;
    // Estimate and OpenItems both open their walk here, so the count and the copy ask for the same
    // kind of items. An import goes straight to all items. For a backup, a folder that returns no
    // iterator for updates is asked again for everything, and the result is null only when that
    // gives nothing either.
    if (isBackup_)
        iterator = folder->GetAssetIterator(AssetUpdates, progress, profile_.syncCancel, log_);
    if (!iterator)
        iterator = folder->GetAssetIterator(AllAssets, progress, profile_.syncCancel, log_);
    return iterator;
}

}  // namespace VMRAppCommon
