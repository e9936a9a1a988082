// MBOX stores: the trees of kinds 6 and 1 as sources, the file layouts of kinds 1, 4 and 6 as
// export targets, the writer's round trip with CR LF line ends, and appends that never
// interleave.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "assets/AssetStoreBase.h"
#include "assets/StorageLocation.h"
#include "assets/factories/StoreCreatorRegistry.h"
#include "assets/factories/StoreFactories.h"
#include "assets/mime/EMLEmailAsset.h"
#include "core/time/MailDates.h"
#include "platform/AppendFile.h"
#include "stores/localmail/EMLAssetStore.h"
#include "stores/localmail/LocalMailStores.h"
#include "stores/localmail/MBOXAssetFolder.h"
#include "stores/localmail/MBOXAssetStore.h"
#include "stores/localmail/MBOXEmailAsset.h"
#include "tests/core/time/ZoneFixture.h"
#include "tests/stores/localmail/LocalMailTestSupport.h"
#include "tests/support/CredentialDoubles.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

using namespace VelmoorLocalMailTest;
namespace fs = std::filesystem;

namespace {

std::string Entry(const std::string& subject)
{
    return "From x@y Mon Jan  5 14:03:09 2015\nSubject: " + subject + "\n\nbody " + subject + "\n\n";
}

std::shared_ptr<MBOXAssetStore> OpenMBOX(const fs::path& path, int kind, bool create = false)
{
    auto store = std::make_shared<MBOXAssetStore>(Sys(path), u"", u"", kind);
    EXPECT_EQ(store->OpenStore({}, nullptr, nullptr, nullptr, create, false, nullptr, nullptr), 0);
    return store;
}

std::shared_ptr<IEmailAsset> MboxItem(const std::string& text)
{
    return std::make_shared<EMLEmailAsset>(std::make_shared<std::vector<uint8_t>>(text.begin(), text.end()), 0);
}

std::shared_ptr<IAssetFolderMutable> Create(const std::shared_ptr<IAssetFolderMutable>& parent,
                                            const std::u16string& name)
{
    std::shared_ptr<IAssetFolderMutable> created;
    EXPECT_EQ(parent->CreateAssetFolder(name, FolderTypeMail, "", nullptr, nullptr, created), 0);
    return created;
}

std::string MBOXPathOf(const std::shared_ptr<IAssetFolderMutable>& folder)
{
    return DVPlatform::ToHostPath(std::dynamic_pointer_cast<MBOXAssetFolder>(folder)->GetMBOXFilePath());
}

}  // namespace

TEST(MBOXAssetStore, Kind6SourceTree)
{
    VelmoorTest::TempDir dir;
    const fs::path d = dir / "D";
    WriteBytes(d / "D.mbox", Entry("own1") + Entry("own2"));
    WriteBytes(d / "Inbox.mbox", Entry("in"));
    WriteBytes(d / "Sent.MBOX", Entry("sent"));
    WriteBytes(d / "Sent.box", Entry("no"));
    WriteBytes(d / "plain", Entry("no"));
    WriteBytes(d / "Trash.mbox", "");
    WriteBytes(d / "bad.mbox", "Subject: not an mbox\n\n");
    WriteBytes(d / "Work.mbox", Entry("work"));
    WriteBytes(d / "Work" / "Sub.mbox", Entry("sub"));
    WriteBytes(d / "Old" / "A.mbox", Entry("a"));
    WriteBytes(d / "X.mbox" / "Inner.mbox", Entry("no"));
    WriteBytes(d / ".hidden.mbox", Entry("no"));
    WriteBytes(d / "._Inbox.mbox", Entry("no"));
    fs::create_directory_symlink("..", d / "Work" / "loop");
    auto store = OpenMBOX(d, 6);
    // The store's own D.mbox is the top folder's file and is listed once.
    EXPECT_EQ(ItemLines(*store), (std::vector<std::string> {"\\|own1", "\\|own2", "\\Inbox|in", "\\Old\\A|a",
                                                            "\\Sent|sent", "\\Work|work", "\\Work\\Sub|sub"}));
    const auto folders = FolderLines(*store);
    EXPECT_EQ(folders.size(), 8u);
    EXPECT_NE(std::find(folders.begin(), folders.end(), "\\Trash|0"), folders.end());
    EXPECT_NE(std::find(folders.begin(), folders.end(), "\\Old|0"), folders.end());
    // The item count is the file's size in bytes.
    EXPECT_NE(std::find(folders.begin(), folders.end(), "\\Inbox|" + std::to_string(Entry("in").size())),
              folders.end());
    EXPECT_EQ(store->GetRootFolder(0)->GetFolderType(), FolderTypeRoot);
}

