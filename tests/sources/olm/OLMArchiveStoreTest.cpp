/*
 * Opens prepared and purpose-built OLM archives through OLMArchiveStore and checks the folder
 * tree, the items, their attachments and the results of opening. A test usually gets a path from
 * the fixtures or from Build, opens it with OpenArchive, and then either turns the tree into text
 * with Describe or picks a folder by name and collects its iterator's results with Walk. The open
 * result has to be checked before folders are used, since a store that failed to open is still
 * returned. The last test runs a separate listing program on a fixture and compares its printed
 * tree.
 */
#include "sources/olm/OLMArchiveStore.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "assets/AssetQueryResults.h"
#include "core/text/StringConversions.h"
#include "sources/olm/OLMAssets.h"
#include "sources/olm/OLMItemFolders.h"
#include "tests/sources/olm/OLMTestSupport.h"
#include "tests/sources/vcard-ical/FileStoreTestSupport.h"

using namespace DraveneMIMEEngineCommon;
using VelmoorFileStoreTest::CancelAt;
using VelmoorFileStoreTest::RecordingLog;
using VelmoorFileStoreTest::RecordingProgress;
using OLMTest::DescribeFolder;
using OLMTest::FindFolder;

namespace {

// Ends in a slash, so a folder name can be appended directly.
const std::string kMessages = "com.microsoft.__Messages/";

// Returns the store even when opening fails, so that tests can look at the state of a failed
// store; the outcome goes to result, which must not be null. Cancel comes before progress here,
// while OpenStore takes progress first.
std::shared_ptr<OLMArchiveStore> OpenArchive(const std::filesystem::path& path, int* result,
                                             std::shared_ptr<DraveneCommon::ICancelable> cancel = nullptr,
                                             std::shared_ptr<DraveneCommon::IProgressPresenter> progress = nullptr)
{
    auto store = std::make_shared<OLMArchiveStore>(VelmoorTest::SystemPath(path), u"", u"");
    *result = store->OpenStore({}, progress, cancel, nullptr, false, false, nullptr, nullptr);
    return store;
}


// Gives an empty string when the store has no root folder, so a comparison fails instead of the
// test crashing.
std::string Describe(const std::shared_ptr<OLMArchiveStore>& store)
{
    std::string out;
    if (auto root = store->GetRootFolder(0))
        DescribeFolder(root, 0, out);
    return out;
}

// Failed items stay in the list, so a test can check their status by position. An iterator that is
// missing or does not initialise gives an empty list, which is why callers check the size before
// indexing. The folder must not be null.
std::vector<std::shared_ptr<IAssetQueryResult>> Walk(const std::shared_ptr<IAssetFolder>& folder,
                                                     LoggerPtr logger = nullptr)
{
    std::vector<std::shared_ptr<IAssetQueryResult>> results;
    auto it = folder->GetAssetIterator(0, nullptr, nullptr, logger);
    if (!it || it->Initialize() != 0)
        return results;
    while (it->IsValid()) {
        results.push_back(it->Dereference());
        it->Increment();
    }
    return results;
}

class OLMArchiveStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping in SetUp keeps the test body from running, so the tests of this class may count
        // on the fixture archives being there.
        if (OLMTest::Fixtures().empty())
            GTEST_SKIP() << "python3 is not installed";
    }
    // The file name is always "case.olm", which is therefore the root's name in the expected
    // trees. A second call within one test uses the same path again. An empty path means that the
    // archive could not be built.
    std::filesystem::path Build(const std::vector<std::pair<std::string, std::string>>& entries, bool stored = false)
    {
        return OLMTest::BuildArchive(dir_.Path(), "case.olm", entries, stored);
    }
    VelmoorTest::TempDir dir_;
};

}  // namespace

