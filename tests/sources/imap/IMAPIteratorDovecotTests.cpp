// The incremental iteration of IMAP mailboxes against a private Dovecot: the history rows after a
// first run, a run with nothing new, new mail, an expunge with new mail and an emptied mailbox;
// the sparse pending list; cancellation; a failed history write; storecat's pass.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <map>

#include "assets/AssetQueryResults.h"
#include "assets/FailedItemIterator.h"
#include "assets/mime/EMLEmailAsset.h"
#include "core/log/GlobalLog.h"
#include "core/text/StringConversions.h"
#include "sources/imap/IMAPAssetFolder.h"
#include "sources/imap/IMAPAssetFolderIterator.h"
#include "sources/imap/IMAPAssetStore.h"
#include "streams/transfer/TransferSettings.h"
#include "tests/sources/imap/IMAPFullRun.h"
#include "tests/sources/imap/IMAPStoreTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/DovecotServer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MbsyncPeer.h"
#include "tests/support/TempDir.h"

using namespace DraveneMIMEEngineCommon;
using namespace VelmoorTest;

namespace {

// The subject is what Walk prints for a new message, so distinct subjects tie each UID to the
// message that was stored.
std::string IterMessage(const std::string& subject)
{
    return "From: a@example.com\r\nTo: b@example.com\r\nSubject: " + subject + "\r\nMessage-ID: <" + subject +
           "@example.com>\r\n\r\nBody of " + subject + "\r\n";
}

// What the consumer is handed, one line per item: "new <uid> <subject>", "deleted <uid>" or
// "none <uid> <status>".
struct Pass {
    // -1 marks an Initialize that has not run; the tests see 0 for success, 1 for cancelled and 2
    // for a failed write.
    int initialized = -1;
    std::vector<std::string> items;
};

// Drives an iterator as a backup run does: Initialize once, then Dereference and Increment while
// it is valid.
Pass Walk(const std::shared_ptr<IAssetIterator>& iterator)
{
    Pass pass;
    pass.initialized = iterator->Initialize();
    // A failed Initialize ends the pass with no items, so callers check initialized to tell this
    // from a run that found nothing.
    if (pass.initialized != 0)
        return pass;
    for (; iterator->IsValid(); iterator->Increment()) {
        auto result = iterator->Dereference();
        const std::string id = result->GetAssetId();
        // Keeps what follows the first dot: "7.12" gives "12". Without a dot, npos + 1 wraps to 0
        // and the whole id is kept.
        const std::string uid = id.substr(id.find('.') + 1);
        // Deletions are sorted out first, because they are reported by UID alone and need neither
        // an asset nor a status.
        if (result->GetResultKind() == AssetQueryResultDeleted) {
            pass.items.push_back("deleted " + uid);
            continue;
        }
        auto email = std::dynamic_pointer_cast<IEmailAsset>(result->GetAsset());
        // "none" covers a missing e-mail as well as a non-zero status, and the printed status
        // tells the two apart: "none 2 0" is a message that was not there.
        if (email && result->GetStatusCode() == 0)
            pass.items.push_back("new " + uid + " " + DraveneStringUtilities::WideToUTF8(email->GetSubject()));
        else
            pass.items.push_back("none " + uid + " " + std::to_string(result->GetStatusCode()));
    }
    return pass;
}

// The history rows of a folder as "uid:status" and its status row as "next/count".
std::vector<std::string> HistoryRows(sqlite3* db, const std::string& folderId)
{
    // In the tests below, status 1 is a message handed over, 0 one still to be handed over and 4
    // an expunge not yet handed over. A message whose deletion was handed over has no row.
    std::vector<std::string> rows;
    sqlite3_stmt* statement = nullptr;
    // The backticks are required, since the table name contains a dot that SQLite would otherwise
    // read as schema and table. Ordering by the number makes the rows comparable with a literal
    // list.
    sqlite3_prepare_v2(db,
                       "SELECT MESSAGEID, STATUS FROM `IMAPAssetStore.FolderAssetHistory` WHERE FOLDERUID=?1 "
                       "ORDER BY MESSAGEID",
                       -1, &statement, nullptr);
    sqlite3_bind_text(statement, 1, folderId.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(statement) == SQLITE_ROW)
        rows.push_back(std::to_string(sqlite3_column_int64(statement, 0)) + ":" +
                       std::to_string(sqlite3_column_int64(statement, 1)));
    sqlite3_finalize(statement);
    return rows;
}

// Gives "none" if the folder has no row yet. "4/3" means that the next UID is 4 and that 3
// messages were present at the last recorded run.
std::string StatusRow(sqlite3* db, const std::string& folderId)
{
    std::string row = "none";
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT NEXTMESSAGEUID, LASTCOUNT FROM `IMAPAssetStore.FolderStatus` WHERE FOLDERUID=?1", -1,
                       &statement, nullptr);
    sqlite3_bind_text(statement, 1, folderId.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(statement) == SQLITE_ROW)
        row = std::to_string(sqlite3_column_int64(statement, 0)) + "/" +
              std::to_string(sqlite3_column_int64(statement, 1));
    sqlite3_finalize(statement);
    return row;
}

