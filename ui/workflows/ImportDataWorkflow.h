// Copies a local source that the user chooses into a backup profile: into a new import profile
// set up on the spot, or into a folder of an existing profile. The engine does the copying on
// its own threads; this workflow arranges the pages, makes the profile or the destination folder,
// relays the run's progress and reports its outcome.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ui/framework/SelectionViewModel.h"
#include "ui/workflows/DVWorkflowViewModel.h"

class DestFolderSelectViewModel;
class DVFolderSelectModel;
class ProgressViewModel;

namespace DraveneMIMEEngineCommon {
class IAssetStore;
class IDVNotificationHandler;
}  // namespace DraveneMIMEEngineCommon

namespace VMRAppCommon {

class IVMRAgent;
class IVMRProfile;
struct ImportSetupChoices;
class SourceSelectionWorkflow;

class ImportDataWorkflow : public std::enable_shared_from_this<ImportDataWorkflow> {
public:
    using StorePtr = std::shared_ptr<DraveneMIMEEngineCommon::IAssetStore>;
    using DateFilter = std::vector<std::pair<std::string, std::string>>;
    using ProfilePtr = std::shared_ptr<IVMRProfile>;
    using Status = DVWorkflowViewModel::WorkflowResultStatus;

    // GUI thread. The pages reach the workflow only while it exists.
    static std::shared_ptr<ImportDataWorkflow> Make();
    ImportDataWorkflow();
    ~ImportDataWorkflow();
    ImportDataWorkflow(const ImportDataWorkflow&) = delete;
    ImportDataWorkflow& operator=(const ImportDataWorkflow&) = delete;

    std::shared_ptr<DVWorkflowViewModel> GetWorkflowViewModel() const { return workflowViewModel; }

    // The new-profile branch: the settings page of a new import profile over the source.
    void DoImportInNewProfile(const StorePtr& store, const std::u16string& sourceInfo, const std::vector<uint8_t>& storeKey,
                              const std::string& publicKeyPem, const DateFilter& dateFilter);
    // The import into a folder of an existing profile, once that folder exists.
    void DoImportInExistingProfile(const StorePtr& store, const std::u16string& sourceInfo,
                                   const std::vector<uint8_t>& storeKey, const std::string& publicKeyPem,
                                   const DateFilter& dateFilter, const ProfilePtr& profile,
                                   const std::string& destinationFolderId);

    // The profile chosen from the list of targets (GUI thread).
    void ExistingProfileChosen(const StorePtr& store, const std::string& profileUID);
    // The destination picker's done (GUI thread).
    void DestinationChosen(const StorePtr& store, const ProfilePtr& profile, DVFolderSelectModel* chosen);

    // Ends the workflow once: the first outcome stands, later ones are dropped.
    void EndOnce(Status status);

    std::shared_ptr<SourceSelectionWorkflow> sourceSelection;
    std::shared_ptr<DVWorkflowViewModel> workflowViewModel;
    std::shared_ptr<DraveneMIMEEngineCommon::IDVNotificationHandler> progressHandler;
    std::shared_ptr<DestFolderSelectViewModel> destinationView;

private:
    void SourceStoreReady(const StorePtr& store);
    void SetUpNewProfile(ImportSetupChoices& choices, const DateFilter& dateFilter,
                         const std::shared_ptr<ProgressViewModel>& progress, const std::shared_ptr<IVMRAgent>& agent);
    void OpenChosenProfile(const StorePtr& store, const ProfilePtr& profile,
                           const std::shared_ptr<ProgressViewModel>& progress);
    void ShowDestination(const StorePtr& store, const ProfilePtr& profile);
    void RunImport(const StorePtr& store, const DateFilter& dateFilter, const ProfilePtr& profile,
                   const std::string& destinationFolderId, const std::shared_ptr<ProgressViewModel>& progress);
    // Registers the progress relay for the profile; endsWorkflow: the new-profile form.
    void WatchProgress(const ProfilePtr& profile, const std::shared_ptr<ProgressViewModel>& progress, bool endsWorkflow);
    void WatchCancel(const ProfilePtr& profile, const std::shared_ptr<ProgressViewModel>& progress);
    void ShowError(const std::string& text, bool replace, bool hideRibbon = false);

    std::atomic<bool> ended_ {false};
};

// The profiles an import may go into, in the manager's order: every backup profile, an import
// profile unless it is running, never a mounted archive.
bool IsImportTarget(IVMRProfile& profile);
// The progress page's text while the source is copied into the profile.
std::u16string ImportingMessage(IVMRProfile& profile, DraveneMIMEEngineCommon::IAssetStore& store);
std::vector<SelectionItemInfo> ImportTargetItems(const std::vector<std::shared_ptr<IVMRProfile>>& targets);

}  // namespace VMRAppCommon
