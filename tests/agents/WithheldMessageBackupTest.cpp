// A message the server cannot give, in a backup run as the program runs it: a message of the
// loopback Dovecot whose file the server cannot read (it says BYE and closes at that message, also
// after a reconnect), and a message the scripted server refuses with a NO (which Dovecot does not
// send for one message). Every other message is backed up, the rest of that mailbox and every later
// one too; the message is named by its folder and UID with the server's own words; the run fails
// without promising what it cannot keep and is no lost server; the next run asks for the message
// again and, once the server can give it, the backup is whole.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

#include "profiles/engine/IVMRProfile.h"
#include "profiles/engine/ProfileSyncStatus.h"
#include "tests/core/threads/ThreadTestSupport.h"
#include "tests/platform/ScopedConfigHome.h"
#include "tests/sources/imap/WithheldMessageServer.h"
#include "tests/support/DovecotServer.h"
#include "tests/support/TempDir.h"
#include "tests/support/engine/EngineProfiles.h"
#include "tests/support/engine/EngineStart.h"
#include "tests/support/engine/IMAPAccountProfile.h"

namespace WithheldMessageBackupTest {

namespace fs = std::filesystem;
using namespace VMRAppCommon;

constexpr int kPerFolder = 5;

std::string Message(const std::string& folder, int n)
{
    const std::string id = folder + "-" + std::to_string(n);
    return "From: Ann <ann@example.org>\r\nTo: Bob <bob@example.org>\r\nSubject: Message " + id +
           "\r\nDate: Tue, 01 Dec 2026 10:00:00 +0000\r\nMessage-ID: <" + id + "@example.org>\r\n\r\nBody of " + id +
           ".\r\n";
}

// The file of the Maildir folder that holds `subject`.
fs::path MessageFile(const fs::path& folder, const std::string& subject)
{
    for (const auto& entry : fs::directory_iterator(folder / "cur")) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (text.find("Subject: " + subject + "\r\n") != std::string::npos)
            return entry.path();
    }
    return {};
}

// One server whose account holds `total` messages, one of which it cannot give until healed.
struct Account {
    std::string account;  // "PORT:USER:PASSWORD:CA-FILE"
    uint64_t total = 0;
    std::string folder;   // the folder line that names the withheld message
    std::string reason;   // the reason line
    std::function<void()> heal;
    // How often the server was asked for the message; null where it is not counted.
    std::function<int()> asks;
};

struct Case {
    const char* name;
    std::function<Account()> make;
};

class WithheldMessageBackup : public ::testing::Test {
protected:
    VelmoorTest::ScopedConfigHome home;
    VelmoorTest::QtThreads qt;
    VelmoorTest::TempDir temp;
};

// The part of the log the last run wrote.
std::string LastRun(const ProfilePtr& profile)
{
    const std::string log = VelmoorTest::ProfileLogText(profile);
    const size_t at = log.rfind("Backup started from following source");
    return at == std::string::npos ? log : log.substr(at);
}

