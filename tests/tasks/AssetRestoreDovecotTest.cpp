// A restore into an IMAP account of a private Dovecot on loopback: the received date and the
// read state of each item reach the server.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include "assets/mime/EMLEmailAsset.h"
#include "profiles/engine/IAppTaskManager.h"
#include "sources/imap/IMAPAssetFolder.h"
#include "sources/imap/IMAPAssetStore.h"
#include "sources/imap/IMAPStoreRegistration.h"
#include "streams/transfer/TransferSettings.h"
#include "tests/sources/imap/IMAPStoreTestSupport.h"
#include "tests/support/DovecotServer.h"
#include "tests/support/LogCapture.h"
#include "tests/tasks/AssetTaskFixture.h"
#include "tests/tasks/TaskTestSupport.h"

namespace {

using namespace VelmoorTaskTest;

class RestoreDovecotTest : public AssetTaskFixture {};

// A loopback relay in front of the server that cuts the first connection on which the server has
// answered `cutAfter` APPENDs: from then on the client hears nothing more, the server goes on
// storing what the client sent until it has answered `storedUnheard` more, and then both ends are
// closed. Later connections are relayed as they are.
class CuttingRelay {
public:
    CuttingRelay(int serverPort, int cutAfter, int storedUnheard)
        : serverPort_(serverPort), cutAfter_(cutAfter), storedUnheard_(storedUnheard)
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 8) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        acceptor_ = std::thread([this] { Accept(); });
    }
    ~CuttingRelay()
    {
        stop_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        if (acceptor_.joinable())
            acceptor_.join();
        for (auto& pump : pumps_)
            pump.join();
    }
    int Port() const { return port_; }
    bool Cut() const { return cut_; }
    // APPEND answers the server gave after the cut and the client never heard.
    int Unheard() const { return unheard_; }

private:
    void Accept()
    {
        for (;;) {
            const int client = ::accept(listener_, nullptr, nullptr);
            if (client < 0)
                return;
            const int server = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address {};
            address.sin_family = AF_INET;
            address.sin_port = htons(static_cast<uint16_t>(serverPort_));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
                ::close(client);
                ::close(server);
                continue;
            }
            std::lock_guard<std::mutex> hold(lock_);
            pumps_.emplace_back([this, client, server] { Pump(client, server); });
        }
    }
    void Pump(int client, int server)
    {
        const std::string answer = "Append completed";
        std::string tail;  // the end of what the server sent, for an answer split between reads
        int answered = 0;
        bool cutting = false;
        char buffer[65536];
        while (!stop_) {
            pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
            if (::poll(fds, 2, 100) < 0)
                break;
            if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
                if (got <= 0 || ::send(server, buffer, static_cast<size_t>(got), MSG_NOSIGNAL) != got)
                    break;
            }
            if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t got = ::recv(server, buffer, sizeof buffer, 0);
                if (got <= 0)
                    break;
                tail.append(buffer, static_cast<size_t>(got));
                int counted = 0;
                for (size_t at = tail.find(answer); at != std::string::npos; at = tail.find(answer, at + 1))
                    ++counted;
                tail.erase(0, tail.size() > answer.size() ? tail.size() - answer.size() + 1 : 0);
                if (cutting) {
                    unheard_ += counted;
                    if (unheard_ >= storedUnheard_)
                        break;
                    continue;
                }
                answered += counted;
                if (!cut_ && answered >= cutAfter_) {
                    // What the server said up to the answer that reached the count goes out; the
                    // rest of this read is what the client will never hear.
                    cut_ = true;
                    cutting = true;
                    unheard_ = answered - cutAfter_;
                    if (unheard_ >= storedUnheard_)
                        break;
                    continue;
                }
                if (::send(client, buffer, static_cast<size_t>(got), MSG_NOSIGNAL) != got)
                    break;
            }
        }
        ::shutdown(client, SHUT_RDWR);
        ::shutdown(server, SHUT_RDWR);
        ::close(client);
        ::close(server);
    }

    int serverPort_;
    int cutAfter_;
    int storedUnheard_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_ {false};
    std::atomic<bool> cut_ {false};
    std::atomic<int> unheard_ {0};
    std::mutex lock_;
    std::thread acceptor_;
    std::vector<std::thread> pumps_;
};

