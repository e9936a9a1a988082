// A place where backups are written: a folder on the local disk, an FTP server or a cloud drive,
// with its size limit, priority, status and id.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "assets/LocationBase.h"
#include "streams/fs/DVPath.h"

namespace DraveneMIMEEngineCommon {

// Status values, set by the archive store that writes through the location.
enum StorageStatus : int {
    StorageInaccessible = 0,
    StorageInUse = 2,
    StorageFullOrRefused = 3,
};

// Provider numbers.
enum StorageProvider : int {
    ProviderLocalDisk = 0,
    ProviderFTP = 1,
    ProviderGoogleDrive = 2,
    ProviderDropbox = 3,
    ProviderOneDrive = 4,
    ProviderPCloud = 5,
};

class StorageLocation : public ILocationBase {
public:
    StorageLocation(DVFileSystem::DVPath root, uint64_t maxSize, int priority, int status, std::string locationId,
                    uint64_t flags);

    std::u16string GetDisplayName() override;
    int GetPriority() override { return priority; }
    std::string GetLocationId() override { return locationId; }
    // The same field values and the same notifiable.
    virtual std::shared_ptr<StorageLocation> Clone();
    virtual DVFileSystem::DVPath GetPath() { return root_; }
    // Throws for a cloud drive of an unknown provider kind.
    virtual int GetProvider();
    virtual bool IsEqual(const StorageLocation& other);

    // The folder that archive stores and profiles keep their files in: the root plus the id.
    DVFileSystem::DVPath GetDataPath();
    // Tells the notifiable, on this thread, when the value changes. The location must be held by a
    // shared pointer once a notifiable is set.
    void SetStatus(int newStatus);

    uint64_t maxSize;
    int priority;
    int status;
    std::string locationId;
    uint64_t flags;

private:
    DVFileSystem::DVPath root_;
};

// Cloud drive provider kind (1 Google Drive, 2 Dropbox, 3 OneDrive, 4 pCloud) to provider number.
int GetCloudProvider(int providerKind);

// "[Local Disk] C:/Backups/Mail", "[FTP] host/path", "[Google Drive] /path", ...
std::u16string StorageLocationDisplayName(const DVFileSystem::DVPath& path);

// Lower priority values first; false unless both are present.
bool CompareLocationPriority(const std::shared_ptr<StorageLocation>& a, const std::shared_ptr<StorageLocation>& b);

// A location over a remote folder of an FTP server; nothing connects until the path is used.
std::shared_ptr<StorageLocation> MakeFTPStorageLocation(const std::string& host, int port, int connectionKind,
                                                        const std::string& account,
                                                        const std::u16string& remoteFolder, uint64_t maxSize,
                                                        int priority, int status, const std::string& locationId,
                                                        uint64_t flags);

}  // namespace DraveneMIMEEngineCommon
