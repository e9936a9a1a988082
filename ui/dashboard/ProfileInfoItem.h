// The dashboard's picture of one profile of one agent: name, status, schedule, clean-up rule,
// source, the storage locations its backup lives on, flag words, the live backup progress and the
// USB drives it can be copied to now. Texts are read from the profile whenever QML asks; only the
// progress is kept, and it follows the engine's progress notifications at most ten times a second.
#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "ui/framework/DVBaseQMLModel.h"
#include "ui/framework/ItemObjectList.h"

namespace DraveneMIMEEngineCommon {
class IDVNotification;
class IDVNotificationHandler;
}  // namespace DraveneMIMEEngineCommon

namespace VMRAppCommon {

class IVMRAgent;
class IVMRProfile;
class SpaceStorageLocation;

// One location group: a header icon and the space names, with one row (icon, path) per location.
class StoreLocationInfo : public ItemObjectList {
    Q_OBJECT
    Q_PROPERTY(QString icon READ GetIcon CONSTANT)
    Q_PROPERTY(QString desc READ GetDesc CONSTANT)
public:
    explicit StoreLocationInfo(QObject* parent);
    QString GetIcon() const { return icon_; }
    QString GetDesc() const { return desc_; }
    void SetIcon(const std::string& icon);
    void SetDesc(const std::string& desc);

private:
    QString icon_;
    QString desc_;
};

// Fills one group from the locations (nothing for none). ownPaths: each location's own path;
// otherwise the space's root joined with the location's folder.
void FillStoreLocationInfo(StoreLocationInfo* info, const std::vector<std::shared_ptr<SpaceStorageLocation>>& locations,
                           bool ownPaths);
QString SourceTypeColor(int sourceType);

class ProfileInfoItem : public DVBaseQMLModel {
    Q_OBJECT
    Q_PROPERTY(QObject* agent READ GetAgentInfo CONSTANT)
    Q_PROPERTY(QString agentUid READ GetAgentUID CONSTANT)
    Q_PROPERTY(QString profileUid READ GetProfileUID CONSTANT)
    Q_PROPERTY(QString profileName READ GetProfileName NOTIFY profileInfoChanged)
    Q_PROPERTY(QString profileStatus READ GetProfileStatus NOTIFY profileInfoChanged)
    Q_PROPERTY(int profileType READ GetProfileType CONSTANT)
    Q_PROPERTY(int agentType READ GetAgentType CONSTANT)
    Q_PROPERTY(QString backupSourceIcon READ GetBackupSourceIcon CONSTANT)
    Q_PROPERTY(QString backupSourceColor READ GetBackupSourceColor CONSTANT)
    Q_PROPERTY(QString scheduleDesc READ GetScheduleDesc NOTIFY profileScheduleChanged)
    Q_PROPERTY(QString scheduleDescLong READ GetScheduleDescLong NOTIFY profileScheduleChanged)
    Q_PROPERTY(QString sourceCleanupDesc READ GetSourceCleanupDesc NOTIFY profileInfoChanged)
    Q_PROPERTY(QString backupStatusIcon READ GetBackupStatusIcon NOTIFY profileBackupChanged)
    Q_PROPERTY(QString backupStatusDesc READ GetBackupStatusDesc NOTIFY profileBackupChanged)
    Q_PROPERTY(QObject* backupStoreFlags READ GetBackupStoreFlags NOTIFY profileBackupChanged)
    Q_PROPERTY(bool backupStoreKeyAvailable READ IsBackupStoreKeyAvailable NOTIFY profileBackupChanged)
    Q_PROPERTY(QString profileDesc READ GetProfileDesc NOTIFY profileInfoChanged)
    Q_PROPERTY(QObject* profileFlags READ GetProfileFlags NOTIFY profileInfoChanged)
    Q_PROPERTY(QObject* firstLocationInfo READ GetFirstLocationInfo NOTIFY profileInfoChanged)
    Q_PROPERTY(QObject* locationInfoList READ GetLocationInfoList CONSTANT)
    Q_PROPERTY(double syncProgress READ GetSyncProgress WRITE setSyncProgress NOTIFY syncProgressChanged)
    // The running backup's counts as the engine words them ("Folder Inbox [ 20 / 40 ]", "Overall:
    // Items [ 20 / 250 ]"), one line each; empty while none runs.
    Q_PROPERTY(QString syncProgressText READ GetSyncProgressText NOTIFY syncProgressChanged)
    Q_PROPERTY(QObject* activeUSBs READ GetActiveUSBs CONSTANT)
    Q_PROPERTY(bool hasUncachedAssets READ HasUncachedAssets NOTIFY profileInfoChanged)
    Q_PROPERTY(bool isProfileReady READ IsProfileReady NOTIFY profileInfoChanged)
public:
    // Without a profile: for views that show values being edited.
    ProfileInfoItem();
    ProfileInfoItem(std::shared_ptr<IVMRAgent> agent, std::shared_ptr<IVMRProfile> profile);
    ~ProfileInfoItem() override;

