// Each setting of a team profile is one statement on its own row, read back here with a plain
// query; the getters' defaults, the guards after Terminate, loading, and read errors.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <functional>

#include "core/types/OperationResultCode.h"
#include "tests/profiles/team/TeamProfileFixture.h"

using namespace VMRAppCommon;
using DraveneMIMEEngineCommon::ScheduleSpec;
using TeamProfileTest::OpenTeamProfile;
using TeamProfileTest::TeamProfileFixture;

namespace TeamSettingsTest {

struct SetterCase {
    const char* name;
    std::function<int(OpenTeamProfile&)> act;
    const char* query;
    const char* expected;
};

ScheduleSpec Interval(const char* id, int32_t seconds)
{
    ScheduleSpec spec;
    spec.id = id;
    spec.kind = DraveneMIMEEngineCommon::ScheduleInterval;
    spec.seconds = seconds;
    return spec;
}

class TeamProfileSettings : public TeamProfileFixture {
protected:
    void SetUp() override
    {
        TeamProfileFixture::SetUp();
        rowId = AddRow("p1", u"Mail");
        otherRowId = AddRow("p2", u"Other");
        ASSERT_GT(rowId, 0);
        ASSERT_GT(otherRowId, 0);
        ASSERT_EQ(db.Exec("INSERT INTO 'VMRTeamProfileManager.FolderQueryStatusV1' VALUES('agent','p2','kept',1)"),
                  SQLITE_OK);
        otherBefore = db.Rows("SELECT * FROM 'VMRTeamProfileManager.ProfileInfoV1' WHERE ROWID=" +
                              std::to_string(otherRowId));
        profile = Make(rowId);
        ASSERT_EQ(profile->Initialize(), 0);
    }
    void TearDown() override
    {
        if (profile)
            profile->Terminate();
        // Another profile's row is never touched by this profile's statements.
        EXPECT_EQ(db.Rows("SELECT * FROM 'VMRTeamProfileManager.ProfileInfoV1' WHERE ROWID=" +
                          std::to_string(otherRowId)),
                  otherBefore);
        EXPECT_EQ(CountRows("FolderQueryStatusV1", "p2"), 1u);
    }
    std::vector<std::string> FolderRows()
    {
        return db.Rows("SELECT FOLDERUID, STATUS FROM 'VMRTeamProfileManager.FolderQueryStatusV1' WHERE "
                       "PROFILEUID='p1' ORDER BY FOLDERUID");
    }

    int64_t rowId = 0;
    int64_t otherRowId = 0;
    std::vector<std::string> otherBefore;
    std::shared_ptr<OpenTeamProfile> profile;
};

}  // namespace TeamSettingsTest

using namespace TeamSettingsTest;

TEST_F(TeamProfileSettings, EachSetterWritesItsColumnOfTheProfilesRow)
{
    const std::vector<SetterCase> cases = {
        {"name", [](OpenTeamProfile& p) { return p.SetProfileName(u"Mäil 2"); }, "PROFILENAME", "Mäil 2"},
        {"first schedule only",
         [](OpenTeamProfile& p) {
             p.schedules = {Interval("first", 60), Interval("second", 120)};
             return p.SetSchedule();
         },
         "SCHEDULEINFO", "first|01020000003C00"},
        {"source",
         [](OpenTeamProfile& p) {
             p.sourceInfo = u"imap.example.org";
             p.sourceType = 20;
             return p.SetSourceInfo();
         },
         "SOURCEINFO || '/' || SOURCETYPE", "imap.example.org/20"},
        {"last status",
         [](OpenTeamProfile& p) {
             p.SetSenderStatus(ProfileSyncRunning);
             const int result = p.SetLastStatus();
             p.SetSenderStatus(ProfileReady);
             return result;
         },
         "LASTSTATUS", "7"},
        {"last indexed item", [](OpenTeamProfile& p) { return p.SetLastIndexedItemID(1234567890123); },
         "LASTINDEXEDITEMID", "1234567890123"},
        {"item counts",
         [](OpenTeamProfile& p) {
             p.totalAssetCount.store(1500);
             p.assetCountDays = {AssetCountDay {0x5F000000, 12}};
             return p.SetAssetCountDay();
         },
         "ASSETCOUNTDAY", "total:1500\nday:0000000C5F000000\n"},
        {"flags keep their low 48 bits",
         [](OpenTeamProfile& p) {
             p.flags = 0xFFFF000000000024ull;
             return p.SetFlags();
         },
         "FLAGS", "36"},
        {"new folders", [](OpenTeamProfile& p) { return p.SetAutoBackupNewFolders(false); }, "AUTOBACKUPNEWFOLDERS",
         "0"},
        {"sync history is the latest result only",
         [](OpenTeamProfile& p) {
             p.AddSyncHistory(ProfileSyncStatus {SyncFailed, 0x1000, 0});
             return p.AddSyncHistory(ProfileSyncStatus {SyncCanceled, 0x12345678, 0});
         },
         "SYNCHISTORY", "0112345678"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.act(*profile), 0);
        EXPECT_EQ(ProfileColumn(c.query, rowId), c.expected);
    }
    EXPECT_EQ(profile->GetProfileName(), u"Mäil 2");
    EXPECT_EQ(profile->GetLastIndexedItemID(), 1234567890123u);
    const ProfileSyncStatus history = profile->GetSyncHistory();
    EXPECT_EQ(history.status, SyncCanceled);
    EXPECT_EQ(history.time, 0x12345678u);

    // What was written loads again into a new object of the same row.
    profile->Terminate();
    auto again = Make(rowId);
    ASSERT_EQ(again->Initialize(), 0);
    EXPECT_EQ(again->GetProfileName(), u"Mäil 2");
    EXPECT_EQ(again->GetSourceInfo(), u"imap.example.org");
    EXPECT_EQ(again->GetFlags(), 0x24u);
    EXPECT_FALSE(again->GetAutoBackupNewFolders());
    EXPECT_EQ(again->GetTotalAssetCount(), 1500u);
    ASSERT_EQ(again->schedules.size(), 1u);
    EXPECT_EQ(again->schedules.front().id, "first");
    again->Terminate();
}

