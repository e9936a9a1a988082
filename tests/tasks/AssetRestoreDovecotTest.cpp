// A restore into an IMAP account of a private Dovecot on loopback: the received date and the
// read state of each item reach the server.
#include <gtest/gtest.h>

#include <map>
#include <mutex>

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
    // More items than the restore hands over at once, of different sizes.
    std::vector<std::string> originals;
    std::vector<VMRAppCommon::AssetListEntry> rows;
    char track[8];
    for (int i = 0; i < 100; ++i) {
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
    EXPECT_NE(log.find("Number of items successfully processed: 100"), std::string::npos) << log;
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

}  // namespace
