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

int DashViewModel::ListIndexFor(const DVUINotificationItem& item)
{
    // The type is read once when the item is filed: an item keeps its list for life.
    switch (item.GetType()) {
    case DVUINotificationItem::INFO_NOTIFICATION:
    case DVUINotificationItem::ACTION_NOTIFICATION:
        return NotificationListIndex;
    case DVUINotificationItem::PROGRESS_NOTIFICATION:
        return ActivityListIndex;
    case DVUINotificationItem::TASK_NOTIFICATION:
        return TaskListIndex;
    }
    return -1;
}

ItemObjectList* DashViewModel::ItemList(int index) const
{
    switch (index) {
    case NotificationListIndex:
        return notificationList_;
    case TaskListIndex:
        return taskList_;
    case ActivityListIndex:
        return activityList_;
    default:
        return nullptr;
    }
}

void DashViewModel::AddNotification(const std::shared_ptr<DVUINotificationItem>& item)
{
    if (!item)
        return;
    const int index = ListIndexFor(*item);
    if (index < 0)
        return;
    ++filed_[item.get()][static_cast<size_t>(index)];
    ItemList(index)->AddObject(item);
}

void DashViewModel::RemoveNotification(const std::shared_ptr<DVUINotificationItem>& item)
{
    if (!item)
        return;
    QObject* target = item.get();
    auto found = filed_.find(target);
    if (found == filed_.end())
        return;
    std::array<bool, ItemListCount> holding {};
    bool left = false;
    for (size_t index = 0; index < ItemListCount; ++index) {
        auto& count = found->second[index];
        holding[index] = count > 0;
        if (count > 0)
            --count;
        left = left || count > 0;
    }
    if (!left)
        filed_.erase(found);
    // One entry of this very object from each list that holds it, as the list's own removal goes.
    for (size_t index = 0; index < ItemListCount; ++index) {
        if (holding[index])
            ItemList(static_cast<int>(index))->RemoveObjects(
                [target](const ItemObjectList::Item& entry) { return entry.get() == target; });
    }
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

void DashViewModel::SetStats(const std::vector<DashStatInfo>& stats)
{
    OnModelThread([this, stats] {
        statsInfoList_->Clear();
        // Every engine notification refreshes: the old cards go once the views let go of them.
        for (QObject* old : statsCards_)
            old->deleteLater();
        statsCards_.clear();
        for (const auto& info : stats)
            statsCards_.push_back(new DashBackupInfo(statsInfoList_, info));
        statsInfoList_->AddObjects(statsCards_);
    });
}

void DashViewModel::SetChartData(std::vector<DashChartPoint> points)
{
    OnModelThread([this, points = std::move(points)]() mutable {
        {
            std::lock_guard<std::mutex> hold(chartLock_);
            chart_ = std::move(points);
        }
        Q_EMIT backupChartStatsChanged();
    });
}

int DashViewModel::getChartValueCount() const
{
    std::lock_guard<std::mutex> hold(chartLock_);
    return static_cast<int>(chart_.size());
}

qint64 DashViewModel::getBackupCountAtIndex(int index) const
{
    std::lock_guard<std::mutex> hold(chartLock_);
    if (index < 0 || static_cast<size_t>(index) >= chart_.size())
        return 0;
    return chart_[static_cast<size_t>(index)].count;
}

QDateTime DashViewModel::getTimeAtIndex(int index) const
{
    std::lock_guard<std::mutex> hold(chartLock_);
    if (index < 0 || static_cast<size_t>(index) >= chart_.size())
        return QDateTime();
    return QDateTime::fromSecsSinceEpoch(chart_[static_cast<size_t>(index)].time);
}
