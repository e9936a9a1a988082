// The settings window of one backup profile: its name, its backup stores and their storage
// locations, the schedule, the encryption choice of a new profile, the USB drives that receive
// automatic snapshots and the automatic clean-up of a server source. Everything edited stays here
// until it is accepted: an existing profile is saved by CommitChanges, a new one (a temporary
// profile) is set up by its creator from the accessors below.
#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "profiles/managers/USBConfigInfo.h"
#include "streams/fs/DVPath.h"
#include "ui/dashboard/ProfileInfoItem.h"
#include "ui/settings/ProfileScheduleFields.h"
#include "ui/settings/SourceCleanupFields.h"
#include "ui/settings/USBDriveRegistrationViewModel.h"

class DVPopupWrapperModel;
class ItemObjectList;

namespace DraveneCommon {
class ICancelable;
class IProgressPresenter;
}  // namespace DraveneCommon

namespace DraveneMIMEEngineCommon {
class ILocationBase;
class StorageLocation;
}  // namespace DraveneMIMEEngineCommon

namespace VMRAppCommon {

class VMRProfileBase;

using StorageLocationPtr = std::shared_ptr<DraveneMIMEEngineCommon::StorageLocation>;

// One backup store of the profile as edited.
struct BackupStoreEntry {
    // 0 unchanged (also a mirror added here), 1 its locations were edited, 2 to be relocated onto
    // the chosen locations.
    int state = 0;
    // In spanning order.
    std::vector<StorageLocationPtr> locations;
    // Empty for a mirror added in this window that does not exist yet.
    std::string storeUID;
};

class ProfileSettingsViewModel : public ProfileInfoItem {
    Q_OBJECT
    Q_PROPERTY(bool isNewProfile READ IsNewProfile CONSTANT)
    Q_PROPERTY(bool canEditName READ CanEditName CONSTANT)
    Q_PROPERTY(bool canEditStorage READ CanEditStorage CONSTANT)
    Q_PROPERTY(bool canAddMirror READ CanAddMirror CONSTANT)
    Q_PROPERTY(bool canEditServerSettings READ CanEditServerSettings CONSTANT)
    Q_PROPERTY(bool showFolderSelection READ ShowFolderSelection CONSTANT)
    Q_PROPERTY(bool canEditReplication READ CanEditReplication WRITE SetCanEditReplication NOTIFY
                   canEditReplicationChanged)
    Q_PROPERTY(int replicationMode READ GetReplicationMode WRITE SetReplicationMode NOTIFY replicationModeChanged)
    Q_PROPERTY(int securityMode READ GetSecurityMode WRITE SetSecurityMode NOTIFY securityModeChanged)
    Q_PROPERTY(int backupSchedule READ GetBackupSchedule WRITE SetBackupSchedule NOTIFY backupScheduleChanged)
    Q_PROPERTY(int recurringMode READ GetRecurringMode WRITE SetRecurringMode NOTIFY recurringModeChanged)
    Q_PROPERTY(int remoteShareMode READ GetRemoteShareMode WRITE SetRemoteShareMode NOTIFY remoteShareModeChanged)
    Q_PROPERTY(int scheduleInterval READ GetScheduleInterval WRITE SetScheduleInterval NOTIFY intervalChanged)
    Q_PROPERTY(int scheduleTime READ GetScheduleTime WRITE SetScheduleTime NOTIFY timeChanged)
    Q_PROPERTY(int scheduleDays READ GetScheduleDays WRITE SetScheduleDays NOTIFY daysChanged)
    Q_PROPERTY(QObject* availableSpaces READ GetAvailableSpaces CONSTANT)
    Q_PROPERTY(QObject* popupModel READ GetPopupModelObject CONSTANT)
    Q_PROPERTY(QObject* autoUSBConfigList READ GetAutoUSBConfigList CONSTANT)
    Q_PROPERTY(int autoSourceCleanupMode READ GetAutoSourceCleanupMode WRITE SetAutoSourceCleanupMode NOTIFY
                   autoSourceCleanupModeChanged)
    Q_PROPERTY(QDateTime sourceCleanupDate READ GetSourceCleanupDate WRITE SetSourceCleanupDate NOTIFY
                   sourceCleanupDateChanged)
    Q_PROPERTY(int sourceCleanupDay READ GetSourceCleanupDay WRITE SetSourceCleanupDay NOTIFY
                   sourceCleanupDayChanged)
public:
    static constexpr const char* kView = "qrc:/ProfileSettingsView.qml";

