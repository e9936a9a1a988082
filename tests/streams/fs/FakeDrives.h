// In-memory FTP and cloud drives for the path-layer tests: they answer from maps and can be told
// to fail.
#pragma once

#include <algorithm>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "streams/LockedData.h"
#include "streams/fs/CloudDrive.h"
#include "streams/fs/FTPDrive.h"

namespace VelmoorTest {

// Both drives keep a file's bytes in a string: reads stop at its end, writes grow it.
inline uint64_t ReadStored(const std::string& data, uint64_t offset, void* buffer, uint64_t count)
{
    if (offset >= data.size())
        return 0;
    const uint64_t n = std::min<uint64_t>(count, data.size() - offset);
    std::memcpy(buffer, data.data() + offset, n);
    return n;
}

inline uint64_t WriteStored(std::string& data, uint64_t offset, const void* bytes, uint64_t count)
{
    if (data.size() < offset + count)
        data.resize(offset + count);
    std::memcpy(data.data() + offset, bytes, count);
    return count;
}

class FakeFTPDrive : public FTPDrive {
public:
    FakeFTPDrive(std::string host = "ftp.example", int32_t port = 21) : FTPDrive(std::move(host), port, 0, "key")
    {
        folders.push_back(u"/");
    }

    bool GetEntryInfo(const std::u16string& path, bool& isDirectory) override
    {
        Maybe();
        isDirectory = IsFolder(path);
        return isDirectory || files.count(path) != 0;
    }
    std::vector<FTPListEntry> ListContents(const std::u16string& directory) override
    {
        if (listFailures > 0) {
            --listFailures;
            throw std::runtime_error("FTPDrive::ListContents - unable to get list of directories");
        }
        ++listCalls;
        auto found = listings.find(directory);
        return found == listings.end() ? std::vector<FTPListEntry>() : found->second;
    }
    bool CreateDirectories(const std::u16string& path, bool recursive) override
    {
        Maybe();
        createCalls.emplace_back(path, recursive);
        if (!IsFolder(path))
            folders.push_back(path);
        return true;
    }
    bool DeleteFile(const std::u16string& path) override
    {
        Maybe();
        return files.erase(path) != 0;
    }
    bool Rename(const std::u16string& from, const std::u16string& to) override
    {
        Maybe();
        auto found = files.find(from);
        if (found == files.end() || files.count(to) != 0)
            return false;
        files[to] = found->second;
        files.erase(found);
        return true;
    }
    uint64_t GetFileSize(const std::u16string& path) override
    {
        Maybe();
        auto found = files.find(path);
        return found == files.end() ? 0 : found->second.size();
    }
    uint64_t ReadFileBytes(const std::u16string& path, uint64_t offset, void* buffer, uint64_t count) override
    {
        return ReadStored(files[path], offset, buffer, count);
    }
    uint64_t WriteFileBytes(const std::u16string& path, uint64_t offset, const void* bytes, uint64_t count) override
    {
        return WriteStored(files[path], offset, bytes, count);
    }

    bool IsFolder(const std::u16string& path) const
    {
        return std::find(folders.begin(), folders.end(), path) != folders.end();
    }

    std::map<std::u16string, std::string> files;
    std::vector<std::u16string> folders;
    std::map<std::u16string, std::vector<FTPListEntry>> listings;
    std::vector<std::pair<std::u16string, bool>> createCalls;
    int listFailures = 0;
    int listCalls = 0;
    bool throwing = false;

private:
    void Maybe()
    {
        if (throwing)
            throw std::runtime_error("control connection lost");
    }
};

class FakeCloudDrive : public CloudDrive {
public:
    FakeCloudDrive(std::string account = "account")
        : CloudDrive(CloudDropbox, std::make_shared<CloudDriveCredentials>(std::move(account)), "", "", "")
    {
        AddFolder(u"/");
    }

    std::shared_ptr<CloudDriveFolder> AddFolder(const std::u16string& path)
    {
        auto folder = std::make_shared<CloudDriveFolder>("id:" + Narrow(path), "", Narrow(path), path);
        entities[path] = folder;
        return folder;
    }
    std::shared_ptr<CloudDriveFile> AddFile(const std::u16string& path, const std::string& bytes)
    {
        auto file = std::make_shared<CloudDriveFile>("id:" + Narrow(path), "", Narrow(path), path, "", bytes.size());
        entities[path] = file;
        contents[path] = bytes;
        return file;
    }

