// What a backup run reports when it meets trouble, on profiles set up and run as the program runs
// them: an IMAP account whose server goes away in the middle of the first backup, a backup location
// that is gone, and the items' way from the profile's cache into the backup location. A run that
// could not copy every item it was to copy must not end as a success; it says how many items were
// left and why, its log does not grow with the number of items it could not reach, and the next
// run completes the backup with nothing lost and nothing doubled.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "assets/Asset.h"
#include "assets/AssetFolder.h"
#include "assets/AssetIterator.h"
#include "core/text/StringConversions.h"
#include "platform/HostPath.h"
#include "profiles/engine/IVMRProfile.h"
#include "profiles/engine/ProfileSyncStatus.h"
#include "profiles/engine/StoreInfo.h"
#include "core/threads/TestFaults.h"
#include "core/threads/WorkerQueue.h"
#include "stores/archive/ArchiveCollectionStore.h"
#include "streams/ContainerData.h"
#include "tests/core/threads/ThreadTestSupport.h"
#include "tests/platform/ScopedConfigHome.h"
#include "tests/support/DovecotServer.h"
#include "tests/support/TempDir.h"
#include "tests/support/TextCount.h"
#include "tests/support/engine/EngineProfiles.h"
#include "tests/support/engine/EngineStart.h"
#include "tests/support/engine/IMAPAccountProfile.h"

namespace BackupOutcomeTest {

namespace fs = std::filesystem;
using namespace VMRAppCommon;

constexpr char kProfileUID[] = "3f2504e0-4f89-41d3-9a0c-0305e82c3301";
constexpr int kFolders = 3;
// More than the IMAP source fetches ahead of the copy, so that the loss falls inside a folder.
constexpr int kPerFolder = 1200;
constexpr int kMessages = kFolders * kPerFolder;

std::string Message(int folder, int n)
{
    const std::string id = std::to_string(folder) + "-" + std::to_string(n);
    return "From: Ann <ann@example.org>\r\nTo: Bob <bob@example.org>\r\nSubject: Message " + id +
           "\r\nDate: Tue, 01 Dec 2026 10:00:00 +0000\r\nMessage-ID: <" + id + "@example.org>\r\n\r\nBody of " + id +
           ".\r\n";
}

// Waits, with a generous bound, for a state the program reports.
bool WaitFor(const std::function<bool()>& reached)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (!reached()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The messages the IMAP source has recorded as handed over to the backup, read through a
// connection of the test's own (the store keeps its database in write-ahead mode).
int64_t HandedOver(const fs::path& profileFolder)
{
    int64_t count = 0;
    std::error_code error;
    for (fs::recursive_directory_iterator it(profileFolder, error), end; !error && it != end; it.increment(error)) {
        // Each store row's own database; the source's is among them.
        if (it->path().filename() != "orvane.profile.store")
            continue;
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(it->path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* statement = nullptr;
            if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM `IMAPAssetStore.FolderAssetHistory` WHERE STATUS=1", -1,
                                   &statement, nullptr) == SQLITE_OK &&
                sqlite3_step(statement) == SQLITE_ROW)
                count += sqlite3_column_int64(statement, 0);
            sqlite3_finalize(statement);
        }
        sqlite3_close(db);
    }
    return count;
}

// Holds every worker of the purge queue while it lives, so that a purge the run merely queues
// cannot move the items meanwhile.
class HeldPurgeQueue {
public:
    HeldPurgeQueue()
    {
        std::shared_future<void> released = release_.get_future().share();
        for (int worker = 0; worker < kWorkers; ++worker)
            DraveneCommon::ProfilePurgeQueue().Post([held = released, this] {
                ++holding_;
                held.wait();
            }, false);
        WaitFor([this] { return holding_.load() == kWorkers; });
    }
    ~HeldPurgeQueue() { release_.set_value(); }

private:
    static constexpr int kWorkers = 5;
    std::promise<void> release_;
    std::atomic<int> holding_ = 0;
};

