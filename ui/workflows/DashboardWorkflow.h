// The dashboard of the main window: the sidebar page with its entries and content area, the
// dashboard page's statistics and seven-day backup chart, and what each sidebar entry does.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class DashViewModel;
class DVWorkflowViewModel;
class PreferencesViewModel;
class ProgressViewModel;
class SidebarContentViewModel;

namespace VMRAppCommon {

class IVMRProfile;
class ProfilesListViewModel;
class StorageSpacesViewModel;

// The address "Help" opens: a build setting, empty by default (then "Help" is not shown).
std::string GetHelpAddress();
void SetHelpAddress(std::string address);

class DashboardWorkflow {
public:
    static constexpr const char* kSidebarView = "qrc:/SidebarContentView.qml";
    static constexpr const char* kDashView = "qrc:/DashView.qml";

    // Builds the sidebar and the dashboard page, refreshes them and selects "Dashboard".
    DashboardWorkflow();
    ~DashboardWorkflow();
    DashboardWorkflow(const DashboardWorkflow&) = delete;
    DashboardWorkflow& operator=(const DashboardWorkflow&) = delete;

    // Pushes the sidebar page on the main window's workflow model, which the entries' workflows
    // are pushed on too.
    void Show(const std::shared_ptr<DVWorkflowViewModel>& host);
    std::shared_ptr<DashViewModel> GetDashViewModel() const { return dash_; }
    std::shared_ptr<SidebarContentViewModel> GetSidebarViewModel() const { return sidebar_; }

    // Any thread: the statistics, the chart of the last seven days and whether "Search" shows.
    void RefreshDashboard();
    // GUI thread: true when the content area now shows the entry's page; false when the entry
    // started something else (or is not an entry), and the selection stays.
    bool HandleSidebarSelection(const std::string& title);

    // How the search window opens and closes a profile's stores: the engine's own unless
    // replaced. Every opening that answered 0 is closed exactly once.
    std::function<int(const std::shared_ptr<IVMRProfile>&, const std::shared_ptr<ProgressViewModel>&)> openProfileStores;
    std::function<void(const std::shared_ptr<IVMRProfile>&)> closeProfileStores;

private:
    // Lets the sidebar, which a view may keep beyond this object, reach it while it exists.
    struct Anchor {
        std::recursive_mutex lock;
        DashboardWorkflow* workflow = nullptr;
    };

    void SelectDashboard() const;
    std::function<void()> DashboardSelector() const;
    void ShowStorageSpaces();
    void ShowProfileList();
    void ShowPreferences();
    void PushNewSpace();
    void StartSearch();
    template <class Workflow>
    void PushDecorated();
    std::shared_ptr<DVWorkflowViewModel> Host() const;
    // The local midnights of the chart's seven days up to `now`, oldest first.
    std::vector<int64_t> ChartDays(int64_t now);

    std::shared_ptr<SidebarContentViewModel> sidebar_;
    std::shared_ptr<DashViewModel> dash_;
    std::shared_ptr<StorageSpacesViewModel> spaces_;
    std::shared_ptr<ProfilesListViewModel> profiles_;
    std::shared_ptr<PreferencesViewModel> preferences_;
    std::shared_ptr<Anchor> anchor_;
    mutable std::mutex hostLock_;
    std::weak_ptr<DVWorkflowViewModel> host_;
    // What the last refresh handed to the views.
    struct Shown {
        bool valid = false;
        uint64_t total = 0;
        uint64_t profiles = 0;
        uint64_t usbCopies = 0;
        std::vector<int64_t> days;
        std::vector<int64_t> sums;
        bool search = false;
        bool help = false;
    };
    std::mutex shownLock_;
    Shown shown_;
    std::mutex chartDaysLock_;
    std::vector<int64_t> chartDays_;
    int64_t chartDaysEnd_ = 0;
};

}  // namespace VMRAppCommon
