// The copy engine of backup and import runs: mirrors, filters, the pending snapshot mapping, the
// estimate, then item by item into the view-cache folders, with one outcome line per item that is
// not copied and a summary per folder.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <map>
#include <optional>

#include "assets/AssetFolder.h"
#include "assets/AssetStoreBase.h"
#include "assets/FailedItemIterator.h"
#include "assets/ItemReport.h"
#include "core/log/Logger.h"
#include "core/text/KeyValueJSON.h"
#include "core/text/StringConversions.h"
#include "core/threads/ICancelableProgressPresenter.h"
#include "core/threads/TestFaults.h"
#include "core/timer/PeriodicInvoker.h"
#include "core/timer/TimerScheduler.h"
#include "core/types/OperationResultCode.h"
#include "core/types/StoreType.h"
#include "profiles/engine/ProfileItemFilter.h"
#include "profiles/engine/ProfileViewCacheAccess.h"
#include "profiles/engine/RunShortfall.h"
#include "profiles/engine/VMRProfileBase.h"
#include "stores/archive/ArchiveCollectionStore.h"
#include "stores/viewcache/DVViewCacheAssetStore.h"
#include "stores/viewcache/copy/ViewCacheCopyStatements.h"
#include "stores/viewcache/copy/ViewCacheWriteBatch.h"

