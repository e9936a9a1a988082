// The iteration against a scripted server, for answers a real server does not give: a UID list
// shorter than the mailbox must not turn present messages into deletions, and hostile answers
// fail only their command or message, within a bounded memory.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <string_view>

#include "assets/Asset.h"
#include "core/text/StringConversions.h"
#include "sources/imap/IMAPAssetFolder.h"
#include "sources/imap/IMAPAssetStore.h"
#include "sources/imap/IMAPCommandBodies.h"
#include "tests/sources/imap/HostileIMAPAnswers.h"
#include "tests/sources/imap/IMAPStoreTestSupport.h"
#include "tests/sources/imap/IteratorWalk.h"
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

std::string Walk(IAssetIterator& iterator)
{
    return WalkRows(iterator);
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
        for (const std::string& sql :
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
    for (const std::string& sql : {"INSERT INTO `IMAPAssetStore.FolderStatus` VALUES('" + id + "', 3, 2)",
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

// A server that announces a literal of 4 GiB - 1 for one message (and sends it) and a LIST line
// of megabytes: the message is an error of its own, read past and never held; the mailboxes
// around the line are listed and the other messages arrive; a second pass does not fetch the
// refused message again.
TEST(IMAPIteratorScripted, AMessageTooLargeToHoldIsAnErrorOfItsOwnAndTheRestArrives)
{
    std::atomic<int> hugeLiterals {0};
    const std::string longLine(4 << 20, 'x');
    ScriptedIMAPServer::Script script = [&longLine](const std::string& line) -> std::string {
        if (Contains(line, " LOGIN "))
            return "$TAG OK LOGIN done\r\n";
        if (Contains(line, " LIST "))
            return "* LIST (\\HasNoChildren) \"/\" INBOX\r\n* LIST (\\HasNoChildren) \"/\" " + longLine +
                   "\r\n* LIST (\\HasNoChildren) \"/\" Archive\r\n$TAG OK LIST done\r\n";
        if (Contains(line, " STATUS "))
            return "* STATUS \"INBOX\" (UIDNEXT 4 MESSAGES 3 UIDVALIDITY 9)\r\n$TAG OK STATUS done\r\n";
        if (Contains(line, " SELECT ") || Contains(line, " EXAMINE "))
            return "* 3 EXISTS\r\n* OK [UIDVALIDITY 9] ok\r\n* OK [UIDNEXT 4] ok\r\n$TAG OK [READ-WRITE] done\r\n";
        if (Contains(line, "UID SEARCH"))
            return "* SEARCH 1 2 3\r\n$TAG OK SEARCH done\r\n";
        return "$TAG OK done\r\n";
    };
    ScriptedIMAPServer::Streamer streamer = [&hugeLiterals](const std::string& line, const std::string& tag,
                                                            const ScriptedIMAPServer::Send& send) {
        if (!Contains(line, "UID FETCH "))
            return false;
        for (uint32_t uid = 1; uid <= 3; ++uid) {
            if (!FetchAsksFor(line, uid))
                continue;
            const std::string n = std::to_string(uid);
            if (uid != 2) {
                const std::string message = AccountMessage(uid);
                if (!send("* " + n + " FETCH (UID " + n + " BODY[] {" + std::to_string(message.size()) + "}\r\n" +
                          message + ")\r\n"))
                    return true;
                continue;
            }
            ++hugeLiterals;
            const uint64_t size = 4294967295ull;
            if (!send("* 2 FETCH (UID 2 BODY[] {" + std::to_string(size) + "}\r\n"))
                return true;
            std::string chunk(1 << 20, 'y');
            for (size_t at = 998; at < chunk.size(); at += 1000)
                chunk.replace(at, 2, "\r\n");
            for (uint64_t sent = 0; sent < size;) {
                const size_t piece = static_cast<size_t>(std::min<uint64_t>(chunk.size(), size - sent));
                if (!send(std::string_view(chunk).substr(0, piece)))
                    return true;
                sent += piece;
            }
            if (!send(")\r\n"))
                return true;
        }
        send(tag + " OK FETCH done\r\n");
        return true;
    };
    LogCapture log(500);
    auto logger = std::make_shared<LineLogger>();
    ScriptedIMAPServer server("* OK ready\r\n", script, "IMAP4rev1 IDLE", streamer);
    auto store = std::make_shared<IMAPAssetStore>(LoopbackAccount(PortOfURL(server.Url()), "alice", "secret"),
                                                  u"Test IMAP Store", u"", 19);
    ASSERT_EQ(store->OpenStore({}, nullptr, nullptr, logger, false, false, nullptr, nullptr), 0) << logger->All();
    auto inbox = store->GetINBOXFolder();
    ASSERT_TRUE(inbox);
    EXPECT_TRUE(store->GetRootFolder(0)->GetSubFolderByName(u"Archive")) << "the mailbox after the long line";
    EXPECT_NE(log.Text().find("holds a line of more than 1048576 bytes; it is left out"), std::string::npos);

    // A backup pass, then a listing of every message of the same run.
    for (int mode : {1, 0}) {
        SCOPED_TRACE(mode);
        auto iterator = inbox->GetAssetIterator(mode, nullptr, nullptr, logger);
        ASSERT_EQ(iterator->Initialize(), 0) << logger->All();
        EXPECT_EQ(Walk(*iterator), "1=message 1/0 2=none/2 3=message 3/0 ");
    }
    EXPECT_EQ(hugeLiterals.load(), 1) << "the refused message is not fetched again";
    EXPECT_NE(log.Text().find("The message with UID [2] is not fetched: its 4294967295 bytes are more than a message "
                              "may have"),
              std::string::npos);
    store->CloseStore(nullptr, nullptr);
}

// Answers no server gives, each to one command: the command, or the one message, fails with its
// reason in the run's log, never holding more than the line cap of what the server sends; the
// other messages arrive, and a refused message is asked for once in the run.
TEST(IMAPIteratorScripted, HostileAnswersFailTheirCommandOrMessageNamedAndBounded)
{
    struct Case {
        const char* what;
        const char* capability;
        HostileAnswer hostile;
        int statusResult;  // of a status refresh
        int initialize;    // the iterator's Initialize
        std::string named;  // the line of the run's log that names the failure
        const char* seen;   // what a backup pass and a listing pass each give
        int asked;          // hostile answers sent: one per refused message
    };
    const std::vector<Case> cases = {
        {"bytes after a literal", "IMAP4rev1 IDLE",
         {"UID FETCH", "* 2 FETCH (UID 2 BODY[] {1}\r\nx", 'A', 8 << 20, ")\r\n"}, 0, 0,
         "[Error] The message with UID 2 of mailbox 'INBOX' is not fetched: its closing does not come within "
         "1048576 bytes after its 1 bytes.",
         "1=message 1/0 2=none/2 3=message 3/0 ", 1},
        {"a literal larger than a message may be, then a hang-up", "IMAP4rev1 IDLE",
         {"UID FETCH", "* 2 FETCH (UID 2 BODY[] {4294967295}\r\n", 'y', 4 << 20, ScriptedIMAPServer::kClose}, 0, 0,
         "[Error] The message with UID 2 of mailbox 'INBOX' is not fetched: its 4294967295 bytes are more than a "
         "message may have.",
         "1=message 1/0 2=none/2 3=message 3/0 ", 1},
        // Without IMAP4rev1 the status comes from EXAMINE; it is asked for at the opening too.
        {"a long EXAMINE line", "IDLE", {" EXAMINE ", "* 3 EXISTS\r\n* OK [ALERT] ", 'A', 2 << 20, "\r\n"}, 2, 0,
         "[Error] The server's answer to EXAMINE holds a line of more than 1048576 bytes; the command failed (server 127.0.0.1).",
         nullptr, 2},
        {"a long STATUS line", "IMAP4rev1 IDLE",
         {" STATUS ", "* STATUS \"INBOX\" (MESSAGES 1 ", 'A', 2 << 20, ")\r\n"}, 2, 0,
         "[Error] The server's answer to STATUS holds a line of more than 1048576 bytes; the command failed (server 127.0.0.1).",
         nullptr, 2},
        {"a long SEARCH line", "IMAP4rev1 IDLE",
         {"UID SEARCH", "* SEARCH 1 2 3 ", 'A', kMaxIMAPSearchLineBytes + 1, "\r\n"}, 0, 2,
         "[Error] The server's answer to UID SEARCH holds a line of more than 16777216 bytes; the command failed (server 127.0.0.1).",
         nullptr, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::atomic<int> asked {0};
        LogCapture quiet(700);
        auto logger = std::make_shared<LineLogger>();
        ScriptedIMAPServer server("* OK ready\r\n", ThreeMessageAccount, c.capability,
                                  HostileStreamer(c.hostile, asked));
        auto store = std::make_shared<IMAPAssetStore>(LoopbackAccount(PortOfURL(server.Url()), "alice", "secret"),
                                                      u"Test IMAP Store", u"", 19);
        ASSERT_EQ(store->OpenStore({}, nullptr, nullptr, logger, false, false, nullptr, nullptr), 0) << logger->All();
        auto inbox = store->GetINBOXFolder();
        ASSERT_TRUE(inbox);
        EXPECT_EQ(inbox->UpdateFolderStatus(nullptr, logger), c.statusResult) << logger->All();
        for (int mode : {1, 0}) {
            SCOPED_TRACE(mode);
            auto iterator = inbox->GetAssetIterator(mode, nullptr, nullptr, logger);
            const int initialized = iterator->Initialize();
            EXPECT_EQ(initialized, c.initialize) << logger->All();
            if (initialized != 0 || c.seen == nullptr)
                break;
            EXPECT_EQ(Walk(*iterator), c.seen);
        }
        EXPECT_TRUE(logger->Has(c.named)) << logger->All();
        EXPECT_EQ(asked.load(), c.asked);
        // The connection that read the answer is given up; the next command gets a new one.
        EXPECT_EQ(store->RunCommand(NoopCommandBody(), "", nullptr, logger), 0) << logger->All();
        store->CloseStore(nullptr, nullptr);
    }
}

// Answers of many short lines, each within its cap, that together pass what the answer may hold:
// the command fails with a line that names it and the server, and no collector ever held more
// than the answer's bound (by the collectors' own figure).
TEST(IMAPIteratorScripted, ManyShortLinesAreBoundedByTheWholeAnswer)
{
    struct Case {
        const char* what;
        const char* capability;
        HostileAnswer hostile;
        int open;          // OpenStore
        int statusResult;  // of a status refresh, when the store opened
        int initialize;    // the iterator's Initialize, when the store opened
        std::string named;
        size_t bound;      // what the collectors may have held
    };
    const auto many = [](uint64_t bound) { return bound + (bound >> 2); };
    const std::string server = " (server 127.0.0.1).";
    const std::vector<Case> cases = {
        {"CAPABILITY", "IMAP4rev1 IDLE",
         {"CAPABILITY", "* CAPABILITY IMAP4rev1\r\n", 'A', many(kMaxIMAPAnswerBytes), "", "* OK [ALERT] a short line\r\n"},
         2, 0, 0,
         "[Error] The server's answer to CAPABILITY holds more than 4194304 bytes of lines; the command failed" + server,
         kMaxIMAPAnswerBytes},
        {"LIST", "IMAP4rev1 IDLE",
         {" LIST ", "* LIST (\\HasNoChildren) \"/\" INBOX\r\n", 'A', many(kMaxIMAPListAnswerBytes), "",
          "* LIST (\\HasNoChildren) \"/\" \"A mailbox of the hostile server\"\r\n"},
         2, 0, 0,
         "[Error] The server's answer to LIST holds more than 33554432 bytes of lines; the command failed" + server,
         kMaxIMAPListAnswerBytes},
        // Without IMAP4rev1 the status comes from EXAMINE; it is asked for at the opening too.
        {"EXAMINE", "IDLE",
         {" EXAMINE ", "* 3 EXISTS\r\n", 'A', many(kMaxIMAPAnswerBytes), "", "* OK [ALERT] a short line\r\n"}, 0, 2, 0,
         "[Error] The server's answer to EXAMINE holds more than 4194304 bytes of lines; the command failed" + server,
         kMaxIMAPAnswerBytes},
        {"STATUS", "IMAP4rev1 IDLE",
         {" STATUS ", "", 'A', many(kMaxIMAPAnswerBytes), "", "* STATUS \"INBOX\" (MESSAGES 3)\r\n"}, 0, 2, 0,
         "[Error] The server's answer to STATUS holds more than 4194304 bytes of lines; the command failed" + server,
         kMaxIMAPAnswerBytes},
        // The UIDs are kept as numbers: a line of short ones passes their count, not its cap.
        {"UID SEARCH", "IMAP4rev1 IDLE",
         {"UID SEARCH", "* SEARCH", 'A', 2 * kMaxIMAPSearchUIDs + 64, "\r\n", " 1"}, 0, 0, 2,
         "[Error] The server's answer to UID SEARCH holds more than 4194304 UIDs; the command failed" + server,
         (kMaxIMAPSearchUIDs + 1) * sizeof(uint32_t)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::atomic<int> asked {0};
        LogCapture quiet(700);
        auto logger = std::make_shared<LineLogger>();
        // The connect phase asks CAPABILITY first, and its reading bounds that answer itself: the
        // store's own question after the login is the one flooded.
        int capabilities = 0;
        const auto hostile = [&capabilities, streamer = HostileStreamer(c.hostile, asked)](
                                 const std::string& line, const std::string& tag, const ScriptedIMAPServer::Send& send) {
            if (Contains(line, "CAPABILITY") && ++capabilities == 1)
                return false;
            return streamer(line, tag, send);
        };
        ScriptedIMAPServer imap("* OK ready\r\n", ThreeMessageAccount, c.capability, hostile);
        auto store = std::make_shared<IMAPAssetStore>(LoopbackAccount(PortOfURL(imap.Url()), "alice", "secret"),
                                                      u"Test IMAP Store", u"", 19);
        ResetIMAPCollectedPeakBytes();
        const int opened = store->OpenStore({}, nullptr, nullptr, logger, false, false, nullptr, nullptr);
        EXPECT_EQ(opened, c.open) << logger->All();
        if (opened == 0) {
            auto inbox = store->GetINBOXFolder();
            ASSERT_TRUE(inbox);
            EXPECT_EQ(inbox->UpdateFolderStatus(nullptr, logger), c.statusResult) << logger->All();
            EXPECT_EQ(inbox->GetAssetIterator(1, nullptr, nullptr, logger)->Initialize(), c.initialize)
                << logger->All();
        }
        EXPECT_TRUE(logger->Has(c.named)) << logger->All();
        EXPECT_GT(IMAPCollectedPeakBytes(), size_t(0));
        EXPECT_LE(IMAPCollectedPeakBytes(), c.bound);
        store->CloseStore(nullptr, nullptr);
    }
}

// A server that answers a byte at a time, slower than the store's floor: the command ends once
// the floor's window has passed, with a line naming the command and the server, and is not
// asked again.
TEST(IMAPIteratorScripted, AnAnswerSlowerThanTheFloorEndsItsCommandNamed)
{
    LogCapture quiet(700);
    std::atomic<int> statuses {0};
    const auto trickle = [&statuses](const std::string& line, const std::string& tag,
                                     const ScriptedIMAPServer::Send& send) {
        if (!Contains(line, " STATUS "))
            return false;
        ++statuses;
        // Bounded, so that a client that waits for ever still ends the test.
        const std::string answer = "* STATUS \"INBOX\" (UIDNEXT 4 MESSAGES 3 UIDVALIDITY 9)\r\n";
        for (const char c : answer) {
            if (!send(std::string_view(&c, 1)))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        send(tag + " OK done\r\n");
        return true;
    };
    ScriptedIMAPServer server("* OK ready\r\n", ThreeMessageAccount, "IMAP4rev1 IDLE", trickle);
    auto logger = std::make_shared<LineLogger>();
    auto store = std::make_shared<IMAPAssetStore>(LoopbackAccount(PortOfURL(server.Url()), "alice", "secret"),
                                                  u"Test IMAP Store", u"", 19);
    store->SetSlowAnswerFloor(100, 1);
    EXPECT_EQ(store->OpenStore({}, nullptr, nullptr, logger, false, false, nullptr, nullptr), 4) << logger->All();
    EXPECT_TRUE(logger->Has("[Error] The server's answer to STATUS came slower than 100 bytes a second for 1 "
                            "seconds (server 127.0.0.1)."))
        << logger->All();
    EXPECT_EQ(statuses.load(), 1);
    store->CloseStore(nullptr, nullptr);
}

// What a FETCH answer may cost: a large message is held once, in the place of its announced
// size (by the readers' own figure), and answers for UIDs never asked for are passed over
// unheld, until they pass what the command asked for: then the command ends with a line naming
// it and the server, the other messages arrive, and each pass asks once.
TEST(IMAPIteratorScripted, AFetchAnswerHoldsAMessageOnceAndEndsWhenItHoldsWhatWasNotAsked)
{
    constexpr uint64_t kLarge = 8 << 20;
    const struct {
        const char* what;
        HostileAnswer hostile;
        const char* seen;
        const char* named;  // nullptr: no line of the command's failure
        size_t held;        // what the readers may have held at most
    } cases[] = {
        {"a large message", {"UID FETCH", "* 2 FETCH (UID 2 BODY[] {" + std::to_string(kLarge) + "}\r\n", 'm', kLarge, ")\r\n"},
         "1=message 1/0 2=/0 3=message 3/0 ", nullptr, kLarge + kMaxFetchLineBytes},
        {"answers for UIDs never asked for",
         {"UID FETCH", "", 'A', 8 << 20, "", "* 9 FETCH (UID 900 BODY[] {5}\r\nhello)\r\n"},
         "1=message 1/0 2=none/2 3=message 3/0 ",
         "[Error] The server's answer to UID FETCH holds more than 1027 lines for the 3 messages asked for; the "
         "command failed (server 127.0.0.1).",
         kMaxFetchLineBytes},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::atomic<int> asked {0};
        LogCapture quiet(700);
        auto logger = std::make_shared<LineLogger>();
        ScriptedIMAPServer server("* OK ready\r\n", ThreeMessageAccount, "IMAP4rev1 IDLE",
                                  HostileStreamer(c.hostile, asked));
        auto store = std::make_shared<IMAPAssetStore>(LoopbackAccount(PortOfURL(server.Url()), "alice", "secret"),
                                                      u"Test IMAP Store", u"", 19);
        ASSERT_EQ(store->OpenStore({}, nullptr, nullptr, logger, false, false, nullptr, nullptr), 0) << logger->All();
        auto inbox = store->GetINBOXFolder();
        ASSERT_TRUE(inbox);
        ResetIMAPFetchReaderPeakBytes();
        for (int mode : {1, 0}) {
            SCOPED_TRACE(mode);
            auto iterator = inbox->GetAssetIterator(mode, nullptr, nullptr, logger);
            ASSERT_EQ(iterator->Initialize(), 0) << logger->All();
            EXPECT_EQ(Walk(*iterator), c.seen);
        }
        if (c.named)
            EXPECT_TRUE(logger->Has(c.named)) << logger->All();
        EXPECT_EQ(asked.load(), 2) << "once a pass";
        EXPECT_LE(IMAPFetchReaderPeakBytes(), c.held);
        store->CloseStore(nullptr, nullptr);
    }
}
