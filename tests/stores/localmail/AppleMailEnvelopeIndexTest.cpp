// The Envelope Index store: opening beside the history table, identities, the mailbox tree of
// each mail-data version, message files, incremental passes over a changing index, the mapping of
// another store's items, change notifications and a locked index.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "assets/FailedItemIterator.h"
#include "assets/StoreNotifications.h"
#include "core/notify/DVNotificationCenter.h"
#include "core/timer/DelayedCBInvoker.h"
#include "stores/localmail/AppleMailAssetFolderSQLITE.h"
#include "stores/localmail/AppleMailDBStoreSQLITE.h"
#include "stores/localmail/AppleMailboxURL.h"
#include "tests/stores/localmail/AppleMailTestSupport.h"
#include "tests/stores/localmail/EnvelopeIndexBuilder.h"
#include "tests/core/threads/ThreadTestSupport.h"
#include "tests/support/TempDir.h"

using namespace VelmoorAppleMailTest;
namespace fs = std::filesystem;

namespace {

constexpr int kNew = 0, kModified = 1, kDeleted = 2, kSkipped = 3;
constexpr const char* kIndexUUID = "11111111-2222-4333-8444-555555555555";
constexpr const char* kAccount = "AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE";

std::shared_ptr<AppleMailDBStoreSQLITE> Open(const fs::path& root, int expected = 0,
                                             std::shared_ptr<DraveneCommon::ICancelable> cancel = nullptr)
{
    auto store = std::make_shared<AppleMailDBStoreSQLITE>(Sys(root), u"", 0, u"");
    EXPECT_EQ(store->OpenStore({}, nullptr, cancel, nullptr, false, false, nullptr, nullptr), expected);
    return store;
}

std::shared_ptr<AppleMailAssetFolderSQLITE> Mailbox(AppleMailDBStoreSQLITE& store, int64_t rowId)
{
    return store.FindFolderByMailboxRowId(rowId);
}

struct PassItem {
    int kind;
    std::string uid;
    std::string subject;
    bool partial;
    bool operator==(const PassItem&) const = default;
};

std::ostream& operator<<(std::ostream& out, const PassItem& item)
{
    return out << item.kind << ":" << item.uid << ":" << item.subject << (item.partial ? ":partial" : "");
}

std::vector<PassItem> RunPass(const std::shared_ptr<AppleMailAssetFolderSQLITE>& folder, int kind,
                              std::shared_ptr<DraveneCommon::ICancelable> cancel = nullptr, int* initialized = nullptr)
{
    std::vector<PassItem> items;
    auto it = folder->GetAssetIterator(kind, nullptr, cancel, nullptr);
    const int result = it->Initialize();
    if (initialized)
        *initialized = result;
    for (; it->IsValid(); it->Increment()) {
        auto r = it->Dereference();
        auto email = std::dynamic_pointer_cast<IEmailAsset>(r->GetAsset());
        items.push_back({r->GetResultKind(), r->GetAssetId(),
                         email ? DraveneStringUtilities::WideToUTF8(email->GetSubject()) : std::string(),
                         email && (email->GetFlags() & IAsset::PartialFlag) != 0});
    }
    std::sort(items.begin(), items.end(), [](const PassItem& a, const PassItem& b) { return a.uid < b.uid; });
    return items;
}

// "rowid:status" of one folder's history rows, through the sqlite3 tool when it is there.
std::string History(AppleMailDBStoreSQLITE& store, int64_t folder)
{
    std::string out;
    auto statement = DraveneCommon::SQLitePrepare(
        store.GetDatabase(),
        "SELECT MESSAGEROWID, STATUS FROM `AppleMailDBStoreSQLITE.FolderAssetHistory` WHERE FOLDERUID=?1 ORDER BY 1", -1,
        folder);
    while (statement && sqlite3_step(statement.get()) == SQLITE_ROW)
        out += std::to_string(sqlite3_column_int64(statement.get(), 0)) + ":" +
               std::to_string(sqlite3_column_int(statement.get(), 1)) + " ";
    return out;
}

// A version-3 data folder: INBOX (1) of an IMAP account and a local mailbox "Archive Old" (2).
struct V3Fixture {
    VelmoorTest::TempDir dir;
    fs::path root = dir.Path();
    fs::path inbox = root / "V3" / kAccount / "INBOX.mbox" / kIndexUUID / "Data";
    std::unique_ptr<EnvelopeIndexBuilder> index;

