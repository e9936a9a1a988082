// The IMAP store against a private Dovecot on loopback: special-use folders, a modified-UTF-7
// name, per-user quota, the reduced-capability listener on 127.0.0.2, and storecat.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <mutex>

#include "assets/mime/EMLEmailAsset.h"
#include "sources/imap/IMAPAssetFolder.h"
#include "sources/imap/IMAPAssetStore.h"
#include "streams/transfer/TransferSettings.h"
#include "tests/sources/imap/IMAPStoreTestSupport.h"
#include "tests/support/DovecotServer.h"
#include "tests/support/LogCapture.h"

using namespace DraveneMIMEEngineCommon;
using namespace VelmoorTest;

namespace {

// Each test has a user of its own because the tests share one server; mail left by one would
// otherwise change the counts of another. Only the quota user has an extra setting, a storage
// limit of 1K.
DovecotServer::Options StoreServerOptions()
{
    DovecotServer::Options options;
    options.users = {{"alice", "secret", ""},
                     {"appender", "secret", ""},
                     {"piper", "secret", ""},
                     {"finder", "secret", ""},
                     {"deleter", "secret", ""},
                     {"reduced", "secret", ""},
                     {"quota", "secret", "userdb_quota_rule=*:storage=1K"}};
    // The separator decides how folder paths read in the tests, as in "Archiv/2023 ...". With auto
    // = create the special folders exist for every user without a test making them.
    options.extraConfig = "namespace inbox {\n  inbox = yes\n  separator = /\n"
                          "  mailbox Drafts {\n    special_use = \\Drafts\n    auto = create\n  }\n"
                          "  mailbox Sent {\n    special_use = \\Sent\n    auto = create\n  }\n"
                          "  mailbox Trash {\n    special_use = \\Trash\n    auto = create\n  }\n"
                          "  mailbox Junk {\n    special_use = \\Junk\n    auto = create\n  }\n"
                          "}\n";
    return options;
}

// The extra headers go in front and must bring their own CR LF. The Message-ID is formed from the
// subject, so two messages with the same subject also share their id, which the lookup test relies
// on.
std::string StoreMessage(const std::string& subject, const std::string& headers = {})
{
    return headers + "From: a@example.com\r\nTo: b@example.com\r\nSubject: " + subject + "\r\nMessage-ID: <" +
           subject + "@example.com>\r\n\r\nHello " + subject + "\r\n";
}

// Gives null for a missing parent, a missing folder or a folder of another type, so a test can
// look up a child first and assert on the result once.
std::shared_ptr<IMAPAssetFolder> ChildFolder(const std::shared_ptr<IAssetFolder>& parent, const std::u16string& name)
{
    return parent ? std::dynamic_pointer_cast<IMAPAssetFolder>(parent->GetSubFolderByName(name)) : nullptr;
}

// One Dovecot serves the whole suite through a static pointer, while the logger is made anew for
// each test, so what it holds comes from that test alone.
class IMAPStoreDovecot : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        server_ = new DovecotServer(StoreServerOptions());
        // The server's CA has to be registered before a store connects. The setting is static and
        // not tied to the fixture, so TearDownTestSuite takes it back.
        if (server_->Started())
            DVTransfer::SetExtraCABundle(server_->CAFile().string());
    }
    static void TearDownTestSuite()
    {
        DVTransfer::SetExtraCABundle("");
        delete server_;
        server_ = nullptr;
    }
    // A fatal failure in SetUp skips the test body, so a server that did not start is reported
    // with its own log and not as a string of failed connections.
    void SetUp() override { ASSERT_TRUE(server_->Started()) << ReadFile(server_->LogPath()); }

    std::shared_ptr<IMAPAssetStore> Open(const std::string& user, const std::string& host = "127.0.0.1")
    {
        auto store = std::make_shared<IMAPAssetStore>(LoopbackAccount(server_->ImapPort(), user, "secret", true, host),
                                                      u"Test IMAP Store", u"", 19);
        // ASSERT cannot be used in a function that returns a value, so a failed opening is
        // recorded and the store is still handed back; the tests then stop at their own check of
        // the folder they need.
        EXPECT_EQ(store->OpenStore({}, nullptr, nullptr, logger_, false, false, nullptr, nullptr), 0)
            << logger_->All() << ReadFile(server_->LogPath());
        return store;
    }

    // Hands back only the output, so a command that failed shows in what the test finds
    // afterwards.
    std::string Doveadm(const std::vector<std::string>& arguments)
    {
        std::string output;
        server_->Doveadm(arguments, &output);
        return output;
    }

    static DovecotServer* server_;
    LogCapture quiet_{700};
    std::shared_ptr<LineLogger> logger_ = std::make_shared<LineLogger>();
};

