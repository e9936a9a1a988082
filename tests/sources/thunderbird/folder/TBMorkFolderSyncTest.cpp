// A mail folder against its summary: the first sync, the incremental walks after the client
// changed the summary, and every message cut from the mbox compared with Python's mailbox.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>

#include "core/text/StringConversions.h"
#include "tests/sources/thunderbird/TBStoreFixture.h"

using namespace TBTest;

namespace {

constexpr int64_t kTime = 1797000000;

class TBMorkFolderSyncTest : public ::testing::Test {
protected:
    fs::path Local() const { return dir_ / "Mail/Local Folders"; }

    // A folder of `count` messages with its summary, dated kTime + `tick`.
    std::vector<Header> MakeFolder(const fs::path& mbox, int count, const MboxOptions& options, int tick = 0)
    {
        auto headers = WriteMbox(mbox, count, options);
        WriteSummary(mbox, headers, tick);
        return headers;
    }

    void WriteSummary(const fs::path& mbox, const std::vector<Header>& headers, int tick)
    {
        fs::path summary = mbox;
        summary += ".msf";
        WriteBytes(summary, MorkSummary(headers));
        SetFileTime(summary, kTime + tick);
    }

    // Every item's bytes equal Python's for the message that starts at its store token (or
    // offset); `expected` items are compared, all of Python's messages when it is 0.
    void ExpectEqualToPython(const std::shared_ptr<TBMorkFolder>& folder, const fs::path& mbox,
                             const std::vector<WalkItem>& items, bool byOffset = false, size_t expected = 0)
    {
        const auto python = PythonMailbox(mbox);
        ASSERT_FALSE(python.empty()) << "python3 mailbox read nothing";
        const auto where = byOffset ? "OFFSET" : "STORETOKEN";
        const auto starts = Column(folder->GetDatabase(), std::string("SELECT MORKASSETUID, ") + where +
                                                              " FROM `TBStore.MorkAssetsV1` WHERE FOLDERID = " +
                                                              FolderRow(folder));
        int compared = 0;
        for (const auto& item : items) {
            if (item.kind == AssetQueryResultDeleted)
                continue;
            const auto start = starts.find(item.assetId);
            ASSERT_NE(start, starts.end());
            const auto message = python.find(std::stoull(start->second));
            ASSERT_NE(message, python.end()) << "no message at " << start->second;
            EXPECT_EQ(item.bytes, message->second) << "message at " << start->second;
            ++compared;
        }
        EXPECT_EQ(compared, static_cast<int>(expected ? expected : python.size()));
    }

    VelmoorTest::TempDir dir_;
};

TEST_F(TBMorkFolderSyncTest, Local300SyncsWalksAndFollowsTheSummary)
{
    const fs::path inbox = Local() / "Inbox";
    auto headers = MakeFolder(inbox, 300, MboxOptions{});
    auto store = OpenStore(dir_.Path());
    auto folder = FolderAt(store, {u"Mail", u"Local Folders", u"Inbox"});
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->GetAssetCount(), 300u);
    sqlite3* db = store->GetDatabase();
    const std::string rows = "SELECT COUNT(*) FROM `TBStore.MorkAssetsV1` WHERE FOLDERID = " + FolderRow(folder);

    ASSERT_EQ(folder->SyncWithSummary(nullptr), 0);
    EXPECT_EQ(QueryInt(db, rows + " AND QUERYSTATUS = 0"), 300);

    auto first = Walk(folder, 1);
    ASSERT_EQ(first.size(), 300u);
    for (const auto& item : first) {
        EXPECT_EQ(item.kind, AssetQueryResultNew);
        EXPECT_EQ(item.assetFlags & 4, 0) << item.assetId;
    }
    EXPECT_EQ(QueryInt(db, rows + " AND QUERYSTATUS = 1"), 300);
    ExpectEqualToPython(folder, inbox, first);

    // Unchanged summary: nothing to do, and the summary is not even opened.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(Walk(folder, 1).empty());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));

    // The client deletes two messages and changes the flags of eleven: five by a rewrite, six
    // by the change groups it appends.
    std::set<uint32_t> deleted = {17, 230};
    std::set<uint32_t> changed;
    std::vector<Header> kept;
    for (auto h : headers) {
        if (deleted.count(h.key))
            continue;
        if (h.key % 50 == 3 && changed.size() < 5) {
            h.flags |= 0x1;
            changed.insert(h.key);
        }
        kept.push_back(h);
    }
    WriteSummary(inbox, kept, 10);
    fs::path summary = inbox;
    summary += ".msf";
    int group = 1;
    for (uint32_t key : {2u, 40u, 99u, 150u, 201u, 299u}) {
        AppendBytes(summary, MorkFlagsGroup(group++, key, 0x5));
        changed.insert(key);
    }
    SetFileTime(summary, kTime + 10);
    ASSERT_EQ(changed.size(), 11u);

