// The items of PST folders over builder files: folder types from container classes, siblings of
// the same name, the asset kind of each message, summaries, dates, sizes, addresses (with the
// reply-to FlatEntryList and its bounds), attachment names, the iterator's protocol, and the
// conversions through the converter seams (empty, and filled with fakes that fail half-way).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <sstream>

#include "assets/AssetFolder.h"
#include "assets/AssetIterator.h"
#include "core/files/SafeFileNames.h"
#include "core/text/StringConversions.h"
#include "pst/ltp/HnidStream.h"
#include "pst/store/PSTAssetFolder.h"
#include "pst/store/PSTAssetFolderIterator.h"
#include "pst/store/PSTAssetStore.h"
#include "pst/store/PSTConverterSeams.h"
#include "pst/store/PSTEmailAsset.h"
#include "pst/store/PSTFlatEntryList.h"
#include "pst/store/PSTItemAssets.h"
#include "streams/ContainerData.h"
#include "tests/assets/StoreFixtures.h"
#include "tests/pst/PstTestFiles.h"
#include "tests/pstbuilder/StoreBuilder.h"

using namespace VelmoorTest;
using namespace VelmoorTest::PstBuilder;
using namespace DraveneMIMEEngineCommon;
using VelmoorAssetsTest::RecordingLogger;

