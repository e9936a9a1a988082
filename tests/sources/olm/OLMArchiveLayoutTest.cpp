// An archive of the shape Outlook for Mac writes, built here with minizip's writer: "Categories.xml"
// at the top; "Local" (the "On My Computer" root) with explicit directory entries, an "Accounts/"
// entry written four times, nested address books each with its Contacts.xml, and mail folders
// nested below "com.microsoft.__Messages" whose attachments lie in a "com.microsoft.__Attachments"
// folder beside the messages; every entry stored and its name flagged UTF-8.
#include <gtest/gtest.h>

#include <minizip/zip.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "assets/AssetQueryResults.h"
#include "core/text/StringConversions.h"
#include "sources/olm/OLMArchiveStore.h"
#include "sources/olm/OLMAssets.h"
#include "tests/sources/olm/OLMTestSupport.h"
#include "tests/sources/vcard-ical/FileStoreTestSupport.h"
#include "tests/support/SystemPath.h"
#include "tests/support/TempDir.h"

using namespace DraveneMIMEEngineCommon;

namespace OLMArchiveLayoutTest {

// Bit 11 of the ZIP general purpose flags says that an entry's name is UTF-8. Names such as "Büro"
// and "Älter" need it, as a reader may otherwise take their bytes for an older code page.
constexpr uint16_t kUtf8NameFlag = 1u << 11;

// The subject goes into the XML unescaped, so it must hold no markup characters. The attachment is
// the full entry name inside the archive; with an empty one no attachment list is written. The
// fixed size "5" fits the attachment contents used below, "first" and "later".
std::string Message(const std::string& subject, const std::string& attachment = "")
{
    std::string list;
    if (!attachment.empty())
        list = "<OPFMessageCopyAttachmentList><messageAttachment OPFAttachmentContentExtension=\"txt\" "
               "OPFAttachmentContentFileSize=\"5\" OPFAttachmentContentType=\"text/plain\" "
               "OPFAttachmentName=\"note.txt\" OPFAttachmentURL=\"" +
               attachment + "\"/></OPFMessageCopyAttachmentList>";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<emails><email><OPFMessageCopySubject>" + subject +
           "</OPFMessageCopySubject><OPFMessageCopyBody>Body of " + subject + "</OPFMessageCopyBody>" + list +
           "</email></emails>\n";
}

// The elementCount attribute is taken from the vector, so it agrees with the contacts that follow.
// Names are inserted unescaped here too.
std::string Contacts(const std::vector<std::string>& names)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<contacts elementCount=\"" +
                       std::to_string(names.size()) + "\">";
    for (const auto& name : names)
        text += "<contact><OPFContactCopyDisplayName>" + name + "</OPFContactCopyDisplayName></contact>";
    return text + "</contacts>\n";
}

// Writes the entries in order, each stored, with minizip; a name ending in "/" is a directory entry.
bool WriteArchive(const std::filesystem::path& path, const std::vector<std::pair<std::string, std::string>>& entries)
{
    zipFile zip = zipOpen64(path.string().c_str(), APPEND_STATUS_CREATE);
    if (!zip)
        return false;
    // A failure is remembered rather than returned at once, so that the archive is still closed at
    // the end.
    bool written = true;
    for (const auto& [name, data] : entries) {
        // The date fields run seconds, minutes, hours, day, month, year, and the month counts from
        // 0.
        zip_fileinfo info {};
        info.tmz_date = {6, 4, 3, 2, 0, 2021};
        // Method 0 stores the data uncompressed and raw 0 leaves checksum and sizes to minizip.
        // The UTF-8 flag goes in as the base flags, and the last 0 asks for no ZIP64 entry.
        if (zipOpenNewFileInZip4_64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, 0, 0, 0, -MAX_WBITS,
                                    DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, 20, kUtf8NameFlag, 0) != ZIP_OK) {
            written = false;
            break;
        }
        // Directory entries come with empty data, so nothing is written for them and their size
        // stays 0. After a failed write the entry is still closed and the loop goes on, but the
        // function returns false.
        if (!data.empty() && zipWriteInFileInZip(zip, data.data(), static_cast<unsigned>(data.size())) != ZIP_OK)
            written = false;
        zipCloseFileInZip(zip);
    }
    // zipClose stands first because && stops at the first false: with the operands swapped, a
    // failed write would leave the archive open.
    return zipClose(zip, nullptr) == ZIP_OK && written;
}

// Must stay above kInboxFiles, which is built from it: constants in one source file are
// initialised in the order of their definition.
const std::string kMailRoot = "Local/com.microsoft.__Messages/";
const std::string kInboxFiles = kMailRoot + "Inbox/com.microsoft.__Attachments/";