TEST(MBOXAssetStore, SingleFileStore)
{
    VelmoorTest::TempDir dir;
    WriteBytes(dir / "Inbox.mbox", Entry("1") + Entry("2"));
    auto store = OpenMBOX(dir / "Inbox.mbox", 6);
    EXPECT_EQ(ItemLines(*store), (std::vector<std::string> {"\\Inbox.mbox|1", "\\Inbox.mbox|2"}));
    auto root = store->GetRootFolder(0);
    EXPECT_EQ(root->GetName(), u"Inbox.mbox");
    EXPECT_EQ(root->GetPath(), Sys(dir.Path()));
    EXPECT_EQ(root->GetSubFolders().at(0)->GetFolderType(), FolderTypeMail);
    // A path with nothing at it gives the same two folders, empty.
    auto missing = OpenMBOX(dir / "none.mbox", 6);
    EXPECT_EQ(FolderLines(*missing).size(), 2u);
    EXPECT_TRUE(ItemLines(*missing).empty());
}

// A message without a Date header takes the date of its "From " line, in its summary, its sent
// date and the "From " line it is written with; one with a Date header keeps its own, and one whose
// separator carries no date has none.
TEST(MBOXAssetStore, AMessageWithoutDateTakesItsSeparatorsDate)
{
    VelmoorTest::TempDir dir;
    WriteBytes(dir / "Inbox.mbox", "From x@y Mon Jan  5 14:03:09 2015\nSubject: undated\n\nbody\n\n"
                                   "From x@y Mon Jan  5 14:03:09 2015\nSubject: dated\n"
                                   "Date: Tue, 6 Jan 2015 10:00:00 +0000\n\nbody\n\n"
                                   "From x@y\nSubject: bare\n\nbody\n");
    auto store = OpenMBOX(dir / "Inbox.mbox", 6);
    auto it = store->GetRootFolder(0)->GetSubFolders().at(0)->GetAssetIterator(0, nullptr, nullptr, nullptr);
    ASSERT_TRUE(it);
    ASSERT_EQ(it->Initialize(), 0);
    std::vector<std::pair<int64_t, std::u16string>> seen;
    for (; it->IsValid(); it->Increment()) {
        auto mail = std::dynamic_pointer_cast<MBOXEmailAsset>(it->Dereference()->GetAsset());
        ASSERT_TRUE(mail);
        seen.emplace_back(mail->GetSentDate(), mail->GetDisplayName());
        if (seen.size() == 1) {
            char expected[256];
            Utilities::FormatMboxFromDate(1420466589, expected, sizeof expected, nullptr);
            EXPECT_EQ(mail->GetFromLine(), std::string("From - ") + expected);
        }
    }
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].first, 1420466589);
    const std::u16string separatorDate =
        DraveneStringUtilities::UTF8ToWide(Utilities::FormatRFC2822Date(1420466589, nullptr));
    EXPECT_NE(seen[0].second.find(u"Date : " + separatorDate), std::u16string::npos)
        << DraveneStringUtilities::WideToUTF8(seen[0].second);
    EXPECT_EQ(seen[1].first, 1420538400);
    EXPECT_EQ(seen[2].first, 0);
}

