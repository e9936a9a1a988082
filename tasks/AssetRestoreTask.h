// Copies backed-up items out of the view caches of backup profiles into a target store (a mail
// client's files, a server account, or a store of a profile), asking the user on copy failures.
#pragma once

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "assets/AssetFolder.h"
#include "assets/AssetStore.h"
#include "assets/LocationBase.h"
#include "tasks/AssetTaskBase.h"

namespace VMRAppCommon {

class AssetTaskRun;
class RestoreRun;

extern const char16_t* const kRestoredFolderName;
extern const char* const kRestoredFolderId;
// The start of the id of the question a copy failure with the target's own words puts.
extern const char* const kCopyErrorPromptPrefix;
// The question a run that left failed items pending puts on the task's page: its one answer,
// "Retry", runs the task again for those items only.
extern const char* const kRetryFailedItemsPromptId;

// Opens the store a restore writes into, as the restore and the restore workflow's folder choice
// both do: a refused kept password is asked for. The store's OpenStore result.
int OpenRestoreTargetStore(DraveneMIMEEngineCommon::IAssetStore& store,
                           std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                           std::shared_ptr<DraveneCommon::ICancelable> cancel,
                           std::shared_ptr<DraveneCommon::ILogger> log);

class AssetRestoreTask : public AssetTaskBase {
public:
    using AssetTaskBase::AssetTaskBase;

    OperationResultCode SetRestoreTarget(int storeType,
                                         const std::vector<std::shared_ptr<DraveneMIMEEngineCommon::ILocationBase>>& locations,
                                         const std::string& targetFolderUID, bool preserveHierarchy);
    // -1: the view cache as it is now.
    OperationResultCode SetFolderSnapshotTime(int64_t time);
    OperationResultCode PerformTask(Progress progress) override;
    OperationResultCode AnswerUserPrompt(const std::string& promptId, uint64_t answer) override;

private:
    friend class RestoreRun;
    struct Target;
    OperationResultCode OpenTarget(AssetTaskRun& run, Target& target);
    void CloseTarget(Target& target);
    OperationResultCode ReceivingFolder(AssetTaskRun& run, Target& target,
                                        std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolderMutable>& folder);
    void AppendToTextList(const std::string& key, const std::string& text);
};

}  // namespace VMRAppCommon
