// The client of one Google Drive account (Drive API v3): metadata requests over one shared curl
// wrapper, with one token refresh per refused call, and a cache of resolved folders by path.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <boost/property_tree/ptree.hpp>

#include "streams/fs/CloudDrive.h"

class CurlW;

namespace DraveneMIMEEngineCommon {
class DVDataReadable;
}

class GoogleDrive : public CloudDrive {
public:
    GoogleDrive(std::shared_ptr<CloudDriveCredentials> credentials, std::string clientId, std::string clientSecret,
                std::string redirectURI);
    ~GoogleDrive() override;

    bool GetQuota(uint64_t& usedBytes, uint64_t& limitBytes) override;
    std::shared_ptr<CloudDriveFolder> GetRootFolder() override;
    std::shared_ptr<CloudDriveFolder> CreateFolder(const std::shared_ptr<CloudDriveEntity>& parent,
                                                   const std::string& name) override;
    std::vector<std::shared_ptr<CloudDriveEntity>> ListEntities(const std::shared_ptr<CloudDriveEntity>& folder,
                                                                std::string& pageToken,
                                                                CloudCallResult* status) override;
    std::shared_ptr<CloudDriveEntity> GetEntityById(const std::string& id, CloudCallResult* status) override;
    std::shared_ptr<CloudDriveEntity> GetEntityByPath(const std::u16string& path, CloudCallResult* status) override;
    bool DeleteFile(const std::string& id) override;
    void ClearCache() override;

    std::shared_ptr<CloudDriveFile> UploadFile(const std::string& fileId, const std::shared_ptr<CloudDriveEntity>& parent,
                                               const std::string& name, const std::string& mimeType,
                                               std::shared_ptr<DraveneMIMEEngineCommon::DVDataReadable> data,
                                               CloudProgressFunction progress) override;
    // A session URL is kept only when it is an https address on the upload host: every chunk
    // carries the bearer token to it.
    CloudUploadSession InitializeUpload(const std::string& fileId, const std::shared_ptr<CloudDriveEntity>& parent,
                                        const std::string& name, const std::string& mimeType) override;
    // True only for a 308 whose "Range" confirms every byte up to the chunk's last.
    boost::future<bool> AppendUpload(const CloudUploadSession& session, uint64_t offset,
                                     std::shared_ptr<DraveneMIMEEngineCommon::DVDataReadable> chunk,
                                     CloudProgressFunction progress) override;
    // An empty last chunk completes the session with "bytes */<offset>".
    std::shared_ptr<CloudDriveFile> FinishUpload(const CloudUploadSession& session, uint64_t offset,
                                                 std::shared_ptr<DraveneMIMEEngineCommon::DVDataReadable> last,
                                                 CloudProgressFunction progress) override;
    // The sink receives bytes only from the answer that is the asked range (a 206 at `first`, or a
    // 200 for the whole file). The future is set on the transfer thread, or after a token refresh
    // on a thread of its own.
    boost::future<bool> DownloadBytes(const std::string& fileId, uint64_t first, uint64_t last,
                                      CloudProgressFunction progress,
                                      std::shared_ptr<DraveneMIMEEngineCommon::DVDataStreamOut> sink) override;

    // Renames or moves (or both) one file or folder by its paths.
    bool Rename(const std::u16string& from, const std::u16string& to) override;
    // One metadata update: the new name (empty keeps it) and, when the parent differs, the move.
    std::shared_ptr<CloudDriveEntity> UpdateMetaInfo(const std::shared_ptr<CloudDriveFolder>& newParent,
                                                     const std::shared_ptr<CloudDriveEntity>& source,
                                                     const std::string& newName);

    // The drive's name for dropping its path-to-folder cache.
    void ClearPathCache() { ClearCache(); }

    // One page of a files query. An "error" answer is a failure (status 0, 4 for 401), never an
    // empty folder: callers would create a duplicate of a folder they could not see.
    std::vector<std::shared_ptr<CloudDriveEntity>> ListEntities(const std::string& query,
                                                                const std::shared_ptr<CloudDriveEntity>& parent,
                                                                std::string& pageToken, CloudCallResult* status);

    // Runs the prepared shared request; the caller holds the request lock.
    CloudCallResult PerformJSONCall(boost::property_tree::ptree& tree,
                                    std::shared_ptr<DraveneMIMEEngineCommon::DVDataReadable> body);

    // The base of every request: the configured Google API host.
    static std::string APIBase();
    // Bodies shorter than this go through the shared request; longer ones get a request of their own.
    static constexpr uint64_t kSharedRequestLimit = 4096;
    // How many folders a path may hold; deeper paths are refused rather than walked.
    static constexpr int kMaxPathDepth = 256;

private:
    CloudCallResult Call(const std::string& url, const std::string& method, boost::property_tree::ptree& tree,
                         std::shared_ptr<DraveneMIMEEngineCommon::DVDataReadable> body = nullptr);
    std::shared_ptr<CloudDriveEntity> LookUpPath(const std::u16string& path, CloudCallResult& status, int depth);
    std::shared_ptr<CloudDriveEntity> LookUpId(const std::string& id, CloudCallResult& status, int depth);
    std::shared_ptr<CloudDriveEntity> CreateDriveEntity(const std::shared_ptr<CloudDriveEntity>& parent,
                                                        const std::string& name, const std::string& mimeType);
    std::shared_ptr<CloudDriveFolder> CachedFolder(const std::u16string& path);
    void CacheFolder(const std::u16string& path, const std::shared_ptr<CloudDriveFolder>& folder);
    void Report(DVNetwork::OperationStatus status);
    std::shared_ptr<CloudDriveFile> CreateUploadInternal(const std::string& fileId,
                                                         const std::shared_ptr<CloudDriveEntity>& parent,
                                                         const std::string& name, const std::string& mimeType,
                                                         std::shared_ptr<DraveneMIMEEngineCommon::DVDataReadable> data,
                                                         CloudProgressFunction progress, bool firstAttempt);
    std::shared_ptr<CloudDriveFile> FinishUploadAttempt(const CloudUploadSession& session, uint64_t offset,
                                                        std::shared_ptr<DraveneMIMEEngineCommon::DVDataReadable> last,
                                                        CloudProgressFunction progress, bool firstAttempt);
    // The answer of an upload as a file, or null; a 401 answer refreshes the token and sets `repeat`.
    std::shared_ptr<CloudDriveFile> UploadAnswer(const std::string& operation, const std::string& body,
                                                 const std::shared_ptr<CloudDriveEntity>& parent, uint64_t size,
                                                 bool firstAttempt, bool& repeat, const std::string& token);
    void PurgeCachedPaths(const std::u16string& oldPath);
    // Renews the rejected access token (0 on success); a failure is reported as unreachable (4)
    // or refused. Takes no drive member, so that a download's own thread may run it.
    static int RenewAccessToken(const std::shared_ptr<CloudDriveCredentials>& credentials, const std::string& clientId,
                                const std::string& clientSecret, const std::string& rejectedToken,
                                const std::function<void(DVNetwork::OperationStatus)>& report);

    std::map<std::u16string, std::shared_ptr<CloudDriveFolder>> folderCache_;
    // The cache has its own lock: a rename purges it while lookups on other threads fill it.
    std::mutex cacheLock_;
    std::shared_ptr<CurlW> request_;
    std::recursive_mutex requestLock_;
};

// Makes Google Drive the drive of provider 1 for the storage-space factory.
bool RegisterGoogleDrive();