DovecotServer* IMAPStoreDovecot::server_ = nullptr;

}  // namespace

TEST_F(IMAPStoreDovecot, FolderTreeWithSpecialUseModifiedUTF7AndStatusFromTheList)
{
    // The mail is stored once, ahead of the loop, so both listeners show the same mailboxes and
    // the counts must agree.
    server_->AddMessage("alice", StoreMessage("one"));
    server_->AddMessage("alice", StoreMessage("two"));
    server_->AddMessage("alice", StoreMessage("archived"), "Archiv.2023 Gr&APwA3w-e");
    for (const char* host : {"127.0.0.1", "127.0.0.2"}) {
        SCOPED_TRACE(host);
        auto store = Open(host == std::string("127.0.0.1") ? "alice" : "alice", host);
        auto root = store->GetRootFolder(0);
        auto inbox = ChildFolder(root, u"INBOX");
        ASSERT_TRUE(inbox) << logger_->All();
        EXPECT_EQ(store->GetINBOXFolder(), inbox);
        EXPECT_TRUE(inbox->GetAttributes() & IMAPAttributeInbox);
        EXPECT_EQ(inbox->GetAssetCount(), 2u);
        EXPECT_NE(inbox->GetUIDValidity(), 0u);
        // The id is the path and the UIDVALIDITY, so a mailbox deleted and made again under the
        // same name gets a different id.
        EXPECT_EQ(inbox->GetFolderId(), "INBOX." + std::to_string(inbox->GetUIDValidity()));
        const struct {
            const char16_t* name;
            uint16_t bit;
        } specials[] = {{u"Sent", IMAPAttributeSent},
                        {u"Trash", IMAPAttributeTrash},
                        {u"Drafts", IMAPAttributeDrafts},
                        {u"Junk", IMAPAttributeJunk}};
        // Only the full listener is asked for the special-use bits. On the reduced one Trash has
        // to be present by name, with nothing expected of its attributes.
        if (host == std::string("127.0.0.1")) {
            for (const auto& special : specials) {
                auto folder = ChildFolder(root, special.name);
                ASSERT_TRUE(folder);
                EXPECT_EQ(folder->GetAttributes() & special.bit, special.bit);
            }
            EXPECT_NE(store->GetStatusChecksum(), 0u) << "LIST-STATUS brings the status lines";
        } else {
            EXPECT_EQ(store->GetCapabilities(), 0x001 | 0x002 | 0x080);
            EXPECT_EQ(store->GetStatusChecksum(), 0u) << "without LIST-STATUS each folder asks for its STATUS";
            EXPECT_TRUE(ChildFolder(root, u"Trash"));
        }
        // The message was put only into the child; the parent must still appear as a folder for
        // the child to be reached.
        auto archive = ChildFolder(root, u"Archiv");
        ASSERT_TRUE(archive);
        auto greetings = ChildFolder(archive, u"2023 Gr\u00fc\u00dfe");
        ASSERT_TRUE(greetings);
        // The path and the id keep the encoded server name, while the lookup above uses the
        // decoded one. Mixing the two forms would miss the folder.
        EXPECT_EQ(greetings->GetPath(), u"Archiv/2023 Gr&APwA3w-e");
        EXPECT_EQ(greetings->GetAssetCount(), 1u);
        EXPECT_EQ(greetings->GetFolderId(),
                  "Archiv/2023 Gr&APwA3w-e." + std::to_string(greetings->GetUIDValidity()));
        // The next pass opens a second store for the same user, so this one is closed first.
        store->CloseStore(nullptr, nullptr);
    }
}