// Some folders have a directory entry and no content (Calendar, Tasks, Notes), others have content
// and no directory entry (the address books, "Älter", "Sent Items") and so exist only through the
// paths of their files. The attachment paths inside the messages are built from the same constants
// as the entry names, so the two match byte for byte.
std::vector<std::pair<std::string, std::string>> OutlookShapedEntries()
{
    return {
        {"Categories.xml", "<?xml version=\"1.0\"?><categories><category name=\"Red\"/></categories>"},
        {"Accounts/", ""},
        {"Local/", ""},
        {"Local/Calendar/", ""},
        {"Local/Tasks/", ""},
        {"Accounts/", ""},
        {"Local/Address Book/Contacts.xml", Contacts({"Ann Example", "Bob Example"})},
        {"Local/Address Book/Address Book (Büro)/Contacts.xml", Contacts({"Cleo Example"})},
        {"Local/Address Book/Address Book (Büro)/Address Book (Alt)/Contacts.xml", Contacts({"Dan Example"})},
        {kMailRoot + "Inbox/", ""},
        {kInboxFiles, ""},
        {kInboxFiles + "1001_0000", "first"},
        {kMailRoot + "Inbox/message_00000.xml", Message("First", kInboxFiles + "1001_0000")},
        {kMailRoot + "Inbox/message_00001.xml", Message("Second")},
        {kMailRoot + "Inbox/Projekte/", ""},
        {kMailRoot + "Inbox/Projekte/com.microsoft.__Attachments/", ""},
        {kMailRoot + "Inbox/Projekte/com.microsoft.__Attachments/2002_0000", "later"},
        {kMailRoot + "Inbox/Projekte/message_00000.xml",
         Message("Nested", kMailRoot + "Inbox/Projekte/com.microsoft.__Attachments/2002_0000")},
        {kMailRoot + "Inbox/Projekte/Älter/message_00000.xml", Message("Deeper")},
        {"Local/Notes/", ""},
        {kMailRoot + "Sent Items/message_00000.xml", Message("Sent")},
        {"Accounts/", ""},
        {"Accounts/", ""},
    };
}

struct Walked {
    std::vector<std::string> subjects;
    // Results that were null or carried no asset.
    size_t failed = 0;
};

// The folder must not be null. If there is no iterator or Initialize fails, the result is empty
// with failed still 0, so a check of failed proves something only together with a check of the
// subjects.
Walked WalkFolder(const std::shared_ptr<IAssetFolder>& folder, LoggerPtr logger)
{
    Walked walked;
    auto it = folder->GetAssetIterator(0, nullptr, nullptr, logger);
    if (!it || it->Initialize() != 0)
        return walked;
    // Increment stands in the loop header so that the continue below also moves on.
    for (; it->IsValid(); it->Increment()) {
        auto result = it->Dereference();
        auto asset = result ? result->GetAsset() : nullptr;
        if (!asset) {
            ++walked.failed;
            continue;
        }
        // Items that are no mail are entered as the word "contact"; for contact folders just the
        // number of entries is used.
        if (auto mail = std::dynamic_pointer_cast<OLMEmailAsset>(asset))
            walked.subjects.push_back(DraveneStringUtilities::WideToUTF8(mail->GetSubject()));
        else
            walked.subjects.push_back("contact");
    }
    return walked;
}

// The archive written by minizip, or by hand with local headers that disagree with the central
// directory (which the zip reader refuses entry by entry), or with every record in its ZIP64 form.
using Writer = std::optional<OLMTest::LocalHeaderDisagreement>;

// An empty parameter selects WriteArchive, a set one WriteDisagreeingArchive. Both get the same
// entries, so one set of expectations holds for every writer.
class OLMArchiveLayout : public ::testing::TestWithParam<Writer> {};

