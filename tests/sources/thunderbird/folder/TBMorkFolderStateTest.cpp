// The row states of a folder's messages through syncs and walks, and summaries and values that
// must not lead the folder astray: damaged summaries, huge sizes, store tokens naming other
// files, identities that collide.
#include <gtest/gtest.h>

#include <set>

#include "assets/FailedItemIterator.h"
#include "core/text/CRC32.h"
#include "tests/sources/thunderbird/TBStoreFixture.h"

using namespace TBTest;

namespace {

constexpr int64_t kStateTime = 1797000000;

class TBMorkFolderStateTest : public ::testing::Test {
protected:
    fs::path Local() const { return dir_ / "Mail/Local Folders"; }

    void WriteSummary(const fs::path& mbox, const std::vector<Header>& headers, int tick)
    {
        fs::path summary = mbox;
        summary += ".msf";
        WriteBytes(summary, MorkSummary(headers));
        SetFileTime(summary, kStateTime + tick);
    }

    std::map<std::string, std::string> StatusByKey(const std::shared_ptr<TBMorkFolder>& folder)
    {
        return Column(folder->GetDatabase(),
                      "SELECT MSGKEY, QUERYSTATUS FROM `TBStore.MorkAssetsV1` WHERE FOLDERID = " + FolderRow(folder));
    }

    void SetStatus(const std::shared_ptr<TBMorkFolder>& folder, uint32_t key, int status)
    {
        sqlite3_exec(folder->GetDatabase(),
                     ("UPDATE `TBStore.MorkAssetsV1` SET QUERYSTATUS = " + std::to_string(status) +
                      " WHERE MSGKEY = " + std::to_string(key) + " AND FOLDERID = " + FolderRow(folder))
                         .c_str(),
                     nullptr, nullptr, nullptr);
    }

