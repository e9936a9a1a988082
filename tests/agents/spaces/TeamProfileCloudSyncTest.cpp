// Cloud synchronisation of a team profile constructed with the switch on, over a real space with a
// cloud folder and a local folder and a real archive collection on one of its locations: the
// directions and removals of each replication mode, requested mode changes, requests during a
// run, the one retry timer of failing runs, and the switch off doing nothing.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "agents/spaces/ClientSpace.h"
#include "agents/spaces/SpaceManager.h"
#include "agents/spaces/SpaceManagerProfileSpaces.h"
#include "agents/spaces/SpaceStorageLocation.h"
#include "assets/AssetStoreBase.h"
#include "core/sqlite/DBSchemaInfo.h"
#include "platform/HostPath.h"
#include "profiles/team/ProfileDatabase.h"
#include "profiles/team/VMRTeamProfile.h"
#include "core/threads/ICancelableProgressPresenter.h"
#include "core/types/StoreType.h"
#include "stores/archive/ArchiveStores.h"
#include "stores/viewcache/DVViewCacheAssetStore.h"
#include "stores/viewcache/ViewCacheStores.h"
#include "streams/AESFilters.h"
#include "streams/AESKeys.h"
#include "streams/fs/PathTraits.h"
#include "tests/core/threads/ThreadTestSupport.h"
#include "tests/profiles/team/ProfileTestDatabase.h"
#include "tests/support/TempDir.h"

using namespace VMRAppCommon;
using DVFileSystem::DVPath;
namespace fs = std::filesystem;

namespace TeamCloudSyncTest {

// The last two characters are replaced in Build to give each round its own store UID.
constexpr char kStore[] = "0f0f0f0f-1111-4222-8333-444444444444";
// Serves twice: as the key of the location row in the database, and as the name of the store's
// folder below Backups on either side.
constexpr char kLocation[] = "11111111-2222-4333-8444-555555555555";

// One archive copy as the run asked for it.
struct CopyCall {
    std::string from;  // "local" or "cloud"
    bool removeFromSource;
    // Needed so that EXPECT_EQ can compare whole vectors of calls, including their order.
    bool operator==(const CopyCall& other) const
    {
        return from == other.from && removeFromSource == other.removeFromSource;
    }
};

// Lets GoogleTest print a call in failure messages, for example local+remove. It has to be in the
// namespace of CopyCall to be found by argument-dependent lookup.
std::ostream& operator<<(std::ostream& out, const CopyCall& call)
{
    return out << call.from << (call.removeFromSource ? "+remove" : "");
}

// The archive copy is recorded instead of run (the collection copy has its own tests); it can be
// told to fail, and to run something in the middle of the first copy.
class RecordingProfile : public VMRTeamProfile {
public:
    RecordingProfile(sqlite3* db, int64_t rowId, std::u16string folder, bool cloudSync, std::string cloudRoot)
        : VMRTeamProfile(db, static_cast<uint64_t>(rowId), std::move(folder), cloudSync), cloudRoot(std::move(cloudRoot))
    {
    }
    using VMRTeamProfile::cloudSyncRetryInvoker;
    using VMRTeamProfile::deferredCloudSync;
    using VMRTeamProfile::flags;
    using VMRTeamProfile::cloudSyncStop;
    // Gives tests the mutex that guards the profile's state, for changes to flags that a run on
    // another thread might read.
    std::recursive_mutex& StateLockForTest() { return dataMutex; }

