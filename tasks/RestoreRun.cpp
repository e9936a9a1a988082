#include "tasks/RestoreRun.h"

#include <algorithm>
#include <future>

#include "assets/CopiedAssetLookup.h"
#include "assets/ItemReport.h"
#include "assets/mime/EMLEmailAsset.h"
#include "core/sqlite/SQLiteLockedSavepoint.h"
#include "core/text/StringConversions.h"
#include "core/text/UUID.h"
#include "tasks/CopyAssetErrorData.h"

namespace VMRAppCommon {

using DraveneCommon::OperationResultCode;
using DraveneMIMEEngineCommon::AssetCopyItem;
using DraveneMIMEEngineCommon::AssetCopyResult;
using DraveneMIMEEngineCommon::IAsset;
using DraveneMIMEEngineCommon::IAssetFolderMutable;
using DraveneStringUtilities::UTF8ToWide;

namespace {

const std::vector<std::string> kCopyErrorOptions {"Retry", "Stop", "Skip Once", "Skip All"};

// The most items, and about the most bytes, read ahead of their copy.
constexpr size_t kRestoreBatchItems = 256;
constexpr uint64_t kRestoreBatchBytes = 16 * 1024 * 1024;

// The track ids of the items handed to the target and not yet recorded: a run cut off between
// the copy and its record (the program killed) leaves them, and the next run looks them up in
// the target before copying them again.
constexpr char kUnrecordedCopiesKey[] = "RESTOREUNRECORDEDTRACKIDS";

const std::string kRuler(80, '-');

RestoreRun::Outcome OutcomeOf(int status)
{
    switch (status) {
    case 0:
    case 2:
        return RestoreRun::Outcome::Copied;
    case 1:
        return RestoreRun::Outcome::Skipped;
    case 7:
        return RestoreRun::Outcome::Cancelled;
    default:
        return RestoreRun::Outcome::Failed;
    }
}

}  // namespace

// An item read from the backup and waiting for its copy.
struct RestoreRun::Entry {
    AssetTaskLocal::AssetIterator::Row row;
    std::shared_ptr<IAsset> asset;
    bool skipOnce = false;  // on the skip-once list: not copied
    bool present = false;   // put into the target by a run cut off before recording it: not copied again
    // Why its copy in the backup could not be read; then there is no asset and it is not copied.
    std::optional<std::u16string> unreadable;

