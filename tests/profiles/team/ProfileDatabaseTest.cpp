#include <gtest/gtest.h>

#include "profiles/team/ProfileColumnTexts.h"
#include "profiles/team/ProfileDatabase.h"
#include "tests/profiles/team/ProfileTestDatabase.h"
#include "tests/support/LogCapture.h"

using namespace VMRAppCommon;
using VelmoorTest::ProfileTestDatabase;

namespace {

constexpr char kOldProfileTable[] =
    "CREATE TABLE 'VMRTeamProfileManager.ProfileInfo' ('ROWID' INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE,"
    "'AGENTUID' TEXT NOT NULL,'PROFILENAME' TEXT NOT NULL,'PROFILEUID' TEXT NOT NULL,'PROFILETYPE' INTEGER,"
    "'SOURCEINFO' TEXT,'SOURCETYPE' INTEGER,'LASTSTATUS' INTEGER,'SYNCHISTORY' TEXT,'SCHEDULEINFO' TEXT,"
    "'ASSETCOUNTDAY' TEXT,'LASTINDEXEDITEMID' INTEGER,'AUTOBACKUPNEWFOLDERS' INTEGER,'FLAGS' INTEGER);";
constexpr char kOldFolderTable[] =
    "CREATE TABLE 'VMRTeamProfileManager.FolderQueryStatus' ('AGENTUID' TEXT NOT NULL,'PROFILEUID' TEXT NOT NULL,"
    "'FOLDERUID' TEXT NOT NULL,'STATUS' INTEGER);";

std::string OldProfileRow(const std::string& uid, const std::string& name)
{
    return "INSERT INTO 'VMRTeamProfileManager.ProfileInfo' VALUES(NULL,'agent','" + name + "','" + uid +
           "',0,'src',3,2,'00000000','|01030000000000','total:1\n',5,1,4);";
}

std::vector<std::string> Tables(const ProfileTestDatabase& db)
{
    return db.Rows("SELECT name FROM sqlite_master WHERE type='table' AND name LIKE 'VMR%' ORDER BY name");
}

}  // namespace

TEST(ProfileDatabase, MigrationReplacesV1RowsWithTheOldRowsAndDropsTheOldTables)
{
    ProfileTestDatabase db;
    ASSERT_EQ(db.Exec(ProfileTableStatements()[0]), SQLITE_OK);
    ASSERT_GT(InsertProfileRow(db.Db(), "agent", "v1-profile", u"Newer", 0, 3, 0), 0);
    ASSERT_EQ(db.Exec(kOldProfileTable), SQLITE_OK);
    ASSERT_EQ(db.Exec(OldProfileRow("uid-a", "Mail A") + OldProfileRow("uid-b", "Mail B")), SQLITE_OK);
    ASSERT_EQ(db.Exec(kOldFolderTable), SQLITE_OK);
    ASSERT_EQ(db.Exec("INSERT INTO 'VMRTeamProfileManager.FolderQueryStatus' VALUES('agent','uid-a','f1',1);"),
              SQLITE_OK);

    EXPECT_EQ(CreateProfileDatabaseTables(db.Db()), 0);

    EXPECT_EQ(db.Rows("SELECT AGENTUID,PROFILENAME,PROFILEUID,PROFILETYPE,SOURCEINFO,SOURCETYPE,LASTSTATUS,SYNCHISTORY,"
                      "SCHEDULEINFO,ASSETCOUNTDAY,LASTINDEXEDITEMID,AUTOBACKUPNEWFOLDERS,FLAGS,PROFILEDATADIRNAME "
                      "FROM 'VMRTeamProfileManager.ProfileInfoV1' ORDER BY ROWID"),
              (std::vector<std::string> {"agent|Mail A|uid-a|0|src|3|2|00000000||01030000000000|total:1\n|5|1|4|uid-a",
                                         "agent|Mail B|uid-b|0|src|3|2|00000000||01030000000000|total:1\n|5|1|4|uid-b"}));
    EXPECT_EQ(db.Rows("SELECT * FROM 'VMRTeamProfileManager.FolderQueryStatusV1'"),
              (std::vector<std::string> {"agent|uid-a|f1|1"}));
    EXPECT_EQ(Tables(db), (std::vector<std::string> {"VMRTeamProfileManager.FolderQueryStatusV1",
                                                     "VMRTeamProfileManager.ProfileInfoV1",
                                                     "VMRTeamProfileManager.SpaceLocations",
                                                     "VMRTeamProfileManager.StoreInfo"}));
}

