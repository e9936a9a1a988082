// The sync-state refresh of a backup profile over real Thunderbird and IMAP (Dovecot) sources:
// each source folder is asked to record what it holds, or to forget the record on a reset.
#include <gtest/gtest.h>

#include "sources/imap/IMAPAssetFolder.h"
#include "sources/imap/IMAPAssetStore.h"
#include "streams/transfer/TransferSettings.h"
#include "tests/profiles/engine/ProfileEngineTestSupport.h"
#include "tests/sources/imap/IMAPStoreTestSupport.h"
#include "tests/sources/thunderbird/TBStoreFixture.h"
#include "tests/support/DovecotServer.h"

using namespace ProfileEngineTest;

namespace {

constexpr int kMessages = 12;

size_t NewItemsInInbox(const std::shared_ptr<TBTest::TBAssetStore>& source)
{
    EXPECT_EQ(source->OpenStore({}, nullptr, nullptr, nullptr, false, false, nullptr, nullptr), 0);
    auto inbox = TBTest::FolderAt(source, {u"Mail", u"Local Folders", u"Inbox"});
    EXPECT_TRUE(inbox);
    const size_t count = inbox ? TBTest::Walk(inbox, 1).size() : 0;
    source->CloseStore(nullptr, nullptr);
    return count;
}

// The new items of a walk of the INBOX; `historyRows` gets the rows the store recorded before it.
size_t NewItemsInINBOX(const std::shared_ptr<DraveneMIMEEngineCommon::IMAPAssetStore>& source,
                       int* historyRows = nullptr)
{
    auto logger = std::make_shared<VelmoorTest::LineLogger>();
    EXPECT_EQ(source->OpenStore({}, nullptr, nullptr, logger, false, false, nullptr, nullptr), 0) << logger->All();
    auto inbox = source->GetINBOXFolder();
    EXPECT_TRUE(inbox);
    if (historyRows)
        *historyRows = VelmoorAssetsTest::QueryInt(source->GetDatabase(),
                                                   "SELECT COUNT(*) FROM `IMAPAssetStore.FolderAssetHistory`");
    size_t count = 0;
    if (inbox && inbox->UpdateFolderStatus(nullptr, nullptr) == 0) {
        auto iterator = inbox->GetAssetIterator(1, nullptr, nullptr, nullptr);
        if (iterator->Initialize() == 0)
            for (; iterator->IsValid(); iterator->Increment())
                count += iterator->Dereference() ? 1 : 0;
    }
    source->CloseStore(nullptr, nullptr);
    return count;
}

}  // namespace

TEST(ProfileSyncStateTest, ThunderbirdSourceIsTakenAsSyncedAndResetAgain)
{
    VelmoorTest::TempDir dir;
    const auto profileFolder = dir / "thunderbird";
    const auto inbox = profileFolder / "Mail" / "Local Folders" / "Inbox";
    std::filesystem::create_directories(inbox.parent_path());
    const auto headers = TBTest::WriteMbox(inbox, kMessages, TBTest::MboxOptions{});
    auto summary = inbox;
    summary += ".msf";
    TBTest::WriteBytes(summary, TBTest::MorkSummary(headers));

    auto source = std::make_shared<TBTest::TBAssetStore>(profileFolder.u16string(), u"", (dir / "tb.db").u16string(),
                                                         false, true);
    auto profile = MakeProfile(dir, ProfileKindBackup, {{"a-source", StoreRoleSource, source}});
    ASSERT_EQ(profile->Initialize(), 0);

    // A first backup's walk hands everything over.
    EXPECT_EQ(NewItemsInInbox(source), static_cast<size_t>(kMessages));
    EXPECT_EQ(NewItemsInInbox(source), 0u);

    // Without the reset the folder only catches up with its summary: nothing comes back.
    EXPECT_EQ(profile->MarkSourceAsSynced(nullptr, nullptr, 0), 0);
    EXPECT_EQ(profile->OpenCount(), 0);
    EXPECT_EQ(NewItemsInInbox(source), 0u);

    // The reset the legacy upgrade asks for: the next backup reads every message again.
    EXPECT_EQ(profile->RebuildSyncState(nullptr, nullptr, true), 0);
    EXPECT_EQ(NewItemsInInbox(source), static_cast<size_t>(kMessages));
    profile->Terminate();
}

TEST(ProfileSyncStateTest, IMAPSourceIsTakenAsSyncedAndResetAgain)
{
    VelmoorTest::DovecotServer server;
    ASSERT_TRUE(server.Started());
    DVTransfer::SetExtraCABundle(server.CAFile().string());
    std::shared_ptr<void> trusted(nullptr, [](void*) { DVTransfer::SetExtraCABundle(""); });
    for (const char* id : {"m1", "m2", "m3"})
        server.AddMessage("alice", std::string("From: a@example.com\r\nTo: b@example.com\r\nSubject: ") + id +
                                       "\r\nMessage-ID: <" + id + "@example.com>\r\n\r\nBody\r\n");
    VelmoorTest::TempDir dir;
    auto source = std::make_shared<DraveneMIMEEngineCommon::IMAPAssetStore>(
        VelmoorTest::LoopbackAccount(server.ImapPort(), "alice", "secret"), u"Account",
        (dir / "imap.db").u16string(), 19);
    auto profile = MakeProfile(dir, ProfileKindBackup, {{"a-source", StoreRoleSource, source}});
    ASSERT_EQ(profile->Initialize(), 0);

    // "From Now Onwards": what the account holds now is recorded as handed over.
    EXPECT_EQ(profile->MarkSourceAsSynced(nullptr, nullptr, 0), 0);
    int rows = -1;
    EXPECT_EQ(NewItemsInINBOX(source, &rows), 0u);
    EXPECT_EQ(rows, 3);

    // The reset forgets the record.
    EXPECT_EQ(profile->RebuildSyncState(nullptr, nullptr, true), 0);
    NewItemsInINBOX(source, &rows);
    EXPECT_EQ(rows, 0);
    profile->Terminate();
}
