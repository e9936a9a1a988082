// Opens archives that a backup wrote, for example on a new computer or in a storage space: the
// user collects archive folders on the open-archive page, and every backup collection among them
// becomes an opened-archive profile whose backup store is the collection at those places and whose
// preview store is a new local view cache.
#pragma once

#include <memory>
#include <vector>

class DVWorkflowViewModel;
class ProgressViewModel;

namespace VMRAppCommon {

class ArchiveStorageLocation;
class OpenArchiveViewModel;

class OpenArchiveWorkflow : public std::enable_shared_from_this<OpenArchiveWorkflow> {
public:
    // GUI thread. The page's "Continue" reaches the workflow only while it exists.
    static std::shared_ptr<OpenArchiveWorkflow> Make();
    OpenArchiveWorkflow();

    std::shared_ptr<DVWorkflowViewModel> GetWorkflowViewModel() const { return workflowModel_; }
    std::shared_ptr<OpenArchiveViewModel> GetPage() const { return page_; }

    static constexpr const char* kView = "qrc:/OpenArchiveView.qml";

private:
    using Rows = std::vector<std::shared_ptr<ArchiveStorageLocation>>;

    void ArchiveSelectionComplete();
    // On the worker: one profile per collection, in collection order, until one fails.
    void OpenCollections(const Rows& rows, const std::shared_ptr<ProgressViewModel>& progress);
    void ShowSetupError();

    std::shared_ptr<OpenArchiveViewModel> page_;
    std::shared_ptr<DVWorkflowViewModel> workflowModel_;
};

}  // namespace VMRAppCommon
