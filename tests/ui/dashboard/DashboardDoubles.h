// Spaces and a space manager with settable answers, for the dashboard's items.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "agents/spaces/ISpace.h"
#include "agents/spaces/SpaceManager.h"
#include "agents/spaces/SpaceStorageLocation.h"
#include "platform/HostPath.h"
#include "profiles/engine/IVMRProfile.h"
#include "streams/fs/PathTraits.h"
#include "tests/profiles/engine/ProfileEngineTestSupport.h"

namespace DashboardTest {

// These doubles answer the dashboard's questions from plain members that a test fills in
// beforehand or changes while views are reading. A space gives one root for each of its location
// getters, its manager looks spaces up by UID in two maps kept in step under one mutex, and a
// profile keeps its stores in a list that the store getters search. Values that stand alone are
// atomics, while texts, lists and structs sit behind a mutex, so a worker may read while the test
// thread writes. Setters only record the value and send no change notice, so a test has to prompt
// the view itself.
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
    // Set before the views read it.
    std::string GetFailureText() override { return failure; }
    uint64_t GetFlags() override { return 0; }
    // Always reports success, and any value is accepted. The store is atomic because the status
    // may be changed while another thread reads it.
    int SetStatus(int value) override
    {
        status.store(value);
        return 0;
    }
    // Name and UID stay as constructed. A UID that changed here would no longer match the key
    // under which the manager filed the space.
    void SetName(const std::u16string&) override {}
    void SetUID(const std::string&) override {}

    // Builds a new local-file traits object on each call, so two returned paths share no traits. A
    // subclass that overrides only some of the location getters still gets this local path from
    // the others.
    DVFileSystem::DVPath Root() const
    {
        return DVFileSystem::DVPath(std::make_shared<DVFileSystem::DVPathTraitsFile>(), root_);
    }

    std::atomic<int> status {0};
    std::string failure;

private:
    std::string uid_;
    std::u16string name_;
    int provider_;
    std::u16string root_;
};

class TestSpaceManager : public VMRAppCommon::SpaceManager {
public:
    TestSpaceManager() : SpaceManager(nullptr) {}
    // Creates nothing and yields null whatever the arguments; spaces enter this manager through
    // Add.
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
    // A UID that was never added counts as in use: after Add("A", ..., false), "A" gives false
    // while an unknown "B" gives true. The count check comes first because operator[] on a missing
    // key would insert false and change later answers.
    bool IsSpaceInUse(const std::string& uid) override
    {
        std::lock_guard<std::mutex> hold(lock_);
        return inUse_.count(uid) ? inUse_[uid] : true;
    }
    // Returns the concrete type so that the test can go on setting status and failure on the
    // object the manager hands out. Adding the same UID again replaces both the space and its
    // in-use answer; holders of the earlier space keep it alive.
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

// A profile whose state, stores and locations the test sets.
class TestProfile : public ProfileEngineTest::MemoryProfile {
public:
    TestProfile(const std::u16string& name, const std::string& uid, int type = VMRAppCommon::ProfileKindBackup)
        : MemoryProfile(name, uid, u"/nonexistent", type)
    {
    }
    // One store with the answers the profile gives for it. The key stays null and the locations
    // empty until the test sets them.
    struct Store {
        std::shared_ptr<DraveneMIMEEngineCommon::AssetStoreBase> store;
        std::string uid;
        uint64_t flags = 0;
        std::shared_ptr<std::vector<uint8_t>> key;
        std::vector<std::shared_ptr<DraveneMIMEEngineCommon::StorageLocation>> locations;
    };

