#include "ui/dashboard/ProfileDataOpening.h"

#include <mutex>

#include "core/threads/ThreadHelpers.h"
#include "profiles/engine/IVMRProfile.h"
#include "profiles/engine/VMRProfileBase.h"
#include "stores/archive/ArchiveCollectionStore.h"
#include "ui/finder/DatabaseFinderViewModel.h"
#include "ui/workflows/ProgressViewModel.h"

namespace VMRAppCommon {

namespace {

constexpr int kOpeningStoreRole = 1;

// The stores one opening opened: closed once, by the first Close or when the last holder goes.
class OpenedStores {
public:
    explicit OpenedStores(std::shared_ptr<IVMRProfile> profile) : profile_(std::move(profile)) {}
    ~OpenedStores() { Close(); }
    OpenedStores(const OpenedStores&) = delete;
    OpenedStores& operator=(const OpenedStores&) = delete;

    void Close()
    {
        std::call_once(closed_, [this] {
            // Closing waits for the stores' own work: never on the GUI thread.
            DraveneCommon::RunDetached([profile = profile_] { profile->CloseStores(); });
        });
    }

private:
    std::shared_ptr<IVMRProfile> profile_;
    std::once_flag closed_;
};

// What the finder's Back and the opening worker share. The finder holds it through its back
// handler, so the stores it holds close when the finder goes.
struct OpeningState {
    std::mutex lock;
    std::shared_ptr<OpenedStores> stores;
    bool closed = false;
};

// An opened archive is scanned for archive files added since, and its view rebuilt only when it
// found some; while it re-indexes anyway it is opened for viewing only.
void ScanOpenedArchive(const std::shared_ptr<IVMRProfile>& profile, const std::shared_ptr<ProgressViewModel>& progress)
{
    progress->SetDetailText(u"Scanning for new items in vlm ...");
    bool added = false;
    for (const auto& store : profile->GetStores(kOpeningStoreRole)) {
        auto collection = std::dynamic_pointer_cast<DraveneMIMEEngineCommon::ArchiveCollectionStore>(store);
        if (collection && collection->ScanNewItems(progress, false))
            added = true;
    }
    if (!added)
        return;
    progress->SetDetailText(u"Preparing view by indexing new items ...");
    if (auto base = std::dynamic_pointer_cast<VMRProfileBase>(profile))
        base->ReIndex(false);
}

}  // namespace

std::shared_ptr<DatabaseFinderViewModel> OpenProfileData(const std::shared_ptr<IVMRProfile>& profile, ShowFinder show,
                                                         std::function<void()> back)
{
    auto finder = MakeViewModel<DatabaseFinderViewModel>(false);
    auto state = std::make_shared<OpeningState>();
    std::weak_ptr<DatabaseFinderViewModel> weakFinder = finder;
    finder->SetBackHandler([weakFinder, state, back] {
        if (auto shown = weakFinder.lock())
            shown->stopSearch();
        std::shared_ptr<OpenedStores> opened;
        {
            std::lock_guard<std::mutex> hold(state->lock);
            state->closed = true;
            opened = std::move(state->stores);
        }
        if (opened)
            opened->Close();
        if (back)
            back();
    });
    auto progress = MakeViewModel<ProgressViewModel>(true);
    progress->SetDetailText(u"Opening profile data, please wait ...");
    DraveneCommon::RunDetached([profile, progress, weakFinder, state] {
        const bool scan = profile->GetProfileType() == ProfileKindArchive && profile->GetStatus() != ProfileReindexing;
        if (profile->OpenStores(progress, progress, scan ? ProfileOpenAllButSource : ProfileOpenViewCache, false) != 0)
            return;
        // From here on the opening is closed exactly once, on every path.
        auto opened = std::make_shared<OpenedStores>(profile);
        if (scan)
            ScanOpenedArchive(profile, progress);
        auto shown = weakFinder.lock();
        if (!shown)
            return;
        {
            std::lock_guard<std::mutex> hold(state->lock);
            if (state->closed)
                return;
            state->stores = opened;
        }
        shown->AddProfileStores(profile, false);
    });
    if (show)
        show(finder);
    return finder;
}

}  // namespace VMRAppCommon