// Opening and reading a tree logs nothing when nothing fails: the files of container folders
// (the store directory's own file, a directory without an .mbox beside it, the parent directory of
// a single file) are not there by design. A file that is there but cannot be opened is one line
// naming it by its host path.
TEST(MBOXAssetStore, OnlyRealFailuresAreLogged)
{
    VelmoorTest::TempDir dir;
    const fs::path d = dir / "Mail";
    WriteBytes(d / "Inbox.mbox", Entry("in"));
    WriteBytes(d / "Sent.mbox", Entry("sent"));
    WriteBytes(d / "Trash.mbox", Entry("trash"));
    WriteBytes(d / "Archive" / "Old.mbox", Entry("old"));
    struct Case {
        const char* what;
        std::u16string path;
        size_t items;
    };
    const Case cases[] = {
        {"a directory", Sys(d), 4},
        {"a directory named with a trailing separator", Sys(d) + u"\\", 4},
        {"a single file", Sys(d / "Inbox.mbox"), 1},
        {"a single file by a relative path", u"Inbox.mbox", 1},
    };
    const fs::path cwd = fs::current_path();
    fs::current_path(d);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        VelmoorTest::LogCapture log;
        auto store = std::make_shared<MBOXAssetStore>(c.path, u"", u"", 6);
        ASSERT_EQ(store->OpenStore({}, nullptr, nullptr, nullptr, false, false, nullptr, nullptr), 0);
        EXPECT_EQ(ItemLines(*store).size(), c.items);
        store->CloseStore(nullptr, nullptr);
        EXPECT_EQ(log.Text(), "");
    }
    fs::current_path(cwd);

    // Another holder keeps Sent.mbox to itself: that folder reads as empty and says why, once.
    DVFileData holder(Sys(d / "Sent.mbox"), 2);
    char byte = 0;
    ASSERT_EQ(holder.Read_UnLocked(&byte, 1), 1u);
    VelmoorTest::LogCapture log;
    auto store = OpenMBOX(d, 6);
    EXPECT_EQ(ItemLines(*store).size(), 3u);
    EXPECT_EQ(log.Count("ERROR"), 1u) << log.Text();
    EXPECT_EQ(log.Count("Unable to open mbox file - " + (d / "Sent.mbox").string() + ", reason: "), 1u) << log.Text();
}

// What an import leaves out is said in its log: each file of the tree that holds no folder, and
// a last message that its file cuts short (in a line, or before its multipart body closes), which
// is still read as far as it goes. A whole file says nothing.
TEST(MBOXAssetStore, LeftOutFilesAndACutLastMessageAreNamedInTheLog)
{
    VelmoorTest::TempDir dir;
    const fs::path d = dir / "Mail";
    const std::string multipart = "From x@y Mon Jan  5 14:03:09 2015\nSubject: parts\nContent-Type: multipart/mixed; "
                                  "boundary=\"b1\"\n\n--b1\nContent-Type: text/plain\n\none\n";
    WriteBytes(d / "Inbox.mbox", Entry("in") + multipart + "--b1--\n\n");
    WriteBytes(d / "notes.txt", "not mail\n");
    WriteBytes(d / "bad.mbox", "Subject: not an mbox\n\n");
    WriteBytes(d / "Cut.mbox", Entry("whole") + "From x@y Mon Jan  5 14:03:09 2015\nSubject: cut\n\nthe body sto");
    WriteBytes(d / "Parts.mbox", Entry("first") + multipart);
    fs::create_directories(d / "Empty.mbox");
    auto logger = std::make_shared<VelmoorTest::LineLogger>();
    auto store = std::make_shared<MBOXAssetStore>(Sys(d), u"", u"", 6);
    ASSERT_EQ(store->OpenStore({}, nullptr, nullptr, logger, false, false, nullptr, nullptr), 0);
    for (const auto& [file, why] : std::vector<std::pair<std::string, std::string>> {
             {"notes.txt", "only files named *.mbox are read as mail folders"},
             {"bad.mbox", "it does not start like an mbox file"},
             {"Empty.mbox", "the mailbox folder holds no mbox file \"mbox\""}})
        EXPECT_TRUE(logger->Has("[Warning] \"" + (d / file).string() + "\" is left out: " + why + "."))
            << logger->All();
    EXPECT_EQ(logger->lines.size(), 3u) << logger->All();

    struct Case {
        const char* folder;
        size_t items;
        std::string warning;
    };
    for (const Case& c : {Case {"Inbox", 2, ""},
                          Case {"Cut", 2, "message 2 (\"cut\")"},
                          Case {"Parts", 2, "message 2 (\"parts\")"}}) {
        SCOPED_TRACE(c.folder);
        auto folder = store->GetRootFolder(0)->GetSubFolderByName(DraveneStringUtilities::UTF8ToWide(c.folder));
        ASSERT_TRUE(folder);
        auto read = std::make_shared<VelmoorTest::LineLogger>();
        auto items = folder->GetAssetIterator(AllAssets, nullptr, nullptr, read);
        ASSERT_TRUE(items);
        ASSERT_EQ(items->Initialize(), 0);
        size_t count = 0;
        for (; items->HasCurrent(); items->Increment())
            count += items->Dereference() ? 1 : 0;
        EXPECT_EQ(count, c.items);
        if (c.warning.empty()) {
            EXPECT_TRUE(read->lines.empty()) << read->All();
        } else {
            EXPECT_TRUE(read->Has("[Warning] The file \"" + (d / (std::string(c.folder) + ".mbox")).string() +
                                  "\" ends inside its " + c.warning +
                                  ": the message is cut short and is kept as far as the file holds it."))
                << read->All();
        }
    }
}

