// The dashboard of the main window: the sidebar page with a content area, showing the dashboard
// page (whose model holds the activity lists) or the page of a sidebar entry. What an entry does
// comes from a table that the views register into; the entries' own list and the statistics come
// with the dashboard views.
#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "ui/framework/DVBaseQMLModel.h"

class DashViewModel;
class DVWorkflowViewModel;

namespace VMRAppCommon {

// What a sidebar entry does: make (once) the page of the content area, or push a workflow on the
// main window, leaving the selection where it was. Exactly one of the two is set.
struct SidebarEntry {
    std::string title;
    // The page's view URL and model.
    std::function<std::pair<std::string, std::shared_ptr<QObject>>()> makePage;
    std::function<void(const std::shared_ptr<DVWorkflowViewModel>& main)> pushWorkflow;
};
// The process's table of entries; a later registration of a title replaces the earlier one.
void RegisterSidebarEntry(SidebarEntry entry);
void UnregisterSidebarEntry(const std::string& title);

class SidebarContentViewModel : public DVBaseQMLModel {
    Q_OBJECT
    Q_PROPERTY(QObject* dashViewModel READ GetDashViewModel CONSTANT)
    Q_PROPERTY(QString selectedEntry READ GetSelectedEntry NOTIFY selectionChanged)
    Q_PROPERTY(QString contentView READ GetContentView WRITE setContentView NOTIFY contentViewChanged)
    Q_PROPERTY(QObject* contentViewModel READ GetContentViewModel NOTIFY contentViewChanged)
public:
    // Asked for every selection; true marks the entry as selected.
    using SelectionHandler = std::function<bool(const std::string& title)>;

    explicit SidebarContentViewModel(std::shared_ptr<DashViewModel> dash);
    QObject* GetDashViewModel() const;
    QString GetSelectedEntry() const { return selectedEntry_; }
    // An empty view shows the dashboard page.
    QString GetContentView() const { return contentView_; }
    QObject* GetContentViewModel() const { return contentViewModel_.get(); }
    void setContentView(const QString& view);
    void SetContent(const std::string& view, std::shared_ptr<QObject> model);
    void SetSelectionHandler(SelectionHandler handler) { selectionHandler_ = std::move(handler); }

public Q_SLOTS:
    void handleSelection(const QString& title);

Q_SIGNALS:
    void selectionChanged();
    void contentViewChanged();

private:
    std::shared_ptr<DashViewModel> dash_;
    QString selectedEntry_;
    QString contentView_;
    std::shared_ptr<QObject> contentViewModel_;
    SelectionHandler selectionHandler_;
};

class DashboardWorkflow : public std::enable_shared_from_this<DashboardWorkflow> {
public:
    static constexpr const char* kSidebarView = "qrc:/SidebarContentView.qml";

    DashboardWorkflow();
    ~DashboardWorkflow();

    // Pushes the sidebar page on the workflow view model.
    void Show(const std::shared_ptr<DVWorkflowViewModel>& workflow);
    // Re-reads the profiles for the statistics and the sidebar (they come with the dashboard
    // views); counted.
    void Refresh();
    int RefreshCount() const { return refreshes_.load(); }

    std::shared_ptr<DashViewModel> GetDashViewModel() const { return dash_; }
    std::shared_ptr<SidebarContentViewModel> GetSidebarViewModel() const { return sidebar_; }

    // GUI thread: a registered page (made once) in the content area, a registered workflow pushed
    // decorated on the main window (false: the selection stays), or the dashboard page for a title
    // nobody registered.
    bool HandleSidebarSelection(const std::string& title);

private:
    // Shared with the sidebar's selection handler, which may outlive this workflow.
    struct SidebarState;

    std::shared_ptr<DashViewModel> dash_;
    std::shared_ptr<SidebarContentViewModel> sidebar_;
    std::shared_ptr<SidebarState> sidebarState_;
    std::atomic<int> refreshes_ {0};
};

}  // namespace VMRAppCommon
