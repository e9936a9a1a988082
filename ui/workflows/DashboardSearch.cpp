// "Search" of the sidebar: every profile's backup loaded into one data finder on a worker, behind
// a progress page. Every profile whose stores opened is closed exactly once, whichever way the
// window goes: back from the finder, the window ended or dropped while loading, a cancelled
// loading, or a profile that gave the finder nothing to show.
#include "ui/workflows/DashboardWorkflow.h"

#include <mutex>
#include <vector>

#include "agents/IVMRAgentManager.h"
#include "core/threads/ThreadHelpers.h"
#include "profiles/engine/IVMRProfile.h"
#include "profiles/managers/IVMRAgent.h"
#include "profiles/managers/IVMRProfileManager.h"
#include "ui/finder/DatabaseFinderViewModel.h"
#include "ui/workflows/DVWorkflowViewModel.h"
#include "ui/workflows/ProgressViewModel.h"

namespace VMRAppCommon {

namespace {

using Status = DVWorkflowViewModel::WorkflowResultStatus;
using CloseStores = std::function<void(const ProfilePtr&)>;

// The profiles one search window opened and has not closed yet.
class OpenedProfiles {
public:
    explicit OpenedProfiles(CloseStores close) : close_(std::move(close)) {}
    ~OpenedProfiles() { CloseAll(Take(true)); }
    OpenedProfiles(const OpenedProfiles&) = delete;
    OpenedProfiles& operator=(const OpenedProfiles&) = delete;

    // False when the window has already gone: the profile is closed at once instead.
    bool Keep(const ProfilePtr& profile)
    {
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (!ended_) {
                opened_.push_back(profile);
                return true;
            }
        }
        close_(profile);
        return false;
    }
    std::vector<ProfilePtr> Snapshot()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return opened_;
    }
    bool Ended()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return ended_;
    }
    // Everything kept so far, each handed out once; with `end`, later openings close at once.
    std::vector<ProfilePtr> Take(bool end)
    {
        std::lock_guard<std::mutex> hold(lock_);
        ended_ = ended_ || end;
        return std::move(opened_);
    }
    // Closing waits for the stores' own work: never on the GUI thread.
    void CloseAll(std::vector<ProfilePtr> profiles, std::shared_ptr<DatabaseFinderViewModel> finder = nullptr)
    {
        if (profiles.empty() && !finder)
            return;
        DraveneCommon::RunDetached([close = close_, profiles = std::move(profiles), finder = std::move(finder)] {
            if (finder)
                finder->stopSearch();
            for (const auto& profile : profiles)
                close(profile);
        });
    }

private:
    CloseStores close_;
    std::mutex lock_;
    std::vector<ProfilePtr> opened_;
    bool ended_ = false;
};

}  // namespace

void DashboardWorkflow::StartSearch()
{
    auto host = Host();
    if (!host)
        return;
    auto open = openProfileStores;
    if (!open)
        open = [](const ProfilePtr& profile, const std::shared_ptr<ProgressViewModel>& progress) {
            return profile->OpenStores(progress, progress, ProfileOpenViewCache, false);
        };
    CloseStores close = closeProfileStores;
    if (!close)
        close = [](const ProfilePtr& profile) { profile->CloseStores(); };
    auto opened = std::make_shared<OpenedProfiles>(std::move(close));

    auto window = MakeViewModel<DVWorkflowViewModel>();
    auto progress = MakeViewModel<ProgressViewModel>(true);
    progress->SetDetailText(u"Loading data from profiles, please wait ...");
    auto frame = MakeViewModel<DVWorkflowViewModel>();
    frame->SetTitle("Loading profile");
    frame->PushView("qrc:/ProgressView.qml", progress);
    window->PushView(DVWorkflowViewModel::kDecorativeView, frame);
    // However the window ends, nothing it opened stays open.
    window->OnWorkflowEnded([opened](Status) { opened->CloseAll(opened->Take(true)); });
    host->PushWorkflow(window, false, true);

    std::weak_ptr<DVWorkflowViewModel> weakWindow = window;
    DraveneCommon::RunDetached([weakWindow, progress, opened, open] {
        auto gone = [&weakWindow, &opened] { return weakWindow.expired() || opened->Ended(); };
        auto agents = GetAgentManager();
        auto agent = agents ? agents->GetLocalAgent() : nullptr;
        auto manager = agent ? agent->GetProfileManager() : nullptr;
        const ProfileList profiles = manager ? manager->GetProfiles([](ProfilePtr) { return true; }) : ProfileList {};
        for (const auto& profile : profiles) {
            if (gone())
                break;
            if (!profile)
                continue;
            progress->SetDetailText(u"Loading profile - " + profile->GetProfileName() + u", please wait ...");
            // A cancelled loading leaves the remaining profiles out.
            if (progress->IsCancelled() || open(profile, progress) != 0)
                continue;
            opened->Keep(profile);
        }
        auto shown = weakWindow.lock();
        if (!shown || opened->Ended()) {
            opened->CloseAll(opened->Take(true));
            return;
        }
        auto finder = MakeViewModel<DatabaseFinderViewModel>(true);
        for (const auto& profile : opened->Snapshot())
            finder->AddProfileStores(profile, false);
        std::weak_ptr<DatabaseFinderViewModel> weakFinder = finder;
        // The finder holds the openings through its back handler: they close when it goes too.
        finder->SetBackHandler([weakWindow, weakFinder, opened] {
            // Ending the window drops the finder and with it this handler: nothing of it is read
            // after that.
            auto held = opened;
            auto shownFinder = weakFinder.lock();
            auto profiles = held->Take(true);
            if (auto window = weakWindow.lock())
                window->EndWorkflow(Status::Completed);
            held->CloseAll(std::move(profiles), std::move(shownFinder));
        });
        shown->ReplaceView("qrc:/DatabaseFinderView.qml", finder);
    });
}

}  // namespace VMRAppCommon