    int SyncWithCloud() override
    {
        // Counted on entry, so requests that return at once, because a run is going on or the
        // switch is off, count as well.
        ++runs;
        return VMRTeamProfile::SyncWithCloud();
    }
    // Opening clears bit 49 of closed stores: whether a store still had it when a later run opened
    // the stores is kept here, since that run may come before a test looks at the flags.
    int OpenStores(std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                   std::shared_ptr<DraveneCommon::ICancelable> cancel, int mode, bool userInitiated) override
    {
        {
            // The lock covers just the look at the flags and is released before the base call, so
            // the stores are not opened while it is held.
            std::lock_guard<std::recursive_mutex> data(dataMutex);
            for (const auto& [uid, row] : stores)
                if ((row->flags & kStoreTransientBit49) != 0)
                    bit49SeenAtOpen = true;
        }
        return VMRTeamProfile::OpenStores(progress, cancel, mode, userInitiated);
    }
    bool SyncSourceArchiveToTarget(const std::string&, const DVPath& sourcePath,
                                   const std::shared_ptr<DraveneMIMEEngineCommon::ArchiveCollectionStore>&,
                                   const DVPath& targetPath,
                                   const std::shared_ptr<DraveneMIMEEngineCommon::ArchiveCollectionStore>&,
                                   bool removeFromSource,
                                   std::shared_ptr<DraveneCommon::ICancelableProgressPresenter> presenter) override
    {
        {
            std::lock_guard<std::mutex> hold(lock);
            // Noted before the hook below can run. A stop set during the first copy therefore
            // shows up in the second entry, not in the first.
            cancelledPresenters.push_back(presenter && presenter->IsCancelled());
        }
        // Searching backwards from position 0 makes this a prefix test. Whatever does not start
        // with the cloud folder is counted as local.
        const std::string from = DVPlatform::ToHostPath(sourcePath.path).rfind(cloudRoot, 0) == 0 ? "cloud" : "local";
        size_t count = 0;
        {
            std::lock_guard<std::mutex> hold(lock);
            calls.push_back({from, removeFromSource});
            targets.push_back(DVPlatform::ToHostPath(targetPath.path));
            // Taken under the lock, so the first-copy check below uses the number that belongs to
            // this call.
            count = calls.size();
        }
        // Runs without the recording lock, so the hook may use the recording methods or start
        // threads that do. It fires when the list holds exactly one entry, so clearing calls arms
        // it again.
        if (count == 1 && duringFirstCopy)
            duringFirstCopy();
        // A false result stands for a failed copy and makes the run return 2.
        return !failCopies.load();
    }
    std::vector<CopyCall> Calls()
    {
        std::lock_guard<std::mutex> hold(lock);
        return calls;
    }

    const std::string cloudRoot;
    // Guards the three lists below, because a queued run may copy on another thread while the test
    // reads them.
    std::mutex lock;
    std::vector<CopyCall> calls;
    std::vector<std::string> targets;
    std::vector<bool> cancelledPresenters;
    std::atomic<bool> failCopies {false};
    std::atomic<int> runs {0};
    std::atomic<bool> bit49SeenAtOpen {false};
    std::function<void()> duringFirstCopy;
};

// The client's spaces keep no local folder beside a cloud folder; this one does, as a space that
// replicates between the two must.
class BothSidesSpace : public ClientSpaceLocal::ClientSpace {
public:
    BothSidesSpace(std::u16string name, std::string uid, DVPath cloud, DVPath local, int mode, uint64_t flags)
        : ClientSpace(std::move(name), std::move(uid), std::move(cloud), mode, flags), local_(std::move(local))
    {
    }
    // The base class is not given the local folder, so without this override a run would see no
    // local side and have nothing to copy.
    DVPath GetLocalLocation() override { return local_; }

private:
    DVPath local_;
};

class BothSidesSpaceManager : public ClientSpaceManager {
public:
    using ClientSpaceManager::ClientSpaceManager;
    // AddSpace builds its spaces through this virtual method, so the tests get two-sided spaces
    // while the manager's own storing and naming code stays in use.
    std::shared_ptr<ISpace> CreateSpace(const std::u16string& name, const std::string& uid, const DVPath& cloud,
                                        const DVPath& local, int mode, uint64_t flags) override
    {
        return std::make_shared<BothSidesSpace>(name, uid, cloud, local, mode, flags);
    }
};

template <class Condition>
bool PollFor(Condition condition)
{
    // Allows 4000 checks with 5 milliseconds between them, so at least 20 seconds before it gives
    // up. The final check catches a change that came during the last sleep.
    for (int i = 0; i < 4000; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
}

class TeamProfileCloudSync : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(CreateProfileDatabaseTables(db.Db()), 0);
        DraveneCommon::WriteDBSchemaVersion(db.Db());
        // Both store types must be registered before a profile creates a store of that type; Build
        // and AddRecordingViewCache depend on it.
        DraveneMIMEEngineCommon::RegisterArchiveStoreCreator();
        DraveneMIMEEngineCommon::RegisterViewCacheStoreCreator();
        spaceManager = std::make_shared<BothSidesSpaceManager>(db.Db());
        ASSERT_EQ(spaceManager->LoadSpaces(), 0);
        // Set after loading, so profiles do not meet a manager that has no spaces yet.
        SetSpaceManager(spaceManager);
        SetProfileSpaces(std::make_shared<SpaceManagerProfileSpaces>());
    }
    void TearDown() override
    {
        // The braced list copies both pointers, and the loop variable hides the member of the same
        // name. The members still own the profiles afterwards, hence the resets. Terminating comes
        // first, while the global manager and spaces are still set.
        for (auto& profile : {profile, other})
            if (profile)
                profile->Terminate();
        profile.reset();
        other.reset();
        SetProfileSpaces(nullptr);
        SetSpaceManager(nullptr);
    }