TEST_F(RestoreDovecotTest, RestoredMessagesKeepTheirReceivedDateAndSeen)
{
    VelmoorTest::LogCapture quiet(700);
    VelmoorTest::DovecotServer server;
    ASSERT_TRUE(server.Started()) << VelmoorTest::ReadFile(server.LogPath());
    DraveneMIMEEngineCommon::RegisterIMAPStoreCreators();
    // The configuration goes through its stored form, where the account may ask for TLS: the
    // server's certificate is checked against the test authority.
    DVTransfer::SetExtraCABundle(server.CAFile().string());
    struct ResetCA {
        ~ResetCA() { DVTransfer::SetExtraCABundle(""); }
    } resetCA;
    VelmoorTest::MemoryKeychain keychain;
    VelmoorTest::KeychainScope scope(&keychain);
    keychain.SetValue(DraveneMIMEEngineCommon::JoinAndEncodeBase64("orvane.velmoor.imap", "alice"), "secret");

    auto backup = AddProfile("profile-1", u"Mail backup");
    auto inbox = FakeViewCacheFolder::Under(backup.viewCache->Root(), u"Inbox", "F1");
    inbox->AddItem("t1", Message("dated", "Received: from mx by here; Fri, 05 Mar 2021 14:02:03 +0100\r\n"), "");
    inbox->AddItem("t2", Message("second", "Received: from mx by here; Sat, 06 Mar 2021 08:00:00 +0000\r\n"), "");

    TaskFolder tasks;
    auto manager = tasks.OpenManager();
    ASSERT_TRUE(manager);
    VMRAppCommon::SetAppTaskManager(manager);
    std::shared_ptr<VMRAppCommon::AppTaskBase> added;
    ASSERT_EQ(manager->AddTask(VMRAppCommon::kRestoreTaskClassId, L"Restoring data to alice", nullptr, 0, added), 0);
    auto task = std::dynamic_pointer_cast<VMRAppCommon::AssetRestoreTask>(added);
    ASSERT_EQ(task->SetRestoreTarget(DraveneMIMEEngineCommon::StoreTypeIMAP,
                                     {VelmoorTest::LoopbackAccount(server.ImapPort(), "alice", "secret", false)}, "",
                                     true),
              0);
    std::string stored;
    task->GetTaskProperties().GetString("TARGETSTORELOCATIONS", stored);
    EXPECT_EQ(stored.find("secret"), std::string::npos) << "no password in the task's database";
    ASSERT_EQ(task->SetAssetList({{"agent-1", "profile-1", "F1", "t1"}, {"agent-1", "profile-1", "F1", "t2"}}, true),
              0);
    manager->ScheduleTask(task->GetTaskId());
    ASSERT_TRUE(WaitForRuns(task, [&] { return task->GetState() != 4; }));
    EXPECT_EQ(task->GetState(), 0) << VelmoorTest::ReadFile(tasks.LogOf(task->GetTaskId()));

    std::string mailboxes;
    server.Doveadm({"mailbox", "list", "-u", "alice"}, &mailboxes);
    std::string fetched;
    server.Doveadm({"-f", "flow", "fetch", "-u", "alice", "date.received flags", "mailbox", "Velmoor-Restored.Inbox",
                    "all"},
                   &fetched);
    EXPECT_NE(fetched.find("date.received=2021-03-05 13:02:03"), std::string::npos) << fetched << mailboxes;
    EXPECT_NE(fetched.find("date.received=2021-03-06 08:00:00"), std::string::npos) << fetched;
    EXPECT_EQ(std::count(fetched.begin(), fetched.end(), '\n'), 2) << fetched;
    EXPECT_EQ(fetched.find("flags=\n"), std::string::npos) << fetched;
    size_t seen = 0;
    for (size_t at = fetched.find("\\Seen"); at != std::string::npos; at = fetched.find("\\Seen", at + 1))
        ++seen;
    EXPECT_EQ(seen, 2u) << fetched;
    VMRAppCommon::SetAppTaskManager(nullptr);
    manager->Close();
}

