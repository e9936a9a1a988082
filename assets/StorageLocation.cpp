#include "assets/StorageLocation.h"

#include <algorithm>
#include <stdexcept>

#include "core/text/StringConversions.h"
#include "streams/fs/CloudDrive.h"
#include "streams/fs/FTPDrive.h"

namespace DraveneMIMEEngineCommon {

using DVFileSystem::DVPath;

int GetCloudProvider(int providerKind)
{
    switch (providerKind) {
    case 1: return ProviderGoogleDrive;
    case 2: return ProviderDropbox;
    case 3: return ProviderOneDrive;
    case 4: return ProviderPCloud;
    default: throw std::runtime_error("DraveneMIMEEngineCommon::GetCloudProvider - unhandled cloud type");
    }
}

std::u16string StorageLocationDisplayName(const DVPath& path)
{
    if (!path.traits)
        return {};
    std::u16string prefix;
    switch (path.GetScheme()) {
    case DVFileSystem::File:
        prefix = u"[Local Disk] ";
        break;
    case DVFileSystem::FTP: {
        prefix = u"[FTP] ";
        auto traits = std::dynamic_pointer_cast<DVFileSystem::DVPathTraitsFTP>(path.traits);
        if (traits && traits->drive)
            prefix += DraveneStringUtilities::UTF8ToWide(traits->drive->GetHost());
        break;
    }
    case DVFileSystem::Cloud: {
        auto traits = std::dynamic_pointer_cast<DVFileSystem::DVPathTraitsCloud>(path.traits);
        switch (traits && traits->drive ? traits->drive->GetProviderType() : 0) {
        case 1: prefix = u"[Google Drive] "; break;
        case 2: prefix = u"[Dropbox] "; break;
        case 3: prefix = u"[OneDrive] "; break;
        case 4: prefix = u"[PCloud] "; break;
        default: break;
        }
        break;
    }
    default:
        break;
    }
    std::u16string text = path.path;
    std::replace(text.begin(), text.end(), u'\\', u'/');
    return prefix + text;
}

bool CompareLocationPriority(const std::shared_ptr<StorageLocation>& a, const std::shared_ptr<StorageLocation>& b)
{
    return a && b && a->priority < b->priority;
}

StorageLocation::StorageLocation(DVPath root, uint64_t maxSize, int priority, int status, std::string locationId,
                                 uint64_t flags)
    : maxSize(maxSize), priority(priority), status(status), locationId(std::move(locationId)), flags(flags),
      root_(std::move(root))
{
}

std::u16string StorageLocation::GetDisplayName()
{
    return StorageLocationDisplayName(root_);
}

std::shared_ptr<StorageLocation> StorageLocation::Clone()
{
    auto copy = std::make_shared<StorageLocation>(root_, maxSize, priority, status, locationId, flags);
    copy->SetUpdateNotifiable(notifiable_);
    return copy;
}

int StorageLocation::GetProvider()
{
    if (!root_.traits)
        return ProviderLocalDisk;
    switch (root_.GetScheme()) {
    case DVFileSystem::FTP:
        return ProviderFTP;
    case DVFileSystem::Cloud: {
        auto traits = std::dynamic_pointer_cast<DVFileSystem::DVPathTraitsCloud>(root_.traits);
        return GetCloudProvider(traits && traits->drive ? traits->drive->GetProviderType() : 0);
    }
    default:
        return ProviderLocalDisk;
    }
}

bool StorageLocation::IsEqual(const StorageLocation& other)
{
    // DVPath equality covers both the storage (traits) and the element-wise text.
    return root_ == other.root_ && maxSize == other.maxSize && priority == other.priority &&
           status == other.status && locationId == other.locationId && flags == other.flags;
}

DVPath StorageLocation::GetDataPath()
{
    return root_.Combine(locationId);
}

void StorageLocation::SetStatus(int newStatus)
{
    if (newStatus == status)
        return;
    status = newStatus;
    if (notifiable_)
        notifiable_->OnLocationUpdated(std::static_pointer_cast<StorageLocation>(shared_from_this()));
}

std::shared_ptr<StorageLocation> MakeLocalStorageLocation(const std::u16string& path, uint64_t maxSize, int priority,
                                                          int status, const std::string& locationId, uint64_t flags)
{
    auto traits = std::make_shared<DVFileSystem::DVPathTraitsFile>();
    return std::make_shared<StorageLocation>(DVPath(traits, path), maxSize, priority, status, locationId, flags);
}

std::shared_ptr<StorageLocation> MakeFTPStorageLocation(const std::string& host, int port, int connectionKind,
                                                        const std::string& account,
                                                        const std::u16string& remoteFolder, uint64_t maxSize,
                                                        int priority, int status, const std::string& locationId,
                                                        uint64_t flags)
{
    auto drive = MakeFTPDrive(host, port, connectionKind, account);
    auto traits = std::make_shared<DVFileSystem::DVPathTraitsFTP>(drive);
    return std::make_shared<StorageLocation>(DVPath(traits, remoteFolder), maxSize, priority, status, locationId,
                                             flags);
}

}  // namespace DraveneMIMEEngineCommon
