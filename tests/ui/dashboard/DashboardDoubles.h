// Spaces and a space manager with settable answers, for the dashboard's items.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "agents/spaces/ISpace.h"
#include "agents/spaces/SpaceManager.h"
#include "streams/fs/PathTraits.h"

namespace DashboardTest {

class TestSpace : public VMRAppCommon::ISpace {
public:
    TestSpace(std::string uid, std::u16string name, int provider, std::u16string root = u"/spaces/root")
        : uid_(std::move(uid)), name_(std::move(name)), provider_(provider), root_(std::move(root))
    {
    }
    int GetSenderType() override { return 0; }
    int Initialize() override { return 0; }
    int Close() override { return 0; }
    std::u16string GetName() override { return name_; }
    std::string GetUID() override { return uid_; }
    DVFileSystem::DVPath GetLocalDirLocation() override { return Root(); }
    DVFileSystem::DVPath GetCloudLocation() override { return Root(); }
    DVFileSystem::DVPath GetLocalLocation() override { return Root(); }
    DVFileSystem::DVPath GetLocation() override { return Root(); }
    int GetCloudProvider() override { return provider_; }
    int GetReplicationMode() override { return VMRAppCommon::ReplicationLocalOnly; }
    int GetStatus() override { return status.load(); }
    uint64_t GetFlags() override { return 0; }
    int SetStatus(int value) override
    {
        status.store(value);
        return 0;
    }
    void SetName(const std::u16string&) override {}
    void SetUID(const std::string&) override {}

    DVFileSystem::DVPath Root() const
    {
        return DVFileSystem::DVPath(std::make_shared<DVFileSystem::DVPathTraitsFile>(), root_);
    }

    std::atomic<int> status {0};

private:
    std::string uid_;
    std::u16string name_;
    int provider_;
    std::u16string root_;
};

class TestSpaceManager : public VMRAppCommon::SpaceManager {
public:
    TestSpaceManager() : SpaceManager(nullptr) {}
    std::shared_ptr<VMRAppCommon::ISpace> CreateSpace(const std::u16string&, const std::string&,
                                                      const DVFileSystem::DVPath&, const DVFileSystem::DVPath&, int,
                                                      uint64_t) override
    {
        return nullptr;
    }
    std::shared_ptr<VMRAppCommon::ISpace> GetSpace(const std::string& uid) override
    {
        std::lock_guard<std::mutex> hold(lock_);
        auto found = spaces_.find(uid);
        return found == spaces_.end() ? nullptr : found->second;
    }
    bool IsSpaceInUse(const std::string& uid) override
    {
        std::lock_guard<std::mutex> hold(lock_);
        return inUse_.count(uid) ? inUse_[uid] : true;
    }
    std::shared_ptr<TestSpace> Add(const std::string& uid, const std::u16string& name, int provider, bool inUse,
                                   std::u16string root = u"/spaces/root")
    {
        auto space = std::make_shared<TestSpace>(uid, std::u16string(name), provider, std::move(root));
        std::lock_guard<std::mutex> hold(lock_);
        spaces_[uid] = space;
        inUse_[uid] = inUse;
        return space;
    }

private:
    std::mutex lock_;
    std::map<std::string, std::shared_ptr<VMRAppCommon::ISpace>> spaces_;
    std::map<std::string, bool> inUse_;
};

}  // namespace DashboardTest
