/*
 * Exercises a mail, contacts and calendar bundle in both directions, as an export target and as a
 * source. Exports open a bundle with create set, obtain folders by content type or by mapping a
 * source folder, and push assets through UpdateAsset; the files on disk are then compared with
 * known bytes or read by Python's own parsers. Source tests lay out a directory tree by hand and
 * check which folders and items the scan finds. The archive export replaces a process-wide
 * conversion hook for the duration of its copy and has to put it back. Failed and cancelled opens
 * are told apart by their result codes.
 */
#include "sources/olm/MSEAssetStore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/text/StringConversions.h"
#include "sources/olm/OLMArchiveStore.h"
#include "sources/olm/OLMAssets.h"
#include "sources/olm/OLMConversionHooks.h"
#include "tests/sources/olm/OLMTestSupport.h"
#include "tests/sources/vcard-ical/FileStoreTestSupport.h"

using namespace DraveneMIMEEngineCommon;
namespace fs = std::filesystem;

namespace {

// Serves both as the input of an export and as the expected content of the resulting file, so its
// CRLF line ends have to survive unchanged.
const char* const kVCard = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann\r\nN:;Ann;;;\r\nEND:VCARD\r\n";
const char* const kEvent = "BEGIN:VEVENT\r\nUID:1@x\r\nDTSTAMP:20210101T000000Z\r\nDTSTART:20210101T100000Z\r\n"
                           "SUMMARY:Meet\r\nEND:VEVENT\r\n";

std::string Script(const std::string& name)
{
    // The directory macro has to be a string literal, because it is joined to "/" at compile time.
    return VELMOOR_OLM_TEST_DIR "/" + name;
}

std::shared_ptr<MSEAssetStore> OpenBundle(const fs::path& path, bool create, int* result,
                                          std::shared_ptr<DraveneCommon::ILogger> logger = nullptr)
{
    // The state database lives in memory, so a bundle opened twice shares nothing but its files.
    // The store is returned even when opening fails, which lets the failure tests inspect it;
    // result must not be null.
    auto store = std::make_shared<MSEAssetStore>(VelmoorTest::SystemPath(path), u"", u":memory:");
    *result = store->OpenStore({}, nullptr, nullptr, logger, create, false, nullptr, nullptr);
    return store;
}

// Python's own readers over a bundle: "mbox <relative path> <messages>" per mbox file, then
// "vcards <n>" and "events <n>".
std::vector<std::string> ReadBack(const fs::path& bundle)
{
    // Directory and file lists are sorted because the caller compares the output line by line.
    // Contacts and Calendar must both exist: os.listdir raises on a missing directory, and the
    // remaining count lines would then be absent.
    const std::string program =
        "import mailbox, os, sys, vobject, icalendar\n"
        "root = sys.argv[1]\n"
        "for folder, dirs, files in sorted(os.walk(os.path.join(root, 'Mail'))):\n"
        "    for f in sorted(files):\n"
        "        if f.endswith('.mbox'):\n"
        "            p = os.path.join(folder, f)\n"
        "            print('mbox', os.path.relpath(p, root), len(mailbox.mbox(p)))\n"
        "cards = 0\n"
        "for f in sorted(os.listdir(os.path.join(root, 'Contacts'))):\n"
        "    cards += len(list(vobject.readComponents(open(os.path.join(root, 'Contacts', f)).read())))\n"
        "print('vcards', cards)\n"
        "events = 0\n"
        "for f in sorted(os.listdir(os.path.join(root, 'Calendar'))):\n"
        "    cal = icalendar.Calendar.from_ical(open(os.path.join(root, 'Calendar', f), 'rb').read())\n"
        "    events += len(cal.walk('VEVENT'))\n"
        "print('events', events)\n";
    // With -c, the first argument after the program text becomes sys.argv[1], the bundle path.
    VelmoorTest::ChildProcess python({OLMTest::kPython, "-c", program, bundle.string()});
    std::vector<std::string> lines;
    std::string line;
    while (python.ReadLine(line))
        lines.push_back(line);
    return lines;
}

class MSEAssetStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping in SetUp keeps the test body from running, so the tests of this fixture may use
        // Python without asking again.
        if (!OLMTest::HavePython())
            GTEST_SKIP() << "python3 is not installed";
    }
    VelmoorTest::TempDir dir_;
};

}  // namespace

