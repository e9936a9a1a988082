// The client of one pCloud account: form requests to the API host of the account's region (read
// from the stored token's "us." or "eu." prefix on every request), multipart uploads of whole
// files, and downloads in two steps, a file link and then the bytes from the host it names.
// pCloud tokens do not expire: nothing is renewed.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "streams/fs/CloudDrive.h"

class CurlW;

namespace DraveneMIMEEngineCommon {
class DVDataReadable;
struct CloudHttpAnswer;
}  // namespace DraveneMIMEEngineCommon

class PCloudDrive : public CloudDrive {
public:
    // Sources below this go through the shared request; larger ones get a request of their own.
    static constexpr uint64_t kSharedRequestLimit = 4096;
    // A parent chain longer than this (or a cycle) ends a lookup: no real drive is that deep.
    static constexpr int kMaxParentDepth = 64;

    PCloudDrive(std::shared_ptr<CloudDriveCredentials> credentials, std::string clientId, std::string clientSecret,
                std::string redirectURI);
    ~PCloudDrive() override;

    bool GetQuota(uint64_t& usedBytes, uint64_t& limitBytes) override;
    // "d0", without a request.
    std::shared_ptr<CloudDriveFolder> GetRootFolder() override;
    std::shared_ptr<CloudDriveFolder> CreateFolder(const std::shared_ptr<CloudDriveEntity>& parent,
                                                   const std::string& name) override;
    // The whole folder in one answer; the continuation comes back empty.
    std::vector<std::shared_ptr<CloudDriveEntity>> ListEntities(const std::shared_ptr<CloudDriveEntity>& folder,
                                                                std::string& continuation,
                                                                CloudCallResult* status) override;
    std::shared_ptr<CloudDriveEntity> GetEntityById(const std::string& id, CloudCallResult* status) override;
    // 5 for pCloud's 2055 (no such file or folder), 6 for 2002 (a folder of the path is missing).
    std::shared_ptr<CloudDriveEntity> GetEntityByPath(const std::u16string& path, CloudCallResult* status) override;
    bool Rename(const std::u16string& from, const std::u16string& to) override;
    // A file, or a folder with everything in it; the root and ids without a number are refused.
    bool DeleteFile(const std::string& id) override;

    std::shared_ptr<CloudDriveFile> UploadFile(const std::string& fileId, const std::shared_ptr<CloudDriveEntity>& parent,
                                               const std::string& name, const std::string& mimeType,
                                               std::shared_ptr<DraveneMIMEEngineCommon::DVDataReadable> data,
                                               CloudProgressFunction progress) override;
    // The link request, then the bytes from the link's host without the token.
    boost::future<bool> DownloadBytes(const std::string& fileId, uint64_t first, uint64_t last,
                                      CloudProgressFunction progress,
                                      std::shared_ptr<DraveneMIMEEngineCommon::DVDataStreamOut> sink) override;

    // The API base URL of a location: 1 the United States, 2 Europe, empty for any other.
    static std::string PCloudAPIHost(int locationId);

private:
    struct Token {
        bool usable = false;
        std::string base;
        std::string bearer;
    };
    // The location and bearer token of the stored token; unusable when it is shorter than its
    // three-character prefix.
    Token ReadToken() const;
    // Runs one form request on the shared request (the caller holds the request lock): a curl
    // code, with 28 for a busy service (429, 503). The form is empty for a GET.
    int Run(const Token& token, const std::string& method, const std::map<std::string, std::string>& form,
            std::string& response, bool report = true);
    void ReportStatus(int code);
    std::shared_ptr<CloudDriveEntity> LookUpId(const std::string& id, CloudCallResult& status, int depth);

    std::shared_ptr<CurlW> request_;
    std::recursive_mutex requestLock_;
};

// Makes pCloud the drive of provider 4 for the storage-space factory.
bool RegisterPCloudDrive();
