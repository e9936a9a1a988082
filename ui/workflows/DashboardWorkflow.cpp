#include "ui/workflows/DashboardWorkflow.h"

#include <QDesktopServices>
#include <QUrl>

#include <map>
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

std::mutex gHelpLock;
std::string gHelpAddress = VELMOOR_HELP_URL;

const char* const kDashboardEntry = "Dashboard";
const char* const kSearchEntry = "Search";
const char* const kHelpEntry = "Help";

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

std::string GetHelpAddress()
{
    std::lock_guard<std::mutex> hold(gHelpLock);
    return gHelpAddress;
}

void SetHelpAddress(std::string address)
{
    std::lock_guard<std::mutex> hold(gHelpLock);
    gHelpAddress = std::move(address);
}

DashboardWorkflow::DashboardWorkflow()
    : sidebar_(MakeViewModel<SidebarContentViewModel>(SidebarEntries())), anchor_(std::make_shared<Anchor>())
{
    anchor_->workflow = this;
    sidebar_->SetSelectionHandler([anchor = anchor_](std::string title) {
        std::lock_guard<std::recursive_mutex> hold(anchor->lock);
        return anchor->workflow != nullptr && anchor->workflow->HandleSidebarSelection(title);
    });
    dash_ = MakeViewModel<DashViewModel>();
    RefreshDashboard();
    SelectDashboard();
}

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
    host->PushView(kSidebarView, sidebar_);
}

std::shared_ptr<DVWorkflowViewModel> DashboardWorkflow::Host() const
{
    std::lock_guard<std::mutex> hold(hostLock_);
    return host_.lock();
}

// Queued: the back button's page is replaced, and must not be destroyed inside its own click.
std::function<void()> DashboardWorkflow::DashboardSelector() const
{
    return [weak = std::weak_ptr<SidebarContentViewModel>(sidebar_)] {
        if (auto sidebar = weak.lock())
            QMetaObject::invokeMethod(sidebar.get(), "handleSelection", Qt::QueuedConnection,
                                      Q_ARG(QString, QString::fromUtf8(kDashboardEntry)));
    };
}

void DashboardWorkflow::SelectDashboard() const
{
    QMetaObject::invokeMethod(sidebar_.get(), "handleSelection", Qt::AutoConnection,
                              Q_ARG(QString, QString::fromUtf8(kDashboardEntry)));
}

void DashboardWorkflow::RefreshDashboard()
{
    uint64_t profileCount = 0;
    uint64_t total = 0;
    std::map<int64_t, int64_t> perDay;
    auto agents = GetAgentManager();
    auto agent = agents ? agents->GetLocalAgent() : nullptr;
    auto manager = agent ? agent->GetProfileManager() : nullptr;
    if (manager) {
        profileCount = manager->GetProfileCount();
        for (const auto& profile : manager->GetProfiles([](ProfilePtr) { return true; })) {
            if (!profile)
                continue;
            total += profile->GetTotalAssetCount();
            for (const auto& day : profile->GetAssetCountDays())
                perDay[static_cast<int64_t>(day.day)] += day.count;
        }
    }
    uint64_t usbCopies = 0;
    if (auto usb = GetAutoSnapshotUSBManager())
        usbCopies = usb->GetSnapshotAgents().size();

    dash_->SetStats({
        {"qrc:/Common/Resources/addon_profiles_64.png", total, "Backed Up", "Total Items"},
        {"qrc:/Common/Resources/local_profiles_64.png", profileCount, "Total", "My Backup Profiles"},
        {"qrc:/Common/Resources/usb_auto_copy_64.png", usbCopies, "Active", "USB Auto Copy"},
    });

    // The days as the engine keys them: each day's own local midnight.
    std::vector<DashChartPoint> chart;
    chart.reserve(kChartDays);
    for (const int64_t dayStart : Utilities::LastDayStarts(DraveneMIMEEngineCommon::TimerNow(), kChartDays, nullptr)) {
        auto found = perDay.find(dayStart);
        chart.push_back({dayStart, found != perDay.end() ? found->second : 0});
    }
    sidebar_->SetSidebarItemVisibile(QString::fromUtf8(kSearchEntry), profileCount > 0);
    // With no address to open, "Help" would do nothing.
    sidebar_->SetSidebarItemVisibile(QString::fromUtf8(kHelpEntry), !GetHelpAddress().empty());
    dash_->SetChartData(std::move(chart));
}

template <class Workflow>
void DashboardWorkflow::PushDecorated()
{
    if (auto host = Host())
        host->PushWorkflow(Workflow::Make(), true);
}

bool DashboardWorkflow::HandleSidebarSelection(const std::string& title)
{
    if (title == kDashboardEntry) {
        sidebar_->SetContent(kDashView, dash_);
        return true;
    }
    if (title == kHelpEntry) {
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