    static DVPath Local(const fs::path& host)
    {
        // Both sides of a space are ordinary folders on disk here, the cloud one included, so
        // tests can inspect what a run left in either.
        return DVPath(std::make_shared<DVFileSystem::DVPathTraitsFile>(), DVPlatform::FromHostPath(host.string()));
    }
    // A space over both folders, a switched-on profile, and its backup store on one location of
    // the space with the given override and requested mode (0: none).
    void Build(int spaceMode, int override, int requested, bool cloudSync = true, int round = 1)
    {
        // The round number goes into folders, space UID, profile UID and store UID, so one test
        // can build several times in the same database without clashes.
        cloudFolder = disks.Path() / ("cloud" + std::to_string(round));
        localFolder = disks.Path() / ("local" + std::to_string(round));
        fs::create_directories(cloudFolder);
        fs::create_directories(localFolder);
        const std::string uid = "both" + std::to_string(round);
        // Widening character by character is enough for the name, since the UID is plain ASCII. An
        // empty path in place of a folder makes the space one-sided.
        space = spaceManager->AddSpace(uid, std::u16string(uid.begin(), uid.end()),
                                       withoutCloud ? DVPath() : Local(cloudFolder),
                                       withoutLocal ? DVPath() : Local(localFolder), spaceMode, 0);
        ASSERT_TRUE(space);
        profileUID = "p" + std::to_string(round);
        // The array has 37 bytes with its terminator, so this keeps 34 characters and appends two
        // digits: round 1 ends in 11 and the UID is 36 long again. Adding 10 keeps the number at
        // two digits.
        storeUID = std::string(kStore, sizeof(kStore) - 3) + std::to_string(10 + round);
        rowId = InsertProfileRow(db.Db(), "agent", profileUID, u"Mail", 0, 19, 0);
        profile = std::make_shared<RecordingProfile>(db.Db(), rowId, DVPlatform::FromHostPath(agent.Path().string()),
                                                     cloudSync, cloudFolder.string());
        ASSERT_EQ(profile->Initialize(), 0);
        // The local disk as a whole takes the location's full path as its relative path.
        const std::u16string relative =
            withoutCloud ? DVPlatform::FromHostPath((localFolder / "Backups").string()) : u"Backups";
        // A requested mode is stored one higher from bit 32 up, so zero can mean no request. Cloud
        // only, mode 1, becomes 2 shifted by 32, which is 0x200000000, and both, mode 3, becomes
        // 0x400000000.
        const uint64_t locationFlags = requested == 0 ? 0 : uint64_t(requested + 1) << 32;
        std::vector<VMRProfileBase::LocationPtr> list {
            std::make_shared<SpaceStorageLocation>(space, relative, 0, 1, 1, kLocation, override, locationFlags)};
        VMRProfileBase::AssetStorePtr store;
        ASSERT_EQ(profile->CreateStore(u"Backup", storeUID, list, nullptr, 21, StoreRoleBackup, 65001, nullptr, nullptr, 0,
                                       store),
                  0);
        ASSERT_TRUE(store);
        ASSERT_EQ(store->OpenStore({}, nullptr, nullptr, nullptr, true, true, nullptr, nullptr), 0);
    }
    // A view cache that keeps update records, with one closed batch and its folder description.
    std::shared_ptr<DraveneMIMEEngineCommon::DVViewCacheAssetStore> AddRecordingViewCache()
    {
        // The cache lies in the agent's folder, outside the space, so files found on the cloud
        // side can only have been put there by a run.
        std::vector<VMRProfileBase::LocationPtr> list {DraveneMIMEEngineCommon::MakeLocalStorageLocation(
            DVPlatform::FromHostPath((agent.Path() / "cache").string()), 0, 0, 1, "cache-location", 0)};
        VMRProfileBase::AssetStorePtr store;
        EXPECT_EQ(profile->CreateStore(u"Cache", "0c0c0c0c-1111-4222-8333-444444444444", list, nullptr,
                                       DraveneMIMEEngineCommon::StoreTypeViewCache, StoreRoleViewCache, 65001, nullptr,
                                       nullptr, 0, store),
                  0);
        auto cache = std::dynamic_pointer_cast<DraveneMIMEEngineCommon::DVViewCacheAssetStore>(store);
        // GoogleTest's ASSERT macros need a function that returns void, so a failure is reported
        // by EXPECT and a null result, which the callers assert on.
        if (!cache)
            return nullptr;
        EXPECT_EQ(cache->OpenStore({}, nullptr, nullptr, nullptr, true, true, nullptr, nullptr), 0);
        // Recording has to be on before a record is appended, and rolling then closes the batch as
        // meta0.zip. Without the roll there would be no finished batch to send up.
        cache->SetMetaZipRecording(true);
        EXPECT_TRUE(cache->AppendMetaRecord("<Record Action='1'/>"));
        EXPECT_TRUE(cache->RollMetaZip());
        return cache;
    }
    std::string Cell(const std::string& sql)
    {
        auto rows = db.Rows(sql);
        // A missing row gives a readable placeholder, so a text comparison fails with a clear
        // message instead of reading from an empty list.
        return rows.empty() ? "<none>" : rows.front();
    }
    std::string LocationColumn(const char* column)
    {
        return Cell(std::string("SELECT ") + column + " FROM 'VMRTeamProfileManager.SpaceLocations' WHERE " +
                    "LOCATIONUID='" + kLocation + "'");
    }
    // Tests pass the result to std::stoull, which throws on the placeholder, so the profile row
    // has to exist.
    std::string ProfileFlags()
    {
        return Cell("SELECT FLAGS FROM 'VMRTeamProfileManager.ProfileInfoV1' WHERE PROFILEUID='" + profileUID + "'");
    }
    uint64_t StoreFlags()
    {
        auto row = profile->FindStoreByUID(storeUID);
        // Zero also stands for a store that is not found.
        return row ? row->flags : 0;
    }
    std::shared_ptr<SpaceStorageLocation> StoreLocation()
    {
        // Looked up afresh on each call, because a mode change replaces the location object in the
        // row and an earlier pointer would show the old one.
        auto row = profile->FindStoreByUID(storeUID);
        return row && !row->locations.empty() ? std::dynamic_pointer_cast<SpaceStorageLocation>(row->locations.front())
                                              : nullptr;
    }