TEST_F(RestoreDovecotTest, ManyItemsOfAFolderArriveByteForByteAndInOrder)
{
    VelmoorTest::LogCapture quiet(700);
    VelmoorTest::DovecotServer server;
    ASSERT_TRUE(server.Started()) << VelmoorTest::ReadFile(server.LogPath());
    DraveneMIMEEngineCommon::RegisterIMAPStoreCreators();
    DVTransfer::SetExtraCABundle(server.CAFile().string());
    struct ResetCA {
        ~ResetCA() { DVTransfer::SetExtraCABundle(""); }
    } resetCA;
    auto backup = AddProfile("profile-1", u"Mail backup");
    auto inbox = FakeViewCacheFolder::Under(backup.viewCache->Root(), u"Inbox", "F1");
    // More items than the restore hands over at once (the next read while one goes out), of
    // different sizes.
    std::vector<std::string> originals;
    std::vector<VMRAppCommon::AssetListEntry> rows;
    char track[8];
    for (int i = 0; i < 300; ++i) {
        std::snprintf(track, sizeof track, "t%03d", i);
        const auto path = Message(track, "Received: from mx by here; Fri, 05 Mar 2021 14:02:03 +0100\r\nX-Pad: " +
                                             std::string(static_cast<size_t>(i * 731 % 9000), 'x') + "\r\n");
        originals.push_back(VelmoorTest::ReadFile(path));
        inbox->AddItem(track, path, "");
        rows.push_back({"agent-1", "profile-1", "F1", track});
    }
    TaskFolder tasks;
    auto manager = tasks.OpenManager();
    ASSERT_TRUE(manager);
    VMRAppCommon::SetAppTaskManager(manager);
    std::shared_ptr<VMRAppCommon::AppTaskBase> added;
    ASSERT_EQ(manager->AddTask(VMRAppCommon::kRestoreTaskClassId, L"Restoring data to alice", nullptr, 0, added), 0);
    auto task = std::dynamic_pointer_cast<VMRAppCommon::AssetRestoreTask>(added);
    VelmoorTest::MemoryKeychain keychain;
    VelmoorTest::KeychainScope scope(&keychain);
    keychain.SetValue(DraveneMIMEEngineCommon::JoinAndEncodeBase64("orvane.velmoor.imap", "alice"), "secret");
    ASSERT_EQ(task->SetRestoreTarget(DraveneMIMEEngineCommon::StoreTypeIMAP,
                                     {VelmoorTest::LoopbackAccount(server.ImapPort(), "alice", "secret", false)}, "",
                                     false),
              0);
    ASSERT_EQ(task->SetAssetList(rows, true), 0);
    manager->ScheduleTask(task->GetTaskId());
    ASSERT_TRUE(WaitForRuns(task, [&] { return task->GetState() != 4; }));
    const std::string log = VelmoorTest::ReadFile(tasks.LogOf(task->GetTaskId()));
    EXPECT_EQ(task->GetState(), 0) << log;
    EXPECT_NE(log.find("Number of items successfully processed: 300"), std::string::npos) << log;
    VMRAppCommon::SetAppTaskManager(nullptr);
    manager->Close();

    auto store = std::make_shared<DraveneMIMEEngineCommon::IMAPAssetStore>(
        VelmoorTest::LoopbackAccount(server.ImapPort(), "alice", "secret", true), u"check", u"", 19);
    ASSERT_EQ(store->OpenStore({}, nullptr, nullptr, nullptr, false, false, nullptr, nullptr), 0);
    auto restored = std::dynamic_pointer_cast<DraveneMIMEEngineCommon::IMAPAssetFolder>(
        store->GetRootFolder(0)->GetSubFolderByName(u"Velmoor-Restored"));
    ASSERT_TRUE(restored);
    ASSERT_EQ(restored->UpdateFolderStatus(nullptr, nullptr), 0);
    std::map<uint32_t, std::string> fetched;
    std::mutex fetchedLock;
    auto done = restored->FetchMessages(
        "1:*", nullptr, nullptr, [&](std::shared_ptr<DraveneMIMEEngineCommon::IAsset> asset, uint32_t uid) {
            auto eml = std::dynamic_pointer_cast<DraveneMIMEEngineCommon::EMLEmailAsset>(asset);
            std::lock_guard<std::mutex> hold(fetchedLock);
            fetched[uid] = eml ? std::string(eml->GetContent()->begin(), eml->GetContent()->end()) : std::string();
            return true;
        });
    ASSERT_TRUE(done.valid());
    EXPECT_EQ(done.get(), 0);
    ASSERT_EQ(fetched.size(), originals.size());
    size_t index = 0;
    for (const auto& entry : fetched) {
        EXPECT_TRUE(entry.second == originals[index]) << "item " << index << " differs";
        ++index;
    }
    store->CloseStore(nullptr, nullptr);
}