namespace VMRAppCommon {

using namespace DraveneMIMEEngineCommon;
using DraveneCommon::OperationCancelled;
using DraveneCommon::OperationFailed;
using DraveneCommon::OperationSuccess;

namespace {

constexpr char kMapSnapshotKey[] = "com.orvane.mapsnapshot";
constexpr char kOrphanFolderPrefixText[] = "com.orvane.orphanfolderuid.";
constexpr auto kProgressLineInterval = std::chrono::minutes(3);
constexpr int32_t kPurgeKickSeconds = 20;
constexpr int kDiskCheckEvery = 10;
constexpr int kRunResultUncached = 3;
constexpr int kRunResultNetwork = 4;
constexpr int kFetchFailed = 2;
constexpr int kFetchCancelled = 1;
// The source could not give the item now (it could not be reached); it offers it again next run.
constexpr int kFetchDeferred = 4;
constexpr int kCopyCopied = 0;
constexpr int kCopySkipped = 1;
constexpr int kCopyDuplicate = 2;
constexpr int kCopyRaised = 3;
constexpr int kCopyNetwork = 6;

std::u16string Count(uint64_t value)
{
    return DraveneStringUtilities::UTF8ToWide(std::to_string(value));
}

std::u16string Dashes(size_t count)
{
    return std::u16string(count, u'-');
}

bool StartsWithOrphanPrefix(const std::string& folderId)
{
    const std::string prefix = kOrphanFolderPrefixText;
    if (folderId.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(folderId[i])) != prefix[i])
            return false;
    return true;
}

// A backup asks the folder for what changed since the last run; a source that keeps no such state
// (a file read whole) offers only all of its items, and the view cache recognises what it holds.
std::shared_ptr<IAssetIterator> OpenItemIterator(const std::shared_ptr<IAssetFolder>& folder, bool isBackup,
                                                 ProgressPtr progress, CancelPtr cancel, LoggerPtr log)
{
    std::shared_ptr<IAssetIterator> iterator;
    if (isBackup)
        iterator = folder->GetAssetIterator(AssetUpdates, progress, cancel, log);
    if (!iterator)
        iterator = folder->GetAssetIterator(AllAssets, progress, cancel, log);
    return iterator;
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

struct FolderCounters {
    uint64_t copied = 0;
    uint64_t skipped = 0;
    uint64_t failed = 0;
    uint64_t duplicates = 0;
    // Not reached because the run stopped inside the folder.
    uint64_t left = 0;
    // Not reached because the folder (or the whole source) is gone.
    uint64_t gone = 0;
};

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
                          why + u"; " + Count(items) + (items == 1 ? u" item was" : u" items were") +
                              (isBackup ? u" not backed up" : u" not imported") + u". What the backup holds of it is kept.");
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

int VMRProfileBase::SyncInternal(std::shared_ptr<DraveneCommon::IProgressPresenter> presenter,
                                 AssetStorePtr sourceStore, bool isBackup, const KeyValueList& filters)
{
    // --- mirrors ---
    auto backups = GetStores(StoreRoleViewCache);
    if (backups.empty() || !sourceStore)
        return OperationFailed;
    auto log = GetLogger();
    std::shared_ptr<DraveneCommon::ICancelableProgressPresenter> mirror;
    CreateProgressPresenter(mirror, 0, u"replica_mode_64.png", 100, [this] { return IsRunCancelled(); });
    if (mirror) {
        mirror->SetStatusText(GetProfileName() + u": Ensuring Mirrors are in sync.");
        mirror->BeginProgress();
    }
    const int replication = EnsureBackingStoreStatusMatched(mirror, mirror, {}, false, false);
    replicationStatus.store(replication);
    if (IsRunCancelled())
        return OperationCancelled;
    if (replication != 1) {
        LogLine(u"[Error] Backup failed as all mirrors/shared backup stores could not be put in sync. Please check "
                u"network connectivity issue and try again.");
        return OperationFailed;
    }
    if (mirror)
        mirror->EndProgress();
    mirror.reset();
    if (IsRunCancelled())
        return OperationCancelled;

    // --- stores ---
    auto backup = backups.front();
    if ((GetFlags() & ProfileSharedStoresSynced) != 0)
        if (auto access = GetProfileViewCacheAccess(backup))
            for (const auto& shared : GetStores(StoreRoleShared))
                access->AddBackingStore(shared);
    // A collection's folders learn their items only from its index, which the folder tree leaves
    // unread: without it every folder would copy as empty and the run end as a success.
    if (sourceStore->GetStoreType() == StoreTypeArchiveCollection) {
        LogLine(u"Preparing asset structure from source vlm...");
        auto collection = std::dynamic_pointer_cast<ArchiveCollectionStore>(sourceStore);
        if (!collection || collection->PrepareAssetStructure() != OperationSuccess) {
            LogLine(u"[Error] Unable to read the items of the source archive collection.");
            return OperationFailed;
        }
    }

    // --- filters ---
    ProfileItemFilter itemFilter;
    if (!filters.empty()) {
        LogLine(u"Filtering assets with the criteria - " +
                DraveneStringUtilities::UTF8ToWide(DraveneCommon::SerializeKeyValueListToJSON(filters)));
        itemFilter = BuildProfileItemFilter(filters);
    }

    // --- pending snapshot mapping ---
    if (isBackup) {
        LogLine(u"Updating snapshot info...");
        std::string pendingMap;
        int read;
        {
            std::lock_guard<std::recursive_mutex> data(dataMutex);
            read = preferences.IsBound() ? preferences.GetString(kMapSnapshotKey, pendingMap) : 4;
        }
        if (read != OperationSuccess && read != 4) {
            LogLine(u"Failed to get snapshot status.");
            return read;
        }
        if (read == OperationSuccess && (pendingMap == "1" || pendingMap == "true")) {
            const int mapped = sourceStore->MapSourceStoreStatus(
                backup, [](IAssetIterator::AssetMetaInfo info) { return !StartsWithOrphanPrefix(info.folderId); });
            if (mapped != OperationSuccess) {
                LogLine(u"Failed to map snapshot info.");
                return mapped;
            }
            std::lock_guard<std::recursive_mutex> data(dataMutex);
            preferences.Remove(kMapSnapshotKey);
        }
    }

    // --- estimate ---
    int result = OperationSuccess;
    if (isBackup)
        LogLine(u"Checking for items to backup...");
    bool unreadableFolder = false;
    RunShortfall shortfall(isBackup);
    // Where the estimate stopped because a folder's items could not be listed: that folder and
    // the ones after it are not copied by this run.
    std::optional<size_t> unlistedFrom;
    int unlistedResult = OperationFailed;
    const auto pending = GetPendingFolders();
    std::map<std::string, uint64_t> folderCounts;
    uint64_t total = 0;
    auto deadline = std::chrono::steady_clock::now() + kProgressLineInterval;
    for (size_t i = 0; i < pending.size(); ++i) {
        if (std::chrono::steady_clock::now() > deadline) {
            LogLine(u"Still estimating assets to backup [ " + Count(i) + u" / " + Count(pending.size()) + u" ] ...");
            deadline = std::chrono::steady_clock::now() + kProgressLineInterval;
        }
        auto folder = sourceStore->GetFolderById(pending[i].first);
        if (!folder)
            continue;
        if (folder->GetAttributes() & FolderAttributeError) {
            unreadableFolder = true;
            continue;
        }
        auto iterator = OpenItemIterator(folder, isBackup, nullptr, syncCancel, log);
        if (!iterator)
            continue;
        bool failed = false;
        uint64_t count = 0;
        if (const int initialized = iterator->Initialize(); initialized != OperationSuccess) {
            LogLine(u"Unable to initialize asset iterator.");
            failed = true;
            if (initialized == kRunResultNetwork)
                unlistedResult = kRunResultNetwork;
        } else if (iterator->GetUnitCount(&count) != OperationSuccess) {
            LogLine(u"Unable to get unit count from asset iterator.");
            failed = true;
        } else if (!IsRunCancelled()) {
            folderCounts[pending[i].first] = count;
            total += count;
        }
        if (IsRunCancelled()) {
            total = 0;
            result = OperationCancelled;
            LogLine(u"Operation cancelled.");
        }
        if (failed && result != OperationCancelled)
            unlistedFrom = i;
        if (failed || result == OperationCancelled)
            break;
    }
    if (unlistedFrom) {
        for (size_t i = *unlistedFrom; i < pending.size(); ++i) {
            auto folder = sourceStore->GetFolderById(pending[i].first);
            if (!folder || (folder->GetAttributes() & FolderAttributeError))
                continue;
            shortfall.AddUnlistedFolder();
            LogLine(u"[Error] Folder " + folder->GetFullName() +
                    (isBackup ? u": not backed up, because its items could not be listed."
                              : u": not imported, because its items could not be listed."));
        }
    }

    // --- copy ---
    if (total == 0) {
        if (isBackup)
            LogLine(u"No new items to process.");
    } else {
        presenter->SetTotal(static_cast<int64_t>(total));
        std::weak_ptr<VMRProfileBase> weak = weak_from_this();
        auto purgeKick = std::make_shared<PeriodicInvoker>(
            [weak] {
                if (auto profile = weak.lock())
                    profile->SchedulePurge(false);
            },
            kPurgeKickSeconds);
        purgeKick->Start();
        const std::u16string dataFolder = GetDataDirectory();
        // A source that was on the disk when the run began and is gone since fails every item
        // it has left; the run says so once.
        const SourcePresence sourcePresence(sourceStore->GetStorePath());
        // Set when the folder loop ends early: why the folders after it are not copied.
        std::optional<RunShortfall::Reason> notReached;
        size_t index = 0;
        for (; index < pending.size(); ++index) {
            const auto& [sourceUID, backupId] = pending[index];
            auto folder = sourceStore->GetFolderById(sourceUID);
            if (!folder)
                continue;
            if (folder->GetAttributes() & FolderAttributeError) {
                LogLine(u"[Error] Skipping folder \"" + folder->GetName() + u"\" because it could not be read [ " +
                        folder->GetFullName() + u" ]");
                continue;
            }
            const auto counted = folderCounts.find(sourceUID);
            const uint64_t count = counted == folderCounts.end() ? 0 : counted->second;
            presenter->SetProgressText(u"Overall: Folders [ " + Count(index + 1) + u" / " + Count(pending.size()) +
                                       u" ]");
            if (count > 0) {
                LogLine(Dashes(70));
                LogLine((isBackup ? u">> Started backing up Folder: " : u"Started Importing Folder: ") +
                        folder->GetFullName());
            }
            presenter->SetItemCount(static_cast<int64_t>(count));
            presenter->SetSecondaryText(u"Folder: " + folder->GetName());
            presenter->SetDetailText(u"Processing Folder:" + folder->GetName());
            if (count == 0)
                continue;

            std::shared_ptr<IAssetFolderMutable> target;
            if (!backupId.empty())
                target = std::dynamic_pointer_cast<IAssetFolderMutable>(backup->GetFolderById(backupId));
            if (!target) {
                const int mapped = backup->MapAssetFolder(folder, true, syncCancel, log, target);
                if (mapped != OperationSuccess || !target) {
                    result = mapped != OperationSuccess ? mapped : OperationFailed;
                    if (result != OperationCancelled) {
                        shortfall.Add(RunShortfall::RunStopped, count);
                        LogLine(shortfall.FolderLine(folder->GetFullName(), count, RunShortfall::RunStopped));
                        notReached = RunShortfall::RunStopped;
                    }
                    break;
                }
            }
            if (!target->AddAsset(nullptr, presenter, syncCancel, log))
                continue;
            auto iterator = OpenItemIterator(folder, isBackup, presenter, syncCancel, log);
            if (!iterator) {
                // Nothing of this folder can be read now; the others still are.
                LogLine(u"[Error] Unable to read items of folder: " + folder->GetFullName(), true);
                shortfall.Add(RunShortfall::ItemFailed, count);
                result = OperationFailed;
                continue;
            }
            const int initialized = iterator->Initialize();
            if (initialized != OperationSuccess && initialized != OperationCancelled) {
                // A folder that went away since it was counted costs that folder only.
                const std::u16string gone = GoneReason(sourcePresence, folder, syncCancel, isBackup);
                if (!gone.empty() && !sourcePresence.Gone()) {
                    result = OperationFailed;
                    shortfall.Add(RunShortfall::FolderGone, count);
                    LogLine(GoneFolderText(folder, gone, count, isBackup), true);
                    continue;
                }
            }
            if (initialized != OperationSuccess) {
                result = initialized;
                if (result != OperationCancelled) {
                    const auto reason =
                        result == kRunResultNetwork ? RunShortfall::SourceUnreachable : RunShortfall::RunStopped;
                    shortfall.Add(reason, count);
                    LogLine(shortfall.FolderLine(folder->GetFullName(), count, reason));
                    notReached = reason;
                }
                break;
            }
            // Every item of the folder runs the same statements on the cache and its stores: each
            // is parsed once per folder. The scope ends with the folder, before any store closes.
            std::optional<ViewCacheCopyStatements> copyStatements;
            if (auto cache = std::dynamic_pointer_cast<DVViewCacheAssetStore>(backup))
                copyStatements.emplace(cache);
            auto marks = GetBackupFolderMarks(target);
            FolderCounters counters;
            bool stop = false;
            // Whether the folder's presence was asked after an item could not be had: once per
            // folder. True when the folder (or the whole source) is gone: one line says so, and
            // the items from entry `at` on count as not copied for that reason.
            bool presenceAsked = false;
            const auto folderGone = [&](uint64_t at) {
                if (presenceAsked)
                    return false;
                presenceAsked = true;
                const std::u16string gone = GoneReason(sourcePresence, folder, syncCancel, isBackup);
                if (gone.empty())
                    return false;
                counters.gone = ItemsLeft(count, at, true);
                result = OperationFailed;
                LogLine(GoneFolderText(folder, gone, counters.gone, isBackup), true);
                return true;
            };
            auto itemDeadline = std::chrono::steady_clock::now() + kProgressLineInterval;
            for (uint64_t j = 0; iterator->IsValid(); ++j) {
                if (j % kDiskCheckEvery == 0) {
                    const int space = EnsureDiskSpace(dataFolder, log);
                    if (space != OperationSuccess) {
                        result = space;
                        stop = true;
                        counters.left = ItemsLeft(count, j, true);
                        notReached = RunShortfall::RunStopped;
                        break;
                    }
                }
                if (IsRunCancelled())
                    break;
                if (std::chrono::steady_clock::now() > itemDeadline) {
                    LogLine(u"Processed " + Count(j) + u" items so far ...");
                    itemDeadline = std::chrono::steady_clock::now() + kProgressLineInterval;
                }
                auto item = iterator->Dereference();
                const int fetched = item ? item->GetStatusCode() : kFetchFailed;
                if (fetched == kFetchCancelled) {
                    result = OperationCancelled;
                    stop = true;
                    break;
                }
                if (fetched == kFetchDeferred) {
                    // The source cannot be reached: every further item would fail the same way,
                    // each with lines of its own. The run stops here, tells how many items it
                    // left, and a server backup is tried again later.
                    result = kRunResultNetwork;
                    stop = true;
                    counters.left = ItemsLeft(count, j, true);
                    notReached = RunShortfall::SourceUnreachable;
                    break;
                }
                auto asset = item ? item->GetAsset() : nullptr;
                if (asset && !IsBackedUpKind(asset->GetAssetType())) {
                    LogLine(u"Skipping following item because it is not supported:\n" + asset->GetDisplayName() + u"\n[Skipped]\n",
                            true);
                    ++counters.skipped;
                    iterator->Increment();
                    continue;
                }
                const std::string itemId = item ? item->GetAssetId() : std::string();
                // Any other status that comes without the item (a refused login, a store error) is
                // a fetch that failed as well, not an entry to pass over.
                const bool toCopy = item && (item->GetResultKind() == AssetQueryResultNew ||
                                             item->GetResultKind() == AssetQueryResultModified);
                if (fetched == kFetchFailed || (fetched != OperationSuccess && toCopy && !asset)) {
                    // Every further item of a folder that is gone would fail the same way.
                    if (folderGone(j))
                        break;
                    // Skipped and reported; the source still offers it next run.
                    ++counters.failed;
                    LogLine(u"[Error] Failed to fetch following item:");
                    LogLine(DraveneStringUtilities::UTF8ToWide(itemId));
                    LogLine(NamedItemLines(folder->GetFullName(), SummaryOfItem(folder, itemId, nullptr)));
                    result = OperationFailed;
                    iterator->Increment();
                    continue;
                }
                presenter->AddProgress(static_cast<int64_t>(item->GetProgressUnits()));
                if (asset)
                    presenter->SetDetailText(asset->GetDisplayName());
                const int kind = item->GetResultKind();
                if (itemFilter && asset && !itemFilter(asset)) {
                    ++counters.skipped;
                    iterator->Increment();
                    continue;
                }
                if (kind == AssetQueryResultDeleted) {
                    if (marks) {
                        marks->SetItemsPartialFlag(itemId, false);
                        marks->MarkItemsExpired(itemId, TimerNow(), true);
                    }
                } else if (kind == AssetQueryResultSkipped) {
                    if (folderGone(j))
                        break;
                    ++counters.skipped;
                    LogLine(FailedItemText(u"[Skipped] The source passed over this item.", folder->GetFullName(),
                                           SummaryOfItem(folder, itemId, asset)),
                            true);
                } else if (asset) {
                    AssetCopyResult copy;
                    try {
                        copy = target->UpdateAsset(asset, nullptr, syncCancel, log, itemId);
                    } catch (const std::exception&) {
                        copy.status = kCopyRaised;
                    }
                    if (copy.status == kCopySkipped) {
                        ++counters.skipped;
                        LogLine(FailedItemText(std::u16string(u"[Skipped] Not ") +
                                                   (isBackup ? u"backed up" : u"imported") + u": the backup did not take it" +
                                                   (copy.detail.empty()
                                                        ? std::u16string()
                                                        : u" (" + DraveneStringUtilities::UTF8ToWide(copy.detail) + u")") +
                                                   u".",
                                               folder->GetFullName(), SummaryOfItem(folder, itemId, asset)),
                                true);
                    } else if (copy.status == kCopyNetwork) {
                        result = kRunResultNetwork;
                        stop = true;
                        counters.left = ItemsLeft(count, j, true);
                        notReached = RunShortfall::SourceUnreachable;
                        break;
                    } else if (copy.status == kCopyDuplicate) {
                        // Counted, not listed: an unchanged re-run meets every item again, and a
                        // block per item would grow the log by the size of the source every run.
                        // The folder's summary gives the count.
                        if (kind == AssetQueryResultNew)
                            ++counters.duplicates;
                    } else if (copy.status == kCopyCopied) {
                        ++counters.copied;
                        // Tests take the source away here, an item copied, and let the run go on.
                        DraveneCommon::HoldIfTestFaultArmed("source removal hold", [&] {
                            return IsRunCancelled() || !MissingSourcePath(sourceStore).empty();
                        });
                    } else {
                        LogLine(u"\n[Error] Failed to backup following item:\n" + asset->GetDisplayName());
                        LogLine(u"Folder: " + folder->GetFullName() +
                                (copy.detail.empty() ? std::u16string()
                                                     : u"\nReason: " + DraveneStringUtilities::UTF8ToWide(copy.detail)));
                        ++counters.failed;
                        if (isBackup) {
                            // Skipped and reported; the item stays un-backed-up and comes again.
                            result = OperationFailed;
                            IncrementAfterFailure(*iterator);
                            continue;
                        } else if (copy.status == kCopyRaised) {
                            result = OperationFailed;
                            stop = true;
                            counters.left = ItemsLeft(count, j + 1, false);
                            notReached = RunShortfall::RunStopped;
                        } else if (result == OperationSuccess) {
                            result = kRunResultUncached;
                        }
                    }
                }
                if (stop)
                    break;
                iterator->Increment();
            }
            // The folder's copies are made durable before its summary, also when the run stops
            // or is cancelled: what was copied is kept.
            if (const auto lost = static_cast<uint64_t>(CommitBackupWrites(backup)); lost > 0) {
                const uint64_t uncopied = std::min(lost, counters.copied);
                counters.copied -= uncopied;
                counters.failed += uncopied;
                if (result == OperationSuccess || result == kRunResultUncached)
                    result = OperationFailed;
            }

            shortfall.Add(RunShortfall::ItemFailed, counters.failed);
            shortfall.Add(RunShortfall::FolderGone, counters.gone);
            if (counters.left > 0)
                shortfall.Add(*notReached, counters.left);
            if (isBackup) {
                LogLine(u">> Finished Backup for Folder: " + folder->GetName());
                LogLine(u"New Items backed up : " + Count(counters.copied));
                if (counters.skipped > 0)
                    LogLine(u"Number of items skipped: " + Count(counters.skipped) + u" (details above)");
                if (counters.failed > 0)
                    LogLine(u"Number of Items failed: " + Count(counters.failed));
                if (counters.duplicates > 0)
                    LogLine(u"Number of duplicate items skipped: " + Count(counters.duplicates));
                if (counters.left > 0)
                    LogLine(shortfall.FolderLine(folder->GetFullName(), counters.left, *notReached));
            } else {
                LogLine(u"Finished Import for Folder: " + folder->GetName());
                LogLine(u"Number of Items imported: " + Count(counters.copied));
                if (counters.skipped > 0)
                    LogLine(u"Number of items skipped: " + Count(counters.skipped) + u" (details above)");
                if (counters.failed > 0)
                    LogLine(u"Number of Items failed: " + Count(counters.failed));
                if (counters.duplicates > 0)
                    LogLine(u"Number of duplicate Items skipped: " + Count(counters.duplicates));
                if (counters.left > 0)
                    LogLine(shortfall.FolderLine(folder->GetFullName(), counters.left, *notReached));
            }
            LogLine(Dashes(70) + u"\n");
            target->NotifyContentUpdated(nullptr, presenter, syncCancel, log);
            if (IsRunCancelled()) {
                result = OperationCancelled;
                break;
            }
            if (stop)
                break;
        }
        // The folders the run did not come to: a line each, not one per item.
        if (notReached && index < pending.size()) {
            for (size_t next = index + 1; next < pending.size(); ++next) {
                const auto counted = folderCounts.find(pending[next].first);
                if (counted == folderCounts.end() || counted->second == 0)
                    continue;
                auto folder = sourceStore->GetFolderById(pending[next].first);
                if (!folder)
                    continue;
                shortfall.Add(*notReached, counted->second);
                LogLine(shortfall.FolderLine(folder->GetFullName(), counted->second, *notReached));
            }
        }
        // No purge is queued here: the caller writes the run's items out before it reports.
        purgeKick->Stop();
    }

    // --- end ---
    // Folders the source could not even list are in no pending list; they were named when the
    // tree was read, and the run is not whole without them.
    if (const size_t leftOut = sourceStore->CountFoldersLeftOut(); leftOut > 0 && result != OperationCancelled) {
        LogLine(FoldersLeftOutLine(leftOut), true);
        unreadableFolder = true;
    }
    if (result == OperationSuccess && unreadableFolder)
        result = OperationFailed;
    // A chosen folder the mapping found gone (named there) leaves the run short of a success.
    if (chosenFoldersGone.exchange(0) > 0 && result == OperationSuccess)
        result = OperationFailed;
    // Whatever way items were left behind, the run says how many and does not end as a success.
    // An import that copied what it could ends with its result for missing items.
    if (!shortfall.Empty() && result != OperationCancelled) {
        LogLine(shortfall.Summary(), true);
        if (!isBackup && result == OperationSuccess)
            result = kRunResultUncached;
        else if (result == OperationSuccess || (isBackup && result == kRunResultUncached))
            result = unlistedFrom && shortfall.Items() == 0 ? unlistedResult : OperationFailed;
    }
    RefreshSourceCleanupTask();
    {
        std::lock_guard<std::recursive_mutex> data(dataMutex);
        pendingFolders.clear();
    }
    if (result == OperationSuccess)
        if (auto access = GetProfileViewCacheAccess(backup))
            if (access->CountPartialItems() >= 1)
                result = kRunResultUncached;
    return result;
}

}  // namespace VMRAppCommon
