// Deleting backed-up items from the source a backup profile copies from: the confirmation, the
// folders to clean (unless a ready selection was given), and the delete task run behind a
// progress page, ending with the task's log.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "ui/workflows/ProfileStoreFolders.h"
#include "tasks/AssetTaskBase.h"

class DVWorkflowViewModel;
class ProgressViewModel;
class SingleMessageViewModel;
class StoreContentViewModel;

namespace DraveneMIMEEngineCommon {
class IAssetFolder;
class IAssetStore;
}  // namespace DraveneMIMEEngineCommon

namespace VMRAppCommon {

class IVMRProfile;
class TaskRunWatch;

class SourceCleanupWorkflow : public std::enable_shared_from_this<SourceCleanupWorkflow> {
public:
    // The finder's selection: the items of every entry are cleaned up.
    explicit SourceCleanupWorkflow(ProfileStoreFolders selection);
    // No selection: the confirmation leads to a choice among the folders of these profiles.
    explicit SourceCleanupWorkflow(std::vector<std::shared_ptr<IVMRProfile>> profiles);
    ~SourceCleanupWorkflow();

    std::shared_ptr<DVWorkflowViewModel> GetWorkflowViewModel() const { return workflow_; }
    std::shared_ptr<SingleMessageViewModel> GetConfirmation() const { return confirmation_; }
    std::shared_ptr<StoreContentViewModel> GetFolderChoice() const;
    // The clean-up run being followed, while its supervisor runs.
    std::shared_ptr<TaskRunWatch> GetCleanupWatch() const;

    // What the views call; public so that tests can drive a run without them.
    void DeleteConfirmed();
    void LoadStoreContent();
    void FolderSelectionCompletedToCleanup();

private:
    SourceCleanupWorkflow();
    void OpenForChoice(std::shared_ptr<ProgressViewModel> progress);
    void RunCleanup(std::shared_ptr<ProgressViewModel> progress, std::shared_ptr<StoreContentViewModel> choice);
    std::vector<AssetListEntry> ItemRows(const ProfileStoreFolders& selection, const std::string& agentUID,
                                         const std::shared_ptr<ProgressViewModel>& progress);

    // The confirmation is made in the constructor, before a shared owner exists: its action finds
    // the workflow through this cell, which the destructor empties (both on the GUI thread).
    std::shared_ptr<SourceCleanupWorkflow*> self_;
    std::shared_ptr<DVWorkflowViewModel> workflow_;
    std::shared_ptr<SingleMessageViewModel> confirmation_;
    mutable std::mutex lock_;
    std::shared_ptr<StoreContentViewModel> folderChoice_;
    std::shared_ptr<TaskRunWatch> watch_;
    std::vector<std::shared_ptr<DraveneMIMEEngineCommon::IAssetStore>> stores_;
    std::vector<std::shared_ptr<IVMRProfile>> profiles_;
    ProfileStoreFolders selection_;
};

// The work list of a clean-up from the folder choice: one row per chosen folder, by key, store
// roots left out.
std::vector<AssetListEntry> CleanupFolderRows(const ProfileStoreFolders& folders, const std::string& agentUID);

}  // namespace VMRAppCommon