    V3Fixture()
    {
        index = std::make_unique<EnvelopeIndexBuilder>(root / "V3/MailData/Envelope Index");
        index->Property("UUID", kIndexUUID);
        index->Mailbox(1, std::string("imap://") + kAccount + "/INBOX");
        index->Mailbox(2, "local:///Archive%20Old");
        Mkdir(inbox);
        Mkdir(root / "V3/Mailboxes/Archive Old.mbox");
    }
    void File(int64_t rowId, const std::string& subject, const std::string& suffix = ".emlx")
    {
        std::string digits = std::to_string(rowId);
        fs::path folder = inbox;
        for (size_t i = digits.size() > 3 ? digits.size() - 3 : 0; i > 0; --i)
            folder /= digits.substr(i - 1, 1);
        WriteEmlx(folder / "Messages" / (digits + suffix), subject);
    }
};

}  // namespace

TEST(AppleMailEnvelopeIndex, OpenCloseAndCancel)
{
    V3Fixture f;
    auto store = Open(f.root);
    EXPECT_TRUE(store->GetOpenState());
    EXPECT_EQ(store->GetStoreName(), u"Apple Mail Store");
    EXPECT_EQ(store->GetEnvelopeIndexVersion(), 9);
    EXPECT_EQ(store->GetEnvelopeIndexMinorVersion(), 3);
    EXPECT_EQ(store->GetEnvelopeIndexUUID(), DraveneStringUtilities::UTF8ToWide(kIndexUUID));
    EXPECT_NE(store->GetEnvelopeIndexDB(), nullptr);
    EXPECT_EQ(store->OpenStore({}, nullptr, nullptr, nullptr, false, false, nullptr, nullptr), 0);
    EXPECT_EQ(store->CloseStore(nullptr, nullptr), 0);
    EXPECT_EQ(store->GetEnvelopeIndexDB(), nullptr);
    EXPECT_EQ(store->GetRootFolder(0), nullptr);

    auto cancelled = Open(f.root, 1, std::make_shared<CountingCancel>(0));
    EXPECT_FALSE(cancelled->GetOpenState());
    EXPECT_EQ(cancelled->GetRootFolder(0), nullptr);
    EXPECT_EQ(cancelled->GetEnvelopeIndexDB(), nullptr);

    auto created = std::make_shared<AppleMailDBStoreSQLITE>(Sys(f.root), u"", 0, u"");
    EXPECT_EQ(created->OpenStore({}, nullptr, nullptr, nullptr, true, false, nullptr, nullptr), 2);

    // Without a minor version the holder keeps the version; a UUID of another shape is not kept.
    f.index->Exec("DELETE FROM properties WHERE key='minor_version'");
    f.index->Property("UUID", "..%2F..%2Fetc");
    auto second = Open(f.root);
    EXPECT_EQ(second->GetEnvelopeIndexMinorVersion(), 9);
    EXPECT_TRUE(second->GetEnvelopeIndexUUID().empty());
}

TEST(AppleMailEnvelopeIndex, OpenFailures)
{
    VelmoorTest::TempDir noProperties;
    EnvelopeIndexBuilder bare(noProperties / "V3/MailData/Envelope Index", false);
    Open(noProperties.Path(), 2);
    VelmoorTest::TempDir empty;
    Open(empty.Path(), 2);
}