    int GetStatus() override { return runStatus.load(); }
    uint64_t GetFlags() override { return flagWord.load(); }
    int GetSourceType() override { return sourceType.load(); }
    std::u16string GetSourceInfo() override
    {
        std::lock_guard<std::mutex> hold(lock);
        return sourceText;
    }
    std::shared_ptr<DraveneMIMEEngineCommon::ScheduleSpec> GetSchedule() override
    {
        std::lock_guard<std::mutex> hold(lock);
        return schedule;
    }
    VMRAppCommon::ProfileSyncStatus GetLastSyncStatus() override
    {
        std::lock_guard<std::mutex> hold(lock);
        return last;
    }
    // The argument is ignored: every store is returned, in the order added. The list is a copy, so
    // a caller can walk it without holding the lock.
    std::vector<std::shared_ptr<DraveneMIMEEngineCommon::AssetStoreBase>> GetStores(int) override
    {
        std::lock_guard<std::mutex> hold(lock);
        std::vector<std::shared_ptr<DraveneMIMEEngineCommon::AssetStoreBase>> out;
        for (const auto& one : stores)
            out.push_back(one.store);
        return out;
    }
    // Matches by object identity, not by name or content; a store that was not added here gives an
    // empty UID.
    std::string GetStoreUID(const std::shared_ptr<DraveneMIMEEngineCommon::AssetStoreBase>& store) override
    {
        std::lock_guard<std::mutex> hold(lock);
        for (const auto& one : stores)
            if (one.store == store)
                return one.uid;
        return {};
    }
    // An unknown UID gives 0, the same answer as a store without flags, so 0 does not prove that
    // the store exists.
    uint64_t GetStoreFlags(const std::string& uid) override
    {
        std::lock_guard<std::mutex> hold(lock);
        for (const auto& one : stores)
            if (one.uid == uid)
                return one.flags;
        return 0;
    }
    // A known store gives 0 even when it has no key, in which case key becomes null. The key bytes
    // are shared with the stored entry, not copied, and the public key is always emptied. For an
    // unknown UID the result is 2 and both outputs keep what the caller had in them.
    int GetStoreEncryption(const std::string& uid, std::shared_ptr<std::vector<uint8_t>>& key,
                           std::string& publicKey) override
    {
        std::lock_guard<std::mutex> hold(lock);
        for (const auto& one : stores)
            if (one.uid == uid) {
                key = one.key;
                publicKey.clear();
                return 0;
            }
        return 2;
    }
    std::vector<std::shared_ptr<DraveneMIMEEngineCommon::StorageLocation>> GetStoreLocations(
        const std::string& uid) override
    {
        std::lock_guard<std::mutex> hold(lock);
        for (const auto& one : stores)
            if (one.uid == uid)
                return one.locations;
        return {};
    }

    // Only counts the request; runStatus stays as it was until the test changes it.
    void CancelSync(bool) override { ++cancels; }

    // The reference points into the vector, so fill in key and locations before the next AddStore,
    // which may move the entries. The UID also becomes the store's name, widened character by
    // character, which holds for ASCII only.
    Store& AddStore(const std::string& uid, uint64_t flags = 0)
    {
        std::lock_guard<std::mutex> hold(lock);
        Store one;
        one.store = std::make_shared<ProfileEngineTest::ScriptedStore>(std::u16string(uid.begin(), uid.end()));
        one.uid = uid;
        one.flags = flags;
        stores.push_back(one);
        return stores.back();
    }
    // The time is fixed so that whatever is derived from it does not depend on when the test runs.
    void SetLast(uint16_t status)
    {
        std::lock_guard<std::mutex> hold(lock);
        last.status = status;
        last.time = 1'700'000'000;
    }
    // Makes a new schedule each time, so a pointer handed out by GetSchedule earlier keeps its old
    // kind. The kind is narrowed to eight bits: 256 would become 0.
    void SetSchedule(int kind)
    {
        std::lock_guard<std::mutex> hold(lock);
        schedule = std::make_shared<DraveneMIMEEngineCommon::ScheduleSpec>();
        schedule->kind = static_cast<uint8_t>(kind);
    }

    // Guards sourceText, schedule, last and stores. It is public so that a test can hold it while
    // writing those directly, but it is not recursive: calling one of the locking getters or
    // setters with it held would deadlock.
    std::mutex lock;
    std::atomic<int> runStatus {VMRAppCommon::ProfileReady};
    std::atomic<uint64_t> flagWord {0};
    std::atomic<int> sourceType {6};
    std::atomic<int> cancels {0};
    std::u16string sourceText = u"/home/user/mail";
    std::shared_ptr<DraveneMIMEEngineCommon::ScheduleSpec> schedule;
    VMRAppCommon::ProfileSyncStatus last;
    std::vector<Store> stores;
};

// A location of a space: its status and folder.
inline std::shared_ptr<VMRAppCommon::SpaceStorageLocation> SpaceLocation(const std::string& spaceUID,
                                                                         const std::string& hostPath, int status)
{
    // The location's identifier follows from the space alone, so "S1" gives "loc-S1" and two
    // locations of one space share it.
    return std::make_shared<VMRAppCommon::SpaceStorageLocation>(
        spaceUID,
        DVFileSystem::DVPath(std::make_shared<DVFileSystem::DVPathTraitsFile>(), DVPlatform::FromHostPath(hostPath)),
        u"folder",
        0, 0, status, "loc-" + spaceUID, 0, 0);
}

}  // namespace DashboardTest