    // The order matters at destruction, which runs backwards: profiles go first, then the manager,
    // then the folders and the database they work on.
    VelmoorTest::QtThreads qt;
    VelmoorTest::ProfileTestDatabase db;
    VelmoorTest::TempDir disks;
    VelmoorTest::TempDir agent;
    std::shared_ptr<ClientSpaceManager> spaceManager;
    std::shared_ptr<ISpace> space;
    int64_t rowId = 0;
    // Build reads these two switches, so they have to be set before it is called.
    bool withoutCloud = false;
    bool withoutLocal = false;
    fs::path cloudFolder;
    fs::path localFolder;
    std::string profileUID;
    std::string storeUID;
    std::shared_ptr<RecordingProfile> profile;
    std::shared_ptr<RecordingProfile> other;
};

}  // namespace TeamCloudSyncTest

using namespace TeamCloudSyncTest;

TEST_F(TeamProfileCloudSync, EachReplicationModeCopiesInItsDirectionsAndRemovesFromTheSideItEmpties)
{
    struct Case {
        const char* name;
        int spaceMode;
        int override;
        std::vector<CopyCall> expected;
    };
    // The side a mode empties is the source that gets the removal: cloud only moves local data up,
    // local only moves cloud data down, and both copies each way and removes nothing. In the last
    // row the location's override wins over the mode of its space.
    const Case cases[] = {
        {"cloud only", ReplicationCloudOnly, 0, {{"local", true}}},
        {"local only", ReplicationLocalOnly, 0, {{"cloud", true}}},
        {"both", ReplicationCloudAndLocal, 0, {{"local", false}, {"cloud", false}}},
        {"override cloud only in a both space", ReplicationCloudAndLocal, ReplicationCloudOnly, {{"local", true}}},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous round's profile is shut down before Build drops the pointer to it.
        if (profile)
            profile->Terminate();
        Build(c.spaceMode, c.override, 0, true, ++round);
        EXPECT_EQ(profile->SyncWithCloud(), 0);
        EXPECT_EQ(profile->Calls(), c.expected);
        // The expected target is made of the space's folder, the location's relative path and the
        // location UID.
        const std::string cloudData = (cloudFolder / "Backups" / kLocation).string();
        const std::string localData = (localFolder / "Backups" / kLocation).string();
        // Calls and targets are appended under one lock, so the same index refers to the same
        // copy. A copy from the local side must end in the cloud folder and the other way round.
        for (size_t i = 0; i < profile->targets.size(); ++i)
            EXPECT_EQ(profile->targets[i], c.expected[i].from == "local" ? cloudData : localData);
        EXPECT_EQ(std::stoull(ProfileFlags()) & kProfileCloudSyncPending, 0u) << "cleared by the finished pass";
        EXPECT_EQ(StoreFlags() & (kStoreTransientBit48 | kStoreTransientBit49), 0u);
        // A retry timer is left behind by failed runs; a successful one must leave none.
        EXPECT_FALSE(profile->cloudSyncRetryInvoker);
    }
}

