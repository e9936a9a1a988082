// The local agent over a real agent database: grouped state variables and their index, raw
// values, errors that are announced once, the start, suspend and resume of its profiles, and the
// constant answers of an agent of this computer.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>

#include "agents/AgentNotifications.h"
#include "agents/VMRLocalAgent.h"
#include "core/appinfo/IAppInfo.h"
#include "core/log/Logger.h"
#include "core/notify/DVNotificationCenter.h"
#include "core/sqlite/SQLiteConnection.h"
#include "platform/HostPath.h"
#include "profiles/engine/SenderStatusUpdateNotification.h"
#include "profiles/managers/IVMRProfileManager.h"
#include "tests/agents/AgentTestSupport.h"
#include "tests/agents/spaces/SpaceTestSupport.h"
#include "tests/core/threads/ThreadTestSupport.h"
#include "tests/support/TempDir.h"

using namespace VMRAppCommon;
namespace fs = std::filesystem;

namespace LocalAgentTests {

// Drives VMRStandaloneAgent objects over one SQLite file in a temporary folder and checks each
// result from two sides: through the agent's own getters, and by reading the database or log file
// from disk. The fixture opens the connection, its agents share it, and TearDown stops them before
// closing it. Notifications arrive on another thread, so a test drains that thread before it looks
// at what a handler collected. This helper and the next turn text into stored bytes and back.
AgentStateValue AgentValue(const std::string& text)
{
    return std::make_shared<std::vector<uint8_t>>(text.begin(), text.end());
}

std::string AgentValueText(const AgentStateValue& value)
{
    return value ? std::string(value->begin(), value->end()) : std::string("<none>");
}

// Supplies a known version and build number for the agent to pass on. The other answers only
// complete the interface.
class FixedAppInfo : public IAppInfo {
public:
    std::string GetProductName() const override { return "Velmoor"; }
    std::string GetWebAddress() const override { return "https://example.org"; }
    std::string GetVersionString() const override { return "3.1.4"; }
    uint32_t GetBuildNumber() const override { return 1592; }
    std::u16string GetAppDataFolder() const override { return {}; }
    time_t GetBuildDate() const override { return 0; }
    std::string GetSupportEmail() const override { return {}; }
};

// Owns the connection and the agents made on it. Members are destroyed in reverse order, so the
// folder, declared first, is removed last, after the threads have ended.
class LocalAgentTest : public ::testing::Test {
protected:
    // The connection must be open before the first agent is made, since the agent is given the raw
    // handle.
    void SetUp() override
    {
        ASSERT_EQ(DraveneCommon::SQLiteOpenDatabase(DatabaseFile().string(), 0, &db), SQLITE_OK);
        agent = Make(kStandaloneAgentUID);
    }
    // The order matters: handlers go first so that stopping the agents reaches none of them, then
    // each agent is terminated and dropped, and the connection they use is closed last.
    void TearDown() override
    {
        // Most tests listen to nothing and leave both pointers null, hence the check.
        for (auto* handler : {&errors, &statuses})
            if (*handler)
                DraveneMIMEEngineCommon::DVNotificationCenter::Instance()->RemoveHandler(*handler);
        for (auto& made : agents) {
            made->Terminate();
            made->ReleaseProfileManager();
        }
        agents.clear();
        agent.reset();
        sqlite3_close_v2(db);
    }
    // Each agent made here is also recorded in the list that TearDown works through, so a test may
    // make several without stopping them itself. They share one database and one parent folder and
    // differ by UID.
    std::shared_ptr<VMRStandaloneAgent> Make(const std::string& uid)
    {
        auto made = std::make_shared<VMRStandaloneAgent>(db, uid, DVPlatform::FromHostPath(temp.Path().string()));
        agents.push_back(made);
        return made;
    }
    fs::path DatabaseFile() const { return temp.Path() / "orvane.vmragent"; }
    // Reads by file path and not through the agent's connection, so it sees only what has been
    // committed. The columns of a row come back joined by "|".
    std::vector<std::string> Rows(const std::string& sql) const { return AgentTest::PythonRows(DatabaseFile(), sql); }
    // The caller has to keep the result in errors or statuses, because those are the two handlers
    // TearDown removes.
    std::shared_ptr<VelmoorTest::CollectingHandler> Listen(int32_t type)
    {
        auto handler = std::make_shared<VelmoorTest::CollectingHandler>();
        DraveneMIMEEngineCommon::DVNotificationCenter::Instance()->AddHandler({type}, handler);
        return handler;
    }

