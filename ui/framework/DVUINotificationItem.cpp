#include "ui/framework/DVUINotificationItem.h"

#include "core/threads/ThreadTargets.h"
#include "ui/framework/AppInstance.h"
#include "ui/framework/QmlResourceText.h"

#include <QThread>
#include <QVariant>

#include <utility>

DVUINotificationItem::DVUINotificationItem(std::string id, NotificationType type, int priority,
                                           const std::string& icon, const std::string& title, bool opensMainWindow)
    : id_(std::move(id)), type_(type), icon_(QmlResourceText(icon)), title_(QmlText(title)), priority_(priority),
      opensMainWindow_(opensMainWindow)
{
    MoveToGuiThread();
    OnModelThread([this] { setParent(DraveneCommon::GetMainThreadObject()); });
}

DVUINotificationItem::~DVUINotificationItem() = default;

void DVUINotificationItem::SetTitle(const std::string& title)
{
    OnModelThread([this, text = QmlText(title)]() mutable {
        title_ = std::move(text);
        Q_EMIT notificationChanged();
    });
}

void DVUINotificationItem::SetDesc(const std::string& desc)
{
    OnModelThread([this, text = QmlText(desc)]() mutable {
        desc_ = std::move(text);
        if (type_ == PROGRESS_NOTIFICATION)
            type_ = INFO_NOTIFICATION;
        Q_EMIT notificationChanged();
    });
}

void DVUINotificationItem::SetAction(const std::string& actionIcon, std::function<void()> action)
{
    OnModelThread([this, icon = QmlResourceText(actionIcon), action = std::move(action)]() mutable {
        actionIcon_ = std::move(icon);
        action_ = std::move(action);
        Q_EMIT notificationChanged();
    });
}

void DVUINotificationItem::SetAuxAction(std::function<void()> action)
{
    OnModelThread([this, action = std::move(action)]() mutable {
        auxAction_ = std::move(action);
        Q_EMIT notificationChanged();
    });
}

void DVUINotificationItem::SetProgress(double percent)
{
    progress_.store(percent / 100.0);
    if (progressUpdatePending_.exchange(true))
        return;
    // Directly on the item's thread; from any other through its event loop, where a lookup of
    // the slot by name would cost more than the update itself.
    if (thread() == QThread::currentThread())
        updateProgress();
    else
        QMetaObject::invokeMethod(this, &DVUINotificationItem::updateProgress, Qt::QueuedConnection);
}

void DVUINotificationItem::updateProgress()
{
    progressUpdatePending_.store(false);
    Q_EMIT progressChanged();
}

void DVUINotificationItem::setType(NotificationType type)
{
    if (type == type_)
        return;
    type_ = type;
    Q_EMIT notificationChanged();
}

void DVUINotificationItem::setIcon(const QString& icon)
{
    if (icon == icon_)
        return;
    icon_ = icon;
    Q_EMIT notificationChanged();
}

void DVUINotificationItem::setTitle(const QString& title)
{
    if (title == title_)
        return;
    title_ = title;
    Q_EMIT notificationChanged();
}

void DVUINotificationItem::setDesc(const QString& desc)
{
    if (desc == desc_)
        return;
    desc_ = desc;
    Q_EMIT notificationChanged();
}

void DVUINotificationItem::setProgress(double progress)
{
    // A NaN never equals itself, so it always counts as a change.
    if (progress == progress_.load())
        return;
    progress_.store(progress);
    Q_EMIT progressChanged();
}

void DVUINotificationItem::setActionIcon(const QString& icon)
{
    if (icon == actionIcon_)
        return;
    actionIcon_ = icon;
    Q_EMIT notificationChanged();
}

void DVUINotificationItem::setPriority(int priority)
{
    if (priority == priority_)
        return;
    priority_ = priority;
    Q_EMIT notificationChanged();
}

void DVUINotificationItem::RunAction(const std::function<void()>& action)
{
    if (opensMainWindow_) {
        QObject* application = VMRAppCommon::GetAppObject();
        if (application && !application->property("mainWindowVisible").toBool())
            QMetaObject::invokeMethod(application, "openDashboard", Qt::DirectConnection);
    }
    if (action) {
        // A copy: the action may replace itself while it runs.
        const std::function<void()> run = action;
        run();
    }
}

void DVUINotificationItem::handleActionInvoked()
{
    RunAction(action_);
}

void DVUINotificationItem::handleAuxActionInvoked()
{
    RunAction(auxAction_);
}

bool CompareNotificationItems(const std::shared_ptr<QObject>& a, const std::shared_ptr<QObject>& b)
{
    const auto* first = qobject_cast<const DVUINotificationItem*>(a.get());
    const auto* second = qobject_cast<const DVUINotificationItem*>(b.get());
    if (!first || !second)
        return false;
    if (first->GetType() != second->GetType())
        return first->GetType() > second->GetType();
    return first->GetPriority() < second->GetPriority();
}
