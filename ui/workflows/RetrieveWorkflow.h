// Taking backed-up data out of the program again: the choice of what to do with it, the target
// format, the folders of a profile's backup (unless a ready selection was given), the directory,
// and the export run on a worker behind a progress page, ending with the export log.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class DVFileDialogWrapperModel;
class DVFolderSelectModel;
class DVWorkflowViewModel;
class ProgressViewModel;
class SelectionViewModel;
class StoreContentViewModel;

namespace DraveneMIMEEngineCommon {
class DraveneLogger;
class IDVNotificationSender;
class IAsset;
class IAssetFolder;
class IAssetStore;
}  // namespace DraveneMIMEEngineCommon

namespace VMRAppCommon {

class IVMRProfile;
class ServerSourceSelectionWorkflow;

// The folders of one store that one entry of a retrieve takes; each folder iterates the items to
// take (a whole folder, or only items chosen in the finder).
struct RetrieveSelection {
    std::shared_ptr<DraveneMIMEEngineCommon::IAssetStore> store;
    std::vector<std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolder>> folders;
};
using RetrieveSelectionMap = std::map<std::string, RetrieveSelection>;
// An item for which it answers false is not exported; empty exports every item.
using ExportItemFilter = std::function<bool(std::shared_ptr<DraveneMIMEEngineCommon::IAsset>)>;

struct ExportTarget {
    const char* key;
    std::string image;
    const char* title;
    int formatCode;
};
// The export formats in the order the target list shows them.
const std::vector<ExportTarget>& ExportTargets();

class RetrieveWorkflow : public std::enable_shared_from_this<RetrieveWorkflow> {
public:
    // Nothing chosen yet: the caller sets `profiles` before it pushes the workflow.
    static std::shared_ptr<RetrieveWorkflow> Create(bool exportOnly);
    // A ready selection: the target choice leads straight to the export details.
    static std::shared_ptr<RetrieveWorkflow> Create(RetrieveSelectionMap selection, bool exportOnly,
                                                    ExportItemFilter itemFilter, int64_t snapshotTime);
    ~RetrieveWorkflow();

    std::shared_ptr<DVWorkflowViewModel> GetWorkflowViewModel() const { return workflow_; }

    // The profiles whose backups are retrieved when no selection was given.
    std::vector<std::shared_ptr<IVMRProfile>> profiles;
    // Runs on the GUI thread as an export run starts (its progress page is shown).
    std::function<void()> exportStartHook;
    // The window stack that shows a restore task's window once the workflow ends; the main
    // window's unless set.
    std::function<std::shared_ptr<DVWorkflowViewModel>()> taskWindowHost;
    // The title of an export run's notifications, from the target format's name; unset, it names
    // the chosen profile ("Exporting <profile> to <format>").
    std::function<std::u16string(const std::u16string& formatName)> runTitle;

    // What the target choice and the views call; public so that tests can drive a run without
    // the views. Each takes its strings by value: views may be gone when they run.
    void ShowTargetSelection(std::string id);
    void OnTargetSelected(std::string id, std::string targetArgument);
    void ShowSourceFolderSelection(std::string id, std::string targetArgument);
    void LoadExportTargetDetails(std::string id);
    // `directory` is a host path.
    void DoExport(std::string id, std::u16string directory);
    void LoadRestoreTargetDetails(std::string id);
    void ConfirmDestinationFolder(std::string id, std::string targetArgument);
    void DoRestore(std::string id, std::string targetArgument, std::string folderId);

    int64_t GetSplitSize() const { return splitSize_.load(); }
    std::shared_ptr<SelectionViewModel> GetModeList() const { return modeList_; }
    std::shared_ptr<SelectionViewModel> GetTargetList() const { return targetList_; }
    std::shared_ptr<DVFileDialogWrapperModel> GetDialogWrapper() const { return dialog_; }
    std::shared_ptr<StoreContentViewModel> GetFolderChoice() const;
    std::shared_ptr<ServerSourceSelectionWorkflow> GetServerAccountStep() const { return serverAccountStep_; }

private:
    struct ExportRunState;

    explicit RetrieveWorkflow(bool exportOnly);
    void ShowFirstView();
    void OpenDirectoryDialog(std::string id);
    void OpenSource(std::shared_ptr<ProgressViewModel> progress, std::string id, std::string targetArgument,
                    std::vector<std::shared_ptr<IVMRProfile>> profiles);
    void ShowRestoreTargets();
    void OpenRestoreTarget(std::shared_ptr<ProgressViewModel> progress, std::string id, std::string targetArgument);
    void OnDestinationChosen(std::string id, std::string targetArgument, DVFolderSelectModel* chosen);
    void RunRestore(std::shared_ptr<ProgressViewModel> progress, std::string targetArgument, std::string folderId);
    void ShowFailure(const std::string& text, bool replace);
    void RunExport(std::shared_ptr<ProgressViewModel> progress, std::string exportFolder, std::string key,
                   std::shared_ptr<ExportRunState> state);
    // The counting and the export of every chosen entry; the run's status. `sender` is set to the
    // sender of the run's notifications once the start has been announced.
    int32_t RunExportSteps(const std::shared_ptr<ProgressViewModel>& progress, const std::string& exportFolder,
                           const std::string& key, const std::shared_ptr<ExportRunState>& state,
                           const std::shared_ptr<DraveneMIMEEngineCommon::DraveneLogger>& logger,
                           std::shared_ptr<DraveneMIMEEngineCommon::IDVNotificationSender>& sender,
                           bool& announced);
    RetrieveSelectionMap CollectSelection(bool& preserveFolders);

    std::shared_ptr<DVWorkflowViewModel> workflow_;
    std::shared_ptr<SelectionViewModel> modeList_;
    std::shared_ptr<SelectionViewModel> targetList_;
    std::shared_ptr<DVFileDialogWrapperModel> dialog_;
    // Made on the opening worker, read on the GUI thread and by export workers.
    mutable std::mutex folderChoiceLock_;
    std::shared_ptr<StoreContentViewModel> folderChoice_;
    RetrieveSelectionMap selection_;
    std::shared_ptr<ServerSourceSelectionWorkflow> serverAccountStep_;
    int64_t snapshotTime_ = -1;
    std::atomic<int64_t> splitSize_ {0};
    const bool exportOnly_;
    ExportItemFilter itemFilter_;
};

}  // namespace VMRAppCommon