class LocalBackupOutcome : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(mail);
        std::ofstream(mail / "Inbox.mbox", std::ios::binary) << MboxMessage("one") << MboxMessage("two");
        std::ofstream(mail / "Projects.mbox", std::ios::binary) << MboxMessage("three");
    }

    static std::string MboxMessage(const std::string& name)
    {
        return "From ann@example.org Tue Dec  1 10:00:00 2026\nFrom: Ann <ann@example.org>\nSubject: " + name +
               "\nDate: Tue, 01 Dec 2026 10:00:00 +0000\nMessage-ID: <" + name + "@example.org>\n\nBody of " +
               name + ".\n\n";
    }

    // A profile of `source` (the mail folder when empty).
    ProfilePtr SetUpProfile(VelmoorTest::EngineStart& engine, const fs::path& source = {})
    {
        ProfilePtr profile;
        EXPECT_EQ(engine.ProfileManager()->SetupProfile(
                      VelmoorTest::MBOXProfileSetup(source.empty() ? mail : source, temp.Path() / "stores"), nullptr,
                      nullptr, nullptr, true, profile),
                  0);
        return profile;
    }

    // The last run ended as `result`: no success, and its part of the log holds `line`.
    static void ExpectFailureSaying(const ProfilePtr& profile, int result, const std::string& line)
    {
        const std::string log = VelmoorTest::ProfileLogText(profile);
        SCOPED_TRACE(log);
        EXPECT_NE(result, 0);
        EXPECT_NE(profile->GetLastSyncStatus().status, SyncCompleted);
        const size_t lastRun = log.rfind("Backup started from following source");
        ASSERT_NE(lastRun, std::string::npos);
        EXPECT_EQ(log.find("Last backup successfully completed", lastRun), std::string::npos);
        EXPECT_NE(log.find(line, lastRun), std::string::npos);
    }

    // The items the profile's backup stores still hold only in their cache.
    static int64_t ItemsStillCached(const ProfilePtr& profile)
    {
        EXPECT_EQ(profile->OpenStores(nullptr, nullptr, ProfileOpenAllButSource, false), 0);
        int64_t sum = 0;
        for (const auto& store : profile->GetStores(StoreRoleBackup)) {
            auto collection = std::dynamic_pointer_cast<DraveneMIMEEngineCommon::ArchiveCollectionStore>(store);
            EXPECT_TRUE(collection);
            sum += collection ? collection->CountCachedItems() : 0;
        }
        profile->CloseStores();
        return sum;
    }

    // The subjects of the mail the profile's backup holds in its folders of that name, each read
    // back whole from the backup (its body, not only the row that lists it).
    static std::vector<std::u16string> BackedUpSubjects(const ProfilePtr& profile, const std::u16string& folderName)
    {
        std::vector<std::u16string> subjects;
        EXPECT_EQ(profile->OpenStores(nullptr, nullptr, ProfileOpenAllButSource, false), 0);
        for (const auto& store : profile->GetStores(StoreRoleViewCache)) {
            std::vector<std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolder>> pending{store->GetRootFolder(0)};
            while (!pending.empty()) {
                auto folder = pending.back();
                pending.pop_back();
                if (!folder)
                    continue;
                for (auto& child : folder->GetSubFolders())
                    pending.push_back(child);
                // A folder gone from the source is kept as "<name> (Deleted <row>)".
                const std::u16string name = folder->GetName();
                if (name != folderName && name.rfind(folderName + u" (Deleted ", 0) != 0)
                    continue;
                auto it = folder->GetAssetIterator(DraveneMIMEEngineCommon::AllAssets, nullptr, nullptr, nullptr);
                EXPECT_TRUE(it && it->Initialize() == 0);
                for (; it && it->IsValid(); it->Increment()) {
                    auto result = it->Dereference();
                    auto email = std::dynamic_pointer_cast<DraveneMIMEEngineCommon::IEmailAsset>(
                        result ? result->GetAsset() : nullptr);
                    if (!email)
                        continue;
                    auto bytes = std::make_shared<std::vector<uint8_t>>();
                    auto target = std::make_shared<DraveneMIMEEngineCommon::DVContainerData<std::vector<uint8_t>>>(bytes);
                    const std::string body = "Body of " + DraveneStringUtilities::WideToUTF8(email->GetSubject()) + ".";
                    if (email->ConvertToEML(target, nullptr, nullptr) == 0 &&
                        std::string(bytes->begin(), bytes->end()).find(body) != std::string::npos)
                        subjects.push_back(email->GetSubject());
                }
            }
        }
        profile->CloseStores();
        std::sort(subjects.begin(), subjects.end());
        return subjects;
    }

    VelmoorTest::ScopedConfigHome home;
    VelmoorTest::QtThreads qt;
    VelmoorTest::TempDir temp;
    fs::path mail = temp.Path() / "mail";
    fs::path appData = temp.Path() / "AppData";
};

