// Legacy profile databases written by an independent Python writer of the stored layout, at the
// schema versions earlier programs left behind, loaded here; and what our writers store, read back
// by that script and by a fresh load.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "assets/StorageLocation.h"
#include "core/log/Logger.h"
#include "core/text/StringConversions.h"
#include "core/types/OperationResultCode.h"
#include "profiles/legacy/VMRLegacyProfile.h"
#include "core/sqlite/DBSchemaInfo.h"
#include "tests/profiles/engine/ArchiveMigrationTestSupport.h"
#include "tests/stores/viewcache/ViewCacheStoreSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

using namespace VMRAppCommon;
using DraveneCommon::OperationFailed;
using DraveneCommon::OperationSuccess;
using DraveneMIMEEngineCommon::MakeLocalStorageLocation;
using DraveneMIMEEngineCommon::ScheduleSpec;
using DraveneMIMEEngineCommon::StorageLocation;

namespace LegacyProfileTest {

constexpr const char* kPython = "/usr/bin/python3";
// Store uids are UUIDs: the stores are made from them.
constexpr const char* kSource = "0d3c2b1a-0000-4000-8000-000000000001";
// The storage locations that the tests look at hang on this store, so changes to its rows in the
// script show in several tests.
constexpr const char* kBackup = "0d3c2b1a-0000-4000-8000-000000000002";
constexpr const char* kPreview = "0d3c2b1a-0000-4000-8000-000000000003";
// Not one of the three stores the script writes: the round-trip test adds it to a freshly created
// file. That test also spells this uid out in a dump text, so change both together.
constexpr const char* kNewStore = "0d3c2b1a-0000-4000-8000-0000000000aa";

// The tests use two commands of this script: "make" with a file and a schema version writes a
// legacy database, and "dump" with a file prints its contents.
std::string Script()
{
    return VELMOOR_LEGACY_PROFILE_SCRIPT;
}

// Members the tests look at.
class InspectedProfile : public VMRLegacyProfile {
public:
    using VMRLegacyProfile::VMRLegacyProfile;
    const auto& Stores() const { return stores; }
    // Lets the upgrade test put stores it has opened itself into the loaded rows, which it must do
    // before UpgradeProfile runs.
    auto& MutableStores() { return stores; }
    const auto& Schedules() const { return schedules; }
    auto& MutableSchedules() { return schedules; }
    uint64_t Flags() const { return flags; }
    // Changes only the member. SetFlags must follow for the word to reach the database.
    void SetFlagWord(uint64_t value) { flags = value; }
    bool AutoBackup() const { return autoBackupNewFolders; }
    size_t CountDays() const { return assetCountDays.size(); }
    // Sets both members without storing them; SetSourceInfo writes them afterwards. The values
    // must be in place before that call.
    void SetSource(int type, std::u16string info)
    {
        sourceType = type;
        sourceInfo = std::move(info);
    }
};

// The usual path through a test: Make writes a file with the script, Open constructs a profile on
// it, Initialize loads the rows, and after Terminate the file is read with Dump or opened again. A
// test of a new file leaves out Make.
class LegacyProfile : public ::testing::Test {
protected:
    // A skip here returns before the paths are set, and googletest then leaves out the test body
    // but still runs TearDown.
    void SetUp() override
    {
        if (!VelmoorTest::RunCommand({kPython, "-c", "import sqlite3"}))
            GTEST_SKIP() << "python3 with sqlite3 is not installed";
        // The profile gets a folder of its own because its log is written next to the database,
        // where Log reads it.
        folder = dir / "Profile-1";
        std::filesystem::create_directories(folder);
        file = (folder / "orvane.profile").string();
    }
    // The pointer is empty after a skip, after a constructor that threw and after a test that
    // reset it. Some tests have already called Terminate themselves, so a second call on the same
    // profile has to be harmless.
    void TearDown() override
    {
        if (profile)
            profile->Terminate();
    }
    // Version -1 gives a file without a schema stamp. The assertion returns only from this helper,
    // so after a failure the test body still goes on to Open.
    void Make(int version)
    {
        ASSERT_TRUE(VelmoorTest::RunCommand({kPython, Script(), "make", file, std::to_string(version)}));
    }
    // Returns the script's output as one text in which the tests search for fragments. Those
    // fragments depend on the script's spacing and on its key order, for example KEY before ROWID
    // before VALUE, so a change to its output format breaks them.
    std::string Dump()
    {
        const auto out = dir / "dump.json";
        VelmoorTest::ChildProcess child({kPython, Script(), "dump", file});
        std::string all, line;
        while (child.ReadLine(line))
            all += line;
        return all;
    }
    // Only constructs the profile; loading is left to Initialize, so that tests can look in
    // between. The constructor already reads the flag word from the file and can throw. Callers
    // keep the result in the profile member, which TearDown terminates.
    std::shared_ptr<InspectedProfile> Open()
    {
        auto made = std::make_shared<InspectedProfile>(u"Old Mail", "legacy-uid",
                                                       DraveneStringUtilities::UTF8ToWide(file), 0);
        return made;
    }
    std::string Log() { return VelmoorTest::ReadFile(folder / "orvane.profile.log"); }
    // Gives null for a location of another type; the tests use the result without a check, so they
    // must ask only for storage locations.
    static std::shared_ptr<StorageLocation> Storage(const VMRProfileBase::LocationPtr& location)
    {
        return std::dynamic_pointer_cast<StorageLocation>(location);
    }