TEST(AppleMailEnvelopeIndex, Identities)
{
    V3Fixture f;
    f.index->Message(10, 1, 0, 1600000000, 1600000050, "a@example.com", "Ann", "Zero id", 777);
    f.index->Message(11, 1, 4242);
    // Equal dates, told apart by sender name, address and subject.
    f.index->Message(12, 1, 0, 1500000000, 1500000001, "b@example.com", "Bob", "First");
    f.index->Message(13, 1, 0, 1500000000, 1500000001, "c@example.com", "Cid", "Second");
    auto store = Open(f.root);
    EXPECT_EQ(store->GetMessageUID(10), "com.dravene.applegen-1600000000+777");
    EXPECT_EQ(store->GetMessageUID(11), "4242");
    EXPECT_EQ(store->GetMessageUID(99), "");
    EXPECT_EQ(store->GetFileId("4242", 1), 11);
    EXPECT_EQ(store->GetFileId("4242", 0), 0);
    EXPECT_EQ(store->GetFileId("4242", 2), 0);

    f.index->Exec("UPDATE messages SET message_id=NULL WHERE ROWID IN (12, 13)");
    auto inbox = Mailbox(*store, 1);
    for (int64_t row : {12, 13}) {
        std::u16string path;
        std::string identity;
        auto item = inbox->BuildMessageItem(row, path, identity);
        ASSERT_TRUE(item);
        EXPECT_EQ(identity.rfind("UID:", 0), 0u);
        EXPECT_TRUE(item->GetFlags() & IAsset::PartialFlag);  // header-only: no file
        EXPECT_EQ(store->GetFileId(identity, 1), row);
    }
    EXPECT_EQ(store->GetFileId("UID:1|x|2", 1), 0);
    EXPECT_EQ(store->GetFileId("UID:1", 1), 0);
}

TEST(AppleMailEnvelopeIndex, TreesOfEachVersion)
{
    {
        SCOPED_TRACE("version 1");
        VelmoorTest::TempDir dir;
        EnvelopeIndexBuilder index(dir / "Envelope Index");
        index.Mailbox(1, "imap://ann@mail.example.com/INBOX");
        index.Mailbox(2, "imap://ann@mail.example.com/INBOX/Work");
        index.Mailbox(3, "imap://bob@mail.me.com/INBOX");
        index.Mailbox(4, "local:///Notes");
        index.Mailbox(5, "local:///a/%2E%2E/%2E%2E/Outside");
        index.Mailbox(6, "imap://ann@mail.example.com/Missing");
        Mkdir(dir / "IMAP-ann@mail.example.com/INBOX.imapmbox/Work.imapmbox");
        Mkdir(dir / "AosIMAP-bob/INBOX.imapmbox");
        Mkdir(dir / "Mailboxes/Notes");
        Mkdir(dir / "Outside.mbox");
        auto store = Open(dir.Path());
        EXPECT_EQ(Tree(*store), Sorted({"AosIMAP-bob|0", "AosIMAP-bob/INBOX|0",
                                                           "IMAP-ann@mail.example.com|0",
                                                           "IMAP-ann@mail.example.com/INBOX|0",
                                                           "IMAP-ann@mail.example.com/INBOX/Work|0", "Mailboxes|0",
                                                           "Mailboxes/Notes|0"}));
        EXPECT_EQ(Mailbox(*store, 2)->GetName(), u"Work");
        EXPECT_EQ(Mailbox(*store, 1)->GetFolderId(), "1");
    }
    {
        SCOPED_TRACE("version 2: no account map, no folders");
        VelmoorTest::TempDir dir;
        EnvelopeIndexBuilder index(dir / "V2/MailData/Envelope Index");
        WriteBytes(dir / "V2/MailData/Accounts.plist", "<plist/>");
        index.Mailbox(1, "imap://ann@mail.example.com/INBOX");
        Mkdir(dir / "V2/IMAP-ann@mail.example.com/INBOX.mbox");
        auto store = Open(dir.Path());
        EXPECT_TRUE(Tree(*store).empty());
    }
    {
        SCOPED_TRACE("version 3");
        V3Fixture f;
        f.index->Mailbox(3, std::string("imap://") + kAccount + "/..%2Fx");
        f.index->Mailbox(4, std::string("imap://") + kAccount + "/a%5C..%5C..%5Cx");
        Mkdir(f.root / "V3/x.mbox");
        auto store = Open(f.root);
        EXPECT_EQ(Tree(*store), Sorted({std::string(kAccount) + "|0",
                                                           std::string(kAccount) + "/INBOX|0",
                                                           "On My Mac (Mailboxes)|0",
                                                           "On My Mac (Mailboxes)/Archive Old|0"}));
    }
    {
        SCOPED_TRACE("version 4 local account part");
        VelmoorTest::TempDir dir;
        EnvelopeIndexBuilder index(dir / "V4/MailData/Envelope Index");
        index.Mailbox(7, "local://ABC/Drafts");
        Mkdir(dir / "V4/ABC/Drafts.mbox");
        auto store = Open(dir.Path());
        EXPECT_EQ(Tree(*store), Sorted({"On My Mac (ABC)|0", "On My Mac (ABC)/Drafts|0"}));
        EXPECT_EQ(Mailbox(*store, 7)->GetFolderType(), FolderTypeMail);
    }
}

