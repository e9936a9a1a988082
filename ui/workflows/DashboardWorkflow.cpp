#include "ui/workflows/DashboardWorkflow.h"

#include "ui/framework/DashViewModel.h"
#include "ui/workflows/DVWorkflowViewModel.h"

namespace VMRAppCommon {

SidebarContentViewModel::SidebarContentViewModel(std::shared_ptr<DashViewModel> dash) : dash_(std::move(dash))
{
    MoveToGuiThread();
}

QObject* SidebarContentViewModel::GetDashViewModel() const
{
    return dash_.get();
}

void SidebarContentViewModel::handleSelection(const QString& title)
{
    if (title == selectedEntry_)
        return;
    selectedEntry_ = title;
    Q_EMIT selectionChanged();
}

DashboardWorkflow::DashboardWorkflow()
    : dash_(MakeViewModel<DashViewModel>()), sidebar_(MakeViewModel<SidebarContentViewModel>(dash_))
{
}

DashboardWorkflow::~DashboardWorkflow() = default;

void DashboardWorkflow::Show(const std::shared_ptr<DVWorkflowViewModel>& workflow)
{
    if (workflow)
        workflow->PushView(kSidebarView, sidebar_);
}

void DashboardWorkflow::Refresh()
{
    ++refreshes_;
}

}  // namespace VMRAppCommon
