// A profile kind for the maintenance tests: its store rows are given whole (real archive
// collection and view-cache stores on real folders), new backup stores are made as real archive
// collections, the last indexed item id and the space-location calls are kept in memory, and the
// mirror check and store repair, which land with their own code, are scripted seams.
#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/log/Logger.h"
#include "core/text/StringConversions.h"
#include "platform/HostPath.h"
#include "profiles/engine/VMRProfileBase.h"
#include "stores/archive/ArchiveAddressText.h"
#include "stores/archive/ArchiveCollectionStore.h"
#include "tests/profiles/engine/MemoryProfile.h"
#include "tests/profiles/engine/ProfileEngineTestSupport.h"

namespace MaintenanceTest {

using namespace VMRAppCommon;
using namespace DraveneMIMEEngineCommon;

// The id starts zeroed so that it has no indeterminate bytes. The parser's answer is not looked
// at, so callers pass a uid in UUID text form.
inline ArchivedStorage::UUIDBytes CollectionIdOf(const std::string& uid)
{
    ArchivedStorage::UUIDBytes id {};
    ArchivedStorage::ParseUUIDText(uid, id.data());
    return id;
}

// The rows handed to the constructor reach the engine through LoadProfile, and rows added later
// get their store from PrepareStoreInfo. Overrides that would change stores or space locations
// elsewhere only append a line to calls, which callsLock guards because they may run on another
// thread than the test's. The std::function members let a test replace the mirror check or single
// item reads; they are read without a lock, so set them before the work starts.
class MaintenanceProfile : public ProfileEngineTest::MemoryProfile {
public:
    MaintenanceProfile(const std::filesystem::path& folder, std::vector<std::shared_ptr<StoreInfo>> rows)
        : MemoryProfile(u"Maintenance profile", "profile-m", DVPlatform::FromHostPath(folder.string()), ProfileKindBackup),
          rows_(std::move(rows))
    {
        // SQLite creates a missing database file but not its folder, so the folder has to come
        // first. The full-mutex mode lets several threads use this one connection.
        std::filesystem::create_directories(folder);
        sqlite3_open_v2((folder / "profile.db").string().c_str(), &database,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    }
    // The connection is closed before the base class destructors run. The v2 close accepts a null
    // handle and waits for unfinished statements instead of refusing.
    ~MaintenanceProfile() override { sqlite3_close_v2(database); }

    int LoadProfile() override
    {
        // The rows are shared, not copied: a change made through the profile is seen by the test
        // that holds the row. Of two rows with one uid the later stays.
        for (const auto& row : rows_)
            stores[row->storeUID] = row;
        return 0;
    }
    // New backup stores are archive collections in the store's folder of the profile.
    int PrepareStoreInfo(const std::shared_ptr<StoreInfo>& row) override
    {
        // Rows that came with a store keep it, so the test and the profile work on the same
        // object.
        if (row->store)
            return 0;
        // Only collections can be made here; a view cache row (type 17) without a store is
        // answered with 2.
        if (row->storeType != ArchiveCollectionStore::kCollectionStoreType)
            return 2;
        std::vector<std::shared_ptr<StorageLocation>> members;
        // A location of another kind, or a null one, fails the cast and is left out, so the member
        // list can be shorter than the row's.
        for (const auto& location : row->locations)
            if (auto storage = std::dynamic_pointer_cast<StorageLocation>(location))
                members.push_back(storage);
        row->store = std::make_shared<ArchiveCollectionStore>(CollectionIdOf(row->storeUID), members, u"cache",
                                                              MakeStoreDataPath(dataDirectory, *row));
        return 0;
    }
    uint64_t GetLastIndexedItemID() override { return lastIndexed; }
    int SetLastIndexedItemID(uint64_t value) override
    {
        lastIndexed = value;
        // Counted apart from the value, so that writing the same id again can be told from not
        // writing at all.
        ++lastIndexedWrites;
        return 0;
    }
    int DeleteStore(const std::string& uid) override
    {
        std::lock_guard<std::mutex> hold(callsLock);
        // Only noted: the row stays in stores.
        calls.push_back("DeleteStore " + uid);
        return 0;
    }
    int RemoveSpaceLocation(const std::string& uid) override
    {
        std::lock_guard<std::mutex> hold(callsLock);
        calls.push_back("RemoveSpaceLocation " + uid);
        return 0;
    }
    int UpdateSpaceLocation(const LocationPtr& location) override
    {
        std::lock_guard<std::mutex> hold(callsLock);
        // The entry reads as the call's name, the location's uid and its display name, parted by
        // single spaces.
        calls.push_back("UpdateSpaceLocation " + location->GetLocationId() + " " +
                        DraveneStringUtilities::WideToUTF8(location->GetDisplayName()));
        return 0;
    }
    int CreateProgressPresenter(std::shared_ptr<DraveneCommon::ICancelableProgressPresenter>& presenter, int,
                                const std::u16string&, int, std::function<bool()> cancelled) override
    {
        presenter = std::make_shared<ProfileEngineTest::TestPresenter>(std::move(cancelled));
        return 0;
    }
    int EnsureBackingStoreStatusMatched(std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                                        std::shared_ptr<DraveneCommon::ICancelable> cancel,
                                        const std::set<std::string>&, bool, bool) override
    {
        // Counted before the script runs, so failed checks count too. Without a script the answer
        // is 1, the value for mirrors that are in sync.
        ++mirrorChecks;
        return mirrorCheck ? mirrorCheck(progress, cancel) : 1;
    }
    int FindItemInStores(const std::vector<std::shared_ptr<ArchiveCollectionStore>>& list,
                         std::shared_ptr<DraveneCommon::ICancelable> cancel, uint64_t itemId, bool resolveAliases,
                         std::shared_ptr<ArchiveCollectionStore>& store,
                         std::shared_ptr<ArchivedStorage::ArchiveItem>& item) override
    {
        // A negative answer falls through to the real look-up. A script that returns 3 for item 7
        // and -1 otherwise makes only item 7 fail, on every read of it.
        if (beforeItemRead)
            if (int scripted = beforeItemRead(itemId); scripted >= 0)
                return scripted;
        return VMRProfileBase::FindItemInStores(list, cancel, itemId, resolveAliases, store, item);
    }
    int RepairStore(std::shared_ptr<ArchiveCollectionStore> target, bool allowCachedRecovery,
                    std::shared_ptr<DraveneCommon::IProgressPresenter>, std::shared_ptr<DraveneCommon::ICancelable>) override
    {
        std::lock_guard<std::mutex> hold(callsLock);
        // Gives "RepairStore collection cached" for a store with cached recovery allowed, and
        // "RepairStore none" for a null store without it.
        calls.push_back(std::string("RepairStore ") + (target ? "collection" : "none") +
                        (allowCachedRecovery ? " cached" : ""));
        return repairResult;
    }

    // Test access.
    void SetRetryDelay(std::chrono::milliseconds delay) { itemReadRetryDelay = delay; }
    void SetStatusValue(int value) { status.store(value); }
    void RaiseStop() { stopRequested.store(true); }
    int64_t OpenCount() { return openCount; }
    std::vector<std::string> Calls()
    {
        // The copy is made under the lock, so the caller can walk it while other threads go on
        // adding entries.
        std::lock_guard<std::mutex> hold(callsLock);
        return calls;
    }
    std::string LogText()
    {
        auto log = GetLogger();
        // At most the last 4194304 units (1 << 22) are asked for. Carriage returns are dropped so
        // that tests can search for text spanning several lines with plain "\n"; a profile without
        // a logger gives an empty text.
        std::string text = log ? DraveneStringUtilities::WideToUTF8(log->ReadTail(1 << 22)) : std::string();
        std::erase(text, '\r');
        return text;
    }

    uint64_t lastIndexed = 0;
    int lastIndexedWrites = 0;
    int repairResult = 0;
    std::atomic<int> mirrorChecks {0};
    std::function<int(std::shared_ptr<DraveneCommon::IProgressPresenter>, std::shared_ptr<DraveneCommon::ICancelable>)>
        mirrorCheck;
    // A value of 0 or above is answered for the item id instead of the look-up.
    std::function<int(uint64_t)> beforeItemRead;

private:
    std::vector<std::shared_ptr<StoreInfo>> rows_;
    std::mutex callsLock;
    std::vector<std::string> calls;
};

// The type follows from the role: a view cache gets 17 and every other role the collection type,
// so a row made with a null store and a backup role is one that PrepareStoreInfo can fill. The uid
// doubles as the store's name.
inline std::shared_ptr<StoreInfo> MakeRow(const std::string& uid, int role, std::shared_ptr<AssetStoreBase> store,
                                          std::vector<std::shared_ptr<ILocationBase>> locations = {})
{
    auto row = std::make_shared<StoreInfo>();
    row->storeUID = uid;
    row->storeRole = role;
    row->storeType = role == StoreRoleViewCache ? 17 : ArchiveCollectionStore::kCollectionStoreType;
    row->storeName = DraveneStringUtilities::UTF8ToWide(uid);
    row->store = std::move(store);
    row->locations = std::move(locations);
    return row;
}

}  // namespace MaintenanceTest