TEST_F(LocalBackupOutcome, ASuccessIsReportedOnlyOnceTheItemsAreInTheBackupLocation)
{
    VelmoorTest::EngineStart engine(appData);
    ASSERT_EQ(engine.Start(), 0);
    auto profile = SetUpProfile(engine);
    ASSERT_TRUE(profile);
    {
        HeldPurgeQueue held;
        EXPECT_EQ(profile->SyncWithSource(true), 0) << VelmoorTest::ProfileLogText(profile);
        EXPECT_EQ(profile->GetLastSyncStatus().status, SyncCompleted);
        EXPECT_EQ(ItemsStillCached(profile), 0);
    }
    EXPECT_EQ(profile->GetTotalAssetCount(), 3u);
}

TEST_F(LocalBackupOutcome, AMissingBackupLocationFailsTheRunAndTheItemsWait)
{
    VelmoorTest::EngineStart engine(appData);
    ASSERT_EQ(engine.Start(), 0);
    auto profile = SetUpProfile(engine);
    ASSERT_TRUE(profile);
    ASSERT_EQ(profile->SyncWithSource(true), 0) << VelmoorTest::ProfileLogText(profile);

    // The backup folder goes (a drive unplugged); new mail arrives.
    const fs::path location = temp.Path() / "stores" / "backup";
    fs::rename(location, temp.Path() / "unplugged");
    std::ofstream(mail / "Inbox.mbox", std::ios::binary | std::ios::app) << MboxMessage("four");
    ExpectFailureSaying(profile, profile->SyncWithSource(true), "not yet written to the backup location");

    // The location back: the next run writes what waited, and nothing is lost.
    fs::rename(temp.Path() / "unplugged", location);
    EXPECT_EQ(profile->SyncWithSource(true), 0) << VelmoorTest::ProfileLogText(profile);
    EXPECT_EQ(ItemsStillCached(profile), 0);
    EXPECT_EQ(profile->GetTotalAssetCount(), 4u);
}

TEST_F(LocalBackupOutcome, AMissingSourceFailsTheRunAndSaysSo)
{
    // A folder of mbox files, and one mbox file: gone (a drive unplugged, a file moved away),
    // neither reads as an empty source.
    for (const bool singleFile : {false, true}) {
        SCOPED_TRACE(singleFile ? "mbox file" : "folder of mbox files");
        fs::remove_all(appData);
        fs::remove_all(temp.Path() / "stores");
        const fs::path source = singleFile ? mail / "Inbox.mbox" : mail;
        VelmoorTest::EngineStart engine(appData);
        ASSERT_EQ(engine.Start(), 0);
        auto profile = SetUpProfile(engine, source);
        ASSERT_TRUE(profile);
        ASSERT_EQ(profile->SyncWithSource(true), 0) << VelmoorTest::ProfileLogText(profile);
        const uint64_t before = profile->GetTotalAssetCount();

        fs::rename(source, temp.Path() / "moved");
        ExpectFailureSaying(profile, profile->SyncWithSource(true),
                            "[Error] Backup failed as the source could not be found: ");

        fs::rename(temp.Path() / "moved", source);
        EXPECT_EQ(profile->SyncWithSource(true), 0) << VelmoorTest::ProfileLogText(profile);
        EXPECT_EQ(profile->GetTotalAssetCount(), before);
        engine.Stop();
    }
}

// A chosen mbox file removed before a run: the run names the folder it was, says the backup keeps
// what it holds of it, and is no plain success; the other folder is backed up.
TEST_F(LocalBackupOutcome, AChosenMboxFileRemovedBeforeARunIsNamed)
{
    VelmoorTest::EngineStart engine(appData);
    ASSERT_EQ(engine.Start(), 0);
    auto profile = SetUpProfile(engine);
    ASSERT_TRUE(profile);
    ASSERT_EQ(profile->SyncWithSource(true), 0) << VelmoorTest::ProfileLogText(profile);

    fs::remove(mail / "Projects.mbox");
    std::ofstream(mail / "Inbox.mbox", std::ios::binary | std::ios::app) << MboxMessage("four");
    ExpectFailureSaying(profile, profile->SyncWithSource(true),
                        "[Error] Folder \\Projects: it is no longer in the source (its file was removed from the "
                        "disk), so it is not backed up. The backup keeps the 1 item it holds of it.");
    const std::string log = VelmoorTest::ProfileLogText(profile);
    EXPECT_NE(log.find("New Items backed up : 1", log.rfind("Backup started from following source")), std::string::npos)
        << log;
    // What the line says: the backup itself still holds the item of the removed file.
    EXPECT_EQ(BackedUpSubjects(profile, u"Projects"), std::vector<std::u16string>{u"three"});
    EXPECT_EQ(BackedUpSubjects(profile, u"Inbox").size(), 3u);
}

