#include "tasks/AssetRestoreTask.h"

#include <algorithm>
#include <future>
#include <optional>
#include <set>
#include <vector>

#include "assets/CopiedAssetLookup.h"
#include "assets/ItemReport.h"
#include "assets/ServerAssetStoreBase.h"
#include "assets/ServerConfiguration.h"
#include "assets/StorageLocation.h"
#include "assets/mime/EMLEmailAsset.h"
#include "assets/factories/StoreFactories.h"
#include "core/log/GlobalLog.h"
#include "core/sqlite/SQLiteLockedSavepoint.h"
#include "core/text/StringConversions.h"
#include "core/text/UUID.h"
#include "core/types/SourceTypePredicates.h"
#include "profiles/engine/IAppTaskManager.h"
#include "tasks/AssetTaskRun.h"
#include "tasks/CopyAssetErrorData.h"
#include "tasks/TaskServices.h"

namespace VMRAppCommon {

using DraveneMIMEEngineCommon::AssetCopyResult;
using DraveneMIMEEngineCommon::IAsset;
using DraveneMIMEEngineCommon::IAssetFolderMutable;
using DraveneMIMEEngineCommon::IAssetStoreMutable;
using DraveneStringUtilities::UTF8ToWide;
using DraveneStringUtilities::WideToUTF8;

const char16_t* const kRestoredFolderName = u"Velmoor-Restored";
const char* const kRestoredFolderId = "com.orvane.vmr.restored";

namespace {

constexpr char kCopyErrorPromptPrefix[] = "AssetCopyError";
const std::vector<std::string> kCopyErrorOptions {"Retry", "Stop", "Skip Once", "Skip All"};

// Unreadable: the backup's copy of the item could not be read; the item is named and left
// pending, and the run goes on with the next one.
enum class CopyOutcome { Copied, Skipped, Cancelled, Failed, Unreadable };

// The most items, and about the most bytes, read ahead of their copy.
constexpr size_t kRestoreBatchItems = 256;
constexpr uint64_t kRestoreBatchBytes = 16 * 1024 * 1024;

// An item read from the backup and waiting for its copy.
struct RestoreEntry {
    AssetTaskLocal::AssetIterator::Row row;
    std::shared_ptr<DraveneMIMEEngineCommon::IAsset> asset;
    bool skipOnce = false;  // on the skip-once list: not copied
    bool present = false;   // put into the target by a run cut off before recording it: not copied again
    // Why its copy in the backup could not be read; then there is no asset and it is not copied.
    std::optional<std::u16string> unreadable {};
};

// Items of one folder read for one hand-over to the target.
struct RestoreBatch {
    std::vector<RestoreEntry> entries;
    // A fetch that was stopped (or whose storage stayed out of reach) ends the run once the items
    // before it are recorded.
    std::optional<OperationResultCode> fetchFailure;
    // Ended by its size: more items of the folder may follow.
    bool full = false;
};

// Whether the target's work on the items touches nothing but the items' own bytes: then the
// next batch can be read from the backup meanwhile.
bool HeldInMemory(const std::vector<DraveneMIMEEngineCommon::AssetCopyItem>& items)
{
    return std::all_of(items.begin(), items.end(), [](const DraveneMIMEEngineCommon::AssetCopyItem& item) {
        auto eml = std::dynamic_pointer_cast<DraveneMIMEEngineCommon::EMLEmailAsset>(item.asset);
        return eml && eml->GetContent();
    });
}

// The track ids of the items handed to the target and not yet recorded: a run cut off between
// the copy and its record (the program killed) leaves them, and the next run looks them up in
// the target before copying them again.
constexpr char kUnrecordedCopiesKey[] = "RESTOREUNRECORDEDTRACKIDS";

// The user asked for the restore: a target account whose kept password is refused asks for it,
// as a backup the user started does, and the run goes on once signed in. The same for every kind
// of target, an account of its own or the source of a backup profile.
constexpr bool kTargetAsksForSignIn = true;

CopyOutcome OutcomeOf(int status)
{
    switch (status) {
    case 0:
    case 2:
        return CopyOutcome::Copied;
    case 1:
        return CopyOutcome::Skipped;
    case 7:
        return CopyOutcome::Cancelled;
    default:
        return CopyOutcome::Failed;
    }
}

}  // namespace

int OpenRestoreTargetStore(DraveneMIMEEngineCommon::IAssetStore& store,
                           std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                           std::shared_ptr<DraveneCommon::ICancelable> cancel,
                           std::shared_ptr<DraveneCommon::ILogger> log)
{
    return store.OpenStore({}, std::move(progress), std::move(cancel), std::move(log), false, kTargetAsksForSignIn,
                           nullptr, nullptr);
}

struct AssetRestoreTask::Target {
    std::shared_ptr<IAssetStoreMutable> store;
    std::shared_ptr<ITaskProfile> profile;
    bool storesOpen = false;
};

OperationResultCode AssetRestoreTask::SetRestoreTarget(
    int storeType, const std::vector<std::shared_ptr<DraveneMIMEEngineCommon::ILocationBase>>& locations,
    const std::string& targetFolderUID, bool preserveHierarchy)
{
    std::lock_guard<std::recursive_mutex> flag(flagLock_);
    if (!IsOpen())
        return DraveneCommon::OperationFailed;
    auto& properties = GetTaskProperties();
    properties.Remove("TARGETAGENTUID");
    properties.Remove("TARGETPROFILEUID");
    properties.Remove("TARGETSTOREUID");
    properties.SetInt("PRESERVEFOLDERHIERARCHY", preserveHierarchy ? 1 : 0);
    properties.SetInt("TARGETSTORETYPE", storeType);
    OperationResultCode result = DraveneCommon::OperationSuccess;
    auto first = locations.empty() ? nullptr : locations.front();
    if (DraveneCommon::IsServerSourceType(storeType)) {
        auto configuration = std::dynamic_pointer_cast<DraveneMIMEEngineCommon::ServerConfiguration>(first);
        if (configuration)
            properties.SetString("TARGETSTORELOCATIONS",
                                 DraveneMIMEEngineCommon::ServerConfiguration::ToXML(*configuration, "TargetServerConfig"));
        else
            result = DraveneCommon::OperationFailed;
    } else if (auto location = std::dynamic_pointer_cast<DraveneMIMEEngineCommon::StorageLocation>(first)) {
        properties.SetString("TARGETSTORELOCATIONS", WideToUTF8(location->GetPath().path));
    } else {
        result = DraveneCommon::OperationFailed;
    }
    properties.SetString("TARGETFOLDERUID", targetFolderUID);
    return result;
}

OperationResultCode AssetRestoreTask::SetFolderSnapshotTime(int64_t time)
{
    if (time == -1)
        return GetTaskProperties().Remove("FOLDERSNAPSHOTTIME") == 2 ? DraveneCommon::OperationFailed
                                                                     : DraveneCommon::OperationSuccess;
    return static_cast<OperationResultCode>(GetTaskProperties().SetString("FOLDERSNAPSHOTTIME", std::to_string(time)));
}

OperationResultCode AssetRestoreTask::OpenTarget(AssetTaskRun& run, Target& target)
{
    const auto cancel = run.cancel;
    const auto log = GetTaskLog();
    const std::string ruler(80, '-');
    std::string typeText;
    if (GetTaskProperties().GetString("TARGETSTORETYPE", typeText) != 0) {
        auto agents = GetTaskAgentManager();
        auto agent = agents ? agents->GetAgentByUID(ReadText("TARGETAGENTUID", "")) : nullptr;
        if (!agent) {
            LogLine(std::string("Agent removed."));
            return DraveneCommon::OperationFailed;
        }
        auto profiles = agent->GetProfileManager();
        auto profile = profiles ? profiles->GetProfileByUID(ReadText("TARGETPROFILEUID", "")) : nullptr;
        if (!profile) {
            LogLine(std::string("Profile removed."));
            return DraveneCommon::OperationFailed;
        }
        LogLine(ruler);
        LogLine(std::string("Opening target store."));
        target.profile = profile;
        const OperationResultCode opened = run.Retry([&] {
            const int result = profile->OpenStores(cancel, TaskOpenAllStores, kTargetAsksForSignIn);
            if (result != 0)
                profile->CloseStores();
            return result;
        });
        if (opened != DraveneCommon::OperationSuccess) {
            if (opened != DraveneCommon::OperationCancelled)
                LogLine("Failed to open stores for profile: " + WideToUTF8(profile->GetName()));
            target.profile.reset();
            return opened;
        }
        target.storesOpen = true;
        target.store = profile->GetStoreByUID(ReadText("TARGETSTOREUID", ""));
        return target.store ? DraveneCommon::OperationSuccess : DraveneCommon::OperationFailed;
    }
    const int storeType = static_cast<int>(ReadInteger("TARGETSTORETYPE", -1));
    std::string locationText;
    if (GetTaskProperties().GetString("TARGETSTORELOCATIONS", locationText) != 0)
        return DraveneCommon::OperationFailed;
    if (DraveneCommon::IsServerSourceType(storeType)) {
        auto configuration =
            DraveneMIMEEngineCommon::ServerConfiguration::FromXML(locationText, "TargetServerConfig");
        std::shared_ptr<DraveneMIMEEngineCommon::ServerAssetStoreBase> store;
        if (!configuration ||
            DraveneMIMEEngineCommon::CreateServerStore(storeType, u"Target Store", configuration, u"", store) != 0 ||
            !store)
            return DraveneCommon::OperationFailed;
        target.store = store;
    } else {
        DV_LOG(DraveneCommon::LogDiagnostic, "%s Targlocation is %s\n", locationText.c_str());
        DraveneMIMEEngineCommon::LocationList locations {
            DraveneMIMEEngineCommon::MakeLocalStorageLocation(UTF8ToWide(locationText), 0, 0, 0, "", 0)};
        std::shared_ptr<DraveneMIMEEngineCommon::AssetStoreBase> store;
        if (DraveneMIMEEngineCommon::CreateSourceStore(storeType, u"Target Store", Utilities::GetUUID(), locations,
                                                       u":memory:", store, 1000, 0) != 0 ||
            !store)
            return DraveneCommon::OperationFailed;
        target.store = store;
    }
    LogLine(ruler);
    LogLine(std::string("Opening target store."));
    if (DraveneCommon::IsServerSourceType(storeType))
        return run.Retry([&] { return OpenRestoreTargetStore(*target.store, nullptr, cancel, log); });
    // A file or folder of files is written into: opened for writing (a PST file opened otherwise
    // is only read, and every folder and item made in it is refused).
    return run.Retry([&] { return target.store->OpenStore({}, nullptr, cancel, log, true, false, nullptr, nullptr); });
}

void AssetRestoreTask::CloseTarget(Target& target)
{
    if (target.profile) {
        if (target.storesOpen)
            target.profile->CloseStores();
    } else if (target.store && target.store->GetOpenState()) {
        target.store->CloseStore(nullptr, nullptr);
    }
    target = Target {};
}

OperationResultCode AssetRestoreTask::ReceivingFolder(AssetTaskRun& run, Target& target,
                                                      std::shared_ptr<IAssetFolderMutable>& folder)
{
    const std::string folderUID = ReadText("TARGETFOLDERUID", "");
    if (!folderUID.empty()) {
        folder = std::dynamic_pointer_cast<IAssetFolderMutable>(target.store->GetFolderById(folderUID));
        if (folder)
            return DraveneCommon::OperationSuccess;
    }
    LogLine(std::string("Creating folder 'Velmoor-Restored' dedicated for restored data."));
    const auto cancel = run.cancel;
    const auto log = GetTaskLog();
    auto create = [&](const std::string& parentId) {
        return run.Retry([&] {
            return target.store->CreateAssetFolder(parentId, kRestoredFolderName, DraveneMIMEEngineCommon::FolderTypeMail,
                                                   kRestoredFolderId, cancel, log, folder);
        });
    };
    auto top = target.store->GetRootFolder(0);
    OperationResultCode result = create(top ? top->GetFolderId() : std::string());
    if (result == DraveneCommon::OperationFailed) {
        std::shared_ptr<IAssetFolderMutable> writable;
        result = static_cast<OperationResultCode>(target.store->GetDefaultFolderMutable(
            DraveneMIMEEngineCommon::AssetTypeEmail, false, cancel, log, writable));
        if (result != DraveneCommon::OperationSuccess || !writable)
            return result == DraveneCommon::OperationSuccess ? DraveneCommon::OperationFailed : result;
        result = create(writable->GetFolderId());
    }
    if (result == DraveneCommon::OperationSuccess && !folder)
        result = DraveneCommon::OperationFailed;
    return result;
}

OperationResultCode AssetRestoreTask::PerformTask(Progress progress)
{
    std::lock_guard<std::recursive_mutex> runHold(runLock_);
    sqlite3* db = GetWorkDatabase();
    if (!IsOpen() || db == nullptr)
        return DraveneCommon::OperationInterrupted;
    ReportProgress(progress, 0);
    AssetTaskRun run;
    const auto cancel = run.cancel;
    const auto log = GetTaskLog();
    const int64_t snapshotTime = ReadInteger("FOLDERSNAPSHOTTIME", -1);
    Filter filter;
    GetAssetQueryFilter(filter);
    AssetTaskLocal::AssetIterator iterator(db, filter, false, log, snapshotTime);
    SetControlHook([&run, &iterator](void* argument) { run.Request(argument, iterator); });
    struct HookGuard {
        AssetRestoreTask* task;
        ~HookGuard() { task->SetControlHook(nullptr); }
    } hookGuard {this};

    const std::string ruler(80, '-');
    LogLine(ruler);
    LogLine(std::string("Preparing list of items to restore."));
    const OperationResultCode listed = iterator.Initialize();
    if (listed != DraveneCommon::OperationSuccess)
        return run.Ending(listed);
    LogLine(std::string("[Success]"));
    const bool preserveHierarchy = ReadInteger("PRESERVEFOLDERHIERARCHY", 0) == 1;
    if (iterator.GetItemCount() == 0 && !(preserveHierarchy && iterator.HasEmptyFolders())) {
        LogLine(std::string("No items to process."));
        return DraveneCommon::OperationSuccess;
    }
    const double totalSteps = static_cast<double>(iterator.GetItemCount()) + 1;
    Target target;
    struct TargetGuard {
        AssetRestoreTask* task;
        Target& target;
        ~TargetGuard() { task->CloseTarget(target); }
    } targetGuard {this, target};
    const OperationResultCode opened = OpenTarget(run, target);
    if (opened != DraveneCommon::OperationSuccess)
        return run.Ending(opened);
    double processedSteps = 1;
    ReportProgress(progress, static_cast<float>(processedSteps / totalSteps * 100));

    const auto skipOnceList = ReadTextList("IGNOREDASSETTRACKIDS");
    const auto skipAllList = ReadTextList("IGNOREDCOPYERROR");
    const std::set<std::string> skipOnce(skipOnceList.begin(), skipOnceList.end());
    const std::set<std::string> skipAll(skipAllList.begin(), skipAllList.end());
    const std::string idPrefix = "com.orvane.vmr.restored." + GetTaskId() + ".";
    const auto unrecordedList = ReadTextList(kUnrecordedCopiesKey);
    std::set<std::string> unrecorded(unrecordedList.begin(), unrecordedList.end());

    std::shared_ptr<IAssetFolderMutable> receiving;
    const OperationResultCode created = ReceivingFolder(run, target, receiving);
    if (created != DraveneCommon::OperationSuccess)
        return run.Ending(created);
    LogLine(std::string("[Success]"));
    LogLine(ruler);
    LogLine(std::string("Started copying items.\n"));
    uint64_t copied = 0;
    uint64_t skipped = 0;
    // Items whose copy in the backup could not be read: named, left pending for Resume.
    uint64_t failed = 0;
    OperationResultCode runResult = DraveneCommon::OperationSuccess;
    OperationResultCode loopResult = DraveneCommon::OperationSuccess;
    bool loopEnded = false;
    // From the item the iterator stands on, or (ahead) from the pending one after it in the same
    // folder; empty when there is none there.
    auto readBatch = [&](bool ahead) {
        RestoreBatch read;
        if (ahead && !iterator.ReadAhead())
            return read;
        uint64_t bytes = 0;
        for (;;) {
            std::shared_ptr<IAsset> asset;
            DraveneMIMEEngineCommon::TakeItemReadFailure();
            const OperationResultCode fetched = run.Retry([&] { return iterator.RetrieveCurrentAsset(asset); });
            const auto row = iterator.CurrentRow();
            if (fetched == DraveneCommon::OperationCancelled || fetched == DraveneCommon::OperationInterrupted ||
                run.stopRequested) {
                read.fetchFailure = fetched == DraveneCommon::OperationSuccess ? DraveneCommon::OperationCancelled : fetched;
                break;
            }
            if (fetched != DraveneCommon::OperationSuccess || !asset) {
                // This item's copy cannot be read: it costs this item only.
                const std::string why = DraveneMIMEEngineCommon::TakeItemReadFailure();
                read.entries.push_back({row, nullptr, skipOnce.count(row.trackId) != 0, false,
                                        u"its copy in the backup could not be read" +
                                            (why.empty() ? std::u16string() : u" (" + UTF8ToWide(why) + u")")});
            } else {
                bytes += asset->GetSize();
                read.entries.push_back({row, asset, skipOnce.count(row.trackId) != 0});
            }
            if (run.stopRequested)
                break;
            if (read.entries.size() >= kRestoreBatchItems || bytes >= kRestoreBatchBytes) {
                read.full = true;
                break;
            }
            if (!iterator.ReadAhead())
                break;
        }
        return read;
    };
    // The batch read while the one before it went out.
    std::optional<RestoreBatch> readAhead;
    while (iterator.IsPositioned() && !loopEnded) {
        // The current item and the pending ones after it in the same folder go to the target in one
        // call: a target that takes several items at once (an IMAP server) need not wait for each
        // item's answer before the next goes out. Each item is recorded as it was one by one.
        auto folder = iterator.GetCurrentFolder();
        const std::u16string folderName = folder->GetFullName();
        std::shared_ptr<IAssetFolderMutable> destination = receiving;
        if (preserveHierarchy) {
            const OperationResultCode mapped = run.Retry([&] {
                return iterator.MapTargetFolder(target.store, receiving, idPrefix, destination);
            });
            if (mapped != DraveneCommon::OperationSuccess) {
                LogLine(u"Mapping folder: " + folderName);
                LogLine(std::string("[Failed]"));
                loopResult = mapped;
                break;
            }
        }
        RestoreBatch current = readAhead ? std::move(*readAhead) : readBatch(false);
        readAhead.reset();
        std::vector<RestoreEntry>& batch = current.entries;

        // Items settled together are marked in one transaction once all are settled: a commit
        // per item costs the run more than the server's work.
        std::optional<std::vector<AssetTaskLocal::AssetIterator::Row>> heldMarks;
        auto markProcessed = [&](const AssetTaskLocal::AssetIterator::Row& row) {
            if (heldMarks)
                heldMarks->push_back(row);
            else
                iterator.MarkProcessed(row);
        };
        // The old walk's handling of one item's outcome; false once the run ends. Items the target
        // took after the one that ended the run are recorded as copied, so that the next run does
        // not copy them a second time.
        auto settle = [&](size_t index, CopyOutcome outcome, const std::string& errorText) {
            const RestoreEntry& entry = batch[index];
            const std::u16string itemText =
                entry.asset ? u"\nFolder: " + folderName + u"\n" + entry.asset->GetDisplayName()
                            : u"\n" + DraveneMIMEEngineCommon::NamedItemLines(
                                           folderName, DraveneMIMEEngineCommon::SummaryOfItem(folder, entry.row.trackId,
                                                                                              nullptr));
            if (outcome == CopyOutcome::Unreadable) {
                if (loopEnded)
                    return false;
                // Left pending: Resume tries it again, and only it.
                ++failed;
                LogLine(u"\n" +
                        DraveneMIMEEngineCommon::FailedItemText(
                            u"[Failed] Not restored: " + *entry.unreadable + u".", folderName,
                            DraveneMIMEEngineCommon::SummaryOfItem(folder, entry.row.trackId, nullptr)) +
                        u"\n");
                runResult = DraveneCommon::OperationDoneWithWarnings;
                processedSteps += 1;
                ReportProgress(progress, static_cast<float>(processedSteps / totalSteps * 100));
                return true;
            }
            if (loopEnded) {
                if (outcome == CopyOutcome::Copied) {
                    ++copied;
                    LogLine(itemText + u"\n[Success]\n");
                    markProcessed(entry.row);
                }
                return false;
            }
            switch (outcome) {
            case CopyOutcome::Copied:
                ++copied;
                LogLine(itemText + u"\n[Success]\n");
                break;
            case CopyOutcome::Skipped:
                ++skipped;
                LogLine(itemText + u"\n[Skipped]\n");
                runResult = DraveneCommon::OperationDoneWithWarnings;
                break;
            case CopyOutcome::Cancelled:
                loopResult = DraveneCommon::OperationCancelled;
                loopEnded = true;
                break;
            case CopyOutcome::Unreadable:
                break;  // settled above
            case CopyOutcome::Failed:
                if (!errorText.empty()) {
                    LogLine(itemText + u"\n[Interrupted]\n");
                    AssetTaskLocal::CopyAssetErrorData data(entry.row.trackId, errorText);
                    AddUserPrompt(std::string(kCopyErrorPromptPrefix) + "." + Utilities::GetUUID(),
                                  "The following error occured while restoring an item, how do you want to "
                                  "proceed?\n\n" +
                                      errorText,
                                  kCopyErrorOptions, data.Data());
                    loopResult = DraveneCommon::OperationCancelled;
                } else {
                    LogLine(itemText + u"\n[Failed]\n");
                    loopResult = DraveneCommon::OperationFailed;
                }
                loopEnded = true;
                break;
            }
            if (loopEnded)
                return false;
            markProcessed(entry.row);
            if (run.stopRequested) {
                loopResult = DraveneCommon::OperationCancelled;
                loopEnded = true;
                return false;
            }
            processedSteps += 1;
            ReportProgress(progress, static_cast<float>(processedSteps / totalSteps * 100));
            return true;
        };

        // Items an earlier run may have copied without recording it are looked for first; one the
        // target cannot look for, or does not hold, is copied as any other.
        if (!unrecorded.empty()) {
            std::vector<DraveneMIMEEngineCommon::AssetCopyItem> doubtful;
            std::vector<size_t> doubtfulEntry;
            for (size_t index = 0; index < batch.size(); ++index) {
                if (!batch[index].skipOnce && !batch[index].unreadable &&
                unrecorded.erase(batch[index].row.trackId) != 0) {
                    doubtful.push_back({batch[index].asset, batch[index].row.trackId});
                    doubtfulEntry.push_back(index);
                }
            }
            std::vector<bool> present;
            auto lookup = std::dynamic_pointer_cast<DraveneMIMEEngineCommon::ICopiedAssetLookup>(destination);
            if (!doubtful.empty() && lookup && lookup->FindCopiedAssets(doubtful, cancel, log, present) == 0 &&
                present.size() == doubtful.size()) {
                for (size_t at = 0; at < doubtful.size(); ++at)
                    batch[doubtfulEntry[at]].present = present[at];
            }
        }
        std::vector<DraveneMIMEEngineCommon::AssetCopyItem> items;
        std::vector<size_t> entryOf;
        for (size_t index = 0; index < batch.size(); ++index) {
            if (!batch[index].skipOnce && !batch[index].present && !batch[index].unreadable) {
                items.push_back({batch[index].asset, batch[index].row.trackId});
                entryOf.push_back(index);
            }
        }
        size_t settled = 0;
        // After one item's copy had to be tried again, the connection behind the later items'
        // failures is new: they are tried again at once.
        bool retried = false;
        // Items not handed to the target: skipped once, unreadable, or found there already.
        auto settleLeftOut = [&](size_t index) {
            if (!batch[index].skipOnce && batch[index].unreadable) {
                settle(index, CopyOutcome::Unreadable, {});
                return;
            }
            if (batch[index].present)
                LogLine(u"\nFolder: " + folderName + u"\n" + batch[index].asset->GetDisplayName() +
                        u"\nFound in the target folder: not copied again.");
            settle(index, batch[index].present ? CopyOutcome::Copied : CopyOutcome::Skipped, {});
        };
        auto settleSkippedUpTo = [&](size_t end) {
            for (; settled < end; ++settled)
                settleLeftOut(settled);
        };
        if (!items.empty()) {
            // With the ones of a cut-off run this run has not reached yet.
            std::vector<std::string> handedOver(unrecorded.begin(), unrecorded.end());
            for (const auto& item : items)
                handedOver.push_back(item.sourceId);
            WriteTextList(kUnrecordedCopiesKey, handedOver);
            // An item's answer as the run takes it: false once the run ends.
            auto finish = [&](size_t index, const AssetCopyResult& copy) {
                CopyOutcome outcome = OutcomeOf(copy.status);
                if (copy.status == 6)
                    outcome = run.stopRequested ? CopyOutcome::Cancelled : CopyOutcome::Failed;
                if (outcome == CopyOutcome::Failed && !copy.detail.empty() && skipAll.count(copy.detail) != 0)
                    outcome = CopyOutcome::Skipped;
                settled = index + 1;
                return settle(index, outcome, copy.detail);
            };
            // The answers are kept while the target works (a target that copies one by one stops
            // at the first that is not a copy) and settled after it. The target's wait for its
            // answers is the run's longest: when its work needs nothing but the items' bytes, the
            // next batch of the folder is read from the backup meanwhile.
            std::vector<std::optional<AssetCopyResult>> answers(items.size());
            auto handOver = [&] {
                destination->UpdateAssets(items, nullptr, cancel, log, [&](size_t at, const AssetCopyResult& answer) {
                    answers[at] = answer;
                    return answer.status == 0 || answer.status == 2;
                });
            };
            if (current.full && !current.fetchFailure && HeldInMemory(items)) {
                auto sending = std::async(std::launch::async, handOver);
                readAhead = readBatch(true);
                sending.get();
            } else {
                handOver();
            }
            // Up to the first answer a lost connection swallowed, or the first item not handed
            // over, the outcomes are recorded together. The rest are settled once the connection
            // is back and the target has said which of the unanswered items it stored all the same.
            size_t lostFrom = 0;
            while (lostFrom < items.size() && answers[lostFrom] && answers[lostFrom]->status != 6)
                ++lostFrom;
            heldMarks.emplace();
            for (size_t at = 0; at < lostFrom; ++at) {
                settleSkippedUpTo(entryOf[at]);
                finish(entryOf[at], *answers[at]);
            }
            {
                // Nothing but the marks inside: no other lock is taken while the database's is held.
                DraveneCommon::SQLiteLockedSavepoint together(db, true);
                for (const auto& row : *heldMarks)
                    iterator.MarkProcessed(row);
                together.End(true);
            }
            heldMarks.reset();
            auto lookup = std::dynamic_pointer_cast<DraveneMIMEEngineCommon::ICopiedAssetLookup>(destination);
            std::vector<bool> arrived(items.size(), false);
            bool unanswered = true;
            // Which of the items from `from` on that went out without an answer the target holds;
            // 4 while it cannot be reached. A target that cannot tell gets them again: doubled
            // rather than lost.
            auto lookUp = [&](size_t from) {
                std::vector<DraveneMIMEEngineCommon::AssetCopyItem> doubtful;
                std::vector<size_t> doubtfulAt;
                for (size_t at = from; at < items.size(); ++at) {
                    if (answers[at] && answers[at]->status == 6) {
                        doubtful.push_back(items[at]);
                        doubtfulAt.push_back(at);
                    }
                }
                std::vector<bool> present;
                const int found = lookup && !doubtful.empty() ? lookup->FindCopiedAssets(doubtful, cancel, log, present)
                                                              : DraveneCommon::OperationFailed;
                if (found == DraveneCommon::OperationInterrupted)
                    return found;
                for (size_t at = 0; at < doubtfulAt.size(); ++at)
                    arrived[doubtfulAt[at]] = found == 0 && at < present.size() && present[at];
                unanswered = false;
                return 0;
            };
            for (size_t at = lostFrom; at < items.size(); ++at) {
                const size_t index = entryOf[at];
                // Not handed over by a target that stopped: pending once the run has ended.
                if (!answers[at] && loopEnded)
                    break;
                settleSkippedUpTo(index);
                if (answers[at] && (answers[at]->status != 6 || loopEnded)) {
                    finish(index, *answers[at]);
                    continue;
                }
                AssetCopyResult copy = answers[at].value_or(AssetCopyResult(6, ""));
                // The first lost answer waits for the connection to come back; after it the
                // connection behind the later failures is new: they are tried again at once.
                bool waited = retried || !answers[at];
                run.Retry([&] {
                    if (!waited) {
                        waited = true;
                        return static_cast<int>(DraveneCommon::OperationInterrupted);
                    }
                    if (unanswered && lookUp(at) != 0)
                        return static_cast<int>(DraveneCommon::OperationInterrupted);
                    if (arrived[at]) {
                        batch[index].present = true;
                        copy = AssetCopyResult(0, "");
                        return static_cast<int>(DraveneCommon::OperationSuccess);
                    }
                    copy = destination->UpdateAsset(batch[index].asset, nullptr, cancel, log, batch[index].row.trackId);
                    // Its answer lost again: looked for before the next try.
                    if (copy.status == 6) {
                        answers[at] = copy;
                        unanswered = true;
                    }
                    return static_cast<int>(copy.status == 6 ? DraveneCommon::OperationInterrupted
                                                             : DraveneCommon::OperationSuccess);
                });
                retried = true;
                if (batch[index].present)
                    LogLine(u"\nFolder: " + folderName + u"\n" + batch[index].asset->GetDisplayName() +
                            u"\nFound in the target folder: not copied again.");
                finish(index, copy);
            }
        }
        // Left-out items after the last copied one; items a target did not begin stay pending.
        for (; settled < batch.size(); ++settled) {
            if (batch[settled].skipOnce || batch[settled].present || batch[settled].unreadable)
                settleLeftOut(settled);
        }
        // Every item handed over has its outcome recorded now. A run that ended on an item keeps
        // the list: an APPEND whose answer a lost connection swallowed may still have been stored.
        if (!items.empty() && !loopEnded) {
            if (unrecorded.empty())
                GetTaskProperties().Remove(kUnrecordedCopiesKey);
            else
                WriteTextList(kUnrecordedCopiesKey, std::vector<std::string>(unrecorded.begin(), unrecorded.end()));
        }
        if (loopEnded)
            break;
        if (current.fetchFailure) {
            loopResult = *current.fetchFailure;
            break;
        }
        // The iterator stands on the last item read ahead: the batch that follows goes on from it.
        if (readAhead && (!readAhead->entries.empty() || readAhead->fetchFailure)) {
            if (run.stopRequested) {
                loopResult = DraveneCommon::OperationCancelled;
                break;
            }
            continue;
        }
        readAhead.reset();
        // The item the iterator stands on is the batch's last: one whose copy could not be read
        // stays pending.
        const bool standsOnUnreadable = !batch.empty() && batch.back().unreadable && !batch.back().skipOnce &&
                                        batch.back().row.trackId == iterator.GetCurrentTrackId();
        const OperationResultCode moved = standsOnUnreadable ? iterator.PassOver() : iterator.Next();
        if (moved != DraveneCommon::OperationSuccess) {
            loopResult = moved;
            break;
        }
        if (run.stopRequested) {
            loopResult = DraveneCommon::OperationCancelled;
            break;
        }
    }
    // Folders without items are made once every item is in: a folder is kept, empty or not.
    if (preserveHierarchy && !iterator.IsPositioned() && loopResult == DraveneCommon::OperationSuccess &&
        iterator.HasEmptyFolders()) {
        const OperationResultCode made =
            run.Retry([&] { return iterator.MapEmptyFolders(target.store, receiving, idPrefix); });
        if (made != DraveneCommon::OperationSuccess) {
            LogLine(std::string("Creating the folders that hold no items."));
            LogLine(std::string("[Failed]"));
            loopResult = made;
        }
    }
    if (iterator.GetSkippedRowCount() > 0 && runResult == DraveneCommon::OperationSuccess)
        runResult = DraveneCommon::OperationDoneWithWarnings;
    const OperationResultCode result =
        !iterator.IsPositioned() && loopResult == DraveneCommon::OperationSuccess ? runResult : loopResult;
    const std::string report(80, '=');
    LogLine(report);
    LogLine("Number of items successfully processed: " + std::to_string(copied));
    if (skipped != 0)
        LogLine("Number of items skipped (Warnings inplace): " + std::to_string(skipped));
    if (failed != 0)
        LogLine("Completed with failures: " + std::to_string(failed) + (failed == 1 ? " item" : " items") +
                " not restored (named above).");
    LogLine(report);
    return run.Ending(result);
}

void AssetRestoreTask::AppendToTextList(const std::string& key, const std::string& text)
{
    auto texts = ReadTextList(key);
    texts.push_back(text);
    WriteTextList(key, texts);
}

OperationResultCode AssetRestoreTask::AnswerUserPrompt(const std::string& promptId, uint64_t answer)
{
    if (promptId.compare(0, 14, kCopyErrorPromptPrefix) == 0) {
        auto reschedule = [this] {
            SetFlag(AppTaskFlagHold, false);
            if (auto manager = GetAppTaskManager())
                manager->ScheduleTask(GetTaskId());
        };
        auto promptData = [&]() -> AssetTaskLocal::CopyAssetErrorData {
            for (auto& prompt : GetUserPrompts())
                if (prompt->GetPromptId() == promptId)
                    return AssetTaskLocal::CopyAssetErrorData(prompt->GetData());
            return {};
        };
        switch (answer) {
        case 0:
            RemoveUserPrompt(promptId);
            reschedule();
            return DraveneCommon::OperationSuccess;
        case 1: {
            const std::string ruler(80, '=');
            LogLine(ruler);
            LogLine(std::string("Task Failed : User stopped the task on copy item failure."));
            LogLine(ruler);
            SetResult(DraveneCommon::OperationFailed);
            // The result outlives a restart only in the task's row.
            if (auto manager = GetAppTaskManager())
                manager->UpdateTask(std::static_pointer_cast<AppTaskBase>(shared_from_this()));
            break;
        }
        case 2:
        case 3: {
            auto data = promptData();
            if (answer == 2)
                AppendToTextList("IGNOREDASSETTRACKIDS", data.GetTrackId());
            else
                AppendToTextList("IGNOREDCOPYERROR", data.GetErrorText());
            RemoveUserPrompt(promptId);
            reschedule();
            return DraveneCommon::OperationSuccess;
        }
        default:
            break;
        }
    }
    return RemoveUserPrompt(promptId);
}

}  // namespace VMRAppCommon