    // Any thread; the model moves itself to the GUI thread. A new profile is a temporary profile.
    ProfileSettingsViewModel(bool isNew, std::shared_ptr<IVMRAgent> agent, std::shared_ptr<IVMRProfile> profile);
    ~ProfileSettingsViewModel() override;

    // The edited name and the edited stores' locations.
    QString GetProfileName() const override;
    std::vector<StoreLocationInfo*> BuildLocationInfoList() override;

    bool IsNewProfile() const { return isNewProfile_; }
    bool CanEditName() const;
    bool CanEditStorage() const { return true; }
    bool CanAddMirror() const { return true; }
    bool CanEditServerSettings() const;
    bool ShowFolderSelection() const;
    bool CanEditReplication() const { return canEditReplication_; }
    void SetCanEditReplication(bool value);
    int GetReplicationMode() const { return replicationMode_; }
    void SetReplicationMode(int value);
    int GetSecurityMode() const { return securityMode_; }
    void SetSecurityMode(int value);
    int GetBackupSchedule() const { return schedule_.backupSchedule; }
    void SetBackupSchedule(int value);
    int GetRecurringMode() const { return schedule_.recurringMode; }
    void SetRecurringMode(int value);
    int GetRemoteShareMode() const { return remoteShareMode_; }
    void SetRemoteShareMode(int value);
    int GetScheduleInterval() const { return schedule_.scheduleInterval; }
    void SetScheduleInterval(int value);
    int GetScheduleTime() const { return schedule_.scheduleTime; }
    void SetScheduleTime(int value);
    int GetScheduleDays() const { return schedule_.scheduleDays; }
    void SetScheduleDays(int value);
    QObject* GetAvailableSpaces() const;
    QObject* GetPopupModelObject() const;
    QObject* GetAutoUSBConfigList() const;
    int GetAutoSourceCleanupMode() const { return cleanup_.mode; }
    void SetAutoSourceCleanupMode(int value);
    QDateTime GetSourceCleanupDate() const;
    void SetSourceCleanupDate(const QDateTime& value);
    int GetSourceCleanupDay() const { return cleanup_.days; }
    void SetSourceCleanupDay(int value);

    const std::shared_ptr<DVPopupWrapperModel>& GetPopupModel() const { return popupModel_; }
    ItemObjectList& AvailableSpaces() const { return *availableSpaces_; }
    ItemObjectList& USBConfigList() const { return *autoUSBConfigList_; }
    // UTF-8, trimmed; may be empty.
    const std::string& GetEditedName() const { return editedName_; }
    // Set when the user answered "From Now Onwards": only items arriving later are backed up.
    bool IsFromNowOnwards() const { return fromNowOnwards_; }
    const ProfileScheduleFields& GetScheduleFields() const { return schedule_; }
    const SourceCleanupFields& GetCleanupFields() const { return cleanup_; }

    // The edited stores (GUI thread). The mirror and location handlers change them and then emit
    // profileLocationChanged.
    std::vector<BackupStoreEntry>& BackupStores() { return backupStores_; }
    const std::vector<BackupStoreEntry>& BackupStores() const { return backupStores_; }

    // The edited schedule; empty when the profile has none.
    std::shared_ptr<DraveneMIMEEngineCommon::ScheduleSpec> GetScheduleSpec() const;
    // The edited clean-up filter: at most one "before" entry.
    CleanupFilter GetSourceCleanupFilter() const;
    // (store UID, copies of its locations) per edited store, in order.
    std::vector<std::pair<std::string, std::vector<StorageLocationPtr>>> GetStoreLocations() const;
    // The USB rows in list order with their current "Start auto copy".
    std::vector<USBConfigInfo> GetUSBConfigurations() const;
    // Refills the spaces offered for a new mirror.
    void RefreshAvailableSpaces();
    // The account of the profile's server source; empty otherwise.
    std::u16string GetSourceAccountName() const;

    // Saves the edits into the existing profile on a worker behind a progress view in the pop-up.
    // done(true) once saved, done(false) after a failure's message was closed; not called when the
    // user cancelled. Closing the window during the save is safe: the save runs to its end and
    // leaves the window alone.
    void CommitChanges(std::function<void(bool)> done);

