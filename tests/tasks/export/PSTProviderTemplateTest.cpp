// The size-limited file provider template over a fake file store whose files fill up by the
// item sizes written: splitting, the boundary item, an oversized item and the per-store files.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>

#include "tasks/export/OutputStoreProviderTemplateFileDBBased.h"
#include "platform/HostPath.h"
#include "tests/tasks/export/ExportTestSupport.h"

using namespace VelmoorExportTest;

namespace {

// Runs the file provider template against a store that writes no item data: an opened store only
// creates an empty file on disk and keeps item names and a running size in memory. The provider
// maps a source folder to an output folder, the folder's UpdateAsset adds the item's size to its
// store, and result 5 or 3 tells the caller that the file is full. The tests then compare the
// in-memory items with the file names on disk, which carry "(incomplete)" until CloseOutputStores.
// Items and names have to be collected before that call, because it empties the provider's list of
// stores.
class FakeFileStore;

// Writes each item's display name as one line of the store's file.
class FakeFileFolder : public AssetFolderBase {
public:
    FakeFileFolder(const std::u16string& name, std::weak_ptr<IAssetStore> store, std::weak_ptr<AssetFolderBase> parent)
        : AssetFolderBase(name, u"", std::move(store), std::move(parent), false)
    {
        folderType = FolderTypeFolder;
    }
    // Asking twice for the same name returns the folder made first, so items mapped to one path
    // collect in one folder and no duplicate subfolder appears.
    int CreateAssetFolder(const std::u16string& name, int type, const std::string& id, CancelPtr cancel,
                          LoggerPtr logger, std::shared_ptr<IAssetFolderMutable>& created) override
    {
        if (auto existing = FindSubFolderMutableByName(name)) {
            created = existing;
            return 0;
        }
        // The child gets this folder as its parent through shared_from_this, so this folder must
        // already be owned by a shared_ptr; a folder built on the stack could not create children.
        auto child = std::make_shared<FakeFileFolder>(name, GetStore(), std::static_pointer_cast<AssetFolderBase>(shared_from_this()));
        AddSubFolder(child);
        created = child;
        AssetFolderBase::CreateAssetFolder(name, type, id, cancel, logger, created);
        return 0;
    }
    AssetCopyResult UpdateAsset(std::shared_ptr<IAsset> asset, ProgressPtr, CancelPtr, LoggerPtr,
                                const std::string&) override;
};

class FakeFileStore : public AssetStoreBase {
public:
    FakeFileStore(const std::u16string& path, const std::u16string& name, std::nullptr_t, int64_t splitSize,
                  const std::u16string& database)
        : AssetStoreBase(path, name, 77, database), splitSize_(splitSize)
    {
    }
    // Static, so one countdown serves every store the provider creates, whichever part it is. A
    // negative value never fails, 0 fails every open, and a positive value is the number of opens
    // that may still succeed. With 1, the first open passes and lowers it to 0, and all later ones
    // return 2. A test that sets it has to put -1 back, or the stores of later tests fail too.
    static inline int opensLeftBeforeFailure = -1;

    int OpenStore(const FolderIdSet& ids, ProgressPtr progress, CancelPtr cancel, LoggerPtr logger, bool create,
                  bool prompt, StoreKey key, std::shared_ptr<RSAEncryption> rsa) override
    {
        // Tested before the base class opens and before the file is created, so a failed open
        // leaves no file from this method and the counter stays at 0.
        if (opensLeftBeforeFailure == 0)
            return 2;
        if (opensLeftBeforeFailure > 0)
            --opensLeftBeforeFailure;
        if (const int base = AssetStoreBase::OpenStore(ids, progress, cancel, logger, create, prompt, key, rsa); base != 0)
            return base;
        // The unnamed stream creates the file, or empties an existing one, and closes it at the
        // end of the statement. Closing the stores needs a real file to rename, and the tests look
        // for it on disk.
        std::ofstream(VelmoorTestHostPath(storePath), std::ios::binary);
        // The root has an empty name and no parent, and refers back to the store weakly, so store
        // and folder do not keep each other alive.
        SetRootFolder(std::make_shared<FakeFileFolder>(u"", weak_from_this(), std::weak_ptr<AssetFolderBase>()));
        isOpen = true;
        return 0;
    }
    // Gives the root for every folder type; before a successful OpenStore there is no root and the
    // result is 2.
    int GetDefaultFolderMutable(int, bool, CancelPtr, LoggerPtr, std::shared_ptr<IAssetFolderMutable>& folder) override
    {
        folder = rootFolder;
        return folder ? 0 : 2;
    }
    bool SupportsContentType(int) override { return true; }
    // A split size of 0 means no limit. Reaching the limit exactly counts as full: with a size of
    // 100, one item of 100 bytes fills the file.
    bool IsFileSizeLimitReached() { return splitSize_ > 0 && written >= splitSize_; }

    static std::string VelmoorTestHostPath(const std::u16string& path) { return DVPlatform::ToHostPath(path); }

