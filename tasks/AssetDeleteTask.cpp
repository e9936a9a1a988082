#include "tasks/AssetDeleteTask.h"

#include <sqlite3.h>

#include "assets/ItemReport.h"
#include "core/text/StringConversions.h"
#include "tasks/AssetIterator.h"
#include "tasks/AssetTaskRun.h"

namespace VMRAppCommon {

OperationResultCode AssetDeleteTask::PerformTask(Progress progress)
{
    std::lock_guard<std::recursive_mutex> runHold(runLock_);
    sqlite3* db = GetWorkDatabase();
    if (!IsOpen() || db == nullptr)
        return DraveneCommon::OperationInterrupted;
    ReportProgress(progress, 0);
    Filter filter;
    GetAssetQueryFilter(filter);
    AssetTaskRun run;
    const auto cancel = run.cancel;
    const auto log = GetTaskLog();
    AssetTaskLocal::AssetIterator iterator(db, filter, true, log, -1);
    SetControlHook([&run, &iterator](void* argument) { run.Request(argument, iterator); });
    struct HookGuard {
        AssetDeleteTask* task;
        ~HookGuard() { task->SetControlHook(nullptr); }
    } hookGuard {this};

    LogLine(std::string(80, '-'));
    LogLine(std::string("Preparing list of items to delete from source."));
    const OperationResultCode listed = iterator.Initialize();
    if (listed != DraveneCommon::OperationSuccess)
        return run.Ending(listed);
    LogLine(std::string("[Success]"));
    if (iterator.GetItemCount() == 0) {
        LogLine(std::string("No items to process."));
        return DraveneCommon::OperationSuccess;
    }
    ReportProgress(progress, 0);
    LogLine(std::string(80, '-'));
    LogLine(std::string("Started deleting items from backup source.\n"));
    uint64_t deleted = 0;
    double processed = 0;
    OperationResultCode loopResult = DraveneCommon::OperationSuccess;
    while (iterator.IsPositioned()) {
        const std::string trackId = iterator.GetCurrentTrackId();
        const std::u16string folderName = iterator.GetCurrentFolder()->GetFullName();
        std::shared_ptr<DraveneMIMEEngineCommon::IAsset> asset;
        const OperationResultCode fetched = run.Retry([&] { return iterator.RetrieveCurrentAsset(asset); });
        // A stop that came while the fetch was answering "try again later" ends the wait without
        // another try: the item stays pending and the run ends stopped, not failed.
        if (fetched == DraveneCommon::OperationInterrupted && run.stopRequested) {
            loopResult = DraveneCommon::OperationCancelled;
            break;
        }
        if (fetched != DraveneCommon::OperationSuccess || !asset) {
            // Nothing is deleted from the source of an item whose backed-up copy cannot be read.
            const std::string why = DraveneMIMEEngineCommon::TakeItemReadFailure();
            LogLine(DraveneMIMEEngineCommon::FailedItemText(
                        u"[Failed] Not deleted from the source: its copy in the backup could not be read" +
                            (why.empty() ? std::u16string() : u" (" + DraveneStringUtilities::UTF8ToWide(why) + u")") +
                            u".",
                        folderName,
                        DraveneMIMEEngineCommon::SummaryOfItem(iterator.GetCurrentFolder(), trackId, nullptr)) +
                    u"\n");
            loopResult = fetched == DraveneCommon::OperationSuccess ? DraveneCommon::OperationFailed : fetched;
            break;
        }
        auto sourceFolder = iterator.GetCurrentSourceFolder();
        if (!sourceFolder) {
            LogLine(u"[Failed] Unable to locate following folder in source: " + folderName + u"\n");
            loopResult = DraveneCommon::OperationFailed;
            break;
        }
        const std::string sourceId = iterator.GetSourceAssetId();
        OperationResultCode outcome = DraveneCommon::OperationDoneWithWarnings;
        if (!sourceId.empty())
            outcome = run.Retry([&] { return sourceFolder->DeleteAsset(sourceId, nullptr, cancel, log); });
        const std::u16string itemText = u"\nFolder: " + folderName + u"\n" + asset->GetDisplayName();
        if (outcome == DraveneCommon::OperationSuccess) {
            ++deleted;
            LogLine(itemText + u"\n[Success]\n");
        } else if (outcome == DraveneCommon::OperationDoneWithWarnings) {
            LogLine(itemText + u"\n[Skipped]\n");
        } else if (outcome == DraveneCommon::OperationCancelled) {
            loopResult = DraveneCommon::OperationCancelled;
            break;
        } else {
            LogLine(itemText + u"\n[Failed]\n");
            loopResult = outcome;
            break;
        }
        const OperationResultCode moved = iterator.Next();
        if (moved != DraveneCommon::OperationSuccess) {
            loopResult = moved;
            break;
        }
        if (run.stopRequested) {
            loopResult = DraveneCommon::OperationCancelled;
            break;
        }
        processed += 1;
        ReportProgress(progress, static_cast<float>(processed / static_cast<double>(iterator.GetItemCount()) * 100));
        if (run.stopRequested) {
            loopResult = DraveneCommon::OperationCancelled;
            break;
        }
    }
    if (loopResult == DraveneCommon::OperationSuccess && iterator.GetSkippedRowCount() > 0)
        loopResult = DraveneCommon::OperationDoneWithWarnings;
    LogLine("Number of items processed: " + std::to_string(deleted));
    return run.Ending(loopResult);
}

}  // namespace VMRAppCommon
