#include "ui/workflows/DashboardWorkflow.h"

#include "ui/framework/DashViewModel.h"
#include "ui/workflows/DVWorkflowViewModel.h"

#include <mutex>

namespace VMRAppCommon {

namespace {

std::mutex gSidebarEntriesLock;

std::map<std::string, SidebarEntry>& SidebarEntries()
{
    static std::map<std::string, SidebarEntry> entries;
    return entries;
}

SidebarEntry FindSidebarEntry(const std::string& title)
{
    std::lock_guard<std::mutex> hold(gSidebarEntriesLock);
    auto found = SidebarEntries().find(title);
    return found != SidebarEntries().end() ? found->second : SidebarEntry {};
}

}  // namespace

void RegisterSidebarEntry(SidebarEntry entry)
{
    std::lock_guard<std::mutex> hold(gSidebarEntriesLock);
    const std::string title = entry.title;
    SidebarEntries()[title] = std::move(entry);
}

void UnregisterSidebarEntry(const std::string& title)
{
    std::lock_guard<std::mutex> hold(gSidebarEntriesLock);
    SidebarEntries().erase(title);
}

SidebarContentViewModel::SidebarContentViewModel(std::shared_ptr<DashViewModel> dash) : dash_(std::move(dash))
{
    MoveToGuiThread();
}

QObject* SidebarContentViewModel::GetDashViewModel() const
{
    return dash_.get();
}

void SidebarContentViewModel::setContentView(const QString& view)
{
    if (view == contentView_)
        return;
    contentView_ = view;
    Q_EMIT contentViewChanged();
}

void SidebarContentViewModel::SetContent(const std::string& view, std::shared_ptr<QObject> model)
{
    OnModelThread([this, view, model = std::move(model)]() mutable {
        contentView_ = QmlText(view);
        contentViewModel_ = std::move(model);
        Q_EMIT contentViewChanged();
    });
}

void SidebarContentViewModel::handleSelection(const QString& title)
{
    // Without a handler every title is taken as it comes.
    if (selectionHandler_ && !selectionHandler_(Utf8Text(title)))
        return;
    if (title == selectedEntry_)
        return;
    selectedEntry_ = title;
    Q_EMIT selectionChanged();
}

struct DashboardWorkflow::SidebarState {
    std::mutex lock;
    std::weak_ptr<SidebarContentViewModel> sidebar;
    std::weak_ptr<DVWorkflowViewModel> main;
    std::map<std::string, std::pair<std::string, std::shared_ptr<QObject>>> pages;

    bool Select(const std::string& title)
    {
        const SidebarEntry entry = FindSidebarEntry(title);
        std::unique_lock<std::mutex> hold(lock);
        auto shown = sidebar.lock();
        if (entry.pushWorkflow) {
            auto window = main.lock();
            hold.unlock();
            if (window)
                entry.pushWorkflow(window);
            return false;
        }
        if (!shown)
            return false;
        if (!entry.makePage) {
            hold.unlock();
            shown->SetContent("", nullptr);
            return true;
        }
        auto made = pages.find(title);
        if (made == pages.end()) {
            hold.unlock();
            auto page = entry.makePage();
            hold.lock();
            made = pages.emplace(title, std::move(page)).first;
        }
        const auto page = made->second;
        hold.unlock();
        shown->SetContent(page.first, page.second);
        return true;
    }
};

DashboardWorkflow::DashboardWorkflow()
    : dash_(MakeViewModel<DashViewModel>()),
      sidebar_(MakeViewModel<SidebarContentViewModel>(dash_)),
      sidebarState_(std::make_shared<SidebarState>())
{
    sidebarState_->sidebar = sidebar_;
    sidebar_->SetSelectionHandler([state = sidebarState_](const std::string& title) { return state->Select(title); });
}

bool DashboardWorkflow::HandleSidebarSelection(const std::string& title)
{
    return sidebarState_->Select(title);
}

DashboardWorkflow::~DashboardWorkflow() = default;

void DashboardWorkflow::Show(const std::shared_ptr<DVWorkflowViewModel>& workflow)
{
    if (!workflow)
        return;
    {
        std::lock_guard<std::mutex> hold(sidebarState_->lock);
        sidebarState_->main = workflow;
    }
    workflow->PushView(kSidebarView, sidebar_);
}

void DashboardWorkflow::Refresh()
{
    ++refreshes_;
}

}  // namespace VMRAppCommon
