#include "ui/dashboard/ArchiveStorageLocation.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "assets/StorageLocation.h"
#include "core/log/GlobalLog.h"
#include "stores/archive/ArchiveAddressText.h"
#include "stores/archive/StoreHelper.h"
#include "streams/fs/FileSystem.h"
#include "ui/framework/ListItems.h"

namespace VMRAppCommon {

namespace {

constexpr const char* kArchiveIcon = "qrc:/Common/Resources/vlm_file_64.png";
// The folder records come first in every backup, so their first archive always exists.
constexpr int kFolderRecordType = 51;

// The header of the first folder-record archive; false when it cannot be opened or read.
bool ReadFirstFolderHeader(const std::shared_ptr<DraveneMIMEEngineCommon::StorageLocation>& location,
                           ArchivedStorage::ArchiveHeader& header)
{
    using ArchivedStorage::StoreHelper;
    const std::string relative =
        StoreHelper::FindArchivePath(location, ArchivedStorage::GetItemTypeFolderName(kFolderRecordType), 0);
    const DVFileSystem::DVPath file = ArchivedStorage::CombineRelative(location->GetDataPath(), relative);
    // A busy location is tried up to six times, five seconds apart.
    auto stream = DVFileSystem::OpenStreamWithRetry(file, 0);
    auto readable = std::dynamic_pointer_cast<DraveneMIMEEngineCommon::DVDataReadable>(stream);
    return readable && ArchivedStorage::ReadArchiveHeader(readable, &header, nullptr);
}

}  // namespace

ArchiveStorageLocation::ArchiveStorageLocation(int number,
                                               std::shared_ptr<DraveneMIMEEngineCommon::StorageLocation> location,
                                               const ArchivedStorage::UUIDBytes& folderUUID)
    : location_(std::move(location)), folderUUID_(folderUUID)
{
    locationText_ = QString::fromStdU16String(DraveneMIMEEngineCommon::StorageLocationDisplayName(location_->GetPath()));
    ArchivedStorage::UUIDBytes collection = folderUUID_;
    ArchivedStorage::ArchiveHeader header;
    if (ReadFirstFolderHeader(location_, header)) {
        std::copy(std::begin(header.CollectionUUID), std::end(header.CollectionUUID), collection.begin());
        locked_ = header.Encryption != 0;
    } else {
        // The row still lets the user open the archive on its own, as a collection of one.
        DV_LOG(DraveneCommon::LogError, "%s ERROR: Unable to determine collection uuid\n");
    }
    indexItem_ = new IconInfoItem(this, kArchiveIcon, std::to_string(number));
    collectionId_ = QString::fromStdString(ArchivedStorage::UUIDText(collection.data()));
    MoveToGuiThread();
}

ArchivedStorage::UUIDBytes ArchiveStorageLocation::GetCollectionUUID() const
{
    ArchivedStorage::UUIDBytes bytes {};
    if (!ArchivedStorage::ParseUUIDText(collectionId_.toStdString(), bytes.data()))
        throw std::invalid_argument("ArchiveStorageLocation: the collection id is not a UUID");
    return bytes;
}

QObject* ArchiveStorageLocation::GetIndexItem() const
{
    return indexItem_;
}

}  // namespace VMRAppCommon