// A contacts-only export: the whole bundle layout, descriptor files byte-equal to the generator's,
// contact files named by the counter, and no mbox file until an e-mail arrives.
TEST_F(MSEAssetStoreTest, ContactsOnlyExport)
{
    const fs::path bundle = dir_ / "Export.rge";
    int result = -1;
    auto store = OpenBundle(bundle, true, &result);
    ASSERT_EQ(result, 0);
    std::shared_ptr<IAssetFolderMutable> contacts;
    // The content types used in these tests are 2 for mail, 3 for contacts and 4 for the calendar.
    ASSERT_EQ(store->GetDefaultFolderMutable(3, true, nullptr, nullptr, contacts), 0);
    // Eleven contacts run the counter from 0 to 10, which is just enough to reach a name with two
    // letters, "BA".
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(contacts->UpdateAsset(VelmoorFileStoreTest::Contact(u"Ann", kVCard), nullptr, nullptr, nullptr, "")
                      .status,
                  0);
    for (const char* name : {"OUTLOOKEXPORTEDADR0000000A", "OUTLOOKEXPORTEDADR0000000B", "OUTLOOKEXPORTEDADR000000BA"})
        EXPECT_EQ(VelmoorTest::ReadFile(bundle / "Contacts" / name), kVCard) << name;
    // The same contact is stored eleven times, so the exact count shows that equal items neither
    // merge nor overwrite one another.
    EXPECT_EQ(std::distance(fs::directory_iterator(bundle / "Contacts"), fs::directory_iterator()), 11);
    EXPECT_TRUE(fs::is_directory(bundle / "Mail"));
    EXPECT_TRUE(fs::is_directory(bundle / "Calendar"));
    EXPECT_FALSE(fs::exists(bundle / "Mail" / "Mail.mbox"));

    // The generator writes its reference files into a directory of its own, so they cannot be
    // mistaken for files of the bundle.
    VelmoorTest::TempDir expected;
    ASSERT_TRUE(VelmoorTest::RunCommand({OLMTest::kPython, Script("make_bundle_descriptors.py"), "files",
                                         expected.Path().string()}));
    for (const char* name : {"Archive.xml", "._Archive.xml", "Contents/Info.plist", "Contents/PkgInfo"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(VelmoorTest::ReadFile(bundle / name), VelmoorTest::ReadFile(expected / name));
    }
    // A fixed size, checked apart from the generator's output.
    EXPECT_EQ(fs::file_size(bundle / "._Archive.xml"), 4096u);
}

// The counter is written in decimal with the digits 0 to 9 replaced by A to J, then padded on the
// left with the character 0 to eight places: 123 becomes BCD and then 00000BCD. The padding
// differs from the letter for zero, so counter 0 is 0000000A. Nine and more digits are kept whole,
// as 123456789 gives BCDEFGHIJ, and the last case lies just above the 32-bit range.
TEST(MSEItemFileNameTest, CounterInLetters)
{
    const std::pair<uint64_t, const char16_t*> cases[] = {
        {0, u"OUTLOOKEXPORTEDADR0000000A"},  {10, u"OUTLOOKEXPORTEDADR000000BA"},
        {123, u"OUTLOOKEXPORTEDADR00000BCD"}, {1234567, u"OUTLOOKEXPORTEDADR0BCDEFGH"},
        {12345678, u"OUTLOOKEXPORTEDADRBCDEFGHI"}, {123456789, u"OUTLOOKEXPORTEDADRBCDEFGHIJ"},
        {4294967296ull, u"OUTLOOKEXPORTEDADRECJEJGHCJG"},
    };
    for (const auto& [counter, name] : cases)
        EXPECT_EQ(MSEItemFileName(u"OUTLOOKEXPORTEDADR", counter), name) << counter;
}

// An Outlook for Mac archive exported into a bundle: mail folders below Mail at their relative
// place, each name one safe element (".." and "a\b" stay inside), read back by Python's readers.
TEST_F(MSEAssetStoreTest, ExportReadBackByPeers)
{
    if (OLMTest::Fixtures().empty())
        GTEST_SKIP() << "the archive fixtures could not be built";
    const std::string messages = "Accounts/me/com.microsoft.__Messages/";
    const fs::path archive = OLMTest::BuildArchive(dir_.Path(), "source.olm",
                                                   {{messages + "Inbox/1.xml", "@message:one"},
                                                    {messages + "Inbox/2.xml", "@message:two"},
                                                    {messages + "Inbox/Sub/3.xml", "@message:three"},
                                                    {messages + "../4.xml", "@message:up"},
                                                    {messages + "a\\b/5.xml", "@message:slash"}});
    ASSERT_FALSE(archive.empty());
    auto source = std::make_shared<OLMArchiveStore>(VelmoorTest::SystemPath(archive), u"", u"");
    ASSERT_EQ(source->OpenStore({}, nullptr, nullptr, nullptr, false, false, nullptr, nullptr), 0);
    // Replaces the real conversion with a minimal message built from the subject, so the mailbox
    // checks do not depend on the converter. The hook is shared state and must stay installed
    // until the copy is done.
    GetOLMConversionHooks().messageToRFC = [](std::ostream& out, OLMEmailMessage& message,
                                              const std::shared_ptr<OLMFileProxy>&, bool, bool, int32_t, CancelPtr,
                                              LoggerPtr) {
        std::string subject;
        message.GetString(0x0037001F, subject);
        out << "From: ann@example.com\nSubject: " << subject << "\n\nBody of " << subject << "\n";
        return 0;
    };
    const fs::path bundle = dir_ / "out" / "Export.rge";
    int result = -1;
    auto target = OpenBundle(bundle, true, &result);
    ASSERT_EQ(result, 0);
    // A std::function rather than an auto lambda, because the body calls itself. It returns void,
    // as ASSERT macros require, and a failed ASSERT leaves just the current call, not the whole
    // test.
    std::function<void(const std::shared_ptr<IAssetFolder>&)> copy = [&](const std::shared_ptr<IAssetFolder>& folder) {
        if (folder->GetFolderType() == FolderTypeMail) {
            std::shared_ptr<IAssetFolderMutable> mapped;
            // Mapping with create set makes the matching folder in the target if it is missing.
            ASSERT_EQ(target->MapAssetFolder(folder, true, nullptr, nullptr, mapped), 0);
            auto it = folder->GetAssetIterator(0, nullptr, nullptr, nullptr);
            ASSERT_EQ(it->Initialize(), 0);
            for (; it->IsValid(); it->Increment()) {
                auto asset = it->Dereference()->GetAsset();
                ASSERT_TRUE(mapped->AddAsset(asset, nullptr, nullptr, nullptr));
                EXPECT_EQ(mapped->UpdateAsset(asset, nullptr, nullptr, nullptr, "").status, 0);
            }
            // Called once per folder, after its last message has been added and updated.
            mapped->NotifyContentUpdated(nullptr, nullptr, nullptr, nullptr);
        }
        // Subfolders are visited whatever the type of their parent, so mailboxes below a folder
        // that is not a mail folder are still reached.
        for (const auto& child : folder->GetSubFolders())
            copy(child);
    };
    copy(source->GetRootFolder(0));
    // A default-constructed set of hooks removes the replacement, so later tests in the process do
    // not inherit it.
    GetOLMConversionHooks() = OLMConversionHooks();
    std::shared_ptr<IAssetFolderMutable> calendar;
    ASSERT_EQ(target->GetDefaultFolderMutable(4, true, nullptr, nullptr, calendar), 0);
    EXPECT_EQ(calendar->UpdateAsset(VelmoorFileStoreTest::Event(u"Meet", kEvent), nullptr, nullptr, nullptr, "")
                  .status,
              0);
    // The calendar has its own prefix and its own counter: its first file ends in A although five
    // messages were exported before it.
    EXPECT_TRUE(fs::exists(bundle / "Calendar" / "OUTLOOKEXPORTEDCAL0000000A"));
    std::shared_ptr<IAssetFolderMutable> contacts;
    ASSERT_EQ(target->GetDefaultFolderMutable(3, true, nullptr, nullptr, contacts), 0);
    contacts->UpdateAsset(VelmoorFileStoreTest::Contact(u"Ann", kVCard), nullptr, nullptr, nullptr, "");

    // Nothing was written beside the bundle.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "out"), fs::directory_iterator()), 1);
    const auto lines = ReadBack(bundle);
    // The account folder, made only to hold the mailboxes below it, has no mbox file of its own.
    const std::vector<std::string> expected {
        "mbox Mail/me/Inbox/Inbox.mbox 2", "mbox Mail/me/Inbox/Sub/Sub.mbox 1",
        "mbox Mail/me/_/_.mbox 1", "mbox Mail/me/a_b/a_b.mbox 1",   "vcards 1",
        "events 1"};
    EXPECT_EQ(lines, expected);

    // The bundle read back as a source.
    auto reread = OpenBundle(bundle, false, &result);
    ASSERT_EQ(result, 0);
    auto inbox = reread->GetRootFolder(0)->GetSubFolderByName(u"Mail")->GetSubFolderByName(u"me")->GetSubFolderByName(u"Inbox");
    ASSERT_TRUE(inbox);
    EXPECT_EQ(inbox->GetFolderType(), FolderTypeMail);
    int count = 0;
    auto it = inbox->GetAssetIterator(0, nullptr, nullptr, nullptr);
    ASSERT_EQ(it->Initialize(), 0);
    for (; it->IsValid(); it->Increment())
        ++count;
    // Two, not three: the message in Sub belongs to the subfolder and is not counted for its
    // parent.
    EXPECT_EQ(count, 2);
}

// A source bundle: folders only become mail folders, links are not followed, a file without
// extension is a contact, a missing Calendar leaves its field empty.
TEST_F(MSEAssetStoreTest, SourceBundleScan)
{
    const fs::path bundle = dir_ / "Source.rge";
    fs::create_directories(bundle / "Mail" / "Project.2020");
    fs::create_directories(bundle / "Contacts");
    dir_.WriteFile("Source.rge/Mail/Mail.mbox", "From - x\nSubject: a\n\nbody\n\n");
    dir_.WriteFile("Source.rge/Mail/Project.2020/Project.2020.mbox", "From - x\nSubject: b\n\nbody\n\n");
    dir_.WriteFile("Source.rge/Mail/plain.txt", "not a folder");
    dir_.WriteFile("Source.rge/Contacts/card", kVCard);
    dir_.WriteFile("Source.rge/Contacts/.hidden", kVCard);
    // The link points back to an ancestor, so a scan that followed it would descend in circles.
    // The subfolder count of 0 for Project below checks this.
    fs::create_directory_symlink(bundle / "Mail", bundle / "Mail" / "Project.2020" / "loop");
    int result = -1;
    auto store = OpenBundle(bundle, false, &result);
    ASSERT_EQ(result, 0);
    // The store was opened with an empty name, so this is the fallback; the cancel test at the end
    // passes a name and gets that one back.
    EXPECT_EQ(store->GetStoreName(), u"Entourage Archive");
    auto root = store->GetRootFolder(0);
    EXPECT_EQ(root->GetFolderType(), FolderTypeRoot);
    auto mail = root->GetSubFolderByName(u"Mail");
    ASSERT_TRUE(mail);
    EXPECT_EQ(mail->GetFolderType(), FolderTypeMail);
    // Mail.mbox and plain.txt lie beside Project.2020 but are files, so the directory alone counts
    // as a subfolder.
    ASSERT_EQ(mail->GetSubFolderCount(), 1u);
    auto project = mail->GetSubFolders()[0];
    // The part after the dot is dropped from the folder's name, although the directory and its
    // mbox file carry it.
    EXPECT_EQ(project->GetName(), u"Project");
    EXPECT_EQ(project->GetFolderType(), FolderTypeMail);
    EXPECT_EQ(project->GetSubFolderCount(), 0u);
    auto contacts = root->GetSubFolderByName(u"Contacts");
    ASSERT_TRUE(contacts);
    // Two files were written; the one whose name starts with a dot is not counted.
    EXPECT_EQ(contacts->GetAssetCount(), 1u);
    EXPECT_EQ(contacts->GetFolderType(), FolderTypeContacts);
    EXPECT_FALSE(root->GetSubFolderByName(u"Calendar"));
    EXPECT_FALSE(store->SupportsContentType(4));
    std::shared_ptr<IAssetFolderMutable> mapped;
    // Create is off, yet mapping succeeds because the contacts folder already exists in this
    // bundle.
    EXPECT_EQ(store->MapAssetFolder(contacts, false, nullptr, nullptr, mapped), 0);
    EXPECT_TRUE(mapped);

    auto missing = OpenBundle(dir_ / "missing.rge", false, &result);
    // A path that does not exist and a path that names a regular file, as below, give the same
    // code 2.
    EXPECT_EQ(result, 2);
    auto file = OpenBundle(dir_ / "Source.rge" / "Mail" / "plain.txt", false, &result);
    EXPECT_EQ(result, 2);
}

// A bundle that cannot be created is a failure, not an open store.
TEST_F(MSEAssetStoreTest, UnwritableBundleFails)
{
    // A regular file in the middle of the path stops directory creation for any user, whereas a
    // test based on permissions would not stop root.
    dir_.WriteFile("blocker", "a file where the bundle's parent folder should be");
    int result = -1;
    auto log = std::make_shared<VelmoorFileStoreTest::RecordingLog>();
    auto store = OpenBundle(dir_ / "blocker" / "Export.rge", true, &result, log);
    EXPECT_EQ(result, 2);
    EXPECT_FALSE(store->GetOpenState());
    // The failure has to reach the logger as well as the result code.
    EXPECT_FALSE(log->lines.empty());
}

// Without create a missing default folder is not made; a cancel leaves the store closed.
TEST_F(MSEAssetStoreTest, DefaultFoldersAndCancel)
{
    const fs::path bundle = dir_ / "Only.rge";
    fs::create_directories(bundle / "Mail");
    int result = -1;
    auto store = OpenBundle(bundle, false, &result);
    ASSERT_EQ(result, 0);
    std::shared_ptr<IAssetFolderMutable> folder;
    // A missing folder gives 2 and leaves the output pointer empty; the Mail folder exists, so the
    // next request succeeds with the same create flag.
    EXPECT_EQ(store->GetDefaultFolderMutable(4, false, nullptr, nullptr, folder), 2);
    EXPECT_FALSE(folder);
    EXPECT_EQ(store->GetDefaultFolderMutable(2, false, nullptr, nullptr, folder), 0);
    EXPECT_EQ(folder->GetName(), u"Mail");
    // The same request that failed above now succeeds, since create is set, and the directory
    // appears on disk at once.
    EXPECT_EQ(store->GetDefaultFolderMutable(4, true, nullptr, nullptr, folder), 0);
    EXPECT_TRUE(fs::is_directory(bundle / "Calendar"));

    auto cancelled = std::make_shared<MSEAssetStore>(VelmoorTest::SystemPath(bundle), u"Named", u":memory:");
    // Cancelling gives 1, which a caller can tell from 2 for a bundle that cannot be opened. The
    // bundle is the one that opened without trouble above, so the cancel alone accounts for the
    // result.
    EXPECT_EQ(cancelled->OpenStore({}, nullptr, std::make_shared<VelmoorFileStoreTest::CancelAt>(1), nullptr, false,
                                   false, nullptr, nullptr),
              1);
    EXPECT_FALSE(cancelled->GetOpenState());
    EXPECT_EQ(cancelled->GetStoreName(), u"Named");
}