TEST_F(TeamProfileCloudSync, AChangeFromLocalToCloudCopiesBothWaysReplacesTheLocationAndQueuesAnotherRun)
{
    // The space itself replicates to both sides, the override holds the location to local only,
    // and the request asks for cloud only.
    Build(ReplicationCloudAndLocal, ReplicationLocalOnly, ReplicationCloudOnly);
    EXPECT_EQ(profile->SyncWithCloud(), 0);
    const auto calls = profile->Calls();
    // At least two and not exactly two, because the queued run may already have added its own
    // copy.
    ASSERT_GE(calls.size(), 2u);
    // Neither of the two copies removes anything, so both folders hold the data when the location
    // is replaced. Emptying the local side is left to the next run.
    EXPECT_EQ(calls[0], (CopyCall {"local", false}));
    EXPECT_EQ(calls[1], (CopyCall {"cloud", false}));

    auto location = StoreLocation();
    ASSERT_TRUE(location);
    // The requested mode has become the override and the request bits are cleared; if they stayed
    // set, the next run would take the change up again.
    EXPECT_EQ(location->GetReplicationModeOverride(), ReplicationCloudOnly);
    EXPECT_EQ(location->status, 2);
    EXPECT_EQ(location->flags & kLocationRequestedModeMask, 0u);
    // The same change must have reached the database, or a restart would bring back the old mode.
    EXPECT_EQ(LocationColumn("REPLICATIONMODEOVERRIDE"), "1");
    EXPECT_EQ(LocationColumn("FLAGS"), "0");
    // Re-opened on its new location: the queued run may already have opened the stores again,
    // which clears the bit, so it is looked for in the flags or at that opening.
    const bool bit49 = (StoreFlags() & kStoreTransientBit49) != 0;
    EXPECT_TRUE(bit49 || profile->bit49SeenAtOpen.load()) << "re-opened on its new location";
    // The run's own closing of the stores queued the next run, which copies as the new mode says.
    EXPECT_TRUE(PollFor([&] { return profile->runs.load() >= 2 && profile->Calls().size() >= 3; }));
    // The location is now cloud only, so the local side is the one to empty, and this copy removes
    // its source where the first one did not.
    EXPECT_EQ(profile->Calls().at(2), (CopyCall {"local", true}));
}

