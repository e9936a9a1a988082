// The dashboard page's model: the activity items filed by type into three sorted lists
// ("Notifications": information and action items; "Tasks"; "Activities": progress items) and the
// statistics cards the dashboard workflow hands over.
#pragma once

#include <QObject>

#include <memory>

#include "ui/framework/DVBaseQMLModel.h"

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

    // Inserted at its sorted place on the list's thread; an item of an unknown type is ignored.
    void AddNotification(const std::shared_ptr<DVUINotificationItem>& item);
    // Removes this very object from the list of its type.
    void RemoveNotification(const std::shared_ptr<DVUINotificationItem>& item);

    QObject* GetNotificationList() const;
    QObject* GetTaskList() const;
    QObject* GetActivityList() const;
    QObject* GetStatsInfoList() const;

private:
    ItemObjectList* ListFor(const DVUINotificationItem& item) const;

    ItemObjectList* notificationList_ = nullptr;
    ItemObjectList* taskList_ = nullptr;
    ItemObjectList* activityList_ = nullptr;
    ItemObjectList* statsInfoList_ = nullptr;
};
