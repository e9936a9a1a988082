#include <gtest/gtest.h>

#include "assets/ServerConfiguration.h"
#include "core/time/ZoneArithmetic.h"
#include "core/timer/TimerScheduler.h"
#include "profiles/engine/IAppTaskManager.h"
#include "profiles/engine/ProfileSyncQueue.h"
#include "streams/security/RSAEncryption.h"
#include "tests/core/timer/FakeTimerClock.h"
#include "tests/profiles/engine/ProfileEngineTestSupport.h"

using namespace ProfileEngineTest;

namespace ProfileSettingsCases {

constexpr int kIMAPSourceType = 19;

class RecordingTask : public IAppTask {
public:
    std::string GetClassId() const override { return "com.orvane.apptask.delete"; }
    std::string GetTaskId() const override { return "task-9"; }
    std::wstring GetTitle() const override { return L"clean-up"; }
    uint64_t GetFlags() const override { return 0; }
    void SetFlag(uint64_t, bool) override {}
    int GetState() const override { return 4; }
    void NotifyTaskChanged(bool wait) override { changes.push_back(wait); }
    void Cancel(bool wait) override { changes.push_back(wait); }
    DraveneCommon::OperationResultCode GetAssetQueryFilter(
        std::vector<std::pair<std::string, std::string>>& filter) override
    {
        filter = {{"folder", "inbox"}};
        return DraveneCommon::OperationSuccess;
    }
    std::vector<bool> changes;
};

class RecordingTaskManager : public IAppTaskManager {
public:
    DraveneCommon::OperationResultCode AddTask(const std::string&, const std::wstring&, std::shared_ptr<ScheduleSpec>,
                                               uint64_t, std::shared_ptr<IAppTask>&) override
    {
        return DraveneCommon::OperationFailed;
    }
    DraveneCommon::OperationResultCode UpdateTask(std::shared_ptr<IAppTask>) override
    {
        return DraveneCommon::OperationSuccess;
    }
    DraveneCommon::OperationResultCode ScheduleTask(const std::string&) override
    {
        return DraveneCommon::OperationSuccess;
    }
    std::shared_ptr<IAppTask> GetTask(const std::string& id) override { return id == "task-9" ? task : nullptr; }
    std::vector<std::shared_ptr<IAppTask>> GetTasks() override { return {task}; }
    DraveneCommon::OperationResultCode ClearTask(const std::string& id) override
    {
        cleared.push_back(id);
        return DraveneCommon::OperationSuccess;
    }
    std::shared_ptr<RecordingTask> task = std::make_shared<RecordingTask>();
    std::vector<std::string> cleared;
};

int CountFlagWrites(sqlite3* db)
{
    sqlite3_stmt* count = nullptr;
    sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM StoreFlagWrites", -1, &count, nullptr);
    sqlite3_step(count);
    const int rows = sqlite3_column_int(count, 0);
    sqlite3_finalize(count);
    return rows;
}

// The scheduler's clock, which is the profile's "now", standing at a chosen time.
class FixedNow {
public:
    explicit FixedNow(int64_t now) : clock_(std::make_shared<VelmoorTest::FakeTimerClock>(now))
    {
        StartTimerScheduler(clock_, 15);
    }
    ~FixedNow()
    {
        ShutdownTimerScheduler();
        StartTimerScheduler(SystemTimerClock(), 15);
    }
    void Set(int64_t now) { clock_->Set(now); }

private:
    std::shared_ptr<VelmoorTest::FakeTimerClock> clock_;
};

}  // namespace ProfileSettingsCases

using namespace ProfileSettingsCases;

