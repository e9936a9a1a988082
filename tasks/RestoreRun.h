// One run of a restore task, as a sequence of named steps: where the run picks up what an earlier
// one left, lists its items, opens the target, copies the items folder by folder, decides its
// verdict and names what it left out.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "assets/AssetFolder.h"
#include "tasks/AssetRestoreTask.h"
#include "tasks/AssetTaskRun.h"
#include "tasks/TaskServices.h"

namespace VMRAppCommon {

// The store a run writes into: a store of its own, or one of a profile whose stores it opened.
struct AssetRestoreTask::Target {
    std::shared_ptr<DraveneMIMEEngineCommon::IAssetStoreMutable> store;
    std::shared_ptr<ITaskProfile> profile;
    bool storesOpen = false;
};

class RestoreRun {
public:
    RestoreRun(AssetRestoreTask& task, AppTaskBase::Progress progress);
    RestoreRun(const RestoreRun&) = delete;
    RestoreRun& operator=(const RestoreRun&) = delete;
    ~RestoreRun();

    // The whole run; the result PerformTask returns.
    DraveneCommon::OperationResultCode Perform();

    // How one item's copy ended. Unreadable: the backup's copy could not be read; the item is
    // named and left pending for the next run, and the run goes on.
    enum class Outcome { Copied, Skipped, Cancelled, Failed, Unreadable };
    struct Entry;
    struct Batch;
    struct FolderPass;
    struct HandOver;

private:
    // Reads what earlier runs left for this one: the user's skip lists, the copies a cut-off run
    // made without recording them, and drops the earlier run's offer to retry its failed items.
    void PickUp();
    // Builds the item list; the iterator then stands on the first pending item.
    DraveneCommon::OperationResultCode ListItems();
    // Opens the target store and the folder that receives the items.
    DraveneCommon::OperationResultCode OpenTarget();
    // Copies every pending item, one folder's batch after the other, until the items end or the
    // run is stopped.
    void CopyItems();
    // Copies the batch of the folder the iterator stands on; false when the run ends.
    bool CopyFolderBatch();
    // The items of the current folder from the item the iterator stands on (or, ahead, from the
    // pending one after it), read from the backup.
    Batch ReadBatch(bool ahead);
    // Items that a cut-off run may have copied without recording it are looked up in the target.
    void LookForUnrecordedCopies(FolderPass& pass);
    // Hands the batch's items to the target and settles each answer in order.
    void HandOverItems(FolderPass& pass);
    // Settles the items whose answers a lost connection swallowed, once it is back.
    void SettleLostAnswers(FolderPass& pass, HandOver& handOver, size_t lostFrom);
    // Takes the target's answer for one item handed over; false once the run ends.
    bool Finish(FolderPass& pass, size_t index, const DraveneMIMEEngineCommon::AssetCopyResult& copy);
    // Records one item's outcome as the run takes it; false once the run ends.
    bool Settle(FolderPass& pass, size_t index, Outcome outcome, const std::string& errorText);
    // Settles an item not handed to the target: skipped once, unreadable, or found there already.
    void SettleLeftOut(FolderPass& pass, size_t index);
    // Moves past the batch's last item; false when the run ends.
    bool MoveOn(FolderPass& pass);
    // Makes the folders that hold no items, once every item is in.
    void MakeEmptyFolders();
    // The run's verdict, decided once the copying is over.
    DraveneCommon::OperationResultCode DecideVerdict() const;
    // The report: the counts, the items left out, and the offer to retry the failed ones.
    void NameWhatWasLeftOut(DraveneCommon::OperationResultCode verdict);
    void AdvanceProgress();

    AssetRestoreTask& task_;
    AppTaskBase::Progress progress_;
    AssetTaskRun run_;
    std::shared_ptr<DraveneCommon::ILogger> log_;
    AssetTaskLocal::AssetIterator iterator_;
    std::unique_ptr<AssetRestoreTask::Target> target_;
    std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolderMutable> receiving_;
    bool preserveHierarchy_ = false;
    std::string idPrefix_;
    std::set<std::string> skipOnce_;
    std::set<std::string> skipAll_;
    // Track ids handed to the target by an earlier run and not recorded.
    std::set<std::string> unrecorded_;

    double totalSteps_ = 1;
    double processedSteps_ = 0;
    uint64_t copied_ = 0;
    uint64_t skipped_ = 0;
    // Items whose copy in the backup could not be read: named, left pending for the next run.
    uint64_t failed_ = 0;
    DraveneCommon::OperationResultCode runResult_ = DraveneCommon::OperationSuccess;
    DraveneCommon::OperationResultCode loopResult_ = DraveneCommon::OperationSuccess;
    bool loopEnded_ = false;
    // The batch read while the one before it went out.
    std::unique_ptr<Batch> readAhead_;
};

}  // namespace VMRAppCommon