using Lines = std::vector<std::string>;

// Messages that a pull may change on the way: CRLF and LF line ends, 8-bit text, no final line
// end, a "From " line in the body, and one large enough to span several network reads.
std::vector<std::string> PeerCorpus()
{
    std::vector<std::string> messages;
    for (int i = 0; i < 12; ++i)
        messages.push_back(IterMessage("plain " + std::to_string(i)));
    messages.push_back("From: a@example.com\nSubject: only LF\n\nline one\nline two\n");
    // The literal is split after \x9f because a hex escape takes every hex digit that follows, and
    // the "e" would become part of it.
    messages.push_back("From: a@example.com\r\nSubject: =?UTF-8?Q?8bit?=\r\nContent-Type: text/plain; charset=utf-8\r\n"
                       "Content-Transfer-Encoding: 8bit\r\n\r\nGr\xc3\xbc\xc3\x9f" "e aus K\xc3\xb6ln\r\n");
    messages.push_back("From: a@example.com\r\nSubject: no final line end\r\n\r\nlast line");
    messages.push_back("From: a@example.com\r\nSubject: from line\r\n\r\nFrom the start of a line\r\n>From quoted\r\n");
    std::string large = "From: a@example.com\r\nSubject: large\r\nContent-Type: text/plain\r\n\r\n";
    // Numbering the lines makes each one different, so a lost, repeated or swapped network read
    // changes the hash.
    for (int line = 0; large.size() < 400000; ++line)
        large += "line " + std::to_string(line) + " of a message larger than one read of the connection\r\n";
    messages.push_back(large);
    return messages;
}

// One backup run over every folder of the store: the hashes of what is handed over, by folder.
MessageHashes HandedOverHashes(const std::shared_ptr<IMAPAssetStore>& store,
                               const std::shared_ptr<DraveneCommon::ILogger>& logger, std::vector<std::string>* faults)
{
    MessageHashes hashes;
    RunEveryFolder(
        store, logger,
        [&hashes](const std::string& name, const std::vector<uint8_t>& bytes) {
            // A folder's entry comes into being with its first message, so a folder that handed
            // over nothing is absent from the map rather than empty.
            hashes[name].push_back(
                LFMessageHash(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
        },
        faults);
    // Both sides meet their messages in an order of their own, so the lists are sorted before
    // comparison. They stay vectors, so a message handed over twice still shows as a difference.
    for (auto& [name, list] : hashes)
        std::sort(list.begin(), list.end());
    return hashes;
}

DovecotServer::Options IteratorServerOptions()
{
    DovecotServer::Options options;
    // Each test has an account to itself, because the server outlives the single test and the
    // expected UIDs count from an untouched mailbox.
    for (const char* user : {"runs", "sparse", "cancel", "failing", "catalog", "modes", "marks", "batches", "vanish", "peer", "stopped", "failedcopy"})
        options.users.push_back({user, "secret", ""});
    return options;
}

// One server serves the suite and each test opens its own store on it. The logger belongs to the
// test's own fixture object, so the messages printed on a failure come from that test alone.
class IMAPIteratorDovecot : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        server_ = new DovecotServer(IteratorServerOptions());
        if (server_->Started())
            DVTransfer::SetExtraCABundle(server_->CAFile().string());
    }
    static void TearDownTestSuite()
    {
        DVTransfer::SetExtraCABundle("");
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(server_->Started()) << ReadFile(server_->LogPath()); }

    std::shared_ptr<IMAPAssetStore> Open(const std::string& user)
    {
        auto store = std::make_shared<IMAPAssetStore>(LoopbackAccount(server_->ImapPort(), user, "secret"),
                                                      u"Test IMAP Store", u"", 19);
        // EXPECT is used because GoogleTest's ASSERT macros return without a value and do not
        // compile in a function that returns a pointer. A failed open therefore still gives the
        // store back.
        EXPECT_EQ(store->OpenStore({}, nullptr, nullptr, logger_, false, false, nullptr, nullptr), 0)
            << logger_->All() << ReadFile(server_->LogPath());
        return store;
    }
    std::shared_ptr<IMAPAssetFolder> Inbox(const std::shared_ptr<IMAPAssetStore>& store)
    {
        auto inbox = store->GetINBOXFolder();
        // Callers repeat this check with ASSERT_TRUE, since only the test body can stop the test
        // before the pointer is used.
        EXPECT_TRUE(inbox);
        return inbox;
    }
    // A backup run: the folder's status as discovery refreshes it, then one pass.
    Pass Run(const std::shared_ptr<IMAPAssetFolder>& folder, int mode = 1, CancelPtr cancel = nullptr)
    {
        // The status must be refreshed before the pass: the iterator judges by it whether anything
        // changed, and without the refresh new mail or an expunge could go unnoticed.
        EXPECT_EQ(folder->UpdateFolderStatus(nullptr, logger_), 0);
        return Walk(folder->GetAssetIterator(mode, nullptr, std::move(cancel), logger_));
    }
    std::string Doveadm(const std::vector<std::string>& arguments)
    {
        std::string output;
        server_->Doveadm(arguments, &output);
        return output;
    }

    static DovecotServer* server_;
    std::shared_ptr<LineLogger> logger_ = std::make_shared<LineLogger>();
};

