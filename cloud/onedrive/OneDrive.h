// The client of one OneDrive account (Microsoft Graph v1.0, the user's own "/me/drive"): metadata
// requests over one shared curl wrapper with one token refresh per rejected call, ranged
// downloads that follow the content redirect, and uploads through upload sessions in chunks.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include <boost/property_tree/ptree.hpp>

#include "streams/fs/CloudDrive.h"

class CurlW;

namespace DraveneMIMEEngineCommon {
class DVDataReadable;
}

class OneDrive : public CloudDrive {
public:
    // Chunks of an upload session: a multiple of 320 KiB, as Graph asks.
    static constexpr int32_t kUploadChunkSize = 327680;

    OneDrive(std::shared_ptr<CloudDriveCredentials> credentials, std::string clientId, std::string clientSecret,
             std::string redirectURI);
    ~OneDrive() override;

    bool GetQuota(uint64_t& usedBytes, uint64_t& limitBytes) override;
    // "root", without a request.
    std::shared_ptr<CloudDriveFolder> GetRootFolder() override;
    std::shared_ptr<CloudDriveFolder> CreateFolder(const std::shared_ptr<CloudDriveEntity>& parent,
                                                   const std::string& name) override;
    // One page; the next-page link is followed only on the Graph service root, as it carries
    // the token.
    std::vector<std::shared_ptr<CloudDriveEntity>> ListEntities(const std::shared_ptr<CloudDriveEntity>& folder,
                                                                std::string& nextLink,
                                                                CloudCallResult* status) override;
    std::shared_ptr<CloudDriveEntity> GetEntityById(const std::string& id, CloudCallResult* status) override;
    std::shared_ptr<CloudDriveEntity> GetEntityByPath(const std::u16string& path, CloudCallResult* status) override;
    bool Rename(const std::u16string& from, const std::u16string& to) override;
    // The root is never deleted.
    bool DeleteFile(const std::string& id) override;

    // An upload session in chunks of 320 KiB; an empty source goes up in one simple request.
    std::shared_ptr<CloudDriveFile> UploadFile(const std::string& fileId, const std::shared_ptr<CloudDriveEntity>& parent,
                                               const std::string& name, const std::string& mimeType,
                                               std::shared_ptr<DraveneMIMEEngineCommon::DVDataReadable> data,
                                               CloudProgressFunction progress) override;
    boost::future<bool> DownloadBytes(const std::string& fileId, uint64_t first, uint64_t last,
                                      CloudProgressFunction progress,
                                      std::shared_ptr<DraveneMIMEEngineCommon::DVDataStreamOut> sink) override;

    // Runs the prepared shared request; the caller holds the request lock. Answers that are no
    // JSON, HTTP errors without an error object and busy answers (429, 503: 3) are failures.
    CloudCallResult PerformJSONCall(boost::property_tree::ptree& document,
                                    std::shared_ptr<DraveneMIMEEngineCommon::DVDataReadable> body);

    // The Graph service root, "<Graph host>/v1.0".
    static std::string ServiceRoot();

private:
    CloudCallResult Call(const std::string& url, const std::string& method, boost::property_tree::ptree& document,
                         std::shared_ptr<DraveneMIMEEngineCommon::DVDataReadable> body = nullptr);
    void Report(DVNetwork::OperationStatus status);
    std::string OpenUploadSession(const std::shared_ptr<CloudDriveEntity>& parent, const std::string& name,
                                  bool replace);
    std::shared_ptr<CloudDriveFile> UploadEmptyFile(const std::shared_ptr<CloudDriveEntity>& parent,
                                                    const std::string& name);

    std::shared_ptr<CurlW> request_;
    std::recursive_mutex requestLock_;
};

// Makes OneDrive the drive of provider 3 for the storage-space factory.
bool RegisterOneDrive();
