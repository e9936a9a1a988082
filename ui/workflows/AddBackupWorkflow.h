// Makes a new backup profile: the user picks a kind of source (Outlook, Thunderbird, Postbox or a
// mail server), the workflow finds and opens it, lets the user tick its folders, shows the new
// profile's settings and, once they are accepted, has the profile manager set the profile up and
// queues its first backup. A workflow that ends without a profile takes back what it wrote: the
// server account's secret and the profile's data folder.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "core/types/OperationResultCode.h"
#include "ui/workflows/ServerAccountSecret.h"

class DVWorkflowViewModel;
class ProgressViewModel;
class SelectionViewModel;
class StoreContentViewModel;

namespace DraveneCommon {
class ICancelableProgressPresenter;
}

namespace DraveneMIMEEngineCommon {
class IAssetStore;
class ServerConfiguration;
}  // namespace DraveneMIMEEngineCommon

namespace VMRAppCommon {

class IVMRProfileManager;
class ProfileSettingsViewModel;
class ServerSourceSelectionWorkflow;

class AddBackupWorkflow : public std::enable_shared_from_this<AddBackupWorkflow> {
public:
    using StorePtr = std::shared_ptr<DraveneMIMEEngineCommon::IAssetStore>;

    static constexpr const char* kOutlook = "microsoft.outlook.auto";
    static constexpr const char* kThunderbird = "thunderbird.profile.auto";
    static constexpr const char* kPostbox = "postbox.profile.auto";
    static constexpr const char* kServer = "server";

    // GUI thread. The pages and workers reach the workflow only while it exists.
    static std::shared_ptr<AddBackupWorkflow> Make();
    AddBackupWorkflow();
    ~AddBackupWorkflow();
    AddBackupWorkflow(const AddBackupWorkflow&) = delete;
    AddBackupWorkflow& operator=(const AddBackupWorkflow&) = delete;

    std::shared_ptr<DVWorkflowViewModel> GetWorkflowViewModel() const { return workflowViewModel; }
    std::shared_ptr<SelectionViewModel> GetSourcePage() const { return sourceSelectionModel; }
    std::shared_ptr<StoreContentViewModel> GetFolderChooser() const;
    std::shared_ptr<ServerSourceSelectionWorkflow> GetServerStep() const { return serverSourceWorkflow; }
    // The server account kept by the server step's completion (empty for a local source).
    ServerAccountRecord GetServerAccount() const;

    // Selection handler of the first page, with the chosen card's id.
    void SourceSelectionCompleted(const std::string& id);
    // Opens a created store on a worker and shows its folders.
    void StoreSelectionCompleted(const StorePtr& store);
    // The folder chooser's "Continue": the new profile's settings.
    void FolderSelectionComplete(const StorePtr& store);
    // The server step's completion: keeps the account's secret in the key chain. Worker thread.
    DraveneCommon::OperationResultCode ServerAccountCompleted(
        std::shared_ptr<DraveneMIMEEngineCommon::ServerConfiguration> configuration, const std::string& account,
        const std::string& secret, std::u16string& error);

    // Called by the store creation of the profile lists and of a portable profile; 0 when the
    // store was made and its opening started.
    int CreateMozillaStore(const std::u16string& profileFolder, int storeType);

    std::shared_ptr<DVWorkflowViewModel> workflowViewModel;
    std::shared_ptr<SelectionViewModel> sourceSelectionModel;
    std::shared_ptr<ServerSourceSelectionWorkflow> serverSourceWorkflow;

private:
    void ShowMozillaProfiles(bool postbox);
    void ShowPortableProfileChoice();
    void ShowOutlookProfiles();
    void StartServerStep();
    void PushError(const std::string& text, const char* icon);
    // On the store-opening worker.
    void OpenAndShowFolders(const StorePtr& store, const std::shared_ptr<ProgressViewModel>& progress);
    // The settings' done step, and the set-up worker behind it.
    void SettingsAccepted(const std::shared_ptr<ProfileSettingsViewModel>& settings);
    void SetUpProfile(const std::shared_ptr<ProfileSettingsViewModel>& settings, const StorePtr& source,
                      const std::shared_ptr<ProgressViewModel>& progress);
    void ShowSetupError();
    void ForgetUnusedSecret();

    mutable std::mutex lock_;
    std::shared_ptr<StoreContentViewModel> folderSelectionModel_;
    std::shared_ptr<SelectionViewModel> listPage_;
    ServerAccountRecord account_;
    std::atomic<bool> profileMade_ {false};
};

// The activity centre's and the profile list's way in: pushes a new workflow, decorated, on the
// main window.
void PushAddBackupWorkflow();

}  // namespace VMRAppCommon
