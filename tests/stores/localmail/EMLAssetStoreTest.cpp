// Folders of .eml files: the tree the scan builds, what counts as a message file, export into new
// files that never overwrite, folder names from other stores, retrieval by id, link loops and
// files that cannot be read.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "assets/AssetQueryResults.h"
#include "assets/mime/EMLEmailAsset.h"
#include "core/threads/ICancelable.h"
#include "platform/AppendFile.h"
#include "platform/HostPath.h"
#include "stores/localmail/EMLAssetFolder.h"
#include "stores/localmail/EMLAssetStore.h"
#include "tests/stores/localmail/LocalMailTestSupport.h"
#include "tests/support/CredentialDoubles.h"
#include "tests/support/TempDir.h"

using namespace VelmoorLocalMailTest;
namespace fs = std::filesystem;

namespace {

// The subject also serves as the Message-ID and body text, so messages with different subjects
// differ in every section and a mixed-up file shows in a byte comparison.
std::string Msg(const std::string& subject)
{
    return "Subject: " + subject + "\r\nMessage-ID: <" + subject + "@x>\r\n\r\nbody of " + subject + "\r\n";
}

// Gives a path in the narrow system form that asset ids use, so ids returned by UpdateAsset can be
// compared and ids for RetrieveAsset can be built.
std::string Narrow(const fs::path& path)
{
    return DVPlatform::WideToSystemNarrow(Sys(path));
}

// Without a result pointer a failed open is recorded as a non-fatal failure and the store is still
// returned, so the caller's later checks run too. With a pointer the status goes to the caller
// unchecked. keepEmpty decides whether directories without messages become folders.
std::shared_ptr<EMLAssetStore> OpenEML(const fs::path& path, int keepEmpty = 1, int* result = nullptr)
{
    auto store = std::make_shared<EMLAssetStore>(Sys(path), u"", keepEmpty, u"");
    const int opened = store->OpenStore({}, nullptr, nullptr, nullptr, false, false, nullptr, nullptr);
    if (result)
        *result = opened;
    else
        EXPECT_EQ(opened, 0);
    return store;
}

// The message lives in memory with no file behind it, so an exported copy takes its name from the
// Subject or, without one, from the running number alone.
std::shared_ptr<IEmailAsset> Item(const std::string& text)
{
    return std::make_shared<EMLEmailAsset>(std::make_shared<std::vector<uint8_t>>(text.begin(), text.end()), 0);
}

// Writes part of the message, then fails, as a conversion that runs out of disk does.
class FailingItem : public EMLEmailAsset {
public:
    FailingItem() : EMLEmailAsset(std::make_shared<std::vector<uint8_t>>(), 0) {}
    // Seven bytes reach the target before the error is returned, so an exporter that created the
    // file first has something to remove. The result 2 differs from the status 3 that UpdateAsset
    // reports, which shows that the two codes are separate.
    int ConvertToEML(std::shared_ptr<DVDataWritable> target, CancelPtr, LoggerPtr) override
    {
        // The temporary returned by LockDataStream lives until the end of the full statement, so
        // it spans the write and is gone before the return.
        LockDataStream(target)->Write_UnLocked("partial", 7);
        return 2;
    }
};

}  // namespace

