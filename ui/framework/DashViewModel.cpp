#include "ui/framework/DashViewModel.h"

#include "ui/framework/DVUINotificationItem.h"
#include "ui/framework/ItemObjectList.h"

DashViewModel::DashViewModel()
{
    notificationList_ = new ItemObjectList(this, &CompareNotificationItems);
    taskList_ = new ItemObjectList(this, &CompareNotificationItems);
    activityList_ = new ItemObjectList(this, &CompareNotificationItems);
    statsInfoList_ = new ItemObjectList(this, nullptr);
    MoveToGuiThread();
}

DashViewModel::~DashViewModel() = default;

ItemObjectList* DashViewModel::ListFor(const DVUINotificationItem& item) const
{
    // The type is read once when the item is filed: an item keeps its list for life.
    switch (item.GetType()) {
    case DVUINotificationItem::INFO_NOTIFICATION:
    case DVUINotificationItem::ACTION_NOTIFICATION:
        return notificationList_;
    case DVUINotificationItem::PROGRESS_NOTIFICATION:
        return activityList_;
    case DVUINotificationItem::TASK_NOTIFICATION:
        return taskList_;
    }
    return nullptr;
}

void DashViewModel::AddNotification(const std::shared_ptr<DVUINotificationItem>& item)
{
    if (!item)
        return;
    if (ItemObjectList* list = ListFor(*item))
        list->AddObject(item);
}

void DashViewModel::RemoveNotification(const std::shared_ptr<DVUINotificationItem>& item)
{
    if (!item)
        return;
    QObject* target = item.get();
    // The item may have changed type since it was filed (a progress line given a text): look in
    // every list, each holds the object at most once.
    for (ItemObjectList* list : {notificationList_, taskList_, activityList_})
        list->RemoveObjects([target](const ItemObjectList::Item& entry) { return entry.get() == target; });
}

QObject* DashViewModel::GetNotificationList() const
{
    return notificationList_;
}

QObject* DashViewModel::GetTaskList() const
{
    return taskList_;
}

QObject* DashViewModel::GetActivityList() const
{
    return activityList_;
}

QObject* DashViewModel::GetStatsInfoList() const
{
    return statsInfoList_;
}