// The rows of the profile's backup stores, in the cache ("00", "01") and in the backup location,
// read through connections of the test's own.
struct ItemRecords {
    int64_t all = 0;
    int64_t cached = 0;
};
ItemRecords CountItemRecords(const fs::path& folder)
{
    ItemRecords records;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (!it->is_regular_file() || name.ends_with("-wal") || name.ends_with("-shm") || name.ends_with(".log"))
            continue;
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(it->path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* statement = nullptr;
            if (sqlite3_prepare_v2(db,
                                   "SELECT COUNT(*), COUNT(CASE WHEN `LocationID` IN ('00', '01') THEN 1 END) FROM "
                                   "`ArchiveCollectionStore.ItemRecords`",
                                   -1, &statement, nullptr) == SQLITE_OK &&
                sqlite3_step(statement) == SQLITE_ROW) {
                records.all += sqlite3_column_int64(statement, 0);
                records.cached += sqlite3_column_int64(statement, 1);
            }
            sqlite3_finalize(statement);
        }
        sqlite3_close(db);
    }
    return records;
}

// Where the write-out of the profile's cache holds once its first item is in the backup location.
constexpr char kHold[] = "write-out hold";

// The user quits while the run writes its items out of the profile's cache into the backup
// location, the first item already there: the run records that it will resume, and the next start
// puts every item into the backup location, none lost and none twice.
TEST_F(LocalBackupOutcome, AQuitDuringTheWriteOutIsResumedAtTheNextStart)
{
    struct Disarm {
        ~Disarm() { DraveneCommon::HoldIfTestFaultArmed(kHold, [] { return true; }); }
    } disarm;
    std::string uid;
    fs::path folder;
    {
        VelmoorTest::EngineStart engine(appData);
        ASSERT_EQ(engine.Start(), 0);
        auto profile = SetUpProfile(engine);
        ASSERT_TRUE(profile);
        uid = profile->GetProfileUID();
        folder = DVPlatform::ToHostPath(profile->GetDataDirectory());
        // Only the run's own write-out moves the items.
        HeldPurgeQueue held;
        DraveneCommon::ArmTestFault(kHold);
        auto run = std::async(std::launch::async, [&] { return profile->SyncWithSource(true); });
        ASSERT_TRUE(WaitFor([&] {
            return !DraveneCommon::IsTestFaultArmed(kHold) ||
                   run.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        }));
        ASSERT_FALSE(DraveneCommon::IsTestFaultArmed(kHold)) << "the run ended before its write-out";
        const ItemRecords midway = CountItemRecords(folder);
        EXPECT_EQ(midway.all, 3);
        EXPECT_GT(midway.cached, 0);

        engine.Stop();
        EXPECT_NE(run.get(), 0);
        const std::string log = VelmoorTest::ProfileLogText(profile);
        SCOPED_TRACE(log);
        const size_t summary = log.rfind(std::string(80, '*'), log.rfind(std::string(80, '*')) - 1);
        ASSERT_NE(summary, std::string::npos);
        EXPECT_NE(log.find("Backup operation interrupted. It will resume automatically.", summary), std::string::npos);
        EXPECT_EQ(log.find("Last backup successfully completed"), std::string::npos);
        // A quit is no fault: it is told as information, with the counts the profile shows (the
        // three items are in the profile, all of them new in this run).
        const size_t lastRun = log.rfind("Backup started from following source");
        ASSERT_NE(lastRun, std::string::npos);
        EXPECT_EQ(log.find("[Error]", lastRun), std::string::npos);
        EXPECT_NE(log.find("[Info] The backup was interrupted before it ended: 3 new items were backed up in this run, "
                           "3 are in the backup in all. It resumes at the next start and backs up the rest.",
                           lastRun),
                  std::string::npos);
    }
    EXPECT_GT(CountItemRecords(folder).cached, 0);

    // The next start resumes the run; it ends once every item is in the backup location.
    VelmoorTest::EngineStart engine(appData);
    ASSERT_EQ(engine.Start(), 0);
    auto profile = engine.ProfileManager()->GetProfile(uid);
    ASSERT_TRUE(profile);
    EXPECT_TRUE(WaitFor([&] { return profile->GetLastSyncStatus().status == SyncCompleted; }))
        << VelmoorTest::ProfileLogText(profile);
    EXPECT_TRUE(WaitFor([&] { return CountItemRecords(folder).cached == 0; }));
    const ItemRecords after = CountItemRecords(folder);
    EXPECT_EQ(after.all, 3);
    EXPECT_EQ(after.cached, 0);
    EXPECT_EQ(profile->GetTotalAssetCount(), 3u);
    engine.Stop();
}

