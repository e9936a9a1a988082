// The page "My Backup Profiles": one card per listed profile, in a fixed order, rebuilt when
// profiles come and go, and the page's own Activities rows for running and finished exports and
// imports. Engine notifications are handed to the GUI thread and handled there: the handler never
// waits for the GUI thread, so closing the page while the engine reports never blocks.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ui/framework/DVBaseQMLModel.h"

class DVUINotificationItem;
class ItemObjectList;

namespace DraveneMIMEEngineCommon {
class AssetStoreBase;
class IDVNotification;
class IDVNotificationHandler;
}  // namespace DraveneMIMEEngineCommon

namespace VMRAppCommon {

class IVMRAgent;
class IVMRProfile;

using ProfileListFilter = std::function<bool(std::shared_ptr<IVMRAgent>, std::shared_ptr<IVMRProfile>)>;

class ProfilesListViewModel : public DVBaseQMLModel {
    Q_OBJECT
    Q_PROPERTY(QObject* profileList READ GetProfileList CONSTANT)
    Q_PROPERTY(QObject* taskList READ GetTaskList CONSTANT)
public:
    explicit ProfilesListViewModel(ProfileListFilter filter);
    ~ProfilesListViewModel() override;

    // Any thread: keeps the filter and rebuilds the profile list from the engine's agents.
    void LoadProfiles(ProfileListFilter filter);
    // GUI thread (the notification handler hands each notification over).
    void HandleNotification(const std::shared_ptr<DraveneMIMEEngineCommon::IDVNotification>& notification);

    QObject* GetProfileList() const;
    QObject* GetTaskList() const;
    ItemObjectList* ProfileItems() const { return profileList_; }
    ItemObjectList* TaskItems() const { return taskList_; }

    void SetBackHandler(std::function<void()> handler) { backHandler_ = std::move(handler); }
    // Installed by an owner that shows a profile's data or log itself, in place of the list's own.
    void SetProfileOpenHandler(std::function<void(std::shared_ptr<IVMRProfile>)> handler)
    {
        profileOpenHandler_ = std::move(handler);
    }
    void SetLogHandler(std::function<void(std::shared_ptr<IVMRProfile>)> handler) { logHandler_ = std::move(handler); }

public Q_SLOTS:
    void handleBackClicked();
    void handleOpenAgents();
    virtual void handleAddBackup();
    void handleImportData();
    void handleOpenArchive();
    void handleBackupAllNow();
    void handleSettingsClicked(QString agentuid, QString profileuid);
    void handleRetrieve(QString agentuid, QString profileuid);
    void handleBackupNow(QString agentuid, QString profileuid);
    void handleBackupNowMultiple(QList<QObject*> profiles);
    void handleBackupStop(QString agentuid, QString profileuid);
    void handleDelete(QString agentuid, QString profileuid);
    void handleDeleteMultiple(QList<QObject*> profiles);
    void handleLogClicked(QString agentuid, QString profileuid);
    void handleProfileDoubleClicked(QString agentuid, QString profileuid);
    void handleExportKey(QString agentuid, QString profileuid, QUrl saveurl);
    void handleUnlock(QString agentuid, QString profileuid);
    void handleUSBCopy(QString snapshotAgentUID);
    void handleResolveUncached(QString agentuid, QString profileuid);
    void clearNotifications();

private:
    ProfileListFilter CurrentFilter();
    void HandleExportStarted(const std::shared_ptr<DraveneMIMEEngineCommon::IDVNotification>& notification);
    void HandleExportEnded(const std::shared_ptr<DraveneMIMEEngineCommon::IDVNotification>& notification);
    void HandleImportProgress(const std::shared_ptr<IVMRProfile>& profile);
    // The activity row of a running import, made when the page has none (or only its last result).
    std::shared_ptr<DVUINotificationItem> EnsureImportRow(const std::shared_ptr<IVMRProfile>& profile);

    ItemObjectList* taskList_;
    ItemObjectList* profileList_;
    std::mutex loadLock_;
    // The filter is replaced from the GUI side while a load elsewhere reads it.
    std::mutex filterLock_;
    std::vector<std::string> notificationIds_;
    std::function<void()> backHandler_;
    std::function<void()> openAgentsHandler_;
    std::function<void(std::shared_ptr<IVMRProfile>)> profileOpenHandler_;
    std::function<void(std::shared_ptr<IVMRProfile>)> logHandler_;
    ProfileListFilter profileFilter_;
    std::shared_ptr<DraveneMIMEEngineCommon::IDVNotificationHandler> handler_;
};

// The order of the profile list: true when a comes before b.
bool ProfileComesFirst(const std::shared_ptr<QObject>& a, const std::shared_ptr<QObject>& b);
// The texts of an export's end, by its status.
std::string ExportStatusText(int status);

}  // namespace VMRAppCommon