TEST_F(TeamProfileCloudSync, AChangeToBothReplacesTheLocationWithoutQueuingAnotherRun)
{
    // Override 0 leaves the space's local only mode in force until the request is carried out.
    Build(ReplicationLocalOnly, 0, ReplicationCloudAndLocal);
    EXPECT_EQ(profile->SyncWithCloud(), 0);
    EXPECT_EQ(profile->Calls(), (std::vector<CopyCall> {{"local", false}, {"cloud", false}}));
    auto location = StoreLocation();
    ASSERT_TRUE(location);
    EXPECT_EQ(location->GetReplicationModeOverride(), ReplicationCloudAndLocal);
    EXPECT_EQ(LocationColumn("REPLICATIONMODEOVERRIDE"), "3");
    // Both copies have already brought the two sides together and there is no side to empty, so no
    // further run is queued.
    EXPECT_FALSE(profile->deferredCloudSync);
    EXPECT_EQ(profile->runs.load(), 1);
    // No later run has opened the stores, so the bit set by the re-opening is still there and can
    // be checked directly.
    EXPECT_NE(StoreFlags() & kStoreTransientBit49, 0u);
}

TEST_F(TeamProfileCloudSync, RequestsDuringAPassReturnFourAndCostOneMorePass)
{
    Build(ReplicationCloudOnly, 0, 0);
    // Starts at a value that no call here returns, so a request that never ran would be noticed.
    int first = -1;
    int second = -1;
    profile->duringFirstCopy = [&] {
        // The requests come from another thread and are joined inside the first copy, so both are
        // certain to fall into the running pass.
        std::thread requests([&] {
            first = profile->SyncWithCloud();
            second = profile->SyncWithCloud();
        });
        requests.join();
    };
    EXPECT_EQ(profile->SyncWithCloud(), 0);
    EXPECT_EQ(first, 4);
    EXPECT_EQ(second, 4);
    // The two requests are merged into one extra pass. It has finished by the time the outer call
    // returns, which is why the list can be compared without waiting.
    EXPECT_EQ(profile->Calls(), (std::vector<CopyCall> {{"local", true}, {"local", true}})) << "exactly two passes";
}

TEST_F(TeamProfileCloudSync, FailedRunsShareOneRetryTimerThatHoldsTheProfileWeakly)
{
    Build(ReplicationCloudOnly, 0, 0);
    profile->failCopies = true;
    // Taken before the failing run, so an additional owner, such as a timer holding the profile,
    // would show up as a higher count.
    const long owners = profile.use_count();
    EXPECT_EQ(profile->SyncWithCloud(), 2);
    // Holding the timer here also keeps its address in use, so the later comparison cannot match a
    // new timer created in the same place.
    auto invoker = profile->cloudSyncRetryInvoker;
    ASSERT_TRUE(invoker);
    EXPECT_EQ(profile.use_count(), owners + 0) << "the timer must not own its profile";
    EXPECT_EQ(profile->SyncWithCloud(), 2);
    EXPECT_EQ(profile->SyncWithCloud(), 2);
    EXPECT_EQ(profile->cloudSyncRetryInvoker, invoker) << "one timer across failed runs";
    EXPECT_NE(std::stoull(ProfileFlags()) & kProfileCloudSyncPending, 0u) << "still pending after a failure";
    // Drops the test's own reference before the successful run gives up the profile's.
    invoker.reset();

    profile->failCopies = false;
    EXPECT_EQ(profile->SyncWithCloud(), 0);
    EXPECT_FALSE(profile->cloudSyncRetryInvoker);
    EXPECT_EQ(std::stoull(ProfileFlags()) & kProfileCloudSyncPending, 0u);

    // A failed run's timer does not keep a dropped profile alive.
    profile->failCopies = true;
    EXPECT_EQ(profile->SyncWithCloud(), 2);
    std::weak_ptr<RecordingProfile> weak = profile;
    // Released without Terminate, so the last reference alone has to end the profile. A timer that
    // owned it would keep the weak pointer valid.
    profile.reset();
    EXPECT_TRUE(weak.expired());
}