    bool GetQuota(uint64_t& used, uint64_t& limit) override
    {
        used = quotaUsed;
        limit = quotaLimit;
        return quotaAnswers;
    }
    std::shared_ptr<CloudDriveFolder> GetRootFolder() override
    {
        return std::dynamic_pointer_cast<CloudDriveFolder>(entities[u"/"]);
    }
    std::shared_ptr<CloudDriveFolder> CreateFolder(const std::shared_ptr<CloudDriveEntity>& parent,
                                                   const std::string& name) override
    {
        std::u16string path = parent->path == u"/" ? u"/" : parent->path + u"/";
        path += std::u16string(name.begin(), name.end());
        return AddFolder(path);
    }
    // Pages are the entries given in `pages`; the token is the next page's number.
    std::vector<std::shared_ptr<CloudDriveEntity>> ListEntities(const std::shared_ptr<CloudDriveEntity>&,
                                                                std::string& token, CloudCallResult* status) override
    {
        const size_t page = token.empty() ? 0 : std::stoul(token);
        ++listCalls;
        if (!pageFailures.empty() && pageFailures.front().first == page) {
            *status = pageFailures.front().second;
            pageFailures.erase(pageFailures.begin());
            token = "garbage";
            return {};
        }
        *status = CloudCallSuccess;
        token = page + 1 < pages.size() ? std::to_string(page + 1) : std::string();
        return page < pages.size() ? pages[page] : std::vector<std::shared_ptr<CloudDriveEntity>>();
    }
    std::shared_ptr<CloudDriveEntity> GetEntityById(const std::string&, CloudCallResult* status) override
    {
        *status = CloudCallNotFound;
        return {};
    }
    std::shared_ptr<CloudDriveEntity> GetEntityByPath(const std::u16string& path, CloudCallResult* status) override
    {
        if (lookupFailures > 0) {
            --lookupFailures;
            *status = lookupCode;
            return {};
        }
        if (throwing)
            throw std::runtime_error("token refresh failed");
        auto found = entities.find(path);
        *status = found == entities.end() ? CloudCallNotFound : CloudCallSuccess;
        return found == entities.end() ? nullptr : found->second;
    }
    bool Rename(const std::u16string& from, const std::u16string& to) override
    {
        auto found = entities.find(from);
        if (found == entities.end())
            return false;
        found->second->path = to;
        entities[to] = found->second;
        entities.erase(from);
        return true;
    }
    bool DeleteFile(const std::string& id) override
    {
        deleted.push_back(id);
        for (auto it = entities.begin(); it != entities.end(); ++it) {
            if (it->second->id == id) {
                entities.erase(it);
                return true;
            }
        }
        return false;
    }
    boost::future<bool> DownloadBytes(const std::string& id, uint64_t first, uint64_t last, CloudProgressFunction,
                                      std::shared_ptr<DraveneMIMEEngineCommon::DVDataStreamOut> sink) override
    {
        for (const auto& [path, entity] : entities) {
            if (entity->id != id)
                continue;
            const std::string& bytes = contents[path];
            if (first > bytes.size())
                return boost::make_ready_future(false);
            const uint64_t end = last == UINT64_MAX ? bytes.size() : std::min<uint64_t>(bytes.size(), last + 1);
            DraveneMIMEEngineCommon::DVDataLock<DraveneMIMEEngineCommon::DVDataStreamOut> hold(sink);
            sink->Write_UnLocked(bytes.data() + first, end - first);
            return boost::make_ready_future(true);
        }
        return boost::make_ready_future(false);
    }
    std::shared_ptr<CloudDriveFile> UploadFile(const std::string& id, const std::shared_ptr<CloudDriveEntity>& parent,
                                               const std::string& name, const std::string&,
                                               std::shared_ptr<DraveneMIMEEngineCommon::DVDataReadable> data,
                                               CloudProgressFunction) override
    {
        std::u16string path = parent->path == u"/" ? u"/" : parent->path + u"/";
        path += std::u16string(name.begin(), name.end());
        for (const auto& [at, entity] : entities)
            if (!id.empty() && entity->id == id)
                path = at;
        std::string bytes;
        DraveneMIMEEngineCommon::DVDataLock<DraveneMIMEEngineCommon::DVDataReadable> hold(data);
        char chunk[4096];
        while (uint64_t n = data->Read_UnLocked(chunk, sizeof(chunk)))
            bytes.append(chunk, n);
        return AddFile(path, bytes);
    }
    static std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

    std::map<std::u16string, std::shared_ptr<CloudDriveEntity>> entities;
    std::map<std::u16string, std::string> contents;
    std::vector<std::vector<std::shared_ptr<CloudDriveEntity>>> pages;
    std::vector<std::pair<size_t, CloudCallResult>> pageFailures;
    std::vector<std::string> deleted;
    int lookupFailures = 0;
    CloudCallResult lookupCode = CloudCallNetworkFailure;
    int listCalls = 0;
    bool throwing = false;
    uint64_t quotaUsed = 10;
    uint64_t quotaLimit = 100;
    bool quotaAnswers = true;
};

}  // namespace VelmoorTest