TEST_F(TeamProfileSettings, GettersAnswerTheirDefaultsForANewRow)
{
    const int64_t importRow = AddRow("p3", u"Import", ProfileKindImport, 6);
    auto import = Make(importRow);
    ASSERT_EQ(import->Initialize(), 0);
    const ProfileSyncStatus history = import->GetSyncHistory();
    EXPECT_EQ(history.status, SyncInterrupted);
    EXPECT_EQ(history.time, 0u);
    EXPECT_EQ(history.kind, ProfileKindImport);
    int folderStatus = -1;
    EXPECT_FALSE(import->GetFolderQueryStatus("no-row", folderStatus));
    EXPECT_EQ(folderStatus, 3);
    EXPECT_EQ(import->GetLastStatus(), 0);
    EXPECT_EQ(import->GetLastIndexedItemID(), 0u);
    import->Terminate();
    // A NULL SCHEDULEINFO loads as the one automatic entry.
    ASSERT_EQ(profile->schedules.size(), 1u);
    EXPECT_EQ(profile->schedules.front().kind, DraveneMIMEEngineCommon::ScheduleAutomatic);
    EXPECT_EQ(profile->schedules.front().flags, 1);
    EXPECT_EQ(profile->schedules.front().id, "");
}

TEST_F(TeamProfileSettings, AfterTerminateTheGuardedOperationsRefuseAndWriteNothing)
{
    ASSERT_EQ(profile->SetFolderQueryStatuses({{"f", 1}}, false), 0);
    profile->Terminate();
    const auto before = db.Rows("SELECT * FROM 'VMRTeamProfileManager.ProfileInfoV1' WHERE ROWID=" +
                                std::to_string(rowId));
    struct Guard {
        const char* name;
        std::function<int()> act;
        int expected;
    };
    const std::vector<Guard> guards = {
        {"GetLastStatus", [&] { return profile->GetLastStatus(); }, ProfileTerminated},
        {"AddSyncHistory", [&] { return profile->AddSyncHistory(ProfileSyncStatus {0, 99, 0}); }, 2},
        {"SetLastIndexedItemID", [&] { return profile->SetLastIndexedItemID(5); }, 2},
        {"SetAutoBackupNewFolders", [&] { return profile->SetAutoBackupNewFolders(false); }, 2},
        {"SetFolderQueryStatuses", [&] { return profile->SetFolderQueryStatuses({{"g", 1}}, true); }, 2},
        {"SetStoreFlags", [&] { return profile->SetStoreFlags("any"); }, 2},
        {"GetLastIndexedItemID", [&] { return static_cast<int>(profile->GetLastIndexedItemID()); }, 0},
        {"GetSyncHistory", [&] { return static_cast<int>(profile->GetSyncHistory().status); }, SyncInterrupted},
        {"GetFolderQueryStatus",
         [&] {
             int value = -1;
             return profile->GetFolderQueryStatus("f", value) ? -1 : value;
         },
         3},
    };
    for (const auto& guard : guards)
        EXPECT_EQ(guard.act(), guard.expected) << guard.name;
    EXPECT_EQ(db.Rows("SELECT * FROM 'VMRTeamProfileManager.ProfileInfoV1' WHERE ROWID=" + std::to_string(rowId)),
              before);
    EXPECT_EQ(FolderRows(), std::vector<std::string> {"f|1"});
}

