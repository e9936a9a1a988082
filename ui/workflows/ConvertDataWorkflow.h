// Converts mail-client data from one format into another without a profile: the source chosen
// and its folders ticked in the source selection, then handed with the date filter to the export
// flow, which asks for the format and the destination and writes the data.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ui/workflows/RetrieveWorkflow.h"

class DVWorkflowViewModel;

namespace VMRAppCommon {

class SourceSelectionWorkflow;

class ConvertDataWorkflow : public std::enable_shared_from_this<ConvertDataWorkflow> {
public:
    using StorePtr = std::shared_ptr<DraveneMIMEEngineCommon::IAssetStore>;

    // GUI thread. The pages reach the workflow only while it exists.
    static std::shared_ptr<ConvertDataWorkflow> Make();
    ConvertDataWorkflow();
    ConvertDataWorkflow(const ConvertDataWorkflow&) = delete;
    ConvertDataWorkflow& operator=(const ConvertDataWorkflow&) = delete;

    std::shared_ptr<DVWorkflowViewModel> GetWorkflowViewModel() const { return workflowViewModel; }
    // The export flow pushed last; empty before the first "Continue".
    std::shared_ptr<RetrieveWorkflow> GetExportFlow() const { return exportFlow_.lock(); }

    std::shared_ptr<SourceSelectionWorkflow> sourceSelection;
    std::shared_ptr<DVWorkflowViewModel> workflowViewModel;

private:
    void SourceStoreReady(const StorePtr& store);

    std::weak_ptr<RetrieveWorkflow> exportFlow_;
};

// The one entry of the export: the ticked folders of the source page in its walk order.
RetrieveSelectionMap ConvertedDataSelection(const SourceSelectionWorkflow& source, const ConvertDataWorkflow::StorePtr& store);
// The title of a conversion's notifications: the source's file or folder name and the target
// format ("Converting Contacts to PST files"), so that runs side by side tell apart.
std::u16string ConvertedDataRunTitle(const ConvertDataWorkflow::StorePtr& store, const std::u16string& formatName);

}  // namespace VMRAppCommon