TEST(ProfileDatabase, OnlyNewTablesAreLeftAsTheyAre)
{
    ProfileTestDatabase db;
    ASSERT_EQ(CreateProfileDatabaseTables(db.Db()), 0);
    ASSERT_GT(InsertProfileRow(db.Db(), "agent", "p1", u"One", 0, 3, 0), 0);
    ASSERT_EQ(db.Exec("INSERT INTO 'VMRTeamProfileManager.FolderQueryStatusV1' VALUES('agent','p1','f',1);"), SQLITE_OK);
    const auto schema = db.Rows("SELECT sql FROM sqlite_master ORDER BY rowid");
    const auto profiles = db.Rows("SELECT * FROM 'VMRTeamProfileManager.ProfileInfoV1'");
    EXPECT_EQ(CreateProfileDatabaseTables(db.Db()), 0);
    EXPECT_EQ(db.Rows("SELECT sql FROM sqlite_master ORDER BY rowid"), schema);
    EXPECT_EQ(db.Rows("SELECT * FROM 'VMRTeamProfileManager.ProfileInfoV1'"), profiles);
    EXPECT_EQ(db.Rows("SELECT * FROM 'VMRTeamProfileManager.FolderQueryStatusV1'"),
              (std::vector<std::string> {"agent|p1|f|1"}));
}

// A copy that fails must not lose the old rows: the old tables stay and the new ones keep what
// they held, so the next start can try again.
TEST(ProfileDatabase, FailedCopyKeepsEverythingAndReportsFailure)
{
    struct Case {
        const char* what;
        std::string oldRows;
        std::string folderRows;
    };
    const Case cases[] = {
        {"two old profiles with one uid", OldProfileRow("same", "A") + OldProfileRow("same", "B"), ""},
        {"a folder status already carried over", OldProfileRow("uid-a", "A"),
         "INSERT INTO 'VMRTeamProfileManager.FolderQueryStatusV1' VALUES('agent','uid-a','f1',2);"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProfileTestDatabase db;
        VelmoorTest::LogCapture log;
        for (int i = 1; i < 4; ++i)
            ASSERT_EQ(db.Exec(ProfileTableStatements()[i]), SQLITE_OK);
        ASSERT_EQ(db.Exec(ProfileTableStatements()[0]), SQLITE_OK);
        ASSERT_GT(InsertProfileRow(db.Db(), "agent", "kept", u"Kept", 0, 3, 0), 0);
        ASSERT_EQ(db.Exec(kOldProfileTable), SQLITE_OK);
        ASSERT_EQ(db.Exec(c.oldRows), SQLITE_OK);
        ASSERT_EQ(db.Exec(kOldFolderTable), SQLITE_OK);
        ASSERT_EQ(db.Exec("INSERT INTO 'VMRTeamProfileManager.FolderQueryStatus' VALUES('agent','uid-a','f1',1);"),
                  SQLITE_OK);
        if (!c.folderRows.empty())
            ASSERT_EQ(db.Exec(c.folderRows), SQLITE_OK);
        const auto oldRows = db.Rows("SELECT * FROM 'VMRTeamProfileManager.ProfileInfo'");

        EXPECT_EQ(CreateProfileDatabaseTables(db.Db()), 2);

        EXPECT_EQ(db.Rows("SELECT * FROM 'VMRTeamProfileManager.ProfileInfo'"), oldRows);
        EXPECT_EQ(db.Rows("SELECT PROFILEUID FROM 'VMRTeamProfileManager.ProfileInfoV1'"),
                  (std::vector<std::string> {"kept"}));
        EXPECT_EQ(db.Rows("SELECT COUNT(*) FROM 'VMRTeamProfileManager.FolderQueryStatus'"),
                  (std::vector<std::string> {"1"}));
        EXPECT_EQ(db.Rows("SELECT COUNT(*) FROM sqlite_master WHERE name LIKE 'VMRTeamProfileManager.%'"),
                  (std::vector<std::string> {"6"}));
        EXPECT_NE(log.Text().find("could not be carried over"), std::string::npos);
        EXPECT_EQ(sqlite3_get_autocommit(db.Db()), 1);
    }
}

TEST(ProfileDatabase, InsertedRowsAndTheirListing)
{
    ProfileTestDatabase db;
    ASSERT_EQ(CreateProfileDatabaseTables(db.Db()), 0);
    const int64_t first = InsertProfileRow(db.Db(), "agent", "p1", u"Mail \u00e9", 0, 3, 0xFFFF000000000024ull);
    const int64_t second = InsertProfileRow(db.Db(), "agent", "p2", u"Import", 1, 3, 0);
    const int64_t other = InsertProfileRow(db.Db(), "other", "p3", u"Other", 0, 3, 0);
    ASSERT_GT(first, 0);
    ASSERT_GT(second, first);
    ASSERT_GT(other, second);
    EXPECT_EQ(db.Rows("SELECT * FROM 'VMRTeamProfileManager.ProfileInfoV1' WHERE ROWID=" + std::to_string(first)),
              (std::vector<std::string> {std::to_string(first) + "|agent|Mail \xc3\xa9|p1|0|NULL|3|0|NULL|NULL|NULL|0|1|36|" +
                                         ProfileDataDirName("p1", 0, 3)}));
    EXPECT_NE(ProfileDataDirName("p1", 0, 3), ProfileDataDirName("p2", 1, 3));
    // The same data folder name twice is refused, not overwritten.
    EXPECT_EQ(InsertProfileRow(db.Db(), "agent", "p1", u"Again", 0, 3, 0), -1);
    std::vector<int64_t> ids;
    EXPECT_EQ(ListProfileRowIds(db.Db(), "agent", ids), 0);
    EXPECT_EQ(ids, (std::vector<int64_t> {first, second}));
}