TEST_F(IMAPStoreDovecot, StorecatPrintsTheFolderTreeOfAnAccountURL)
{
    server_->AddMessage("reduced", StoreMessage("for storecat"));
    ::setenv("STORECAT_PASSWORD", "secret", 1);
    ::setenv("STORECAT_CA_FILE", server_->CAFile().c_str(), 1);
    // The child gets its password and CA file through the environment, so both are set before it
    // starts and taken out of this process right after.
    ChildProcess storecat({VELMOOR_STORECAT, "19", "imap://reduced@127.0.0.1:" + std::to_string(server_->ImapPort())});
    ::unsetenv("STORECAT_PASSWORD");
    ::unsetenv("STORECAT_CA_FILE");
    std::string output, line;
    while (storecat.ReadLine(line))
        output += line + "\n";
    // The columns are separated by tabs: the name is followed by an id that begins with the path
    // and a dot, and the line for INBOX ends in its one message.
    EXPECT_NE(output.find("INBOX\tINBOX."), std::string::npos) << output;
    EXPECT_NE(output.find("\t1\n"), std::string::npos) << output;
    EXPECT_NE(output.find("Trash\tTrash."), std::string::npos) << output;
    // The password must not show up anywhere in what the tool prints.
    EXPECT_EQ(output.find("secret"), std::string::npos);
}

TEST_F(IMAPStoreDovecot, RestoreByAppendKeepsTheReceivedDateAndSeenAndReadsBackTheSameBytes)
{
    // The next UID beyond 2^31, so the message's id travels as an unsigned number.
    Doveadm({"mailbox", "create", "-u", "appender", "Restored"});
    // 3000000000 lies between 2^31 = 2147483648 and 2^32 = 4294967296, so it fits an unsigned
    // 32-bit number and would turn negative in a signed one.
    Doveadm({"mailbox", "update", "-u", "appender", "--min-next-uid", "3000000000", "Restored"});
    auto store = Open("appender");
    auto restored = ChildFolder(store->GetRootFolder(0), u"Restored");
    ASSERT_TRUE(restored);
    // The two dates differ by a day, so the check further down can tell which of them became the
    // received date.
    const std::string dated = StoreMessage("dated", "Received: from mx by here; Fri, 05 Mar 2021 14:02:03 +0100\r\n"
                                               "Date: Thu, 04 Mar 2021 09:00:00 +0000\r\n");
    const std::string undated = StoreMessage("undated");
    for (const auto& bytes : {dated, undated}) {
        auto asset = std::make_shared<EMLEmailAsset>(std::make_shared<std::vector<uint8_t>>(bytes.begin(), bytes.end()), 0);
        const AssetCopyResult copy = restored->UpdateAsset(asset, nullptr, nullptr, logger_, "");
        EXPECT_EQ(copy.status, 0) << copy.detail << logger_->All();
        // rfind with position 0 is a starts-with test. The append yields only a provisional id,
        // which is why the test puts together the real one from the UIDVALIDITY and the UID.
        EXPECT_EQ(copy.newAssetId.rfind("TBD - ", 0), 0u);
    }
    // A subject search matches parts of words, so "undated" is listed too. The UID and the date
    // looked for belong to the first message only.
    const std::string fetched = Doveadm({"-f", "flow", "fetch", "-u", "appender", "uid date.received flags",
                                         "mailbox", "Restored", "subject", "dated"});
    EXPECT_NE(fetched.find("uid=3000000000"), std::string::npos) << fetched;
    // 14:02:03 +0100 in the Received header is 13:02:03 in UTC; the Date header's 4 March must not
    // be taken.
    EXPECT_NE(fetched.find("date.received=2021-03-05 13:02:03"), std::string::npos) << fetched;
    EXPECT_NE(fetched.find("\\Seen"), std::string::npos) << fetched;

    // The folder was read before the appends, so its status is fetched anew before the UIDs are
    // asked for.
    ASSERT_EQ(restored->UpdateFolderStatus(nullptr, logger_), 0);
    std::vector<uint32_t> uids;
    ASSERT_EQ(restored->UIDsFrom(logger_, nullptr, 1, uids), 0);
    ASSERT_EQ(uids, (std::vector<uint32_t>{3000000000u, 3000000001u}));
    // A message id is the mailbox's UIDVALIDITY, a dot and the UID; both parts have to match for
    // the message to be found.
    const std::string id = std::to_string(restored->GetUIDValidity()) + ".3000000000";
    std::shared_ptr<IAsset> asset;
    ASSERT_EQ(restored->RetrieveAsset(id, nullptr, nullptr, logger_, &asset), 0) << logger_->All();
    auto eml = std::dynamic_pointer_cast<EMLEmailAsset>(asset);
    ASSERT_TRUE(eml);
    EXPECT_EQ(std::string(eml->GetContent()->begin(), eml->GetContent()->end()), dated);

    // Another mailbox generation's id deletes nothing.
    const std::string stale = std::to_string(restored->GetUIDValidity() + 1) + ".3000000000";
    EXPECT_EQ(restored->DeleteMessage(stale, nullptr, logger_), 2);
    EXPECT_NE(Doveadm({"-f", "flow", "fetch", "-u", "appender", "uid", "mailbox", "Restored", "all"})
                  .find("uid=3000000000"),
              std::string::npos);
}

