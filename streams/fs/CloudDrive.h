// The client of one cloud storage account as the path layer sees it: the provider kind and the
// account that tell two drives apart, the entries of the drive, and the virtual operations that
// each provider's client implements. Transfers of file contents come with the clients.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "streams/fs/NetworkStatus.h"

// Result of a drive request; lookups also write it through their status pointer.
enum CloudCallResult : int32_t {
    CloudCallFailed = 0,
    CloudCallSuccess = 1,
    CloudCallNetworkFailure = 2,
    CloudCallTimedOut = 3,
    CloudCallUnauthorized = 4,
    CloudCallNotFound = 5,
    CloudCallParentMissing = 6,
    CloudCallAmbiguous = 7,
};

// The name the file-system layer uses for a drive's result code; cloud streams throw it.
using DVCloudError = CloudCallResult;

enum CloudProviderType : int32_t {
    CloudGoogleDrive = 1,
    CloudDropbox = 2,
    CloudOneDrive = 3,
    CloudPCloud = 4,
};

// An entry of a drive. The path is the full "/"-rooted path; the root folder's path is "/".
class CloudDriveEntity {
public:
    CloudDriveEntity(std::string id, std::string parentId, std::string name, std::u16string path)
        : id(std::move(id)), parentId(std::move(parentId)), name(std::move(name)), path(std::move(path))
    {
    }
    virtual ~CloudDriveEntity() = default;

    std::string id;
    std::string parentId;
    std::string name;
    std::u16string path;
};

class CloudDriveFolder : public CloudDriveEntity {
public:
    using CloudDriveEntity::CloudDriveEntity;
};

class CloudDriveFile : public CloudDriveEntity {
public:
    CloudDriveFile(std::string id, std::string parentId, std::string name, std::u16string path, std::string mimeType,
                   uint64_t size)
        : CloudDriveEntity(std::move(id), std::move(parentId), std::move(name), std::move(path)),
          mimeType(std::move(mimeType)),
          size(size)
    {
    }

    std::string mimeType;
    uint64_t size;
};

// The tokens of one signed-in account. The account key is the Base64 text of the keychain service
// name, "|" and the user name.
class CloudDriveCredentials {
public:
    explicit CloudDriveCredentials(std::string accountKey) : accountKey(std::move(accountKey)) {}

    void SetAccessToken(std::string token) { accessToken = std::move(token); }

    std::string accountKey;
    std::string accessToken;
    std::string refreshToken;
    std::string serviceName;
    // Held by whoever replaces the token pair (a renewal), so that two renewals of one account
    // never cross and a reader never sees one token of the old pair and one of the new.
    std::recursive_mutex lock;
};

class CloudDrive {
public:
    CloudDrive(int32_t providerType, std::shared_ptr<CloudDriveCredentials> credentials, std::string clientId,
               std::string clientSecret, std::string redirectURI);
    virtual ~CloudDrive();

    int32_t GetProviderType() const { return providerType_; }
    const std::shared_ptr<CloudDriveCredentials>& GetCredentials() const { return credentials_; }

    virtual bool GetQuota(uint64_t& usedBytes, uint64_t& limitBytes) = 0;
    virtual std::shared_ptr<CloudDriveFolder> GetRootFolder() = 0;
    virtual std::shared_ptr<CloudDriveFolder> CreateFolder(const std::shared_ptr<CloudDriveEntity>& parent,
                                                           const std::string& name) = 0;
    // Makes sure the folder path exists, creating every missing folder below the deepest one that
    // exists. False when a lookup fails, the path names a file, or a creation fails.
    virtual bool GetEntityByPathComponents(const std::u16string& folderPath);
    // Creates every missing folder of the path; the file-system layer's name for the above.
    virtual bool CreateFolderTree(const std::u16string& folderPath);
    // One page of a folder's entries; the token is left empty after the last page.
    virtual std::vector<std::shared_ptr<CloudDriveEntity>> ListEntities(const std::shared_ptr<CloudDriveEntity>& folder,
                                                                        std::string& pageToken,
                                                                        CloudCallResult* status) = 0;
    virtual std::shared_ptr<CloudDriveEntity> GetEntityById(const std::string& id, CloudCallResult* status) = 0;
    // Empty with status 5 when nothing is there.
    virtual std::shared_ptr<CloudDriveEntity> GetEntityByPath(const std::u16string& path, CloudCallResult* status) = 0;
    virtual bool Rename(const std::u16string& from, const std::u16string& to) = 0;
    // Deletes a file or a whole folder.
    virtual bool DeleteFile(const std::string& id) = 0;
    virtual void ClearCache();
    // Drops remembered path look-ups, so that a rescan sees what changed on the drive meanwhile.
    // Drives that remember none have nothing to do.
    virtual void ClearPathCache() {}

    // Contents of a file for the cloud data stream: up to `count` bytes from `offset`, fewer only
    // at the end of the file; 0 also on failure. Clients without transfers read nothing.
    virtual uint64_t DownloadBytes(const std::shared_ptr<CloudDriveFile>& file, uint64_t offset, void* buffer,
                                   uint64_t count);
    // Stores bytes at `offset` of the file at the path, creating it when needed. Returns the
    // bytes stored; clients without transfers store nothing.
    virtual uint64_t UploadBytes(const std::u16string& path, uint64_t offset, const void* bytes, uint64_t count);

    // Assigned by the owner of the drive; called, when set, after requests.
    std::function<void(DVNetwork::OperationStatus)> statusCallback;

protected:
    int32_t providerType_;
    std::shared_ptr<CloudDriveCredentials> credentials_;
    std::string clientId_;
    std::string clientSecret_;
    std::string redirectURI_;
};