    VelmoorTest::TempDir dir_;
};

TEST_F(TBMorkFolderStateTest, VanishedHeadersAndPendingRowsThroughSyncAndWalk)
{
    auto headers = WriteMbox(Local() / "Inbox", 6, MboxOptions{});
    WriteSummary(Local() / "Inbox", headers, 0);
    // A second folder with the same messages: its rows are never touched by the first's sync.
    WriteMbox(Local() / "Copy", 6, MboxOptions{});
    WriteSummary(Local() / "Copy", headers, 0);
    auto store = OpenStore(dir_.Path());
    auto inbox = FolderAt(store, {u"Mail", u"Local Folders", u"Inbox"});
    auto copy = FolderAt(store, {u"Mail", u"Local Folders", u"Copy"});
    ASSERT_TRUE(inbox && copy);
    ASSERT_EQ(inbox->SyncWithSummary(nullptr), 0);
    ASSERT_EQ(copy->SyncWithSummary(nullptr), 0);
    const int statuses[] = {0, 1, 2, 3, 5, 4};
    for (uint32_t key = 1; key <= 6; ++key)
        SetStatus(inbox, key, statuses[key - 1]);

    // A time equal to the stored one: the summary is not read even though it changed.
    WriteSummary(Local() / "Inbox", {}, 0);
    ASSERT_EQ(inbox->SyncWithSummary(nullptr), 0);
    EXPECT_EQ(StatusByKey(inbox).size(), 6u);

    WriteSummary(Local() / "Inbox", {}, 5);
    ASSERT_EQ(inbox->SyncWithSummary(nullptr), 0);
    const std::map<std::string, std::string> afterVanish = {{"2", "3"}, {"3", "3"}, {"4", "3"}, {"5", "3"}, {"6", "4"}};
    EXPECT_EQ(StatusByKey(inbox), afterVanish) << "a new row goes, a frozen one stays, the others are deleted";
    EXPECT_EQ(StatusByKey(copy).size(), 6u);
    for (const auto& [key, status] : StatusByKey(copy))
        EXPECT_EQ(status, "0") << key;

    // Back in the summary, unchanged: rows keep their state; one header changed: status 2.
    auto changed = headers;
    changed[1].flags = 0x1;
    WriteSummary(Local() / "Inbox", changed, 9);
    SetStatus(inbox, 3, 1);
    ASSERT_EQ(inbox->SyncWithSummary(nullptr), 0);
    const std::map<std::string, std::string> afterReturn = {{"1", "0"}, {"2", "2"}, {"3", "1"},
                                                            {"4", "3"}, {"5", "3"}, {"6", "4"}};
    EXPECT_EQ(StatusByKey(inbox), afterReturn);

    // Statuses 0, 2, 3 and 5 give a new, a modified, a deleted and a modified result.
    SetStatus(inbox, 4, 3);
    SetStatus(inbox, 5, 5);
    std::map<int, int> kinds;
    for (const auto& item : Walk(inbox, 1))
        ++kinds[item.kind];
    EXPECT_EQ(kinds[AssetQueryResultNew], 1);
    EXPECT_EQ(kinds[AssetQueryResultModified], 2);
    EXPECT_EQ(kinds[AssetQueryResultDeleted], 1);
    // The deleted row is gone; the message whose content was missing before is read now.
    const std::map<std::string, std::string> afterWalk = {{"1", "1"}, {"2", "1"}, {"3", "1"}, {"5", "1"}, {"6", "4"}};
    EXPECT_EQ(StatusByKey(inbox), afterWalk);
}

TEST_F(TBMorkFolderStateTest, PassingWithoutReadingAndResettingTheFolder)
{
    auto headers = WriteMbox(Local() / "Inbox", 4, MboxOptions{});
    WriteSummary(Local() / "Inbox", headers, 0);
    auto store = OpenStore(dir_.Path());
    auto inbox = FolderAt(store, {u"Mail", u"Local Folders", u"Inbox"});
    ASSERT_TRUE(inbox);

    // Moving on without a dereference writes nothing: the item stays pending.
    auto iterator = inbox->GetAssetIterator(1, nullptr, nullptr, nullptr);
    ASSERT_EQ(iterator->Initialize(), 0);
    iterator->Dereference();
    iterator->Increment();  // the first row is delivered
    iterator->Increment();  // the second is passed unread
    iterator.reset();
    std::map<std::string, std::string> statuses = StatusByKey(inbox);
    EXPECT_EQ(statuses["1"], "1");
    EXPECT_EQ(statuses["2"], "0");
    EXPECT_EQ(Walk(inbox, 1).size(), 3u);

    // Kind 2 is no walk of this folder; a dereference before Initialize is empty.
    EXPECT_FALSE(inbox->GetAssetIterator(2, nullptr, nullptr, nullptr));
    auto fresh = inbox->GetAssetIterator(0, nullptr, nullptr, nullptr);
    auto empty = fresh->Dereference();
    EXPECT_FALSE(empty->GetAsset());
    EXPECT_EQ(empty->GetStatusCode(), 2);

    // Without reset every pending row becomes new, a deleted one too; with reset the next walk
    // lists every message of the summary as new.
    SetStatus(inbox, 2, 3);
    SetStatus(inbox, 3, 2);
    EXPECT_EQ(inbox->UpdateNewAssetStatus("", nullptr, nullptr, 0), 0);
    statuses = StatusByKey(inbox);
    EXPECT_EQ(statuses["2"], "0");
    EXPECT_EQ(statuses["3"], "0");
    EXPECT_EQ(inbox->UpdateNewAssetStatus("", nullptr, nullptr, 1), 0);
    auto items = Walk(inbox, 1);
    ASSERT_EQ(items.size(), 4u);
    for (const auto& item : items)
        EXPECT_EQ(item.kind, AssetQueryResultNew);

    // One message by its id; an unknown id leaves the out asset alone.
    std::shared_ptr<IAsset> asset;
    EXPECT_EQ(inbox->RetrieveAsset(items[2].assetId, nullptr, nullptr, nullptr, &asset), 0);
    auto eml = std::dynamic_pointer_cast<EMLEmailAsset>(asset);
    ASSERT_TRUE(eml);
    EXPECT_EQ(std::string(eml->GetContent()->begin(), eml->GetContent()->end()), items[2].bytes);
    std::shared_ptr<IAsset> untouched;
    EXPECT_EQ(inbox->RetrieveAsset("12345", nullptr, nullptr, nullptr, &untouched), 0);
    EXPECT_FALSE(untouched);
}

// A message whose copy failed keeps its pending state, new or modified, and the next walk yields
// it again; the messages copied meanwhile are recorded.
TEST_F(TBMorkFolderStateTest, MessagesWhoseCopyFailedAreYieldedAgainByTheNextWalk)
{
    auto headers = WriteMbox(Local() / "Inbox", 4, MboxOptions{});
    WriteSummary(Local() / "Inbox", headers, 0);
    auto store = OpenStore(dir_.Path());
    auto inbox = FolderAt(store, {u"Mail", u"Local Folders", u"Inbox"});
    ASSERT_TRUE(inbox);
    ASSERT_EQ(inbox->SyncWithSummary(nullptr), 0);
    SetStatus(inbox, 3, 2);

    std::vector<std::pair<std::string, int>> failed;
    {
        auto iterator = inbox->GetAssetIterator(1, nullptr, nullptr, nullptr);
        auto failures = std::dynamic_pointer_cast<IFailedItemIterator>(iterator);
        ASSERT_TRUE(failures);
        ASSERT_EQ(iterator->Initialize(), 0);
        for (int row = 1; iterator->IsValid(); ++row) {
            auto item = iterator->Dereference();
            ASSERT_TRUE(item->GetAsset());
            if (row == 2 || row == 4) {
                iterator->Increment();
                continue;
            }
            failed.emplace_back(item->GetAssetId(), item->GetResultKind());
            failures->IncrementAfterFailure();
        }
    }
    ASSERT_EQ(failed.size(), 2u);
    EXPECT_EQ(failed[0].second, AssetQueryResultNew);
    EXPECT_EQ(failed[1].second, AssetQueryResultModified);
    const std::map<std::string, std::string> afterFailures = {{"1", "0"}, {"2", "1"}, {"3", "2"}, {"4", "1"}};
    EXPECT_EQ(StatusByKey(inbox), afterFailures);

    std::vector<std::pair<std::string, int>> again;
    for (const auto& item : Walk(inbox, 1))
        again.emplace_back(item.assetId, item.kind);
    EXPECT_EQ(again, failed);
    EXPECT_TRUE(Walk(inbox, 1).empty());
}

// Four bytes appended to `subject` that make the header's identity equal `target`.
std::string ForgeSubject(const Header& h, uint32_t target)
{
    static uint32_t table[256];
    static uint8_t topIndex[256];
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
        topIndex[c >> 24] = static_cast<uint8_t>(n);
    }
    auto forward = [&](uint32_t reg, const std::string& bytes) {
        for (unsigned char b : bytes)
            reg = (reg >> 8) ^ table[(reg ^ b) & 0xFF];
        return reg;
    };
    auto backward = [&](uint32_t reg, const std::string& bytes) {
        for (size_t i = bytes.size(); i-- > 0;) {
            const uint8_t index = topIndex[reg >> 24];
            reg = ((reg ^ table[index]) << 8) | (index ^ static_cast<uint8_t>(bytes[i]));
        }
        return reg;
    };
    const std::string prefix = h.messageId + h.sender + h.subject;
    const std::string suffix = std::to_string(h.date);
    const uint32_t before = forward(0xFFFFFFFFu, prefix);
    uint32_t want = backward(~target, suffix);
    // Four unknown bytes: step back with zero bytes, then the bytes are what makes up the rest.
    for (int i = 0; i < 4; ++i) {
        const uint8_t index = topIndex[want >> 24];
        want = ((want ^ table[index]) << 8) | index;
    }
    const uint32_t patch = want ^ before;
    std::string forged = h.subject;
    for (int i = 0; i < 4; ++i)
        forged += static_cast<char>((patch >> (8 * i)) & 0xFF);
    return forged;
}