    // Called by handleDone when the settings are accepted; set by the creator.
    std::function<void()> doneHandler;

    // How the save relocates one store onto its rebuilt locations: the profile's RelocateStore
    // unless replaced (tests stand in for the engine's outcome here).
    using RelocateFunction = std::function<int(VMRProfileBase& profile, const std::string& storeUID,
                                               const std::vector<std::shared_ptr<DraveneMIMEEngineCommon::ILocationBase>>&
                                                   locations,
                                               std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                                               std::shared_ptr<DraveneCommon::ICancelable> cancel)>;
    RelocateFunction relocateStore;

    // Any thread: the mirrors added in this window that could not be set up leave the list.
    void DropNewMirrors();

    Q_INVOKABLE void handleDone();
    Q_INVOKABLE void handleResetBackup();
    // The source's folder tree in the pop-up; "Save" writes the choice and restarts the backup of
    // an automatic profile.
    Q_INVOKABLE void handleFolderSelection();
    // The source's server configuration in the mail-server form (IMAP and Exchange profiles).
    Q_INVOKABLE void handleServerSettings();
    // The expunge workflow of an IMAP profile's selected mailboxes, on the application's stack.
    void StartExpunge();

    // The "Storage Locations:" section. A new mirror's location is picked in a space (a folder
    // dialog for the local disk, the picker elsewhere) and made on a worker; the others change the
    // edited list only.
    Q_INVOKABLE void handleSpaceAddition(qlonglong available_space_index);
    Q_INVOKABLE void handleSpaceRemoval(qlonglong index);
    // The replication page of one entry; relocate mode while Alt is held.
    Q_INVOKABLE void handleSpaceSettings(qlonglong index);
    Q_INVOKABLE void handleAddNewSpace();
    Q_INVOKABLE void handleLocalFolderSelection(const QUrl& path);
    Q_INVOKABLE void handleCloudFolderSelection(const QString& spaceuid, QObject* selectedFolder);
    // handleSpaceSettings with the mode given.
    void OpenReplicationSettings(qlonglong index, bool relocate);
    // The first part of every new archive name of this profile.
    std::u16string DefaultNamePrefix() const;
    Q_INVOKABLE void handleNameChange(const QString& profile_name);
    Q_INVOKABLE void handleAddUSBDrive();
    Q_INVOKABLE void handleAutoUSBConfigRemoval(USBConfigInfoItem* row);

    // The USB registration's completion: the chosen drive, its label and whether the copy starts
    // by itself. A drive registered again keeps one row, the newer, at the end.
    void AddUSBRegistration(const std::string& driveName, const std::u16string& label, bool autoStart);

    // Shows a message with one "Ok" button that closes the pop-up (and then runs after, if set).
    void ShowMessage(const std::string& text, const std::string& icon, std::function<void()> after = {});
    void ClosePopup();

Q_SIGNALS:
    void replicationModeChanged();
    void securityModeChanged();
    void backupScheduleChanged();
    void recurringModeChanged();
    void intervalChanged();
    void timeChanged();
    void daysChanged();
    void selectLocationFolder(QString spaceuid, QObject* rootFolder, QString initialPath);
    void canEditReplicationChanged();
    void remoteShareModeChanged();
    void autoSourceCleanupModeChanged();
    void sourceCleanupDateChanged();
    void sourceCleanupDayChanged();

private:
    uint64_t ProfileFlags() const;
    void handlePathSelection(const std::string& spaceUID, const DVFileSystem::DVPath& path);
    // The user changed the clean-up section: a stored text that did not read is replaced.
    void CleanupEdited();

    bool isNewProfile_;
    bool canEditReplication_;
    bool fromNowOnwards_ = false;
    int replicationMode_ = -1;
    int securityMode_ = 0;
    ProfileScheduleFields schedule_;
    SourceCleanupFields cleanup_;
    int remoteShareMode_ = -1;
    std::shared_ptr<DVPopupWrapperModel> popupModel_;
    ItemObjectList* availableSpaces_ = nullptr;
    ItemObjectList* autoUSBConfigList_ = nullptr;
    std::vector<BackupStoreEntry> backupStores_;
    std::string editedName_;
};

}  // namespace VMRAppCommon