TEST_F(IMAPStoreDovecot, PipelinedRestoreOfManyMessagesReadsBackTheSameBytesInOrder)
{
    Doveadm({"mailbox", "create", "-u", "piper", "Batch"});
    auto store = Open("piper");
    auto batch = ChildFolder(store->GetRootFolder(0), u"Batch");
    ASSERT_TRUE(batch);
    // More messages than the window holds, of sizes from a few bytes to 5 MB (two of those are
    // more than the bytes a window holds at once), some without a final line end.
    std::vector<std::string> messages;
    std::vector<AssetCopyItem> items;
    for (int i = 0; i < 80; ++i) {
        // Items 7 and 57 get a little over 5 MB; the others get i * 997 modulo 20000 bytes: none
        // for 0, 997 for 1, 19940 for 20 and 937 for 21. The letter changes with the item, so
        // swapped messages do not compare equal.
        std::string padding(i % 50 == 7 ? 5 * 1024 * 1024 + i : (i * 997) % 20000, static_cast<char>('a' + i % 26));
        // Lines of 76 characters and a CR LF. std::string::replace cuts its count at the end of
        // the string, so a break on the last character makes the padding one byte longer and does
        // not run past it.
        for (size_t at = 76; at < padding.size(); at += 78)
            padding.replace(at, 2, "\r\n");
        std::string bytes = StoreMessage("piped " + std::to_string(i),
                                         "Received: from mx by here; Fri, 05 Mar 2021 14:02:03 +0100\r\n") +
                            padding;
        if (i % 3 != 0)
            bytes += "\r\n";
        // The item is built before the missing line end is added below, so it holds the bytes as
        // given, while `messages` holds what the server is expected to have.
        items.push_back({std::make_shared<EMLEmailAsset>(std::make_shared<std::vector<uint8_t>>(bytes.begin(), bytes.end()), 0),
                         std::to_string(i)});
        // Tested on the bytes and not on i % 3, because item 0 has no padding and already ends
        // with the message's own CR LF.
        if (bytes.size() < 2 || bytes.compare(bytes.size() - 2, 2, "\r\n") != 0)
            bytes += "\r\n";  // as appended
        messages.push_back(bytes);
    }
    std::vector<size_t> order;
    // Called with the index of the item it reports on; returning true lets the batch go on. The
    // indices must arrive as 0, 1, 2 and so on, since the pipelined answers belong to the items in
    // the order they were sent.
    batch->UpdateAssets(items, nullptr, nullptr, logger_, [&](size_t index, const AssetCopyResult& copy) {
        EXPECT_EQ(copy.status, 0) << index << " " << copy.detail << logger_->All();
        order.push_back(index);
        return true;
    });
    std::vector<size_t> expected(items.size());
    for (size_t i = 0; i < expected.size(); ++i)
        expected[i] = i;
    EXPECT_EQ(order, expected);

    ASSERT_EQ(batch->UpdateFolderStatus(nullptr, logger_), 0);
    std::vector<uint32_t> uids;
    ASSERT_EQ(batch->UIDsFrom(logger_, nullptr, 1, uids), 0);
    ASSERT_EQ(uids.size(), messages.size());
    // Keyed by UID, so walking the map gives the messages in the order they were appended,
    // whatever order the fetch delivered them in. That is what allows the comparison by running
    // index.
    std::map<uint32_t, std::string> fetched;
    // The callback may run on other threads than the test's, so the map is filled under a lock.
    std::mutex fetchedLock;
    auto done = batch->FetchMessages("1:*", nullptr, logger_, [&](std::shared_ptr<IAsset> asset, uint32_t uid) {
        auto eml = std::dynamic_pointer_cast<EMLEmailAsset>(asset);
        std::lock_guard<std::mutex> hold(fetchedLock);
        // An asset of another type is stored as an empty string: the count stays right and the
        // comparison names the message that differs.
        fetched[uid] = eml ? std::string(eml->GetContent()->begin(), eml->GetContent()->end()) : std::string();
        return true;
    });
    ASSERT_TRUE(done.valid());
    EXPECT_EQ(done.get(), 0);
    ASSERT_EQ(fetched.size(), messages.size());
    size_t index = 0;
    for (const auto& [uid, bytes] : fetched) {
        // Compares inside EXPECT_TRUE so that a mismatch prints the index and the UID, not two
        // texts of up to 5 MB.
        EXPECT_TRUE(bytes == messages[index]) << "message " << index << " (UID " << uid << ") differs";
        ++index;
    }
    const std::string dates =
        Doveadm({"-f", "flow", "fetch", "-u", "piper", "date.received flags", "mailbox", "Batch", "all"});
    // Counts how often the date occurs: all items have the same Received header, so there must be
    // one hit for each message.
    size_t kept = 0;
    for (size_t at = dates.find("date.received=2021-03-05 13:02:03"); at != std::string::npos;
         at = dates.find("date.received=2021-03-05 13:02:03", at + 1))
        ++kept;
    EXPECT_EQ(kept, messages.size());
}