TEST_F(TeamProfileCloudSync, WithTheSwitchOffNothingIsPostedRunOrStored)
{
    Build(ReplicationCloudOnly, 0, 0, false);
    const std::string before = ProfileFlags();
    // Switched off, the call reports success without copying, and the stored flags do not gain the
    // pending bit.
    EXPECT_EQ(profile->SyncWithCloud(), 0);
    profile->ScheduleSyncWithCloud();
    EXPECT_EQ(ProfileFlags(), before);
    EXPECT_TRUE(profile->Calls().empty());

    // A switched-on profile's request runs; by then the switched-off one has run nothing.
    const int64_t otherRow = InsertProfileRow(db.Db(), "agent", "other", u"Other", 0, 19, 0);
    // That nothing happens cannot be waited for, so a second profile with the switch on makes a
    // request after the first one did. Once its run is seen, the earlier request has had its
    // chance.
    other = std::make_shared<RecordingProfile>(db.Db(), otherRow, DVPlatform::FromHostPath(agent.Path().string()), true,
                                               cloudFolder.string());
    ASSERT_EQ(other->Initialize(), 0);
    other->ScheduleSyncWithCloud();
    EXPECT_TRUE(PollFor([&] { return other->runs.load() == 1; }));
    EXPECT_EQ(profile->runs.load(), 1) << "only the direct call";
    EXPECT_EQ(ProfileFlags(), before);
}