    auto second = Walk(folder, 1);
    int deletedSeen = 0;
    int modifiedSeen = 0;
    for (const auto& item : second) {
        if (item.kind == AssetQueryResultDeleted)
            ++deletedSeen;
        else if (item.kind == AssetQueryResultModified)
            ++modifiedSeen;
        else
            ADD_FAILURE() << "unexpected result kind " << item.kind;
    }
    EXPECT_EQ(deletedSeen, 2);
    EXPECT_EQ(modifiedSeen, 11);
    EXPECT_EQ(QueryInt(db, rows), 298) << "the deleted rows go once they were reported";
    EXPECT_EQ(QueryInt(db, rows + " AND QUERYSTATUS = 1"), 298);
    ExpectEqualToPython(folder, inbox, second, false, 11);

    // A full listing reads every current message and writes nothing.
    auto all = Walk(folder, 0);
    EXPECT_EQ(all.size(), 298u);
    EXPECT_EQ(QueryInt(db, rows + " AND QUERYSTATUS = 1"), 298);
}

// The message starts that bound each window come from the folder's own rows only, also when
// they are read as a stretch of the table that holds another folder's rows: another folder's
// store token naming a "From " line inside one of this folder's messages must not cut it there.
TEST_F(TBMorkFolderSyncTest, AnotherFoldersRowsNeverBoundThisFoldersMessages)
{
    const fs::path inbox = Local() / "Inbox";
    auto headers = WriteMbox(inbox, 20, MboxOptions{});
    // A body line of message 5 turned into a "From " line of the same length: offsets stay.
    std::string bytes;
    {
        std::ifstream in(inbox, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const size_t fifth = std::stoull(headers[5].storeToken);
    const size_t inner = bytes.find("\nFromage is not a separator\n", fifth);
    ASSERT_LT(inner, std::stoull(headers[6].storeToken));
    bytes[inner + 5] = ' ';
    WriteBytes(inbox, bytes);
    WriteSummary(inbox, headers, 0);
    // Another folder, one of whose rows names that inner line.
    const fs::path other = Local() / "Other";
    auto otherHeaders = WriteMbox(other, 5, MboxOptions{});
    otherHeaders[2].storeToken = std::to_string(inner + 1);
    WriteSummary(other, otherHeaders, 0);

    auto store = OpenStore(dir_.Path());
    auto folder = FolderAt(store, {u"Mail", u"Local Folders", u"Inbox"});
    ASSERT_TRUE(folder);
    std::map<std::string, std::string> alone;
    for (const auto& item : Walk(folder, 0))
        alone[item.assetId] = item.bytes;
    ASSERT_EQ(alone.size(), 20u);

    // Another folder's rows come next in the table.
    auto second = FolderAt(store, {u"Mail", u"Local Folders", u"Other"});
    ASSERT_TRUE(second);
    ASSERT_EQ(second->SyncWithSummary(nullptr), 0);
    // Two changed headers get rows after the other folder's: this folder's rows now surround it.
    headers[3].flags |= 0x1;
    headers[15].flags |= 0x1;
    WriteSummary(inbox, headers, 5);
    ASSERT_EQ(folder->SyncWithSummary(nullptr), 0);
    sqlite3* db = store->GetDatabase();
    EXPECT_GT(QueryInt(db, "SELECT MAX(ROWID) FROM `TBStore.MorkAssetsV1` WHERE FOLDERID = " + FolderRow(folder)),
              QueryInt(db, "SELECT MAX(ROWID) FROM `TBStore.MorkAssetsV1` WHERE FOLDERID = " + FolderRow(second)));

    std::map<std::string, std::string> surrounded;
    for (const auto& item : Walk(folder, 0))
        surrounded[item.assetId] = item.bytes;
    EXPECT_EQ(surrounded, alone);
}

// Other layouts of the same numbers: CR LF lines, the offset only in "msgOffset", sizes that
// count the "From " line, keys that do not start at 1.
TEST_F(TBMorkFolderSyncTest, OffsetAndSizeConventionsAllReadTheSameMessages)
{
    struct Layout {
        const char* name;
        MboxOptions options;
    };
    const Layout layouts[] = {
        {"crlf-token", MboxOptions{true, true, false, false, 1, "a"}},
        {"lf-msgoffset", MboxOptions{false, false, true, true, 1000, "b"}},
        {"crlf-both", MboxOptions{true, true, true, true, 7, "c"}},
    };
    for (const auto& layout : layouts)
        MakeFolder(Local() / layout.name, 60, layout.options);
    auto store = OpenStore(dir_.Path());
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.name);
        auto folder = FolderAt(store, {u"Mail", u"Local Folders", DraveneStringUtilities::UTF8ToWide(layout.name)});
        ASSERT_TRUE(folder);
        auto items = Walk(folder, 1);
        ASSERT_EQ(items.size(), 60u);
        ExpectEqualToPython(folder, Local() / layout.name, items, !layout.options.tokenOffset);
    }
}