TEST(ProfileSettingsTest, ANewServerConfigurationInterruptsTheRunShowsTheHostAndClosesTheStore)
{
    VelmoorTest::TempDir dir;
    auto source = std::make_shared<ScriptedStore>(u"source");
    auto local = std::make_shared<ScriptedStore>(u"local");
    auto profile = MakeProfile(dir, ProfileKindBackup,
                               {{"a-source", StoreRoleSource, source, 1, kIMAPSourceType},
                                {"b-local", StoreRoleBackup, local, 1, 7}});
    ASSERT_EQ(profile->Initialize(), 0);
    profile->SetSchedules({ScheduleSpec {}});  // automatic: the source stays open between runs
    ASSERT_EQ(profile->OpenStores(nullptr, nullptr, ProfileOpenForBackup, false), 0);
    profile->CloseStores();
    ASSERT_TRUE(source->GetOpenState());
    auto configuration = std::make_shared<ServerConfiguration>();
    configuration->ServerHostName = "imap.example.org";
    configuration->ServerType = kIMAPSourceType;

    // Refused for a store that is no server store, and for an unknown one: nothing changes.
    EXPECT_EQ(profile->UpdateServerConfiguration("b-local", configuration), 2);
    EXPECT_EQ(profile->UpdateServerConfiguration("missing", configuration), 2);
    EXPECT_EQ(profile->GetSourceInfo(), u"");

    profile->holdRuns = true;
    QueueProfileSync(profile, true);
    ASSERT_TRUE(WaitUntil([&] { return profile->running.load() == 1; }));
    EXPECT_EQ(profile->GetStatus(), ProfileSyncRunning);
    EXPECT_EQ(profile->UpdateServerConfiguration("a-source", configuration), 0);

    EXPECT_EQ(profile->GetLastSyncStatus().status, SyncCanceled);
    EXPECT_EQ(profile->GetSourceInfo(), u"imap.example.org");
    EXPECT_FALSE(source->GetOpenState());
    EXPECT_EQ(profile->GetStatus(), ProfileReady);
    EXPECT_FALSE(profile->IsCancelRequested());
    ASSERT_TRUE(profile->GetServerConfiguration("a-source"));
    EXPECT_EQ(profile->GetServerConfiguration("a-source")->ServerHostName, "imap.example.org");
    EXPECT_TRUE(profile->GetStoreLocations("a-source").empty());
    ASSERT_TRUE(WaitUntil([] { return ProfileSyncQueue().PendingCount() == 0; }));

    // A shutdown during a run records an interruption instead.
    profile->ReleaseRuns();
    profile->holdRuns = true;
    QueueProfileSync(profile, false);
    ASSERT_TRUE(WaitUntil([&] { return profile->running.load() == 1; }));
    profile->Terminate();
    EXPECT_EQ(profile->GetLastSyncStatus().status, SyncInterrupted);
    ASSERT_TRUE(WaitUntil([] { return ProfileSyncQueue().PendingCount() == 0; }));
}

TEST(ProfileSettingsTest, StoreFlagBitsFrom48OnStayInMemory)
{
    struct Case {
        uint64_t bits;
        bool set;
        int writes;
        uint64_t flagsAfter;
    };
    const uint64_t high = uint64_t(1) << 48;
    const Case cases[] = {
        {high, true, 0, high},
        {(uint64_t(1) << 63) | (uint64_t(1) << 50), true, 0, (uint64_t(1) << 63) | (uint64_t(1) << 50)},
        {0x1, true, 1, 0x1},
        {0x1 | (high << 1), true, 1, 0x1 | (high << 1)},
    };
    for (const auto& c : cases) {
        VelmoorTest::TempDir dir;
        auto store = std::make_shared<ScriptedStore>(u"backup");
        auto profile = MakeProfile(dir, ProfileKindBackup, {{"c-backup", StoreRoleBackup, store}});
        ASSERT_EQ(profile->Initialize(), 0);
        EXPECT_EQ(profile->SetStoreFlag("c-backup", c.bits, c.set), 0);
        EXPECT_EQ(CountFlagWrites(profile->Database()), c.writes) << c.bits;
        EXPECT_EQ(profile->GetStoreFlags("c-backup"), c.flagsAfter);
        // Clearing them again follows the same rule.
        EXPECT_EQ(profile->SetStoreFlag("c-backup", c.bits, false), 0);
        EXPECT_EQ(CountFlagWrites(profile->Database()), c.writes * 2);
        EXPECT_EQ(profile->GetStoreFlags("c-backup"), 0u);
        EXPECT_EQ(profile->GetStoreFlags("missing"), 0u);
        profile->Terminate();
        EXPECT_EQ(profile->SetStoreFlag("c-backup", 1, true), 2);
    }
}

TEST(ProfileSettingsTest, DayCountsAreRebuiltForSevenDaysAndCountedForToday)
{
    const int64_t now = 1'765'000'000;  // early December 2025
    FixedNow clock(now);
    const int64_t today = Utilities::StartOfDay(now, nullptr);
    VelmoorTest::TempDir dir;
    auto cache = std::make_shared<TableViewCache>();
    cache->createdTimes = {today + 10, today + 20, today - 86400 + 5, today - 6 * 86400 + 1, today - 7 * 86400 - 100};
    auto profile = MakeProfile(dir, ProfileKindBackup, {{"b-cache", StoreRoleViewCache, cache}});
    ASSERT_EQ(profile->Initialize(), 0);
    for (int i = 0; i < 9; ++i)
        profile->AddAssetCountForToday(1);

    EXPECT_EQ(profile->RebuildAssetCountDays(), 0);
    const auto days = profile->GetAssetCountDays();
    ASSERT_EQ(days.size(), 7u);
    EXPECT_EQ(days.back().day, static_cast<uint64_t>(today));
    EXPECT_EQ(days.back().count, 2u);
    EXPECT_EQ(days[5].count, 1u);
    EXPECT_EQ(days[0].count, 1u);
    EXPECT_EQ(profile->GetTotalAssetCount(), 5u);
    EXPECT_EQ(profile->assetCountWrites.load(), 1);

    // Today's count grows; the next day starts a record of its own.
    profile->AddAssetCountForToday(5);
    profile->AddAssetCountForToday(3);
    profile->AddAssetCountForToday(0);
    EXPECT_EQ(profile->GetDayAssetCount(), 10u);
    EXPECT_EQ(profile->GetAssetCountDays().size(), 7u);
    clock.Set(now + 86400);
    EXPECT_EQ(profile->GetDayAssetCount(), 0u);
    profile->AddAssetCountForToday(4);
    EXPECT_EQ(profile->GetAssetCountDays().size(), 8u);
    EXPECT_EQ(profile->GetDayAssetCount(), 4u);
    profile->Terminate();

    // Without a view cache there is nothing to count from.
    auto bare = MakeProfile(dir, ProfileKindBackup, {}, "bare");
    ASSERT_EQ(bare->Initialize(), 0);
    EXPECT_EQ(bare->RebuildAssetCountDays(), 2);
    bare->Terminate();
}

