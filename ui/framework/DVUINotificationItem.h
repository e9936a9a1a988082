// One line of the activity centre: icon, title, description or progress bar, and up to two
// actions. Producers change it from any thread; QML reads it on the GUI thread. Every setter
// therefore stores and announces on the item's own thread, together, so QML never reads a text
// while another thread writes it; progress and its pending mark are atomics.
#pragma once

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "ui/framework/DVBaseQMLModel.h"

class DVUINotificationItem : public DVBaseQMLModel {
    Q_OBJECT
public:
    enum NotificationType {
        INFO_NOTIFICATION = 0,
        ACTION_NOTIFICATION = 1,
        PROGRESS_NOTIFICATION = 2,
        TASK_NOTIFICATION = 3,
    };
    Q_ENUM(NotificationType)

private:
    Q_PROPERTY(NotificationType type READ GetType WRITE setType NOTIFY notificationChanged)
    Q_PROPERTY(QString icon READ GetIcon WRITE setIcon NOTIFY notificationChanged)
    Q_PROPERTY(QString title READ GetTitle WRITE setTitle NOTIFY notificationChanged)
    Q_PROPERTY(QString desc READ GetDesc WRITE setDesc NOTIFY notificationChanged)
    Q_PROPERTY(double progress READ GetProgress WRITE setProgress NOTIFY progressChanged)
    Q_PROPERTY(QString actionIcon READ GetActionIcon WRITE setActionIcon NOTIFY notificationChanged)
    Q_PROPERTY(int priority READ GetPriority WRITE setPriority NOTIFY notificationChanged)
    Q_PROPERTY(bool hasAuxAction READ HasAuxAction NOTIFY notificationChanged)

public:
    // The id is taken over: producers build it for the item and have no further use for it.
    DVUINotificationItem(std::string id, NotificationType type, int priority, const std::string& icon,
                         const std::string& title, bool opensMainWindow);
    ~DVUINotificationItem() override;

    void SetTitle(const std::string& title);
    // A progress item becomes an information item.
    void SetDesc(const std::string& desc);
    void SetAction(const std::string& actionIcon, std::function<void()> action);
    void SetAuxAction(std::function<void()> action);
    // percent from 0 to 100; any number of calls between two GUI event-loop turns cost one signal.
    void SetProgress(double percent);
    const std::string& GetId() const { return id_; }

    // Read on the item's thread (QML, tests after the posts ran).
    NotificationType GetType() const { return type_; }
    QString GetIcon() const { return icon_; }
    QString GetTitle() const { return title_; }
    QString GetDesc() const { return desc_; }
    double GetProgress() const { return progress_.load(); }
    QString GetActionIcon() const { return actionIcon_; }
    int GetPriority() const { return priority_; }
    bool HasAuxAction() const { return static_cast<bool>(auxAction_); }

    // QML writes: stored and announced only when the value differs.
    void setType(NotificationType type);
    void setIcon(const QString& icon);
    void setTitle(const QString& title);
    void setDesc(const QString& desc);
    void setProgress(double progress);
    void setActionIcon(const QString& icon);
    void setPriority(int priority);

Q_SIGNALS:
    void notificationChanged();
    void progressChanged();

public Q_SLOTS:
    void handleActionInvoked();
    void handleAuxActionInvoked();
    void updateProgress();

private:
    void RunAction(const std::function<void()>& action);

    const std::string id_;
    NotificationType type_;
    QString icon_;
    QString title_;
    QString desc_;
    int priority_;
    QString actionIcon_;
    std::function<void()> action_;
    std::function<void()> auxAction_;
    std::atomic<double> progress_ {0.0};
    std::atomic<bool> progressUpdatePending_ {false};
    const bool opensMainWindow_;
};

Q_DECLARE_METATYPE(DVUINotificationItem::NotificationType)

// Task items first, then progress, action and information; within a type the smaller priority.
bool CompareNotificationItems(const std::shared_ptr<QObject>& a, const std::shared_ptr<QObject>& b);