namespace TeamCloudSyncTest {

std::string ReadFileBytes(const fs::path& file)
{
    // Binary mode keeps the bytes exactly as stored. A file that cannot be opened gives an empty
    // string.
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace TeamCloudSyncTest

TEST_F(TeamProfileCloudSync, TheItemsListGoesUpEncryptedAndComesDownOnlyWithTheKey)
{
    Build(ReplicationCloudOnly, 0, 0);
    auto cache = AddRecordingViewCache();
    ASSERT_TRUE(cache);
    const fs::path localMeta = DVPlatform::ToHostPath(DVPlatform::FromHostPath(cache->GetMetaFolderPath()));
    ASSERT_TRUE(fs::exists(localMeta / "meta0.zip"));
    // Kept from before any run, as the reference for both the decrypted upload and the later
    // download.
    const std::string plain = ReadFileBytes(localMeta / "meta0.zip");
    auto key = DraveneMIMEEngineCommon::GenerateRandomKey();
    auto row = profile->FindStoreByUID(storeUID);
    ASSERT_TRUE(row);
    // The lookup returns the live row and not a copy, so key and flag set here are what the next
    // run works with.
    row->storeKey = key;
    row->flags |= 0x1;

    // Sending side: the closed batch and the description go up, sealed with the store's key.
    EXPECT_EQ(profile->SyncWithCloud(), 0);
    const fs::path cloudMeta = cloudFolder / "Backups" / kLocation / ".meta";
    ASSERT_TRUE(fs::exists(cloudMeta / "meta0.zip"));
    EXPECT_TRUE(fs::exists(cloudMeta / "folders.xml"));
    const std::string sealed = ReadFileBytes(cloudMeta / "meta0.zip");
    // The sealed file is longer by the nonce alone, so the cipher adds no padding and the
    // decrypted size is known in advance.
    ASSERT_EQ(sealed.size(), plain.size() + DraveneMIMEEngineCommon::kAESNonceLength);
    std::string opened(plain.size(), '\0');
    ASSERT_TRUE(DraveneMIMEEngineCommon::AESDecryptData(reinterpret_cast<const uint8_t*>(sealed.data()), sealed.size(),
                                                        reinterpret_cast<uint8_t*>(opened.data()), opened.size(), key));
    EXPECT_EQ(opened, plain);

    // Receiving side without the key: nothing comes down and the view database is not marked.
    {
        // The run reads the profile's flags as well, so they are changed under its state mutex.
        // With this bit set the following runs bring the batch down.
        std::lock_guard<std::recursive_mutex> hold(profile->StateLockForTest());
        profile->flags |= 0x1;
    }
    // Removed so that the file can only reappear by coming down from the cloud side.
    fs::remove(localMeta / "meta0.zip");
    row->storeKey.reset();
    // A missing key is not an error: the run still returns 0 and just leaves the batch where it
    // is.
    EXPECT_EQ(profile->SyncWithCloud(), 0);
    EXPECT_FALSE(fs::exists(localMeta / "meta0.zip"));
    EXPECT_EQ(std::stoull(ProfileFlags()) & 0x8, 0u);

    // With the key the batch comes down decrypted and the view database is marked filled.
    row->storeKey = key;
    EXPECT_EQ(profile->SyncWithCloud(), 0);
    EXPECT_EQ(ReadFileBytes(localMeta / "meta0.zip"), plain);
    // Bit 0x8 is the mark for the filled view database, and it was still clear after the run
    // without a key.
    EXPECT_NE(std::stoull(ProfileFlags()) & 0x8, 0u);
}

TEST_F(TeamProfileCloudSync, ASpaceWithoutALocalFolderGetsOnlyTheItemsListAndOneWithoutACloudFolderNothing)
{
    withoutLocal = true;
    Build(ReplicationCloudOnly, 0, 0);
    ASSERT_TRUE(AddRecordingViewCache());
    EXPECT_EQ(profile->SyncWithCloud(), 0);
    // With one side missing there is no pair of folders to copy between, so no archive copy is
    // asked for, while the items list still goes up.
    EXPECT_TRUE(profile->Calls().empty());
    EXPECT_TRUE(fs::exists(cloudFolder / "Backups" / kLocation / ".meta" / "meta0.zip"));

    // The first profile is ended before the switches change and the second round replaces it.
    profile->Terminate();
    withoutLocal = false;
    withoutCloud = true;
    Build(ReplicationLocalOnly, 0, 0, true, 2);
    ASSERT_TRUE(AddRecordingViewCache());
    EXPECT_EQ(profile->SyncWithCloud(), 0);
    EXPECT_TRUE(profile->Calls().empty());
    // Build creates the cloud folder in any case, so the test looks for Backups below it, which a
    // run would have made.
    EXPECT_FALSE(fs::exists(cloudFolder / "Backups"));
    EXPECT_TRUE(fs::exists(localFolder / "Backups" / kLocation)) << "the store lies where the test looks";
}

TEST_F(TeamProfileCloudSync, AStoppedRunSaysCanceledKeepsItsRequestAndItsRetryTimer)
{
    Build(ReplicationCloudAndLocal, 0, 0);
    // A failing run comes first so that a retry timer exists whose survival can be checked after
    // the stop.
    profile->failCopies = true;
    EXPECT_EQ(profile->SyncWithCloud(), 2);
    auto invoker = profile->cloudSyncRetryInvoker;
    ASSERT_TRUE(invoker);
    profile->failCopies = false;
    // The stop arrives while the first direction is being copied, and that copy still reports
    // success. What ends the run is therefore the stop and not a failure.
    profile->duringFirstCopy = [&] { profile->cloudSyncStop.store(true); };
    // Clearing the list makes the next copy the first one again, so the hook fires although the
    // failed run has already recorded copies.
    profile->calls.clear();
    profile->cancelledPresenters.clear();
    // Result 1 marks a stopped run, apart from 0 for a finished one and 2 for a failed one.
    EXPECT_EQ(profile->SyncWithCloud(), 1);
    // The second direction is handed a presenter that already reports the stop, so the
    // collection copy ends at once.
    EXPECT_EQ(profile->cancelledPresenters, (std::vector<bool> {false, true}));
    // The stop neither drops nor replaces the timer, since the work it was set up for is still not
    // done.
    EXPECT_EQ(profile->cloudSyncRetryInvoker, invoker);
    EXPECT_NE(std::stoull(ProfileFlags()) & kProfileCloudSyncPending, 0u) << "the next request runs it again";
}