    virtual QString GetProfileName() const;
    virtual std::vector<StoreLocationInfo*> BuildLocationInfoList();

    QObject* GetAgentInfo();
    QString GetAgentUID() const;
    QString GetProfileUID() const;
    QString GetProfileStatus() const;
    int GetProfileType() const;
    int GetAgentType() const;
    QString GetBackupSourceIcon() const;
    QString GetBackupSourceColor() const;
    QString GetScheduleDesc() const;
    QString GetScheduleDescLong() const;
    QString GetSourceCleanupDesc() const;
    QString GetBackupStatusIcon() const;
    QString GetBackupStatusDesc() const;
    QObject* GetBackupStoreFlags();
    bool IsBackupStoreKeyAvailable() const;
    QString GetProfileDesc() const;
    QObject* GetProfileFlags();
    QObject* GetFirstLocationInfo();
    QObject* GetLocationInfoList() const { return locationInfoList_; }
    double GetSyncProgress() const { return syncProgress_.load(); }
    QString GetSyncProgressText() const;
    void setSyncProgress(double value);
    QObject* GetActiveUSBs() const { return activeUSBs_; }
    bool HasUncachedAssets() const;
    bool IsProfileReady() const;

    const std::shared_ptr<IVMRProfile>& GetProfile() const { return profile_; }
    const std::shared_ptr<IVMRAgent>& GetAgent() const { return agent_; }

    void RefreshActiveUSBs();
    // The notification thread's side; public for the handler.
    void HandleNotification(const std::shared_ptr<DraveneMIMEEngineCommon::IDVNotification>& notification);

Q_SIGNALS:
    void syncProgressChanged();
    void profileInfoChanged();
    void profileScheduleChanged();
    void profileBackupChanged();
    void profileLocationChanged();

public Q_SLOTS:
    void updateProgress();
    void profileDataChanged();

protected:
    // For a derived item made with the default constructor: the profile and agent it shows.
    void SetProfileAndAgent(std::shared_ptr<IVMRAgent> agent, std::shared_ptr<IVMRProfile> profile);

private:
    void RebuildLocationInfoList();
    double ReadSyncProgress() const;
    // The first backup store's uid; empty when there is none.
    std::string FirstBackupStoreUID() const;
    bool IsArchiveLocked() const;

    std::shared_ptr<IVMRProfile> profile_;
    std::shared_ptr<IVMRAgent> agent_;
    std::atomic<double> syncProgress_ {1.0};
    std::atomic<bool> progressUpdatePending_ {false};
    ItemObjectList* activeUSBs_ = nullptr;
    ItemObjectList* locationInfoList_ = nullptr;
    std::shared_ptr<DraveneMIMEEngineCommon::IDVNotificationHandler> handler_;
};

}  // namespace VMRAppCommon