// IMAP offline copies: messages with flag 0x80 are read, the others are placeholders whose text
// is the display detail; a full listing warns about them, and the id list names them.
TEST_F(TBMorkFolderSyncTest, ImapOfflineMessagesAndPlaceholders)
{
    const fs::path inbox = dir_ / "ImapMail/imap.example.org/INBOX";
    auto headers = WriteMbox(inbox, 40, MboxOptions{false, true, false, false, 1, "i"});
    std::set<std::string> missing;
    for (auto& h : headers) {
        h.offlineSize = h.size;
        h.size += 10;  // the server's size differs from the offline copy's
        if (h.key % 4 != 0)
            h.flags |= 0x80;
    }
    WriteSummary(inbox, headers, 0);
    auto store = OpenStore(dir_.Path());
    auto folder = FolderAt(store, {u"ImapMail", u"imap.example.org", u"INBOX"});
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->GetServerKind(), 2);

    auto log = std::make_shared<RecordingLogger>();
    auto items = Walk(folder, 0, log);
    ASSERT_EQ(items.size(), 40u);
    std::vector<WalkItem> present;
    for (const auto& item : items) {
        if (item.assetFlags & 4) {
            missing.insert(item.assetId);
            EXPECT_EQ(item.bytes.rfind("From: Sender ", 0), 0u) << item.bytes;
            EXPECT_NE(item.bytes.find("\nDate: "), std::string::npos);
            EXPECT_NE(item.bytes.find("\nSubject: Subject "), std::string::npos);
        } else {
            present.push_back(item);
        }
    }
    EXPECT_EQ(missing.size(), 10u);
    EXPECT_EQ(log->lines.size(), 30u) << "three lines per missing message";
    ASSERT_FALSE(log->lines.empty());
    EXPECT_EQ(log->lines[1], "Thunderbird has not downloaded following email from the server:");
    const auto python = PythonMailbox(inbox);
    const auto starts = Column(store->GetDatabase(), "SELECT MORKASSETUID, STORETOKEN FROM `TBStore.MorkAssetsV1`");
    for (const auto& item : present)
        EXPECT_EQ(item.bytes, python.at(std::stoull(starts.at(item.assetId))));

    auto ids = folder->GetAssetIdList(nullptr, nullptr);
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()), missing);

    // An incremental walk keeps missing messages pending with status 5.
    Walk(folder, 1);
    EXPECT_EQ(QueryInt(store->GetDatabase(), "SELECT COUNT(*) FROM `TBStore.MorkAssetsV1` WHERE QUERYSTATUS = 5"), 10);
}

}  // namespace

// The count comes from the summary read that a synchronisation makes anyway: opening reads no
// summary, and the count is read from the file only when asked for after RefreshProperties.
TEST_F(TBMorkFolderSyncTest, CountTakenFromTheSummaryReadOnce)
{
    const fs::path inbox = Local() / "Inbox";
    auto headers = MakeFolder(inbox, 5, MboxOptions{});
    auto store = OpenStore(dir_.Path());
    auto folder = FolderAt(store, {u"Mail", u"Local Folders", u"Inbox"});
    ASSERT_TRUE(folder);
    ASSERT_EQ(folder->SyncWithSummary(nullptr), 0);
    // Unreadable now: the count the synchronisation took stands, as nothing asked to recount.
    WriteBytes(inbox.string() + ".msf", "garbage, not mork");
    EXPECT_EQ(folder->GetAssetCount(), 5u);
    EXPECT_EQ(folder->RefreshProperties(), 0);
    EXPECT_EQ(folder->GetAssetCount(), 0u) << "recounted from the damaged summary";

    WriteSummary(inbox, {headers[0], headers[1]}, 1);
    EXPECT_EQ(folder->GetAssetCount(), 0u) << "recounted only after RefreshProperties";
    EXPECT_EQ(folder->RefreshProperties(), 0);
    EXPECT_EQ(folder->GetAssetCount(), 2u);

    WriteSummary(inbox, {headers[0], headers[1], headers[2], headers[3]}, 2);
    ASSERT_EQ(folder->SyncWithSummary(nullptr), 0);
    EXPECT_EQ(folder->GetAssetCount(), 4u) << "the synchronisation's read gives the count";
}