    // The sum of the sizes the items report, not bytes on disk; the file itself stays empty.
    int64_t written = 0;
    std::vector<std::u16string> items;

private:
    int64_t splitSize_;
};

// Defined after FakeFileStore because it uses that class's members. The limit is tested before and
// after the item is added, so the item that crosses it is still written whole, and only the next
// one is turned away with 3, leaving size and list unchanged.
AssetCopyResult FakeFileFolder::UpdateAsset(std::shared_ptr<IAsset> asset, ProgressPtr, CancelPtr, LoggerPtr,
                                            const std::string&)
{
    // The unchecked cast holds because the root is made by a FakeFileStore and each child is
    // handed its parent's store.
    auto store = std::static_pointer_cast<FakeFileStore>(GetStore());
    if (store->IsFileSizeLimitReached())
        return AssetCopyResult(3, {});  // a full file never takes another item
    store->written += static_cast<int64_t>(asset->GetSize());
    store->items.push_back(GetFullName() + u"/" + asset->GetDisplayName());
    // Copied; 5 says the file is full now.
    return AssetCopyResult(store->IsFileSizeLimitReached() ? 5 : 0, "x");
}

// Reports whatever size the test chooses, independent of any content, so an item of 1000 bytes
// costs nothing to make.
class SizedItem : public BareItem {
public:
    SizedItem(std::u16string name, uint64_t size) : BareItem(AssetTypeEmail, std::move(name)), size_(size) {}
    uint64_t GetSize() override { return size_; }

private:
    uint64_t size_;
};

using FakeProvider = OutputStoreProviderTemplateFileDBBased<FakeFileStore, FakeFileFolder>;

// Joins the items of all parts in the provider's store order, so an item written to two parts
// would show up twice in the count.
std::vector<std::u16string> AllItems(FakeProvider& provider)
{
    std::vector<std::u16string> all;
    for (const auto& store : provider.GetOutputStores()) {
        auto fake = std::static_pointer_cast<FakeFileStore>(store);
        all.insert(all.end(), fake->items.begin(), fake->items.end());
    }
    return all;
}

// These are the stores' final names, such as "Export (1).pst", even while the files on disk still
// carry "(incomplete)".
std::vector<std::u16string> Names(FakeProvider& provider)
{
    std::vector<std::u16string> names;
    for (const auto& store : provider.GetOutputStores())
        names.push_back(store->GetStoreName());
    return names;
}

// Items of 100 bytes each, "1" to "n".
std::shared_ptr<SourceFolder> FolderOfItems(const std::shared_ptr<SourceStore>& store, int count,
                                            std::vector<uint64_t> sizes = {})
{
    auto folder = store->Folder(u"Inbox");
    // Items beyond the end of sizes get 100 bytes, so a call without a list makes them all equal.
    for (int i = 0; i < count; ++i)
        folder->Add(std::make_shared<SizedItem>(DraveneStringUtilities::UTF8ToWide(std::to_string(i + 1)),
                                                i < static_cast<int>(sizes.size()) ? sizes[i] : 100));
    return folder;
}

TEST(FileProviderTemplate, SplitsAtTheSizeAndWritesEveryItemOnce)
{
    struct Case {
        const char* name;
        int64_t splitSize;
        std::vector<uint64_t> sizes;
        std::vector<std::u16string> files;
    };
    // With 250, the sizes add up to 100, 200 and 300; the third item crosses the limit and stays
    // in the first file, and the last two go to the second. With 150, each item of 1000 fills a
    // file alone, and the item of 100 opens a third. The base name "Export.2020" loses its part
    // from the dot on, hence "Export.pst".
    const std::vector<Case> cases {
        {"no split size", 0, {100, 100, 100, 100, 100}, {u"Export.pst"}},
        {"boundary item", 250, {100, 100, 100, 100, 100}, {u"Export.pst", u"Export (1).pst"}},
        {"oversized items", 150, {1000, 1000, 100}, {u"Export.pst", u"Export (1).pst", u"Export (2).pst"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VelmoorTest::TempDir dir;
        auto store = SourceStore::Make(u"\\backups\\Home", u"Home");
        auto folder = FolderOfItems(store, static_cast<int>(c.sizes.size()), c.sizes);
        auto provider = std::make_shared<FakeProvider>(SystemPath(dir.Path()), std::vector<int> {}, c.splitSize,
                                                       u"Export.2020", u"pst", false, false);
        auto logger = std::make_shared<DraveneLogger>(SystemPath(dir / "Export Log Report.txt"), false, 0);
        ExportResult result;
        int64_t counter = 0;
        RunExport({}, result, nullptr, {folder}, logger, nullptr, provider, 0, true, counter);
        EXPECT_EQ(result.status, ExportCompleted);
        EXPECT_EQ(result.processed, static_cast<int64_t>(c.sizes.size()));
        EXPECT_EQ(Names(*provider), c.files);
        const auto items = AllItems(*provider);
        EXPECT_EQ(items.size(), c.sizes.size()) << "each item is written exactly once";
        // Until the export closes them, the files say they are incomplete; then they take their names.
        for (const auto& name : c.files) {
            const std::string file = DraveneStringUtilities::WideToUTF8(name);
            EXPECT_FALSE(fs::exists(dir / file));
            // Dropping the last 4 characters removes ".pst", so "Export (1).pst" is looked for as
            // "Export (1) (incomplete).pst".
            EXPECT_TRUE(fs::exists(dir / (file.substr(0, file.size() - 4) + " (incomplete).pst")));
        }
        EXPECT_EQ(provider->CloseOutputStores(nullptr, nullptr), 0);
        for (const auto& name : c.files) {
            const std::string file = DraveneStringUtilities::WideToUTF8(name);
            EXPECT_TRUE(fs::exists(dir / file));
            EXPECT_FALSE(fs::exists(dir / (file.substr(0, file.size() - 4) + " (incomplete).pst")));
        }
        // The report names each part by the file that is there once the export has ended.
        logger.reset();
        std::ifstream in(dir / "Export Log Report.txt", std::ios::binary);
        const std::string report((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::set<std::string> named;
        // "Saved As: " is 10 characters long, so the path starts at at + 10 and runs through the
        // next ".pst", whose 4 characters are kept. The set folds repeated mentions of one file,
        // so its size is the number of different files named.
        for (size_t at = report.find("Saved As: "); at != std::string::npos; at = report.find("Saved As: ", at + 1)) {
            const size_t start = at + 10;
            const size_t end = report.find(".pst", start);
            ASSERT_NE(end, std::string::npos) << report;
            named.insert(DVPlatform::ToHostPath(DraveneStringUtilities::UTF8ToWide(report.substr(start, end + 4 - start))));
        }
        EXPECT_EQ(named.size(), c.files.size()) << report;
        for (const auto& path : named)
            EXPECT_TRUE(fs::is_regular_file(path)) << path << "\n" << report;
        EXPECT_EQ(report.find("(incomplete)"), std::string::npos) << report;
        // No other file took a name meanwhile, so the report says of none that it was taken.
        EXPECT_EQ(report.find("was taken meanwhile"), std::string::npos) << report;
    }
}

// One file per source store: the folder and file are named after the store, "Work.Archive" giving
// Work/Work.pst, and the base name "Export" does not appear. Mapping a folder is enough to open
// the file, so no export run is needed.
TEST(FileProviderTemplate, FilePerStoreGoesIntoAFolderNamedBeforeTheFirstDot)
{
    VelmoorTest::TempDir dir;
    auto work = SourceStore::Make(u"\\backups\\Work", u"Work.Archive");
    auto home = SourceStore::Make(u"\\backups\\Home", u"Home");
    auto provider = std::make_shared<FakeProvider>(SystemPath(dir.Path()), std::vector<int> {}, 0, u"Export", u"pst",
                                                   false, true);
    std::shared_ptr<IAssetFolderMutable> out;
    ASSERT_EQ(provider->MapOutputFolder(work->Folder(u"Inbox"), std::make_shared<SizedItem>(u"a", 1), false, nullptr,
                                        nullptr, out),
              0);
    ASSERT_EQ(provider->MapOutputFolder(home->Folder(u"Inbox"), std::make_shared<SizedItem>(u"b", 1), false, nullptr,
                                        nullptr, out),
              0);
    EXPECT_TRUE(fs::is_regular_file(dir / "Work" / "Work (incomplete).pst"));
    EXPECT_TRUE(fs::is_regular_file(dir / "Home" / "Home (incomplete).pst"));
    EXPECT_EQ(provider->GetOutputStores().size(), 2u);
    EXPECT_EQ(provider->CloseOutputStores(nullptr, nullptr), 0);
    EXPECT_TRUE(provider->GetOutputStores().empty());
    EXPECT_TRUE(fs::is_regular_file(dir / "Work" / "Work.pst"));
    EXPECT_TRUE(fs::is_regular_file(dir / "Home" / "Home.pst"));
}

// A part file that cannot be opened fails the mapping: the item is counted as failed and never
// written into the full file.
TEST(FileProviderTemplate, FailedPartOpenFailsTheMapping)
{
    VelmoorTest::TempDir dir;
    auto store = SourceStore::Make(u"\\backups\\Home", u"Home");
    auto folder = FolderOfItems(store, 3);
    auto provider = std::make_shared<FakeProvider>(SystemPath(dir.Path()), std::vector<int> {}, 100, u"Export", u"pst",
                                                   false, false);
    // With a split size of 100, the first item fills the first file. The second and third each
    // need a new part, whose open fails, which gives one processed and two failed.
    FakeFileStore::opensLeftBeforeFailure = 1;
    ExportResult result;
    int64_t counter = 0;
    RunExport({}, result, nullptr, {folder}, nullptr, nullptr, provider, 0, true, counter);
    FakeFileStore::opensLeftBeforeFailure = -1;
    EXPECT_EQ(result.processed, 1);
    EXPECT_EQ(result.failed, 2);
    EXPECT_EQ(result.status, ExportFailed);
    EXPECT_EQ(AllItems(*provider).size(), 1u);
}

}  // namespace