DovecotServer* IMAPIteratorDovecot::server_ = nullptr;

TEST_F(IMAPIteratorDovecot, RunsRecordNewMailExpungesAndAnEmptiedMailboxInTheHistory)
{
    for (const char* subject : {"one", "two", "three"})
        server_->AddMessage("runs", IterMessage(subject));
    auto store = Open("runs");
    auto inbox = Inbox(store);
    ASSERT_TRUE(inbox);
    // The raw handle belongs to the store, so it is usable only while the store is open, and the
    // test must not close it.
    sqlite3* db = store->GetDatabase();
    const std::string id = inbox->GetFolderId();

    // The steps build on each other: every row states the change made, what the pass hands over
    // and the tables afterwards, starting from the state the previous step left. They cannot be
    // reordered or run singly.
    struct Step {
        std::string what;
        std::function<void()> change;
        Lines items;
        Lines rows;
        std::string status;
    };
    // In the fourth step one message goes and one comes, so the count stays 5 and only the next
    // UID moves, from 6 to 7. In the last step the next UID stays 7 and only the count falls, to
    // 0. Change detection has to look at both numbers.
    const std::vector<Step> steps = {
        {"first run", [] {}, {"new 1 one", "new 2 two", "new 3 three"}, {"1:1", "2:1", "3:1"}, "4/3"},
        {"nothing changed", [] {}, {}, {"1:1", "2:1", "3:1"}, "4/3"},
        {"two new",
         [&] {
             server_->AddMessage("runs", IterMessage("four"));
             server_->AddMessage("runs", IterMessage("five"));
         },
         {"new 4 four", "new 5 five"},
         {"1:1", "2:1", "3:1", "4:1", "5:1"},
         "6/5"},
        {"one expunged and one added",
         [&] {
             Doveadm({"expunge", "-u", "runs", "mailbox", "INBOX", "uid", "2"});
             server_->AddMessage("runs", IterMessage("six"));
         },
         {"deleted 2", "new 6 six"},
         {"1:1", "3:1", "4:1", "5:1", "6:1"},
         "7/5"},
        {"emptied",
         [&] { Doveadm({"expunge", "-u", "runs", "mailbox", "INBOX", "all"}); },
         {"deleted 1", "deleted 3", "deleted 4", "deleted 5", "deleted 6"},
         {},
         "7/0"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        const Pass pass = Run(inbox);
        EXPECT_EQ(pass.initialized, 0) << logger_->All();
        EXPECT_EQ(pass.items, step.items);
        EXPECT_EQ(HistoryRows(db, id), step.rows);
        EXPECT_EQ(StatusRow(db, id), step.status);
    }
}

TEST_F(IMAPIteratorDovecot, NothingChangedSendsNoCommandAndFullModeHandsOverEveryPresentMessage)
{
    for (const char* subject : {"a", "b"})
        server_->AddMessage("modes", IterMessage(subject));
    auto store = Open("modes");
    auto inbox = Inbox(store);
    ASSERT_TRUE(inbox);
    EXPECT_EQ(Run(inbox).items, (Lines{"new 1 a", "new 2 b"}));
    // Refreshed before capturing starts, so the log below holds only what the iterator itself
    // sends.
    EXPECT_EQ(inbox->UpdateFolderStatus(nullptr, logger_), 0);
    {
        LogCapture capture(DraveneCommon::LogVerbose);
        auto iterator = inbox->GetAssetIterator(1, nullptr, nullptr, logger_);
        // 77 is a marker: before Initialize the call must answer 2 and leave the variable alone,
        // and only afterwards does it write the real count, 0.
        uint64_t count = 77;
        EXPECT_EQ(iterator->GetTotalCount(&count), 2);
        EXPECT_EQ(count, 77u);
        EXPECT_EQ(Walk(iterator).items, Lines{});
        // "IMAP A" would appear in the log with any tagged command, so its absence shows that an
        // unchanged folder was settled from the tables alone.
        EXPECT_EQ(capture.Text().find("IMAP A"), std::string::npos) << capture.Text();
        EXPECT_EQ(iterator->GetTotalCount(&count), 0);
        EXPECT_EQ(count, 0u);
        // Initialize may be called again on an iterator that has already run, and still reports
        // success.
        EXPECT_EQ(iterator->Initialize(), 0);
    }
    // Mode 0 ignores the history: both messages are already recorded as handed over and come
    // again.
    auto full = inbox->GetAssetIterator(0, nullptr, nullptr, logger_);
    EXPECT_EQ(Walk(full).items, (Lines{"new 1 a", "new 2 b"}));
    // Full mode records nothing; an unknown mode has no rows but keeps the tables up to date.
    EXPECT_EQ(HistoryRows(store->GetDatabase(), inbox->GetFolderId()), (Lines{"1:1", "2:1"}));
    EXPECT_EQ(Run(inbox, 7).items, Lines{});
    // Dereferencing past the end gives a result object with status 2 rather than a null pointer.
    auto result = full->Dereference();
    EXPECT_EQ(result->GetStatusCode(), 2);
    EXPECT_EQ(result->GetAssetId(), "");
}

TEST_F(IMAPIteratorDovecot, ASparsePendingListAsksForExactlyTheListedUIDs)
{
    // Raises the mailbox's next UID so that the first message gets UID 100 instead of 1, which
    // opens a gap in the numbering.
    Doveadm({"mailbox", "update", "-u", "sparse", "--min-next-uid", "100", "INBOX"});
    server_->AddMessage("sparse", IterMessage("old"));
    auto store = Open("sparse");
    auto inbox = Inbox(store);
    ASSERT_TRUE(inbox);
    // A run that ended before the message was handed over leaves it pending.
    EXPECT_EQ(inbox->GetAssetIterator(1, nullptr, nullptr, logger_)->Initialize(), 0);
    EXPECT_EQ(HistoryRows(store->GetDatabase(), inbox->GetFolderId()), Lines{"100:0"});

    // Leaves a wide gap: the ten new messages get the UIDs 50001 to 50010, while 100 is still
    // pending from before.
    Doveadm({"mailbox", "update", "-u", "sparse", "--min-next-uid", "50001", "INBOX"});
    Lines expected{"new 100 old"};
    for (int i = 1; i <= 10; ++i) {
        server_->AddMessage("sparse", IterMessage("new" + std::to_string(i)));
        expected.push_back("new " + std::to_string(50000 + i) + " new" + std::to_string(i));
    }
    LogCapture capture(DraveneCommon::LogVerbose);
    const Pass pass = Run(inbox);
    const std::string trace = capture.Text();
    EXPECT_EQ(pass.items, expected);
    // The pending UIDs are packed into runs, so 100 stands alone and the ten neighbours become
    // 50001:50010. A single range 100:50010 would name 49911 UIDs for 11 messages.
    EXPECT_NE(trace.find("UID FETCH 100,50001:50010 (INTERNALDATE BODY.PEEK[])"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("UID FETCH 100:"), std::string::npos) << trace;
    EXPECT_EQ(HistoryRows(store->GetDatabase(), inbox->GetFolderId()).size(), 11u);
}

TEST_F(IMAPIteratorDovecot, ACancelledInitializeLeavesTheTablesAsTheyWere)
{
    for (const char* subject : {"x", "y"})
        server_->AddMessage("cancel", IterMessage(subject));
    auto store = Open("cancel");
    auto inbox = Inbox(store);
    ASSERT_TRUE(inbox);
    auto cancel = std::make_shared<CancelSwitch>();
    EXPECT_EQ(inbox->UpdateFolderStatus(nullptr, logger_), 0);
    // The switch is thrown between creating the iterator and Initialize, so Initialize itself has
    // to notice it, and it answers 1.
    auto iterator = inbox->GetAssetIterator(1, nullptr, cancel, logger_);
    cancel->Cancel();
    EXPECT_EQ(iterator->Initialize(), 1);
    EXPECT_FALSE(iterator->IsValid());
    EXPECT_EQ(HistoryRows(store->GetDatabase(), inbox->GetFolderId()), Lines{});
    // Refreshing the folder's status did not write this row either. Had the cancelled run left
    // "3/2" behind, the next run could take the folder for unchanged and pass over both messages.
    EXPECT_EQ(StatusRow(store->GetDatabase(), inbox->GetFolderId()), "none");
    // The next run starts over and finds both.
    EXPECT_EQ(Run(inbox).items, (Lines{"new 1 x", "new 2 y"}));
}

TEST_F(IMAPIteratorDovecot, AFailedHistoryWriteGivesTwoAndLeavesFolderStatusUnchanged)
{
    server_->AddMessage("failing", IterMessage("first"));
    auto store = Open("failing");
    auto inbox = Inbox(store);
    ASSERT_TRUE(inbox);
    EXPECT_EQ(Run(inbox).items, Lines{"new 1 first"});
    // The trigger is a TEMP one, which SQLite keeps for a single connection, so it has to be
    // created through the handle the store itself writes with.
    sqlite3* db = store->GetDatabase();
    const std::string id = inbox->GetFolderId();
    // Every write of a history row fails, as on a full disk or a read-only database.
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TEMP TRIGGER refuse BEFORE INSERT ON `IMAPAssetStore.FolderAssetHistory` "
                           "BEGIN SELECT RAISE(ABORT, 'disk full'); END;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    server_->AddMessage("failing", IterMessage("second"));
    const Pass failed = Run(inbox);
    EXPECT_EQ(failed.initialized, 2);
    // The row must stay at "2/1". Had it moved to "3/2" without a history row for UID 2, the next
    // run would see nothing new and the message would never be offered.
    EXPECT_EQ(StatusRow(db, id), "2/1");
    EXPECT_EQ(HistoryRows(db, id), Lines{"1:1"});
    ASSERT_EQ(sqlite3_exec(db, "DROP TRIGGER refuse", nullptr, nullptr, nullptr), SQLITE_OK);
    // With the trigger gone, the message that could not be recorded is found as new, and the first
    // one is not repeated.
    EXPECT_EQ(Run(inbox).items, Lines{"new 2 second"});
}

TEST_F(IMAPIteratorDovecot, MarkingAFolderRecordsEverythingAsHandedOverAndAResetForgetsIt)
{
    for (const char* subject : {"m1", "m2"})
        server_->AddMessage("marks", IterMessage(subject));
    auto store = Open("marks");
    auto inbox = Inbox(store);
    ASSERT_TRUE(inbox);
    // With 0 as the last argument both messages are recorded as handed over without any being
    // fetched, so the run after it is empty.
    EXPECT_EQ(inbox->UpdateNewAssetStatus("", nullptr, logger_, 0), 0);
    EXPECT_EQ(HistoryRows(store->GetDatabase(), inbox->GetFolderId()), (Lines{"1:1", "2:1"}));
    EXPECT_EQ(Run(inbox).items, Lines{});
    // With 1 the folder's history rows are removed.
    EXPECT_EQ(inbox->UpdateNewAssetStatus("", nullptr, logger_, 1), 0);
    EXPECT_EQ(HistoryRows(store->GetDatabase(), inbox->GetFolderId()), Lines{});
}

TEST_F(IMAPIteratorDovecot, BatchesOfListedUIDsFollowTheConsumerWhenTheHeldMessagesAreFull)
{
    constexpr int kMessages = 1100;
    Lines expected;
    for (int i = 1; i <= kMessages; ++i) {
        // UIDs start at 1 in this account, so UID and subject number agree: UID 502 is "m502".
        server_->AddMessage("batches", IterMessage("m" + std::to_string(i)));
        expected.push_back("new " + std::to_string(i) + " m" + std::to_string(i));
    }
    auto store = Open("batches");
    auto inbox = Inbox(store);
    ASSERT_TRUE(inbox);
    // The held-bytes limit is set through the concrete class, hence the cast.
    auto iterator = std::dynamic_pointer_cast<IMAPAssetFolderIterator>(inbox->GetAssetIterator(1, nullptr, nullptr, logger_));
    ASSERT_TRUE(iterator);
    // Any held message fills the bound: no batch starts before the consumer has taken them all.
    iterator->SetHeldBytesLimit(1);
    LogCapture capture(DraveneCommon::LogVerbose);
    EXPECT_EQ(Walk(iterator).items, expected);
    const std::string trace = capture.Text();
    // 1100 UIDs split into 501, 501 and 98. The space after each set keeps "1:501 " from matching
    // a longer number such as 1:5010.
    for (const char* set : {"UID FETCH 1:501 ", "UID FETCH 502:1002 ", "UID FETCH 1003:1100 "})
        EXPECT_NE(trace.find(set), std::string::npos) << set;
    size_t fetches = 0;
    // Searching on from one character past each hit counts every occurrence. Exactly three rules
    // out both repeated requests and smaller batches that the search for the sets would miss.
    for (size_t at = trace.find("UID FETCH"); at != std::string::npos; at = trace.find("UID FETCH", at + 1))
        ++fetches;
    EXPECT_EQ(fetches, 3u);
}

TEST_F(IMAPIteratorDovecot, AMessageThatVanishesBeforeItsFetchIsSkippedAndStaysPending)
{
    for (const char* subject : {"v1", "v2", "v3"})
        server_->AddMessage("vanish", IterMessage(subject));
    auto store = Open("vanish");
    auto inbox = Inbox(store);
    ASSERT_TRUE(inbox);
    EXPECT_EQ(inbox->UpdateFolderStatus(nullptr, logger_), 0);
    auto iterator = inbox->GetAssetIterator(1, nullptr, nullptr, logger_);
    // The loop is written out here instead of using Walk, because the expunge has to fall between
    // Initialize, which settles the list of UIDs, and the first message taken.
    ASSERT_EQ(iterator->Initialize(), 0);
    Doveadm({"expunge", "-u", "vanish", "mailbox", "INBOX", "uid", "2"});
    Lines items;
    for (; iterator->IsValid(); iterator->Increment()) {
        auto result = iterator->Dereference();
        items.push_back(result->GetAssetId().substr(result->GetAssetId().find('.') + 1) + " " +
                        (result->GetAsset() ? "asset" : "none") + " " + std::to_string(result->GetStatusCode()));
    }
    // A message that is gone is no error: it keeps its place in the sequence, with no asset and
    // status 0, and the one after it is still delivered.
    EXPECT_EQ(items, (Lines{"1 asset 0", "2 none 0", "3 asset 0"}));
    // UID 2 was never handed over, so stepping past it must not mark it as done.
    EXPECT_EQ(HistoryRows(store->GetDatabase(), inbox->GetFolderId()), (Lines{"1:1", "2:0", "3:1"}));
    // The next run sees it gone; a pending row of a vanished message is simply dropped.
    EXPECT_EQ(Run(inbox).items, Lines{});
    EXPECT_EQ(HistoryRows(store->GetDatabase(), inbox->GetFolderId()), (Lines{"1:1", "3:1"}));
}

TEST_F(IMAPIteratorDovecot, AFullRunHandsOverWhatMbsyncPullsFromTheSameAccount)
{
    const auto corpus = PeerCorpus();
    const char* folders[] = {"", "Projects", "Archive"};
    // The corpus of 17 goes in twice, the second time with extra text, which makes 34 different
    // messages. By i % 3 the folders get 12, 11 and 11; as 17 is not a multiple of 3, a message
    // and its copy land in different folders.
    for (size_t i = 0; i < corpus.size() * 2; ++i)
        server_->AddMessage("peer", corpus[i % corpus.size()] + (i >= corpus.size() ? "\r\ncopy\r\n" : ""),
                            folders[i % 3]);
    auto store = Open("peer");
    std::vector<std::string> faults;
    const MessageHashes ours = HandedOverHashes(store, logger_, &faults);
    // Checked before the comparison, so that a message that failed is named here and not only seen
    // as a missing hash.
    EXPECT_EQ(faults, Lines{});
    store->CloseStore(nullptr, nullptr);

    TempDir peer;
    ASSERT_TRUE(RunMbsync(WriteMbsyncConfig(peer.Path(), server_->ImapPort(), "peer", "secret")));
    const MessageHashes theirs = MaildirMessageHashes(peer.Path() / "mail");
    size_t count = 0;
    for (const auto& [name, list] : theirs)
        count += list.size();
    // Makes sure the other program pulled all 34; otherwise the two sides could agree while both
    // lacked the same message.
    EXPECT_EQ(count, corpus.size() * 2);
    EXPECT_EQ(ours.size(), 3u);
    EXPECT_EQ(ours, theirs);
}

TEST_F(IMAPIteratorDovecot, ARunStoppedPartWayRecordsWhatWasHandedOverAndOffersTheRestAgain)
{
    // More than one group of stored outcomes, so both a full group and the remainder are seen.
    constexpr int kMessages = 300;
    // 260 messages are taken first and 10 more later, which leaves 30 of the 300 for the next run.
    constexpr int kHanded = 270;
    for (int i = 0; i < kMessages; ++i)
        server_->AddMessage("stopped", IterMessage("m" + std::to_string(i)));
    auto store = Open("stopped");
    auto inbox = Inbox(store);
    ASSERT_TRUE(inbox);
    // Counts only rows with status 1; pending rows end in ":0" and add nothing.
    const auto backedUp = [&] {
        int count = 0;
        for (const auto& row : HistoryRows(store->GetDatabase(), inbox->GetFolderId()))
            count += row.ends_with(":1") ? 1 : 0;
        return count;
    };
    EXPECT_EQ(inbox->UpdateFolderStatus(nullptr, logger_), 0);
    {
        auto iterator = inbox->GetAssetIterator(1, nullptr, nullptr, logger_);
        ASSERT_EQ(iterator->Initialize(), 0);
        // The increment belongs to the loop step, so the last of the 260 messages is also stepped
        // past and its outcome counts.
        for (int i = 0; i < kHanded - 10 && iterator->IsValid(); ++i, iterator->Increment())
            ASSERT_EQ(iterator->Dereference()->GetStatusCode(), 0);
        uint64_t pending = 0;
        // The count reads the table, so it sees every outcome so far.
        EXPECT_EQ(iterator->GetTotalCount(&pending), 0);
        // 300 - 270 + 10 = 40 are still open at this point.
        EXPECT_EQ(pending, static_cast<uint64_t>(kMessages - kHanded + 10));
        // Has to follow GetTotalCount: the iterator holds outcomes back for a while, and a direct
        // look at the table before that call could find fewer than 260.
        EXPECT_EQ(backedUp(), kHanded - 10);
        for (int i = 0; i < 10 && iterator->IsValid(); ++i, iterator->Increment())
            ASSERT_EQ(iterator->Dereference()->GetStatusCode(), 0);
    }
    // The iterator's end stores the outcomes it still held.
    EXPECT_EQ(backedUp(), kHanded);
    const Pass next = Run(inbox);
    ASSERT_EQ(next.items.size(), static_cast<size_t>(kMessages - kHanded));
    // UIDs count from 1 and subjects from 0, so the first message offered again is UID 271 with
    // the subject "m270".
    EXPECT_EQ(next.items.front(), "new " + std::to_string(kHanded + 1) + " m" + std::to_string(kHanded));
    EXPECT_EQ(backedUp(), kMessages);
}

// A backup run whose copy of a message failed steps past it without recording it: the row stays
// pending, the next run offers the message again (an expunge it could not handle too), and the
// messages copied in the meantime are not offered again.
TEST_F(IMAPIteratorDovecot, AMessageWhoseCopyFailedIsOfferedAgainByTheNextRun)
{
    for (const char* subject : {"one", "two", "three", "four"})
        server_->AddMessage("failedcopy", IterMessage(subject));
    auto store = Open("failedcopy");
    auto inbox = Inbox(store);
    ASSERT_TRUE(inbox);
    sqlite3* db = store->GetDatabase();
    const std::string id = inbox->GetFolderId();
    // Brings all four messages to status 1, so that the expunge below concerns a message already
    // handed over and has to be reported.
    ASSERT_EQ(Run(inbox).items, (Lines {"new 1 one", "new 2 two", "new 3 three", "new 4 four"}));
    Doveadm({"expunge", "-u", "failedcopy", "mailbox", "INBOX", "uid", "1"});
    for (const char* subject : {"five", "six"})
        server_->AddMessage("failedcopy", IterMessage(subject));

    // The copies of "deleted 1" and "new 6" fail.
    EXPECT_EQ(inbox->UpdateFolderStatus(nullptr, logger_), 0);
    Lines failed;
    {
        auto iterator = inbox->GetAssetIterator(1, nullptr, nullptr, logger_);
        // The failure interface is a second view of the same iterator object, so both pointers
        // move one shared position.
        auto failures = std::dynamic_pointer_cast<IFailedItemIterator>(iterator);
        ASSERT_TRUE(failures);
        ASSERT_EQ(iterator->Initialize(), 0);
        // A while loop, because each item advances in one of two ways: Increment records it as
        // done, IncrementAfterFailure leaves it open. Calling both for one item would skip the
        // next.
        while (iterator->IsValid()) {
            const std::string item = iterator->Dereference()->GetAssetId();
            const std::string uid = item.substr(item.find('.') + 1);
            if (uid == "5") {
                iterator->Increment();
                continue;
            }
            failed.push_back(uid);
            failures->IncrementAfterFailure();
        }
    }
    EXPECT_EQ(failed, (Lines {"1", "6"}));
    // The failed deletion keeps its row with status 4 and the failed new message has 0, so the
    // next run can tell which of the two to offer. UID 5, copied between them, is done.
    EXPECT_EQ(HistoryRows(db, id), (Lines {"1:4", "2:1", "3:1", "4:1", "5:1", "6:0"}));

    EXPECT_EQ(Run(inbox).items, (Lines {"deleted 1", "new 6 six"}));
    // Once the deletion has been handed over its row disappears, and UID 6 moves from 0 to 1.
    EXPECT_EQ(HistoryRows(db, id), (Lines {"2:1", "3:1", "4:1", "5:1", "6:1"}));
    EXPECT_EQ(Run(inbox).items, Lines {});
}

TEST_F(IMAPIteratorDovecot, StorecatPrintsTheItemsOfAnAccount)
{
    // The folder is created before mail is delivered to it, so that the listing has to go beyond
    // the inbox.
    Doveadm({"mailbox", "create", "-u", "catalog", "Projects"});
    server_->AddMessage("catalog", IterMessage("in the inbox"));
    server_->AddMessage("catalog", IterMessage("in projects"), "Projects");
    ::setenv("STORECAT_PASSWORD", "secret", 1);
    ::setenv("STORECAT_CA_FILE", server_->CAFile().c_str(), 1);
    // The password and the CA file reach the program through its environment, set before it is
    // constructed and removed right after, so no later test inherits them. The account's URL
    // carries only the user name.
    ChildProcess storecat({VELMOOR_STORECAT, "19", "imap://catalog@127.0.0.1:" + std::to_string(server_->ImapPort())});
    ::unsetenv("STORECAT_PASSWORD");
    ::unsetenv("STORECAT_CA_FILE");
    std::string output, line;
    // ReadLine gives a line without its end, so the newline is put back; the searches below depend
    // on it to match the subject as the last column.
    while (storecat.ReadLine(line))
        output += line + "\n";
    EXPECT_NE(output.find("item\t\\INBOX\t"), std::string::npos) << output;
    EXPECT_NE(output.find("\tin the inbox\n"), std::string::npos) << output;
    EXPECT_NE(output.find("\tin projects\n"), std::string::npos) << output;
    EXPECT_EQ(output.find("failed"), std::string::npos) << output;
}

}  // namespace