TEST(AppleMailEnvelopeIndex, MailboxURLElementsTable)
{
    const std::map<std::u16string, std::u16string> none;
    struct Case {
        const char* url;
        int version;
        bool mapped;
        std::vector<std::u16string> elements;
    };
    const std::vector<Case> cases = {
        {"local:///Archive%20Old", 3, true, {u"Mailboxes", u"Archive Old"}},
        {"imap://u@h/INBOX/./Work", 1, true, {u"IMAP-u@h", u"INBOX", u"Work"}},
        {"imap://acct/../x", 5, false, {}},
        {"imap://acct/%2E%2E/x", 5, false, {}},
        {"imap://acct/a%2F..%2F..", 5, false, {}},
        {"imap://acct/a%5Cb", 5, false, {}},
        {"imap://acct/a%00b", 5, false, {}},
        {"imap://../INBOX", 4, false, {}},
        {"local://%2E%2E/INBOX", 4, false, {}},
        {"imap://acct", 5, false, {}},
        {"", 3, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        AppleMailboxPath path;
        EXPECT_EQ(MapMailboxURL(c.url, c.version, none, path), c.mapped);
        EXPECT_EQ(path.elements, c.elements);
    }
}

TEST(AppleMailEnvelopeIndex, MessageFileDigitsAndLabels)
{
    V3Fixture f;
    f.index->Mailbox(3, std::string("imap://") + kAccount + "/Starred", 1);
    Mkdir(f.root / "V3" / kAccount / "Starred.mbox");
    for (int64_t row : {999, 1000, 1234567})
        f.index->Message(row, 1, row);
    f.index->Label(1000, 3);
    f.File(999, "s999");
    f.File(1000, "s1000");
    f.File(1234567, "s1234567", ".partial.emlx");
    auto store = Open(f.root);
    auto inbox = Mailbox(*store, 1);
    std::u16string path;
    EXPECT_TRUE(inbox->FindMessageFile(999, path));
    EXPECT_EQ(path, Sys(f.inbox / "Messages/999.emlx"));
    EXPECT_TRUE(inbox->FindMessageFile(1000, path));
    EXPECT_EQ(path, Sys(f.inbox / "1/Messages/1000.emlx"));
    EXPECT_TRUE(inbox->FindMessageFile(1234567, path));
    EXPECT_EQ(path, Sys(f.inbox / "4/3/2/1/Messages/1234567.partial.emlx"));
    EXPECT_EQ(inbox->GetAssetCount(), 3u);

    auto starred = Mailbox(*store, 3);
    EXPECT_EQ(starred->GetSourceMailbox(), 1);
    EXPECT_EQ(starred->GetAssetCount(), 1u);
    EXPECT_EQ(RunPass(starred, 1), (std::vector<PassItem> {{kNew, "1000", "s1000", false}}));
    std::shared_ptr<IAsset> found;
    EXPECT_EQ(starred->RetrieveAsset("1000", nullptr, nullptr, nullptr, &found), 0);
    EXPECT_TRUE(found);
}

TEST(AppleMailEnvelopeIndex, PassesOverAChangingIndex)
{
    V3Fixture f;
    f.index->Message(1, 1, 501);
    f.index->Message(2, 1, 502);
    f.index->Message(3, 1, 503);
    f.File(1, "one");
    f.File(2, "two");
    // 3 has no file yet: a header-only item. 4 has neither file nor... it has a row; 5 is skipped.
    auto store = Open(f.root);
    auto inbox = Mailbox(*store, 1);
    EXPECT_EQ(RunPass(inbox, 1), (std::vector<PassItem> {{kNew, "501", "one", false},
                                                         {kNew, "502", "two", false},
                                                         {kNew, "503", "Hello", true}}));
    EXPECT_EQ(History(*store, 1), "1:1 2:1 3:3 ");
    EXPECT_TRUE(RunPass(inbox, 1).empty());

    // New, removed, and the header-only message downloaded in full.
    f.index->Message(4, 1, 504);
    f.File(4, "four");
    f.index->Remove(2);
    f.File(3, "three");
    EXPECT_EQ(RunPass(inbox, 1), (std::vector<PassItem> {{kDeleted, "502", "", false},
                                                         {kModified, "503", "three", false},
                                                         {kNew, "504", "four", false}}));
    EXPECT_EQ(History(*store, 1), "1:1 3:1 4:1 ");

    // A cancelled pass changes nothing.
    f.index->Message(5, 1, 505);
    f.index->Message(6, 1, 506);
    int initialized = -1;
    EXPECT_TRUE(RunPass(inbox, 1, std::make_shared<CountingCancel>(0), &initialized).empty());
    EXPECT_EQ(initialized, 1);
    EXPECT_EQ(History(*store, 1), "1:1 3:1 4:1 ");

    // A full pass yields every present row and records nothing.
    EXPECT_EQ(RunPass(inbox, 0).size(), 5u);
    EXPECT_EQ(History(*store, 1), "1:1 3:1 4:1 5:0 6:0 ");
    store->ClearAssetQuery("1");
    EXPECT_EQ(History(*store, 1), "");
}

// Outcomes are stored in groups: a pass left part-way (the iterator dropped) still keeps the
// outcome of every message it visited, across group boundaries, and the next pass offers only the
// rest.
TEST(AppleMailEnvelopeIndex, AnAbandonedPassKeepsEveryVisitedOutcome)
{
    V3Fixture f;
    constexpr int kMessages = 300, kVisited = 257;
    for (int id = 1; id <= kMessages; ++id) {
        f.index->Message(id, 1, 1000 + id);
        f.File(id, "m" + std::to_string(id));
    }
    auto store = Open(f.root);
    auto inbox = Mailbox(*store, 1);
    {
        auto it = inbox->GetAssetIterator(1, nullptr, nullptr, nullptr);
        ASSERT_EQ(it->Initialize(), 0);
        for (int n = 0; n < kVisited && it->IsValid(); ++n, it->Increment())
            it->Dereference();
    }
    auto count = DraveneCommon::SQLitePrepare(
        store->GetDatabase(),
        "SELECT COUNT(*) FROM `AppleMailDBStoreSQLITE.FolderAssetHistory` WHERE FOLDERUID=1 AND STATUS=1", -1);
    int64_t done = 0;
    ASSERT_EQ(DraveneCommon::SQLiteStepInt64(count, done), SQLITE_ROW);
    EXPECT_EQ(done, kVisited);
    EXPECT_EQ(RunPass(inbox, 1).size(), static_cast<size_t>(kMessages - kVisited));
    EXPECT_TRUE(RunPass(inbox, 1).empty());
}

// Messages whose copy failed keep their history rows as they were, new or header-only, and the
// next pass offers them again; the message copied meanwhile is recorded.
TEST(AppleMailEnvelopeIndex, MessagesWhoseCopyFailedAreOfferedAgainByTheNextPass)
{
    V3Fixture f;
    f.index->Message(1, 1, 501);
    f.index->Message(2, 1, 502);
    f.File(1, "one");
    auto store = Open(f.root);
    auto inbox = Mailbox(*store, 1);
    EXPECT_EQ(RunPass(inbox, 1).size(), 2u);
    EXPECT_EQ(History(*store, 1), "1:1 2:3 ");
    f.File(2, "two");
    f.index->Message(3, 1, 503);
    f.File(3, "three");
    f.index->Message(4, 1, 504);
    f.File(4, "four");

    std::vector<PassItem> failed;
    {
        auto it = inbox->GetAssetIterator(1, nullptr, nullptr, nullptr);
        auto failures = std::dynamic_pointer_cast<IFailedItemIterator>(it);
        ASSERT_TRUE(failures);
        ASSERT_EQ(it->Initialize(), 0);
        while (it->IsValid()) {
            auto r = it->Dereference();
            auto email = std::dynamic_pointer_cast<IEmailAsset>(r->GetAsset());
            ASSERT_TRUE(email);
            if (r->GetAssetId() == "503") {
                it->Increment();
                continue;
            }
            failed.push_back({r->GetResultKind(), r->GetAssetId(), DraveneStringUtilities::WideToUTF8(email->GetSubject()),
                              false});
            failures->IncrementAfterFailure();
        }
    }
    std::sort(failed.begin(), failed.end(), [](const PassItem& a, const PassItem& b) { return a.uid < b.uid; });
    EXPECT_EQ(failed, (std::vector<PassItem> {{kModified, "502", "two", false}, {kNew, "504", "four", false}}));
    EXPECT_EQ(History(*store, 1), "1:1 2:3 3:1 4:0 ");

    EXPECT_EQ(RunPass(inbox, 1), failed);
    EXPECT_EQ(History(*store, 1), "1:1 2:1 3:1 4:1 ");
    EXPECT_TRUE(RunPass(inbox, 1).empty());
}

TEST(AppleMailEnvelopeIndex, NoFileNoRowIsSkippedOnce)
{
    V3Fixture f;
    f.index->Message(7, 1, 507);
    auto store = Open(f.root);
    auto inbox = Mailbox(*store, 1);
    auto it = inbox->GetAssetIterator(1, nullptr, nullptr, nullptr);
    ASSERT_EQ(it->Initialize(), 0);
    ASSERT_TRUE(it->IsValid());
    f.index->Remove(7);  // gone from the index between the merge and the item
    EXPECT_EQ(it->Dereference()->GetResultKind(), kSkipped);
    it->Increment();
    EXPECT_FALSE(it->IsValid());
    EXPECT_EQ(History(*store, 1), "7:3 ");
}

namespace {

// Another store's items as MapSourceStoreStatus reads them.
class ListedStore : public AssetStoreBase {
public:
    struct ListedIterator : IAssetIterator {
        std::vector<AssetMetaInfo> items;
        size_t at = 0;
        int Initialize() override { return 0; }
        bool IsEqual(const IAssetIterator&) const override { return false; }
        std::shared_ptr<IAssetQueryResult> Dereference() override { return nullptr; }
        void Increment() override { ++at; }
        bool HasCurrent() override { return at < items.size(); }
        int GetTotalCount(uint64_t* count) override { return *count = items.size(), 0; }
        AssetMetaInfo GetMetaInfo() override { return items[at]; }
    };
    ListedStore() : AssetStoreBase(u"", u"listed", 99, u"") { isOpen = true; }
    bool SupportsContentType(int) override { return true; }
    std::shared_ptr<IAssetIterator> GetAllAssetIterator() override
    {
        auto it = std::make_shared<ListedIterator>();
        it->items = items;
        return it;
    }
    std::vector<IAssetIterator::AssetMetaInfo> items;
};

}  // namespace

TEST(AppleMailEnvelopeIndex, MapSourceStoreStatusTwice)
{
    V3Fixture f;
    f.index->Message(1, 1, 501);
    f.index->Message(2, 1, 502);
    auto store = Open(f.root);
    auto other = std::make_shared<ListedStore>();
    other->items = {{"", "501", "1", AssetTypeEmail, 0}, {"", "gone-a", "1", AssetTypeEmail, 0},
                    {"", "502", "1", AssetTypeEmail, 4}, {"", "gone-b", "1", AssetTypeEmail, 0},
                    {"", "501", "1", AssetTypeContact, 0}, {"", "x", "77", AssetTypeEmail, 0}};
    EXPECT_EQ(store->MapSourceStoreStatus(other, {}), 0);
    EXPECT_EQ(History(*store, 1), "-2:1 -1:1 1:1 2:3 ");
    other->items.erase(other->items.begin() + 1);
    EXPECT_EQ(store->MapSourceStoreStatus(other, {}), 0);
    EXPECT_EQ(History(*store, 1), "-1:1 1:1 2:3 ");
    EXPECT_EQ(store->MapSourceStoreStatus(other, [](IAssetIterator::AssetMetaInfo) { return false; }), 0);
    EXPECT_EQ(History(*store, 1), "1:1 2:3 ");
    auto closed = std::make_shared<AppleMailDBStoreSQLITE>(Sys(f.root), u"", 0, u"");
    EXPECT_EQ(closed->MapSourceStoreStatus(other, {}), 2);
}

namespace {

struct CountingHandler : IDVNotificationHandler {
    std::atomic<int> count {0};
    void HandleNotification(std::shared_ptr<IDVNotification>) override { ++count; }
};

}  // namespace

TEST(AppleMailEnvelopeIndex, ThreeWalWritesGiveOneNotification)
{
    VelmoorTest::QtThreads qt;
    V3Fixture f;
    auto store = Open(f.root);
    auto handler = std::make_shared<CountingHandler>();
    DVNotificationCenter::Instance()->AddHandler({AssetStoreUpdateContentNotification::TypeId()}, handler);
    // A quiet period of 0 seconds: the burst ends when the clock's second turns.
    store->SetChangeDelay(0);
    store->EnableAutoupdateNotifications();
    auto invoker = store->GetChangeInvoker();
    ASSERT_TRUE(invoker);
    for (int i = 0; i < 3; ++i)
        WriteBytes(f.root / "V3/MailData/Envelope Index-wal", std::string(10 + i, 'w'));
    WriteBytes(f.root / "V3/MailData/Unrelated", "x");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (handler->count == 0 && std::chrono::steady_clock::now() < deadline) {
        invoker->Invoke();
        qt.DrainNotificationThread();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Further ticks within the next second find no new burst.
    const auto settle = std::chrono::steady_clock::now() + std::chrono::milliseconds(1200);
    while (std::chrono::steady_clock::now() < settle) {
        invoker->Invoke();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    qt.DrainNotificationThread();
    EXPECT_EQ(handler->count.load(), 1);
    store->DisableAutoupdateNotifications();
    EXPECT_FALSE(store->GetChangeInvoker());
    DVNotificationCenter::Instance()->RemoveHandler(handler);
}

TEST(AppleMailEnvelopeIndex, BusyIndexAnswers4)
{
    V3Fixture f;
    f.index->Exec("BEGIN EXCLUSIVE; INSERT INTO subjects VALUES(900, 'lock');");
    auto store = std::make_shared<AppleMailDBStoreSQLITE>(Sys(f.root), u"", 0, u"");
    store->SetBusyTimeout(200);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(store->OpenStore({}, nullptr, nullptr, nullptr, false, false, nullptr, nullptr), 4);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    f.index->Exec("COMMIT");
    EXPECT_EQ(store->OpenStore({}, nullptr, nullptr, nullptr, false, false, nullptr, nullptr), 0);
}

TEST(AppleMailEnvelopeIndex, SchemaUpgradeFreezesMapping)
{
    struct Case {
        const char* version;
        bool frozen;
    };
    for (const Case c : {Case {"150101", true}, Case {"200000", false}, Case {"212810", false}}) {
        SCOPED_TRACE(c.version);
        V3Fixture f;
        f.index->Message(1, 1, 501);
        auto store = Open(f.root);
        sqlite3* db = store->GetDatabase();
        sqlite3_exec(db,
                     (std::string("CREATE TABLE IF NOT EXISTS 'DBSchemaInfo' ('KEY' TEXT PRIMARY KEY, 'VALUE' TEXT);"
                                  "INSERT OR REPLACE INTO DBSchemaInfo VALUES('DB_SCHEMA_MINOR', '") +
                      c.version +
                      "');CREATE TABLE `AppleMailDBStoreSQLITE.DeferredMessages`(FOLDERUID, MESSAGEROWID);"
                      "CREATE TABLE `AppleMailDBStoreSQLITE.FolderQueryState`(FOLDERUID, NEXTMESSAGEROWID);")
                         .c_str(),
                     nullptr, nullptr, nullptr);
        store->WriteSchemaVersion();
        int64_t legacy = -1;
        DraveneCommon::SQLiteStepInt64(
            DraveneCommon::SQLitePrepare(db, "SELECT count(*) FROM sqlite_master WHERE name LIKE 'AppleMailDBStoreSQLITE.%'",
                                         -1),
            legacy);
        EXPECT_EQ(legacy, std::string(c.version) == "212810" ? 3 : 1);
        EXPECT_FALSE(store->IsUpgradeRequired());
        auto other = std::make_shared<ListedStore>();
        other->items = {{"", "501", "1", AssetTypeEmail, 0}};
        EXPECT_EQ(store->MapSourceStoreStatus(other, {}), 0);
        EXPECT_EQ(History(*store, 1), c.frozen ? "" : "1:1 ");
    }
}

// A profile kept by a version without partial-item marks is upgraded by marking the items this
// source still lists; the upgrade asks the store whether it is such a source.
TEST(AppleMailEnvelopeIndex, IsASourceWhoseItemsAnOldProfileUpgradeMarksPartial)
{
    AppleMailDBStoreSQLITE store(u"/nonexistent/root", u"", 0, u"");
    EXPECT_TRUE(store.NeedsFolderRemapOnUpgrade());
}
