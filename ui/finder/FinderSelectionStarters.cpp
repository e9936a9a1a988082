/*
 * Supplies the program's own callbacks for the finder's selection actions. Three of them look up
 * the main window's workflow model, do nothing when there is none, and otherwise push a newly made
 * workflow onto it; the fourth passes a purge request to a profile. The callbacks capture nothing,
 * so the model is found anew on each call and the set can be built before the main window exists.
 */
#include "ui/finder/FinderSelectionStarters.h"

#include <set>
#include <string>

#include "assets/AssetStore.h"
#include "core/log/GlobalLog.h"
#include "core/text/StringConversions.h"
#include "profiles/engine/VMRProfileBase.h"
#include "ui/workflows/ActivityShell.h"
#include "ui/workflows/AssetResolveWorkflow.h"
#include "ui/workflows/DVWorkflowViewModel.h"
#include "ui/workflows/RetrieveWorkflow.h"
#include "ui/workflows/SourceCleanupWorkflow.h"

namespace {

// Null while there is no shell, which is why each starter tests the result before it builds a
// workflow.
std::shared_ptr<DVWorkflowViewModel> MainWorkflowModel()
{
    auto shell = VMRAppCommon::GetActivityShell();
    return shell ? shell->GetWorkflowViewModel() : nullptr;
}

// The retrieve's entries are named after their stores (the name an export folder takes); two
// stores of one name keep apart by a number.
VMRAppCommon::RetrieveSelectionMap ToRetrieveSelection(const ProfileStoreFolders& folders)
{
    VMRAppCommon::RetrieveSelectionMap selection;
    for (const auto& [key, list] : folders) {
        const auto& [profileUid, store] = key;
        std::string name = store ? DraveneStringUtilities::UTF16ToUTF8(store->GetStoreName()) : std::string();
        // An entry without a store, or whose store has an empty name, goes under its profile's uid
        // instead.
        if (name.empty())
            name = profileUid;
        std::string unique = name;
        // Numbering starts at 2 because the first holder keeps the plain name: three stores called
        // "Archive" become "Archive", "Archive (2)" and "Archive (3)". Without this a later store
        // would overwrite the earlier entry in the map.
        for (int n = 2; selection.count(unique); ++n)
            unique = name + " (" + std::to_string(n) + ")";
        selection[unique] = {store, list};
    }
    return selection;
}

}  // namespace

FinderSelectionStarters DefaultFinderSelectionStarters()
{
    FinderSelectionStarters starters;
    starters.retrieve = [](ProfileStoreFolders folders, int64_t snapshotTime) {
        auto model = MainWorkflowModel();
        if (!model)
            return;
        auto workflow = VMRAppCommon::RetrieveWorkflow::Create(ToRetrieveSelection(folders), false, nullptr,
                                                               snapshotTime);
        model->PushWorkflow(workflow, true);
    };
    starters.sourceCleanup = [](ProfileStoreFolders folders) {
        auto model = MainWorkflowModel();
        if (!model)
            return;
        model->PushWorkflow(std::make_shared<VMRAppCommon::SourceCleanupWorkflow>(std::move(folders)), true);
    };
    starters.resolve = [](AssetResolveItems items) {
        auto model = MainWorkflowModel();
        if (!model)
            return;
        model->PushWorkflow(VMRAppCommon::AssetResolveWorkflow::Create(std::move(items)), true);
    };
    starters.schedulePurge = [](const std::shared_ptr<VMRAppCommon::IVMRProfile>& profile) {
        // The cast gives null for a null profile and for one not derived from VMRProfileBase; both
        // are passed over silently.
        if (auto base = std::dynamic_pointer_cast<VMRAppCommon::VMRProfileBase>(profile))
            base->SchedulePurge(false);
    };
    return starters;
}
