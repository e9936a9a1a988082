// The agent manager over a real agent database: the first start and what it creates, the
// refusal of a database written by a newer program, files without a recorded version, files that
// cannot serve as a database, and the manager's own answers.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <stdexcept>

#include "agents/IVMRAgentManager.h"
#include "agents/VMRStandaloneAgentManager.h"
#include "agents/spaces/SpaceManager.h"
#include "core/sqlite/DBSchemaInfo.h"
#include "platform/HostPath.h"
#include "profiles/team/ProfileSpaces.h"
#include "tests/agents/AgentTestSupport.h"
#include "tests/core/threads/ThreadTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

using namespace VMRAppCommon;
namespace fs = std::filesystem;

namespace AgentManagerTests {

// The log is searched for this exact text, line end included. The version in it has to equal the
// one the newer-program test stores, 220531, which is one above the 220530 this program reports
// for itself.
constexpr char kDowngradeLine[] =
    "ERROR: ERROR: Application downgraded. Please use newer version of Velmoor. Velmoor Database version is: 220531. "
    "Please contact for support.\n";

// Each test gets a fresh folder and builds its manager through Make(), so it can prepare or damage
// the database file first. The space manager, the profile spaces and the agent manager are
// process-wide, so a test that sets them must not leave them to the next one.
class AgentManagerTest : public ::testing::Test {
protected:
    // Runs even when an ASSERT ended the test early, so it cannot rely on how far the test got:
    // the manager may be null, never initialised or already terminated.
    void TearDown() override
    {
        if (manager)
            manager->Terminate();
        manager.reset();
        SetProfileSpaces(nullptr);
        SetSpaceManager(nullptr);
    }
    // Neither of the two levels exists at first, so a successful first start also shows that
    // Initialize creates the whole path.
    fs::path DataFolder() const { return temp.Path() / "Velmoor-AppData" / "nested"; }
    fs::path DatabaseFile() const { return DataFolder() / "orvane.vmragent"; }
    // Only constructs the manager; a test calls Initialize itself so that it can look at the state
    // before it.
    std::shared_ptr<VMRStandaloneAgentManager> Make()
    {
        manager = std::make_shared<VMRStandaloneAgentManager>(DVPlatform::FromHostPath(DataFolder().string()));
        return manager;
    }
    // An agent database that an earlier or later program left, made with SQLite directly.
    void WriteDatabase(const std::string& sql)
    {
        // SQLite creates a missing file but not a missing folder.
        fs::create_directories(DataFolder());
        sqlite3* db = nullptr;
        // ASSERT macros return from the function they stand in, which is why this helper returns
        // void.
        ASSERT_EQ(sqlite3_open(DatabaseFile().string().c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
        // Closed before the manager starts, so that no second connection holds the file.
        sqlite3_close(db);
    }

    // Members are destroyed in reverse order, so the folder outlives both the manager and the Qt
    // threads.
    VelmoorTest::TempDir temp;
    VelmoorTest::QtThreads qt;
    std::shared_ptr<VMRStandaloneAgentManager> manager;
};

}  // namespace AgentManagerTests

using namespace AgentManagerTests;
using AgentTest::Contains;
using AgentTest::PythonRows;
using AgentTest::PythonTables;

TEST_F(AgentManagerTest, FirstStartCreatesTheDatabaseTheSpacesAndTheAgent)
{
    Make();
    // With no file there, the answer is the program's own version, not -1 as for a file that lacks
    // a version row.
    EXPECT_EQ(manager->GetDatabaseSchemaVersion(), 220530);
    EXPECT_FALSE(fs::exists(DataFolder())) << "asking for the version creates nothing";
    EXPECT_EQ(manager->GetLocalAgent(), nullptr);
    EXPECT_EQ(manager->GetAgent("com.orvane.standaloneagent"), nullptr);

    ASSERT_EQ(manager->Initialize(), 0);

    ASSERT_TRUE(fs::is_regular_file(DatabaseFile()));
    const auto tables = PythonTables(DatabaseFile());
    for (const char* table : {"DBSchemaInfo", "DBAttributes", "Spaces", "VMRTeamProfileManager.ProfileInfoV1"})
        EXPECT_TRUE(Contains(tables, table)) << table;
    // The whole list is compared, so an additional row in the table would fail as well. Key and
    // value arrive joined, as "DB_SCHEMA_MINOR|220530".
    EXPECT_EQ(PythonRows(DatabaseFile(), "SELECT KEY, VALUE FROM DBSchemaInfo"),
              std::vector<std::string>{"DB_SCHEMA_MINOR|220530"});
    EXPECT_EQ(PythonRows(DatabaseFile(), "SELECT name, type, pk FROM pragma_table_info('DBAttributes')"),
              (std::vector<std::string>{"ROWID|INTEGER|1", "KEY|TEXT|0", "VALUE|TEXT|0"}));
    EXPECT_EQ(PythonRows(DatabaseFile(), "SELECT SPACEUID, NAME FROM Spaces"),
              std::vector<std::string>{"com.orvane.space.localdisk|On My Computer"});

    const fs::path agentFolder = DataFolder() / "com.orvane.standaloneagent";
    EXPECT_TRUE(fs::is_directory(agentFolder));
    // The log file exists after the start but holds nothing except the UTF-8 byte order mark.
    EXPECT_EQ(VelmoorTest::ReadFile(agentFolder / "orvane.agent.log"), "\xEF\xBB\xBF");

    ASSERT_NE(GetSpaceManager(), nullptr);
    ASSERT_NE(GetProfileSpaces(), nullptr);
    EXPECT_NE(GetSpaceManager()->GetSpace("com.orvane.space.localdisk"), nullptr);

    auto agent = manager->GetLocalAgent();
    ASSERT_NE(agent, nullptr);
    EXPECT_EQ(agent->GetUID(), "com.orvane.standaloneagent");
    EXPECT_EQ(manager->GetLocalAgentUID(), "com.orvane.standaloneagent");
    EXPECT_EQ(agent->GetState(), 2);
    EXPECT_NE(agent->GetProfileManager(), nullptr);
    EXPECT_EQ(manager->GetAgent("com.orvane.standaloneagent"), agent);
    // Differs from the real UID only in the capital A: the lookup is case-sensitive.
    EXPECT_EQ(manager->GetAgent("com.orvane.standaloneAgent"), nullptr);
    EXPECT_EQ(manager->GetAgent(""), nullptr);
    // The agent reports state 2 and is listed for 2 only; 1 and 0 give empty lists, while
    // GetAllAgents takes no such filter.
    EXPECT_EQ(manager->GetAgents(2), AgentList{agent});
    EXPECT_TRUE(manager->GetAgents(1).empty());
    EXPECT_TRUE(manager->GetAgents(0).empty());
    EXPECT_EQ(manager->GetAllAgents(), AgentList{agent});
    EXPECT_NE(manager->GetDatabase(), nullptr);

    // A second start creates nothing.
    EXPECT_EQ(manager->Initialize(), 0);
    // Compares pointers: the second start must keep the same agent object. The count below would
    // be 2 if the default space were inserted again.
    EXPECT_EQ(manager->GetLocalAgent(), agent);
    EXPECT_EQ(PythonRows(DatabaseFile(), "SELECT COUNT(*) FROM Spaces"), std::vector<std::string>{"1"});

    // TearDown terminates this manager once more, so a repeated Terminate has to be harmless.
    EXPECT_EQ(manager->Terminate(), 0);
    EXPECT_EQ(manager->GetDatabase(), nullptr);
    EXPECT_EQ(agent->GetProfileManager(), nullptr);
    EXPECT_EQ(manager->GetLocalAgent(), agent) << "the agent is kept after Terminate";
}

TEST_F(AgentManagerTest, DatabaseOfANewerProgramIsRefusedAndNothingIsCreated)
{
    WriteDatabase("CREATE TABLE 'DBSchemaInfo' ('KEY' TEXT PRIMARY KEY, 'VALUE' TEXT);"
                  "INSERT INTO DBSchemaInfo VALUES('DB_SCHEMA_MINOR', '220531');");
    Make();
    // The version is read from the file before any Initialize, and asking does not refuse the
    // database.
    EXPECT_EQ(manager->GetDatabaseSchemaVersion(), 220531);

    VelmoorTest::LogCapture log(500);
    EXPECT_EQ(manager->Initialize(), 2);
    const std::string text = log.Text();
    ASSERT_EQ(log.Count(kDowngradeLine), 1u) << text;
    // The time stamp comes first.
    EXPECT_GT(text.find(kDowngradeLine), 0u);

    // No DBAttributes or Spaces table: the version is checked before any table is created.
    EXPECT_EQ(PythonTables(DatabaseFile()), std::vector<std::string>{"DBSchemaInfo"});
    EXPECT_EQ(PythonRows(DatabaseFile(), "SELECT VALUE FROM DBSchemaInfo"), std::vector<std::string>{"220531"});
    EXPECT_FALSE(fs::exists(DataFolder() / "com.orvane.standaloneagent"));
    EXPECT_EQ(manager->GetLocalAgent(), nullptr);
    EXPECT_EQ(GetSpaceManager(), nullptr);
    EXPECT_EQ(GetProfileSpaces(), nullptr);

    // Refused again, not initialised by the first attempt.
    EXPECT_EQ(manager->Initialize(), 2);
    EXPECT_EQ(manager->GetLocalAgent(), nullptr);
}

TEST_F(AgentManagerTest, FileWithoutARecordedVersionReadsMinusOneAndIsAcceptedAsItIs)
{
    struct Case {
        const char* name;
        const char* sql;
    };
    // The second case stores 220531 under another key. A lookup that ignored the key would take
    // the file for a newer program's and refuse it.
    const Case cases[] = {
        {"no DBSchemaInfo", "CREATE TABLE Other (A TEXT);"},
        {"no version row", "CREATE TABLE 'DBSchemaInfo' ('KEY' TEXT PRIMARY KEY, 'VALUE' TEXT);"
                           "INSERT INTO DBSchemaInfo VALUES('OTHER', '220531');"},
        {"blank version", "CREATE TABLE 'DBSchemaInfo' ('KEY' TEXT PRIMARY KEY, 'VALUE' TEXT);"
                          "INSERT INTO DBSchemaInfo VALUES('DB_SCHEMA_MINOR', '  ');"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous pass has already terminated and released its manager, so no open database
        // is removed here.
        fs::remove_all(DataFolder());
        WriteDatabase(c.sql);
        Make();
        EXPECT_EQ(manager->GetDatabaseSchemaVersion(), -1);
        // In the first case the table does not exist, the query cannot be prepared and the list is
        // empty. It must still be empty after the start.
        const auto before = AgentTest::SQLiteRows(DatabaseFile(), "SELECT KEY, VALUE FROM DBSchemaInfo");
        ASSERT_EQ(manager->Initialize(), 0);
        // The start-up controller writes the version after its migrations, not the manager.
        EXPECT_EQ(AgentTest::SQLiteRows(DatabaseFile(), "SELECT KEY, VALUE FROM DBSchemaInfo"), before);
        EXPECT_TRUE(Contains(AgentTest::SQLiteRows(DatabaseFile(), "SELECT name FROM sqlite_master"), "DBAttributes"));
        EXPECT_NE(manager->GetLocalAgent(), nullptr);
        // TearDown runs once per test, not per case, so each pass cleans up for itself.
        manager->Terminate();
        manager.reset();
        SetSpaceManager(nullptr);
    }
}

TEST_F(AgentManagerTest, DatabaseThatCannotBeOpenedStopsTheStartWithTwo)
{
    struct Case {
        const char* name;
        bool folder;
        const char* bytes;
    };
    // SQLite opens a file lazily and notices foreign content only at the first access, so the
    // second case fails later than the first. The file needs content, because SQLite takes an
    // empty one for a new database.
    const Case cases[] = {
        {"a folder in the file's place", true, ""},
        {"a file that is no database", false, "this is not an SQLite database, only text that is long enough."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(DataFolder());
        fs::create_directories(DataFolder());
        if (c.folder) {
            fs::create_directories(DatabaseFile());
        } else {
            // fputs writes no terminating zero, so the file holds exactly the text it is compared
            // with below.
            FILE* file = std::fopen(DatabaseFile().c_str(), "wb");
            ASSERT_NE(file, nullptr);
            std::fputs(c.bytes, file);
            std::fclose(file);
        }
        Make();
        VelmoorTest::LogCapture log(500);
        // A newer database also gives 2; the log line is what tells the two failures apart.
        EXPECT_EQ(manager->Initialize(), 2);
        EXPECT_EQ(log.Count("VMRStandaloneAgentManager::Initialize - Failed to open the agent database."), 1u)
            << log.Text();
        EXPECT_EQ(manager->GetLocalAgent(), nullptr);
        EXPECT_EQ(GetSpaceManager(), nullptr);
        EXPECT_FALSE(fs::exists(DataFolder() / "com.orvane.standaloneagent"));
        if (!c.folder)
            EXPECT_EQ(VelmoorTest::ReadFile(DatabaseFile()), c.bytes) << "the file is left as it was";
        manager->Terminate();
        manager.reset();
    }
}

TEST_F(AgentManagerTest, AgentsCannotBeAddedOrRemovedInTheStandaloneProgram)
{
    Make();
    ASSERT_EQ(manager->Initialize(), 0);
    // Pass 0 tries to add and pass 1 to remove, sharing one check of the message. Any exception
    // other than a logic_error escapes the handler and fails the test.
    for (int which = 0; which < 2; ++which) {
        try {
            if (which == 0)
                manager->AddAgent("other", "address");
            else
                manager->RemoveAgent("com.orvane.standaloneagent");
            ADD_FAILURE() << "no exception";
        } catch (const std::logic_error& error) {
            EXPECT_STREQ(error.what(), "The method or operation is not implemented in standalone app.");
        }
    }
    // The removal named the real agent, so the count of 1 shows that it was refused before
    // anything changed.
    EXPECT_EQ(manager->GetAllAgents().size(), 1u);
}

TEST_F(AgentManagerTest, SettingANewProcessWideManagerTerminatesThePreviousOne)
{
    Make();
    ASSERT_EQ(manager->Initialize(), 0);
    SetAgentManager(manager);
    EXPECT_EQ(GetAgentManager(), manager);

    // Has a folder of its own and is never initialised; becoming the process-wide manager does not
    // require a started one.
    auto next = std::make_shared<VMRStandaloneAgentManager>(DVPlatform::FromHostPath((temp.Path() / "other").string()));
    SetAgentManager(next);
    EXPECT_EQ(GetAgentManager(), next);
    // The fixture's own pointer keeps the replaced manager alive, so it can still be questioned
    // here.
    EXPECT_EQ(manager->GetDatabase(), nullptr) << "terminated: its database is closed";
    EXPECT_EQ(manager->GetLocalAgent()->GetProfileManager(), nullptr);

    // TearDown does not reset the agent manager, so the test must, or this one would outlive its
    // folder.
    SetAgentManager(nullptr);
    EXPECT_EQ(GetAgentManager(), nullptr);
}

TEST_F(AgentManagerTest, SpacesThatCannotBeReadStopTheStartAfterTheSpaceManagerIsPublished)
{
    // The version equals the program's own, so the start passes that check and fails only at the
    // row. SQLite stores the text in CLOUDPROVIDER whatever type the column declares, which leaves
    // the error to the reader of the spaces.
    WriteDatabase(std::string("CREATE TABLE 'DBSchemaInfo' ('KEY' TEXT PRIMARY KEY, 'VALUE' TEXT);"
                              "INSERT INTO DBSchemaInfo VALUES('DB_SCHEMA_MINOR', '220530');") +
                  kSpacesTableStatement +
                  "INSERT INTO Spaces (SPACEUID, NAME, CLOUDPROVIDER, REPLICATIONMODE, FLAGS) "
                  "VALUES('bad', 'Bad', 'not a number', 2, 0);");
    Make();
    VelmoorTest::LogCapture log(500);
    EXPECT_EQ(manager->Initialize(), 2);
    // Unlike a refused version or a file that cannot be opened, which leave no space manager
    // behind. TearDown clears it.
    EXPECT_NE(GetSpaceManager(), nullptr) << "published whatever the load answered";
    EXPECT_EQ(manager->GetLocalAgent(), nullptr);
    // The agent and its folder come after the spaces in the start, so a failed load leaves
    // neither.
    EXPECT_FALSE(fs::exists(DataFolder() / "com.orvane.standaloneagent"));
}