TEST(MBOXAssetStore, ATrailingSeparatorNamesTheSameDirectory)
{
    VelmoorTest::TempDir dir;
    const fs::path d = dir / "Mail";
    WriteBytes(d / "Mail.mbox", Entry("own"));
    WriteBytes(d / "Inbox.mbox", Entry("in"));
    auto plain = OpenMBOX(d, 6);
    auto store = std::make_shared<MBOXAssetStore>(Sys(d) + u"\\", u"", u"", 6);
    ASSERT_EQ(store->OpenStore({}, nullptr, nullptr, nullptr, false, false, nullptr, nullptr), 0);
    EXPECT_EQ(ItemLines(*store), (std::vector<std::string> {"\\|own", "\\Inbox|in"}));
    EXPECT_EQ(Catalog(*store), Catalog(*plain));
    EXPECT_EQ(store->GetRootFolder(0)->GetName(), u"Mail");
}

TEST(MBOXAssetStore, Kind1SourceAndDefaultFolder)
{
    VelmoorTest::TempDir dir;
    const fs::path r = dir / "Archive";
    WriteBytes(r / "A.mbox" / "mbox", Entry("a"));
    WriteBytes(r / "A" / "B.mbox" / "mbox", Entry("b"));
    WriteBytes(r / "NoFile.mbox" / "Deep.mbox" / "mbox", Entry("no"));
    auto store = OpenMBOX(r, 1);
    EXPECT_EQ(store->GetStoreName(), u"Apple Mail Mailbox Archive");
    EXPECT_EQ(ItemLines(*store), (std::vector<std::string> {"\\A|a", "\\A\\B|b"}));

    std::shared_ptr<IAssetFolderMutable> mails;
    ASSERT_EQ(store->GetDefaultFolderMutable(AssetTypeEmail, true, nullptr, nullptr, mails), 0);
    ASSERT_TRUE(mails);
    EXPECT_EQ(mails->GetName(), u"Mails");
    EXPECT_EQ(mails->UpdateAsset(MboxItem("Subject: m\r\n\r\nx\r\n"), nullptr, nullptr, nullptr, "").status, 0);
    EXPECT_TRUE(fs::is_regular_file(r / "Mails.mbox" / "mbox"));
    std::shared_ptr<IAssetFolderMutable> again;
    EXPECT_EQ(store->GetDefaultFolderMutable(AssetTypeContact, true, nullptr, nullptr, again), 2);
    EXPECT_EQ(again, mails);
    // Children of "Mails" live in the directory Mails.
    auto child = Create(mails, u"Sub");
    EXPECT_EQ(MBOXPathOf(child), (r / "Mails" / "Sub.mbox" / "mbox").string());
}

