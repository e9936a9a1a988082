// The page on which the user edits the ordered storage locations of one backup store: adds
// locations, changes their order and replaces one ("Distribute Backup"), or, in relocate mode,
// points existing locations at the place their archives were moved to ("Relocate Backup
// Archive"). It edits a copy; the owner takes the locations back in its done handler.
#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "streams/fs/DVPath.h"
#include "ui/framework/DVBaseQMLModel.h"

class ItemObjectList;

namespace DraveneMIMEEngineCommon {
class StorageLocation;
}

namespace VMRAppCommon {

class ReplicationSettingsViewModel : public DVBaseQMLModel {
    Q_OBJECT
    Q_PROPERTY(QObject* locations READ GetLocationList CONSTANT)
    Q_PROPERTY(QObject* availableSpaces READ GetAvailableSpaces CONSTANT)
    Q_PROPERTY(QString contentView MEMBER contentView_ NOTIFY contentChanged)
    Q_PROPERTY(QObject* contentViewModel READ GetContentViewModel NOTIFY contentChanged)
    Q_PROPERTY(bool relocate READ IsRelocate CONSTANT)
public:
    static constexpr const char* kView = "qrc:/ReplicationSettingsView.qml";
    using LocationPtr = std::shared_ptr<DraveneMIMEEngineCommon::StorageLocation>;

    ReplicationSettingsViewModel(std::string storeUID, std::u16string defaultNamePrefix,
                                 std::vector<LocationPtr> locations, bool relocate);
    ~ReplicationSettingsViewModel() override;

    std::function<void()> doneHandler;
    std::function<void()> cancelHandler;
    // Not offered in relocate mode.
    std::function<void()> addSpaceHandler;

    const std::vector<LocationPtr>& GetLocations() const { return locations_; }
    const std::string& GetStoreUID() const { return storeUID_; }
    QObject* GetLocationList() const;
    ItemObjectList& LocationList() const { return *locationList_; }
    QObject* GetAvailableSpaces() const;
    // The owner offers its own list of spaces; the page does not own it.
    void SetAvailableSpaces(ItemObjectList* spaces);
    QObject* GetContentViewModel() const { return contentViewModel_.get(); }
    QString GetContentView() const { return contentView_; }
    bool IsRelocate() const { return relocate_; }

    Q_INVOKABLE void handleDone();
    Q_INVOKABLE void handleCancel();
    Q_INVOKABLE void handleAddNewSpace();
    Q_INVOKABLE void handleDecreasePriority(int index);
    Q_INVOKABLE void handleIncreasePriority(int index);
    Q_INVOKABLE void handleLocationRemoval(int index);
    Q_INVOKABLE void handleLocationEdit(int index);
    Q_INVOKABLE void handleLocationAddition(int space_index);
    Q_INVOKABLE void handleLocalFolderSelection(const QUrl& path);
    Q_INVOKABLE void handleCloudFolderSelection(const QString& spaceuid, QObject* selectedFolder);

Q_SIGNALS:
    void selectLocationFolder(QString spaceuid, QObject* rootFolder, QString initialPath);
    void contentChanged();

private:
    void handlePathSelection(const std::string& spaceUID, const DVFileSystem::DVPath& path);
    void AskForFolder(const std::string& spaceUID);
    void RebuildList();
    void ShowContent(const std::string& view, std::shared_ptr<QObject> model);
    void PlaceLocation(const LocationPtr& location);

    std::string storeUID_;
    std::u16string defaultNamePrefix_;
    int pendingEditIndex_ = -1;
    std::vector<LocationPtr> locations_;
    ItemObjectList* locationList_ = nullptr;
    ItemObjectList* ownSpaces_ = nullptr;
    ItemObjectList* availableSpaces_ = nullptr;
    QString contentView_;
    std::shared_ptr<QObject> contentViewModel_;
    bool relocate_;
};

}  // namespace VMRAppCommon
