/*
 * Chains two nested flows in one window: the source selection, then the export. When the source
 * page reports a store, its ticked folders and date filter go into a new export flow, pushed on
 * top of it. Cancelling the source page ends the whole conversion, while the export's end status
 * is passed on unless it is a cancel. The callbacks reach the workflow and its window through weak
 * pointers, so they do nothing once those are gone.
 */
#include "ui/workflows/ConvertDataWorkflow.h"

#include "assets/AssetFolder.h"
#include "assets/AssetStore.h"
#include "core/text/StringConversions.h"
#include "profiles/engine/ProfileItemFilter.h"
#include "ui/finder/StoreFolderInfo.h"
#include "ui/workflows/DVWorkflowViewModel.h"
#include "ui/workflows/SourceSelectionWorkflow.h"

namespace VMRAppCommon {

namespace {

using Status = DVWorkflowViewModel::WorkflowResultStatus;

// Serves both as the key of the selection's entry and as the fallback name in a run's title.
constexpr char kConvertConvertedData[] = "Converted Data";

}  // namespace

RetrieveSelectionMap ConvertedDataSelection(const SourceSelectionWorkflow& source, const ConvertDataWorkflow::StorePtr& store)
{
    RetrieveSelectionMap selection;
    source.ForEachSourceFolder([&](StoreFolderInfo* row) {
        if (!row || !row->IsSelected() || !row->GetFolder())
            return;
        // The entry appears with the first ticked folder and later ones are appended to it. With
        // nothing ticked the map stays empty, instead of holding an entry without folders.
        auto& entry = selection[kConvertConvertedData];
        entry.store = store;
        entry.folders.push_back(row->GetFolder());
    });
    return selection;
}

std::u16string ConvertedDataRunTitle(const ConvertDataWorkflow::StorePtr& store, const std::u16string& formatName)
{
    std::u16string name;
    try {
        name = store ? store->GetStorePath() : std::u16string();
    } catch (const std::exception&) {
        // A store that cannot give its path costs the title its name, not the conversion.
        name.clear();
    }
    // Trailing separators go first, or the cut below would leave nothing. "C:\Mail\Contacts\"
    // loses its last backslash, the last one left is at index 7, and erasing 8 characters leaves
    // "Contacts".
    while (!name.empty() && (name.back() == u'/' || name.back() == u'\\'))
        name.pop_back();
    const size_t cut = name.find_last_of(u"/\\");
    if (cut != std::u16string::npos)
        name.erase(0, cut + 1);
    // Reached for a null store, a failed path or a path made of separators alone, such as "/".
    if (name.empty())
        name = DraveneStringUtilities::UTF8ToUTF16(kConvertConvertedData);
    return u"Converting " + name + u" to " + formatName;
}

std::shared_ptr<ConvertDataWorkflow> ConvertDataWorkflow::Make()
{
    auto workflow = std::make_shared<ConvertDataWorkflow>();
    std::weak_ptr<ConvertDataWorkflow> weak = workflow;
    // The callbacks are wired here and not in the constructor, because a weak pointer to the
    // workflow needs a shared owner, which does not exist yet while the constructor runs.
    workflow->sourceSelection->completionHandler = [weak](const StorePtr& store) {
        if (auto self = weak.lock())
            self->SourceStoreReady(store);
    };
    workflow->sourceSelection->GetWorkflowViewModel()->OnWorkflowEnded([weak](Status status) {
        if (status != Status::Cancelled)
            return;
        if (auto self = weak.lock())
            self->workflowViewModel->EndWorkflow(Status::Cancelled);
    });
    return workflow;
}

ConvertDataWorkflow::ConvertDataWorkflow()
{
    workflowViewModel = MakeViewModel<DVWorkflowViewModel>();
    workflowViewModel->SetTitle("Convert Data");
    workflowViewModel->SetShowRibbon(true);
    sourceSelection = SourceSelectionWorkflow::Make();
    // The last argument keeps a completed source selection on the stack, so that it is still there
    // to return to from the export flow.
    workflowViewModel->PushWorkflow(sourceSelection->GetWorkflowViewModel(), false, false);
}

void ConvertDataWorkflow::SourceStoreReady(const StorePtr& store)
{
    // The same filter as an import's run: e-mails, contacts and events each by their own query,
    // other items always converted.
    ExportItemFilter filter;
    // If no filter is built from the dates, the function stays empty and is handed on that way.
    if (auto byKind = BuildProfileItemFilter(sourceSelection->GetDateFilter()))
        filter = [byKind](std::shared_ptr<DraveneMIMEEngineCommon::IAsset> item) { return byKind(item); };
    auto flow = RetrieveWorkflow::Create(ConvertedDataSelection(*sourceSelection, store), true, std::move(filter), -1);
    std::weak_ptr<ConvertDataWorkflow> weak = weak_from_this();
    flow->GetWorkflowViewModel()->OnWorkflowEnded([weak](Status status) {
        // Backing out of the export flow leaves the user on the source page.
        if (status == Status::Cancelled)
            return;
        if (auto self = weak.lock())
            self->workflowViewModel->EndWorkflow(status);
    });
    std::weak_ptr<DVWorkflowViewModel> owner = workflowViewModel;
    flow->exportStartHook = [owner] {
        if (auto model = owner.lock())
            model->SetShowRibbon(false);
    };
    // This function holds the store itself, not a weak pointer, so the store lives at least as
    // long as the function does.
    flow->runTitle = [store](const std::u16string& formatName) { return ConvertedDataRunTitle(store, formatName); };
    // Kept weakly: from the push below, the flow is owned by the completion handler of its own
    // view model. A further "Continue" makes a new flow and replaces this pointer.
    exportFlow_ = flow;
    workflowViewModel->PushWorkflow(flow, false);
}

}  // namespace VMRAppCommon