TEST(EMLAssetStore, MessageFilesAtTheTopGetANamelessRoot)
{
    VelmoorTest::TempDir dir;
    const fs::path store = dir / "store";
    // The names cover the rule one by one: B.EML shows that case is ignored, d.eml.bak that the
    // extension must come last, and dir.eml that a directory with such a name is a folder. In Sub,
    // .hidden.eml does count, so a leading dot alone does not exclude a message, while the "._"
    // prefix does.
    WriteBytes(store / "a.eml", Msg("a"));
    WriteBytes(store / "B.EML", Msg("b"));
    WriteBytes(store / "c.eml", Msg("c"));
    WriteBytes(store / "._c.eml", "resource fork");
    WriteBytes(store / "d.eml.bak", Msg("d"));
    WriteBytes(store / "notes.txt", "x");
    fs::create_directories(store / "dir.eml");
    WriteBytes(store / "Sub" / "x.eml", Msg("x"));
    WriteBytes(store / "Sub" / ".hidden.eml", Msg("hidden"));
    fs::create_directories(store / "Empty");
    auto eml = OpenEML(store);
    // Messages lying directly in the opened directory get a folder named after it, \store with 3
    // messages, beside the sub-directories and under a root that holds none itself. Upper case
    // sorts before lower case here, so \dir.eml follows \Sub.
    EXPECT_EQ(FolderLines(*eml), (std::vector<std::string> {"\\|0", "\\Empty|0", "\\Sub|2", "\\dir.eml|0", "\\store|3"}));
    std::vector<std::string> items = ItemLines(*eml);
    // Sorting keeps the test independent of the order in which the directory is listed.
    std::sort(items.begin(), items.end());
    // Count and pass agree: "._" files and directories are neither counted nor handed out.
    EXPECT_EQ(items, (std::vector<std::string> {"\\Sub|hidden", "\\Sub|x", "\\store|a", "\\store|b", "\\store|c"}));
}

// Files of another kind in the tree are passed over: each is named once when the store is opened
// to be read, and counted once however often the tree is read again; hidden files are no one's,
// and a store opened to be written into names nothing of what is already there.
TEST(EMLAssetStore, FilesOfOtherKindsArePassedOverAndNamedOnce)
{
    VelmoorTest::TempDir dir;
    const fs::path store = dir / "store";
    WriteBytes(store / "a.eml", Msg("a"));
    WriteBytes(store / "notes.vcf", "BEGIN:VCARD\r\nEND:VCARD\r\n");
    WriteBytes(store / ".DS_Store", "x");
    WriteBytes(store / "sub" / "b.txt", "text");
    WriteBytes(store / "sub" / "c.eml", Msg("c"));
    auto log = std::make_shared<VelmoorTest::LineLogger>();
    auto eml = std::make_shared<EMLAssetStore>(Sys(store), u"", 1, u"");
    ASSERT_EQ(eml->OpenStore({}, nullptr, nullptr, log, false, false, nullptr, nullptr), 0);
    // The set holds full paths, one from the top and one from a sub-directory, because the warning
    // has to name files at every depth of this tree.
    const std::set<std::string> expected {(store / "notes.vcf").string(), (store / "sub" / "b.txt").string()};
    for (const auto& path : expected)
        EXPECT_TRUE(log->Has("[Warning] \"" + path + "\" is left out: only files named *.eml are read as messages."))
            << log->All();
    // Exactly two lines means that .DS_Store was not mentioned and that neither file was named
    // twice.
    EXPECT_EQ(log->lines.size(), 2u) << log->All();
    // This reads the tree a second time. A count that was added to instead of started again would
    // come to 4 here.
    ASSERT_EQ(eml->PrepareFolders({}, nullptr, nullptr, nullptr), 0);
    const auto passedOver = eml->GetFilesPassedOver();
    // The count is checked apart from the names because the set below would hide a path listed
    // twice.
    EXPECT_EQ(passedOver.count, 2u);
    std::set<std::string> named;
    for (const auto& path : passedOver.first)
        named.insert(DraveneStringUtilities::WideToUTF8(path));
    EXPECT_EQ(named, expected);

    auto writeLog = std::make_shared<VelmoorTest::LineLogger>();
    auto target = std::make_shared<EMLAssetStore>(Sys(store), u"", 1, u"");
    // The fifth argument opens the store for writing. The directory is the same one that gave two
    // warnings above, so the empty log comes from the mode and not from the files.
    ASSERT_EQ(target->OpenStore({}, nullptr, nullptr, writeLog, true, false, nullptr, nullptr), 0);
    EXPECT_TRUE(writeLog->lines.empty()) << writeLog->All();
}

