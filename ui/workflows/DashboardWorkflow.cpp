/*
 * Answers clicks in the main window's sidebar: an entry either puts its page in the content area
 * or starts something beside it, such as another workflow on the host. A click goes from the
 * sidebar model through the handler set in the constructor to HandleSidebarSelection, whose answer
 * tells whether the content changed. RefreshDashboard gathers counts from the profiles and hands
 * over only the parts that differ from the previous refresh. Separate locks guard the host, the
 * last shown values, the cached days and the help address, while the anchor's lock keeps callbacks
 * off a destroyed workflow.
 */
#include "ui/workflows/DashboardWorkflow.h"

#include <QDesktopServices>
#include <QUrl>

#include <algorithm>
#include <vector>

#include "agents/IVMRAgentManager.h"
#include "agents/usb/AutoSnapshotUSBManager.h"
#include "core/time/ZoneArithmetic.h"
#include "core/timer/TimerScheduler.h"
#include "profiles/engine/IVMRProfile.h"
#include "profiles/managers/IVMRAgent.h"
#include "profiles/managers/IVMRProfileManager.h"
#include "ui/dashboard/ProfilesListViewModel.h"
#include "ui/dashboard/SidebarContentViewModel.h"
#include "ui/framework/DashViewModel.h"
#include "ui/settings/PreferencesViewModel.h"
#include "ui/settings/StorageSpacesViewModel.h"
#include "ui/workflows/AddSpaceWorkflow.h"
#include "ui/workflows/ConvertDataWorkflow.h"
#include "ui/workflows/DVWorkflowViewModel.h"
#include "ui/workflows/ImportDataWorkflow.h"
#include "ui/workflows/OpenArchiveWorkflow.h"

#ifndef VELMOOR_HELP_URL
#define VELMOOR_HELP_URL ""
#endif