TEST(ProfileSettingsTest, SyncStateIsRebuiltOnlyForBackupProfilesWithTheirSource)
{
    struct Case {
        int kind;
        uint64_t flags;
        int result;
        int opens;
    };
    const Case cases[] = {
        {ProfileKindImport, 0, 2, 0},
        {ProfileKindArchive, 0, 2, 0},
        {ProfileKindBackup, ProfileSourceDetached, 2, 0},
        {ProfileKindBackup, 0, 0, 1},
    };
    for (const auto& c : cases) {
        VelmoorTest::TempDir dir;
        auto source = std::make_shared<ScriptedStore>(u"source");
        auto profile = MakeProfile(dir, c.kind, {{"a-source", StoreRoleSource, source}});
        ASSERT_EQ(profile->Initialize(), 0);
        profile->SetFlagWord(c.flags);
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(profile->RebuildSyncState(nullptr, nullptr, true), c.result);
        EXPECT_EQ(source->opens.load(), c.opens);
        EXPECT_EQ(profile->OpenCount(), 0);
        profile->Terminate();
    }
}

TEST(ProfileSettingsTest, StoresAreRegisteredWithTheirLocationsAndSourceText)
{
    auto location = [](const char16_t* path, const char* id) {
        return std::make_shared<StorageLocation>(
            DVFileSystem::DVPath(std::make_shared<DVFileSystem::DVPathTraitsFile>(), path), 0, 0, 0, id, 0);
    };
    VelmoorTest::TempDir dir;
    auto archive = MakeProfile(dir, ProfileKindArchive, {}, "archive");
    ASSERT_EQ(archive->Initialize(), 0);
    std::shared_ptr<AssetStoreBase> made;
    auto first = location(u"/backups/one", "l1");
    EXPECT_EQ(archive->CreateStore(u"Backup", "s1", {first, location(u"/backups/two", "l2")}, nullptr, 24,
                                   StoreRoleBackup, 65001, nullptr, nullptr, 0, made),
              0);
    EXPECT_EQ(archive->GetSourceType(), 21);
    EXPECT_EQ(archive->GetSourceInfo(), first->GetDisplayName() + u" + Others...");
    EXPECT_EQ(archive->GetStoreRole("s1"), StoreRoleBackup);
    EXPECT_EQ(archive->CreateStore(u"Again", "s1", {}, nullptr, 24, StoreRoleShared, 65001, nullptr, nullptr, 0, made),
              2);
    EXPECT_EQ(archive->GetStoreRole("s1"), StoreRoleBackup);

    archive->SetFlags(ProfileSharedStoresSynced, true);
    EXPECT_EQ(archive->CreateStore(u"Shared", "s2", {location(u"/shared", "l3")}, nullptr, 24, StoreRoleShared,
                                   65001, nullptr, nullptr, 0, made),
              0);
    EXPECT_EQ(archive->GetFlags() & ProfileSharedStoresSynced, 0u);

    // A source-detached profile takes no source store.
    archive->SetFlags(ProfileSourceDetached, true);
    EXPECT_EQ(archive->CreateStore(u"Source", "s3", {}, nullptr, 7, StoreRoleSource, 65001, nullptr, nullptr, 0, made),
              2);
    EXPECT_EQ(archive->GetStoreRole("s3"), StoreRoleAll);

    // A store UID that would leave the profile's folder makes no store data path.
    StoreInfo climbing;
    climbing.storeUID = "../outside";
    EXPECT_TRUE(VMRProfileBase::MakeStoreDataPath(archive->GetDataDirectory(), climbing).empty());
    archive->Terminate();
}