// A restore cut off before it recorded its copies asks the mailbox which items it holds: by
// Message-ID, each copy on the server answering for one item, never by a part of an id.
TEST_F(IMAPStoreDovecot, CopiedItemsAreFoundByTheirMessageIdOncePerCopyOnTheServer)
{
    Doveadm({"mailbox", "create", "-u", "finder", "Found"});
    auto store = Open("finder");
    auto found = ChildFolder(store->GetRootFolder(0), u"Found");
    ASSERT_TRUE(found);
    auto item = [](const std::string& bytes, const std::string& id) {
        return AssetCopyItem {
            std::make_shared<EMLEmailAsset>(std::make_shared<std::vector<uint8_t>>(bytes.begin(), bytes.end()), 0), id};
    };
    const std::string noId = "From: a@example.com\r\nSubject: no id\r\n\r\nHello\r\n";
    // Puts two copies with the same Message-ID on the server, one message with another id and one
    // with none.
    std::vector<AssetCopyItem> appended {item(StoreMessage("one"), "a"), item(StoreMessage("one"), "b"),
                                         item(StoreMessage("two"), "c"), item(noId, "d")};
    found->UpdateAssets(appended, nullptr, nullptr, logger_, [&](size_t index, const AssetCopyResult& copy) {
        EXPECT_EQ(copy.status, 0) << index << " " << copy.detail << logger_->All();
        return true;
    });
    struct Case {
        std::string bytes;
        bool present;
    };
    // The first two requests for "one" use up the two copies, so the third is absent. "ne" is part
    // of a stored id, and a plain header search would match it. The message without an id is on
    // the server, but there is nothing to find it by, so it counts as absent.
    const std::vector<Case> cases {
        {StoreMessage("one"), true},  {StoreMessage("one"), true}, {StoreMessage("one"), false},
        {StoreMessage("two"), true},  {StoreMessage("three"), false},
        {StoreMessage("ne"), false},  // a part of "<one@example.com>"
        {noId, false},
    };
    std::vector<AssetCopyItem> asked;
    std::vector<bool> expected;
    for (const auto& c : cases) {
        asked.push_back(item(c.bytes, std::to_string(asked.size())));
        expected.push_back(c.present);
    }
    // Filled with one answer for each item asked about, in the same order.
    std::vector<bool> present;
    ASSERT_EQ(found->FindCopiedAssets(asked, nullptr, logger_, present), 0) << logger_->All();
    EXPECT_EQ(present, expected);

    // A mailbox that cannot be looked into cannot tell.
    std::string removed;
    server_->Doveadm({"mailbox", "delete", "-u", "finder", "Found"}, &removed);
    EXPECT_NE(found->FindCopiedAssets(asked, nullptr, logger_, present), 0);
    // After a failure the answers are still as many as the items, all false, even though the list
    // held true values from the call before.
    EXPECT_EQ(present, std::vector<bool>(asked.size(), false));
}

