// The client of one Dropbox account (API v2): metadata calls on the API host over one shared curl
// wrapper, file contents on the content host, one token renewal per rejected request.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "streams/fs/CloudDrive.h"
#include "streams/transfer/CurlTypes.h"

class CurlW;

namespace DraveneMIMEEngineCommon {
class DVDataReadable;
}

class DropboxDrive : public CloudDrive {
public:
    // The outcome of a request whose token stayed rejected (renewal failed, or 401 again).
    static constexpr int kTokenRejected = 94;
    // Sources below this go through the shared request; larger ones get a request of their own.
    static constexpr uint64_t kSharedRequestLimit = 4096;

    DropboxDrive(std::shared_ptr<CloudDriveCredentials> credentials, std::string clientId, std::string clientSecret,
                 std::string redirectURI);
    ~DropboxDrive() override;

    bool GetQuota(uint64_t& usedBytes, uint64_t& limitBytes) override;
    std::shared_ptr<CloudDriveFolder> GetRootFolder() override;
    std::shared_ptr<CloudDriveFolder> CreateFolder(const std::shared_ptr<CloudDriveEntity>& parent,
                                                   const std::string& name) override;
    // One page: list_folder, then list_folder/continue with the cursor.
    std::vector<std::shared_ptr<CloudDriveEntity>> ListEntities(const std::shared_ptr<CloudDriveEntity>& folder,
                                                                std::string& cursor,
                                                                CloudCallResult* status) override;
    // An id or a path; the parent id is found with a second lookup below the top level.
    std::shared_ptr<CloudDriveEntity> GetEntityById(const std::string& id, CloudCallResult* status) override;
    std::shared_ptr<CloudDriveEntity> GetEntityByPath(const std::u16string& path, CloudCallResult* status) override;
    bool Rename(const std::u16string& from, const std::u16string& to) override;
    // True only when the answer names the item asked for; the root is never deleted.
    bool DeleteFile(const std::string& id) override;

    std::shared_ptr<CloudDriveFile> UploadFile(const std::string& fileId, const std::shared_ptr<CloudDriveEntity>& parent,
                                               const std::string& name, const std::string& mimeType,
                                               std::shared_ptr<DraveneMIMEEngineCommon::DVDataReadable> data,
                                               CloudProgressFunction progress) override;
    // The session id goes in the session's upload URL field.
    CloudUploadSession InitializeUpload(const std::string& fileId, const std::shared_ptr<CloudDriveEntity>& parent,
                                        const std::string& name, const std::string& mimeType) override;
    boost::future<bool> AppendUpload(const CloudUploadSession& session, uint64_t offset,
                                     std::shared_ptr<DraveneMIMEEngineCommon::DVDataReadable> chunk,
                                     CloudProgressFunction progress) override;
    // Commits with "overwrite" when the session's folder has no parent id (a replacement), else "add".
    std::shared_ptr<CloudDriveFile> FinishUpload(const CloudUploadSession& session, uint64_t offset,
                                                 std::shared_ptr<DraveneMIMEEngineCommon::DVDataReadable> last,
                                                 CloudProgressFunction progress) override;
    boost::future<bool> DownloadBytes(const std::string& fileId, uint64_t first, uint64_t last,
                                      CloudProgressFunction progress,
                                      std::shared_ptr<DraveneMIMEEngineCommon::DVDataStreamOut> sink) override;

    // Runs the prepared shared request (the caller holds the request lock): a curl code, 94 for a
    // token that stayed rejected, 28 for a busy service (429, 503), 22 for an HTTP error without
    // a Dropbox error object.
    int PerformRequest(std::string& response, const std::string* body, CurlHeaderPairs headers);

    static std::string APIBase();
    static std::string ContentBase();

private:
    // One exchange on `request` with one renewal of a rejected token; `headers` starts with
    // "Authorization", which a renewal replaces. Reports the outcome.
    int Exchange(CurlW& request, CurlHeaderPairs& headers, std::shared_ptr<DraveneMIMEEngineCommon::DVDataReadable> body,
                 std::string& response);
    CurlHeaderPairs Headers(bool json) const;
    void Report(DVNetwork::OperationStatus status);

    std::shared_ptr<CurlW> request_;
    std::recursive_mutex requestLock_;
};

// Makes Dropbox the drive of provider 2 for the storage-space factory.
bool RegisterDropboxDrive();