namespace {

// FILETIME counts 100-nanosecond ticks from 1601. Dividing by 10,000,000 gives 13222310400
// seconds, and taking off the 11644473600 seconds between 1601 and 1970 leaves 1577836800, the
// Unix time that the date tests below expect.
constexpr uint64_t kFiletime2020 = 132223104000000000ULL;  // 2020-01-01 00:00:00 UTC

std::string U8(const std::u16string& text)
{
    return DraveneStringUtilities::WideToUTF8(text);
}

// Writes the low byte first whatever the byte order of the host, so 10 becomes 0A 00 00 00.
void AppendLE32(Bytes& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// A one-off entry identifier: 24 bytes of head, then the given UTF-16 strings, each terminated.
Bytes OneOff(const std::vector<std::string>& strings)
{
    // The head is plain filler. The parser tests expect names and addresses from such entries, so
    // they hold only as long as the parser takes the head by its length and not by its content.
    Bytes id(24, 0xAB);
    for (const auto& s : strings) {
        Bytes text = Utf16FromUtf8(s);
        id.insert(id.end(), text.begin(), text.end());
        // Two zero bytes make one UTF-16 terminator. An empty string is therefore still present as
        // a bare terminator, which is how the reply-to test gives an entry an empty name.
        id.push_back(0);
        id.push_back(0);
    }
    return id;
}

// A FlatEntryList: count, byte size, then each entry's cb and bytes, padded to 4.
Bytes FlatEntryList(const std::vector<Bytes>& entries, int64_t count = -1, int64_t size = -1)
{
    Bytes body;
    for (const auto& e : entries) {
        AppendLE32(body, uint32_t(e.size()));
        body.insert(body.end(), e.begin(), e.end());
        // The cb written above stays the unpadded length, and the padding is counted only in the
        // total size. A 10-byte entry takes 4 + 10 = 14 bytes and is padded to 16, so the next cb
        // starts on a multiple of 4.
        while (body.size() % 4)
            body.push_back(0);
    }
    Bytes out;
    // A negative count or size means the true one. Passing a value makes the header disagree with
    // the entries that follow, without changing those entries.
    AppendLE32(out, count < 0 ? uint32_t(entries.size()) : uint32_t(count));
    AppendLE32(out, size < 0 ? uint32_t(body.size()) : uint32_t(size));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Writes a built store to a temporary directory and keeps it open for the length of a test.
// Members are destroyed in reverse order, so the directory declared first outlives the store that
// has its file open.
struct OpenStore {
    TempDir dir;
    std::shared_ptr<PSTAssetStore> store;
    std::shared_ptr<RecordingLogger> logger = std::make_shared<RecordingLogger>();

    OpenStore(const std::vector<FolderSpec>& folders, StoreOptions options = {})
    {
        const auto path = WriteBytes(dir / "items.pst", BuildStore(options, folders));
        store = std::make_shared<PSTAssetStore>(SystemPath(path), u"Mine", nullptr, 0, u"");
        // A fatal ASSERT returns from its function and cannot be used in a constructor, so a
        // failed open is only recorded here and the test body runs on.
        EXPECT_EQ(store->OpenStore({}, nullptr, nullptr, logger, false, false, nullptr, nullptr), 0);
    }
    ~OpenStore()
    {
        // A test may already have closed the store itself, as the conversion test for a closed
        // store does. This is then a second CloseStore on the same object.
        if (store)
            store->CloseStore(nullptr, nullptr);
    }
    std::shared_ptr<IAssetFolder> Folder(const std::u16string& name)
    {
        // Looks only directly below the root folder. Deeper folders are reached with
        // GetSubFolderByName on the result, which tests check for null where the name is what they
        // are testing.
        return store->GetRootFolder(0)->GetSubFolderByName(name);
    }
};

// Every item of a folder, by walking its iterator.
std::vector<std::shared_ptr<IAsset>> Items(const std::shared_ptr<IAssetFolder>& folder)
{
    std::vector<std::shared_ptr<IAsset>> items;
    auto it = folder->GetAssetIterator(AllAssets, nullptr, nullptr, nullptr);
    EXPECT_NE(it, nullptr);
    // The missing iterator is already recorded as a failure. Returning the empty list lets the
    // caller's own size check fail instead of dereferencing null.
    if (!it)
        return items;
    EXPECT_EQ(it->Initialize(), 0);
    while (it->IsValid()) {
        auto result = it->Dereference();
        // Each item must come back with status 0, so this helper suits only folders whose items
        // can all be read. The test with an unreadable item walks the iterator itself.
        EXPECT_EQ(result->GetStatusCode(), 0);
        EXPECT_EQ(result->GetResultKind(), AssetQueryResultNew);
        items.push_back(result->GetAsset());
        it->Increment();
    }
    return items;
}

MessageSpec Message(const std::string& subject, const std::string& messageClass = "IPM.Note")
{
    MessageSpec m;
    m.subject = subject;
    // The body is derived from the subject so that tests can work out an item's size: "Hello"
    // gives "body of Hello", which is 13 bytes.
    m.body = "body of " + subject;
    m.messageClass = messageClass;
    return m;
}

}  // namespace

TEST(PSTFlatEntryList, EntriesAreReadWithinTheValueOnly)
{
    const Bytes alice = OneOff({"Alice", "SMTP", "alice@example.com"});
    const Bytes bob = OneOff({"Bob", "SMTP", "bob@example.com"});
    // The strings take 8, 10 and 8 bytes after the 24-byte head, 50 in all, and the extra byte
    // makes cb 51. With its cb field the entry ends at 55 and is padded to 56. A reader that moved
    // on by cb alone would take the next cb one byte early.
    Bytes odd = OneOff({"Odd", "SMTP", "o@x"});
    odd.push_back(0x7F);  // an odd cb: the next entry still starts on a 4-byte boundary
    const Bytes twoStrings = OneOff({"Two", "SMTP"});
    using Result = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        const char* what;
        Bytes value;
        Result expected;
    };
    // Alice's entry takes 4 + 82 bytes, padded to 88, so Bob's cb stands at offset 96 and his 74
    // bytes should run from 100 to 174. The shortened value ends at 168. Alice must still be
    // returned, and Bob must be dropped rather than cut short.
    Bytes pastEnd = FlatEntryList({alice, bob});
    pastEnd.resize(pastEnd.size() - 8);  // bob's bytes run past the value
    Bytes shortHead = FlatEntryList({alice});
    // What is left is the 8-byte header, one cb and 10 bytes of entry. The header still announces
    // the full size of Alice's entry, so both the count and the size promise more than the value
    // holds.
    shortHead.resize(8 + 4 + 10);
    shortHead[8] = 10;  // cb = 10, below the one-off head
    shortHead[9] = shortHead[10] = shortHead[11] = 0;
    // The short entry is skipped by its padded length: its cb is at offset 8, its 10 bytes and 2
    // of padding end at 24, and Alice is read from there. An entry too short to use must not end
    // the list.
    Bytes afterShort = FlatEntryList({Bytes(10, 0), alice});
    // The count and size in the header are never enough to prove that an entry exists; the length
    // of the value is the bound. The last case guards the arithmetic too: rounding a cb of
    // 0xFFFFFFFF up to a multiple of 4 in 32 bits wraps to 0, which would make the entry seem to
    // fit.
    const Case cases[] = {
        {"two entries", FlatEntryList({alice, bob}), {{"Alice", "alice@example.com"}, {"Bob", "bob@example.com"}}},
        {"odd cb", FlatEntryList({odd, bob}), {{"Odd", "o@x"}, {"Bob", "bob@example.com"}}},
        {"cb 10 alone", shortHead, {}},
        {"cb 10, then an entry", afterShort, {{"Alice", "alice@example.com"}}},
        {"entry past the end", pastEnd, {{"Alice", "alice@example.com"}}},
        {"count larger than the value", FlatEntryList({alice}, 1000), {{"Alice", "alice@example.com"}}},
        {"size larger than the value", FlatEntryList({alice}, -1, 0x7FFFFFFF), {{"Alice", "alice@example.com"}}},
        {"fewer than three strings", FlatEntryList({twoStrings, bob}), {{"Bob", "bob@example.com"}}},
        {"header only", FlatEntryList({}), {}},
        {"shorter than the header", Bytes{1, 0, 0}, {}},
        {"a cb of 0xFFFFFFFF", Bytes{1, 0, 0, 0, 8, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}, {}},
    };
    for (const auto& c : cases) {
        Result got;
        // A copy of exactly the value's bytes, so that ASan sees any read past it.
        const std::vector<uint8_t> value(c.value.begin(), c.value.end());
        for (const auto& [name, address] : ParsePSTFlatEntryList(value))
            got.emplace_back(U8(name), U8(address));
        EXPECT_EQ(got, c.expected) << c.what;
    }
}

// Container classes are compared whole and with case: "IPF.NOTE", "IPF.Note.X" and "IPF.Contac"
// all end at 7, the type given to anything not recognised, the empty class included. Message
// classes follow a looser rule, tested further down.
TEST(PSTAssetFolder, FolderTypeComesFromTheExactContainerClass)
{
    struct Case {
        const char* containerClass;
        int folderType;
    };
    const Case cases[] = {{"IPF.Note", 4},     {"IPF.Imap", 4},       {"IPF.Appointment", 1}, {"IPF.Contact", 2},
                          {"IPF.Journal", 3},  {"IPF.StickyNote", 5}, {"IPF.Task", 6},        {"IPF.NOTE", 7},
                          {"IPF.Note.X", 7},   {"IPF.Contac", 7},     {"", 7}};
    std::vector<FolderSpec> folders;
    for (size_t i = 0; i < std::size(cases); ++i) {
        // The index in the name ties each folder to its case, so "F4" is looked up again below and
        // compared with cases[4].
        FolderSpec f{"F" + std::to_string(i), {}, {}};
        f.containerClass = cases[i].containerClass;
        folders.push_back(f);
    }
    OpenStore open(folders);
    // The top folder of the builder says "IPF.Note", yet the root stays the root.
    EXPECT_EQ(open.store->GetRootFolder(0)->GetFolderType(), FolderTypeRoot);
    for (size_t i = 0; i < std::size(cases); ++i) {
        auto folder = open.Folder(DraveneStringUtilities::UTF8ToWide("F" + std::to_string(i)));
        ASSERT_NE(folder, nullptr) << i;
        EXPECT_EQ(folder->GetFolderType(), cases[i].folderType) << cases[i].containerClass;
    }
}

// No folder is dropped for its type, and neither is what lies below it. The mail folder inside the
// task folder would be lost if task folders were skipped while the tree is built.
TEST(PSTAssetFolder, TaskNoteAndJournalFoldersOfAPSTFileAreKeptWithWhatIsBelowThem)
{
    FolderSpec tasks{"Tasks", {Message("t", "IPM.Task")}, {FolderSpec{"Mail below", {Message("m")}, {}}}};
    tasks.containerClass = "IPF.Task";
    FolderSpec notes{"Notes", {Message("n", "IPM.StickyNote")}, {}};
    notes.containerClass = "IPF.StickyNote";
    FolderSpec journal{"Journal", {Message("j", "IPM.Activity")}, {}};
    journal.containerClass = "IPF.Journal";
    OpenStore open({tasks, notes, journal});  // client version 19
    for (const auto* name : {u"Tasks", u"Notes", u"Journal"}) {
        auto folder = open.Folder(name);
        ASSERT_NE(folder, nullptr) << U8(name);
        EXPECT_EQ(Items(folder).size(), 1u) << U8(name);
    }
    auto below = open.Folder(u"Tasks")->GetSubFolderByName(u"Mail below");
    ASSERT_NE(below, nullptr);
    auto items = Items(below);
    ASSERT_EQ(items.size(), 1u);
    // The kind follows the message's own class, so a mail stays a mail although the folder above
    // its own is a task folder.
    EXPECT_EQ(items[0]->GetAssetType(), AssetTypeEmail);
}

// The first folder keeps its name and later ones get a number that runs on through the whole
// group. Names are compared without regard to case, but each keeps its own spelling, so the third
// is "INBOX (2)" and not "INBOX (1)".
TEST(PSTAssetFolder, SiblingsOfTheSameNameAreBothListed)
{
    FolderSpec first{"Inbox", {Message("a1"), Message("a2")}, {FolderSpec{"Sub", {Message("s")}, {}}}};
    FolderSpec second{"Inbox", {Message("b1")}, {FolderSpec{"Deeper", {Message("d1"), Message("d2")}, {}}}};
    FolderSpec third{"INBOX", {Message("c1")}, {}};
    OpenStore open({first, second, third});
    auto top = open.store->GetRootFolder(0);
    ASSERT_EQ(top->GetSubFolders().size(), 3u);
    auto inbox = top->GetSubFolderByName(u"Inbox");
    auto renamed = top->GetSubFolderByName(u"Inbox (1)");
    auto renamedAgain = top->GetSubFolderByName(u"INBOX (2)");
    ASSERT_NE(inbox, nullptr);
    ASSERT_NE(renamed, nullptr);
    ASSERT_NE(renamedAgain, nullptr);
    EXPECT_EQ(Items(inbox).size(), 2u);
    EXPECT_EQ(Items(renamed).size(), 1u);
    EXPECT_EQ(Items(renamedAgain).size(), 1u);
    EXPECT_NE(inbox->GetFolderId(), renamed->GetFolderId());
    // The folder id is built from the new name with percent-encoding: the space becomes %20 and
    // the brackets %28 and %29. If the id kept the stored name, two siblings would share one id.
    EXPECT_NE(renamed->GetFolderId().find("Inbox%20%281%29"), std::string::npos) << renamed->GetFolderId();
    // Different subfolders and item counts show that each listed name leads to its own folder. If
    // both names led to the first "Inbox", "Deeper" would not be found here.
    ASSERT_NE(renamed->GetSubFolderByName(u"Deeper"), nullptr);
    EXPECT_EQ(Items(renamed->GetSubFolderByName(u"Deeper")).size(), 2u);
    EXPECT_EQ(Items(inbox->GetSubFolderByName(u"Sub")).size(), 1u);
    // Each comparison adds 0 or 1. The rename must be logged exactly once, although the folder is
    // looked up and walked several times above.
    size_t notes = 0;
    for (const auto& line : open.logger->lines)
        notes += line.find("is listed as \"Inbox (1)\"") != std::string::npos;
    EXPECT_EQ(notes, 1u);
}

TEST(PSTAssetFolderIterator, AssetTypeByMessageClassThenFolderType)
{
    struct Case {
        const char16_t* messageClass;  // nullptr: none
        int folderType;
        int assetType;
    };
    // The class is matched by its beginning and without regard to case, and it outranks the
    // folder: "IPM.Note.SMIME" in a contacts folder (2) is still a mail. "IPM.Not" matches
    // nothing, so folder type 6 makes it a task, and the unknown type 9 leaves a generic item. An
    // empty class counts as none.
    const Case cases[] = {
        {u"IPM.Note", 7, AssetTypeEmail},         {u"IPM.Note.SMIME", 2, AssetTypeEmail},
        {u"IPM.Notes", 1, AssetTypeEmail},        {u"IPM.NOTE", 9, AssetTypeEmail},
        {u"ipm.note", 2, AssetTypeEmail},         {u"IPM.Not", 6, AssetTypeTask},
        {u"IPM.Not", 9, AssetTypePSTItem},        {u"IPM.Contact.X", 4, AssetTypeContact},
        {u"IPM.DistList", 2, AssetTypeContact},   {u"IPM.Schedule.Meeting.Request", 4, AssetTypeEmail},
        {u"IPM.TaskRequest", 4, AssetTypeTask},   {u"IPM.Appointment", 4, AssetTypeCalendarEvent},
        {u"IPM.Activity", 4, AssetTypeJournal},   {u"IPM.StickyNote", 4, AssetTypeNote},
        {nullptr, 6, AssetTypeTask},              {nullptr, 9, AssetTypePSTItem},
        {nullptr, 7, AssetTypeEmail},             {nullptr, 5, AssetTypeNote},
        {nullptr, 3, AssetTypeJournal},           {u"", 1, AssetTypeCalendarEvent},
    };
    for (const auto& c : cases) {
        // An absent class is passed as an empty optional, kept apart from the class u"" of the
        // last case. Assigning a null pointer to the string would be undefined behaviour.
        std::optional<std::u16string> messageClass;
        if (c.messageClass)
            messageClass = c.messageClass;
        EXPECT_EQ(PSTAssetFolderIterator::AssetTypeOf(messageClass, c.folderType), c.assetType)
            << (c.messageClass ? U8(c.messageClass) : "(none)") << " in " << c.folderType;
    }
}

TEST(PSTAssetFolderIterator, WalksEveryMessageOnceAndKeepsItsProtocol)
{
    FolderSpec mail{"Mail", {Message("one"), Message("two"), Message("three")}, {}};
    mail.storedContentCount = 7;  // a stale count: reported, yet every row is walked
    FolderSpec empty{"Empty", {}, {}};
    OpenStore open({mail, empty});
    auto folder = open.Folder(u"Mail");
    // A query other than AllAssets gets no iterator at all, so callers must check for null before
    // they call Initialize.
    EXPECT_EQ(folder->GetAssetIterator(1, nullptr, nullptr, nullptr), nullptr);

    auto it = folder->GetAssetIterator(AllAssets, nullptr, nullptr, nullptr);
    uint64_t total = 0;
    EXPECT_EQ(it->GetTotalCount(&total), 0);
    EXPECT_EQ(total, 7u);
    EXPECT_EQ(it->Initialize(), 0);
    // Moves from "one" to "two". The second Initialize that follows must not rewind, or a caller
    // that initializes again would be given the first message twice.
    it->Increment();
    EXPECT_EQ(it->Initialize(), 0);  // a later Initialize does not move
    ASSERT_TRUE(it->IsValid());
    auto asset = std::dynamic_pointer_cast<IEmailAsset>(it->Dereference()->GetAsset());
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->GetSubject(), u"two");
    const auto info = it->GetMetaInfo();
    EXPECT_FALSE(info.itemId.empty());
    EXPECT_EQ(info.itemId.find_first_not_of("0123456789"), std::string::npos) << info.itemId;
    EXPECT_EQ(info.folderId, folder->GetFolderId());
    EXPECT_EQ(info.assetType, AssetTypeEmail);
    // The iterator does not number its items: the index is -1 here on a valid item and again past
    // the end, so it cannot be used to tell the two apart.
    EXPECT_EQ(info.index, -1);
    // Starting from "two", the first step reaches "three" and the second passes the end. A further
    // Increment there must stay at the end, where Dereference answers status 2 with a null asset.
    it->Increment();
    it->Increment();
    EXPECT_FALSE(it->IsValid());
    it->Increment();
    EXPECT_FALSE(it->IsValid());
    EXPECT_EQ(it->Dereference()->GetStatusCode(), 2);
    EXPECT_EQ(it->Dereference()->GetAsset(), nullptr);
    EXPECT_EQ(it->GetMetaInfo().itemId, "");
    EXPECT_EQ(it->GetMetaInfo().index, -1);