TEST_F(IMAPStoreDovecot, QuotaRefusalIsTheItemsFailure)
{
    auto store = Open("quota");
    auto inbox = store->GetINBOXFolder();
    ASSERT_TRUE(inbox);
    // The padding alone is 4000 bytes against the user's limit of 1K, so the server has to refuse
    // the message.
    const std::string big = StoreMessage("big", "X-Padding: " + std::string(4000, 'p') + "\r\n");
    auto asset = std::make_shared<EMLEmailAsset>(std::make_shared<std::vector<uint8_t>>(big.begin(), big.end()), 0);
    const AssetCopyResult copy = inbox->UpdateAsset(asset, nullptr, nullptr, logger_, "");
    EXPECT_EQ(copy.status, 3);
    // The detail begins with the server's own answer, and the log line checked below repeats it in
    // full.
    EXPECT_EQ(copy.detail.rfind("NO", 0), 0u) << copy.detail;
    EXPECT_EQ(copy.newAssetId.rfind("TBD - ", 0), 0u);
    EXPECT_TRUE(logger_->Has("[Error] Failed to upload message, server responded with - " + copy.detail))
        << logger_->All();
    EXPECT_TRUE(logger_->Has("[Info] This may happen if there is not sufficient quota remaining in your IMAP account. "
                             "If so, please free up some quota in your IMAP account and resume this operation."));
    // The refusal was that message's alone: the next one (sent without waiting for a "+" where
    // the server takes it) gets its own answer.
    const std::string small = StoreMessage("small", "");
    const AssetCopyResult next = inbox->UpdateAsset(
        std::make_shared<EMLEmailAsset>(std::make_shared<std::vector<uint8_t>>(small.begin(), small.end()), 0), nullptr,
        nullptr, logger_, "");
    EXPECT_EQ(next.status, 0) << next.detail;
    EXPECT_NE(Doveadm({"-f", "flow", "fetch", "-u", "quota", "hdr.subject", "mailbox", "INBOX", "all"}).find("small"),
              std::string::npos);
}

TEST_F(IMAPStoreDovecot, DeleteOptionsOnAFullAndAReducedServer)
{
    // Option 0 only marks the message as deleted, 1 removes it, and 2 moves it to Trash. The
    // reduced listener refuses option 2, and the delete then acts as option 0 does. A null
    // inboxAfter means that INBOX must be empty.
    const struct {
        const char* host;
        int option;
        bool settable;
        const char* inboxAfter;  // what INBOX still holds of the message
        bool inTrash;
    } rows[] = {
        {"127.0.0.1", 0, true, "\\Deleted", false},
        {"127.0.0.1", 1, true, nullptr, false},
        {"127.0.0.1", 2, true, nullptr, true},
        {"127.0.0.2", 2, false, "\\Deleted", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.host) + " option " + std::to_string(row.option));
        // The rows share one user, so all mailboxes are emptied first; otherwise the message that
        // the third row leaves in Trash would still be there for the fourth.
        Doveadm({"expunge", "-u", "deleter", "mailbox", "*", "all"});
        server_->AddMessage("deleter", StoreMessage("doomed"));
        auto store = Open("deleter", row.host);
        EXPECT_EQ(store->SetDeleteOption(row.option), row.settable);
        auto inbox = store->GetINBOXFolder();
        ASSERT_TRUE(inbox);
        std::vector<uint32_t> uids;
        ASSERT_EQ(inbox->UIDsFrom(logger_, nullptr, 1, uids), 0);
        ASSERT_EQ(uids.size(), 1u);
        // The delete has to succeed on the reduced listener too, where the chosen option was
        // turned down just before.
        EXPECT_EQ(inbox->DeleteMessage(std::to_string(inbox->GetUIDValidity()) + "." + std::to_string(uids[0]), nullptr,
                                       logger_),
                  0)
            << logger_->All();
        const std::string left =
            Doveadm({"-f", "flow", "fetch", "-u", "deleter", "flags", "mailbox", "INBOX", "all"});
        if (row.inboxAfter != nullptr) {
            EXPECT_NE(left.find(row.inboxAfter), std::string::npos) << left;
        } else {
            // The output names the field for each message it lists, so no "flags" at all means
            // that no message is left.
            EXPECT_EQ(left.find("flags"), std::string::npos) << left;
        }
        const std::string trash = Doveadm({"-f", "flow", "fetch", "-u", "deleter", "uid", "mailbox", "Trash", "all"});
        EXPECT_EQ(trash.find("uid=") != std::string::npos, row.inTrash) << trash;
        store->CloseStore(nullptr, nullptr);
    }
}