    // Declared first and therefore destroyed last: the profile, which works on a file below this
    // folder, is gone before the folder object is.
    VelmoorTest::TempDir dir;
    std::filesystem::path folder;
    std::string file;
    std::shared_ptr<InspectedProfile> profile;
};

// The parameter is the schema version handed to Make. Both parameterized tests of this suite, one
// here and one further down, run once for each value in the instantiation.
class LegacyProfileVersions : public LegacyProfile, public ::testing::WithParamInterface<int> {};

// Every schema version earlier programs wrote loads into the same profile; only the store roles
// and the log lines of their rewrite depend on it.
TEST_P(LegacyProfileVersions, LoadsIntoTheSameProfile)
{
    const int version = GetParam();
    Make(version);
    profile = Open();
    // Checked before Initialize because the constructor has already read the word.
    EXPECT_EQ(profile->Flags(), UINT64_MAX) << "a flag word with bit 63 is written unsigned";
    ASSERT_EQ(profile->Initialize(), OperationSuccess);
    EXPECT_EQ(profile->GetSourceType(), 44);
    EXPECT_EQ(profile->GetSourceInfo(), u"C:\\Users\\Ann\\Mail \u00e9t\u00e9");
    EXPECT_TRUE(profile->AutoBackup());
    EXPECT_EQ(profile->CountDays(), 0u) << "yesterday's count is no count for today";
    const ProfileSyncStatus history = profile->GetSyncHistory();
    EXPECT_EQ(history.status, 3);
    EXPECT_EQ(history.time, 1600000000u);

    const auto& stores = profile->Stores();
    ASSERT_EQ(stores.size(), 3u);
    EXPECT_EQ(stores.at(kSource)->storeType, 44);
    EXPECT_EQ(stores.at(kBackup)->storeRole, StoreRoleBackup);
    EXPECT_EQ(stores.at(kPreview)->storeRole, StoreRoleViewCache);
    // The boundary is exact: a file at 170614 has no code page to offer and reads as 0, while one
    // at 180424 gives 1252. The unstamped file, -1, falls on the older side.
    EXPECT_EQ(stores.at(kBackup)->codePage, version < 170615 ? 0 : 1252);

    // By priority; the location without a kind row, the one of an unknown store and the cloud
    // location of provider 9 are not read; a NULL uid reads as empty.
    const auto& locations = stores.at(kBackup)->locations;
    ASSERT_EQ(locations.size(), 4u);
    EXPECT_EQ(Storage(locations[0])->locationId, "loc-a");
    EXPECT_EQ(Storage(locations[1])->locationId, "loc-b");
    // This is 10 * 2^30, more than 32 bits hold, so a size cut to 32 bits anywhere on the way
    // would show here.
    EXPECT_EQ(Storage(locations[1])->maxSize, 10737418240u);
    EXPECT_EQ(Storage(locations[1])->GetPath().path, u"D:\\Backups\\B");
    EXPECT_EQ(Storage(locations[2])->locationId, "loc-ftp");
    EXPECT_EQ(Storage(locations[2])->GetPath().GetScheme(), DVFileSystem::FTP);
    EXPECT_EQ(Storage(locations[3])->locationId, "");
    EXPECT_EQ(Storage(locations[3])->status, 2);

    ASSERT_EQ(profile->Schedules().size(), 1u);
    EXPECT_EQ(profile->Schedules()[0].id, "sched-1");
    EXPECT_EQ(profile->Schedules()[0].kind, 4);
    EXPECT_EQ(profile->Schedules()[0].seconds, 7200);

    // Starts at a value no row is expected to hold, so a lookup that succeeds without filling in
    // the status is noticed.
    int status = -1;
    EXPECT_TRUE(profile->GetFolderQueryStatus("f'3", status));
    EXPECT_EQ(status, 1);
    EXPECT_EQ(profile->GetFolderQueryStatuses().size(), 3u);
    const std::string dump = Dump();
    // The closing quote is part of the search: without it the text would also match the current
    // table, VMRProfile.StoreInfo_1. The same holds for the folder status table and its V1
    // successor.
    EXPECT_EQ(dump.find("\"VMRProfile.StoreInfo\""), std::string::npos) << "older tables are dropped once copied";
    EXPECT_EQ(dump.find("\"VMRProfile.FolderQueryStatus\""), std::string::npos);
    const std::string log = Log();
    // Files below 180425 have their store roles rewritten while loading, and the log tells of it.
    // Of the tested versions only 220530 lies above that limit; 180424 is the last one below it.
    if (version < 180425) {
        EXPECT_NE(log.find("Updating store roles: "), std::string::npos) << log;
        EXPECT_NE(log.find("0;1;2;"), std::string::npos) << log;
    } else {
        EXPECT_EQ(log.find("Updating store roles: "), std::string::npos) << log;
    }
}

// -1 stands for a file without a version stamp. 170614 and 180424 sit directly below the limits
// 170615 for code pages and 180425 for store roles, and 220530 is the current version, for which
// nothing is upgraded. Keep the values next to a limit when adding others.
INSTANTIATE_TEST_SUITE_P(SchemaVersions, LegacyProfileVersions,
                         ::testing::Values(-1, 160710, 170222, 170614, 180424, 220530));

TEST_F(LegacyProfile, ANewerFileIsRefusedAndLeftByteForByte)
{
    // One above the current 220530, the smallest step that must be refused.
    Make(220531);
    const std::string before = VelmoorTest::ReadFile(file);
    profile = Open();
    EXPECT_EQ(profile->Initialize(), OperationFailed);
    std::set<std::string> errors;
    profile->GetReportedErrors(errors);
    EXPECT_EQ(errors.count("com.orvane.errors.versionmismatch"), 1u);
    // The profile is closed and destroyed before the comparison, so that anything it might still
    // write on the way out would count as a change. The reset also leaves TearDown nothing to
    // terminate.
    profile->Terminate();
    profile.reset();
    EXPECT_EQ(VelmoorTest::ReadFile(file), before);
}

TEST_F(LegacyProfile, AMissingFileIsCreatedWithTheInitialKeysAndEveryTable)
{
    profile = Open();
    ASSERT_EQ(profile->Initialize(), OperationSuccess);
    EXPECT_EQ(profile->Schedules().size(), 1u) << "the default schedule";
    profile->Terminate();
    const std::string dump = Dump();
    EXPECT_NE(dump.find("\"DB_SCHEMA_MINOR\", \"VALUE\": \"220530\""), std::string::npos) << dump;
    // Each search starts where the previous key was found, so the keys must appear in the listed
    // order and not merely be present.
    size_t at = 0;
    for (const char* key : {"Profile_Name", "Profile_Sync_Count_Per_Day", "Profile_Sync_History", "Profile_Type",
                            "Profile_UID"}) {
        const size_t found = dump.find(std::string("\"KEY\": \"") + key + "\"", at);
        ASSERT_NE(found, std::string::npos) << key << " in order: " << dump;
        at = found;
    }
    // The history value is two digits of status followed by eight hexadecimal digits of time, so
    // ten zeros mean status 0 at time 0.
    EXPECT_NE(dump.find("\"VALUE\": \"0000000000\""), std::string::npos) << "no run yet";
    for (const char* table : {"VMRProfile.StoreInfo_1", "VMRProfile.StorageLocations", "VMRProfile.DiskLocations",
                              "VMRProfile.FTPLocations", "VMRProfile.CloudLocations", "VMRProfile.MSPConfiguration",
                              "VMRProfile.ProfileSchedule", "VMRProfile.FolderQueryStatusV1"})
        EXPECT_NE(dump.find(std::string("\"") + table + "\""), std::string::npos) << table;
}

// What the writers store is what the stored layout says, read by the Python reader, and loads
// back into the same profile; quotes in uids are values, not statement text.
TEST_F(LegacyProfile, WritersRoundTripThroughTheStoredLayout)
{
    profile = Open();
    ASSERT_EQ(profile->Initialize(), OperationSuccess);
    ASSERT_EQ(profile->SetProfileName(u"Renamed"), OperationSuccess);
    profile->SetSource(41, u"/home/ann/Mail");
    ASSERT_EQ(profile->SetSourceInfo(), OperationSuccess);
    // Given with forward slashes, but expected in the dump as D:\Backups\New: a drive path is
    // stored with backslashes. The source path /home/ann/Mail, by contrast, keeps its slashes.
    auto big = MakeLocalStorageLocation(u"D:/Backups/New", 10737418240ull, 2, 1, "it's-a-location", 0);
    // An empty uid is stored as NULL, the counterpart of the load, where a NULL uid reads as
    // empty.
    auto unnamed = MakeLocalStorageLocation(u"E:\\Other", 0, 1, 1, "", 0);
    EXPECT_GT(profile->AddSpaceLocation(big), 0);
    EXPECT_GT(profile->AddSpaceLocation(unnamed), 0);
    auto store = std::make_shared<StoreInfo>();
    store->storeName = u"Backup \u00e9";
    store->storeUID = kNewStore;
    store->storeType = 21;
    store->storeRole = StoreRoleBackup;
    store->codePage = 65001;
    // Only the first of the two added locations is tied to the store, so only that one may come
    // back with it.
    store->locations = {big};
    ASSERT_EQ(profile->AddStore(store), OperationSuccess);
    // AddStore writes the new row id into the object the caller passed in.
    EXPECT_GT(store->rowId, 0);
    ScheduleSpec first;
    first.id = "first'";
    first.kind = 4;
    first.seconds = 60;
    ScheduleSpec second;
    second.id = "second";
    profile->MutableSchedules() = {first, second};
    ASSERT_EQ(profile->SetSchedule(), OperationSuccess);
    // The later outcome replaces the earlier one in the same row. What remains is status 3 at
    // 1700000000, which is 6553F100 in hexadecimal, hence the value 036553F100 in the dump.
    for (uint16_t result : {1, 3}) {
        ProfileSyncStatus outcome;
        outcome.status = result;
        outcome.time = 1700000000;
        ASSERT_EQ(profile->AddSyncHistory(outcome), OperationSuccess);
    }
    ASSERT_EQ(profile->SetFolderQueryStatuses({{"a", 1}, {"b'", 0}, {"c", 3}}, true), OperationSuccess);
    // With false as the last argument, folders missing from the list keep their rows: this call
    // removes "a" while "b'" is still found in the dump.
    ASSERT_EQ(profile->SetFolderQueryStatuses({{"a", 2}}, false), OperationSuccess);
    // Bits 63 and 0 are set, so the stored text must be 9223372036854775809; written as a signed
    // number it would be negative.
    profile->SetFlagWord(0x8000000000000001ull);
    ASSERT_EQ(profile->SetFlags(), OperationSuccess);
    // Also beyond the signed range: the text must be 18446744073709551614 and must convert back to
    // the same number.
    ASSERT_EQ(profile->SetLastIndexedItemID(UINT64_MAX - 1), OperationSuccess);
    EXPECT_EQ(profile->SetStoreFlags(kNewStore), OperationFailed);
    // Closed before the script, a separate process, reads the file.
    profile->Terminate();

    const std::string dump = Dump();
    for (const char* expected : {"\"KEY\": \"Profile_Name\", \"ROWID\": 1, \"VALUE\": \"Renamed\"",
                                 "\"VALUE\": \"/home/ann/Mail\"", "\"VALUE\": \"036553F100\"",
                                 "\"VALUE\": \"9223372036854775809\"", "\"VALUE\": \"18446744073709551614\"",
                                 "\"DISKPATH\": \"D:\\\\Backups\\\\New\"", "\"LOCATIONUID\": null",
                                 "\"MAXSIZE\": 10737418240", "\"SCHEDULEUID\": \"first'\"",
                                 "\"FOLDERUID\": \"b'\", \"STATUS\": 0", "\"STOREUID\": \"0d3c2b1a-0000-4000-8000-0000000000aa\""})
        EXPECT_NE(dump.find(expected), std::string::npos) << expected << "\n" << dump;
    EXPECT_EQ(dump.find("\"SCHEDULEUID\": \"second\""), std::string::npos) << "one schedule row";
    EXPECT_EQ(dump.find("\"FOLDERUID\": \"a\""), std::string::npos) << "status 2 deletes";
    EXPECT_EQ(dump.find("\"FOLDERUID\": \"c\""), std::string::npos) << "status 3 is skipped";
    size_t histories = 0;
    // Moves one character past each hit and counts them; two recorded runs must still leave a
    // single history row.
    for (size_t at = dump.find("Profile_Sync_History"); at != std::string::npos;
         at = dump.find("Profile_Sync_History", at + 1))
        ++histories;
    EXPECT_EQ(histories, 1u);

    profile = Open();
    EXPECT_EQ(profile->Flags(), 0x8000000000000001ull);
    ASSERT_EQ(profile->Initialize(), OperationSuccess);
    // The test set type 41 before storing, yet the loaded profile is expected to report 44.
    EXPECT_EQ(profile->GetSourceType(), 44);
    EXPECT_EQ(profile->GetLastIndexedItemID(), UINT64_MAX - 1);
    ASSERT_EQ(profile->Stores().count(kNewStore), 1u);
    const auto& locations = profile->Stores().at(kNewStore)->locations;
    ASSERT_EQ(locations.size(), 1u) << "the unnamed location belongs to no store";
    EXPECT_EQ(Storage(locations[0])->locationId, "it's-a-location");
    EXPECT_EQ(Storage(locations[0])->maxSize, 10737418240u);
    EXPECT_EQ(profile->GetSyncHistory().status, 3);
    ASSERT_EQ(profile->Schedules().size(), 1u);
    EXPECT_EQ(profile->Schedules()[0].id, "first'");
}

TEST_F(LegacyProfile, StoreAndLocationChangesFollowTheStoredRules)
{
    Make(220530);
    profile = Open();
    ASSERT_EQ(profile->Initialize(), OperationSuccess);
    // A source store is not moved onto other locations; the store is not asked.
    EXPECT_EQ(profile->UpdateStoreLocations(kSource, {}, nullptr, nullptr), OperationFailed);
    EXPECT_EQ(profile->UpdateStoreLocations("no-such-store", {}, nullptr, nullptr), OperationFailed);
    // A changed location keeps its row id and gets its kind row rewritten.
    auto changed = MakeLocalStorageLocation(u"G:\\Moved", 20, 9, 3, "loc-a", 0);
    // The row is found by the uid "loc-a" carried in the object. It belongs to the backup store,
    // so the deletion below takes it along, and the dump is read only after both steps.
    ASSERT_EQ(profile->UpdateSpaceLocation(changed), OperationSuccess);
    ASSERT_EQ(profile->RemoveSpaceLocation("loc-b"), OperationSuccess);
    ASSERT_EQ(profile->DeleteStore(kBackup), OperationSuccess);
    // An unknown uid is reported as a failure, not passed over as already deleted.
    EXPECT_EQ(profile->DeleteStore("no-such-store"), OperationFailed);
    profile->Terminate();
    const std::string dump = Dump();
    // Four backslashes in this literal are two in the dump, where JSON escapes the single one of
    // the path.
    EXPECT_EQ(dump.find("G:\\\\Moved"), std::string::npos) << "the store's disk rows went with the store";
    EXPECT_EQ(dump.find("\"LOCATIONUID\": \"loc-b\""), std::string::npos);
    EXPECT_EQ(dump.find(std::string("\"STOREUID\": \"") + kBackup + "\""), std::string::npos);
    EXPECT_NE(dump.find("\"PROVIDER\": 9"), std::string::npos) << "cloud rows stay behind";
    EXPECT_NE(dump.find("\"LOCATIONUID\": \"loc-orphan\""), std::string::npos) << "another store's row stays";

    // The same file is loaded again, to show that the deletion is in the database and not just in
    // the first profile's memory.
    profile = Open();
    ASSERT_EQ(profile->Initialize(), OperationSuccess);
    EXPECT_EQ(profile->Stores().count(kBackup), 0u);
}

TEST_F(LegacyProfile, AFlagWordThatIsNoNumberFailsTheConstruction)
{
    Make(220530);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    // The text starts with digits on purpose: a conversion that stops at the first other character
    // would accept it as 12. The whole text has to be a number. SQLite takes the single-quoted
    // name as a table name here.
    sqlite3_exec(db, "UPDATE 'VMRProfile.ProfileInfo' SET VALUE='12x' WHERE KEY='Profile_Flags'", nullptr, nullptr,
                 nullptr);
    sqlite3_close(db);
    // The exception leaves the constructor, so no profile exists and the member stays empty for
    // TearDown.
    EXPECT_THROW(Open(), std::invalid_argument);
}

// Hostile column texts in the location rows are logged and keep their defaults; the row still
// loads and nothing leaves the SQLite callback.
TEST_F(LegacyProfile, ColumnsThatDoNotConvertKeepTheirDefaults)
{
    Make(220530);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    // Three ways for a number to fail: letters, an empty text and a value too large for 64 bits.
    // The FTP port is spoiled as well, in the row of a different location.
    sqlite3_exec(db,
                 "UPDATE 'VMRProfile.StorageLocations' SET PRIORITY='high', STATUS='', MAXSIZE='9999999999999999999999' "
                 "WHERE LOCATIONUID='loc-a'; UPDATE 'VMRProfile.FTPLocations' SET PORT='ftp';",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
    profile = Open();
    ASSERT_EQ(profile->Initialize(), OperationSuccess);
    const auto& locations = profile->Stores().at(kBackup)->locations;
    // The same count as with clean rows: neither the spoiled storage row nor the spoiled FTP row
    // drops its location.
    ASSERT_EQ(locations.size(), 4u);
    auto a = Storage(locations[0]);
    EXPECT_EQ(a->locationId, "loc-a");
    // The defaults after failed conversions are priority 0, status 1 and size 0. With priority 0
    // the location still sorts first, which is why it is found at index 0.
    EXPECT_EQ(a->priority, 0);
    EXPECT_EQ(a->status, 1);
    EXPECT_EQ(a->maxSize, 0u);
}

}  // namespace LegacyProfileTest

namespace LegacyProfileTest {

// Without its preview store the upgrade stops, says why, and leaves the schema version old so that
// the next start tries again; a current profile has nothing to upgrade.
TEST_P(LegacyProfileVersions, AnUpgradeThatCannotOpenItsStoresLeavesTheVersionOld)
{
    const int version = GetParam();
    Make(version);
    profile = Open();
    ASSERT_EQ(profile->Initialize(), OperationSuccess);
    // True only for 220530 among the tested versions; there the call succeeds without doing or
    // logging anything.
    const bool current = version >= DraveneCommon::kDBSchemaVersion;
    EXPECT_EQ(profile->UpgradeProfile(), current ? OperationSuccess : OperationFailed);
    const std::string log = Log();
    EXPECT_EQ(log.find("Upgrading profile.") != std::string::npos, !current) << log;
    // Holds in both cases: a failed upgrade does not get as far as this line, and a current
    // profile never starts one.
    EXPECT_EQ(log.find("Upgrade profile finished."), std::string::npos) << log;
    const std::string dump = Dump();
    const std::string stamp = "\"DB_SCHEMA_MINOR\", \"VALUE\": \"" + std::to_string(version) + "\"";
    // The unstamped file must stay unstamped, since a version written after a failure would keep
    // the next start from trying again.
    if (version > 0)
        EXPECT_NE(dump.find(stamp), std::string::npos) << dump;
    else
        EXPECT_EQ(dump.find("DB_SCHEMA_MINOR"), std::string::npos) << dump;
}

// With a view cache and a collection of version-1 archives the upgrade opens both, rewrites the
// archives, stamps the collection and writes the current schema last.
TEST_F(LegacyProfile, AnUpgradeOpensItsStoresRewritesOldArchivesAndWritesTheVersion)
{
    // Any version below the current one would start the upgrade; this one also has its store roles
    // rewritten during Initialize.
    Make(180424);
    profile = Open();
    ASSERT_EQ(profile->Initialize(), OperationSuccess);
    ViewCacheTest::CacheFolder cacheFolder;
    cacheFolder.Seed("");
    ArchiveMigrationTest::MigrationSet set;
    set.viewCacheKnown = false;  // an empty view cache knows no folder and no source item
    // Sets the collection's stored version back to 0 behind the store's back. The open store does
    // not reread it, so the store is closed and opened again below, after which NeedsReindex must
    // be true.
    ASSERT_EQ(sqlite3_exec(set.store->GetDatabase(),
                           "UPDATE `ArchiveCollectionStore.Config` SET `Value` = '0' WHERE `Param` = 'Version';",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    set.store->CloseStore(nullptr, nullptr);
    ASSERT_EQ(ArchiveCollectionTest::Open(*set.store, false), 0);
    ASSERT_TRUE(set.store->NeedsReindex());
    // A reference into the profile's own map: the stores assigned through it are the ones
    // UpgradeProfile works with. Without them the upgrade fails, as the versions test shows.
    auto& rows = profile->MutableStores();
    rows.at(kPreview)->store = cacheFolder.Make();
    rows.at(kBackup)->store = set.store;
    // The source store is left out, and the upgrade is still expected to succeed.
    rows.at(kSource)->store = nullptr;

    EXPECT_EQ(profile->UpgradeProfile(), OperationSuccess);
    const std::string log = Log();
    for (const char* line : {"Upgrading profile.", "Upgrading Archive Store:Backup", "Archive store updated successfully.",
                             "Upgrading Backup Database.", "Operation completed successfully.",
                             "Upgrade profile finished. Result: 0"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    // The archives are rewritten before the backup database is upgraded. Both lines are known to
    // be present from the loop above, so comparing positions is meaningful.
    EXPECT_LT(log.find("Archive store updated successfully."), log.find("Upgrading Backup Database."));
    EXPECT_EQ(profile->GetStatus(), ProfileReady);
    // Shows that the new version was stamped on the collection, not just that its archives were
    // rewritten.
    EXPECT_FALSE(set.store->NeedsReindex());
    set.ExpectMigrated();
    set.ExpectNothingLost();
    EXPECT_NE(Dump().find("\"VALUE\": \"220530\""), std::string::npos);
    // Done: a second call has nothing to do.
    EXPECT_EQ(profile->UpgradeProfile(), OperationSuccess);
    // The cache folder is local to this test and goes away before TearDown terminates the profile,
    // so the view cache in it is closed here.
    rows.at(kPreview)->store->CloseStore(nullptr, nullptr);
}

}  // namespace LegacyProfileTest