class BackupOutcome : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.Started());
        for (int folder = 0; folder < kFolders; ++folder)
            for (int n = 0; n < kPerFolder; ++n)
                server.AddMessage("alice", Message(folder, n), "Folder" + std::to_string(folder));
    }

    ProfilePtr SetUpProfile(VelmoorTest::EngineStart& engine)
    {
        const std::string account =
            std::to_string(server.ImapPort()) + ":alice:secret:" + server.CAFile().string();
        auto setup = VelmoorTest::IMAPAccountProfileSetup(*engine.Keychain(), account, temp.Path() / "stores");
        EXPECT_TRUE(setup);
        ProfilePtr profile;
        if (setup)
            EXPECT_EQ(engine.ProfileManager()->SetupProfile(setup, nullptr, nullptr, nullptr, true, profile), 0);
        return profile;
    }

    VelmoorTest::ScopedConfigHome home;
    VelmoorTest::QtThreads qt;
    VelmoorTest::DovecotServer server;
    VelmoorTest::TempDir temp;
    fs::path appData = temp.Path() / "AppData";
};

TEST_F(BackupOutcome, AServerLostMidBackupIsNoSuccessAndTheNextRunCompletes)
{
    // Inside the first folder, and once the first folder is done and the second under way.
    for (const int64_t keptBeforeLoss : {int64_t{256}, int64_t{kPerFolder + 256}}) {
        SCOPED_TRACE("lost after " + std::to_string(keptBeforeLoss) + " items");
        fs::remove_all(appData);
        fs::remove_all(temp.Path() / "stores");
        ASSERT_TRUE(server.StartAgain());
        VelmoorTest::EngineStart engine(appData);
        ASSERT_EQ(engine.Start(), 0);
        auto profile = SetUpProfile(engine);
        ASSERT_TRUE(profile);
        const fs::path folder = DVPlatform::ToHostPath(profile->GetDataDirectory());

        auto run = std::async(std::launch::async, [&] { return profile->SyncWithSource(true); });
        const bool reached = WaitFor([&] {
            return HandedOver(folder) >= keptBeforeLoss ||
                   run.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        });
        server.KillProcessTree();
        ASSERT_TRUE(reached);
        ASSERT_NE(run.wait_for(std::chrono::seconds(0)), std::future_status::ready)
            << "the backup ended before the server went away";
        const int result = run.get();
        const std::string log = VelmoorTest::ProfileLogText(profile);
        const uint64_t kept = profile->GetTotalAssetCount();

        SCOPED_TRACE(log);
        EXPECT_NE(result, 0);
        EXPECT_NE(profile->GetLastSyncStatus().status, SyncCompleted);
        EXPECT_EQ(log.find("Last backup successfully completed"), std::string::npos);
        EXPECT_GE(kept, static_cast<uint64_t>(keptBeforeLoss));
        ASSERT_LT(kept, static_cast<uint64_t>(kMessages));
        const std::string missing = std::to_string(kMessages - kept) + " items were not backed up";
        EXPECT_NE(log.find(missing), std::string::npos);
        // Once the server is gone, a line for each folder left (with its count), not one or more
        // per item: the log is as long for a thousand items left as for ten.
        EXPECT_LE(VelmoorTest::CountOccurrences(log, "[Error]"), static_cast<size_t>(kFolders + 8));
        EXPECT_LT(std::count(log.begin(), log.end(), '\n'), 100);

        // The server back: the next run completes, with every message once.
        ASSERT_TRUE(server.StartAgain());
        EXPECT_EQ(profile->SyncWithSource(true), 0) << VelmoorTest::ProfileLogText(profile);
        EXPECT_EQ(profile->GetLastSyncStatus().status, SyncCompleted);
        EXPECT_EQ(profile->GetTotalAssetCount(), static_cast<uint64_t>(kMessages));
        engine.Stop();
    }
}

}  // namespace BackupOutcomeTest