    VelmoorTest::TempDir temp;
    VelmoorTest::QtThreads qt;
    sqlite3* db = nullptr;
    std::shared_ptr<VMRStandaloneAgent> agent;
    std::vector<std::shared_ptr<VMRStandaloneAgent>> agents;
    std::shared_ptr<VelmoorTest::CollectingHandler> errors;
    std::shared_ptr<VelmoorTest::CollectingHandler> statuses;
};

}  // namespace LocalAgentTests

using namespace LocalAgentTests;

// A group is stored as one row per member, under group, dot and name, plus an index row under the
// group's own name that lists the member keys, one per line.
TEST_F(LocalAgentTest, GroupIndexListsItsMembersInOrderAndGoesWithTheLastOne)
{
    ASSERT_EQ(agent->SetStateVariable("G", "a", AgentValue("1")), 0);
    ASSERT_EQ(agent->SetStateVariable("G", "b", AgentValue("2")), 0);
    // Setting a member again keeps its place.
    ASSERT_EQ(agent->SetStateVariable("G", "a", AgentValue("3")), 0);
    // Asking for the group's name alone returns the raw index, while GetStateVariableNames gives
    // the same members without the "G." prefix.
    EXPECT_EQ(AgentValueText(agent->GetStateVariable("G")), "G.a\nG.b\n");
    EXPECT_EQ(agent->GetStateVariableNames("G"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(AgentValueText(agent->GetStateVariable("G", "a")), "3");
    EXPECT_EQ(AgentValueText(agent->GetStateVariable("G.b")), "2");
    // Three rows for two members. The value of row G is the index text checked above in hex, and
    // 33 and 32 are the characters 3 and 2, so the second write of G.a replaced its row.
    EXPECT_EQ(Rows("SELECT AGENTUID, KEY, hex(VALUE) FROM AgentStateVariables ORDER BY KEY"),
              (std::vector<std::string>{"com.orvane.standaloneagent|G|472E610A472E620A",
                                        "com.orvane.standaloneagent|G.a|33", "com.orvane.standaloneagent|G.b|32"}));
    // Pins the table's layout. The last field is the column's place in the primary key: 1 for
    // ROWID and 0 for the others.
    EXPECT_EQ(Rows("SELECT name, type, pk FROM pragma_table_info('AgentStateVariables')"),
              (std::vector<std::string>{"ROWID|INTEGER|1", "AGENTUID|TEXT|0", "KEY|TEXT|0", "VALUE|BLOB|0"}));

    // Deleting a member also takes its line out of the index, which shrinks from "G.a\nG.b\n" to
    // "G.b\n".
    ASSERT_EQ(agent->SetStateVariable("G", "a", nullptr), 0);
    EXPECT_EQ(AgentValueText(agent->GetStateVariable("G", "a")), "<none>");
    EXPECT_EQ(AgentValueText(agent->GetStateVariable("G")), "G.b\n");
    EXPECT_EQ(agent->GetStateVariableNames("G"), std::vector<std::string>{"b"});
    // Deleting a member that is not there leaves the index alone.
    ASSERT_EQ(agent->SetStateVariable("G", "a", nullptr), 0);
    EXPECT_EQ(AgentValueText(agent->GetStateVariable("G")), "G.b\n");

    // With the last member the index row goes too. It is not kept as an empty list, so the table
    // ends up without rows.
    ASSERT_EQ(agent->SetStateVariable("G", "b", nullptr), 0);
    EXPECT_EQ(agent->GetStateVariable("G"), nullptr);
    EXPECT_TRUE(agent->GetStateVariableNames("G").empty());
    EXPECT_TRUE(Rows("SELECT KEY FROM AgentStateVariables").empty());
}

// An empty part is refused with 2 for a write and for a delete alike: the third call passes null
// and gets the same answer.
TEST_F(LocalAgentTest, EmptyGroupOrNameIsRefusedAndWritesNothing)
{
    EXPECT_EQ(agent->SetStateVariable("", "a", AgentValue("1")), 2);
    EXPECT_EQ(agent->SetStateVariable("G", "", AgentValue("1")), 2);
    EXPECT_EQ(agent->SetStateVariable("", "", nullptr), 2);
    // Passes whether the table was never made or exists without rows. The first half is tested
    // first, so the rows are queried only if there is a table.
    EXPECT_TRUE(Rows("SELECT name FROM sqlite_master WHERE name='AgentStateVariables'").empty() ||
                Rows("SELECT KEY FROM AgentStateVariables").empty());
}

TEST_F(LocalAgentTest, EmptyValueIsAValueAndOnlyANullPointerDeletes)
{
    ASSERT_EQ(agent->SetStateVariable("k", std::make_shared<std::vector<uint8_t>>()), 0);
    auto value = agent->GetStateVariable("k");
    ASSERT_NE(value, nullptr);
    EXPECT_TRUE(value->empty());
    // The empty value must be stored as a blob of length 0. Stored as NULL, it could not be told
    // from a value that is absent.
    EXPECT_EQ(Rows("SELECT typeof(VALUE), length(VALUE) FROM AgentStateVariables WHERE KEY='k'"),
              std::vector<std::string>{"blob|0"});

    // Bytes pass unchanged, zeros and line feeds included.
    const std::vector<uint8_t> raw = {0, 10, 255, 0};
    // Treated as a C string this value would end before its first byte, and 10 is also the byte
    // that separates lines in a group's index.
    ASSERT_EQ(agent->SetStateVariable("k", std::make_shared<std::vector<uint8_t>>(raw)), 0);
    EXPECT_EQ(*agent->GetStateVariable("k"), raw);

    ASSERT_EQ(agent->SetStateVariable("k", nullptr), 0);
    EXPECT_EQ(agent->GetStateVariable("k"), nullptr);
    // A key that was never written reads the same as a deleted one: null.
    EXPECT_EQ(agent->GetStateVariable("never set"), nullptr);
}

// Both agents write the same group and name into one table, so only the AGENTUID column keeps
// their rows apart.
TEST_F(LocalAgentTest, VariablesBelongToTheirAgentAndClearingTakesOnlyItsOwn)
{
    auto other = Make("other-agent");
    ASSERT_EQ(agent->SetStateVariable("G", "a", AgentValue("mine")), 0);
    ASSERT_EQ(other->SetStateVariable("G", "a", AgentValue("theirs")), 0);
    EXPECT_EQ(AgentValueText(agent->GetStateVariable("G", "a")), "mine");
    EXPECT_EQ(AgentValueText(other->GetStateVariable("G", "a")), "theirs");

    // Clearing removes the group's index row along with its members, which is why the names are
    // empty afterwards as well.
    EXPECT_EQ(agent->ClearStateVariables(), 0);
    EXPECT_EQ(agent->GetStateVariable("G", "a"), nullptr);
    EXPECT_TRUE(agent->GetStateVariableNames("G").empty());
    EXPECT_EQ(other->GetStateVariableNames("G"), std::vector<std::string>{"a"});
    EXPECT_EQ(Rows("SELECT DISTINCT AGENTUID FROM AgentStateVariables"), std::vector<std::string>{"other-agent"});
}

// Five calls give three notifications. The repeat of error one and the clearing of an unknown
// error are silent; the first report of each error and the clearing of error one are announced.
TEST_F(LocalAgentTest, AnErrorIsAnnouncedOnceWhileEveryTextReachesTheLog)
{
    errors = Listen(VMRAgentErrorReportedNotification::TypeId());
    // The agent has no logger until it is initialized, and this test reads the log at its end.
    ASSERT_EQ(agent->Initialize(), 0);

    EXPECT_EQ(agent->ReportError("com.orvane.error.one", u"First failure"), 0);
    EXPECT_EQ(agent->ReportError("com.orvane.error.one", u"Second failure"), 0);
    EXPECT_EQ(agent->ReportError("com.orvane.error.two", u""), 0);
    EXPECT_EQ(agent->ClearError("com.orvane.error.unknown"), 0);
    EXPECT_EQ(agent->ClearError("com.orvane.error.one"), 0);
    EXPECT_EQ(agent->GetErrors(), std::set<std::string>{"com.orvane.error.two"});
    // Delivery happens on the notification thread, so without this wait the count below could be
    // taken too early.
    qt.DrainNotificationThread();

    const auto received = errors->Received();
    ASSERT_EQ(received.size(), 3u);
    // In order of the calls, with 1 for an error reported and 0 for an error cleared.
    const std::pair<std::string, int> expected[] = {
        {"com.orvane.error.one", 1}, {"com.orvane.error.two", 1}, {"com.orvane.error.one", 0}};
    for (size_t i = 0; i < 3; ++i) {
        auto notification = std::dynamic_pointer_cast<VMRAgentErrorReportedNotification>(received[i]);
        ASSERT_NE(notification, nullptr);
        EXPECT_EQ(notification->GetErrorId(), expected[i].first);
        EXPECT_EQ(notification->GetReported(), expected[i].second);
        // Shared pointers compare by address, so the agent is converted to the sender interface by
        // way of VMRAgentBase before the two are compared.
        EXPECT_EQ(notification->GetSender(), std::static_pointer_cast<DraveneMIMEEngineCommon::IDVNotificationSender>(
                                                 std::static_pointer_cast<VMRAgentBase>(agent)));
    }

    const std::string log = VelmoorTest::ReadFile(temp.Path() / "com.orvane.standaloneagent" / "orvane.agent.log");
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // file begins with the UTF-8 byte order mark.
    EXPECT_EQ(log.rfind("\xEF\xBB\xBF", 0), 0u);
    EXPECT_NE(log.find("\tFirst failure\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\tSecond failure\r\n"), std::string::npos) << log;
    // Two lines for three reports and two clears: the repeated error is written although it was
    // not announced, and the clears write nothing.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << "an empty text writes no line";
}

// Walks one agent through its states: 0 before the start, 2 while running and 6 while suspended.
// The logger and the profile manager exist only from Initialize on.
TEST_F(LocalAgentTest, StartSuspendResumeAndStop)
{
    statuses = Listen(DraveneMIMEEngineCommon::SenderStatusUpdateNotification::TypeId());
    EXPECT_EQ(agent->GetState(), 0);
    EXPECT_EQ(agent->GetProfileManager(), nullptr);
    EXPECT_EQ(agent->GetLogger(), nullptr);

    ASSERT_EQ(agent->Initialize(), 0);
    EXPECT_EQ(agent->GetState(), 2);
    auto profiles = agent->GetProfileManager();
    ASSERT_NE(profiles, nullptr);
    EXPECT_EQ(profiles->GetUID(), "profilemanager-com.orvane.standaloneagent");
    EXPECT_EQ(DVPlatform::ToHostPath(profiles->GetDataDirectory()),
              (temp.Path() / "com.orvane.standaloneagent").string());
    EXPECT_EQ(DVPlatform::ToHostPath(agent->GetDataDirectory()), (temp.Path() / "com.orvane.standaloneagent").string());
    ASSERT_NE(agent->GetLogger(), nullptr);
    EXPECT_EQ(DVPlatform::ToHostPath(agent->GetLogger()->GetLogPath()),
              (temp.Path() / "com.orvane.standaloneagent" / "orvane.agent.log").string());
    EXPECT_TRUE(AgentTest::Contains(AgentTest::PythonTables(DatabaseFile()), "VMRTeamProfileManager.ProfileInfoV1"));
    // A second Initialize succeeds without effect. The unchanged manager pointer shows that
    // nothing was loaded anew.
    EXPECT_EQ(agent->Initialize(), 0);
    EXPECT_EQ(agent->GetProfileManager(), profiles) << "a running agent is not started again";

    // Resuming an agent that is not suspended, like suspending it twice below, returns 0 and
    // changes nothing.
    EXPECT_EQ(agent->Resume(), 0);
    EXPECT_EQ(agent->Suspend(), 0);
    EXPECT_EQ(agent->GetState(), 6);
    EXPECT_EQ(agent->Suspend(), 0);
    EXPECT_EQ(agent->GetProfileManager(), profiles) << "a suspended agent is still running";
    EXPECT_EQ(agent->Resume(), 0);
    EXPECT_EQ(agent->GetState(), 2);
    qt.DrainNotificationThread();
    // Only the suspend and the resume are announced: not the start, not the calls that did nothing.
    EXPECT_EQ(statuses->Received().size(), 2u);

    EXPECT_EQ(agent->Terminate(), 0);
    EXPECT_EQ(agent->GetProfileManager(), nullptr);
    // Terminate leaves the state at 2. What tells a stopped agent from a running one here is the
    // missing profile manager.
    EXPECT_EQ(agent->GetState(), 2);

    // A stopped agent starts again with a new profile manager.
    ASSERT_EQ(agent->Initialize(), 0);
    EXPECT_NE(agent->GetProfileManager(), nullptr);
    // The local pointer still holds the old manager, so its address cannot have been reused and a
    // different address does mean a new object.
    EXPECT_NE(agent->GetProfileManager(), profiles);
}

TEST_F(LocalAgentTest, ConstantAnswersOfTheAgentOfThisComputer)
{
    EXPECT_EQ(agent->GetUID(), "com.orvane.standaloneagent");
    EXPECT_EQ(agent->GetAgentType(), 1);
    EXPECT_EQ(agent->GetDisplayName(), u"Local Computer");
    EXPECT_EQ(agent->GetDescription(), u"Current Computer");
    EXPECT_EQ(agent->GetSafeName(), u"Local Computer");
    EXPECT_EQ(agent->GetAgentAddress(), "");
    EXPECT_EQ(agent->GetQueuedCommandCount(), 0);
    EXPECT_EQ(agent->GetConnectionState(), 2);
    EXPECT_EQ(agent->GetServiceState(), 2);
    EXPECT_EQ(agent->GetUpdateState(), 2);
    EXPECT_TRUE(agent->IsAgentReachable());
    EXPECT_EQ(agent->ApplyAgentSetting("anything"), 0);
    EXPECT_EQ(agent->GetSenderType(), VMRAgentBase::SenderTypeId());

    // The application info is global to the process, so the previous one is saved and put back
    // right after the call, before any check.
    auto previous = GetAppInfo();
    SetAppInfo(std::make_shared<FixedAppInfo>());
    // These start with values other than the expected ones, so the checks hold only if
    // GetVersionInfo writes all three.
    std::string version;
    uint32_t build = 0;
    int kind = 0;
    EXPECT_EQ(agent->GetVersionInfo(version, build, kind), 0);
    SetAppInfo(previous);
    EXPECT_EQ(version, "3.1.4");
    EXPECT_EQ(build, 1592u);
    EXPECT_EQ(kind, 1);
}

// A failed Initialize must report an error and keep no profile manager, yet leave the folder, the
// log file and the logger it made before the profiles were loaded.
TEST_F(LocalAgentTest, ProfilesThatCannotLoadLeaveTheAgentStoppedWithItsFolderAndLog)
{
    // The profile tables cannot be made on a connection that only reads.
    sqlite3* readOnly = nullptr;
    // Writes through the fixture's connection first, so that the read-only one opens a database
    // file that already exists and has content.
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE Placeholder (A);", nullptr, nullptr, nullptr), SQLITE_OK);
    ASSERT_EQ(DraveneCommon::SQLiteOpenDatabase(DatabaseFile().string(), SQLITE_OPEN_READONLY, &readOnly), SQLITE_OK);
    // A folder of its own, so the log file found there can only come from this agent.
    const fs::path appData = temp.Path() / "read-only";
    auto stuck = std::make_shared<VMRStandaloneAgent>(readOnly, kStandaloneAgentUID,
                                                      DVPlatform::FromHostPath(appData.string()));
    EXPECT_NE(stuck->Initialize(), 0);
    EXPECT_EQ(stuck->GetProfileManager(), nullptr);
    EXPECT_TRUE(fs::is_regular_file(appData / "com.orvane.standaloneagent" / "orvane.agent.log"));
    EXPECT_NE(stuck->GetLogger(), nullptr);
    // This agent was not made through Make, so TearDown does not know it. The test repeats the
    // same order by hand: terminate, release the manager, drop the agent, then close its
    // connection.
    stuck->Terminate();
    stuck->ReleaseProfileManager();
    stuck.reset();
    sqlite3_close_v2(readOnly);
}