    bool LeftOut() const { return skipOnce || present || unreadable; }
};

// Items of one folder read for one hand-over to the target.
struct RestoreRun::Batch {
    std::vector<Entry> entries;
    // A fetch that was stopped (or whose storage stayed out of reach) ends the run once the items
    // before it are recorded.
    std::optional<OperationResultCode> fetchFailure;
    // Ended by its size: more items of the folder may follow.
    bool full = false;
};

// One batch on its way through the target: its folder, where its items go, and how far its
// outcomes are recorded.
struct RestoreRun::FolderPass {
    std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolder> folder;
    std::u16string folderName;
    std::shared_ptr<IAssetFolderMutable> destination;
    Batch current;
    // Items settled together are marked in one transaction once all are settled: a commit per
    // item costs the run more than the server's work.
    std::optional<std::vector<AssetTaskLocal::AssetIterator::Row>> heldMarks;
    // The entries before this one have their outcomes.
    size_t settled = 0;
    std::vector<Entry>& Entries() { return current.entries; }
};

// The items of one batch handed to the target, with the target's answers.
struct RestoreRun::HandOver {
    std::vector<AssetCopyItem> items;
    std::vector<size_t> entryOf;
    std::vector<std::optional<AssetCopyResult>> answers;
};

RestoreRun::RestoreRun(AssetRestoreTask& task, AppTaskBase::Progress progress)
    : task_(task),
      progress_(std::move(progress)),
      log_(task.GetTaskLog()),
      iterator_(task.GetWorkDatabase(),
                [&task] {
                    AssetTaskBase::Filter filter;
                    task.GetAssetQueryFilter(filter);
                    return filter;
                }(),
                false, task.GetTaskLog(), task.ReadInteger("FOLDERSNAPSHOTTIME", -1)),
      target_(std::make_unique<AssetRestoreTask::Target>())
{
    task_.SetControlHook([this](void* argument) { run_.Request(argument, iterator_); });
}

RestoreRun::~RestoreRun()
{
    task_.SetControlHook(nullptr);
    task_.CloseTarget(*target_);
}

OperationResultCode RestoreRun::Perform()
{
    PickUp();
    const OperationResultCode listed = ListItems();
    if (listed != DraveneCommon::OperationSuccess)
        return run_.Ending(listed);
    if (iterator_.GetItemCount() == 0 && !(preserveHierarchy_ && iterator_.HasEmptyFolders())) {
        task_.LogLine(std::string("No items to process."));
        return DraveneCommon::OperationSuccess;
    }
    totalSteps_ = static_cast<double>(iterator_.GetItemCount()) + 1;
    const OperationResultCode opened = OpenTarget();
    if (opened != DraveneCommon::OperationSuccess)
        return run_.Ending(opened);
    CopyItems();
    MakeEmptyFolders();
    const OperationResultCode verdict = DecideVerdict();
    NameWhatWasLeftOut(verdict);
    return run_.Ending(verdict);
}

void RestoreRun::PickUp()
{
    const auto skipOnceList = task_.ReadTextList("IGNOREDASSETTRACKIDS");
    const auto skipAllList = task_.ReadTextList("IGNOREDCOPYERROR");
    skipOnce_ = {skipOnceList.begin(), skipOnceList.end()};
    skipAll_ = {skipAllList.begin(), skipAllList.end()};
    const auto unrecordedList = task_.ReadTextList(kUnrecordedCopiesKey);
    unrecorded_ = {unrecordedList.begin(), unrecordedList.end()};
    preserveHierarchy_ = task_.ReadInteger("PRESERVEFOLDERHIERARCHY", 0) == 1;
    idPrefix_ = "com.orvane.vmr.restored." + task_.GetTaskId() + ".";
    // This run tries the failed items again: the offer to do so is answered by running.
    task_.RemoveUserPrompt(kRetryFailedItemsPromptId);
}

OperationResultCode RestoreRun::ListItems()
{
    task_.LogLine(kRuler);
    task_.LogLine(std::string("Preparing list of items to restore."));
    const OperationResultCode listed = iterator_.Initialize();
    if (listed == DraveneCommon::OperationSuccess)
        task_.LogLine(std::string("[Success]"));
    return listed;
}

OperationResultCode RestoreRun::OpenTarget()
{
    const OperationResultCode opened = task_.OpenTarget(run_, *target_);
    if (opened != DraveneCommon::OperationSuccess)
        return opened;
    processedSteps_ = 1;
    task_.ReportProgress(progress_, static_cast<float>(processedSteps_ / totalSteps_ * 100));
    const OperationResultCode created = task_.ReceivingFolder(run_, *target_, receiving_);
    if (created != DraveneCommon::OperationSuccess)
        return created;
    task_.LogLine(std::string("[Success]"));
    task_.LogLine(kRuler);
    task_.LogLine(std::string("Started copying items.\n"));
    return DraveneCommon::OperationSuccess;
}

void RestoreRun::CopyItems()
{
    // The current item and the pending ones after it in the same folder go to the target in one
    // call: a target that takes several items at once (an IMAP server) need not wait for each
    // item's answer before the next goes out. Each item is recorded as it was one by one.
    while (iterator_.IsPositioned() && !loopEnded_) {
        if (!CopyFolderBatch())
            break;
    }
}

bool RestoreRun::CopyFolderBatch()
{
    FolderPass pass;
    pass.folder = iterator_.GetCurrentFolder();
    pass.folderName = pass.folder->GetFullName();
    pass.destination = receiving_;
    if (preserveHierarchy_) {
        const OperationResultCode mapped = run_.Retry(
            [&] { return iterator_.MapTargetFolder(target_->store, receiving_, idPrefix_, pass.destination); });
        if (mapped != DraveneCommon::OperationSuccess) {
            task_.LogLine(u"Mapping folder: " + pass.folderName);
            task_.LogLine(std::string("[Failed]"));
            loopResult_ = mapped;
            return false;
        }
    }
    if (readAhead_) {
        pass.current = std::move(*readAhead_);
        readAhead_.reset();
    } else {
        pass.current = ReadBatch(false);
    }
    if (!unrecorded_.empty())
        LookForUnrecordedCopies(pass);
    HandOverItems(pass);
    return MoveOn(pass);
}

RestoreRun::Batch RestoreRun::ReadBatch(bool ahead)
{
    Batch read;
    if (ahead && !iterator_.ReadAhead())
        return read;
    uint64_t bytes = 0;
    for (;;) {
        std::shared_ptr<IAsset> asset;
        DraveneMIMEEngineCommon::TakeItemReadFailure();
        const OperationResultCode fetched = run_.Retry([&] { return iterator_.RetrieveCurrentAsset(asset); });
        const auto row = iterator_.CurrentRow();
        if (fetched == DraveneCommon::OperationCancelled || fetched == DraveneCommon::OperationInterrupted ||
            run_.stopRequested) {
            read.fetchFailure = fetched == DraveneCommon::OperationSuccess ? DraveneCommon::OperationCancelled : fetched;
            break;
        }
        if (fetched != DraveneCommon::OperationSuccess || !asset) {
            // This item's copy cannot be read: it costs this item only.
            const std::string why = DraveneMIMEEngineCommon::TakeItemReadFailure();
            read.entries.push_back({row, nullptr, skipOnce_.count(row.trackId) != 0, false,
                                    u"its copy in the backup could not be read" +
                                        (why.empty() ? std::u16string() : u" (" + UTF8ToWide(why) + u")")});
        } else {
            bytes += asset->GetSize();
            read.entries.push_back({row, asset, skipOnce_.count(row.trackId) != 0, false, {}});
        }
        if (run_.stopRequested)
            break;
        if (read.entries.size() >= kRestoreBatchItems || bytes >= kRestoreBatchBytes) {
            read.full = true;
            break;
        }
        if (!iterator_.ReadAhead())
            break;
    }
    return read;
}

void RestoreRun::LookForUnrecordedCopies(FolderPass& pass)
{
    // One the target cannot look for, or does not hold, is copied as any other.
    auto& batch = pass.Entries();
    std::vector<AssetCopyItem> doubtful;
    std::vector<size_t> doubtfulEntry;
    for (size_t index = 0; index < batch.size(); ++index) {
        if (!batch[index].skipOnce && !batch[index].unreadable && unrecorded_.erase(batch[index].row.trackId) != 0) {
            doubtful.push_back({batch[index].asset, batch[index].row.trackId});
            doubtfulEntry.push_back(index);
        }
    }
    std::vector<bool> present;
    auto lookup = std::dynamic_pointer_cast<DraveneMIMEEngineCommon::ICopiedAssetLookup>(pass.destination);
    if (!doubtful.empty() && lookup && lookup->FindCopiedAssets(doubtful, run_.cancel, log_, present) == 0 &&
        present.size() == doubtful.size()) {
        for (size_t at = 0; at < doubtful.size(); ++at)
            batch[doubtfulEntry[at]].present = present[at];
    }
}

namespace {

// Whether the target's work on the items touches nothing but the items' own bytes: then the
// next batch can be read from the backup meanwhile.
bool HeldInMemory(const std::vector<AssetCopyItem>& items)
{
    return std::all_of(items.begin(), items.end(), [](const AssetCopyItem& item) {
        auto eml = std::dynamic_pointer_cast<DraveneMIMEEngineCommon::EMLEmailAsset>(item.asset);
        return eml && eml->GetContent();
    });
}

}  // namespace

void RestoreRun::HandOverItems(FolderPass& pass)
{
    auto& batch = pass.Entries();
    HandOver handOver;
    for (size_t index = 0; index < batch.size(); ++index) {
        if (!batch[index].LeftOut()) {
            handOver.items.push_back({batch[index].asset, batch[index].row.trackId});
            handOver.entryOf.push_back(index);
        }
    }
    if (!handOver.items.empty()) {
        // With the ones of a cut-off run this run has not reached yet.
        std::vector<std::string> handedOver(unrecorded_.begin(), unrecorded_.end());
        for (const auto& item : handOver.items)
            handedOver.push_back(item.sourceId);
        task_.WriteTextList(kUnrecordedCopiesKey, handedOver);
        // The answers are kept while the target works (a target that copies one by one stops at
        // the first that is not a copy) and settled after it. The target's wait for its answers
        // is the run's longest: when its work needs nothing but the items' bytes, the next batch
        // of the folder is read from the backup meanwhile.
        handOver.answers.resize(handOver.items.size());
        auto send = [&] {
            pass.destination->UpdateAssets(handOver.items, nullptr, run_.cancel, log_,
                                           [&](size_t at, const AssetCopyResult& answer) {
                                               handOver.answers[at] = answer;
                                               return answer.status == 0 || answer.status == 2;
                                           });
        };
        if (pass.current.full && !pass.current.fetchFailure && HeldInMemory(handOver.items)) {
            auto sending = std::async(std::launch::async, send);
            readAhead_ = std::make_unique<Batch>(ReadBatch(true));
            sending.get();
        } else {
            send();
        }
        // Up to the first answer a lost connection swallowed, or the first item not handed over,
        // the outcomes are recorded together. The rest are settled once the connection is back
        // and the target has said which of the unanswered items it stored all the same.
        size_t lostFrom = 0;
        while (lostFrom < handOver.items.size() && handOver.answers[lostFrom] &&
               handOver.answers[lostFrom]->status != 6)
            ++lostFrom;
        pass.heldMarks.emplace();
        for (size_t at = 0; at < lostFrom; ++at) {
            for (; pass.settled < handOver.entryOf[at]; ++pass.settled)
                SettleLeftOut(pass, pass.settled);
            Finish(pass, handOver.entryOf[at], *handOver.answers[at]);
        }
        {
            // Nothing but the marks inside: no other lock is taken while the database's is held.
            DraveneCommon::SQLiteLockedSavepoint together(task_.GetWorkDatabase(), true);
            for (const auto& row : *pass.heldMarks)
                iterator_.MarkProcessed(row);
            together.End(true);
        }
        pass.heldMarks.reset();
        SettleLostAnswers(pass, handOver, lostFrom);
    }
    // Left-out items after the last copied one; items a target did not begin stay pending.
    for (; pass.settled < batch.size(); ++pass.settled) {
        if (batch[pass.settled].LeftOut())
            SettleLeftOut(pass, pass.settled);
    }
    // Every item handed over has its outcome recorded now. A run that ended on an item keeps the
    // list: an APPEND whose answer a lost connection swallowed may still have been stored.
    if (!handOver.items.empty() && !loopEnded_) {
        if (unrecorded_.empty())
            task_.GetTaskProperties().Remove(kUnrecordedCopiesKey);
        else
            task_.WriteTextList(kUnrecordedCopiesKey, std::vector<std::string>(unrecorded_.begin(), unrecorded_.end()));
    }
}

void RestoreRun::SettleLostAnswers(FolderPass& pass, HandOver& handOver, size_t lostFrom)
{
    auto& batch = pass.Entries();
    auto& items = handOver.items;
    auto& answers = handOver.answers;
    auto lookup = std::dynamic_pointer_cast<DraveneMIMEEngineCommon::ICopiedAssetLookup>(pass.destination);
    std::vector<bool> arrived(items.size(), false);
    bool unanswered = true;
    // After one item's copy had to be tried again, the connection behind the later items'
    // failures is new: they are tried again at once.
    bool retried = false;
    // Which of the items from `from` on that went out without an answer the target holds; 4 while
    // it cannot be reached. A target that cannot tell gets them again: doubled rather than lost.
    auto lookUp = [&](size_t from) {
        std::vector<AssetCopyItem> doubtful;
        std::vector<size_t> doubtfulAt;
        for (size_t at = from; at < items.size(); ++at) {
            if (answers[at] && answers[at]->status == 6) {
                doubtful.push_back(items[at]);
                doubtfulAt.push_back(at);
            }
        }
        std::vector<bool> present;
        const int found = lookup && !doubtful.empty() ? lookup->FindCopiedAssets(doubtful, run_.cancel, log_, present)
                                                      : DraveneCommon::OperationFailed;
        if (found == DraveneCommon::OperationInterrupted)
            return found;
        for (size_t at = 0; at < doubtfulAt.size(); ++at)
            arrived[doubtfulAt[at]] = found == 0 && at < present.size() && present[at];
        unanswered = false;
        return 0;
    };
    for (size_t at = lostFrom; at < items.size(); ++at) {
        const size_t index = handOver.entryOf[at];
        // Not handed over by a target that stopped: pending once the run has ended.
        if (!answers[at] && loopEnded_)
            break;
        for (; pass.settled < index; ++pass.settled)
            SettleLeftOut(pass, pass.settled);
        if (answers[at] && (answers[at]->status != 6 || loopEnded_)) {
            Finish(pass, index, *answers[at]);
            continue;
        }
        AssetCopyResult copy = answers[at].value_or(AssetCopyResult(6, ""));
        // The first lost answer waits for the connection to come back; after it the connection
        // behind the later failures is new: they are tried again at once.
        bool waited = retried || !answers[at];
        run_.Retry([&] {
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
            copy = pass.destination->UpdateAsset(batch[index].asset, nullptr, run_.cancel, log_,
                                                 batch[index].row.trackId);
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
            task_.LogLine(u"\nFolder: " + pass.folderName + u"\n" + batch[index].asset->GetDisplayName() +
                          u"\nFound in the target folder: not copied again.");
        Finish(pass, index, copy);
    }
}

bool RestoreRun::Finish(FolderPass& pass, size_t index, const AssetCopyResult& copy)
{
    Outcome outcome = OutcomeOf(copy.status);
    if (copy.status == 6)
        outcome = run_.stopRequested ? Outcome::Cancelled : Outcome::Failed;
    if (outcome == Outcome::Failed && !copy.detail.empty() && skipAll_.count(copy.detail) != 0)
        outcome = Outcome::Skipped;
    pass.settled = index + 1;
    return Settle(pass, index, outcome, copy.detail);
}

void RestoreRun::SettleLeftOut(FolderPass& pass, size_t index)
{
    const Entry& entry = pass.Entries()[index];
    if (!entry.skipOnce && entry.unreadable) {
        Settle(pass, index, Outcome::Unreadable, {});
        return;
    }
    if (entry.present)
        task_.LogLine(u"\nFolder: " + pass.folderName + u"\n" + entry.asset->GetDisplayName() +
                      u"\nFound in the target folder: not copied again.");
    Settle(pass, index, entry.present ? Outcome::Copied : Outcome::Skipped, {});
}

bool RestoreRun::Settle(FolderPass& pass, size_t index, Outcome outcome, const std::string& errorText)
{
    const Entry& entry = pass.Entries()[index];
    auto markProcessed = [&](const AssetTaskLocal::AssetIterator::Row& row) {
        if (pass.heldMarks)
            pass.heldMarks->push_back(row);
        else
            iterator_.MarkProcessed(row);
    };
    const std::u16string itemText =
        entry.asset ? u"\nFolder: " + pass.folderName + u"\n" + entry.asset->GetDisplayName()
                    : u"\n" + DraveneMIMEEngineCommon::NamedItemLines(
                                   pass.folderName,
                                   DraveneMIMEEngineCommon::SummaryOfItem(pass.folder, entry.row.trackId, nullptr));
    if (outcome == Outcome::Unreadable) {
        if (loopEnded_)
            return false;
        // Left pending: the next run tries it again, and only it.
        ++failed_;
        task_.LogLine(u"\n" +
                      DraveneMIMEEngineCommon::FailedItemText(
                          u"[Failed] Not restored: " + *entry.unreadable + u".", pass.folderName,
                          DraveneMIMEEngineCommon::SummaryOfItem(pass.folder, entry.row.trackId, nullptr)) +
                      u"\n");
        runResult_ = DraveneCommon::OperationDoneWithWarnings;
        AdvanceProgress();
        return true;
    }
    // Items the target took after the one that ended the run are recorded as copied, so that the
    // next run does not copy them a second time.
    if (loopEnded_) {
        if (outcome == Outcome::Copied) {
            ++copied_;
            task_.LogLine(itemText + u"\n[Success]\n");
            markProcessed(entry.row);
        }
        return false;
    }
    switch (outcome) {
    case Outcome::Copied:
        ++copied_;
        task_.LogLine(itemText + u"\n[Success]\n");
        break;
    case Outcome::Skipped:
        ++skipped_;
        task_.LogLine(itemText + u"\n[Skipped]\n");
        runResult_ = DraveneCommon::OperationDoneWithWarnings;
        break;
    case Outcome::Cancelled:
        loopResult_ = DraveneCommon::OperationCancelled;
        loopEnded_ = true;
        break;
    case Outcome::Failed:
        if (!errorText.empty()) {
            task_.LogLine(itemText + u"\n[Interrupted]\n");
            AssetTaskLocal::CopyAssetErrorData data(entry.row.trackId, errorText);
            task_.AddUserPrompt(std::string(kCopyErrorPromptPrefix) + "." + Utilities::GetUUID(),
                                "The following error occured while restoring an item, how do you want to "
                                "proceed?\n\n" +
                                    errorText,
                                kCopyErrorOptions, data.Data());
            loopResult_ = DraveneCommon::OperationCancelled;
        } else {
            task_.LogLine(itemText + u"\n[Failed]\n");
            loopResult_ = DraveneCommon::OperationFailed;
        }
        loopEnded_ = true;
        break;
    case Outcome::Unreadable:
        break;
    }
    if (loopEnded_)
        return false;
    markProcessed(entry.row);
    if (run_.stopRequested) {
        loopResult_ = DraveneCommon::OperationCancelled;
        loopEnded_ = true;
        return false;
    }
    AdvanceProgress();
    return true;
}

bool RestoreRun::MoveOn(FolderPass& pass)
{
    if (loopEnded_)
        return false;
    if (pass.current.fetchFailure) {
        loopResult_ = *pass.current.fetchFailure;
        return false;
    }
    // The iterator stands on the last item read ahead: the batch that follows goes on from it.
    if (readAhead_ && (!readAhead_->entries.empty() || readAhead_->fetchFailure)) {
        if (run_.stopRequested) {
            loopResult_ = DraveneCommon::OperationCancelled;
            return false;
        }
        return true;
    }
    readAhead_.reset();
    // The item the iterator stands on is the batch's last: one whose copy could not be read stays
    // pending.
    const auto& batch = pass.Entries();
    const bool standsOnUnreadable = !batch.empty() && batch.back().unreadable && !batch.back().skipOnce &&
                                    batch.back().row.trackId == iterator_.GetCurrentTrackId();
    const OperationResultCode moved = standsOnUnreadable ? iterator_.PassOver() : iterator_.Next();
    if (moved != DraveneCommon::OperationSuccess) {
        loopResult_ = moved;
        return false;
    }
    if (run_.stopRequested) {
        loopResult_ = DraveneCommon::OperationCancelled;
        return false;
    }
    return true;
}

void RestoreRun::MakeEmptyFolders()
{
    // A folder is kept, empty or not.
    if (!preserveHierarchy_ || iterator_.IsPositioned() || loopResult_ != DraveneCommon::OperationSuccess ||
        !iterator_.HasEmptyFolders())
        return;
    const OperationResultCode made =
        run_.Retry([&] { return iterator_.MapEmptyFolders(target_->store, receiving_, idPrefix_); });
    if (made != DraveneCommon::OperationSuccess) {
        task_.LogLine(std::string("Creating the folders that hold no items."));
        task_.LogLine(std::string("[Failed]"));
        loopResult_ = made;
    }
}

OperationResultCode RestoreRun::DecideVerdict() const
{
    // Every item went through: done, with warnings when any was skipped, failed or passed over by
    // the listing. Otherwise the reason the copying ended.
    if (iterator_.IsPositioned() || loopResult_ != DraveneCommon::OperationSuccess)
        return loopResult_;
    if (runResult_ == DraveneCommon::OperationSuccess && iterator_.GetSkippedRowCount() > 0)
        return DraveneCommon::OperationDoneWithWarnings;
    return runResult_;
}

void RestoreRun::NameWhatWasLeftOut(OperationResultCode verdict)
{
    const std::string report(80, '=');
    task_.LogLine(report);
    task_.LogLine("Number of items successfully processed: " + std::to_string(copied_));
    if (skipped_ != 0)
        task_.LogLine("Number of items skipped (Warnings inplace): " + std::to_string(skipped_));
    const std::string items = std::to_string(failed_) + (failed_ == 1 ? " item" : " items");
    if (failed_ != 0)
        task_.LogLine("Completed with failures: " + items + " not restored (named above).");
    task_.LogLine(report);
    // A run that went through every item and left failed ones pending offers, on the task's page,
    // to try those again: the task is held now, and nothing else would run it.
    if (failed_ != 0 && verdict == DraveneCommon::OperationDoneWithWarnings && !run_.pauseRequested)
        task_.AddUserPrompt(kRetryFailedItemsPromptId,
                            "Completed with failures: " + items +
                                " could not be restored, as " + (failed_ == 1 ? "its copy" : "their copies") +
                                " in the backup could not be read (each is named in the log). Retry restores only " +
                                (failed_ == 1 ? "this item." : "these items."),
                            {"Retry"}, nullptr);
}

void RestoreRun::AdvanceProgress()
{
    processedSteps_ += 1;
    task_.ReportProgress(progress_, static_cast<float>(processedSteps_ / totalSteps_ * 100));
}

}  // namespace VMRAppCommon