TEST(ProfileSettingsTest, DetachingDeletingAndTheCleanupTask)
{
    auto tasks = std::make_shared<RecordingTaskManager>();
    SetAppTaskManager(tasks);
    VelmoorTest::TempDir dir;
    auto source = std::make_shared<ScriptedStore>(u"source");
    auto cache = std::make_shared<ScriptedStore>(u"cache");
    auto profile = MakeProfile(dir, ProfileKindBackup,
                               {{"a-source", StoreRoleSource, source}, {"b-cache", StoreRoleViewCache, cache}});
    ASSERT_EQ(profile->Initialize(), 0);
    ASSERT_EQ(profile->TryReserveStatus(), 0);
    // The pending clean-up task learns of a new folder selection and gives its filter.
    KeyValueList filter;
    EXPECT_EQ(profile->GetSourceCleanupFilter(filter), 0);
    EXPECT_TRUE(filter.empty());  // no task id stored yet

    auto withTask = MakeProfile(dir, ProfileKindBackup, {{"a-source", StoreRoleSource, source}}, "with-task");
    ASSERT_EQ(withTask->Initialize(), 0);
    DraveneCommon::AppPreferences preferences;
    ASSERT_EQ(preferences.Open(withTask->Database(), "profile-1"), 0);
    ASSERT_EQ(preferences.SetString(kSourceCleanupTaskPreference, "task-9"), 0);
    withTask->UpdateFolderQueryStatuses({{"inbox", 1}}, false);
    EXPECT_EQ(tasks->task->changes, std::vector<bool>{false});
    EXPECT_EQ(withTask->GetSourceCleanupFilter(filter), 0);
    EXPECT_EQ(filter, (KeyValueList{{"folder", "inbox"}}));

    // Detaching drops the source, clears the task, and stops the folder selection from changing.
    EXPECT_EQ(withTask->DetachProfile(), 0);
    EXPECT_EQ(withTask->GetStoreRole("a-source"), StoreRoleAll);
    EXPECT_TRUE(withTask->GetFlags() & ProfileSourceDetached);
    EXPECT_EQ(tasks->cleared, std::vector<std::string>{"task-9"});
    withTask->UpdateFolderQueryStatuses({{"inbox", 0}}, false);
    EXPECT_EQ(tasks->task->changes.size(), 1u);

    // Marking for deletion clears the task once more and terminates the profile.
    withTask->MarkForDeletion();
    EXPECT_EQ(tasks->cleared.size(), 2u);
    EXPECT_EQ(withTask->GetStatus(), ProfileTerminated);
    preferences.Close();

    // Finishing the set-up makes a loaded profile ready and clears the deletion mark.
    profile->SetFlagWord(ProfileMarkedForDeletion | ProfilePlaceholder);
    EXPECT_EQ(profile->AnnounceNewProfile(), 0);
    EXPECT_EQ(profile->GetFlags(), uint64_t(ProfilePlaceholder));
    EXPECT_EQ(profile->GetStatus(), ProfileReady);
    profile->Terminate();
    SetAppTaskManager(nullptr);
}

TEST(ProfileSettingsTest, AKeyIsTakenOnlyWhenTheStoreOpensWithIt)
{
    auto security = std::make_shared<MemorySecurity>();
    SetAppSecurityManager(security);
    std::string publicPEM, privatePEM;
    ASSERT_TRUE(RSAEncryption::GenerateRSAKeyPair(publicPEM, privatePEM));
    VelmoorTest::TempDir dir;
    auto backup = std::make_shared<ScriptedStore>(u"backup");
    backup->needsKey = true;
    auto profile = MakeProfile(dir, ProfileKindBackup, {{"c-backup", StoreRoleBackup, backup}});
    ASSERT_EQ(profile->Initialize(), 0);
    ASSERT_EQ(profile->OpenStores(nullptr, nullptr, ProfileOpenForBackup, false), 5);
    profile->CloseStores();

    struct Case {
        size_t keyLength;
        bool goodPEM;
        int result;
    };
    const Case cases[] = {{32, false, 2}, {31, true, 2}, {32, true, 0}};
    for (const auto& c : cases) {
        auto key = std::make_shared<std::vector<uint8_t>>(c.keyLength, 0x42);
        EXPECT_EQ(profile->SetStoreSecurity("c-backup", key, c.goodPEM ? publicPEM : "not a key"), c.result);
    }
    EXPECT_EQ(security->values.count(StoreKeySecureValueName("c-backup")), 1u);
    EXPECT_FALSE(backup->GetOpenState());
    std::shared_ptr<std::vector<uint8_t>> key;
    std::string pem;
    EXPECT_EQ(profile->GetStoreEncryption("c-backup", key, pem), 0);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->size(), 32u);
    EXPECT_EQ(pem, publicPEM);
    EXPECT_EQ(profile->OpenStores(nullptr, nullptr, ProfileOpenForBackup, false), 0);
    profile->CloseStores();
    profile->Terminate();
    SetAppSecurityManager(nullptr);
}