TEST_F(TeamProfileSettings, FolderStatusesReplaceTheSelectionAsAWholeOrNotAtAll)
{
    ASSERT_EQ(profile->SetFolderQueryStatuses({{"a", 1}, {"b", 1}, {"c", 0}}, false), 0);
    int value = 0;
    EXPECT_TRUE(profile->GetFolderQueryStatus("c", value));
    EXPECT_EQ(value, 0);
    std::set<std::string> selected;
    EXPECT_EQ(profile->GetFoldersWithQueryStatus(1, selected), 0);
    EXPECT_EQ(selected, (std::set<std::string> {"a", "b"}));

    // A write that fails after the clearing: the former selection stays, and the caller hears of it.
    ASSERT_EQ(db.Exec("CREATE TRIGGER failpoint BEFORE INSERT ON 'VMRTeamProfileManager.FolderQueryStatusV1' "
                      "WHEN NEW.FOLDERUID='boom' BEGIN SELECT RAISE(ABORT, 'failpoint'); END;"),
              SQLITE_OK);
    EXPECT_EQ(profile->SetFolderQueryStatuses({{"d", 1}, {"boom", 1}}, true), 2);
    EXPECT_EQ(FolderRows(), (std::vector<std::string> {"a|1", "b|1", "c|0"}));

    // Clear first, then status 2 removes the folder's row instead of storing it.
    EXPECT_EQ(profile->SetFolderQueryStatuses({{"d", 1}, {"a", 1}, {"a", 2}, {"e", 5}}, true), 0);
    EXPECT_EQ(FolderRows(), (std::vector<std::string> {"d|1", "e|5"}));
    EXPECT_FALSE(profile->GetFolderQueryStatus("a", value));
    // The connection is not left inside a transaction.
    EXPECT_NE(sqlite3_get_autocommit(db.Db()), 0);
}

TEST_F(TeamProfileFixture, ARowThatIsNotThereGivesAnEmptyProfileInTheManagersFolder)
{
    auto profile = Make(4711);
    EXPECT_EQ(profile->GetProfileUID(), "");
    EXPECT_EQ(profile->GetProfileName(), u"");
    EXPECT_EQ(profile->GetProfileType(), 0);
    EXPECT_EQ(DVPlatform::ToHostPath(profile->GetDataDirectory()), agentFolder.Path().string());
}

TEST_F(TeamProfileFixture, AColumnThatDoesNotReadFailsInitializeAndLeavesTheConnectionUsable)
{
    struct BadRow {
        const char* name;
        const char* sql;
    };
    const std::vector<BadRow> rows = {
        {"profile FLAGS", "UPDATE 'VMRTeamProfileManager.ProfileInfoV1' SET FLAGS='12abc' WHERE PROFILEUID='bad'"},
        {"store SPACELOCATIONS",
         "INSERT INTO 'VMRTeamProfileManager.StoreInfo' VALUES(NULL,'agent','bad','S','s1',21,1,'1\nx\n',NULL,"
         "65001,0)"},
        {"store FLAGS",
         "INSERT INTO 'VMRTeamProfileManager.StoreInfo' VALUES(NULL,'agent','bad','S','s1',21,1,'',NULL,65001,"
         "'0x10')"},
        {"location STATUS",
         "INSERT INTO 'VMRTeamProfileManager.SpaceLocations' VALUES(NULL,'agent','bad','l','sp','p',0,'one',0,0)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(db.Exec("DELETE FROM 'VMRTeamProfileManager.ProfileInfoV1'; DELETE FROM "
                          "'VMRTeamProfileManager.StoreInfo'; DELETE FROM 'VMRTeamProfileManager.SpaceLocations';"),
                  SQLITE_OK);
        const int64_t rowId = AddRow("bad", u"Bad");
        ASSERT_EQ(db.Exec(row.sql), SQLITE_OK);
        auto profile = Make(rowId);
        EXPECT_NE(profile->Initialize(), 0);
        EXPECT_TRUE(profile->HadReadError());
        profile.reset();
        // No statement is left running on the shared connection, and it still writes.
        EXPECT_EQ(sqlite3_next_stmt(db.Db(), nullptr), nullptr);
        EXPECT_EQ(db.Exec("BEGIN IMMEDIATE; UPDATE 'VMRTeamProfileManager.ProfileInfoV1' SET LASTSTATUS=1; COMMIT;"),
                  SQLITE_OK);
    }
}

TEST_F(TeamProfileFixture, StoreRowsLoadWithTheirServerConfigurationAndCodePage)
{
    const int64_t rowId = AddRow("p", u"Server");
    ASSERT_EQ(db.Exec("INSERT INTO 'VMRTeamProfileManager.StoreInfo' VALUES(NULL,'agent','p','Mail','s1',6,0,"
                      "'7\n',NULL,NULL,281474976710657)"),
              SQLITE_OK);
    auto profile = Make(rowId);
    ASSERT_EQ(profile->Initialize(), 0);
    // Code page NULL stays 65001; a location id that no row has is skipped; FLAGS keep 48 bits.
    EXPECT_EQ(profile->GetStoreFlags("s1"), 1u);
    EXPECT_EQ(profile->GetStoreRole("s1"), StoreRoleSource);
    EXPECT_TRUE(profile->GetStoreLocations("s1").empty());
    profile->Terminate();
}