TEST_F(WithheldMessageBackup, EveryOtherMessageIsBackedUpTheBadOneNamedAndTheNextRunAsksAgain)
{
    std::unique_ptr<VelmoorTest::DovecotServer> dovecot;
    std::unique_ptr<VelmoorTest::WithheldMessage> withheld;
    std::unique_ptr<VelmoorTest::ScriptedIMAPServer> scripted;
    const auto scriptedAccount = [&](const std::string& refusal) {
        withheld = std::make_unique<VelmoorTest::WithheldMessage>();
        withheld->refusal = refusal;
        scripted = std::make_unique<VelmoorTest::ScriptedIMAPServer>(
            "* OK ready\r\n", VelmoorTest::ThreeMessageAccount, "IMAP4rev1 IDLE",
            VelmoorTest::WithholdingStreamer(*withheld));
        // The profile keeps a connection idle between runs while a run logs in on another.
        scripted->ServeConcurrently();
        const std::string url = scripted->Url();
        Account account;
        account.account = url.substr(url.rfind(':') + 1, url.size() - url.rfind(':') - 2) + ":alice:secret:" +
                          (temp.Path() / "no-authority.pem").string();
        account.total = 3;
        account.folder = "Folder: \\INBOX";
        account.reason = "Reason: the server refused the message with UID 2: \"" + refusal + "\"";
        account.heal = [&] { withheld->healed = true; };
        account.asks = [&] { return withheld->asked.load(); };
        return account;
    };
    const Case cases[] = {
        // The file of the second of three mailboxes' first: the rest of it and the mailboxes after
        // it (INBOX last) are backed up.
        {"a file the server cannot read",
         [&] {
             dovecot = std::make_unique<VelmoorTest::DovecotServer>();
             EXPECT_TRUE(dovecot->Started());
             for (const std::string folder : {"Archive", "Projects", ""})
                 for (int n = 0; n < kPerFolder; ++n)
                     dovecot->AddMessage("alice", Message(folder.empty() ? "INBOX" : folder, n), folder);
             const fs::path file = MessageFile(dovecot->Maildir("alice") / ".Archive", "Message Archive-2");
             EXPECT_FALSE(file.empty());
             ::chmod(file.c_str(), 0);
             Account account;
             account.account =
                 std::to_string(dovecot->ImapPort()) + ":alice:secret:" + dovecot->CAFile().string();
             account.total = 3 * kPerFolder;
             account.folder = "Folder: \\Archive";
             account.reason = "Reason: the server closed the connection instead of giving the message with UID 3: "
                              "\"BYE FETCH failed: Internal error occurred.";
             account.heal = [file] { ::chmod(file.c_str(), 0644); };
             return account;
         }},
        {"a NO for one message",
         [&] { return scriptedAccount("NO [SERVERBUG] Internal error occurred."); }},
        {"a NO [UNAVAILABLE] for one message",
         [&] { return scriptedAccount("NO [UNAVAILABLE] The message is not available now."); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(temp.Path() / "AppData");
        fs::remove_all(temp.Path() / "stores");
        const Account account = c.make();
        VelmoorTest::EngineStart engine(temp.Path() / "AppData");
        ASSERT_EQ(engine.Start(), 0);
        auto setup = VelmoorTest::IMAPAccountProfileSetup(*engine.Keychain(), account.account, temp.Path() / "stores");
        ASSERT_TRUE(setup);
        ProfilePtr profile;
        ASSERT_EQ(engine.ProfileManager()->SetupProfile(setup, nullptr, nullptr, nullptr, true, profile), 0);

        // The first run and the next one: the same message is asked for again, and named again.
        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE(run == 0 ? "first run" : "next run");
            const int asked = account.asks ? account.asks() : 0;
            const int result = profile->SyncWithSource(true);
            if (account.asks)
                EXPECT_GT(account.asks(), asked);
            const std::string log = LastRun(profile);
            // A failure, not a lost server that the program retries as interrupted.
            EXPECT_EQ(result, 2) << log;
            EXPECT_NE(profile->GetLastSyncStatus().status, SyncCompleted);
            EXPECT_EQ(profile->GetTotalAssetCount(), account.total - 1);
            const size_t named = log.find("[Error] Failed to fetch following item:");
            ASSERT_NE(named, std::string::npos) << log;
            EXPECT_NE(log.find(account.folder, named), std::string::npos);
            EXPECT_NE(log.find(account.reason, named), std::string::npos);
            EXPECT_NE(log.find("[Error] 1 item was not backed up: 1 because the source could not give it (details "
                               "above). The source itself could not give it: the next backup asks for it again, but "
                               "cannot copy it until the source can give it."),
                      std::string::npos);
            for (const char* untrue : {"The next backup copies them", "interrupted", "network-error", "CURL error",
                                       "Last backup successfully completed"})
                EXPECT_EQ(log.find(untrue), std::string::npos) << untrue;
        }

        // Once the server can give it, the next run backs it up and the backup is whole.
        account.heal();
        EXPECT_EQ(profile->SyncWithSource(true), 0) << LastRun(profile);
        EXPECT_EQ(profile->GetLastSyncStatus().status, SyncCompleted);
        EXPECT_EQ(profile->GetTotalAssetCount(), account.total);
        engine.Stop();
        scripted.reset();
        dovecot.reset();
    }
}

}  // namespace WithheldMessageBackupTest