uint32_t Identity(const Header& h)
{
    const std::string bytes = h.messageId + h.sender + h.subject + std::to_string(h.date);
    return DraveneStringUtilities::CRC32Update(0, bytes.data(), bytes.size());
}

TEST_F(TBMorkFolderStateTest, CollidingIdentitiesHugeSizesAndDamagedSummaries)
{
    auto headers = WriteMbox(Local() / "Inbox", 4, MboxOptions{});
    // The third is an exact duplicate of the first (but for its key); the fourth collides by
    // checksum with the second; the second claims 4 GiB of mbox.
    headers[2].messageId = headers[0].messageId;
    headers[2].sender = headers[0].sender;
    headers[2].subject = headers[0].subject;
    headers[2].date = headers[0].date;
    headers[3].subject = ForgeSubject(headers[3], Identity(headers[1]));
    ASSERT_EQ(Identity(headers[3]), Identity(headers[1]));
    headers[1].size = 0xFFFFFFFF;
    headers[1].offlineSize = 0xFFFFFFFF;
    WriteSummary(Local() / "Inbox", headers, 0);
    auto store = OpenStore(dir_.Path());
    auto inbox = FolderAt(store, {u"Mail", u"Local Folders", u"Inbox"});
    ASSERT_TRUE(inbox);
    auto items = Walk(inbox, 0);
    ASSERT_EQ(items.size(), 4u) << "each header keeps a row of its own";
    std::set<std::string> ids;
    for (const auto& item : items) {
        ids.insert(item.assetId);
        EXPECT_EQ(item.assetFlags & 4, 0);
        EXPECT_EQ(item.bytes.find("X-Mozilla-Status"), 0u);
    }
    EXPECT_EQ(ids.size(), 4u);
    // The identities are stable: a later sync of the same summary changes nothing.
    WriteSummary(Local() / "Inbox", headers, 3);
    Walk(inbox, 1);
    EXPECT_TRUE(Walk(inbox, 1).empty());

    // A damaged summary: no rows change, no time is stored, nothing crashes.
    for (const std::string& damage : {std::string("garbage \x01\x02 not mork"), MorkSummary(headers).substr(0, 400),
                                      std::string("// <!-- <mdb:mork:z v=\"1.4\"/> -->\n{1:^80 [1(^99^999)]")}) {
        fs::path summary = Local() / "Inbox.msf";
        WriteBytes(summary, damage);
        SetFileTime(summary, kStateTime + 20);
        EXPECT_EQ(inbox->SyncWithSummary(nullptr), 0);
        EXPECT_EQ(inbox->RefreshProperties(), 0);
        EXPECT_EQ(StatusByKey(inbox).size(), 4u);
    }
    fs::remove(Local() / "Inbox.msf");
    EXPECT_EQ(inbox->SyncWithSummary(nullptr), 2);
}

