/*
 * Runs the space manager against a real SQLite database: loading, adding, updating and deleting
 * spaces, choosing names, and reporting rows that cannot be read. The fixture creates the profile
 * tables first, because whether a space is in use is decided from the locations stored there,
 * while the Spaces table itself appears with the first LoadSpaces. Tests usually change something
 * through one manager, then compare the raw rows or load a second manager over the same database
 * to see what was really stored. Notifications arrive on a separate thread, so tests that count
 * them register a handler first and drain that thread before reading.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>

#include "agents/spaces/ClientSpace.h"
#include "agents/spaces/SpaceManager.h"
#include "agents/spaces/SpaceNotifications.h"
#include "assets/ServerConfiguration.h"
#include "profiles/engine/SenderStatusUpdateNotification.h"
#include "profiles/team/ProfileDatabase.h"
#include "streams/fs/FTPDrive.h"
#include "tests/agents/spaces/SpaceTestSupport.h"
#include "tests/core/threads/ThreadTestSupport.h"
#include "tests/profiles/team/ProfileTestDatabase.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LogCapture.h"

using namespace VMRAppCommon;
using DraveneMIMEEngineCommon::DVNotificationCenter;
using DVFileSystem::DVPath;
using VelmoorTest::CollectingHandler;

namespace {

// Each call makes a separate drive object, so two locations with the same key share neither the
// server settings nor the status callback.
DVPath FTPLocation(const std::string& host, int port, const std::string& key, const std::u16string& folder)
{
    auto drive = std::make_shared<FTPDrive>(host, port, FTPRequireTLS, key);
    return DVPath(std::make_shared<DVFileSystem::DVPathTraitsFTP>(drive), folder);
}

class SpaceManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(CreateProfileDatabaseTables(db.Db()), 0);
        manager = std::make_shared<ClientSpaceManager>(db.Db());
    }
    // The notification center outlives the fixture, so handlers left registered would go on
    // collecting in later tests.
    void TearDown() override
    {
        for (auto& handler : handlers)
            DVNotificationCenter::Instance()->RemoveHandler(handler);
    }

    // Call this before the action under test, since the handler collects from its registration on.
    // It is also remembered in the fixture for removal.
    std::shared_ptr<CollectingHandler> Listen(int64_t type)
    {
        auto handler = std::make_shared<CollectingHandler>();
        DVNotificationCenter::Instance()->AddHandler({type}, handler);
        handlers.push_back(handler);
        return handler;
    }

    // Columns are joined with a bar and SQL NULL reads as NULL, so a missing value can be told
    // from an empty text. ROWID and CONNECTIONINFO are left out of the comparison.
    std::vector<std::string> SpaceRows()
    {
        return db.Rows("SELECT SPACEUID,NAME,CLOUDPROVIDER,AUTHENTICATIONTOKEN,CLOUDDIRPATH,LOCALDIRPATH,"
                       "REPLICATIONMODE,MAXSIZE,FLAGS FROM 'Spaces' ORDER BY ROWID");
    }

    // Members are destroyed in reverse order, so the manager goes before the database whose handle
    // it holds, and the threads go last.
    VelmoorTest::QtThreads qt;
    VelmoorTest::ProfileTestDatabase db;
    std::shared_ptr<ClientSpaceManager> manager;
    std::vector<std::shared_ptr<CollectingHandler>> handlers;
};

}  // namespace

TEST_F(SpaceManagerTest, FreshAgentDatabaseSchemaIsTheStoredDDL)
{
    ASSERT_EQ(manager->LoadSpaces(), 0);
    // The sqlite3 shell opens the file over its own connection, so it shows the schema as
    // committed to disk and not as this connection sees it.
    VelmoorTest::ChildProcess shell({"/usr/bin/sqlite3", db.File(), ".schema"});
    ASSERT_TRUE(shell.Started());
    std::vector<std::string> lines;
    std::string line;
    while (shell.ReadLine(line))
        lines.push_back(line);
    // SQLite adds sqlite_sequence by itself when the first AUTOINCREMENT table is created, which
    // is why it stands right after the first statement.
    const auto& statements = ProfileTableStatements();
    const std::vector<std::string> expected = {
        VelmoorTest::ShellSchemaLine(statements[0]),
        "CREATE TABLE sqlite_sequence(name,seq);",
        VelmoorTest::ShellSchemaLine(statements[1]),
        VelmoorTest::ShellSchemaLine(statements[2]),
        VelmoorTest::ShellSchemaLine(statements[3]),
        VelmoorTest::ShellSchemaLine(kSpacesTableStatement),
    };
    EXPECT_EQ(lines, expected);
    // SQLite keeps the column text of a CREATE TABLE as written, so even the tab in the statement
    // is part of the stored schema.
    EXPECT_NE(expected.back().find("'ROWID'\tINTEGER NOT NULL"), std::string::npos);
}

TEST_F(SpaceManagerTest, FirstLoadCreatesTheLocalDiskSpaceOnce)
{
    ASSERT_EQ(manager->LoadSpaces(), 0);
    // Token and both paths are NULL because the local disk has no cloud location and no folder of
    // its own.
    const std::vector<std::string> rows = {"com.orvane.space.localdisk|On My Computer|0|NULL|NULL|NULL|2|0|0"};
    EXPECT_EQ(SpaceRows(), rows);
    auto spaces = manager->GetSpaces();
    ASSERT_EQ(spaces.size(), 1u);
    EXPECT_EQ(spaces[0]->GetUID(), kLocalDiskSpaceUID);
    EXPECT_EQ(spaces[0]->GetName(), u"On My Computer");
    EXPECT_EQ(spaces[0]->GetCloudProvider(), 0);
    EXPECT_EQ(spaces[0]->GetReplicationMode(), 2);
    // A second manager over the same database must find the stored row and not insert another.
    auto again = std::make_shared<ClientSpaceManager>(db.Db());
    EXPECT_EQ(again->LoadSpaces(), 0);
    EXPECT_EQ(SpaceRows(), rows);
    EXPECT_EQ(again->GetSpaces().size(), 1u);

    // Deleted while nothing uses it, the local disk comes back with the next load.
    EXPECT_EQ(again->DeleteSpace(kLocalDiskSpaceUID), 0);
    EXPECT_TRUE(SpaceRows().empty());
    EXPECT_FALSE(again->GetSpace(kLocalDiskSpaceUID));
    // The recreated row gets a new ROWID, yet it compares equal because SpaceRows does not select
    // that column.
    EXPECT_EQ(std::make_shared<ClientSpaceManager>(db.Db())->LoadSpaces(), 0);
    EXPECT_EQ(SpaceRows(), rows);
}

TEST_F(SpaceManagerTest, MarkedUnusedSpaceGoesWithItsNotification)
{
    auto deleted = Listen(SpaceDeletedNotification::TypeId());
    // The table is created by hand so that the rows are present before the first load. Both rows
    // carry FLAGS 1, the mark for deletion; the one difference that counts is the location row
    // that refers to the space named used.
    ASSERT_EQ(db.Exec("CREATE TABLE IF NOT EXISTS 'Spaces' ('ROWID' INTEGER PRIMARY KEY AUTOINCREMENT,'SPACEUID' TEXT "
                      "UNIQUE,'NAME' TEXT,'CLOUDPROVIDER' INTEGER,'AUTHENTICATIONTOKEN' INTEGER,'CLOUDDIRPATH' TEXT,"
                      "'LOCALDIRPATH' TEXT,'REPLICATIONMODE' INTEGER,'CONNECTIONINFO' BLOB,'MAXSIZE' INTEGER,"
                      "'FLAGS' INTEGER);"
                      "INSERT INTO Spaces VALUES(NULL,'gone','Gone',0,'','','',2,NULL,0,1);"
                      "INSERT INTO Spaces VALUES(NULL,'used','Used',0,'','','',2,NULL,0,1);"
                      "INSERT INTO 'VMRTeamProfileManager.SpaceLocations' VALUES(NULL,'a','p','l','used','x',0,1,0,0);"),
              SQLITE_OK);
    ASSERT_EQ(manager->LoadSpaces(), 0);
    EXPECT_FALSE(manager->GetSpace("gone"));
    EXPECT_TRUE(manager->GetSpace("used"));
    // The list also holds the local disk, which this same load added because its row was missing.
    EXPECT_EQ(db.Rows("SELECT SPACEUID FROM Spaces ORDER BY SPACEUID"),
              (std::vector<std::string> {"com.orvane.space.localdisk", "used"}));
    qt.DrainNotificationThread();
    auto received = deleted->Received();
    ASSERT_EQ(received.size(), 1u);
    auto notification = std::dynamic_pointer_cast<SpaceDeletedNotification>(received[0]);
    ASSERT_TRUE(notification);
    EXPECT_EQ(notification->spaceUID, "gone");
    EXPECT_EQ(notification->GetSender(), manager);
    // In use: not deleted on request either.
    EXPECT_EQ(manager->DeleteSpace("used"), 2);
    EXPECT_EQ(manager->DeleteSpace("unknown"), 2);
}

TEST_F(SpaceManagerTest, NamesAreUniqueCaseSensitively)
{
    ASSERT_EQ(manager->LoadSpaces(), 0);
    // The UID is free here, so the refusal comes from the name, which the local disk already has.
    // The next call differs from that name in case alone and succeeds.
    EXPECT_FALSE(manager->AddSpace("dup", u"On My Computer", {}, {}, 2, 0));
    auto lower = manager->AddSpace("lower", u"on my computer", {}, {}, 2, 0);
    ASSERT_TRUE(lower);
    // A taken UID fails in the insert; nothing changes.
    EXPECT_FALSE(manager->AddSpace("lower", u"Another", {}, {}, 2, 0));
    // Counts the local disk and the lower-case space; the two refused calls left nothing behind in
    // memory.
    EXPECT_EQ(manager->GetSpaces().size(), 2u);

    ASSERT_TRUE(manager->AddSpace("n1", u"Dropbox Account a@b", {}, {}, 2, 0));
    ASSERT_TRUE(manager->AddSpace("n2", u"Dropbox Account a@b (1)", {}, {}, 2, 0));
    // The plain name is taken and so is the one with (1), so the search goes on to (2). A free
    // name, as in the next check, comes back without a suffix.
    EXPECT_EQ(manager->MakeUniqueSpaceName(u"Dropbox Account a@b"), u"Dropbox Account a@b (2)");
    EXPECT_EQ(manager->MakeUniqueSpaceName(u"Free"), u"Free");
    struct Case {
        int provider;
        std::u16string expected;
    };
    // Provider 0 ignores the account text, and a provider outside 0 to 5 gives an empty name.
    // Provider 3 shows that the default name also passes through the uniqueness search, because
    // the two Dropbox names above are taken.
    const Case cases[] = {
        {0, u"Local Folder"},
        {1, u"FTP Account x"},
        {2, u"Google Drive Account x"},
        {3, u"Dropbox Account a@b (2)"},
        {4, u"One Drive Account x"},
        {5, u"PCloud Account x"},
        {6, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.provider);
        EXPECT_EQ(manager->MakeDefaultSpaceName(c.provider == 3 ? u"a@b" : u"x", c.provider), c.expected);
    }
}

TEST_F(SpaceManagerTest, FTPSpaceKeepsItsCredentialKeyAndServerAcrossUpdates)
{
    auto added = Listen(NewSpaceNotification::TypeId());
    auto updated = Listen(SpaceUpdatedNotification::TypeId());
    ASSERT_EQ(manager->LoadSpaces(), 0);
    auto space = manager->AddSpace("ftp-1", u"FTP Account backup",
                                   FTPLocation("ftp.example.org", 2121, "ZnRwa2V5", u"/backups"), {}, 1, 0xFFFF000000000000ull);
    ASSERT_TRUE(space);
    EXPECT_EQ(space->GetCloudProvider(), 1);
    {
        // A space just made follows its server at once, not only after the next start.
        auto madeTraits = std::dynamic_pointer_cast<DVFileSystem::DVPathTraitsFTP>(space->GetLocation().traits);
        // The manager itself has to install this callback while adding the space, as nothing in
        // the test does. ASSERT stops here because the next step calls it.
        ASSERT_TRUE(madeTraits && madeTraits->drive && madeTraits->drive->statusCallback);
        madeTraits->drive->statusCallback(DVNetwork::Unreachable);
        EXPECT_EQ(space->GetStatus(), 2);
        madeTraits->drive->statusCallback(DVNetwork::Reachable);
        EXPECT_EQ(space->GetStatus(), 0);
    }
    // SQLite integers are signed 64-bit, so flags 0xFFFF000000000000 read back as minus 2 to the
    // power 48, which is -281474976710656. The bits are unchanged.
    EXPECT_EQ(db.Rows("SELECT CLOUDPROVIDER,AUTHENTICATIONTOKEN,CLOUDDIRPATH,MAXSIZE,FLAGS FROM Spaces WHERE SPACEUID='ftp-1'"),
              (std::vector<std::string> {"1|ZnRwa2V5|/backups|0|-281474976710656"}));
    // Host, port and server type travel in this XML blob. The credential key stays out of it and
    // is stored in the AUTHENTICATIONTOKEN column, as the empty token below confirms.
    const auto connection = db.Rows("SELECT CONNECTIONINFO FROM Spaces WHERE SPACEUID='ftp-1'");
    ASSERT_EQ(connection.size(), 1u);
    auto configuration = DraveneMIMEEngineCommon::ServerConfiguration::FromXML(connection[0], "FTP");
    ASSERT_TRUE(configuration);
    EXPECT_EQ(configuration->ServerHostName, "ftp.example.org");
    EXPECT_EQ(configuration->Port, 2121);
    EXPECT_EQ(configuration->ServerType, FTPRequireTLS);
    EXPECT_TRUE(configuration->AuthenticationToken.empty());

    // The settings view passes a location over another drive object; the row keeps the server.
    ASSERT_EQ(manager->UpdateSpace("ftp-1", u"Renamed", FTPLocation("other.example.org", 21, "ZnRwa2V5", u"/moved"),
                                   {}, 1, 0),
              0);
    EXPECT_EQ(db.Rows("SELECT CONNECTIONINFO FROM Spaces WHERE SPACEUID='ftp-1'"), connection);
    EXPECT_EQ(manager->UpdateSpace("missing", u"X", {}, {}, 1, 0), 2);

    // Loading through a new manager shows what the rows alone can restore, without help from
    // objects still in memory.
    auto reloaded = std::make_shared<ClientSpaceManager>(db.Db());
    ASSERT_EQ(reloaded->LoadSpaces(), 0);
    auto loaded = reloaded->GetSpace("ftp-1");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->GetName(), u"Renamed");
    EXPECT_EQ(loaded->GetCloudProvider(), 1);
    DVPath location = loaded->GetLocation();
    ASSERT_TRUE(location.traits);
    auto traits = std::dynamic_pointer_cast<DVFileSystem::DVPathTraitsFTP>(location.traits);
    ASSERT_TRUE(traits && traits->drive);
    // The loaded drive is put together from two places: the key from its own column, host and port
    // from the XML. The path shows that the update did change the folder although it kept the
    // server.
    EXPECT_EQ(traits->drive->GetCredentialKey(), "ZnRwa2V5");
    EXPECT_EQ(traits->drive->GetHost(), "ftp.example.org");
    EXPECT_EQ(traits->drive->GetPort(), 2121);
    EXPECT_EQ(location.path, u"/moved");

    // The drive's status reaches the loaded space.
    auto status = Listen(DraveneMIMEEngineCommon::SenderStatusUpdateNotification::TypeId());
    ASSERT_TRUE(traits->drive->statusCallback);
    traits->drive->statusCallback(DVNetwork::AuthorizationFailed);
    EXPECT_EQ(loaded->GetStatus(), 1);
    // A status value the space does not know must leave the status at 1. It therefore posts
    // nothing, and the two callbacks together give one notification.
    traits->drive->statusCallback(static_cast<DVNetwork::OperationStatus>(9));
    EXPECT_EQ(loaded->GetStatus(), 1);
    qt.DrainNotificationThread();
    EXPECT_EQ(status->Received().size(), 1u);

    // Read after the drain above. One entry means that creating the local disk and loading rows
    // are not announced as new spaces; just the AddSpace call is.
    auto newSpaces = added->Received();
    ASSERT_EQ(newSpaces.size(), 1u);
    // The notification carries the very object that AddSpace returned, not another one built from
    // the row.
    EXPECT_EQ(std::dynamic_pointer_cast<NewSpaceNotification>(newSpaces[0])->space, space);
    auto updates = updated->Received();
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(std::dynamic_pointer_cast<SpaceUpdatedNotification>(updates[0])->spaceUID, "ftp-1");
}

TEST_F(SpaceManagerTest, CloudRowsAndUpdates)
{
    ASSERT_EQ(manager->LoadSpaces(), 0);
    auto drive = std::make_shared<VelmoorTest::IdleCloudDrive>(CloudDropbox, "ZHJvcGJveA==");
    DVPath cloud(std::make_shared<DVFileSystem::DVPathTraitsCloud>(drive), u"/Velmoor");
    auto space = manager->AddSpace("dbx", u"Dropbox Account a", cloud, {}, 1, 0);
    ASSERT_TRUE(space);
    EXPECT_EQ(space->GetCloudProvider(), 3);
    // Changes name, mode and flags in one call. The row below must show all three, while provider,
    // token and cloud folder still come from the drive and its path.
    ASSERT_EQ(manager->UpdateSpace("dbx", u"Dropbox B", cloud, {}, 3, 4), 0);
    EXPECT_EQ(SpaceRows(), (std::vector<std::string> {
                               "com.orvane.space.localdisk|On My Computer|0|NULL|NULL|NULL|2|0|0",
                               "dbx|Dropbox B|3|ZHJvcGJveA==|/Velmoor||3|0|4"}));
    EXPECT_EQ(manager->GetSpacesByProvider(3).size(), 1u);
    // No client registered for the provider in this program: the row still loads, without a
    // provider to tell.
    VelmoorTest::LogCapture log;
    auto reloaded = std::make_shared<ClientSpaceManager>(db.Db());
    ASSERT_EQ(reloaded->LoadSpaces(), 0);
    // The log counts providers from a different start than the table: the row stores 3 and the
    // message says 2.
    EXPECT_NE(log.Text().find("no client for cloud provider 2"), std::string::npos);
    ASSERT_TRUE(reloaded->GetSpace("dbx"));
    // Without a client there is no drive, hence no traits to derive a provider from, so the space
    // reports 0 although its row still says 3.
    EXPECT_EQ(reloaded->GetSpace("dbx")->GetCloudProvider(), 0);
}

TEST_F(SpaceManagerTest, BadNumberEndsTheLoadCleanly)
{
    struct Case {
        const char* what;
        const char* row;
    };
    // SQLite does not hold an ordinary table to its column types, so text that is no number stays
    // text in an INTEGER column. An empty text counts as unreadable too, not as zero.
    const Case cases[] = {
        {"flags text", "INSERT INTO Spaces VALUES(NULL,'bad','Bad',0,'','','',2,NULL,0,'abc');"},
        {"empty flags", "INSERT INTO Spaces VALUES(NULL,'bad','Bad',0,'','','',2,NULL,0,'');"},
        {"provider text", "INSERT INTO Spaces VALUES(NULL,'bad','Bad','x','','','',2,NULL,0,0);"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own database, so the good row and the bad one are the first two rows
        // that the load meets.
        VelmoorTest::ProfileTestDatabase fresh;
        ASSERT_EQ(fresh.Exec(kSpacesTableStatement), SQLITE_OK);
        // Stored ahead of the bad row to show that spaces read before the failure stay available
        // although the load returns 2.
        ASSERT_EQ(fresh.Exec("INSERT INTO Spaces VALUES(NULL,'aaa','First',0,'','','',2,NULL,0,0);"), SQLITE_OK);
        ASSERT_EQ(fresh.Exec(c.row), SQLITE_OK);
        auto loader = std::make_shared<ClientSpaceManager>(fresh.Db());
        VelmoorTest::LogCapture log;
        EXPECT_EQ(loader->LoadSpaces(), 2);
        EXPECT_TRUE(loader->GetSpace("aaa"));
        EXPECT_FALSE(loader->GetSpace("bad"));
        EXPECT_NE(log.Text().find("SpaceManager::LoadSpaces - A space row could not be read"), std::string::npos);
        // The statement is finished: the table can be written at once.
        EXPECT_EQ(fresh.Exec("DELETE FROM Spaces WHERE SPACEUID='bad';"), SQLITE_OK);
    }
}

// Uses no fixture because the profile tables must be absent. The manager then cannot look up who
// uses a space and takes the cautious answer, so deletion is refused.
TEST(SpaceManagerWithoutProfiles, EverySpaceCountsAsInUse)
{
    VelmoorTest::ProfileTestDatabase db;
    auto manager = std::make_shared<ClientSpaceManager>(db.Db());
    ASSERT_EQ(manager->LoadSpaces(), 0);
    EXPECT_TRUE(manager->IsSpaceInUse(kLocalDiskSpaceUID));
    EXPECT_EQ(manager->DeleteSpace(kLocalDiskSpaceUID), 2);
    // Releasing empties the list in memory; unlike deletion, it is not held back by spaces that
    // count as in use.
    EXPECT_EQ(manager->ReleaseSpaces(), 0);
    EXPECT_TRUE(manager->GetSpaces().empty());
    SetSpaceManager(manager);
    EXPECT_EQ(GetSpaceManager(), manager);
    // The global pointer shares ownership, so leaving it set would keep this manager alive after
    // its database is closed.
    SetSpaceManager(nullptr);
}
