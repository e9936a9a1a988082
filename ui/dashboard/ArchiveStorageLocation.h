// One archive found by the open-archive page: the data folder of one storage location of a
// backup, named with a UUID. The row reads the collection it belongs to, and whether it is
// encrypted, from the header of its first folder-record archive, once, when it is built.
#pragma once

#include <QObject>
#include <QString>

#include <memory>

#include "stores/archive/Archive.h"
#include "ui/framework/DVBaseQMLModel.h"

class IconInfoItem;

namespace DraveneMIMEEngineCommon {
class StorageLocation;
}

namespace VMRAppCommon {

class ArchiveStorageLocation : public DVBaseQMLModel {
    Q_OBJECT
    Q_PROPERTY(QObject* index READ GetIndexItem CONSTANT)
    Q_PROPERTY(QString collectionid READ GetCollectionId CONSTANT)
    Q_PROPERTY(QString location READ GetLocationText CONSTANT)
    Q_PROPERTY(bool locked READ IsLocked CONSTANT)
public:
    // Reads the archive's header on the calling thread (a worker: it may wait on a busy location).
    ArchiveStorageLocation(int number, std::shared_ptr<DraveneMIMEEngineCommon::StorageLocation> location,
                           const ArchivedStorage::UUIDBytes& folderUUID);

    // Throws std::invalid_argument when the collection id is not a UUID text.
    ArchivedStorage::UUIDBytes GetCollectionUUID() const;
    std::shared_ptr<DraveneMIMEEngineCommon::StorageLocation> GetStorageLocation() const { return location_; }
    bool IsLocked() const { return locked_; }
    const ArchivedStorage::UUIDBytes& GetFolderUUID() const { return folderUUID_; }

    QObject* GetIndexItem() const;
    QString GetCollectionId() const { return collectionId_; }
    QString GetLocationText() const { return locationText_; }

private:
    IconInfoItem* indexItem_ = nullptr;
    QString collectionId_;
    QString locationText_;
    std::shared_ptr<DraveneMIMEEngineCommon::StorageLocation> location_;
    ArchivedStorage::UUIDBytes folderUUID_ {};
    bool locked_ = false;
};

}  // namespace VMRAppCommon