// The same tree from the zip reader, the direct walk and data-descriptor entries.
TEST_F(OLMArchiveStoreTest, FolderTreeOfEveryVariant)
{
    // The first line has no indentation because the comparison below puts the root line and two
    // spaces in front of it. Later lines carry their full indentation, two spaces a level.
    const std::string expected = "On My Computer(0)\n    Drafts(1)\n  me@example.com(0)\n    Calendar(1)\n"
                                 "    Contacts(2)\n    Inbox(2)\n      Sub(1)\n    Sent(1)\n";
    for (const char* name : {"deflated.olm", "stored.olm", "zip64.olm", "descriptors.olm", "no-central.olm",
                             "streamed-no-central.olm", "streamed-zip64-unsigned-no-central.olm"}) {
        // Names the archive in a failure message, as the loop runs the same checks for each of
        // them.
        SCOPED_TRACE(name);
        // Starts at a value that is not success, so a result that was never set cannot pass for 0.
        int result = -1;
        auto store = OpenArchive(OLMTest::Fixtures() / name, &result);
        ASSERT_EQ(result, 0);
        EXPECT_TRUE(store->GetOpenState());
        EXPECT_EQ(store->GetStoreType(), 8);
        EXPECT_EQ(Describe(store), std::string(name) + "(0)\n  " + expected);
    }
}

// Attachment files are found by their full name, before or after their message, in both modes;
// a message's items carry the subject, addresses and attachment names of its XML.
TEST_F(OLMArchiveStoreTest, MessagesFindTheirAttachmentsWhereverTheyLie)
{
    for (const char* name : {"deflated.olm", "no-central.olm", "streamed-no-central.olm"}) {
        SCOPED_TRACE(name);
        int result = -1;
        auto store = OpenArchive(OLMTest::Fixtures() / name, &result);
        ASSERT_EQ(result, 0);
        const auto results = Walk(FindFolder(store->GetRootFolder(0), u"Inbox"));
        ASSERT_EQ(results.size(), 2u);
        // In the order of the walk: "first" belongs to the message with subject First, "after" to
        // Second.
        const char* expected[] = {"first", "after"};
        for (size_t i = 0; i < results.size(); ++i) {
            EXPECT_EQ(results[i]->GetStatusCode(), 0);
            EXPECT_EQ(results[i]->GetProgressUnits(), 1u);
            EXPECT_EQ(results[i]->GetAssetId(), "");
            auto asset = std::dynamic_pointer_cast<OLMEmailAsset>(results[i]->GetAsset());
            ASSERT_TRUE(asset);
            EXPECT_EQ(asset->GetSubject(), i == 0 ? u"First" : u"Second");
            EXPECT_EQ(asset->GetAttachmentNames(), std::vector<std::u16string> {u"note.txt"});
            auto message = asset->GetMessage();
            // The way from a message to its attachment's bytes: the URL in the XML is looked up as
            // an entry name, which gives a locator, and the store's file proxy reads the entry at
            // that locator.
            const auto locator = message->GetAttachmentLocator(message->AttachmentsBegin()->url);
            ASSERT_TRUE(locator.has_value());
            std::vector<uint8_t> bytes;
            ASSERT_TRUE(store->GetFileProxy()->ReadEntry(*locator, bytes));
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected[i]);
            // A name that no entry has gives an empty optional, not some other entry's locator.
            EXPECT_FALSE(message->GetAttachmentLocator("Accounts/none").has_value());
            // Four kinds are asked for and two addresses come back, of kinds 0 and 2: a kind
            // without addresses adds no placeholder.
            const auto addresses = asset->GetAddresses({0, 1, 2, 3});
            ASSERT_EQ(addresses.size(), 2u);
            EXPECT_EQ(addresses[0].kind, 0);
            EXPECT_EQ(addresses[0].address, u"Ann <ann@example.com>");
            EXPECT_EQ(addresses[1].kind, 2);
            EXPECT_EQ(addresses[1].address, u"Bob <bob@example.com>");
        }
        // Contacts and events come from their lists.
        const auto contacts = Walk(FindFolder(store->GetRootFolder(0), u"Contacts"));
        ASSERT_EQ(contacts.size(), 2u);
        // A contact's display name is a block of several lines that begins with a line break, not
        // the bare name.
        EXPECT_EQ(contacts[1]->GetAsset()->GetDisplayName(), u"\r\nContact\r\nName : Bob Example");
        const auto events = Walk(FindFolder(store->GetRootFolder(0), u"Calendar"));
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0]->GetAsset()->GetSourcePath(), u"Review");
    }
}