// With no message at the top there is no extra folder named after the directory: its
// sub-directories hang directly under the nameless root, unlike the \store case above.
TEST(EMLAssetStore, DirectoryOfSubDirectoriesIsTheRoot)
{
    VelmoorTest::TempDir dir;
    WriteBytes(dir / "store" / "In" / "1.eml", Msg("1"));
    fs::create_directories(dir / "store" / "Empty" / "Deeper");
    // The same tree is opened with both settings. Keeping empty directories lists Empty and
    // Empty\Deeper with 0 messages; dropping them removes the whole branch, since nothing below it
    // holds a message either.
    auto kept = OpenEML(dir / "store", 1);
    EXPECT_EQ(FolderLines(*kept), (std::vector<std::string> {"\\|0", "\\Empty|0", "\\Empty\\Deeper|0", "\\In|1"}));
    auto dropped = OpenEML(dir / "store", 0);
    EXPECT_EQ(FolderLines(*dropped), (std::vector<std::string> {"\\|0", "\\In|1"}));
    // A second open does not scan again; a missing directory opens empty.
    EXPECT_EQ(kept->OpenStore({}, nullptr, nullptr, nullptr, false, false, nullptr, nullptr), 0);
    auto missing = OpenEML(dir / "none");
    EXPECT_EQ(FolderLines(*missing), (std::vector<std::string> {"\\|0"}));
}

TEST(EMLAssetStore, ExportNamesNeverOverwrite)
{
    VelmoorTest::TempDir dir;
    fs::create_directories(dir / "out");
    auto eml = OpenEML(dir / "out");
    std::shared_ptr<IAssetFolderMutable> root;
    // The directory is empty, and the default folder for mail is the directory itself: the files
    // below land directly in out.
    ASSERT_EQ(eml->GetDefaultFolderMutable(AssetTypeEmail, true, nullptr, nullptr, root), 0);
    std::shared_ptr<IAssetFolderMutable> none;
    // An .eml directory takes mail only, so asking for a contact folder fails with 2 and leaves
    // the output pointer null.
    EXPECT_EQ(eml->GetDefaultFolderMutable(AssetTypeContact, true, nullptr, nullptr, none), 2);
    EXPECT_FALSE(none);

    // There is no Subject field, so the file name consists of the number part alone, _1.eml.
    const std::string first = "To: a@b\r\n\r\none\r\n";
    auto copied = root->UpdateAsset(Item(first), nullptr, nullptr, nullptr, "");
    EXPECT_EQ(copied.status, 0);
    EXPECT_EQ(copied.newAssetId, Narrow(dir / "out" / "_1.eml"));
    EXPECT_EQ(ReadBytes(dir / "out" / "_1.eml"), first);

    // Someone else's file under the next name stays as it was; the copy takes the next number.
    WriteBytes(dir / "out" / "_2.eml", std::string(200, 'O'));
    copied = root->UpdateAsset(Item("To: a@b\r\n\r\ntwo\r\n"), nullptr, nullptr, nullptr, "");
    EXPECT_EQ(copied.status, 0);
    // The number goes from 1 to 3 because _2.eml is taken on disk by a file that this store did
    // not write. The 200 bytes checked next show that the file was neither truncated nor appended
    // to.
    EXPECT_EQ(copied.newAssetId, Narrow(dir / "out" / "_3.eml"));
    EXPECT_EQ(ReadBytes(dir / "out" / "_2.eml"), std::string(200, 'O'));

    // A failed conversion leaves no file behind.
    copied = root->UpdateAsset(std::make_shared<FailingItem>(), nullptr, nullptr, nullptr, "");
    EXPECT_EQ(copied.status, 3);
    EXPECT_FALSE(fs::exists(dir / "out" / "_4.eml"));
    // The second check covers the other way to go wrong: the failed item must not have reused
    // number 3 and replaced the good copy with its seven bytes.
    EXPECT_FALSE(fs::exists(dir / "out" / "_3.eml") && ReadBytes(dir / "out" / "_3.eml") == "partial");

    // Subjects name the files.
    copied = root->UpdateAsset(Item("Subject: Hello: World\r\n\r\nx\r\n"), nullptr, nullptr, nullptr, "");
    EXPECT_EQ(copied.status, 0);
    const fs::path named = DVPlatform::ToHostPath(DVPlatform::SystemNarrowToWide(copied.newAssetId));
    EXPECT_TRUE(fs::is_regular_file(named)) << copied.newAssetId;
    EXPECT_EQ(named.parent_path(), dir / "out");
    // Only the start of the name is compared, so the test does not depend on which number the copy
    // gets.
    EXPECT_EQ(named.filename().string().find("Hello_ World_"), 0u) << named;
}