TEST(MBOXAssetStore, ExportLayouts)
{
    struct Case {
        int kind;
        std::string rootFile;
        std::string work;
        std::string workSub;
        std::string reports;
        std::string reportsSub;
    };
    const Case cases[] = {
        {6, "R/R.mbox", "R/Work.mbox", "R/Work/Sub.mbox", "R/Reports.2024.mbox", "R/Reports.2024/Sub.mbox"},
        // The children of "Reports.2024" live in "Reports.2024.sbd", where Thunderbird, Postbox and
        // the store's own scan look for them ("Reports.sbd" is the folder "Reports"'s).
        {4, "R/R.mbox", "R/Work", "R/Work.sbd/Sub", "R/Reports.2024", "R/Reports.2024.sbd/Sub"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        VelmoorTest::TempDir dir;
        auto store = OpenMBOX(dir / "R", c.kind, true);
        std::shared_ptr<IAssetFolderMutable> root;
        ASSERT_EQ(store->GetDefaultFolderMutable(AssetTypeEmail, true, nullptr, nullptr, root), 0);
        EXPECT_EQ(root->UpdateAsset(MboxItem("Subject: r\r\n\r\nx\r\n"), nullptr, nullptr, nullptr, "").status, 0);
        EXPECT_TRUE(fs::is_regular_file(dir / c.rootFile));
        auto work = Create(root, u"Work");
        EXPECT_EQ(MBOXPathOf(work), (dir / c.work).string());
        EXPECT_EQ(MBOXPathOf(Create(work, u"Sub")), (dir / c.workSub).string());
        auto reports = Create(root, u"Reports.2024");
        EXPECT_EQ(reports->GetName(), u"Reports.2024");
        EXPECT_EQ(MBOXPathOf(reports), (dir / c.reports).string());
        EXPECT_EQ(MBOXPathOf(Create(reports, u"Sub")), (dir / c.reportsSub).string());
        // Names from other stores are made safe and stay inside the store directory.
        auto q = Create(root, u"Q1/Q2");
        EXPECT_EQ(q->GetName(), u"Q1_Q2");
        EXPECT_EQ(Create(root, u"Q1/Q2"), q);
        auto dots = Create(root, u"..");
        EXPECT_EQ(fs::path(MBOXPathOf(dots)).parent_path(), dir / "R");
        // The file comes with the folder's first item, where its path says.
        EXPECT_FALSE(fs::exists(MBOXPathOf(dots)));
        EXPECT_EQ(dots->UpdateAsset(MboxItem("Subject: d\r\n\r\nx\r\n"), nullptr, nullptr, nullptr, "").status, 0);
        EXPECT_TRUE(fs::is_regular_file(MBOXPathOf(dots)));
    }
}

TEST(MBOXAssetStore, WriterRoundTripWithCRLF)
{
    VelmoorTest::DefaultZone zone("UTC");
    VelmoorTest::TempDir dir;
    auto store = OpenMBOX(dir / "R", 6, true);
    std::shared_ptr<IAssetFolderMutable> root;
    ASSERT_EQ(store->GetDefaultFolderMutable(AssetTypeEmail, true, nullptr, nullptr, root), 0);
    const std::string first = "Date: Mon, 05 Jan 2015 14:03:09 +0000\r\nSubject: one\r\n\r\nFrom the desk of\r\n"
                              ">From me\r\nplain\r\n";
    const std::string second = "Subject: two\nX: 8bit \xe9\n\nlast line";
    ASSERT_EQ(root->UpdateAsset(MboxItem(first), nullptr, nullptr, nullptr, "").status, 0);
    ASSERT_EQ(root->UpdateAsset(MboxItem(second), nullptr, nullptr, nullptr, "").status, 0);
    // An mbox item keeps its separator line and bytes.
    MBOXEmailAsset mboxItem(std::vector<uint8_t>({'S', 'u', 'b', 'j', 'e', 'c', 't', ':', ' ', '3', '\n', '\n',
                                                  '>', 'F', 'r', 'o', 'm', ' ', 'x', '\n'}));
    ASSERT_EQ(root->UpdateAsset(std::make_shared<MBOXEmailAsset>(mboxItem), nullptr, nullptr, nullptr, "").status, 0);
    root->NotifyContentUpdated(nullptr, nullptr, nullptr, nullptr);

    const std::string file = ReadBytes(dir / "R" / "R.mbox");
    for (size_t i = 0; i < file.size(); ++i) {
        if (file[i] == '\n') {
            ASSERT_TRUE(i > 0 && file[i - 1] == '\r') << "bare LF at " << i;
        }
    }
    EXPECT_EQ(file.rfind("From - Mon Jan 05 14:03:09 2015\r\n", 0), 0u);
    EXPECT_NE(file.find("\r\n>From the desk of\r\n>>From me\r\n"), std::string::npos);

    // Read back, each message gives the original's EML form again (quoting undone, CR LF).
    auto reread = OpenMBOX(dir / "R", 6);
    auto items = reread->GetRootFolder(0)->GetAssetIterator(0, nullptr, nullptr, nullptr);
    ASSERT_EQ(items->Initialize(), 0);
    std::vector<std::string> emls;
    for (; items->IsValid(); items->Increment())
        emls.push_back(VelmoorTest::RFC822Bytes(
            *std::dynamic_pointer_cast<IEmailAsset>(items->Dereference()->GetAsset())));
    ASSERT_EQ(emls.size(), 3u);
    // The writer's separating blank line is no part of a message: each comes back as written.
    EXPECT_EQ(emls[0], first);
    // A last line without line end gets one.
    EXPECT_EQ(emls[1], "Subject: two\r\nX: 8bit \xe9\r\n\r\nlast line\r\n");
    EXPECT_EQ(emls[2], "Subject: 3\r\n\r\nFrom x\r\n");
}

TEST(MBOXAssetStore, NonEmailItemIsRefused)
{
    VelmoorTest::TempDir dir;
    auto store = OpenMBOX(dir / "R", 6, true);
    struct Contact : ContactAssetBase {
        Contact() { displayName = u"Ann"; }
        uint64_t GetSize() override { return 0; }
        int ConvertToVCF(std::ostream&, int, CancelPtr, LoggerPtr) override { return 0; }
        int ConvertToPSTContact(pstsdk::message&, PSTContextPtr, CancelPtr, LoggerPtr) override { return 2; }
        int ConvertToMAPIMessage(IMessage*, IMAPISession*, CancelPtr, LoggerPtr) override { return 2; }
    };
    auto root = store->GetRootFolderMutable();
    EXPECT_EQ(root->UpdateAsset(std::make_shared<Contact>(), nullptr, nullptr, nullptr, "").status, 1);
    EXPECT_EQ(root->GetAssetIterator(1, nullptr, nullptr, nullptr), nullptr);
    EXPECT_THROW(std::dynamic_pointer_cast<MBOXAssetFolder>(root)->MapFileName(nullptr), std::runtime_error);
}

TEST(MBOXAssetStore, AppendsNeverInterleave)
{
    VelmoorTest::TempDir dir;
    auto a = OpenMBOX(dir / "R", 6, true);
    auto b = OpenMBOX(dir / "R", 6, true);
    std::shared_ptr<IAssetFolderMutable> ra;
    std::shared_ptr<IAssetFolderMutable> rb;
    a->GetDefaultFolderMutable(AssetTypeEmail, true, nullptr, nullptr, ra);
    b->GetDefaultFolderMutable(AssetTypeEmail, true, nullptr, nullptr, rb);
    const std::string body = std::string(20000, 'x') + "\n";
    auto writer = [&body](std::shared_ptr<IAssetFolderMutable> folder, char tag) {
        for (int i = 0; i < 40; ++i)
            folder->UpdateAsset(MboxItem(std::string("Subject: ") + tag + "\n\n" + body), nullptr, nullptr, nullptr, "");
    };
    std::thread first(writer, ra, 'a');
    std::thread second(writer, rb, 'b');
    first.join();
    second.join();
    auto reread = OpenMBOX(dir / "R", 6);
    const auto items = ItemLines(*reread);
    ASSERT_EQ(items.size(), 80u);
    const auto messages = SplitFile(dir / "R" / "R.mbox");
    for (const auto& message : messages)
        // Each entry is the whole message, without the blank line that separates it from the next.
        ASSERT_EQ(message.size(), std::string("Subject: a\n\n").size() + body.size());
}

TEST(MBOXAssetStore, AppendWaitsForTheLockThenFails)
{
    VelmoorTest::TempDir dir;
    auto store = OpenMBOX(dir / "R", 6, true);
    auto root = std::dynamic_pointer_cast<MBOXAssetFolder>(store->GetRootFolderMutable());
    root->SetAppendLockWait(30);
    ASSERT_EQ(root->UpdateAsset(MboxItem("Subject: 1\n\nx\n"), nullptr, nullptr, nullptr, "").status, 0);
    DVPlatform::LockedAppendFile holder;
    ASSERT_TRUE(holder.Open(root->GetMBOXFilePath()));
    ASSERT_TRUE(holder.Lock(0));
    EXPECT_EQ(root->UpdateAsset(MboxItem("Subject: 2\n\nx\n"), nullptr, nullptr, nullptr, "").status, 3);
    holder.Unlock();
    EXPECT_EQ(root->UpdateAsset(MboxItem("Subject: 3\n\nx\n"), nullptr, nullptr, nullptr, "").status, 0);
    EXPECT_EQ(SplitFile(dir / "R" / "R.mbox").size(), 2u);
}

// An entry goes into the file as it is made; one whose conversion fails or is cancelled after
// writing part of itself (more than a piece of the writer) is cut off again, and the file holds
// the entries before it, byte for byte, and the one after it.
TEST(MBOXAssetStore, AnEntryThatFailsHalfWayIsCutOff)
{
    struct HalfWritten : EMLEmailAsset {
        HalfWritten(const std::string& text, int result)
            : EMLEmailAsset(std::make_shared<std::vector<uint8_t>>(text.begin(), text.end()), 0), result(result)
        {
        }
        int ConvertToMBOX(std::ostream& output, CancelPtr, LoggerPtr) override
        {
            output << "From - Mon Jan  5 09:00:00 2026\nSubject: half\n\n" << std::string(200000, 'h') << "\n";
            return result;
        }
        int result;
    };
    VelmoorTest::TempDir dir;
    auto store = OpenMBOX(dir / "R", 6, true);
    auto root = store->GetRootFolderMutable();
    ASSERT_EQ(root->UpdateAsset(MboxItem("Subject: 1\n\nx\n"), nullptr, nullptr, nullptr, "").status, 0);
    const auto before = fs::file_size(dir / "R" / "R.mbox");
    EXPECT_EQ(root->UpdateAsset(std::make_shared<HalfWritten>("Subject: h\n\nh\n", 2), nullptr, nullptr, nullptr, "").status,
              3);
    EXPECT_EQ(fs::file_size(dir / "R" / "R.mbox"), before);
    EXPECT_EQ(root->UpdateAsset(std::make_shared<HalfWritten>("Subject: h\n\nh\n", 4), nullptr, nullptr, nullptr, "").status,
              6);
    EXPECT_EQ(fs::file_size(dir / "R" / "R.mbox"), before);
    ASSERT_EQ(root->UpdateAsset(MboxItem("Subject: 2\n\ny\n"), nullptr, nullptr, nullptr, "").status, 0);
    const auto messages = SplitFile(dir / "R" / "R.mbox");
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], "Subject: 1\n\nx\n");
    EXPECT_EQ(messages[1], "Subject: 2\n\ny\n");
}

TEST(MBOXAssetStore, FactoryBuildsTheLocalStores)
{
    ClearStoreCreatorRegistrations();
    RegisterLocalMailStoreCreators();
    VelmoorTest::TempDir dir;
    struct Case {
        int type;
        int kind;
        bool eml;
    };
    for (const Case& c : {Case {6, 6, false}, Case {1, 1, false}, Case {7, 7, true}}) {
        std::shared_ptr<AssetStoreBase> store;
        const LocationList locations {MakeLocalStorageLocation(Sys(dir.Path()), 0, 0, 0, "loc", 0)};
        ASSERT_EQ(CreateSourceStore(c.type, u"", "", locations, u"", store, 0, 0), 0);
        EXPECT_EQ(store->GetStoreType(), c.kind);
        EXPECT_EQ(std::dynamic_pointer_cast<EMLAssetStore>(store) != nullptr, c.eml);
        EXPECT_EQ(store->GetStorePath(), Sys(dir.Path()));
    }
    ClearStoreCreatorRegistrations();
}