    // On a new iterator the first Increment stands in for Initialize. If it also advanced, a
    // caller that never initializes would silently miss "one".
    auto fresh = folder->GetAssetIterator(AllAssets, nullptr, nullptr, nullptr);
    fresh->Increment();  // without Initialize: the first message
    ASSERT_TRUE(fresh->IsValid());
    EXPECT_EQ(std::dynamic_pointer_cast<IEmailAsset>(fresh->Dereference()->GetAsset())->GetSubject(), u"one");

    auto none = open.Folder(u"Empty")->GetAssetIterator(AllAssets, nullptr, nullptr, nullptr);
    // An empty folder still initializes with 0. Status 2 from Initialize is kept for a folder
    // whose items cannot be read, which a later test checks.
    EXPECT_EQ(none->Initialize(), 0);
    EXPECT_FALSE(none->IsValid());
    EXPECT_EQ(none->Dereference()->GetStatusCode(), 2);
}

TEST(PSTAssetFolderIterator, AnItemThatCannotBeReadFailsAloneWithStatusTwo)
{
    MessageSpec broken = Message("broken");
    // A submit time stored as an OLE date far outside any calendar: the summary cannot be made.
    Bytes date(8);
    const double days = 1e12;
    std::memcpy(date.data(), &days, 8);
    broken.extraProps = {PropValue{0x0039, 0x0007, date}};
    OpenStore open({FolderSpec{"Mail", {Message("before"), broken, Message("after")}, {}}});
    auto it = open.Folder(u"Mail")->GetAssetIterator(AllAssets, nullptr, nullptr, nullptr);
    ASSERT_EQ(it->Initialize(), 0);
    std::vector<int> statuses;
    for (; it->IsValid(); it->Increment()) {
        // Declared outside the macro so that a throwing Dereference leaves it null. The status is
        // then noted as -1, and the loop goes on to show whether the remaining items can still be
        // read.
        std::shared_ptr<IAssetQueryResult> result;
        EXPECT_NO_THROW(result = it->Dereference());
        statuses.push_back(result ? result->GetStatusCode() : -1);
        // Ties the two signs of success together: an asset is present exactly when the status is
        // 0, so a caller may test either one.
        EXPECT_EQ(result && result->GetAsset() != nullptr, result && result->GetStatusCode() == 0);
    }
    // The bad item stands in the middle on purpose. The last 0 shows that the walk goes on past
    // it, and there are three statuses because the failed item is reported and not skipped.
    EXPECT_EQ(statuses, (std::vector<int>{0, 2, 0}));
}