TEST_F(TBMorkFolderStateTest, MaildirTokensNameOneFileInCur)
{
    const fs::path folder = Local() / "Box";
    const std::string message = "Subject: kept\nMessage-ID: <k@example.org>\n\nbody\n";
    WriteBytes(folder / "cur/good", message);
    WriteBytes(folder / "x", message);  // what "../x" would reach
    WriteBytes(folder / "cur/short", message);
    std::vector<Header> headers(3);
    const char* tokens[] = {"good", "../x", "short"};
    for (uint32_t i = 0; i < 3; ++i) {
        headers[i].key = i + 1;
        headers[i].messageId = "k" + std::to_string(i);
        headers[i].subject = "s";
        headers[i].sender = "a";
        headers[i].size = static_cast<uint32_t>(message.size()) + (i == 2 ? 1 : 0);
        headers[i].storeToken = tokens[i];
    }
    WriteSummary(folder, headers, 0);
    auto store = OpenStore(dir_.Path());
    auto box = FolderAt(store, {u"Mail", u"Local Folders", u"Box"});
    ASSERT_TRUE(box);
    std::map<std::string, WalkItem> byId;
    for (auto& item : Walk(box, 0))
        byId[item.assetId] = item;
    const auto tokenOf = Column(store->GetDatabase(), "SELECT MORKASSETUID, STORETOKEN FROM `TBStore.MorkAssetsV1`");
    ASSERT_EQ(byId.size(), 3u);
    for (const auto& [id, item] : byId) {
        if (tokenOf.at(id) == "good") {
            EXPECT_EQ(item.bytes, message);
        } else {
            EXPECT_EQ(item.assetFlags & 4, 4) << tokenOf.at(id);
        }
    }
}

TEST_F(TBMorkFolderStateTest, SyncTokensAndFolderIdChanges)
{
    WriteMbox(dir_ / "ImapMail/Work.old/INBOX", 1, MboxOptions{});
    WriteSummary(dir_ / "ImapMail/Work.old/INBOX", {}, 0);
    auto store = OpenStore(dir_.Path());
    auto root = std::dynamic_pointer_cast<TBMorkFolder>(store->GetRootFolder(0));
    ASSERT_TRUE(root);
    EXPECT_EQ(root->GetSyncToken(), "%2F");
    auto inbox = FolderAt(store, {u"ImapMail", u"Work.old", u"INBOX"});
    ASSERT_TRUE(inbox);
    EXPECT_EQ(inbox->GetSyncToken(), "%2FImapMail%2FWork%2FINBOX%2F");
    EXPECT_THROW(inbox->MapFileName(nullptr), std::runtime_error);

    EXPECT_TRUE(inbox->SetFolderId("renamed-id"));
    EXPECT_EQ(QueryInt(store->GetDatabase(), "SELECT ROWID FROM `TBStore.MorkFoldersV1UIDUpdated` WHERE FOLDERUID = "
                                          "'renamed-id'"),
              inbox->GetFolderRowId());
}

}  // namespace
