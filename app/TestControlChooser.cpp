/*
 * Shows a progress page at once, opens the requested profiles' stores on a worker, then swaps in
 * the folder chooser on the GUI thread. The chooser's action prints the selection, closes the
 * stores and ends the workflow. The worker and the callbacks hold the workflow weakly, so they do
 * not keep it alive, but they hold the profiles strongly.
 */
#include "app/TestControlChooser.h"

#ifdef VELMOOR_TEST_CONTROL

#include <QStringList>

#include <cstdio>
#include <string>
#include <vector>

#include "agents/IVMRAgentManager.h"
#include "core/threads/ThreadHelpers.h"
#include "profiles/engine/IVMRProfile.h"
#include "profiles/managers/IVMRAgent.h"
#include "profiles/managers/IVMRProfileManager.h"
#include "ui/finder/StoreContentViewModel.h"
#include "ui/finder/StoreFolderInfo.h"
#include "ui/workflows/DVWorkflowViewModel.h"
#include "ui/workflows/ProgressViewModel.h"

namespace VMRAppCommon {

namespace {

// One line with tabs between the stores: a store "Mail" viewed at 5 with Inbox and Sent ticked,
// under snapshot 0, gives "CHOOSER snapshot=0", a tab, then "store=Mail view=5
// folders=Inbox,Sent".
std::string ChoiceLine(const ContentSelection& selection)
{
    std::string line = "CHOOSER snapshot=" + std::to_string(selection.snapshotTime);
    for (const StoreChoice& store : selection.stores) {
        line += "\tstore=" + store.title + " view=" + std::to_string(store.snapshotTime) + " folders=";
        for (size_t i = 0; i < store.folders.size(); ++i)
            line += (i ? "," : "") + store.folders[i].name;
    }
    return line;
}

}  // namespace

std::shared_ptr<DVWorkflowViewModel> MakeTestChooserWorkflow(const QString& arguments)
{
    auto manager = GetAgentManager();
    auto agent = manager ? manager->GetLocalAgent() : nullptr;
    auto profiles = agent ? agent->GetProfileManager() : nullptr;
    if (!profiles)
        return nullptr;
    std::vector<ProfilePtr> chosen;
    // Blank parts and uids the manager does not know are dropped. With none left the workflow
    // still opens, over a chooser without stores.
    for (const QString& uid : arguments.split('\t', Qt::SkipEmptyParts)) {
        if (auto profile = profiles->GetProfile(uid.trimmed().toStdString()))
            chosen.push_back(profile);
    }
    auto workflow = MakeViewModel<DVWorkflowViewModel>();
    workflow->SetTitle("Test Chooser");
    auto progress = MakeViewModel<ProgressViewModel>(false);
    progress->SetDetailText(u"Loading folders ...");
    workflow->PushView("qrc:/ProgressView.qml", progress);
    std::weak_ptr<DVWorkflowViewModel> weakWorkflow = workflow;
    // The trees load on a worker, as the workflows load them.
    DraveneCommon::RunDetached([chosen, weakWorkflow] {
        auto chooser = MakeViewModel<StoreContentViewModel>("Test Chooser", true);
        for (const auto& profile : chosen) {
            profile->OpenStores(nullptr, nullptr, ProfileOpenViewCache, false);
            chooser->AddProfileStores(profile, false);
        }
        // The action is handed to the chooser itself, so a strong reference inside it would form a
        // cycle.
        std::weak_ptr<StoreContentViewModel> weakChooser = chooser;
        chooser->SetAction("Record", [weakChooser, weakWorkflow, chosen] {
            auto model = weakChooser.lock();
            if (!model)
                return;
            std::printf("%s\n", ChoiceLine(model->TakeSelection()).c_str());
            // Standard output is usually block-buffered when it is a pipe; without the flush a
            // waiting reader would not see the line yet.
            std::fflush(stdout);
            for (const auto& profile : chosen)
                profile->CloseStores();
            if (auto window = weakWorkflow.lock())
                window->EndWorkflow(DVWorkflowViewModel::WorkflowResultStatus::Completed);
        });
        DraveneCommon::PostToGuiThread([chooser, weakWorkflow] {
            // Ticking comes after the worker has added every store and before the page is shown,
            // so the chooser appears with all its folders chosen.
            chooser->IterateFoldersRecursive([](StoreFolderInfo* entry) { entry->setSelected(true); });
            if (auto window = weakWorkflow.lock())
                window->ReplaceView("qrc:/StoreContentView.qml", chooser);
        });
    });
    return workflow;
}

}  // namespace VMRAppCommon

#endif