// Messages read from the files of one EML folder and written into another (EML to EML): each
// copy is named after the file it was read from, not after that file's whole path.
TEST(EMLAssetStore, FilesCopiedIntoAnotherFolderKeepTheirNames)
{
    VelmoorTest::TempDir dir;
    // With its extension this name has 234 bytes, close to the usual limit of 255 for one file
    // name, so a copy named after the whole path or with a long addition would not fit.
    const std::string longName(230, 'n');
    // Each pair gives a source name and the start expected of its copy. The extension goes
    // whatever its case, and the non-ASCII letter, given as UTF-8 bytes, must survive the
    // conversions between wide and narrow names.
    const std::vector<std::pair<std::string, std::string>> files {
        {"Meeting notes.eml", "Meeting notes_"}, {"\xC3\x84rger.EML", "\xC3\x84rger_"}, {longName + ".eml", "nnnn"}};
    for (const auto& [name, stem] : files)
        WriteBytes(dir / "source" / "Inbox" / name, Msg(name.substr(0, 8)));
    auto source = OpenEML(dir / "source");
    fs::create_directories(dir / "out");
    auto target = OpenEML(dir / "out");
    std::shared_ptr<IAssetFolderMutable> root;
    ASSERT_EQ(target->GetDefaultFolderMutable(AssetTypeEmail, true, nullptr, nullptr, root), 0);
    auto items = source->GetRootFolderMutable()->GetSubFolderByName(u"Inbox")->GetAssetIterator(0, nullptr, nullptr, nullptr);
    ASSERT_TRUE(items);
    ASSERT_EQ(items->Initialize(), 0);
    // A set is used because the order of the pass is not relied on. Its size, compared below with
    // the number of sources, also shows that no two copies share a name.
    std::set<std::string> written;
    for (; items->IsValid(); items->Increment()) {
        auto item = items->Dereference()->GetAsset();
        ASSERT_TRUE(item);
        const auto copied = root->UpdateAsset(item, nullptr, nullptr, nullptr, "");
        ASSERT_EQ(copied.status, 0) << DVPlatform::WideToSystemNarrow(item->GetSourcePath());
        const fs::path file = DVPlatform::ToHostPath(DVPlatform::SystemNarrowToWide(copied.newAssetId));
        EXPECT_EQ(file.parent_path(), dir / "out");
        EXPECT_LE(file.filename().string().size(), 255u);
        written.insert(file.filename().string());
    }
    ASSERT_EQ(written.size(), files.size());
    for (const auto& [name, stem] : files) {
        const auto found = std::find_if(written.begin(), written.end(), [&](const std::string& w) { return w.rfind(stem, 0) == 0; });
        ASSERT_NE(found, written.end()) << stem;
        // The copy must equal its source byte for byte, which also proves that each name went with
        // its own message.
        EXPECT_EQ(ReadBytes(dir / "out" / *found), Msg(name.substr(0, 8))) << *found;
    }
}

TEST(EMLAssetStore, FolderNamesFromOtherStoresStayInside)
{
    VelmoorTest::TempDir dir;
    fs::create_directories(dir / "out");
    auto eml = OpenEML(dir / "out");
    auto root = eml->GetRootFolderMutable();
    struct Case {
        std::u16string name;
        std::string directory;
    };
    // Separators and colons become underscores one for one, so ..\..\x turns into the single name
    // .._.._x. Names made only of dots would mean the directory itself or its parent, and both
    // become "_".
    const Case cases[] = {{u"..", "_"}, {u".", "_"}, {u"Q1/Q2", "Q1_Q2"}, {u"a:b", "a_b"}, {u"..\\..\\x", ".._.._x"}};
    for (const auto& c : cases) {
        std::shared_ptr<IAssetFolderMutable> created;
        ASSERT_EQ(root->CreateAssetFolder(c.name, FolderTypeMail, "", nullptr, nullptr, created), 0);
        ASSERT_TRUE(created);
        EXPECT_EQ(created->GetPath(), Sys(dir / "out" / c.directory));
        EXPECT_TRUE(fs::is_directory(dir / "out" / c.directory));
        std::shared_ptr<IAssetFolderMutable> again;
        // Asking again for the same original name must return the same folder object, so the
        // lookup has to go by the converted name and not create a second directory.
        ASSERT_EQ(root->CreateAssetFolder(c.name, FolderTypeMail, "", nullptr, nullptr, again), 0);
        EXPECT_EQ(again, created);
    }
    EXPECT_FALSE(fs::exists(dir / "x"));
}

