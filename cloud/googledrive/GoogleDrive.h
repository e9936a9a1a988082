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
    bool Rename(const std::u16string& from, const std::u16string& to) override;
    bool DeleteFile(const std::string& id) override;
    void ClearCache() override;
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

    std::map<std::u16string, std::shared_ptr<CloudDriveFolder>> folderCache_;
    // The cache has its own lock: a rename purges it while lookups on other threads fill it.
    std::mutex cacheLock_;
    std::shared_ptr<CurlW> request_;
    std::recursive_mutex requestLock_;
};

// Makes Google Drive the drive of provider 1 for the storage-space factory.
bool RegisterGoogleDrive();