// The layout rules of the archive, one small archive per case.
TEST_F(OLMArchiveStoreTest, LayoutRules)
{
    struct Case {
        const char* what;
        // A list of pairs and not a map, because order matters and one case writes the same path
        // twice. A content such as "@message:x" stands for a whole message with the subject x;
        // other contents, such as "y", are plain text.
        std::vector<std::pair<std::string, std::string>> entries;
        std::string tree;  // below the root
    };
    // In case E the text "INBOX" sorts before "Inbox", as 'N' (0x4E) is less than 'n' (0x6E). So
    // INBOX keeps its name and the other becomes "Inbox (1)"; the second "(1)" on that line is its
    // message count. The attachments folder is matched by exact case:
    // "com.microsoft.__attachments" is an ordinary mail folder with one message. In case G "Lists"
    // holds no list and is dropped before names are given out, so "lists" gets no number.
    const Case cases[] = {
        {"account with a mail folder",
         {{"Accounts/A/" + kMessages + "Inbox/m.xml", "@message:x"}},
         "  A(0)\n    Inbox(1)\n"},
        {"LOCAL and accounts in any case; .XML is not a list",
         {{"LOCAL/" + kMessages + "Inbox/m.xml", "@message:x"}, {"accounts/B/Contacts.XML", "@contacts"},
          {"accounts/B/Contacts.xml", "@contacts"}},
         "  B(0)\n    Contacts(2)\n  On My Computer(0)\n    Inbox(1)\n"},
        {"accounts and folders without lists or mail are left out",
         {{"Accounts/Empty/notes.txt", "x"}, {"Accounts/C/Plain/" + kMessages + "Inbox/m.xml", "@message:x"},
          {"Local/Other/x.txt", "y"}, {"Stray/" + kMessages + "Inbox/m.xml", "@message:x"}},
         ""},
        {"a file directly in the messages folder is ignored; same-path files both count",
         {{"Accounts/D/" + kMessages + "loose.xml", "@message:x"},
          {"Accounts/D/" + kMessages + "Inbox/m.xml", "@message:a"},
          {"Accounts/D/" + kMessages + "Inbox/m.xml", "@message:b"}},
         "  D(0)\n    Inbox(2)\n"},
        {"mail folders whose names differ only in case are two folders",
         {{"Accounts/E/" + kMessages + "Inbox/m1.xml", "@message:a"},
          {"Accounts/E/" + kMessages + "INBOX/m2.xml", "@message:b"},
          {"Accounts/E/" + kMessages + "INBOX/com.microsoft.__Attachments/x", "z"},
          {"Accounts/E/" + kMessages + "INBOX/com.microsoft.__attachments/m3.xml", "@message:c"}},
         "  E(0)\n    INBOX(1)\n      com.microsoft.__attachments(1)\n    Inbox (1)(1)\n"},
        {"plain folders keep contact lists and calendars",
         {{"Accounts/F/Deep/Lists/Calendar.xml", "@calendar"}, {"Accounts/F/abc", "@contacts"}},
         "  F(0)\n    Deep(0)\n      Lists(0)\n        Calendar(1)\n"},
        {"a plain folder left out takes no name from a case twin kept beside it",
         {{"Accounts/G/Lists/notes.txt", "x"}, {"Accounts/G/lists/Sub/Calendar.xml", "@calendar"},
          {"Accounts/G/lists/Empty/Deeper/notes.txt", "x"}},
         "  G(0)\n    lists(0)\n      Sub(0)\n        Calendar(1)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto path = Build(c.entries);
        ASSERT_FALSE(path.empty());
        int result = -1;
        auto store = OpenArchive(path, &result);
        ASSERT_EQ(result, 0);
        // Cases that expect an empty tree still have the root line: an archive without usable
        // folders opens successfully.
        EXPECT_EQ(Describe(store), "case.olm(0)\n" + c.tree);
    }
}

// Every mail folder is iterated, also the second of two whose names differ only in case.
TEST_F(OLMArchiveStoreTest, CaseOnlySiblingsAreBothIterated)
{
    const auto path = Build({{"Accounts/E/" + kMessages + "Inbox/m1.xml", "@message:lower"},
                             {"Accounts/E/" + kMessages + "INBOX/m2.xml", "@message:upper"}});
    int result = -1;
    auto store = OpenArchive(path, &result);
    ASSERT_EQ(result, 0);
    std::vector<std::u16string> subjects;
    // "Inbox (1)" is the shown name only; its files lie under "Inbox" in the archive. Reading the
    // subject "lower" from it proves that the numbered name still leads to the right entries.
    for (const auto& name : {u"INBOX", u"Inbox (1)"}) {
        auto folder = FindFolder(store->GetRootFolder(0), name);
        ASSERT_TRUE(folder);
        for (const auto& item : Walk(folder))
            subjects.push_back(std::dynamic_pointer_cast<IEmailAsset>(item->GetAsset())->GetSubject());
    }
    EXPECT_EQ(subjects, (std::vector<std::u16string> {u"upper", u"lower"}));
    // Refreshing again finds the same folders.
    auto account = std::dynamic_pointer_cast<IAssetFolder>(FindFolder(store->GetRootFolder(0), u"E"));
    // The refresh must neither number the folders once more nor add any, so the count below stays
    // 2.
    for (const auto& sub : account->GetSubFolders())
        EXPECT_EQ(sub->RefreshProperties(), 0);
    EXPECT_EQ(account->GetSubFolderCount(), 2u);
}

// Opening: what is not an archive fails, an empty file is an empty archive, a cancel leaves the
// store closed without folders, a second preparation builds the same tree afresh.
TEST_F(OLMArchiveStoreTest, OpeningResults)
{
    int result = -1;
    // A file of the wrong format and a file that does not exist both give 2, while a cancelled
    // opening gives 1. The variable is reused, so each result is checked before the next archive
    // is opened.
    auto notZip = OpenArchive(OLMTest::Fixtures() / "not-a-zip.olm", &result);
    EXPECT_EQ(result, 2);
    EXPECT_FALSE(notZip->GetOpenState());
    auto missing = OpenArchive(dir_.Path() / "missing.olm", &result);
    EXPECT_EQ(result, 2);
    auto empty = OpenArchive(OLMTest::Fixtures() / "empty.olm", &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Describe(empty), "empty.olm(0)\n");

    auto cancelled = OpenArchive(OLMTest::Fixtures() / "deflated.olm", &result, std::make_shared<CancelAt>(3));
    EXPECT_EQ(result, 1);
    EXPECT_FALSE(cancelled->GetOpenState());
    // A cancelled opening hands out no half-built tree.
    EXPECT_FALSE(cancelled->GetRootFolder(0));

    auto progress = std::make_shared<RecordingProgress>();
    auto store = OpenArchive(OLMTest::Fixtures() / "deflated.olm", &result, nullptr, progress);
    ASSERT_EQ(result, 0);
    ASSERT_EQ(progress->status.size(), 1u);
    EXPECT_NE(progress->status[0].find(u"deflated.olm"), std::u16string::npos);
    // The detail text names the entry without the messages folder and without the ".xml" ending.
    EXPECT_EQ(progress->details[1], u"Accounts/me@example.com/Inbox/message_00001");
    const std::string first = Describe(store);
    // Preparing again on an open store must replace the tree: if it added to the old one, counts
    // or folders would double and the texts would differ. Opening an open store again also
    // succeeds.
    EXPECT_EQ(store->PrepareFolders({}, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(Describe(store), first);
    EXPECT_EQ(store->OpenStore({}, nullptr, nullptr, nullptr, false, false, nullptr, nullptr), 0);
}

// Here "com.microsoft.__Messages/" disappears, "__message_attachment__" becomes "Email-", and of
// the two ".xml" endings one is removed, so the other remains in the result.
TEST(OLMEntryDetailTextTest, RemovesAndReplacesTheFirstOfEach)
{
    EXPECT_EQ(OLMEntryDetailText(u"A/com.microsoft.__Messages/In/__message_attachment__1.xml.xml"),
              u"A/In/Email-1.xml");
}

// A message entry that cannot be read is reported and yields no item; the walk goes on.
TEST_F(OLMArchiveStoreTest, UnreadableMessageFailsItsItem)
{
    const auto path = Build({{"Accounts/A/" + kMessages + "Inbox/a.xml", "@message:broken"},
                             {"Accounts/A/" + kMessages + "Inbox/b.xml", "@message:fine"}},
                            true);
    // Flip the first message's CRC in its local header and central directory record.
    std::string bytes = VelmoorTest::ReadFile(path);
    const auto listed = OLMTest::ListWithZipfile(path);
    // The first entry written is a.xml, the message that is to fail.
    const uint32_t crc = listed[0].crc;
    // ZIP stores numbers with the low byte first, so the bytes copied from memory match the file
    // on a little-endian machine.
    const std::string le(reinterpret_cast<const char*>(&crc), 4);
    // Changes one bit of the lowest byte: 0x12345678 would become 0x123456F8.
    const uint32_t flippedCrc = crc ^ 0x80u;
    const std::string flipped(reinterpret_cast<const char*>(&flippedCrc), 4);
    // Changing every occurrence keeps the local header and the central record in agreement, so the
    // mismatch shows up only against the data itself. The length stays the same, so the offsets
    // stored in the archive still hold. The search goes on behind the four bytes just replaced.
    for (size_t at = bytes.find(le); at != std::string::npos; at = bytes.find(le, at + 4))
        bytes.replace(at, 4, flipped);
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // it is opened as an archive.
    std::ofstream(path, std::ios::binary) << bytes;
    int result = -1;
    auto store = OpenArchive(path, &result);
    // Opening succeeds in spite of the wrong checksum; the error comes up when the message is
    // read.
    ASSERT_EQ(result, 0);
    auto log = std::make_shared<RecordingLog>();
    const auto results = Walk(FindFolder(store->GetRootFolder(0), u"Inbox"), log);
    ASSERT_EQ(results.size(), 2u);
    // The failed message keeps its place in the results, with status 2 and no asset, and b.xml
    // still follows as the second result.
    EXPECT_EQ(results[0]->GetStatusCode(), 2);
    EXPECT_FALSE(results[0]->GetAsset());
    ASSERT_EQ(log->lines.size(), 1u);
    // The log names the message with a backslash after its folder, not with the archive's slash.
    EXPECT_NE(log->lines[0].find(u"Inbox\\a.xml"), std::u16string::npos);
    EXPECT_EQ(results[1]->GetStatusCode(), 0);
}

// The iterator protocol: kind 1 has no iterator, Initialize twice does not restart, past the end
// a status-2 result without an asset; files in name order, code unit by code unit.
TEST_F(OLMArchiveStoreTest, IteratorProtocol)
{
    // Written in the order b, a, B, so that archive order cannot be mistaken for name order.
    const auto path = Build({{"Accounts/A/" + kMessages + "In/b.xml", "@message:b"},
                             {"Accounts/A/" + kMessages + "In/a.xml", "@message:a"},
                             {"Accounts/A/" + kMessages + "In/B.xml", "@message:B"}});
    int result = -1;
    auto store = OpenArchive(path, &result);
    ASSERT_EQ(result, 0);
    auto folder = FindFolder(store->GetRootFolder(0), u"In");
    EXPECT_FALSE(folder->GetAssetIterator(1, nullptr, nullptr, nullptr));
    auto it = folder->GetAssetIterator(0, nullptr, nullptr, nullptr);
    ASSERT_EQ(it->Initialize(), 0);
    std::vector<std::u16string> subjects;
    while (it->IsValid()) {
        subjects.push_back(std::dynamic_pointer_cast<IEmailAsset>(it->Dereference()->GetAsset())->GetSubject());
        it->Increment();
        // Also called after the last Increment, when the iterator is no longer valid. If
        // Initialize restarted the walk, this loop would never end.
        EXPECT_EQ(it->Initialize(), 0);
    }
    // 'B' (0x42) comes before 'a' (0x61) and 'b' (0x62); an order that ignored case would start
    // with a.
    EXPECT_EQ(subjects, (std::vector<std::u16string> {u"B", u"a", u"b"}));
    // Past the end the iterator still returns a result object, so callers can read a status from
    // it without a null check.
    const auto past = it->Dereference();
    EXPECT_EQ(past->GetStatusCode(), 2);
    EXPECT_FALSE(past->GetAsset());
    uint64_t count = 0;
    // The total does not depend on the position: it is still 3 after the walk has ended.
    EXPECT_EQ(it->GetTotalCount(&count), 0);
    EXPECT_EQ(count, 3u);
}

// A message whose XML breaks off is backed up as far as it goes, with a warning naming it.
TEST_F(OLMArchiveStoreTest, DamagedMessageXmlIsLogged)
{
    // The text breaks off inside a tag, after the subject element has been closed, so the subject
    // is complete and the rest is lost.
    const auto path = Build({{"Accounts/A/" + kMessages + "Inbox/cut.xml",
                              "<emails><email><OPFMessageCopySubject>kept</OPFMessageCopySubject><OPFMess"}});
    int result = -1;
    auto store = OpenArchive(path, &result);
    ASSERT_EQ(result, 0);
    auto log = std::make_shared<RecordingLog>();
    const auto results = Walk(FindFolder(store->GetRootFolder(0), u"Inbox"), log);
    ASSERT_EQ(results.size(), 1u);
    // Unlike an entry that cannot be read, damaged XML still gives status 0 and an asset; the log
    // line is the sign of the damage.
    EXPECT_EQ(results[0]->GetStatusCode(), 0);
    EXPECT_EQ(std::dynamic_pointer_cast<IEmailAsset>(results[0]->GetAsset())->GetSubject(), u"kept");
    ASSERT_EQ(log->lines.size(), 1u);
    EXPECT_NE(log->lines[0].find(u"Inbox\\cut.xml"), std::u16string::npos);
}

TEST_F(OLMArchiveStoreTest, OlmLsPrintsTheTreeWithCounts)
{
    // VELMOOR_OLMLS is a macro that must name the listing program when this test is compiled.
    VelmoorTest::ChildProcess ls({VELMOOR_OLMLS, (OLMTest::Fixtures() / "deflated.olm").string()});
    std::string output;
    std::string line;
    // The line break is put back after each line, so the text can be compared as a whole.
    while (ls.ReadLine(line))
        output += line + "\n";
    // The same folders and counts as in FolderTreeOfEveryVariant, but the program prints a space
    // before the count.
    EXPECT_EQ(output, "deflated.olm (0)\n  On My Computer (0)\n    Drafts (1)\n  me@example.com (0)\n"
                      "    Calendar (1)\n    Contacts (2)\n    Inbox (2)\n      Sub (1)\n    Sent (1)\n");
}
