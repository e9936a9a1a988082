// The engine started as the start-up controller starts it, twice on one folder: what the first
// start leaves on disk, what the second finds again, and a database of a newer program that
// stops the start before anything is made.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>

#include "agents/IVMRAgentManager.h"
#include "agents/spaces/SpaceManager.h"
#include "profiles/engine/IAppSecurityManager.h"
#include "profiles/engine/IVMRProfile.h"
#include "profiles/team/ProfileDatabase.h"
#include "streams/security/SecureStorage.h"
#include "tests/agents/AgentTestSupport.h"
#include "tests/core/threads/ThreadTestSupport.h"
#include "tests/platform/ScopedConfigHome.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"
#include "tests/support/engine/EngineStart.h"

using namespace VMRAppCommon;
namespace fs = std::filesystem;

namespace EngineStartTests {

// Starts whole engines on a folder below a temporary directory and checks the results through the
// engine's accessors, the global getters and the files on disk. An EngineStart registers its
// managers globally while it runs and takes them away when it is destroyed, so a test that starts
// twice keeps the first engine in an inner scope that ends before the second begins. Only the
// folder carries state from one start to the next. The engines are locals of the test bodies, so
// they are gone before the fixture's threads and folder are.
class EngineStartTest : public ::testing::Test {
protected:
    // Only the path is built here. The folder does not exist until a start makes it or a test
    // creates it.
    fs::path AppData() const { return temp.Path() / "Velmoor-AppData"; }

    // Before the Qt threads: the environment must not change while they run.
    VelmoorTest::ScopedConfigHome home;
    VelmoorTest::QtThreads qt;
    VelmoorTest::TempDir temp;
};

}  // namespace EngineStartTests

using namespace EngineStartTests;

// Follows one agent variable and one key chain secret through a stop and a second start, so both
// must have reached the disk and not just the memory of the first engine.
TEST_F(EngineStartTest, StartsLikeTheControllerAndFindsItsStateAgain)
{
    {
        VelmoorTest::EngineStart engine(AppData());
        ASSERT_EQ(engine.Start(), 0);
        EXPECT_EQ(engine.OpenResult(), 0);
        EXPECT_EQ(GetAgentManager(), engine.AgentManager());
        EXPECT_EQ(GetAppSecurityManager(), engine.Security());
        EXPECT_EQ(DraveneMIMEEngineCommon::GetSecureKeychainStorage(), engine.Keychain());
        ASSERT_NE(engine.ProfileManager(), nullptr);
        EXPECT_EQ(engine.ProfileManager()->GetProfileCount(), 0u);
        EXPECT_EQ(engine.Keychain()->SetValue("orvane.velmoor.imaplogin-test", "secret"), 0);
        ASSERT_EQ(engine.Agent()->SetStateVariable("com.orvane.test", "kept", std::make_shared<std::vector<uint8_t>>(
                                                                                  std::vector<uint8_t> {'x'})),
                  0);
    }
    // The first engine was destroyed at the brace above. Each global getter must now give null, or
    // the second start would meet managers of an engine that is gone.
    EXPECT_EQ(GetAgentManager(), nullptr);
    EXPECT_EQ(GetSpaceManager(), nullptr);
    EXPECT_EQ(GetAppSecurityManager(), nullptr);
    EXPECT_EQ(DraveneMIMEEngineCommon::GetSecureKeychainStorage(), nullptr);
    for (const char* file : {"KeyChain", "SecureStorage", "orvane.vmragent"})
        EXPECT_TRUE(fs::is_regular_file(AppData() / file)) << file;
    EXPECT_TRUE(fs::is_regular_file(AppData() / "com.orvane.standaloneagent" / "orvane.agent.log"));

    VelmoorTest::EngineStart again(AppData());
    ASSERT_EQ(again.Start(), 0);
    // The query has no WHERE, so one value in the result also shows that the second start added no
    // further schema row.
    EXPECT_EQ(AgentTest::PythonRows(AppData() / "orvane.vmragent", "SELECT VALUE FROM DBSchemaInfo"),
              std::vector<std::string>{"220530"});
    // One row after two starts: the second found the existing space and did not add it again.
    EXPECT_EQ(AgentTest::PythonRows(AppData() / "orvane.vmragent", "SELECT COUNT(*) FROM Spaces"),
              std::vector<std::string>{"1"});
    EXPECT_EQ(again.Agent()->GetStateVariableNames("com.orvane.test"), std::vector<std::string>{"kept"});
    std::string key = "orvane.velmoor.imaplogin-test";
    std::string secret;
    // The secret starts out empty, so the comparison below can only hold if this call filled it
    // from the stored key chain.
    EXPECT_EQ(again.Keychain()->GetValue(key, secret, nullptr, false, false, nullptr, nullptr), 0);
    EXPECT_EQ(secret, "secret");
}

TEST_F(EngineStartTest, NewerDatabaseStopsTheStartBeforeTheAgentManagerMakesAnything)
{
    // SQLite creates a missing database file but not a missing folder, so the folder has to come
    // first.
    fs::create_directories(AppData());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((AppData() / "orvane.vmragent").c_str(), &db), SQLITE_OK);
    // 220531 is one above the 220530 that a start writes itself, the smallest step that counts as
    // newer.
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE 'DBSchemaInfo' ('KEY' TEXT PRIMARY KEY, 'VALUE' TEXT);"
                           "INSERT INTO DBSchemaInfo VALUES('DB_SCHEMA_MINOR', '220531');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    VelmoorTest::EngineStart engine(AppData());
    // The start gives up with 2, and no agent or space manager is left behind.
    EXPECT_EQ(engine.Start(), 2);
    EXPECT_EQ(engine.Agent(), nullptr);
    EXPECT_EQ(GetSpaceManager(), nullptr);
    // The table made above is still the only one, so the refused start added none of its own to
    // the newer database.
    EXPECT_EQ(AgentTest::PythonTables(AppData() / "orvane.vmragent"), std::vector<std::string>{"DBSchemaInfo"});
    EXPECT_FALSE(fs::exists(AppData() / "com.orvane.standaloneagent"));
}

TEST_F(EngineStartTest, TheLocalAgentLoadsItsOwnProfilesFromTheAgentDatabase)
{
    {
        // The first start is there to make the profile tables. The rows go in after it has loaded
        // its profiles, so only a second start can pick them up.
        VelmoorTest::EngineStart engine(AppData());
        ASSERT_EQ(engine.Start(), 0);
        sqlite3* db = engine.AgentManager()->GetDatabase();
        ASSERT_GT(InsertProfileRow(db, "com.orvane.standaloneagent", "mine", u"Mail", 0, 6, 0), 0);
        ASSERT_GT(InsertProfileRow(db, "another-agent", "theirs", u"Other", 0, 6, 0), 0);
    }
    VelmoorTest::EngineStart engine(AppData());
    VelmoorTest::EngineOptions options;
    // The rows were inserted directly, with no profile set up behind them, so this start is told
    // to load them without opening them.
    options.openProfiles = false;
    ASSERT_EQ(engine.Start(options), 0);
    auto profiles = engine.ProfileManager();
    ASSERT_NE(profiles, nullptr);
    // Two rows are in the table but one is counted: the row under another agent's UID is left out.
    EXPECT_EQ(profiles->GetProfileCount(), 1u);
    ASSERT_NE(profiles->GetProfile("mine"), nullptr);
    EXPECT_EQ(profiles->GetProfile("mine")->GetProfileName(), u"Mail");
    EXPECT_EQ(profiles->GetProfile("theirs"), nullptr);
}
