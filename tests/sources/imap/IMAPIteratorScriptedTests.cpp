// The iteration against a scripted server, for answers a real server does not give: a UID list
// shorter than the mailbox must not turn present messages into deletions.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "sources/imap/IMAPAssetFolder.h"
#include "sources/imap/IMAPAssetStore.h"
#include "tests/sources/imap/IMAPStoreTestSupport.h"
#include "tests/sources/imap/ScriptedIMAPServer.h"
#include "tests/support/LogCapture.h"

using namespace DraveneMIMEEngineCommon;
using namespace VelmoorTest;

namespace {

bool Contains(const std::string& line, const std::string& part)
{
    return line.find(part) != std::string::npos;
}

// INBOX holds three messages (UIDs 1 to 3) when selected; the untagged lines before the SEARCH
// line and its numbers come from the case.
ScriptedIMAPServer::Script ShortListScript(std::string beforeSearch, std::string searchAnswer)
{
    return [beforeSearch, searchAnswer](const std::string& line) -> std::string {
        if (Contains(line, " LOGIN "))
            return "$TAG OK LOGIN done\r\n";
        if (Contains(line, " LIST "))
            return "* LIST (\\HasNoChildren) \"/\" INBOX\r\n$TAG OK LIST done\r\n";
        if (Contains(line, " STATUS "))
            return "* STATUS \"INBOX\" (UIDNEXT 4 MESSAGES 3 UIDVALIDITY 9)\r\n$TAG OK STATUS done\r\n";
        if (Contains(line, " SELECT "))
            return "* 3 EXISTS\r\n* OK [UIDVALIDITY 9] ok\r\n* OK [UIDNEXT 4] ok\r\n$TAG OK [READ-WRITE] done\r\n";
        if (Contains(line, "UID SEARCH"))
            return beforeSearch + "* SEARCH" + searchAnswer + "\r\n$TAG OK SEARCH done\r\n";
        return "$TAG OK done\r\n";
    };
}

std::string Rows(sqlite3* db, const char* sql)
{
    std::string rows;
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        for (int column = 0; column < sqlite3_column_count(statement); ++column)
            rows += std::to_string(sqlite3_column_int64(statement, column)) + (column + 1 < sqlite3_column_count(statement) ? ":" : " ");
    }
    sqlite3_finalize(statement);
    return rows;
}

}  // namespace

TEST(IMAPIteratorScripted, DeletionsComeOnlyFromAUIDListThatCountsTheMailbox)
{
    struct Case {
        const char* what;
        std::string beforeSearch;
        std::string search;
        int result;
        std::string history;
        std::string status;
    };
    // Before the run the history holds UIDs 1 to 3 as handed over and the status row (5, 3): not
    // pure growth, so the run lists every UID.
    const std::vector<Case> cases = {
        {"complete", "", " 1 2 3", 0, "1:1 2:1 3:1 ", "4:3 "},
        {"one missing", "", " 1 2", 2, "1:1 2:1 3:1 ", "5:3 "},
        {"empty answer", "", "", 2, "1:1 2:1 3:1 ", "5:3 "},
        {"an expunge announced with the answer", "* 3 EXPUNGE\r\n", " 1 2", 0, "1:1 2:1 3:4 ", "4:3 "},
        {"more than stated", "", " 1 2 3 4", 2, "1:1 2:1 3:1 ", "5:3 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture quiet(700);
        auto logger = std::make_shared<LineLogger>();
        ScriptedIMAPServer server("* OK ready\r\n", ShortListScript(c.beforeSearch, c.search));
        auto store = std::make_shared<IMAPAssetStore>(LoopbackAccount(PortOfURL(server.Url()), "alice", "secret"),
                                                      u"Test IMAP Store", u"", 19);
        ASSERT_EQ(store->OpenStore({}, nullptr, nullptr, logger, false, false, nullptr, nullptr), 0) << logger->All();
        auto inbox = store->GetINBOXFolder();
        ASSERT_TRUE(inbox);
        sqlite3* db = store->GetDatabase();
        const std::string id = inbox->GetFolderId();
        for (const std::string sql :
             {"INSERT INTO `IMAPAssetStore.FolderStatus` VALUES('" + id + "', 5, 3)",
              "INSERT INTO `IMAPAssetStore.FolderAssetHistory` VALUES('" + id + "', 1, 1), ('" + id + "', 2, 1), ('" +
                  id + "', 3, 1)"})
            ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        auto iterator = inbox->GetAssetIterator(1, nullptr, nullptr, logger);
        EXPECT_EQ(iterator->Initialize(), c.result) << logger->All();
        EXPECT_EQ(Rows(db, "SELECT MESSAGEID, STATUS FROM `IMAPAssetStore.FolderAssetHistory` ORDER BY MESSAGEID"),
                  c.history);
        EXPECT_EQ(Rows(db, "SELECT NEXTMESSAGEUID, LASTCOUNT FROM `IMAPAssetStore.FolderStatus`"), c.status);
        store->CloseStore(nullptr, nullptr);
    }
}

TEST(IMAPIteratorScripted, NewMailAsksAboveTheLargestKnownUIDAndKeepsWhatWasHandedOver)
{
    // "UID 3:*" matches the last message even when its UID is below 3: the answer names UID 2,
    // which was handed over already and must stay so.
    LogCapture quiet(700);
    auto logger = std::make_shared<LineLogger>();
    ScriptedIMAPServer server("* OK ready\r\n", ShortListScript("", " 2 3"));
    auto store = std::make_shared<IMAPAssetStore>(LoopbackAccount(PortOfURL(server.Url()), "alice", "secret"),
                                                  u"Test IMAP Store", u"", 19);
    ASSERT_EQ(store->OpenStore({}, nullptr, nullptr, logger, false, false, nullptr, nullptr), 0) << logger->All();
    auto inbox = store->GetINBOXFolder();
    ASSERT_TRUE(inbox);
    sqlite3* db = store->GetDatabase();
    const std::string id = inbox->GetFolderId();
    for (const std::string sql : {"INSERT INTO `IMAPAssetStore.FolderStatus` VALUES('" + id + "', 3, 2)",
                                  "INSERT INTO `IMAPAssetStore.FolderAssetHistory` VALUES('" + id + "', 1, 1), ('" +
                                      id + "', 2, 1)"})
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(inbox->GetAssetIterator(1, nullptr, nullptr, logger)->Initialize(), 0);
    EXPECT_EQ(Rows(db, "SELECT MESSAGEID, STATUS FROM `IMAPAssetStore.FolderAssetHistory` ORDER BY MESSAGEID"),
              "1:1 2:1 3:0 ");
    bool searchedAbove = false;
    for (const auto& line : server.Lines())
        searchedAbove = searchedAbove || Contains(line, "UID SEARCH UID 3:*");
    EXPECT_TRUE(searchedAbove);
    store->CloseStore(nullptr, nullptr);
}
