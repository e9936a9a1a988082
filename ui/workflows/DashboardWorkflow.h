// The dashboard of the main window: the sidebar page with the dashboard page in it, whose model
// holds the activity lists. The sidebar's other entries and the statistics come with the
// dashboard views; until then the sidebar only remembers which entry was asked for.
#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

#include "ui/framework/DVBaseQMLModel.h"

class DashViewModel;
class DVWorkflowViewModel;

namespace VMRAppCommon {

class SidebarContentViewModel : public DVBaseQMLModel {
    Q_OBJECT
    Q_PROPERTY(QObject* dashViewModel READ GetDashViewModel CONSTANT)
    Q_PROPERTY(QString selectedEntry READ GetSelectedEntry NOTIFY selectionChanged)
public:
    explicit SidebarContentViewModel(std::shared_ptr<DashViewModel> dash);
    QObject* GetDashViewModel() const;
    QString GetSelectedEntry() const { return selectedEntry_; }

public Q_SLOTS:
    void handleSelection(const QString& title);

Q_SIGNALS:
    void selectionChanged();

private:
    std::shared_ptr<DashViewModel> dash_;
    QString selectedEntry_;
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

private:
    std::shared_ptr<DashViewModel> dash_;
    std::shared_ptr<SidebarContentViewModel> sidebar_;
    std::atomic<int> refreshes_ {0};
};

}  // namespace VMRAppCommon