// A folder whose contents table fails its check: its messages are those that name it as their
// parent in the node index, in node id order, and the log says so; where the index names none of
// the items the folder counts, they are left out as not read (status 2), never listed as an empty
// folder. The folder beside it is read either way.
TEST(PSTAssetFolderIterator, AFolderWhoseContentsTableCannotBeReadIsReadThroughTheNodeIndex)
{
    // Claims two items while the file holds none for it, so neither the damaged table nor the node
    // index can produce them.
    FolderSpec ghost{"Mail", {}, {}};
    ghost.storedContentCount = 2;
    // Holds two messages but claims three, so the index search comes up one short. The trailing
    // underscore is there because short is a keyword.
    FolderSpec short_{"Mail", {Message("b"), Message("a")}, {}};
    short_.storedContentCount = 3;
    const struct {
        const char* name;
        FolderSpec folder;
        // The status expected from Initialize. It is 0 as soon as the index yields messages, even
        // fewer than the folder counts, and 2 only when it yields none.
        int initialized;
        std::vector<std::string> subjects;
        std::string line;
        size_t leftOut;
    } cases[] = {
        {"messages in the index", FolderSpec{"Mail", {Message("b"), Message("a")}, {}}, 0, {"b", "a"},
         "[Info] The list of items of the PST folder \"\\Mail\" cannot be read (block crc mismatch): 2 items were "
         "found through the file's node index.",
         0},
        {"fewer in the index than the folder counts", short_, 0, {"b", "a"},
         "[Error] The list of items of the PST folder \"\\Mail\" cannot be read (block crc mismatch): 2 items were "
         "found through the file's node index, 1 of its 3 items cannot be found and is left out.",
         1},
        {"none in the index", ghost, 2, {},
         "[Error] The items of the PST folder \"\\Mail\" cannot be read and are left out: block crc mismatch", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StoreManifest manifest;
        // The messages are stored as "b" then "a", so the expected order shows that nothing sorts
        // them by subject on the way through the index.
        Bytes bytes = BuildStore({}, {c.folder, FolderSpec{"Kept", {Message("c")}, {}}}, &manifest);
        uint32_t contents = 0;
        // The low five bits of a node id hold its type and the rest is shared by all nodes of one
        // folder. Replacing those bits with 0x0E gives the contents table: folder node 0x8082
        // becomes 0x8080 and then 0x808E.
        for (const auto& folder : manifest.folders)
            if (folder.name == "Mail")
                contents = (folder.nid & ~0x1Fu) | 0x0E;
        // The damage has to hit one exact block, so the table's node is found by its id and then
        // its data block by the bid in that node. Both searches are asserted before use, because
        // end() must not be dereferenced.
        const auto node = std::find_if(manifest.ndb.nodes.begin(), manifest.ndb.nodes.end(),
                                       [&](const NodeRecord& n) { return n.nid == contents; });
        ASSERT_NE(node, manifest.ndb.nodes.end());
        const auto block = std::find_if(manifest.ndb.blocks.begin(), manifest.ndb.blocks.end(),
                                        [&](const BlockRecord& b) { return b.bid == node->dataBid; });
        ASSERT_NE(block, manifest.ndb.blocks.end());
        // XOR with a value other than zero changes the byte whatever it was. The stored checksum
        // and the block's length stay as they are, so the failure is the "block crc mismatch"
        // quoted in the expected lines.
        bytes[block->address + 4] ^= 0x5A;  // the block's check no longer holds
        TempDir dir;
        auto logger = std::make_shared<RecordingLogger>();
        auto store =
            std::make_shared<PSTAssetStore>(SystemPath(WriteBytes(dir / "damaged.pst", bytes)), u"Mine", nullptr, 0, u"");
        // Opening must still succeed, since the damage concerns the contents of one folder and not
        // the store as a whole.
        ASSERT_EQ(store->OpenStore({}, nullptr, nullptr, logger, false, false, nullptr, nullptr), 0);
        auto it = store->GetRootFolder(0)->GetSubFolderByName(u"Mail")->GetAssetIterator(AllAssets, nullptr, nullptr, nullptr);
        EXPECT_EQ(it->Initialize(), c.initialized);
        std::vector<std::string> subjects;
        for (; it->IsValid(); it->Increment()) {
            auto result = it->Dereference();
            ASSERT_EQ(result->GetStatusCode(), 0);
            const auto email = std::dynamic_pointer_cast<IEmailAsset>(result->GetAsset());
            ASSERT_NE(email, nullptr);
            subjects.push_back(U8(email->GetSubject()));
        }
        EXPECT_EQ(subjects, c.subjects);
        // One line for the damaged folder, although the iterator is initialized and then walked to
        // its end. Nothing is logged for the other folder.
        ASSERT_EQ(logger->lines.size(), 1u);
        EXPECT_EQ(logger->lines[0], c.line);
        // Counts folders, not items: the folder that claims two items and yields none adds 1, and
        // so does the one that is a single item short.
        EXPECT_EQ(store->CountFoldersLeftOut(), c.leftOut);
        EXPECT_EQ(Items(store->GetRootFolder(0)->GetSubFolderByName(u"Kept")).size(), 1u);
        // The iterator is let go before the store it reads from is closed. The store is closed
        // inside the loop because each case builds its own file and directory.
        it.reset();
        store->CloseStore(nullptr, nullptr);
    }
}

TEST(PSTAssetFolderIterator, ItemMetaInfoCarriesTheDecimalNodeId)
{
    OpenStore open({FolderSpec{"Mail", {Message("x")}, {}}});
    auto it = open.Folder(u"Mail")->GetAssetIterator(AllAssets, nullptr, nullptr, nullptr);
    ASSERT_EQ(it->Initialize(), 0);
    StoreManifest manifest;
    TempDir dir;
    // Builds the same folders a second time only to fill the manifest, as OpenStore does not hand
    // one out. The comparison relies on the builder giving the same node ids for the same input.
    BuildStore({}, {FolderSpec{"Mail", {Message("x")}, {}}}, &manifest);
    ASSERT_EQ(manifest.messages.size(), 1u);
    EXPECT_EQ(it->GetMetaInfo().itemId, std::to_string(manifest.messages[0].nid));
}

TEST(PSTItemAssets, SummariesSourcePathsAndSizes)
{
    MessageSpec mail = Message("Hello");
    mail.senderName = "Ann";
    mail.senderAddress = "ann@example.com";
    mail.deliveryTime = kFiletime2020;
    MessageSpec addressOnly = Message("Bare");
    addressOnly.senderAddress = "bare@example.com";
    MessageSpec undated = Message("Undated");
    undated.extraProps = {TimeProp(0x0039, 0)};
    MessageSpec contact = Message("", "IPM.Contact");
    // The contact has an empty subject, so the name in its summary can come only from this
    // property.
    contact.extraProps = {StringProp(0x3001, "Carl Contact", Variant::Unicode)};
    MessageSpec event = Message("Meeting", "IPM.Appointment");
    event.extraProps = {TimeProp(0x0060, kFiletime2020)};
    MessageSpec task = Message("Do it", "IPM.Task");
    MessageSpec note = Message("Remember", "IPM.StickyNote");
    MessageSpec journal = Message("Called", "IPM.Activity");
    OpenStore open({FolderSpec{"Mail", {mail, addressOnly, contact, event, task, note, journal}, {}}});
    auto items = Items(open.Folder(u"Mail"));
    ASSERT_EQ(items.size(), 7u);

    EXPECT_EQ(items[0]->GetAssetType(), AssetTypeEmail);
    EXPECT_EQ(U8(items[0]->GetDisplayName()).substr(0, 30), "From : Ann <ann@example.com>\r\n");
    // Only the year is looked for, so the test does not fix the format of the date.
    EXPECT_NE(U8(items[0]->GetDisplayName()).find("2020"), std::string::npos) << U8(items[0]->GetDisplayName());
    EXPECT_NE(U8(items[0]->GetDisplayName()).find("\r\nSubject : Hello"), std::string::npos);
    EXPECT_EQ(items[0]->GetSize(), std::string("body of Hello").size());
    EXPECT_EQ(U8(items[1]->GetDisplayName()).substr(0, 29), "From :  <bare@example.com>\r\nD");
    EXPECT_EQ(items[2]->GetAssetType(), AssetTypeContact);
    EXPECT_EQ(items[2]->GetDisplayName(), u"\r\nContact\r\nName : Carl Contact");
    EXPECT_EQ(items[3]->GetAssetType(), AssetTypeCalendarEvent);
    EXPECT_EQ(U8(items[3]->GetDisplayName()).substr(0, 48), "Calendar Event\r\nSubject : Meeting\r\nStart Date : ");
    EXPECT_NE(U8(items[3]->GetDisplayName()).find("2020"), std::string::npos);
    EXPECT_EQ(items[4]->GetAssetType(), AssetTypeTask);
    // The file names no PidLidCommonStart: no start date.
    EXPECT_EQ(items[4]->GetDisplayName(), u"Task:\r\nStart Date: \r\nSubject: Do it");
    EXPECT_EQ(items[5]->GetAssetType(), AssetTypeNote);
    EXPECT_EQ(items[5]->GetDisplayName(), u"Note\r\nSubject : Remember");
    EXPECT_EQ(items[6]->GetAssetType(), AssetTypeJournal);
    EXPECT_EQ(items[6]->GetDisplayName(), u"Journal Entry\r\nLog Type Description: \r\nSubject: Called");
    // Starts at 2 because the first two items are mails. The other kinds have a source path and a
    // size above 0, but no XML form, which they report as status 2.
    for (size_t i = 2; i < items.size(); ++i) {
        EXPECT_FALSE(items[i]->GetSourcePath().empty()) << i;
        EXPECT_GT(items[i]->GetSize(), 0u) << i;
        EXPECT_EQ(items[i]->ConvertToXML(*std::make_unique<std::ostringstream>(), nullptr, nullptr), 2) << i;
    }
    EXPECT_EQ(std::dynamic_pointer_cast<IContactAsset>(items[2])->GetAssetId(), "");
    EXPECT_EQ(std::dynamic_pointer_cast<ICalendarEventAsset>(items[3])->GetAssetId(), "");
}

TEST(PSTItemAssets, AGenericItemIsNamedAfterItsSubmitTime)
{
    MessageSpec dated = Message("Odd one", "X.Custom");
    dated.senderName = "Ann";
    dated.deliveryTime = kFiletime2020;
    OpenStore open({FolderSpec{"Mail", {dated}, {}}});
    auto folder = std::dynamic_pointer_cast<PSTAssetFolder>(open.Folder(u"Mail"));
    ASSERT_NE(folder, nullptr);
    // The test reads the folder and message of the PST library directly, so it must hold the
    // engine lock itself. The mutex is recursive, so asset calls that lock it again on this thread
    // do not deadlock. Everything declared below is released before the lock is.
    std::lock_guard<std::recursive_mutex> engine(*folder->GetEngineLock());
    auto pstFolder = folder->GetPSTFolder();
    auto message = *pstFolder->message_begin();
    // Calls MakeAsset with the kind given, so that the outcome does not depend on which kind the
    // iterator would pick for this class in this folder.
    auto generic = PSTAssetFolderIterator::MakeAsset(AssetTypePSTItem, open.store, message);
    EXPECT_EQ(generic->GetAssetType(), AssetTypePSTItem);
    EXPECT_EQ(U8(generic->GetDisplayName()).substr(0, 16), "From : Ann\r\nDate");
    EXPECT_NE(U8(generic->GetDisplayName()).find("\r\nSubject : Odd one"), std::string::npos);
    // 1577836800 is the same moment as kFiletime2020 in Unix seconds. The comparison with time 0
    // below makes sure that the name really depends on the date and that a lost date would be
    // noticed.
    EXPECT_EQ(generic->GetSourcePath(), Utilities::MakeSafeFileName(u"Odd one", 1577836800));
    EXPECT_NE(generic->GetSourcePath(), Utilities::MakeSafeFileName(u"Odd one", 0));
    EXPECT_EQ(generic->GetSize(), std::string("body of Odd one").size());
    EXPECT_EQ(generic->ConvertToXML(*std::make_unique<std::ostringstream>(), nullptr, nullptr), 2);
}

// Properties from 0x8000 up have no fixed meaning; each file maps them through its own table of
// property sets and numbers. The assets must look the ids up in this file's table, since 0x8002
// and 0x8003 may mean something else in another file.
TEST(PSTItemAssets, TaskStartAndJournalTypeComeFromTheFilesNamedProperties)
{
    const Bytes common = {0x08, 0x20, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
    const Bytes log = {0x0A, 0x20, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
    StoreOptions options;
    // After the builder's own two entries: ids 0x8002 and 0x8003.
    options.namedProps = {{common, false, 0x8516, ""}, {log, false, 0x8712, ""}};
    MessageSpec task = Message("Do it", "IPM.Task");
    task.extraProps = {TimeProp(0x8002, kFiletime2020)};
    MessageSpec journal = Message("Called", "IPM.Activity");
    journal.extraProps = {StringProp(0x8003, "Phone call", Variant::Unicode)};
    OpenStore open({FolderSpec{"Mail", {task, journal}, {}}}, options);
    auto items = Items(open.Folder(u"Mail"));
    ASSERT_EQ(items.size(), 2u);
    const std::string taskText = U8(items[0]->GetDisplayName());
    EXPECT_EQ(taskText.substr(0, 19), "Task:\r\nStart Date: ");
    EXPECT_NE(taskText.find("2020"), std::string::npos) << taskText;
    EXPECT_NE(taskText.find("\r\nSubject: Do it"), std::string::npos) << taskText;
    EXPECT_EQ(items[1]->GetDisplayName(), u"Journal Entry\r\nLog Type Description: Phone call\r\nSubject: Called");
}

TEST(PSTEmailAsset, DatesFallBackInTheirOrder)
{
    MessageSpec submitted = Message("s");
    submitted.deliveryTime = kFiletime2020;  // delivery and submit time alike
    // One second is 10,000,000 ticks, so this puts the submit time 60 seconds after the delivery
    // time. The sent date must follow the former and the received date the latter; with equal
    // times a mix-up would go unseen.
    submitted.extraProps = {TimeProp(0x0039, kFiletime2020 + 10000000ULL * 60)};
    MessageSpec modifiedOnly = Message("m");
    // Sets a modification time two minutes later. The check below asks only that the sent and
    // received dates of this message agree, not that they take this value.
    modifiedOnly.extraProps = {TimeProp(0x3008, kFiletime2020 + 10000000ULL * 120)};
    OpenStore open({FolderSpec{"Mail", {submitted, modifiedOnly}, {}}});
    auto items = Items(open.Folder(u"Mail"));
    ASSERT_EQ(items.size(), 2u);
    auto a = std::dynamic_pointer_cast<IEmailAsset>(items[0]);
    EXPECT_EQ(a->GetSentDate(), 1577836800 + 60);
    EXPECT_EQ(a->GetReceivedDate(), 1577836800);
    auto b = std::dynamic_pointer_cast<IEmailAsset>(items[1]);
    // The builder writes delivery and submit times of 0 (1601) for an undated message.
    EXPECT_EQ(b->GetSentDate(), b->GetReceivedDate());
}

TEST(PSTEmailAsset, AddressesInTheirOrderWithReplyTo)
{
    MessageSpec m = Message("addressed");
    m.senderName = "Ann";
    m.senderAddress = "ann@example.com";
    m.recipients = {RecipientSpec{"To One", "one@example.com", 1}, RecipientSpec{"Cc Two", "two@example.com", 2},
                    RecipientSpec{"Bcc Three", "three@example.com", 3}};
    // The middle entry is shorter than the head of an identifier and must vanish without losing
    // the one after it. The last entry has an empty name, so its address is expected bare, without
    // the angle brackets used for "Reply".
    const Bytes reply = FlatEntryList({OneOff({"Reply", "SMTP", "reply@example.com"}), Bytes(10, 0),
                                       OneOff({"", "SMTP", "bare@example.com"})});
    m.extraProps = {BinaryProp(0x004F, reply)};
    OpenStore open({FolderSpec{"Mail", {m}, {}}});
    auto items = Items(open.Folder(u"Mail"));
    ASSERT_EQ(items.size(), 1u);
    auto asset = std::dynamic_pointer_cast<IEmailAsset>(items[0]);
    std::vector<std::pair<int, std::string>> got;
    for (const auto& e : asset->GetAddresses({AddressFrom, AddressSender, AddressTo, AddressCc, AddressBcc,
                                              AddressReplyTo}))
        got.emplace_back(e.kind, U8(e.address));
    // The order is the asset's own and not that of the request: reply-to is asked for last but
    // comes before the recipients. The single sender is returned twice, once for each of the two
    // kinds asked for.
    const std::vector<std::pair<int, std::string>> expected = {
        {AddressFrom, "Ann <ann@example.com>"},     {AddressSender, "Ann <ann@example.com>"},
        {AddressReplyTo, "Reply <reply@example.com>"}, {AddressReplyTo, "bare@example.com"},
        {AddressTo, "To One <one@example.com>"},    {AddressCc, "Cc Two <two@example.com>"},
        {AddressBcc, "Bcc Three <three@example.com>"}};
    EXPECT_EQ(got, expected);
    EXPECT_EQ(asset->GetAddresses({AddressCc}).size(), 1u);
    // An empty request means no addresses. It is not a shorthand for all of them.
    EXPECT_TRUE(asset->GetAddresses({}).empty());
}

// A missing recipient table is treated as an empty one. The sender is still returned, so the
// absence must not make the whole query fail.
TEST(PSTEmailAsset, AMessageWithoutARecipientTableHasNoRecipients)
{
    MessageSpec m = Message("draft");
    m.senderName = "Ann";
    m.senderAddress = "ann@example.com";
    m.withoutRecipientTable = true;
    OpenStore open({FolderSpec{"Mail", {m}, {}}});
    auto items = Items(open.Folder(u"Mail"));
    ASSERT_EQ(items.size(), 1u);
    auto asset = std::dynamic_pointer_cast<IEmailAsset>(items[0]);
    std::vector<std::pair<int, std::string>> got;
    for (const auto& e : asset->GetAddresses({AddressFrom, AddressTo, AddressCc, AddressBcc}))
        got.emplace_back(e.kind, U8(e.address));
    EXPECT_EQ(got, (std::vector<std::pair<int, std::string>>{{AddressFrom, "Ann <ann@example.com>"}}));
    EXPECT_TRUE(asset->GetAddresses({AddressTo}).empty());
}

TEST(PSTEmailAsset, AttachmentNames)
{
    MessageSpec m = Message("with attachments");
    AttachmentSpec plain{"report.pdf", Bytes{1, 2, 3}};
    AttachmentSpec longWins{"SHORT.TXT", Bytes{1}};
    // This attachment has a short and a long name, and the long one must win.
    longWins.extraProps = {StringProp(0x3707, "A longer name.txt", Variant::Unicode)};
    // An attachment with an empty name and nothing to replace it is left out of the list. The same
    // holds below for an embedded message without a subject and for the attachment with no name
    // properties.
    AttachmentSpec unnamed{"", Bytes{1}};
    auto inner = std::make_shared<MessageSpec>(Message("Forwarded subject"));
    AttachmentSpec embedded{"", {}, 5, inner};
    auto innerNoSubject = std::make_shared<MessageSpec>(Message(""));
    AttachmentSpec embeddedNoSubject{"", {}, 5, innerNoSubject};
    AttachmentSpec shortOnly{"", Bytes{1}};
    // Leaves out the names the builder would otherwise write, so that the one property added next
    // is the only source of a name.
    shortOnly.withoutFilenames = true;
    shortOnly.extraProps = {StringProp(0x3704, "SHORTONL.DOC", Variant::Unicode)};
    AttachmentSpec longPath{"", Bytes{1}};
    longPath.withoutFilenames = true;
    // Mixes both separators on purpose. The name is what follows the last one of either kind, so
    // this gives "plan.xlsx" and not "Documents\plan.xlsx".
    longPath.extraProps = {StringProp(0x370D, "C:\\Users\\ann/Documents\\plan.xlsx", Variant::Unicode)};
    AttachmentSpec shortPath{"", Bytes{1}};
    shortPath.withoutFilenames = true;
    shortPath.extraProps = {StringProp(0x3708, "/home/ann/notes.txt", Variant::Unicode)};
    AttachmentSpec nothing{"", Bytes{1}};
    nothing.withoutFilenames = true;
    AttachmentSpec object{"", Bytes(600, 7), 6};
    object.withoutFilenames = true;
    object.extraProps = {StringProp(0x3001, "Picture (Device Independent Bitmap)", Variant::Unicode)};
    m.attachments = {plain, longWins, unnamed, embedded, embeddedNoSubject, shortOnly, longPath, shortPath, nothing,
                     object};
    OpenStore open({FolderSpec{"Mail", {m, Message("none")}, {}}});
    auto items = Items(open.Folder(u"Mail"));
    ASSERT_EQ(items.size(), 2u);
    std::vector<std::string> names;
    for (const auto& n : std::dynamic_pointer_cast<IEmailAsset>(items[0])->GetAttachmentNames())
        names.push_back(U8(n));
    // Seven names for ten attachments, in the order they were added. As nameless ones are dropped,
    // a position in this list is not the index of the attachment in the message.
    EXPECT_EQ(names, (std::vector<std::string>{"report.pdf", "A longer name.txt", "Forwarded subject", "SHORTONL.DOC",
                                               "plan.xlsx", "notes.txt", "Picture (Device Independent Bitmap)"}));
    EXPECT_TRUE(std::dynamic_pointer_cast<IEmailAsset>(items[1])->GetAttachmentNames().empty());
}

// Seams filled by fakes for one test, emptied again after it.
class PSTConversions : public ::testing::Test {
protected:
    // The seams are shared by the whole process, and one fake below captures locals of its test by
    // reference. Left in place, it would be called by a later test after those locals are gone.
    // TearDown also runs when an ASSERT has ended the test early.
    void TearDown() override { ResetPSTConverterSeams(); }
};

TEST_F(PSTConversions, EmptySeamsAnswerTwoAndWriteNothing)
{
    MessageSpec contact = Message("c", "IPM.Contact");
    MessageSpec event = Message("e", "IPM.Appointment");
    MessageSpec task = Message("t", "IPM.Task");
    MessageSpec note = Message("n", "IPM.StickyNote");
    OpenStore open({FolderSpec{"Mail", {Message("m"), contact, event, task, note}, {}}});
    auto items = Items(open.Folder(u"Mail"));
    ASSERT_EQ(items.size(), 5u);
    std::ostringstream out;
    auto eml = std::make_shared<DVContainerData<std::vector<uint8_t>>>();
    EXPECT_EQ(std::dynamic_pointer_cast<IEmailAsset>(items[0])->ConvertToEML(eml, nullptr, nullptr), 2);
    EXPECT_EQ(std::dynamic_pointer_cast<IEmailAsset>(items[0])->ConvertToMBOX(out, nullptr, nullptr), 2);
    EXPECT_EQ(std::dynamic_pointer_cast<IContactAsset>(items[1])->ConvertToVCF(out, 0, nullptr, nullptr), 2);
    EXPECT_EQ(std::dynamic_pointer_cast<ICalendarEventAsset>(items[2])->ConvertToICS(out, 0, false, nullptr, nullptr),
              2);
    EXPECT_EQ(std::dynamic_pointer_cast<ITaskAsset>(items[3])->ConvertToICS(out, 0, false, nullptr, nullptr), 2);
    // The note interface answers 0 for no text written.
    EXPECT_EQ(std::dynamic_pointer_cast<INoteAsset>(items[4])->ConvertToPlainText(out, nullptr, nullptr), 0);
    EXPECT_EQ(out.str(), "");
    // Status 2 alone is not enough: neither the stream nor the container may have received a
    // single byte.
    EXPECT_EQ(eml->GetSize_UnLocked(), 0u);
}

TEST_F(PSTConversions, MessageTextIsWrittenWholeOrNotAtAll)
{
    OpenStore open({FolderSpec{"Mail", {Message("m")}, {}}});
    auto items = Items(open.Folder(u"Mail"));
    ASSERT_EQ(items.size(), 1u);
    auto asset = std::dynamic_pointer_cast<IEmailAsset>(items[0]);
    // The ways a converter can end. The last three have all written half a message by then, and
    // BreaksStream even returns 0, so the return value alone cannot be trusted to mean a whole
    // message.
    enum class Fake { Whole, FailsAfterHalf, BreaksStream, Throws };
    Fake mode = Fake::Whole;
    bool sawMbox = false;
    // The fake captures mode and sawMbox by reference, so one seam serves the whole test. Changing
    // mode changes what the next conversion does, and sawMbox tells which of the two formats asked
    // for it.
    GetPSTConverterSeams().messageToMIME = [&](std::ostream& out, pstsdk::message& message,
                                               const PSTConversionContext& context, bool mbox, CancelPtr, LoggerPtr) {
        sawMbox = mbox;
        EXPECT_TRUE(context.unicode);
        EXPECT_NE(message.get_id(), 0u);
        // Written before the switch, so that each failing mode leaves text behind. Without it the
        // checks for empty output would pass even if partial text were handed on.
        out << "Subject: m\r\n\r\nfirst half";
        switch (mode) {
        case Fake::Whole:
            out << " second half";
            return 0;
        case Fake::FailsAfterHalf:
            return 2;
        case Fake::BreaksStream:
            out.setstate(std::ios::badbit);  // a body stream that gave out, reported as success
            return 0;
        case Fake::Throws:
            throw std::runtime_error("crc_fail");
        }
        return 0;
    };
    for (Fake m : {Fake::FailsAfterHalf, Fake::BreaksStream, Fake::Throws}) {
        mode = m;
        std::ostringstream mbox;
        EXPECT_EQ(asset->ConvertToMBOX(mbox, nullptr, nullptr), 2) << int(m);
        EXPECT_EQ(mbox.str(), "") << int(m);
        auto eml = std::make_shared<DVContainerData<std::vector<uint8_t>>>();
        EXPECT_EQ(asset->ConvertToEML(eml, nullptr, nullptr), 2) << int(m);
        EXPECT_EQ(eml->GetSize_UnLocked(), 0u) << int(m);
    }
    // The same asset must now succeed, which shows that the three failures before left nothing
    // behind in it or in its store.
    mode = Fake::Whole;
    std::ostringstream mbox;
    EXPECT_EQ(asset->ConvertToMBOX(mbox, nullptr, nullptr), 0);
    EXPECT_TRUE(sawMbox);
    EXPECT_EQ(mbox.str(), "Subject: m\r\n\r\nfirst half second half");
    auto eml = std::make_shared<DVContainerData<std::vector<uint8_t>>>();
    EXPECT_EQ(asset->ConvertToEML(eml, nullptr, nullptr), 0);
    EXPECT_FALSE(sawMbox);
    // The fake writes the same text for both formats, so the sizes must match: 10 + 4 + 10 + 12 =
    // 36 bytes.
    EXPECT_EQ(eml->GetSize_UnLocked(), mbox.str().size());
    // A target that takes fewer bytes than offered.
    auto tooSmall = std::make_shared<DVContainerData<std::array<uint8_t, 8>>>();
    EXPECT_EQ(asset->ConvertToEML(tooSmall, nullptr, nullptr), 2);
    // An output stream that fails.
    std::ostringstream broken;
    broken.setstate(std::ios::badbit);
    EXPECT_EQ(asset->ConvertToMBOX(broken, nullptr, nullptr), 2);

    // After the store was closed the conversion finds no file: 2.
    open.store->CloseStore(nullptr, nullptr);
    // The asset is still held after its store was closed. Converting it must answer 2 and leave
    // the stream empty.
    std::ostringstream closed;
    EXPECT_EQ(asset->ConvertToMBOX(closed, nullptr, nullptr), 2);
    EXPECT_EQ(closed.str(), "");
}

TEST_F(PSTConversions, ABodyThatFailsHalfWayInTheFileIsNeverAShortSuccess)
{
    // A converter that copies the body as it reads it, the way a real one streams it.
    GetPSTConverterSeams().messageToMIME = [](std::ostream& out, pstsdk::message& message,
                                              const PSTConversionContext&, bool, CancelPtr, LoggerPtr) {
        out << "Subject: big\r\n\r\n";
        pstsdk::hnid_istream body(message.get_property_bag().open_prop_stream(0x1000001F));
        // When reading the source throws, this operator catches the exception and only marks out
        // as failed, and the fake returns 0 either way. The caller must therefore check the state
        // of the stream as well as the status.
        out << body.rdbuf();
        return 0;
    };
    MessageSpec big = Message("big");
    // Long enough to spread over at least three data blocks of about 8000 bytes, which the search
    // below needs.
    big.body = std::string(30000, 'x');
    TempDir dir;
    StoreManifest manifest;
    Bytes bytes = BuildStore({}, {FolderSpec{"Mail", {big}, {}}}, &manifest);
    // Flip a byte in the third data block of the body, leaving its CRC stale.
    std::vector<const BlockRecord*> dataBlocks;
    // Internal blocks list other blocks and hold no text, so they are passed over. The size limit
    // leaves the nearly full blocks, which in this small store are those of the long body.
    for (const auto& block : manifest.ndb.blocks)
        if (!block.internal && block.storedSize >= 8000)
            dataBlocks.push_back(&block);
    ASSERT_GE(dataBlocks.size(), 3u);
    // The two blocks before it stay readable, so the converter has already written text when it
    // meets the damage. Damage in the first block would not test the half-written case.
    bytes[dataBlocks[2]->address + 16] ^= 0x5A;
    const auto path = WriteBytes(dir / "flipped.pst", bytes);
    auto store = std::make_shared<PSTAssetStore>(SystemPath(path), u"Mine", nullptr, 0, u"");
    ASSERT_EQ(store->OpenStore({}, nullptr, nullptr, nullptr, false, false, nullptr, nullptr), 0);
    // Listing the folder must succeed, as the helper expects status 0 for each item. The damage to
    // the body shows only in the conversions below.
    auto items = Items(store->GetRootFolder(0)->GetSubFolderByName(u"Mail"));
    ASSERT_EQ(items.size(), 1u);
    auto asset = std::dynamic_pointer_cast<IEmailAsset>(items[0]);
    std::ostringstream mbox;
    EXPECT_EQ(asset->ConvertToMBOX(mbox, nullptr, nullptr), 2);
    EXPECT_EQ(mbox.str(), "");
    auto eml = std::make_shared<DVContainerData<std::vector<uint8_t>>>();
    EXPECT_EQ(asset->ConvertToEML(eml, nullptr, nullptr), 2);
    EXPECT_EQ(eml->GetSize_UnLocked(), 0u);
    items.clear();
    store->CloseStore(nullptr, nullptr);
}
