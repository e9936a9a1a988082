// The dashboard page's model: the activity items filed by type into three sorted lists
// ("Notifications": information and action items; "Tasks"; "Activities": progress items) and the
// statistics cards and the seven-day backup chart the dashboard workflow hands over.
#pragma once

#include <QDateTime>
#include <QObject>

#include <array>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "ui/framework/DVBaseQMLModel.h"
#include "ui/framework/DashBackupInfo.h"

class DVUINotificationItem;
class ItemObjectList;

class DashViewModel : public DVBaseQMLModel {
    Q_OBJECT
    Q_PROPERTY(QObject* notificationList READ GetNotificationList CONSTANT)
    Q_PROPERTY(QObject* taskList READ GetTaskList CONSTANT)
    Q_PROPERTY(QObject* activityList READ GetActivityList CONSTANT)
    Q_PROPERTY(QObject* statsInfoList READ GetStatsInfoList CONSTANT)
public:
    DashViewModel();
    ~DashViewModel() override;

    // Both called from one thread at a time (the activity centre's notification thread); the lists
    // post their changes to their own thread themselves.
    // Inserted at its sorted place on the list's thread; an item of an unknown type is ignored.
    void AddNotification(const std::shared_ptr<DVUINotificationItem>& item);
    // Removes this very object from the list it was filed in; an item not filed changes nothing.
    void RemoveNotification(const std::shared_ptr<DVUINotificationItem>& item);

    QObject* GetNotificationList() const;
    QObject* GetTaskList() const;
    QObject* GetActivityList() const;
    QObject* GetStatsInfoList() const;
    ItemObjectList* GetStatsInfoItems() const { return statsInfoList_; }

    // Any thread: the cards are rebuilt on the GUI thread, one per record in order.
    void SetStats(const std::vector<DashStatInfo>& stats);
    // Any thread: the series is replaced on the GUI thread and announced there, so that a view
    // rebuilding its chart reads one series from its count to its last point.
    void SetChartData(std::vector<DashChartPoint> points);

    Q_INVOKABLE int getChartValueCount() const;
    // 0 and an invalid time outside the series.
    Q_INVOKABLE qint64 getBackupCountAtIndex(int index) const;
    Q_INVOKABLE QDateTime getTimeAtIndex(int index) const;

Q_SIGNALS:
    void backupChartStatsChanged();

private:
    // The three item lists in this order.
    enum ItemListIndex { NotificationListIndex = 0, TaskListIndex = 1, ActivityListIndex = 2, ItemListCount = 3 };
    static int ListIndexFor(const DVUINotificationItem& item);
    ItemObjectList* ItemList(int index) const;

    ItemObjectList* notificationList_ = nullptr;
    ItemObjectList* taskList_ = nullptr;
    ItemObjectList* activityList_ = nullptr;
    ItemObjectList* statsInfoList_ = nullptr;

    // How often each item was filed in each list and not yet removed, kept in call order by the
    // callers: an item stays in the list it was filed in when its type changes later (a progress
    // line given a text), and its removal then goes to that list alone instead of searching all
    // three. Touched only by the two calls above, so it needs no lock of its own.
    std::unordered_map<const QObject*, std::array<unsigned, ItemListCount>> filed_;

    // The cards in statsInfoList; GUI thread.
    std::vector<QObject*> statsCards_;
    // Written on the GUI thread; the lock serves readers on other threads.
    mutable std::mutex chartLock_;
    std::vector<DashChartPoint> chart_;
};
