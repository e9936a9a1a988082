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

#include <boost/thread/future.hpp>

#include "streams/fs/NetworkStatus.h"
#include "streams/transfer/CurlTypes.h"

namespace DraveneMIMEEngineCommon {
class DVDataReadable;
class DVDataStreamOut;
}  // namespace DraveneMIMEEngineCommon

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
//
// Workers, the transfer thread and continuations read and renew the tokens at once, and a new
// sign-in replaces them under a running drive: the getters hand out copies taken under the lock,
// and every writer holds it.
class CloudDriveCredentials {
public:
    // Reads the token pair stored under the key; a missing or malformed value leaves the tokens
    // empty. The stored key is used as it is, whatever service it names.
    explicit CloudDriveCredentials(std::string accountKey);
    // A new account of one provider: its key names the provider, so that one address signed in
    // with two providers keeps two token pairs. Nothing is read from the keychain.
    CloudDriveCredentials(int32_t providerType, const std::string& userName);

    std::string GetAccessToken() const;
    std::string GetRefreshToken() const;
    std::string GetAccountKey() const;
    std::string GetServiceName() const;
    // The account id of the key: the decoded text between the first "|" and the next one; empty
    // when the key holds no "|" (or does not decode).
    std::string GetAccountName() const;
    // The key becomes the service, "|" and the account id. An empty id gives no key: every such
    // account would share one keychain entry, so nothing can be saved for it.
    void SetUserName(const std::string& accountId);
    void SetAccessToken(std::string token);
    // Replaces both tokens in memory, together.
    void SetTokens(std::string accessToken, std::string refreshToken);
    // After a sign-in: keeps the pair and writes it to the keychain under the account key.
    // False when there is no key or the keychain refuses it (the pair is kept in memory all the
    // same).
    bool SaveUserTokenCredentials(const std::string& accessToken, const std::string& refreshToken);

    // The stored form of a pair: each token's length in bytes, "|", the token, "|" between them,
    // so that tokens holding "|" split again.
    static std::string SerializeTokens(const std::string& accessToken, const std::string& refreshToken);
    // The keychain service of one provider's logins.
    static std::string ServiceNameOf(int32_t providerType);

    // Held by whoever replaces the token pair (a renewal, a new sign-in), so that two writers of
    // one account never cross and a reader never sees one token of the old pair and one of the
    // new. Recursive: a renewal reads and writes through the accessors while it holds it.
    mutable std::recursive_mutex lock;

private:
    std::string accountKey_;
    std::string accessToken_;
    std::string refreshToken_;
    std::string serviceName_;
};

// Progress of a transfer: bytes to download, downloaded, to upload, uploaded. 1 cancels.
using CloudProgressFunction = CurlProgressFunction;

// One resumable upload. An empty upload URL means that no session was opened.
struct CloudUploadSession {
    std::shared_ptr<CloudDriveEntity> parent;
    std::string name;
    std::string mimeType;
    std::string uploadURL;
    uint64_t reserved1 = 0;
    uint64_t reserved2 = 0;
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

    // Uploads: an empty file id asks for a new file, any other replaces that file's content.
    // Drives without uploads give no file.
    virtual std::shared_ptr<CloudDriveFile> UploadFile(const std::string& fileId,
                                                       const std::shared_ptr<CloudDriveEntity>& parent,
                                                       const std::string& name, const std::string& mimeType,
                                                       std::shared_ptr<DraveneMIMEEngineCommon::DVDataReadable> data,
                                                       CloudProgressFunction progress);
    virtual std::shared_ptr<CloudDriveFile> CreateFile(const std::shared_ptr<CloudDriveEntity>& parent,
                                                       const std::string& name, const std::string& mimeType,
                                                       std::shared_ptr<DraveneMIMEEngineCommon::DVDataReadable> data,
                                                       CloudProgressFunction progress);
    virtual std::shared_ptr<CloudDriveFile> UploadLocalFile(const std::shared_ptr<CloudDriveFile>& file,
                                                            std::shared_ptr<DraveneMIMEEngineCommon::DVDataReadable> data,
                                                            CloudProgressFunction progress);
    virtual CloudUploadSession InitializeUpload(const std::string& fileId,
                                                const std::shared_ptr<CloudDriveEntity>& parent,
                                                const std::string& name, const std::string& mimeType);
    virtual boost::future<bool> AppendUpload(const CloudUploadSession& session, uint64_t offset,
                                             std::shared_ptr<DraveneMIMEEngineCommon::DVDataReadable> chunk,
                                             CloudProgressFunction progress);
    virtual std::shared_ptr<CloudDriveFile> FinishUpload(const CloudUploadSession& session, uint64_t offset,
                                                         std::shared_ptr<DraveneMIMEEngineCommon::DVDataReadable> last,
                                                         CloudProgressFunction progress);
    // Bytes first..last of the file (last all ones: to the end) into the sink, in file order. A
    // short write by the sink ends the transfer. Drives without transfers give false.
    virtual boost::future<bool> DownloadBytes(const std::string& fileId, uint64_t first, uint64_t last,
                                              CloudProgressFunction progress,
                                              std::shared_ptr<DraveneMIMEEngineCommon::DVDataStreamOut> sink);

    // Assigned by the owner of the drive; called, when set, after requests.
    std::function<void(DVNetwork::OperationStatus)> statusCallback;

protected:
    int32_t providerType_;
    std::shared_ptr<CloudDriveCredentials> credentials_;
    std::string clientId_;
    std::string clientSecret_;
    std::string redirectURI_;
};