namespace WithheldMessageBackupTest {

// The mailbox's status refused for its length in a run after the set-up (a server that now sends a
// STATUS line of megabytes): the chosen mailbox cannot be named by its id, and is said to be that,
// never deleted on the server; it stays chosen, and once the server answers as before it is
// backed up.
TEST_F(WithheldMessageBackup, AChosenMailboxWhoseStatusIsRefusedIsNotCalledDeleted)
{
    struct Case {
        const char* name;
        bool backedUpBefore;
        const char* line;  // the run's line for the mailbox
    };
    const Case cases[] = {
        {"never backed up", false,
         "[Error] A chosen folder that was never backed up was not found in the source, which could not read 1 of "
         "its folders (details above): it may be one of them. It is not backed up in this run and stays chosen."},
        {"backed up before", true,
         "[Error] Folder \\INBOX could not be read in this run (details above): it is not backed up in this run. "
         "The backup keeps what it holds of it, and the folder stays chosen."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(temp.Path() / "AppData");
        fs::remove_all(temp.Path() / "stores");
        std::atomic<bool> longStatus {false};
        VelmoorTest::WithheldMessage messages;
        messages.healed = true;
        VelmoorTest::ScriptedIMAPServer server(
            "* OK ready\r\n", VelmoorTest::ThreeMessageAccount, "IMAP4rev1 IDLE",
            [&longStatus, fetch = VelmoorTest::WithholdingStreamer(messages)](
                const std::string& line, const std::string& tag, const VelmoorTest::ScriptedIMAPServer::Send& send) {
                if (!longStatus || line.find(" STATUS ") == std::string::npos)
                    return fetch(line, tag, send);
                if (send("* STATUS \"INBOX\" (MESSAGES 1 ") && VelmoorTest::SendFill(send, 'A', 2 << 20) &&
                    send(")\r\n"))
                    send(tag + " OK STATUS done\r\n");
                return true;
            });
        server.ServeConcurrently();
        const std::string url = server.Url();
        VelmoorTest::EngineStart engine(temp.Path() / "AppData");
        ASSERT_EQ(engine.Start(), 0);
        auto setup = VelmoorTest::IMAPAccountProfileSetup(
            *engine.Keychain(),
            url.substr(url.rfind(':') + 1, url.size() - url.rfind(':') - 2) + ":alice:secret:" +
                (temp.Path() / "no-authority.pem").string(),
            temp.Path() / "stores");
        ASSERT_TRUE(setup);
        ProfilePtr profile;
        ASSERT_EQ(engine.ProfileManager()->SetupProfile(setup, nullptr, nullptr, nullptr, true, profile), 0);
        if (c.backedUpBefore) {
            ASSERT_EQ(profile->SyncWithSource(true), 0) << LastRun(profile);
            ASSERT_EQ(profile->GetTotalAssetCount(), 3u);
        }

        longStatus = true;
        EXPECT_NE(profile->SyncWithSource(true), 0);
        const std::string log = LastRun(profile);
        EXPECT_NE(log.find("[Error] The server's answer to STATUS holds a line of more than 1048576 bytes"),
                  std::string::npos)
            << log;
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
        for (const char* untrue : {"deleted on the server", "no longer in the source", "CURL error"})
            EXPECT_EQ(log.find(untrue), std::string::npos) << log;
        EXPECT_NE(profile->GetLastSyncStatus().status, SyncCompleted);
        EXPECT_EQ(profile->GetTotalAssetCount(), c.backedUpBefore ? 3u : 0u);

        // The server answers as before: the mailbox is backed up whole, nothing of it lost or doubled.
        longStatus = false;
        EXPECT_EQ(profile->SyncWithSource(true), 0) << LastRun(profile);
        EXPECT_EQ(profile->GetTotalAssetCount(), 3u) << VelmoorTest::ProfileLogText(profile);
        engine.Stop();
    }
}

}  // namespace WithheldMessageBackupTest