namespace VMRAppCommon {

namespace {

constexpr int kChartDays = 7;

// Guards gHelpAddress, which a refresh may read on one thread while SetHelpAddress replaces it on
// another.
std::mutex gHelpLock;
std::string gHelpAddress = VELMOOR_HELP_URL;

// Titles double as keys: the entry list, the visibility calls and HandleSidebarSelection match by
// this text, so a title changed in one place only leaves its entry without an action.
const char* const kDashboardEntry = "Dashboard";
const char* const kSearchEntry = "Search";
const char* const kHelpEntry = "Help";

// The entries without an icon, and "Import" itself, have no branch in HandleSidebarSelection, so
// selecting them answers false; the two children of "Import" do its work.
std::vector<SidebarItemDescription> SidebarEntries()
{
    const std::string icons = "qrc:/Common/Resources/";
    return {
        {"General", "", {}},
        {kDashboardEntry, icons + "dashboard_white_40.png", {}},
        {"Storage Spaces", icons + "spaces_white_40.png", {}},
        {"My Backups", "", {}},
        {"My Backup Profiles", icons + "local_profiles_white_40.png", {}},
        {"Exclusive Tools", "", {}},
        {"Import",
         icons + "import_header_white_40.png",
         {{"Import Data", icons + "import_data_white_40.png", {}},
          {"Open Backup Archive", icons + "open_archive_white_40.png", {}}}},
        {kSearchEntry, icons + "search_data_white_40.png", {}},
        {"Convert", icons + "convert_data_white_40.png", {}},
        {"Preferences", icons + "preferences_white_40.png", {}},
        {kHelpEntry, icons + "help_40.png", {}},
    };
}

// Both agents of the program give access to every profile.
bool ListedProfile(std::shared_ptr<IVMRAgent>, std::shared_ptr<IVMRProfile>)
{
    return true;
}

}  // namespace

// Returns a copy, which stays usable after the lock is released and another thread has set a new
// address.
std::string GetHelpAddress()
{
    std::lock_guard<std::mutex> hold(gHelpLock);
    return gHelpAddress;
}

// Stores the address and no more: "Help" appears or disappears with the next RefreshDashboard,
// while a click on it reads the new address at once.
void SetHelpAddress(std::string address)
{
    std::lock_guard<std::mutex> hold(gHelpLock);
    gHelpAddress = std::move(address);
}

// The order matters: SelectDashboard leads to HandleSidebarSelection, which puts dash_ in the
// content area, so the anchor, the handler and dash_ must be in place before it.
DashboardWorkflow::DashboardWorkflow()
    : sidebar_(MakeViewModel<SidebarContentViewModel>(SidebarEntries())), anchor_(std::make_shared<Anchor>())
{
    anchor_->workflow = this;
    // Captures the anchor rather than this, because the sidebar may outlive the workflow. The lock
    // is held for the whole call, so destruction waits for it; being recursive, it lets a callback
    // enter again on the same thread.
    sidebar_->SetSelectionHandler([anchor = anchor_](std::string title) {
        std::lock_guard<std::recursive_mutex> hold(anchor->lock);
        return anchor->workflow != nullptr && anchor->workflow->HandleSidebarSelection(title);
    });
    dash_ = MakeViewModel<DashViewModel>();
    RefreshDashboard();
    SelectDashboard();
}

// Waits for a callback running on another thread, then clears the pointer before the members go.
// Later callbacks find null and do nothing.
DashboardWorkflow::~DashboardWorkflow()
{
    std::lock_guard<std::recursive_mutex> hold(anchor_->lock);
    anchor_->workflow = nullptr;
}

void DashboardWorkflow::Show(const std::shared_ptr<DVWorkflowViewModel>& host)
{
    if (!host)
        return;
    {
        std::lock_guard<std::mutex> hold(hostLock_);
        host_ = host;
    }
    // Called after hostLock_ is released: that mutex is not recursive, so anything in here that
    // came back to Host() would otherwise block for ever.
    host->PushView(kSidebarView, sidebar_);
}

// Null before Show and once the window's model is gone; callers then skip their push. The weak
// pointer keeps this object from prolonging the model's life.
std::shared_ptr<DVWorkflowViewModel> DashboardWorkflow::Host() const
{
    std::lock_guard<std::mutex> hold(hostLock_);
    return host_.lock();
}

// Queued: the back button's page is replaced, and must not be destroyed inside its own click.
std::function<void()> DashboardWorkflow::DashboardSelector() const
{
    // Pages keep this function as their back handler, so it holds the sidebar weakly and does
    // nothing once the sidebar is gone.
    return [weak = std::weak_ptr<SidebarContentViewModel>(sidebar_)] {
        if (auto sidebar = weak.lock())
            QMetaObject::invokeMethod(sidebar.get(), "handleSelection", Qt::QueuedConnection,
                                      Q_ARG(QString, QString::fromUtf8(kDashboardEntry)));
    };
}

void DashboardWorkflow::SelectDashboard() const
{
    // Unlike DashboardSelector, this runs at once when called on the sidebar's own thread and is
    // queued only from another one.
    QMetaObject::invokeMethod(sidebar_.get(), "handleSelection", Qt::AutoConnection,
                              Q_ARG(QString, QString::fromUtf8(kDashboardEntry)));
}

std::vector<int64_t> DashboardWorkflow::ChartDays(int64_t now)
{
    // The same seven days until the next midnight: working them out takes a calendar of the
    // zone, which costs more than the rest of a refresh.
    std::lock_guard<std::mutex> hold(chartDaysLock_);
    // Recomputes on first use, when the clock was set back before the newest day, and from the
    // next midnight on. With the newest day starting at 1000 and the next at 1100, 1099 keeps the
    // cache, while 999 and 1100 renew it.
    if (chartDays_.empty() || now < chartDays_.back() || now >= chartDaysEnd_) {
        chartDays_ = Utilities::LastDayStarts(now, kChartDays, nullptr);
        // Asked of the zone arithmetic rather than added as 24 hours, since a local day can be
        // shorter or longer when the clocks change.
        chartDaysEnd_ = chartDays_.empty() ? 0 : Utilities::NextDayStart(chartDays_.back(), nullptr);
    }
    return chartDays_;
}

// Collects into locals, swaps them with shown_ under its lock, then calls the view models with the
// lock released. If the agent manager, the agent or its profile manager is missing, the profile
// figures stay 0 and "Search" is hidden.
void DashboardWorkflow::RefreshDashboard()
{
    uint64_t profileCount = 0;
    uint64_t total = 0;
    // The days as the engine keys them: each day's own local midnight. Only counts under exactly
    // one of these keys are summed; a profile keeps far older days too.
    const std::vector<int64_t> days = ChartDays(DraveneMIMEEngineCommon::TimerNow());
    // Runs parallel to days: sums[i] is the count for days[i], added up over the profiles.
    std::vector<int64_t> sums(days.size(), 0);
    auto agents = GetAgentManager();
    auto agent = agents ? agents->GetLocalAgent() : nullptr;
    auto manager = agent ? agent->GetProfileManager() : nullptr;
    if (manager) {
        profileCount = manager->GetProfileCount();
        for (const auto& profile : manager->GetProfiles([](ProfilePtr) { return true; })) {
            if (!profile)
                continue;
            total += profile->GetTotalAssetCount();
            // The engine keeps a profile's days oldest first (it appends today's and rebuilds them
            // in order), a year or more of them: from the newest back, the first day before the
            // chart ends the chart's days, and the rest need not be looked at.
            const std::vector<AssetCountDay> records = profile->GetAssetCountDays();
            // With days 100, 110 up to 160 and records 90, 120, 125, 170, the walk skips 170 as
            // too new, finds no key for 125, adds 120's count to sums[2] and stops at 90.
            for (auto record = records.rbegin(); record != records.rend(); ++record) {
                const auto day = static_cast<int64_t>(record->day);
                if (day < days.front())
                    break;
                if (day > days.back())
                    continue;
                const auto found = std::find(days.begin(), days.end(), day);
                if (found != days.end())
                    sums[static_cast<size_t>(found - days.begin())] += record->count;
            }
        }
    }
    uint64_t usbCopies = 0;
    if (auto usb = GetAutoSnapshotUSBManager())
        usbCopies = usb->GetSnapshotAgents().size();

    const bool searchShown = profileCount > 0;
    // With no address to open, "Help" would do nothing.
    const bool helpShown = !GetHelpAddress().empty();
    // Most engine notifications change none of it: what stayed the same is not handed over
    // again, so that a busy backup does not rebuild the chart and the cards on every step.
    Shown before;
    const Shown now {true, total, profileCount, usbCopies, days, sums, searchShown, helpShown};
    {
        std::lock_guard<std::mutex> hold(shownLock_);
        before = std::move(shown_);
        shown_ = now;
    }
    // The first refresh finds valid false in the default Shown and so hands over everything, zeros
    // included.
    if (!before.valid || before.total != total || before.profiles != profileCount || before.usbCopies != usbCopies)
        dash_->SetStats({
            {"qrc:/Common/Resources/addon_profiles_64.png", total, "Backed Up", "Total Items"},
            {"qrc:/Common/Resources/local_profiles_64.png", profileCount, "Total", "My Backup Profiles"},
            {"qrc:/Common/Resources/usb_auto_copy_64.png", usbCopies, "Active", "USB Auto Copy"},
        });
    if (!before.valid || before.search != searchShown)
        sidebar_->SetSidebarItemVisibile(QString::fromUtf8(kSearchEntry), searchShown);
    if (!before.valid || before.help != helpShown)
        sidebar_->SetSidebarItemVisibile(QString::fromUtf8(kHelpEntry), helpShown);
    // The days are compared too: after midnight the sums may be equal, all zero for instance,
    // while the chart must still move on by a day.
    if (!before.valid || before.days != days || before.sums != sums) {
        std::vector<DashChartPoint> chart;
        chart.reserve(days.size());
        for (size_t at = 0; at < days.size(); ++at)
            chart.push_back({days[at], sums[at]});
        dash_->SetChartData(std::move(chart));
    }
}

// Makes a new workflow for each call, and none when the host is gone.
template <class Workflow>
void DashboardWorkflow::PushDecorated()
{
    if (auto host = Host())
        host->PushWorkflow(Workflow::Make(), true);
}

// The result drives the sidebar's selection: true only where a branch has set the content, false
// for pushed workflows, "Help", the search and unknown titles.
bool DashboardWorkflow::HandleSidebarSelection(const std::string& title)
{
    if (title == kDashboardEntry) {
        sidebar_->SetContent(kDashView, dash_);
        return true;
    }
    if (title == kHelpEntry) {
        // Read afresh, as the address may have been emptied since the last refresh showed the
        // entry.
        const std::string address = GetHelpAddress();
        if (!address.empty())
            QDesktopServices::openUrl(QUrl(QString::fromStdString(address)));
        return false;
    }
    if (title == "Storage Spaces") {
        ShowStorageSpaces();
        return true;
    }
    if (title == "My Backup Profiles") {
        ShowProfileList();
        return true;
    }
    if (title == "Import Data") {
        PushDecorated<ImportDataWorkflow>();
        return false;
    }
    if (title == "Open Backup Archive") {
        PushDecorated<OpenArchiveWorkflow>();
        return false;
    }
    if (title == kSearchEntry) {
        StartSearch();
        return false;
    }
    if (title == "Preferences") {
        ShowPreferences();
        return true;
    }
    if (title == "Convert") {
        PushDecorated<ConvertDataWorkflow>();
        return false;
    }
    return false;
}

void DashboardWorkflow::ShowStorageSpaces()
{
    // Built on the first visit and reused, so the handlers are set once. The page may outlive this
    // object, hence the anchor in newSpaceHandler.
    if (!spaces_) {
        spaces_ = MakeViewModel<StorageSpacesViewModel>();
        spaces_->backHandler = DashboardSelector();
        spaces_->newSpaceHandler = [anchor = anchor_] {
            std::lock_guard<std::recursive_mutex> hold(anchor->lock);
            if (anchor->workflow)
                anchor->workflow->PushNewSpace();
        };
    }
    sidebar_->SetContent(StorageSpacesViewModel::kView, spaces_);
}

void DashboardWorkflow::PushNewSpace()
{
    auto host = Host();
    if (!host)
        return;
    auto workflow = AddSpaceWorkflow::Create();
    std::weak_ptr<StorageSpacesViewModel> weak = spaces_;
    // Registered before the push, so that even an immediate end is noticed. Only a completed
    // workflow refreshes the list, and the weak pointer lets the page go in the meantime.
    workflow->GetWorkflowViewModel()->OnWorkflowEnded([weak](DVWorkflowViewModel::WorkflowResultStatus status) {
        if (status != DVWorkflowViewModel::WorkflowResultStatus::Completed)
            return;
        if (auto spaces = weak.lock())
            spaces->RefreshSpaces();
    });
    host->PushWorkflow(workflow, true);
}

void DashboardWorkflow::ShowProfileList()
{
    if (!profiles_) {
        profiles_ = MakeViewModel<ProfilesListViewModel>(&ListedProfile);
        profiles_->SetBackHandler(DashboardSelector());
    } else {
        // A later visit reloads the existing model, so that the list follows profiles added or
        // removed since.
        profiles_->LoadProfiles(&ListedProfile);
    }
    sidebar_->SetContent("qrc:/LocalProfilesView.qml", profiles_);
}

void DashboardWorkflow::ShowPreferences()
{
    if (!preferences_) {
        preferences_ = MakeViewModel<PreferencesViewModel>();
        preferences_->backHandler = DashboardSelector();
    }
    sidebar_->SetContent(PreferencesViewModel::kView, preferences_);
}

}  // namespace VMRAppCommon
