/*
 * Builds a one-page explanatory workflow from either a map of items or a profile. Both factories
 * first gather the stores concerned, then share one start step that makes the window model, puts
 * the message page on it and wires its action to end the workflow. Stores and items are just kept
 * for the getters; the page's text does not depend on them.
 */
#include "ui/workflows/AssetResolveWorkflow.h"

#include <algorithm>

#include "assets/AssetStore.h"
#include "assets/AssetStoreBase.h"
#include "profiles/engine/IVMRProfile.h"
#include "ui/framework/MessageModels.h"
#include "ui/workflows/DVWorkflowViewModel.h"

namespace VMRAppCommon {

const std::string& AssetResolveWorkflow::MessageText()
{
    static const std::string text =
        std::string("Mail clients often download email-attachments in case of IMAP accounts only when the mail is "
                    "opened and read to optimise bandwidth utilisation. This causes a part of message data to be "
                    "missing and hence Velmoor alerts you with Uncached-Data warning for such messages.\n") +
        "In order to resolve this, you will have to change the settings in your mail client to download entire "
        "messages.";
    return text;
}

std::shared_ptr<AssetResolveWorkflow> AssetResolveWorkflow::Create(ItemMap items)
{
    std::shared_ptr<AssetResolveWorkflow> workflow(new AssetResolveWorkflow());
    workflow->items_ = std::move(items);
    for (const auto& [key, ids] : workflow->items_) {
        const StorePtr& store = key.first;
        // Keys pair a store with a folder, so one store can come up several times: (A, "1"), (A,
        // "2"), (B, "1") give the stores A and B. Ownership is compared, not the address, so two
        // pointers that share an owner count as one store.
        const bool known = std::any_of(workflow->stores_.begin(), workflow->stores_.end(), [&](const StorePtr& s) {
            return !s.owner_before(store) && !store.owner_before(s);
        });
        if (!known)
            workflow->stores_.push_back(store);
    }
    // Ordered by owner, the same relation as the duplicate test above. The order carries no
    // meaning for a user and can differ between runs.
    std::sort(workflow->stores_.begin(), workflow->stores_.end(),
              [](const StorePtr& a, const StorePtr& b) { return a.owner_before(b); });
    workflow->BeginWorkflow();
    return workflow;
}

std::shared_ptr<AssetResolveWorkflow> AssetResolveWorkflow::Create(const std::shared_ptr<IVMRProfile>& profile)
{
    std::shared_ptr<AssetResolveWorkflow> workflow(new AssetResolveWorkflow());
    // Without a profile the page still opens, with an empty store list. The items stay empty on
    // this path in either case.
    if (profile) {
        for (auto& store : profile->GetStores(0))
            workflow->stores_.push_back(store);
    }
    workflow->BeginWorkflow();
    return workflow;
}

void AssetResolveWorkflow::BeginWorkflow()
{
    workflow_ = MakeViewModel<DVWorkflowViewModel>();
    workflow_->SetShowRibbon(true);
    workflow_->SetTitle(kTitle);
    message_ = MakeViewModel<SingleMessageViewModel>(MessageText(), kIcon);
    // The page only explains; the workflow is not kept alive by its own action.
    std::weak_ptr<DVWorkflowViewModel> weak = workflow_;
    message_->SetAction("Continue", [weak] {
        if (auto workflow = weak.lock())
            workflow->EndWorkflow(DVWorkflowViewModel::WorkflowResultStatus::Completed);
    });
    workflow_->PushView("qrc:/SingleMessageView.qml", message_);
}

}  // namespace VMRAppCommon
