// The least profile kind: settings live in memory and every store operation succeeds without
// storing anything. Tests and benchmarks derive their kinds from it and keep what they look at.
#pragma once

#include <mutex>
#include <set>
#include <string>

#include "profiles/engine/VMRProfileBase.h"

namespace ProfileEngineTest {

// Gives the virtual operations of VMRProfileBase stub answers: most setters just return 0, and
// most getters give a fixed value whatever was set before. Real values are kept for the profile
// name and the new-folder switch, in base members under dataMutex, and for the latest sync
// outcome, under a separate lock. A derived kind overrides the operations whose effects its test
// needs to see.
class MemoryProfile : public VMRAppCommon::VMRProfileBase {
public:
    using VMRProfileBase::VMRProfileBase;
    using VMRProfileBase::SetFlags;

    int LoadProfile() override { return 0; }
    int SetProfileName(const std::u16string& name) override
    {
        // The mutex is recursive, so a thread that already holds dataMutex can call this setter
        // without blocking itself.
        std::lock_guard<std::recursive_mutex> data(dataMutex);
        profileName = name;
        return 0;
    }
    // The status argument is left unwritten, so a caller may use it only after a true result.
    bool GetFolderQueryStatus(const std::string&, int&) override { return false; }
    int SetAutoBackupNewFolders(bool on) override
    {
        std::lock_guard<std::recursive_mutex> data(dataMutex);
        autoBackupNewFolders = on;
        return 0;
    }
    int SetSchedule() override { return 0; }
    int SetServerConfiguration(const std::string&) override { return 0; }
    int SetSourceInfo() override { return 0; }
    int AddStore(const std::shared_ptr<VMRAppCommon::StoreInfo>&) override { return 0; }
    int DeleteStore(const std::string&) override { return 0; }
    int SetLastStatus() override { return 0; }
    int GetLastStatus() override { return VMRAppCommon::ProfileReady; }
    uint64_t GetLastIndexedItemID() override { return 0; }
    int SetLastIndexedItemID(uint64_t) override { return 0; }
    int SetStoreLocations(const std::string&) override { return 0; }
    int SetAssetCountDay() override { return 0; }
    int SetFlags() override { return 0; }
    int SetStoreFlags(const std::string&) override { return 0; }
    int AddSpaceLocation(const LocationPtr&) override { return 0; }
    int RemoveSpaceLocation(const std::string&) override { return 0; }
    int UpdateSpaceLocation(const LocationPtr&) override { return 0; }
    int SetFolderQueryStatuses(const VMRAppCommon::FolderQueryStatusList&, bool) override { return 0; }
    // Reports success without touching the set, so whatever the caller had in it stays there.
    int GetFoldersWithQueryStatus(int, std::set<std::string>&) override { return 0; }
    VMRAppCommon::ProfileSyncStatus GetSyncHistory() override
    {
        std::lock_guard<std::mutex> hold(historyLock_);
        // Returned by value: the copy is made before the lock is released. Until the first
        // AddSyncHistory it is a default-constructed status.
        return history_;
    }
    int AddSyncHistory(const VMRAppCommon::ProfileSyncStatus& outcome) override
    {
        std::lock_guard<std::mutex> hold(historyLock_);
        // There is one slot, not a list: each outcome replaces the one before it.
        history_ = outcome;
        return 0;
    }
    int CreateProgressPresenter(std::shared_ptr<DraveneCommon::ICancelableProgressPresenter>& presenter, int,
                                const std::u16string&, int, std::function<bool()>) override
    {
        // Drops any presenter the caller passed in, so the failure code 2 comes with a null
        // pointer, not a stale object.
        presenter.reset();
        return 2;
    }
    int RemoveProfileData() override { return 0; }

private:
    std::mutex historyLock_;
    VMRAppCommon::ProfileSyncStatus history_;
};

}  // namespace ProfileEngineTest
