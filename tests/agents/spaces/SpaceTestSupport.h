// Drives that answer nothing, and a handler that collects posted notifications, for the space
// tests.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "core/notify/DVNotificationCenter.h"
#include "streams/fs/CloudDrive.h"

namespace VelmoorTest {

// Stands in for a provider's drive where a space needs one to exist but not to work. Lookups
// return null or empty results and changes report failure, except that CreateFolderTree reports
// success, so a caller that wants its folder made can go on.
class IdleCloudDrive : public CloudDrive {
public:
    IdleCloudDrive(int32_t provider, const std::string& accountKey)
        : CloudDrive(provider, std::make_shared<CloudDriveCredentials>(accountKey), "", "", "")
    {
    }
    bool GetQuota(uint64_t&, uint64_t&) override { return false; }
    std::shared_ptr<CloudDriveFolder> GetRootFolder() override { return {}; }
    std::shared_ptr<CloudDriveFolder> CreateFolder(const std::shared_ptr<CloudDriveEntity>&, const std::string&) override
    {
        return {};
    }
    bool CreateFolderTree(const std::u16string&) override { return true; }
    std::vector<std::shared_ptr<CloudDriveEntity>> ListEntities(const std::shared_ptr<CloudDriveEntity>&, std::string&,
                                                                CloudCallResult*) override
    {
        return {};
    }
    std::shared_ptr<CloudDriveEntity> GetEntityById(const std::string&, CloudCallResult*) override { return {}; }
    std::shared_ptr<CloudDriveEntity> GetEntityByPath(const std::u16string&, CloudCallResult*) override { return {}; }
    bool Rename(const std::u16string&, const std::u16string&) override { return false; }
    bool DeleteFile(const std::string&) override { return false; }
};

// Notifications come in on the delivery thread while the test reads on its own, so the mutex
// guards the list on both sides.
class CollectingHandler : public DraveneMIMEEngineCommon::IDVNotificationHandler {
public:
    void HandleNotification(std::shared_ptr<DraveneMIMEEngineCommon::IDVNotification> notification) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        received_.push_back(std::move(notification));
        changed_.notify_all();
    }

    // Returns a copy, so the caller can walk through it without the lock while more notifications
    // arrive.
    std::vector<std::shared_ptr<DraveneMIMEEngineCommon::IDVNotification>> Received()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return received_;
    }

    // Waits (bounded) until at least `count` notifications arrived; returns what arrived.
    std::vector<std::shared_ptr<DraveneMIMEEngineCommon::IDVNotification>> WaitFor(size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // The condition is checked before waiting, so notifications that came earlier return at
        // once. After ten seconds it gives up and returns fewer than asked for, so callers have to
        // check the size.
        changed_.wait_for(lock, std::chrono::seconds(10), [&] { return received_.size() >= count; });
        return received_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::shared_ptr<DraveneMIMEEngineCommon::IDVNotification>> received_;
};

}  // namespace VelmoorTest