TEST_P(OLMArchiveLayout, AnOutlookShapedArchiveGivesItsFoldersMessagesAndContacts)
{
    VelmoorTest::TempDir dir;
    const auto path = dir.Path() / "Outlook für Mac.olm";
    // The braceless if and else are sound because gtest's macros are built to leave a following
    // else to the outer if.
    if (GetParam())
        ASSERT_TRUE(OLMTest::WriteDisagreeingArchive(path, OutlookShapedEntries(), *GetParam()));
    else
        ASSERT_TRUE(WriteArchive(path, OutlookShapedEntries()));
    auto log = std::make_shared<VelmoorFileStoreTest::RecordingLog>();
    auto store = std::make_shared<OLMArchiveStore>(VelmoorTest::SystemPath(path), u"", u"");
    ASSERT_EQ(store->OpenStore({}, nullptr, nullptr, log, false, false, nullptr, nullptr), 0);
    auto root = store->GetRootFolder(0);
    ASSERT_TRUE(root);

    // Counts are message and contact counts; the attachments folders and directory entries are no
    // folders or items of their own.
    std::string tree;
    OLMTest::DescribeFolder(root, 0, tree);
    // The root takes the archive's file name. Calendar, Tasks, Notes and "Accounts/" hold nothing
    // but directory entries and do not appear. A Contacts.xml becomes a "Contacts" folder below
    // its address book, counting the contacts inside: two for Ann and Bob. Inbox shows 2 for its
    // messages, without "1001_0000" or the message in "Projekte".
    EXPECT_EQ(tree,
              "Outlook für Mac.olm(0)\n"
              "  On My Computer(0)\n"
              "    Address Book(0)\n"
              "      Address Book (Büro)(0)\n"
              "        Address Book (Alt)(0)\n"
              "          Contacts(1)\n"
              "        Contacts(1)\n"
              "      Contacts(2)\n"
              "    Inbox(2)\n"
              "      Projekte(1)\n"
              "        Älter(1)\n"
              "    Sent Items(1)\n");

    const auto inbox = WalkFolder(OLMTest::FindFolder(root, u"Inbox"), log);
    EXPECT_EQ(inbox.subjects, (std::vector<std::string> {"First", "Second"}));
    EXPECT_EQ(inbox.failed, 0u);
    EXPECT_EQ(WalkFolder(OLMTest::FindFolder(root, u"Projekte"), log).subjects, std::vector<std::string> {"Nested"});
    // The escape gives the composed letter as one code unit.
    EXPECT_EQ(WalkFolder(OLMTest::FindFolder(root, u"\u00c4lter"), log).subjects, std::vector<std::string> {"Deeper"});
    EXPECT_EQ(WalkFolder(OLMTest::FindFolder(root, u"Sent Items"), log).subjects, std::vector<std::string> {"Sent"});
    size_t contacts = 0;
    // A std::function, because the lambda calls itself and could not name itself if declared with
    // auto.
    std::function<void(const std::shared_ptr<IAssetFolder>&)> countContacts = [&](const auto& folder) {
        if (folder->GetName() == u"Contacts")
            contacts += WalkFolder(folder, log).subjects.size();
        for (const auto& child : folder->GetSubFolders())
            countContacts(child);
    };
    countContacts(root);
    // Two contacts in the outer book, one in "Büro" and one in "Alt".
    EXPECT_EQ(contacts, 4u);
    // The streamed operand is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(log->lines.empty()) << DraveneStringUtilities::WideToUTF8(log->lines.front());

    // Each message finds the attachment of the folder beside it.
    auto index = store->GetAttachmentIndex();
    ASSERT_TRUE(index);
    // The keys are full entry names, the same text that the message gives as OPFAttachmentURL.
    EXPECT_EQ(index->count(kInboxFiles + "1001_0000"), 1u);
    EXPECT_EQ(index->count(kMailRoot + "Inbox/Projekte/com.microsoft.__Attachments/2002_0000"), 1u);
}

// Five runs: Writer() is the empty optional and means minizip, the other four hand one kind of
// disagreement to the handwritten archive.
INSTANTIATE_TEST_SUITE_P(Writers, OLMArchiveLayout,
                         ::testing::Values(Writer(), Writer(OLMTest::LocalHeaderDisagreement::DescriptorFlagInCentralOnly),
                                           Writer(OLMTest::LocalHeaderDisagreement::DecomposedLocalName),
                                           Writer(OLMTest::LocalHeaderDisagreement::ZeroLocalChecksum),
                                           Writer(OLMTest::LocalHeaderDisagreement::Zip64Records)));

// A record that names a folder with a trailing "/" is a folder whatever size it claims, and a
// folder's name listed as a file too is no message: neither is counted or read as one.
TEST(OLMArchiveLayoutTree, FoldersAreFoldersWhateverTheirRecordsClaim)
{
    auto root = std::make_shared<OLMArchiveEntry>();
    std::vector<OLMPathComponent> components;
    // The component vector is shared between calls and cleared first, so no part of an earlier
    // path is left in it.
    auto add = [&](const std::u16string& name, bool directory, uint64_t locator) {
        components.clear();
        SplitEntryPath(name, components, directory);
        AddEntryPath(root, components, locator);
    };
    // "Sub" is listed as a file first and becomes a folder through the next path; "Other" below
    // comes the other way round, folder first. Both orders must end with the folder alone.
    add(u"Local/com.microsoft.__Messages/Inbox/Sub", false, 1);
    add(u"Local/com.microsoft.__Messages/Inbox/Sub/message_00000.xml", false, 2);
    add(u"Local/com.microsoft.__Messages/Inbox/message_00000.xml", false, 3);
    add(u"Local/com.microsoft.__Messages/Inbox/Other/", true, 4);
    add(u"Local/com.microsoft.__Messages/Inbox/Other", false, 5);
    add(u"Local/com.microsoft.__Messages/Inbox/notes.txt", false, 6);
    const auto inbox = root->folders[u"Local"]->folders[u"com.microsoft.__Messages"]->folders[u"Inbox"];
    ASSERT_TRUE(inbox);
    EXPECT_EQ(inbox->folders.size(), 2u);
    EXPECT_EQ(inbox->files.count(u"Sub"), 0u);
    EXPECT_EQ(inbox->files.count(u"Other"), 0u);
    // Two files remain in Inbox, and "notes.txt" is not counted as a message.
    EXPECT_EQ(CountMessageFiles(*inbox), 1u);
}

}  // namespace OLMArchiveLayoutTest
