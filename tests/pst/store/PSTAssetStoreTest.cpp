// The PST store over builder files: construction, the choice of the root folder, failures and
// their messages, text encodings, cancellation, default folders, the size limit, a file that
// stays untouched, hierarchy cycles and depth, and the registration for types 10 and 40.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <mutex>
#include <thread>

#include "assets/StorageLocation.h"
#include "assets/factories/StoreCreatorRegistry.h"
#include "assets/factories/StoreFactories.h"
#include "core/text/CodePageRegistry.h"
#include "core/text/StringConversions.h"
#include "pst/store/PSTAssetFolder.h"
#include "pst/store/PSTAssetStore.h"
#include "pst/store/PSTStoreRegistration.h"
#include "tests/assets/StoreFixtures.h"
#include "tests/pst/PstHierarchyFixtures.h"
#include "tests/pst/PstReadFixtures.h"
#include "tests/pst/store/PSTStoreTestSupport.h"
#include "tests/pstbuilder/StoreBuilder.h"

using namespace VelmoorTest;
using namespace VelmoorTest::PstBuilder;
using namespace DraveneMIMEEngineCommon;
using VelmoorAssetsTest::CancelFlag;
using VelmoorAssetsTest::RecordingLogger;

namespace {

const char* const kInvalidFileText =
    "It does not seem to be a valid pst file. Please contact us if you need assistance.";

// Answers true from its n-th question on.
class CancelAtCall : public DraveneCommon::ICancelable {
public:
    explicit CancelAtCall(int n) : n_(n) {}
    bool IsCancelled() override { return ++calls_ >= n_; }
    void Cancel() override { n_ = 0; }

private:
    int n_;
    int calls_ = 0;
};

// Folders of one store load on several threads and may report at the same time.
class LockedLogger : public RecordingLogger {
public:
    void Log(const std::u16string& message, bool keep, bool write) override
    {
        std::lock_guard<std::mutex> hold(lock_);
        RecordingLogger::Log(message, keep, write);
    }

private:
    std::mutex lock_;
};

std::shared_ptr<PSTAssetStore> MakeStore(const std::filesystem::path& path, const std::u16string& name = u"Mine",
                                         DraveneStringUtilities::TextEncodingRef encoding = nullptr, uint64_t limit = 0)
{
    return std::make_shared<PSTAssetStore>(SystemPath(path), name, std::move(encoding), limit, u"");
}

int Open(PSTAssetStore& store, bool writable = false, std::shared_ptr<DraveneCommon::ICancelable> cancel = nullptr,
         std::shared_ptr<DraveneCommon::ILogger> logger = nullptr)
{
    return store.OpenStore({}, nullptr, std::move(cancel), std::move(logger), writable, false, nullptr, nullptr);
}

TEST(PSTAssetStore, TypeAndDisplayNameComeFromTheConstructorArguments)
{
    struct Case {
        const char16_t* path;
        int type;
    };
    const Case cases[] = {{u"/data/a.pst", 10},      {u"/data/a.ost", 40},    {u"/data/a.OST", 40},
                          {u"/data/a.Ost", 40},      {u"/data/a.ost2", 10},   {u"/data/a.os", 10},
                          {u"/data/b.ost/file", 10}, {u"C:\\x\\Mail.OsT", 40}, {u"ost", 10}};
    for (const auto& c : cases) {
        PSTAssetStore store(c.path, u"", nullptr, 0, u"");
        EXPECT_EQ(store.GetStoreType(), c.type) << DraveneStringUtilities::WideToUTF8(c.path);
        EXPECT_EQ(store.GetStoreName(), u"Outlook Data File");
    }
    EXPECT_EQ(PSTAssetStore(u"/a.pst", u"Archive 2019", nullptr, 0, u"").GetStoreName(), u"Archive 2019");
}

TEST(PSTAssetStore, RootIsTheTopFolderOrANamelessFolderAboveATopThatHoldsItems)
{
    TempDir dir;
    struct Case {
        const char* what;
        size_t topMessages;
        uint16_t clientVersion;
        std::string tree;
    };
    const Case cases[] = {
        {"empty top", 0, 19, "Store Root 0\n  Folder 01 2\n    Nested 1\n  Folder 02 2\n"},
        {"top with items", 3, 19,
         "-- No Name -- 0\n  Top of Personal Folders 3\n    Folder 01 2\n      Nested 1\n    Folder 02 2\n"},
        // Files of other clients start at the root folder itself.
        {"other client", 0, 12,
         "Store Root 0\n  Search Root 0\n  Top of Personal Folders 0\n    Folder 01 2\n      Nested 1\n    Folder 02 2\n"},
    };
    for (const auto& c : cases) {
        StoreOptions options;
        options.ndb.clientVersion = c.clientVersion;
        options.topMessages = GenerateFolders(1, c.topMessages, 5)[0].messages;
        auto folders = GenerateFolders(2, 2, 7);
        folders[0].subfolders = GenerateFolders(1, 1, 9);
        folders[0].subfolders[0].name = "Nested";
        const auto path = WriteBytes(dir / "root.pst", BuildStore(options, folders));
        auto store = MakeStore(path);
        ASSERT_EQ(Open(*store), 0) << c.what;
        EXPECT_TRUE(store->GetOpenState());
        EXPECT_EQ(TreeText(store->GetRootFolder(0)), c.tree) << c.what;
        EXPECT_EQ(store->CloseStore(nullptr, nullptr), 0);
        EXPECT_FALSE(store->GetOpenState());
        EXPECT_EQ(store->GetRootFolder(0), nullptr);
        EXPECT_EQ(store->GetPSTFile(), nullptr);
    }
}

// A folder's count is the content count it stores (PidTagContentCount), also when its contents
// table holds another number of rows, as in a file whose counts went stale; the item walk is what
// meets the rows themselves.
TEST(PSTAssetStore, AFolderCountIsItsStoredContentCount)
{
    TempDir dir;
    auto folders = GenerateFolders(3, 3, 7);
    folders[0].storedContentCount = 4;
    folders[1].storedContentCount = 2;
    StoreManifest manifest;
    const auto path = WriteBytes(dir / "stale.pst", BuildStore(StoreOptions(), folders, &manifest));
    auto store = MakeStore(path);
    ASSERT_EQ(Open(*store), 0);
    EXPECT_EQ(TreeText(store->GetRootFolder(0)), "Store Root 0\n  Folder 01 4\n  Folder 02 2\n  Folder 03 3\n");
    for (const auto& folder : manifest.folders)
        if (!folder.path.empty())
            EXPECT_EQ(folder.messageCount, 3u) << folder.path;
}

TEST(PSTAssetStore, FailedOpensReturnTwoAndCreateNothing)
{
    TempDir dir;
    const auto junk = dir.WriteFile("junk.pst", std::string(4096, 'j'));
    const auto empty = dir.WriteFile("empty.pst", "");
    // Valid files whose folders cannot be opened: no normal folder below the root (only a search
    // folder), and a top folder whose node is missing.
    auto hierarchyFile = [&](const char* name, const std::vector<uint32_t>& rootRows) {
        NdbFileBuilder builder(NdbOptions{});
        for (const auto& n : HierarchyNodes({0x8062}, rootRows))
            builder.AddNode(n);
        return WriteBytes(dir / name, builder.Build());
    };
    const auto noTop = hierarchyFile("notop.pst", {0x2223});
    const auto missingTop = hierarchyFile("missingtop.pst", {0x80C2, 0x8022});
    // A PST file whose header checksum (stored at offset 4) does not match, and a web page saved
    // under a .pst name.
    std::string damaged = ReadFile(noTop);
    damaged[4] = static_cast<char>(damaged[4] ^ 0x5A);
    const auto badHeader = dir.WriteFile("badheader.pst", damaged);
    const auto page = dir.WriteFile("page.pst", "<!DOCTYPE html>\n<html><body>Not found</body></html>\n");
    const std::string notPst = "it is not a PST or OST file.";
    struct Case {
        const char* what;
        std::filesystem::path path;
        bool writable;
        bool invalidText;  // the "not a valid pst file" line
        bool creationLine;  // the line that no file was created
        std::string reason;  // the end of the line that names the file and why it was not opened
    };
    const Case cases[] = {
        {"missing", dir / "missing.pst", false, false, false, ""},
        {"missing folder, writable", dir / "no-such-folder" / "new.pst", true, false, true, ""},
        {"junk", junk, false, true, false, notPst},
        {"empty", empty, false, true, false, notPst},
        {"junk, writable", junk, true, true, false, notPst},
        {"web page", page, false, true, false, notPst},
        {"damaged header", badHeader, false, true, false, "its header is damaged (its checksum does not match)."},
        {"no top folder", noTop, false, false, false, ""},
        {"missing top folder", missingTop, false, false, false, ""},
    };
    for (const auto& c : cases) {
        const bool existed = std::filesystem::exists(c.path);
        const std::string before = existed ? ReadFile(c.path) : "";
        auto store = MakeStore(c.path);
        auto logger = std::make_shared<RecordingLogger>();
        EXPECT_EQ(Open(*store, c.writable, nullptr, logger), 2) << c.what;
        EXPECT_FALSE(store->GetOpenState()) << c.what;
        EXPECT_EQ(store->GetRootFolder(0), nullptr) << c.what;
        EXPECT_EQ(std::filesystem::exists(c.path), existed) << c.what;
        if (existed) {
            EXPECT_EQ(ReadFile(c.path), before) << c.what;
        }
        const std::string expected = "Failed to open or recover data from following pst file: \r\n" +
                                     c.path.string() + kInvalidFileText;
        ASSERT_EQ(logger->lines.size(), c.invalidText ? 2u : c.creationLine ? 1u : 0u) << c.what;
        if (c.invalidText) {
            EXPECT_EQ(logger->lines[0], expected) << c.what;
            EXPECT_EQ(logger->lines[1], "[Error] " + c.path.string() +
                                            " could not be opened: " + c.reason)
                << c.what;
        }
        if (c.creationLine) {
            EXPECT_EQ(logger->lines[0].rfind("[Error] ", 0), 0u) << c.what;
        }
    }
}

TEST(PSTAssetStore, EightBitEncodingGoesToTheStoreAndToAnsiDatabasesOnly)
{
    TempDir dir;
    struct Case {
        const char* what;
        Variant variant;
        uint16_t clientVersion;
        int given;  // code page handed to the store, 0 for none
        int store;
        int database;  // 0: none set
        bool unicode;
    };
    const Case cases[] = {
        {"ANSI", Variant::Ansi, 19, 0, 1252, 1252, false},
        {"ANSI, 1250 given", Variant::Ansi, 19, 1250, 1250, 1250, false},
        {"ANSI of client 12", Variant::Ansi, 12, 0, 1252, 0, false},
        {"Unicode", Variant::Unicode, 19, 0, 1252, 0, true},
        {"OST 2013", Variant::Ost2013, 19, 1251, 1251, 0, true},
    };
    for (const auto& c : cases) {
        StoreOptions options;
        options.ndb.variant = c.variant;
        options.ndb.clientVersion = c.clientVersion;
        const auto path = WriteBytes(dir / "enc.pst", BuildStore(options, GenerateFolders(1, 1)));
        auto store = MakeStore(path, u"", c.given ? DraveneStringUtilities::EncodingForCodePage(c.given) : nullptr);
        EXPECT_FALSE(store->IsUnicode());
        ASSERT_EQ(Open(*store), 0) << c.what;
        ASSERT_NE(store->GetTextEncoding(), nullptr) << c.what;
        EXPECT_EQ(store->GetTextEncoding()->CodePage(), c.store) << c.what;
        const auto database = store->GetPSTFile()->get_db()->text_encoding();
        EXPECT_EQ(database ? database->CodePage() : 0, c.database) << c.what;
        EXPECT_EQ(store->IsUnicode(), c.unicode) << c.what;
    }
}

TEST(PSTAssetStore, LifeCycleCancellationAndEncodingChanges)
{
    TempDir dir;
    const auto path = WriteBytes(dir / "life.pst", BuildStore({}, GenerateFolders(2, 1)));
    auto store = MakeStore(path);

    // Cancelled once the file is open: the file object goes too, and the next open starts afresh.
    EXPECT_EQ(Open(*store, false, std::make_shared<CancelAtCall>(1)), 1);
    EXPECT_FALSE(store->GetOpenState());
    EXPECT_EQ(store->GetRootFolder(0), nullptr);
    EXPECT_EQ(store->GetPSTFile(), nullptr);
    // Cancelled after the folders were built: nothing stays.
    EXPECT_EQ(Open(*store, false, std::make_shared<CancelAtCall>(2)), 1);
    EXPECT_FALSE(store->GetOpenState());
    EXPECT_EQ(store->GetRootFolder(0), nullptr);
    EXPECT_EQ(store->GetPSTFile(), nullptr);

    EXPECT_EQ(store->SetTextEncoding(DraveneStringUtilities::EncodingForCodePage(1250)), 0);
    auto cancel = std::make_shared<CancelFlag>();
    ASSERT_EQ(Open(*store, false, cancel), 0);
    EXPECT_EQ(store->GetTextEncoding()->CodePage(), 1250);
    EXPECT_EQ(store->SetTextEncoding(DraveneStringUtilities::EncodingForCodePage(1252)), 2);
    EXPECT_EQ(store->GetTextEncoding()->CodePage(), 1250);
    // A second open of an open store changes nothing, not even for a cancelled handle.
    const auto root = store->GetRootFolder(0);
    cancel->Cancel();
    EXPECT_EQ(Open(*store, false, cancel), 0);
    EXPECT_EQ(store->GetRootFolder(0), root);
    EXPECT_EQ(store->CloseStore(nullptr, nullptr), 0);
    EXPECT_EQ(store->CloseStore(nullptr, nullptr), 0);
    EXPECT_EQ(store->SetTextEncoding(nullptr), 0);
    ASSERT_EQ(Open(*store), 0);
    EXPECT_EQ(store->GetTextEncoding()->CodePage(), 1252);
}

TEST(PSTAssetStore, DefaultFoldersAreFoundByNameAndNeverCreated)
{
    TempDir dir;
    std::vector<FolderSpec> folders;
    for (const char* name : {"Inbox", "Contacts", "Calendar", "Tasks", "Task", "Notes", "Journal"})
        folders.push_back({name, {}, {}});
    const auto path = WriteBytes(dir / "defaults.pst", BuildStore({}, folders));
    const std::string before = ReadFile(path);
    auto store = MakeStore(path);

    std::shared_ptr<IAssetFolderMutable> closedOut;
    EXPECT_EQ(store->GetDefaultFolderMutable(AssetTypeEmail, false, nullptr, nullptr, closedOut), 2);
    // Opened for reading: found by name, and never made (a writable file makes the missing ones:
    // PSTCopyInTest).
    ASSERT_EQ(Open(*store), 0);
    struct Case {
        int assetType;
        const char16_t* name;  // nullptr: nothing found
    };
    // Tasks and notes are looked for under the singular names.
    const Case cases[] = {{AssetTypeEmail, u"Inbox"},   {AssetTypeContact, u"Contacts"},
                          {AssetTypeCalendarEvent, u"Calendar"}, {AssetTypeTask, u"Task"},
                          {AssetTypeNote, nullptr},     {AssetTypeJournal, u"Journal"},
                          {AssetTypePSTItem, nullptr},  {AssetTypeUnknown, nullptr}};
    for (const auto& c : cases) {
        std::shared_ptr<IAssetFolderMutable> out;
        const int result = store->GetDefaultFolderMutable(c.assetType, false, nullptr, nullptr, out);
        EXPECT_EQ(result, c.name ? 0 : 2) << c.assetType;
        EXPECT_EQ(out ? out->GetName() : u"", c.name ? c.name : u"") << c.assetType;
        std::shared_ptr<IAssetFolderMutable> created;
        EXPECT_EQ(store->GetDefaultFolderMutable(c.assetType, true, nullptr, nullptr, created), 2) << c.assetType;
        EXPECT_EQ(created, nullptr);
    }
    std::shared_ptr<IAssetFolderMutable> created;
    EXPECT_EQ(store->GetRootFolderMutable()->CreateAssetFolder(u"New", FolderTypeMail, "", nullptr, nullptr, created), 2);
    EXPECT_EQ(created, nullptr);
    EXPECT_EQ(store->CreateAssetFolder(store->GetRootFolderMutable()->GetFolderId(), u"New", FolderTypeMail, "", nullptr,
                                       nullptr, created),
              2);
    // Walking the (empty) Inbox reads the file only.
    auto items = store->GetRootFolder(0)->GetSubFolderByName(u"Inbox")->GetAssetIterator(AllAssets, nullptr, nullptr,
                                                                                        nullptr);
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(items->Initialize(), 0);
    EXPECT_FALSE(items->HasCurrent());
    items.reset();
    store->CloseStore(nullptr, nullptr);
    store.reset();
    EXPECT_EQ(ReadFile(path), before);
}

TEST(PSTAssetStore, FileSizeLimit)
{
    TempDir dir;
    const auto path = WriteBytes(dir / "size.pst", BuildStore({}, GenerateFolders(1, 2)));
    const uint64_t size = std::filesystem::file_size(path);
    EXPECT_FALSE(MakeStore(path, u"", nullptr, 0)->IsFileSizeLimitReached());
    EXPECT_FALSE(MakeStore(dir / "missing.pst", u"", nullptr, 0)->IsFileSizeLimitReached());
    EXPECT_TRUE(MakeStore(path, u"", nullptr, size)->IsFileSizeLimitReached());
    EXPECT_TRUE(MakeStore(path, u"", nullptr, size - 1)->IsFileSizeLimitReached());
    EXPECT_FALSE(MakeStore(path, u"", nullptr, size + 1)->IsFileSizeLimitReached());
    EXPECT_THROW(MakeStore(dir / "missing.pst", u"", nullptr, 1)->IsFileSizeLimitReached(),
                 std::filesystem::filesystem_error);
}

TEST(PSTAssetStore, HierarchyCyclesAndDeepTreesAreCutAndReportedOnce)
{
    TempDir dir;
    NdbFileBuilder builder(NdbOptions{});
    for (const auto& n : HierarchyNodes())
        builder.AddNode(n);
    const auto cyclic = WriteBytes(dir / "cycle.pst", builder.Build());

    // 70 folders, each the only sub-folder of the one before.
    std::vector<FolderSpec> chain(1);
    FolderSpec* at = &chain[0];
    for (int i = 0; i < 70; ++i) {
        at->name = "Level " + std::to_string(i + 1);
        at->subfolders.resize(i + 1 < 70 ? 1 : 0);
        if (!at->subfolders.empty())
            at = &at->subfolders[0];
    }
    const auto deep = WriteBytes(dir / "deep.pst", BuildStore({}, chain));

    struct Case {
        std::filesystem::path path;
        size_t folders;
        const char* reason;
    };
    // The top of the cyclic file is its first normal folder (nameless); its child lists it again.
    const Case cases[] = {{cyclic, 2, "(a cycle)"}, {deep, PSTAssetStore::kMaxFolderDepth, "too deep"}};
    for (const auto& c : cases) {
        auto store = MakeStore(c.path);
        auto logger = std::make_shared<RecordingLogger>();
        ASSERT_EQ(Open(*store, false, nullptr, logger), 0);
        // Two full walks: the second finds the loaded tree and reports nothing more.
        const std::string tree = TreeText(store->GetRootFolder(0));
        EXPECT_EQ(TreeText(store->GetRootFolder(0)), tree);
        EXPECT_EQ(size_t(std::count(tree.begin(), tree.end(), '\n')), c.folders) << tree;
        ASSERT_EQ(logger->lines.size(), 1u);
        EXPECT_EQ(logger->lines[0].rfind("[Error] ", 0), 0u);
        EXPECT_NE(logger->lines[0].find(c.reason), std::string::npos) << logger->lines[0];
        store->CloseStore(nullptr, nullptr);
        // A new open walks afresh and reports again.
        ASSERT_EQ(Open(*store, false, nullptr, logger), 0);
        TreeText(store->GetRootFolder(0));
        EXPECT_EQ(logger->lines.size(), 2u);
    }
    auto store = MakeStore(cyclic);
    ASSERT_EQ(Open(*store), 0);
    EXPECT_EQ(TreeText(store->GetRootFolder(0)), "Store Root 0\n  Loop 0\n");
}

TEST(PSTAssetStore, UnreadableFoldersAreLeftOutAndConcurrentWalksReportOnce)
{
    TempDir dir;
    // The top folder lists a folder whose node is missing beside the folder that leads back to it.
    NdbFileBuilder builder(NdbOptions{});
    for (const auto& n : HierarchyNodes({0x80A2, 0x8062}))
        builder.AddNode(n);
    const auto path = WriteBytes(dir / "broken.pst", builder.Build());
    auto store = MakeStore(path);
    auto logger = std::make_shared<LockedLogger>();
    ASSERT_EQ(Open(*store, false, nullptr, logger), 0);
    const auto root = store->GetRootFolder(0);
    std::vector<std::string> trees(4);
    std::vector<std::thread> walkers;
    for (auto& tree : trees)
        walkers.emplace_back([&root, &tree] { tree = TreeText(root); });
    for (auto& walker : walkers)
        walker.join();
    for (const auto& tree : trees)
        EXPECT_EQ(tree, "Store Root 0\n  Loop 0\n");
    ASSERT_EQ(logger->lines.size(), 2u);
    std::sort(logger->lines.begin(), logger->lines.end());
    EXPECT_NE(logger->lines[0].find("0x8022"), std::string::npos) << logger->lines[0];
    EXPECT_NE(logger->lines[0].find("(a cycle)"), std::string::npos) << logger->lines[0];
    EXPECT_NE(logger->lines[1].find("0x80A2"), std::string::npos) << logger->lines[1];
    EXPECT_NE(logger->lines[1].find("cannot be read"), std::string::npos) << logger->lines[1];
}

TEST(PSTAssetStore, FactoryBuildsTheStoreForBothTypesWithTheGivenCodePage)
{
    TempDir dir;
    StoreOptions options;
    options.ndb.variant = Variant::Ansi;
    const auto path = WriteBytes(dir / "f.ost", BuildStore(options, GenerateFolders(1, 1)));
    ClearStoreCreatorRegistrations();
    RegisterPSTStoreCreators();
    const LocationList locations{MakeLocalStorageLocation(SystemPath(path), 0, 0, 0, "pst", 0)};
    for (const int type : {10, 40}) {
        std::shared_ptr<AssetStoreBase> built;
        ASSERT_EQ(CreateSourceStore(type, u"", "", locations, u"", built, 0, 1251), 0);
        auto store = std::dynamic_pointer_cast<PSTAssetStore>(built);
        ASSERT_NE(store, nullptr);
        // The extension decides, whichever type asked.
        EXPECT_EQ(store->GetStoreType(), 40);
        EXPECT_EQ(store->GetStoreName(), u"Outlook Data File");
        ASSERT_EQ(Open(*store), 0);
        EXPECT_EQ(store->GetTextEncoding()->CodePage(), 1251);
        EXPECT_EQ(store->GetPSTFile()->get_db()->text_encoding()->CodePage(), 1251);
    }
    ClearStoreCreatorRegistrations();
}

}  // namespace