// The connection drops in the middle of a batch after the server stored messages whose answers
// never reached the client: once the run has its connection back, it asks the folder which of the
// unanswered messages arrived and sends only the others. Every message is in the folder once.
TEST_F(RestoreDovecotTest, MessagesStoredWhoseAnswersACutConnectionLostAreNotSentAgain)
{
    VelmoorTest::LogCapture quiet(700);
    VelmoorTest::DovecotServer server;
    ASSERT_TRUE(server.Started()) << VelmoorTest::ReadFile(server.LogPath());
    DraveneMIMEEngineCommon::RegisterIMAPStoreCreators();
    // The relay reads the answers: the account talks plain IMAP.
    CuttingRelay relay(server.ImapPort(), 20, 5);
    ASSERT_NE(relay.Port(), 0);
    auto backup = AddProfile("profile-1", u"Mail backup");
    auto inbox = FakeViewCacheFolder::Under(backup.viewCache->Root(), u"Inbox", "F1");
    std::vector<VMRAppCommon::AssetListEntry> rows;
    char track[8];
    for (int i = 0; i < 60; ++i) {
        std::snprintf(track, sizeof track, "t%03d", i);
        inbox->AddItem(track, Message(track), "");
        rows.push_back({"agent-1", "profile-1", "F1", track});
    }
    TaskFolder tasks;
    auto manager = tasks.OpenManager();
    ASSERT_TRUE(manager);
    VMRAppCommon::SetAppTaskManager(manager);
    std::shared_ptr<VMRAppCommon::AppTaskBase> added;
    ASSERT_EQ(manager->AddTask(VMRAppCommon::kRestoreTaskClassId, L"Restoring data to alice", nullptr, 0, added), 0);
    auto task = std::dynamic_pointer_cast<VMRAppCommon::AssetRestoreTask>(added);
    VelmoorTest::MemoryKeychain keychain;
    VelmoorTest::KeychainScope scope(&keychain);
    keychain.SetValue(DraveneMIMEEngineCommon::JoinAndEncodeBase64("orvane.velmoor.imap", "alice"), "secret");
    auto account = VelmoorTest::LoopbackAccount(relay.Port(), "alice", "secret", false);
    account->SSLTSLType = -1;
    ASSERT_EQ(task->SetRestoreTarget(DraveneMIMEEngineCommon::StoreTypeIMAP, {account}, "", false), 0);
    ASSERT_EQ(task->SetAssetList(rows, true), 0);
    manager->ScheduleTask(task->GetTaskId());
    ASSERT_TRUE(WaitForRuns(task, [&] { return task->GetState() != 4; }));
    const std::string log = VelmoorTest::ReadFile(tasks.LogOf(task->GetTaskId()));
    EXPECT_EQ(task->GetState(), 0) << log;
    EXPECT_NE(log.find("Number of items successfully processed: 60"), std::string::npos) << log;
    VMRAppCommon::SetAppTaskManager(nullptr);
    manager->Close();
    ASSERT_TRUE(relay.Cut()) << "the connection was not cut";
    ASSERT_GE(relay.Unheard(), 5) << "the server stored no message whose answer was lost";

    std::string fetched;
    server.Doveadm({"-f", "flow", "fetch", "-u", "alice", "hdr.message-id", "mailbox", "Velmoor-Restored", "all"},
                   &fetched);
    std::map<std::string, int> copies;
    for (size_t at = fetched.find("<t"); at != std::string::npos; at = fetched.find("<t", at + 1))
        ++copies[fetched.substr(at + 1, 4)];
    EXPECT_EQ(copies.size(), 60u) << fetched;
    for (const auto& [id, count] : copies)
        EXPECT_EQ(count, 1) << id;
    EXPECT_NE(log.find("Found in the target folder: not copied again."), std::string::npos) << log;
}

}  // namespace
