// The page on which the user collects existing backup archives to open: archive folders found
// directly inside folders of the local disk or of a storage space, one row each, from as many
// places as the user adds. Its owner reads the rows when the user continues.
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

class DeferredItemobjectList;
class ItemObjectList;

namespace VMRAppCommon {

class ArchiveStorageLocation;

class OpenArchiveViewModel : public DVBaseQMLModel {
    Q_OBJECT
    Q_PROPERTY(QObject* storageLocations READ GetStorageLocations CONSTANT)
    Q_PROPERTY(QObject* availableSpaces READ GetAvailableSpaces CONSTANT)
    Q_PROPERTY(bool loading READ IsLoading WRITE setLoading NOTIFY loadingChanged)
public:
    using Rows = std::vector<std::shared_ptr<ArchiveStorageLocation>>;

    OpenArchiveViewModel();

    void SetContinueHandler(std::function<void()> handler) { continueHandler_ = std::move(handler); }
    // A copy of the rows; GUI thread.
    Rows GetArchiveLocations() const { return rows_; }
    // Lists the folder one level deep and publishes the rows on the GUI thread. Runs on a worker.
    void ScanArchivesInPath(const std::string& spaceUID, const DVFileSystem::DVPath& folder, Rows current);

    QObject* GetStorageLocations() const;
    QObject* GetAvailableSpaces() const;
    bool IsLoading() const { return loading_; }
    void setLoading(bool loading);

Q_SIGNALS:
    void browseVlmInLocation(QString spaceuid, QObject* rootFolder, QString initialPath);
    void loadingChanged();

public Q_SLOTS:
    void scanArchivesInLocalFolder(const QUrl& folderUrl);
    void scanArchivesInSpaceFolder(const QString& spaceuid, QObject* selectedFolder);
    void removeStorageLocation(qlonglong index);
    void handleContinue();
    void handleVlmSelectionInSpace(qlonglong available_space_index);

private:
    void StartScan(const std::string& spaceUID, const DVFileSystem::DVPath& folder);
    void PublishRows(Rows rows);
    void ShowRows();
    void EndFailedScan();

    bool loading_ = false;
    DeferredItemobjectList* storageLocations_ = nullptr;
    ItemObjectList* availableSpaces_ = nullptr;
    Rows rows_;
    std::function<void()> continueHandler_;
};

}  // namespace VMRAppCommon