TEST(EMLAssetStore, RetrieveAssetOnlyInsideTheFolder)
{
    VelmoorTest::TempDir dir;
    WriteBytes(dir / "Inbox" / "a.eml", Msg("a"));
    WriteBytes(dir / "Inbox2" / "b.eml", Msg("b"));
    WriteBytes(dir / "c.eml", Msg("c"));
    auto eml = OpenEML(dir / "Inbox");
    // A message lies at the top of the opened directory, so its folder is the first one below the
    // nameless root.
    auto folder = eml->GetRootFolderMutable()->GetSubFolders().at(0);
    ASSERT_EQ(folder->GetName(), u"Inbox");
    const std::string inbox = Narrow(dir / "Inbox");
    struct Case {
        std::string id;
        int result;
    };
    // Inbox2 starts with the same characters as Inbox, so comparing the id with the folder path as
    // a plain prefix would wrongly accept it. An id with a "." step is refused although it leads
    // back to a file of this folder, and so are the folder's own path and an empty id.
    const Case cases[] = {
        {inbox + "\\a.eml", 0},
        {inbox + "\\..\\c.eml", 2},
        {inbox + "\\..\\Inbox2\\b.eml", 2},
        {Narrow(dir / "Inbox2" / "b.eml"), 2},
        {inbox + "\\.\\a.eml", 2},
        {inbox + "\\missing.eml", 2},
        {inbox, 2},
        {"", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        std::shared_ptr<IAsset> asset;
        EXPECT_EQ(folder->RetrieveAsset(c.id, nullptr, nullptr, nullptr, &asset), c.result);
        // The asset pointer is set exactly when the result is 0, so a caller may test either one.
        EXPECT_EQ(asset != nullptr, c.result == 0);
    }
}

TEST(EMLAssetStore, LinkLoopEnds)
{
    VelmoorTest::TempDir dir;
    WriteBytes(dir / "store" / "Sub" / "a.eml", Msg("a"));
    // A relative link target is resolved from the directory that holds the link, so ".." inside
    // Sub leads back to store. The second link reaches the same place by an absolute path.
    fs::create_directory_symlink("..", dir / "store" / "Sub" / "loop");
    fs::create_directory_symlink(dir / "store", dir / "store" / "up");
    auto eml = OpenEML(dir / "store");
    // Neither link adds a folder, and a.eml is counted once although it can be reached through
    // both of them.
    EXPECT_EQ(FolderLines(*eml), (std::vector<std::string> {"\\|0", "\\Sub|1"}));
}

TEST(EMLAssetStore, FileThatCannotBeReadIsAFailedItem)
{
    VelmoorTest::TempDir dir;
    WriteBytes(dir / "store" / "a.eml", Msg("a"));
    auto eml = OpenEML(dir / "store");
    // Another program holds the file exclusively: it cannot be read whole.
    DVPlatform::LockedAppendFile holder;
    ASSERT_TRUE(holder.Open(Sys(dir / "store" / "a.eml")));
    ASSERT_TRUE(holder.Lock(0));
    auto items = eml->GetRootFolderMutable()->GetSubFolders().at(0)->GetAssetIterator(0, nullptr, nullptr, nullptr);
    ASSERT_EQ(items->Initialize(), 0);
    // The listing does not open the message, so the locked file is still a valid position. The
    // failure shows only on Dereference, as status 2 without an asset.
    ASSERT_TRUE(items->IsValid());
    auto result = items->Dereference();
    EXPECT_EQ(result->GetStatusCode(), 2);
    EXPECT_FALSE(result->GetAsset());
    holder.Unlock();
    // The iterator has not moved: Dereference reads the file anew on each call, so the same
    // position gives the message once the lock is gone.
    result = items->Dereference();
    EXPECT_EQ(result->GetStatusCode(), 0);
    EXPECT_TRUE(result->GetAsset());
}

TEST(EMLAssetStore, CancelLeavesTheStoreClosed)
{
    VelmoorTest::TempDir dir;
    WriteBytes(dir / "store" / "Sub" / "a.eml", Msg("a"));
    // It reports cancellation from the first query on, so the open stops at whichever check comes
    // first.
    struct Cancelled : DraveneCommon::ICancelable {
        bool IsCancelled() override { return true; }
        void Cancel() override {}
    };
    auto store = std::make_shared<EMLAssetStore>(Sys(dir / "store"), u"", 1, u"");
    // Cancelling gives 1, apart from the 2 that failures return elsewhere. The store then counts
    // as not open and has no root folder, so no half-built tree can be used.
    EXPECT_EQ(store->OpenStore({}, nullptr, std::make_shared<Cancelled>(), nullptr, false, false, nullptr, nullptr),
              1);
    EXPECT_FALSE(store->GetOpenState());
    EXPECT_FALSE(store->GetRootFolder(0));
}

// A message of content header fields alone is a message (a file of the listing, converted like
// any other); blank lines and bytes without a header line are none, and are skipped and named.
TEST(EMLAssetStore, MessageOfContentFieldsAloneIsAMessage)
{
    VelmoorTest::TempDir dir;
    const fs::path store = dir / "store";
    // The three messages have neither From nor Subject nor Date, and differ in form: plain text, a
    // base64 body, and a multipart written with bare line feeds.
    WriteBytes(store / "a-plain.eml", "Content-Type: text/plain; charset=iso-8859-1\r\n\r\nHello, world!\r\n");
    WriteBytes(store / "b-html.eml", "Content-Type: text/html\r\nContent-Transfer-Encoding: base64\r\n\r\n"
                                     "PGI+Qm9sZDwvYj4=\r\n");
    WriteBytes(store / "c-mixed.eml", "Content-Type: multipart/mixed; boundary=foo\n\n--foo\n"
                                      "Content-Type: text/plain; charset=utf-8\n\nInside\n--foo--\n");
    WriteBytes(store / "d-blank.eml", "\n\n\n");
    WriteBytes(store / "e-text.eml", "no header line here\r\n");
    auto log = std::make_shared<VelmoorTest::LineLogger>();
    auto eml = OpenEML(store);
    // The log is given to the iterator and not to the open, because a file is found to hold no
    // message only when it is read.
    auto items = eml->GetRootFolderMutable()->GetSubFolders().at(0)->GetAssetIterator(0, nullptr, nullptr, log);
    ASSERT_EQ(items->Initialize(), 0);
    std::multiset<std::string> read;
    for (; items->IsValid(); items->Increment()) {
        const auto result = items->Dereference();
        // The asset is tested first. "other" would stand for a result that has no asset and is not
        // marked as skipped, such as a failed read, and would break the comparison below.
        read.insert(result->GetAsset()                                     ? "message"
                    : result->GetResultKind() == AssetQueryResultSkipped ? "skipped"
                                                                          : "other");
    }
    // The files skipped are the two the log names.
    EXPECT_EQ(read, (std::multiset<std::string>{"message", "message", "message", "skipped", "skipped"})) << log->All();
    for (const char* skipped : {"d-blank.eml", "e-text.eml"})
        EXPECT_TRUE(log->Has("[Skipped] The file holds no message that can be read: " + (store / skipped).string()))
            << log->All();
    // Two lines in all means that the three accepted messages were read without any remark.
    EXPECT_EQ(log->lines.size(), 2u) << log->All();
}
