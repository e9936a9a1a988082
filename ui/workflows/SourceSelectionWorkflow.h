// The user's choice of a local source for an import or a conversion: a mail client's data or a
// folder of mail files, opened as a source store and shown with its folders and a date filter.
// "Continue" hands the open store to the workflow that started this one.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class DVFileDialogWrapperModel;
class DVWorkflowViewModel;
class ProgressViewModel;
class SelectionViewModel;
class StoreContentViewModel;
class StoreFolderInfo;

namespace DraveneMIMEEngineCommon {
class IAssetStore;
}

namespace VMRAppCommon {

class SourceSelectionWorkflow : public std::enable_shared_from_this<SourceSelectionWorkflow> {
public:
    using StorePtr = std::shared_ptr<DraveneMIMEEngineCommon::IAssetStore>;

    // GUI thread. The pages reach the workflow only while it exists.
    static std::shared_ptr<SourceSelectionWorkflow> Make();
    SourceSelectionWorkflow();
    SourceSelectionWorkflow(const SourceSelectionWorkflow&) = delete;
    SourceSelectionWorkflow& operator=(const SourceSelectionWorkflow&) = delete;

    std::shared_ptr<DVWorkflowViewModel> GetWorkflowViewModel() const { return workflowViewModel; }

    // Selection handler of the first page, with the clicked row's id.
    void SourceSelectionCompleted(const std::string& id);
    // Opens a created store on a worker and shows its folders.
    void StoreSelectionCompleted(const StorePtr& store);
    // Asks for a key file until the archive collection opens with its key or the user gives up:
    // 0 open, 1 the user left the prompt, 2 any other end. Blocks; never on the GUI thread.
    int OpenPasswordProtectedStore(const StorePtr& store);
    // The folder page's date filter terms, as the search takes them.
    std::vector<std::pair<std::string, std::string>> GetDateFilter() const;
    // Every folder of the folder page, depth first.
    void ForEachSourceFolder(const std::function<void(StoreFolderInfo*)>& visit) const;

    // Called by the source-store creation; public for the key prompt and the tests.
    void CreateSourceAndOpen(const std::u16string& hostPath, int storeType, const std::string& locationId);

    std::shared_ptr<DVWorkflowViewModel> workflowViewModel;
    std::shared_ptr<DVFileDialogWrapperModel> fileDialogModel;
    std::shared_ptr<StoreContentViewModel> storeContentModel;
    std::vector<uint8_t> storeKey;
    std::string storePublicKeyPem;
    std::function<void(const StorePtr&)> completionHandler;
    // The profile flags the way the source was chosen gives a profile made from it.
    uint64_t sourceProfileFlags = 0;

private:
    void ShowMozillaProfiles(const std::string& id);
    void ShowOutlookChoices(const std::string& id);
    void ShowAppleMailChoices(const std::string& id);
    void ChooseMailFileFolder(const std::string& id);
    void PushMessage(const std::string& text);
    // On the store-opening worker.
    void OpenStore(const StorePtr& store, const std::shared_ptr<ProgressViewModel>& progress);
    // leftOut: the lines naming what opening the store left out of its folders.
    void ShowFolders(const StorePtr& store, const std::shared_ptr<ProgressViewModel>& progress,
                     const std::vector<std::string>& leftOut = {});
    void ContinueWithStore(const StorePtr& store);
    // The prompt's two buttons.
    void ChooseKeyFile(const StorePtr& store, const std::weak_ptr<DVWorkflowViewModel>& prompt, bool recoveryKey);

    std::shared_ptr<SelectionViewModel> sourcePage_;
    std::shared_ptr<SelectionViewModel> listPage_;
};

// Reads the key file and opens the store again with the key it gives; true when the store opened,
// and then the workflow holds the key and the public key. Worker thread.
bool UnlockStoreWithKeyFile(SourceSelectionWorkflow& workflow, const SourceSelectionWorkflow::StorePtr& store,
                            const std::u16string& path, const std::shared_ptr<ProgressViewModel>& progress);

// The location id of a folder of archives: the name of its first subfolder, in directory order,
// that is a UUID other than the nil one; empty when there is none.
std::string ArchiveCollectionLocationId(const std::u16string& hostFolder);

// The store's location as the user knows it: a local path in the host's own form ("/home/me/Mail").
std::u16string SourceStoreDisplayPath(DraveneMIMEEngineCommon::IAssetStore& store);

// The store type of an Outlook file by its extension, in any letter case: 10 for ".pst" and
// ".ost", 8 for ".olm", else 255.
int OutlookFileStoreType(const std::u16string& hostPath);

}  // namespace VMRAppCommon