// The same steps on a folder that Thunderbird itself wrote (fixtures/local-300/README.md): its
// mixed line ends, its "X-Mozilla-" lines and its summary layout.
TEST_F(TBMorkFolderSyncTest, ThunderbirdMadeLocal300)
{
    const fs::path fixtures = fs::path(VELMOOR_TB_FIXTURES) / "local-300";
    const fs::path inbox = Local() / "Inbox";
    fs::create_directories(Local());
    fs::copy_file(fixtures / "Inbox", inbox);
    fs::permissions(inbox, fs::perms::owner_read | fs::perms::owner_write);
    fs::copy_file(fixtures / "Inbox.msf", inbox.string() + ".msf");
    SetFileTime(inbox.string() + ".msf", kTime);
    auto store = OpenStore(dir_.Path());
    auto folder = FolderAt(store, {u"Mail", u"Local Folders", u"Inbox"});
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->GetAssetCount(), 300u);
    sqlite3* db = store->GetDatabase();
    const std::string rows = "SELECT COUNT(*) FROM `TBStore.MorkAssetsV1` WHERE FOLDERID = " + FolderRow(folder);
    ASSERT_EQ(folder->SyncWithSummary(nullptr), 0);
    EXPECT_EQ(QueryInt(db, rows + " AND QUERYSTATUS = 0"), 300);

    auto first = Walk(folder, 1);
    ASSERT_EQ(first.size(), 300u);
    for (const auto& item : first) {
        EXPECT_EQ(item.kind, AssetQueryResultNew);
        EXPECT_EQ(item.assetFlags & 4, 0) << item.assetId;
    }
    EXPECT_EQ(QueryInt(db, rows + " AND QUERYSTATUS = 1"), 300);
    ExpectEqualToPython(folder, inbox, first);

    // Thunderbird deleted the first two messages (marking them expunged in the mbox) and flagged
    // the last eleven.
    std::string mbox = ReadBytes(inbox);
    for (size_t at : {size_t{54}, size_t{656}}) {
        ASSERT_EQ(mbox.compare(at - 21, 22, "X-Mozilla-Status: 0001"), 0);
        mbox[at] = '9';
    }
    WriteBytes(inbox, mbox);
    fs::copy_file(fixtures / "Inbox-mutated.msf", inbox.string() + ".msf", fs::copy_options::overwrite_existing);
    SetFileTime(inbox.string() + ".msf", kTime + 10);
    auto second = Walk(folder, 1);
    int deletedSeen = 0;
    int modifiedSeen = 0;
    for (const auto& item : second) {
        if (item.kind == AssetQueryResultDeleted)
            ++deletedSeen;
        else if (item.kind == AssetQueryResultModified)
            ++modifiedSeen;
        else
            ADD_FAILURE() << "unexpected result kind " << item.kind;
    }
    EXPECT_EQ(deletedSeen, 2);
    EXPECT_EQ(modifiedSeen, 11);
    EXPECT_EQ(QueryInt(db, rows), 298);
    EXPECT_EQ(QueryInt(db, rows + " AND QUERYSTATUS = 1"), 298);
    ExpectEqualToPython(folder, inbox, second, false, 11);
}

// An IMAP folder that Thunderbird downloaded for offline use (fixtures/imap-40/README.md): every
// message comes out of the offline store equal to Python's reading of it.
TEST_F(TBMorkFolderSyncTest, ThunderbirdMadeImapOffline40)
{
    const fs::path fixtures = fs::path(VELMOOR_TB_FIXTURES) / "imap-40";
    const fs::path account = dir_ / "ImapMail/127.0.0.1";
    fs::create_directories(account);
    fs::copy_file(fixtures / "INBOX", account / "INBOX");
    fs::copy_file(fixtures / "INBOX.msf", account / "INBOX.msf");
    SetFileTime(account / "INBOX.msf", kTime);
    auto store = OpenStore(dir_.Path());
    auto folder = FolderAt(store, {u"ImapMail", u"127.0.0.1", u"INBOX"});
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->GetServerKind(), 2);
    EXPECT_EQ(folder->GetAssetCount(), 40u);
    const auto items = Walk(folder, 1);
    ASSERT_EQ(items.size(), 40u);
    for (const auto& item : items) {
        EXPECT_EQ(item.kind, AssetQueryResultNew);
        EXPECT_EQ(item.assetFlags & 4, 0) << "kept offline, so read from the store: " << item.assetId;
    }
    ExpectEqualToPython(folder, account / "INBOX", items);
}
