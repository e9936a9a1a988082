// The writable PST store: the program's empty PST (regenerated from the builder and compared), new
// files made from it without ever replacing or half-writing a file, writable opens of existing
// files whose close commits, default folders created through the root folder, and the size limit
// of a growing file.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#include "assets/AssetFolderBase.h"
#include "core/text/StringConversions.h"
#include "pst/ltp/Folder.h"
#include "pst/ltp/PropertyObject.h"
#include "pst/ltp/Table.h"
#include "pst/store/PSTAssetStore.h"
#include "pst/store/PSTTemplateFile.h"
#include "tests/assets/StoreFixtures.h"
#include "tests/pst/PeerTools.h"
#include "tests/pst/PstTestFiles.h"
#include "tests/pst/store/PSTStoreTestSupport.h"
#include "tests/pstbuilder/StoreBuilder.h"
#include "tests/pstbuilder/TemplateSource.h"

using namespace VelmoorTest;
using namespace VelmoorTest::PstBuilder;
using namespace DraveneMIMEEngineCommon;
using VelmoorAssetsTest::RecordingLogger;

namespace {

// Only constructs the store; nothing is opened or created until OpenWritable runs, so the path may
// be missing, junk or a broken link. The default limit of 0 means no size limit, which the size
// limit test checks.
std::shared_ptr<PSTAssetStore> WritableTestStore(const std::filesystem::path& path, const std::u16string& name = u"Mine",
                                         uint64_t limit = 0)
{
    return std::make_shared<PSTAssetStore>(SystemPath(path), name, nullptr, limit, u"");
}

// Hands back OpenStore's own result. The tests below expect 0 for an opened store and 2 for a
// refused or failed one, not an errno value.
int OpenWritable(PSTAssetStore& store, bool writable, std::shared_ptr<DraveneCommon::ILogger> logger = nullptr)
{
    return store.OpenStore({}, nullptr, nullptr, std::move(logger), writable, false, nullptr, nullptr);
}

// Directory iteration has no defined order, so the names are sorted to let two listings be
// compared. Hidden names are included, which is how a temporary file left behind by a creation
// would show up.
std::vector<std::string> FolderEntries(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Reads the name straight from the message store node, so the tests see what the database holds
// and not the name the store object was constructed with.
std::u16string StoreDisplayName(const std::shared_ptr<pstsdk::pst>& pst)
{
    pstsdk::property_bag bag{pstsdk::node(pst->get_db()->open_node(pstsdk::nid_message_store))};
    const auto bytes = bag.read_variable_value(pstsdk::tag_display_name);
    // The property is raw UTF-16 with two bytes per unit, so the 18 bytes of "My Export" become 9
    // characters. Copying with memcpy avoids reading the byte buffer through a wider, possibly
    // misaligned pointer.
    std::u16string text(bytes.size() / 2, u'\0');
    std::memcpy(text.data(), bytes.data(), text.size() * 2);
    return text;
}

// Clears the write fault when the scope ends, including when an ASSERT returns early from the
// test. Otherwise the fault would stay set for later tests in the same process that create files.
struct FaultReset {
    ~FaultReset() { SetPSTTemplateWriteFaultForTesting(nullptr); }
};

// Records what the store asks of its root folder.
class RecordingRoot : public AssetFolderBase {
public:
    // The base gets expired pointers for store and parent, so this root stands alone and must not
    // be used for anything that needs either.
    RecordingRoot() : AssetFolderBase(u"", u"", std::weak_ptr<IAssetStore>(), std::weak_ptr<AssetFolderBase>(), false) {}
    int CreateAssetFolder(const std::u16string& name, int folderType, const std::string& folderId, CancelPtr, LoggerPtr,
                          std::shared_ptr<IAssetFolderMutable>& created) override
    {
        // The call is recorded before the refusal is considered, so refused requests are counted
        // too.
        calls.push_back({name, folderType, folderId});
        if (refuse)
            return 2;
        // A success must hand out a real folder, because the test tells success from failure by
        // whether the out pointer is set. On refusal it is left untouched.
        created = std::make_shared<RecordingRoot>();
        return 0;
    }
    struct Call {
        std::u16string name;
        int kind;
        std::string id;
    };
    std::vector<Call> calls;
    bool refuse = false;
};

}  // namespace

TEST(PSTEmptyTemplate, RegeneratingItGivesTheCommittedBytes)
{
    StoreManifest manifest;
    const Bytes built = BuildEmptyTemplate(&manifest);
    EXPECT_EQ(InflateEmptyPSTTemplate(), built);
    EXPECT_EQ(GetEmptyPSTTemplate().fileSize, built.size());
    // The committed source is exactly what the tool writes.
    const std::string committed = ReadFile(std::filesystem::path(VELMOOR_SOURCE_DIR) / kEmptyTemplateSourcePath);
    // The comparison sits inside EXPECT_TRUE, so a mismatch prints the short hint and not two
    // complete source texts.
    EXPECT_TRUE(committed == RenderEmptyTemplateSource(built)) << "regenerate with pstemptytemplate";
    // Deterministic: a second build is the same.
    EXPECT_EQ(BuildEmptyTemplate(), built);
}

TEST(PSTEmptyTemplate, TheEngineOpensItAsAnEmptyUnicodePermutationFile)
{
    TempDir dir;
    const Bytes bytes = InflateEmptyPSTTemplate();
    // Guards the fixed offsets read below: the highest, 0x201, needs at least 0x202 bytes. It is
    // an ASSERT so that a short template stops the test before any read out of range.
    ASSERT_GT(bytes.size(), 0x202u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "!BDN");
    // Header numbers are little-endian, so the low byte comes first: 23 is stored as 0x17 0x00.
    EXPECT_EQ(bytes[10] | (bytes[11] << 8), 23);  // wVer
    EXPECT_EQ(bytes[12] | (bytes[13] << 8), 19);  // wVerClient
    EXPECT_EQ(bytes[0x201], 1);                   // bCryptMethod: permutation
    const auto path = WriteBytes(dir / "template.pst", bytes);
    auto store = WritableTestStore(path);
    ASSERT_EQ(OpenWritable(*store, false), 0);
    EXPECT_TRUE(store->IsUnicode());
    EXPECT_EQ(store->GetPSTFile()->get_db()->client_version(), 19);
    // The engine's "Store Root" stands for the file's "Top of Personal Folders", whose own name
    // therefore does not appear in the tree. Deleted Items, its only sub-folder, appears directly
    // beneath.
    EXPECT_EQ(TreeText(store->GetRootFolder(0)), "Store Root 0\n  Deleted Items 0\n");
    auto root = store->GetPSTFile()->open_root_folder();
    // Takes the first child without looking at its name, so it relies on the top folder being the
    // first row of the root's hierarchy table. The next test pins that row order.
    auto top = *root->child_folders().begin();
    EXPECT_EQ(top->get_name(), u"Top of Personal Folders");
    EXPECT_EQ(top->get_id(), 0x8022u);
    EXPECT_EQ(store->CloseStore(nullptr, nullptr), 0);
}

TEST(PSTEmptyTemplate, ItHoldsTheFoldersAndTheTableTemplatesNewItemsAreMadeFrom)
{
    TempDir dir;
    const auto path = WriteBytes(dir / "template.pst", InflateEmptyPSTTemplate());
    // Opened with pstsdk directly, because the engine's folder tree hides the search folders and
    // the special nodes checked here.
    pstsdk::pst pst(SystemPath(path));
    const auto& db = pst.get_db();
    // The root's hierarchy: the top of the personal folders first, then the search root and the
    // spam search folder.
    auto root = pst.open_root_folder();
    const auto rootRows = root->get_hierarchy_table();
    ASSERT_EQ(rootRows->size(), 3u);
    EXPECT_EQ(rootRows->get_row_id(0), 0x8022u);
    EXPECT_EQ(rootRows->get_row_id(1), 0x8062u);
    EXPECT_EQ(rootRows->get_row_id(2), 0x2223u);
    auto top = pst.open_folder(0x8022);
    const auto topRows = top->get_hierarchy_table();
    ASSERT_EQ(topRows->size(), 1u);
    EXPECT_EQ(topRows->get_row_id(0), 0x8042u);
    EXPECT_EQ(pst.open_folder(0x8042)->get_name(), u"Deleted Items");
    // The message store names the top, the wastebasket and the search root.
    pstsdk::property_bag store{pstsdk::node(db->open_node(pstsdk::nid_message_store))};
    // A store entry ID is 24 bytes: 4 of flags, 16 of store key and the node id in the last 4,
    // little-endian. Bytes 22 80 00 00 at offset 20 give 0x22 | 0x80 << 8 = 0x8022. Any other
    // length yields 0, which matches none of the expected ids, so a malformed property fails the
    // check without a read past its end.
    const auto entryNid = [&](uint32_t tag) {
        const auto id = store.read_variable_value(tag);
        return id.size() == 24 ? uint32_t(id[20] | id[21] << 8 | id[22] << 16 | id[23] << 24) : 0u;
    };
    EXPECT_EQ(entryNid(0x35E00102), 0x8022u);
    EXPECT_EQ(entryNid(0x35E30102), 0x8042u);
    EXPECT_EQ(entryNid(0x35E70102), 0x8062u);
    // The record key has to be 16 bytes, the width of the store key field inside the entry IDs
    // above.
    EXPECT_EQ(store.read_variable_value(0x0FF90102).size(), 16u);

    struct Case {
        pstsdk::node_id nid;
        // The low 16 bits of a tag are its type, so 0x3001001F is property 0x3001 as a UTF-16
        // string and 0x36020003 is a 32-bit integer. A tag with the right property but another
        // type would not match.
        std::vector<uint32_t> columns;  // at least these
    };
    const Case cases[] = {
        {0x60D, {0x3001001F, 0x3613001F, 0x36020003, 0x36030003, 0x360A000B}},
        {0x60E, {0x001A001F, 0x0037001F, 0x0E070003, 0x0E060040, 0x0E080003, 0x0E300102, 0x0E330014, 0x0E340102,
                 0x0E380003, 0x0E3C0102, 0x0E3D0102, 0x10970003, 0x300B0102}},
        {0x60F, {0x001A001F, 0x0E070003, 0x3001001F}},
        {0x610, {0x001A001F, 0x0037001F, 0x0E070003}},
        {0x671, {0x0E200003, 0x37050003, 0x370B0003, 0x3704001F}},
        {0x692, {0x3001001F, 0x0C150003, 0x3003001F, 0x3002001F, 0x0FFF0102}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nid);
        const auto table = pstsdk::open_table(pstsdk::node(db->open_node(c.nid)));
        // A template table carries column definitions only. A row in it would turn up in the
        // tables made from it.
        EXPECT_EQ(table->size(), 0u);
        for (uint32_t tag : c.columns)
            EXPECT_TRUE(table->has_column(tag)) << std::hex << tag;
        // These two are the row id and row version columns that the PST format puts in every
        // table, so they are checked once for all cases and left out of the lists.
        EXPECT_TRUE(table->has_column(0x67F20003));
        EXPECT_TRUE(table->has_column(0x67F30003));
    }
}

TEST(PSTEmptyTemplate, ItHoldsTheOtherSpecialNodesOfANewPst)
{
    TempDir dir;
    const auto path = WriteBytes(dir / "template.pst", InflateEmptyPSTTemplate());
    pstsdk::pst pst(SystemPath(path));
    const auto& db = pst.get_db();
    // The templates of an empty folder and an empty search folder: no name, no content, no sub-folders.
    for (pstsdk::node_id nid : {pstsdk::node_id(0xA1), pstsdk::node_id(0xC1)}) {
        SCOPED_TRACE(nid);
        pstsdk::property_bag bag{pstsdk::node(db->open_node(nid))};
        EXPECT_FALSE(bag.prop_exists(0x3001001F));
        // The counts and the sub-folder flag must be present with the value zero, while the name
        // must be absent altogether.
        EXPECT_EQ(bag.read_4byte_value(0x36020003), 0u);
        EXPECT_EQ(bag.read_4byte_value(0x36030003), 0u);
        EXPECT_EQ(bag.read_1byte_value(0x360A000B), 0u);
    }
    // The search queues, empty.
    for (pstsdk::node_id nid : {pstsdk::node_id(0x1E1), pstsdk::node_id(0x201), pstsdk::node_id(0x261)}) {
        SCOPED_TRACE(nid);
        // A queue node exists but has no data, so opening it must succeed and give a size of 0.
        // Being a special node outside the folder tree, it has parent 0.
        EXPECT_EQ(db->open_node(nid)->size(), 0u);
        EXPECT_EQ(db->open_node(nid)->get_parent_id(), 0u);
    }
    // The spam search folder below the root, with three empty tables of the template columns.
    EXPECT_EQ(db->open_node(0x2223)->get_parent_id(), 0x122u);
    pstsdk::property_bag spam{pstsdk::node(db->open_node(0x2223))};
    const auto name = spam.read_variable_value(0x3001001F);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(name.data()), name.size() / 2), u"SPAM Search Folder 2");
    EXPECT_EQ(spam.read_4byte_value(0x36020003), 0u);
    EXPECT_EQ(spam.read_4byte_value(0x36030003), 0u);
    EXPECT_EQ(spam.read_1byte_value(0x360A000B), 0u);
    // The low five bits of a node id are its type and the rest is an index. 0x2223, 0x222D, 0x222E
    // and 0x222F share the index 0x111, which is what ties the tables to their folder. Each
    // template has the same type bits as the table it models: 0x222D and 0x60D both end in 0x0D.
    for (const auto& [tableNid, templateNid] : {std::pair<pstsdk::node_id, pstsdk::node_id>{0x222D, 0x60D},
                                               {0x222E, 0x60E},
                                               {0x222F, 0x60F}}) {
        SCOPED_TRACE(tableNid);
        const auto table = pstsdk::open_table(pstsdk::node(db->open_node(tableNid)));
        const auto model = pstsdk::open_table(pstsdk::node(db->open_node(templateNid)));
        EXPECT_EQ(table->size(), 0u);
        // Stricter than the has_column checks of the previous test: an extra column fails here as
        // well as a missing one.
        EXPECT_EQ(table->get_prop_list(), model->get_prop_list());
    }
    // The engine's folders skip the search folder: the top of the personal folders stays the top.
    auto store = WritableTestStore(path);
    ASSERT_EQ(OpenWritable(*store, false), 0);
    EXPECT_EQ(TreeText(store->GetRootFolder(0)), "Store Root 0\n  Deleted Items 0\n");
    EXPECT_EQ(store->CloseStore(nullptr, nullptr), 0);
}

TEST(PSTWritableStore, AWritableOpenOfAMissingPathCreatesANamedEmptyPst)
{
    TempDir dir;
    const auto path = dir / "new.pst";
    auto store = WritableTestStore(path, u"My Export");
    ASSERT_EQ(OpenWritable(*store, true), 0);
    EXPECT_TRUE(store->GetOpenState());
    // The name given to the store object ends up inside the new file's message store, and is
    // already there while the store is still open.
    EXPECT_EQ(StoreDisplayName(store->GetPSTFile()), u"My Export");
    EXPECT_EQ(TreeText(store->GetRootFolder(0)), "Store Root 0\n  Deleted Items 0\n");
    EXPECT_EQ(store->CloseStore(nullptr, nullptr), 0);
    // Only the file itself: no temporary name stays behind.
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"new.pst"});

    // The name is on disk for a reader of its own, and a read-only open of the new file works.
    auto again = WritableTestStore(path, u"Other");
    ASSERT_EQ(OpenWritable(*again, false), 0);
    EXPECT_EQ(StoreDisplayName(again->GetPSTFile()), u"My Export");
    EXPECT_EQ(again->CloseStore(nullptr, nullptr), 0);

    // A read-only open of a missing path creates nothing.
    auto missing = WritableTestStore(dir / "other.pst");
    EXPECT_EQ(OpenWritable(*missing, false), 2);
    EXPECT_FALSE(std::filesystem::exists(dir / "other.pst"));
}

TEST(PSTWritableStore, NothingIsEverCreatedOverAPathThatIsTaken)
{
    TempDir dir;
    // A valid store, used only by the direct creation calls at the end. The table of cases below
    // holds paths that cannot be opened.
    const auto existing = WriteBytes(dir / "mail.pst", BuildStore({}, GenerateFolders(1, 2)));
    const auto junk = dir.WriteFile("junk.pst", std::string(5000, 'j'));
    // A link to itself: its status cannot be determined.
    const auto loop = dir / "loop.pst";
    std::filesystem::create_symlink(loop, loop);
    // A link to a missing file: the status says "not found", but the name is taken.
    const auto dangling = dir / "dangling.pst";
    std::filesystem::create_symlink(dir / "target.pst", dangling);

    struct Case {
        const char* what;
        std::filesystem::path path;
        int openResult;
        bool errorLine;
    };
    const Case cases[] = {
        {"junk", junk, 2, false},  // the "not a valid pst file" line as before, then the one that says why
        {"status undetermined", loop, 2, true},
        {"dangling link", dangling, 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto before = FolderEntries(dir.Path());
        std::error_code statusError;
        // The error_code overload makes the self-link answer false where the other overload would
        // throw. Both links leave this string empty, so the content comparison below applies to
        // the junk file only.
        const std::string bytes = std::filesystem::is_regular_file(c.path, statusError) ? ReadFile(c.path) : "";
        auto logger = std::make_shared<RecordingLogger>();
        auto store = WritableTestStore(c.path);
        EXPECT_EQ(OpenWritable(*store, true, logger), c.openResult);
        EXPECT_EQ(store->GetPSTFile(), nullptr);
        // Comparing whole listings catches a removed entry, a new file and a leftover temporary
        // name alike.
        EXPECT_EQ(FolderEntries(dir.Path()), before);
        if (!bytes.empty()) {
            EXPECT_TRUE(ReadFile(c.path) == bytes);
        }
        // The junk file reaches the PST parser and gives two lines, neither expected to be at
        // error level in the first. The two links fail earlier with a single error line.
        ASSERT_EQ(logger->lines.size(), c.errorLine ? 1u : 2u);
        EXPECT_EQ(logger->lines[0].rfind("[Error] ", 0) == 0, c.errorLine) << logger->lines[0];
        if (!c.errorLine) {
            EXPECT_NE(logger->lines[1].find(" could not be opened: it is not a PST or OST file."), std::string::npos)
                << logger->lines[1];
        }
    }
    // Creating through the dangling link would have made its target, so the target's absence shows
    // that the link was not followed.
    EXPECT_FALSE(std::filesystem::exists(dir / "target.pst"));

    // The creation itself refuses a taken name and leaves it alone.
    const std::string mail = ReadFile(existing);
    // The creation function reports an errno value, where OpenStore answers a plain 2 for its
    // failures.
    EXPECT_EQ(CreatePSTFromTemplate(SystemPath(existing)), EEXIST);
    EXPECT_TRUE(ReadFile(existing) == mail);
    // The link's own name counts as taken even though following it finds nothing, so a test for
    // existence that follows links would not be enough here.
    EXPECT_EQ(CreatePSTFromTemplate(SystemPath(dangling)), EEXIST);
    EXPECT_FALSE(std::filesystem::exists(dir / "target.pst"));
    // A missing folder: nothing anywhere.
    EXPECT_EQ(CreatePSTFromTemplate(SystemPath(dir / "no-such-folder" / "x.pst")), ENOENT);
}

TEST(PSTWritableStore, AFailedWriteDuringCreationLeavesNoFile)
{
    TempDir dir;
    FaultReset reset;
    const uint64_t size = GetEmptyPSTTemplate().fileSize;
    // Covers a failure at the very start, one after some data has been written and one near the
    // end of the file.
    for (const uint64_t failAt : {uint64_t(0), uint64_t(4096), size - 1}) {
        SCOPED_TRACE(failAt);
        // The hook gets the bytes written so far and answers an errno, or 0 to go on. With failAt
        // 4096, a count of 0 passes because 4096 > 4096 is false, and any larger count fails. With
        // size - 1, it fails once at most 4096 bytes remain.
        SetPSTTemplateWriteFaultForTesting([failAt](uint64_t written) { return written + 4096 > failAt ? ENOSPC : 0; });
        EXPECT_EQ(CreatePSTFromTemplate(SystemPath(dir / "new.pst")), ENOSPC);
        EXPECT_TRUE(FolderEntries(dir.Path()).empty());
        auto logger = std::make_shared<RecordingLogger>();
        auto store = WritableTestStore(dir / "new.pst");
        // The same fault through the store: the ENOSPC becomes result 2 plus one error line, and
        // the folder must again be empty.
        EXPECT_EQ(OpenWritable(*store, true, logger), 2);
        EXPECT_TRUE(FolderEntries(dir.Path()).empty());
        ASSERT_EQ(logger->lines.size(), 1u);
        EXPECT_EQ(logger->lines[0].rfind("[Error] ", 0), 0u);
    }
    SetPSTTemplateWriteFaultForTesting(nullptr);
    // Uses the path of the failed attempts, so it also shows that none of them left something that
    // blocks the name.
    EXPECT_EQ(CreatePSTFromTemplate(SystemPath(dir / "new.pst")), 0);
    EXPECT_EQ(std::filesystem::file_size(dir / "new.pst"), size);
}

TEST(PSTWritableStore, ACreatorKilledAtAnyMomentLeavesOnlyWholeFilesUnderFinalNames)
{
    TempDir dir;
    const Bytes whole = InflateEmptyPSTTemplate();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child stays in this loop until it is killed, so it does not run the rest of the test
        // or remove the shared folder. Each round needs a new name because a taken one is refused.
        for (int i = 0;; ++i)
            CreatePSTFromTemplate(SystemPath(dir / ("f" + std::to_string(i) + ".pst")));
    }
    // Killed once a first file stands, while it works on later ones: a fixed wait found none
    // made yet on a loaded machine, where every creation waits for its sync.
    const auto anyFinal = [&dir] {
        for (const auto& name : FolderEntries(dir.Path()))
            if (name.ends_with(".pst"))
                return true;
        return false;
    };
    // Waits at most 2000 times 10 ms, about 20 seconds. The extra 50 ms afterwards gives the child
    // time to get into later files, so the kill can land in the middle of one.
    for (int waited = 0; waited < 2000 && !anyFinal(); ++waited)
        ::usleep(10 * 1000);
    ::usleep(50 * 1000);
    ::kill(child, SIGKILL);
    // Waiting for the child to end before listing means the folder no longer changes while it is
    // read.
    int status = 0;
    ::waitpid(child, &status, 0);
    size_t finals = 0;
    for (const auto& name : FolderEntries(dir.Path())) {
        if (name.ends_with(".pst")) {
            ++finals;
            const std::string bytes = ReadFile(dir / name);
            // The creation function takes no store name, so each finished file must equal the
            // template byte for byte.
            EXPECT_TRUE(bytes == std::string(whole.begin(), whole.end())) << name;
        } else {
            EXPECT_EQ(name[0], '.') << name;  // a hidden temporary name at most
        }
    }
    // Without this, a child that never finished a file would let the loop above pass with nothing
    // checked.
    EXPECT_GT(finals, 0u);
}

TEST(PSTWritableStore, AChangeToAnExistingFileIsCommittedByClose)
{
    TempDir dir;
    const auto path = WriteBytes(dir / "mail.pst", BuildStore({}, GenerateFolders(2, 2)));
    auto store = WritableTestStore(path);
    ASSERT_EQ(OpenWritable(*store, true), 0);
    {
        // The block drops the test's own references to the database before the close. The bag is
        // saved but not committed here, so the new name can reach the disk only through
        // CloseStore.
        auto pst = store->GetPSTFile();
        pstsdk::property_bag bag{pstsdk::node(pst->get_db()->open_node(pstsdk::nid_message_store))};
        bag.write_string_prop(pstsdk::tag_display_name, u"Renamed");
        bag.save();
    }
    EXPECT_EQ(store->CloseStore(nullptr, nullptr), 0);
    // After the close the store no longer hands out a database.
    EXPECT_EQ(store->GetPSTFile(), nullptr);
    auto again = WritableTestStore(path);
    ASSERT_EQ(OpenWritable(*again, false), 0);
    EXPECT_EQ(StoreDisplayName(again->GetPSTFile()), u"Renamed");
    EXPECT_EQ(again->CloseStore(nullptr, nullptr), 0);
}

TEST(PSTWritableStore, ACloseWhoseCommitFailsAnswersTwoWithAnErrorLine)
{
    TempDir dir;
    const auto path = WriteBytes(dir / "mail.pst", BuildStore({}, GenerateFolders(1, 1)));
    const std::string before = ReadFile(path);
    auto logger = std::make_shared<RecordingLogger>();
    auto store = WritableTestStore(path);
    ASSERT_EQ(OpenWritable(*store, true, logger), 0);
    {
        auto pst = store->GetPSTFile();
        pstsdk::property_bag bag{pstsdk::node(pst->get_db()->open_node(pstsdk::nid_message_store))};
        // 3u << 20 is 3 MiB, far more than this small store can take in without growing.
        bag.write_raw_prop(0x3004001F, std::vector<uint8_t>(3u << 20, 'x'));  // needs the file to grow
        bag.save();
    }
    // A full disk: nothing may be written beyond the file's first size (where the new blocks go).
    struct rlimit old {};
    ::getrlimit(RLIMIT_FSIZE, &old);
    // A write past the file size limit raises SIGXFSZ, whose default action ends the process.
    // Ignored, the write fails with EFBIG and the store sees an ordinary error.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = old;
    // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
    // soft one again without privileges.
    limited.rlim_cur = before.size();
    ::setrlimit(RLIMIT_FSIZE, &limited);
    // The limit covers every file the process writes, so the result is kept and the limit and
    // handler are restored before anything is checked or reported.
    const int closed = store->CloseStore(nullptr, nullptr);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(closed, 2);
    // The store counts as closed even though its commit failed.
    EXPECT_FALSE(store->GetOpenState());
    ASSERT_EQ(logger->lines.size(), 1u);
    EXPECT_EQ(logger->lines[0].rfind("[Error] ", 0), 0u) << logger->lines[0];
    // The file still holds its last committed state.
    auto again = WritableTestStore(path);
    ASSERT_EQ(OpenWritable(*again, false), 0);
    // This is the name the builder gave the store, so the file can still be opened and read after
    // the failed commit.
    EXPECT_EQ(StoreDisplayName(again->GetPSTFile()), u"Velmoor Test Store");
    again->CloseStore(nullptr, nullptr);
}

TEST(PSTWritableStore, DefaultFoldersAreCreatedThroughTheRootFolder)
{
    TempDir dir;
    auto store = WritableTestStore(dir / "new.pst");
    ASSERT_EQ(OpenWritable(*store, true), 0);
    auto root = std::make_shared<RecordingRoot>();
    // Replaces the store's root, so the requests are recorded and no folders are made in the file.
    store->SetRootFolder(root);
    struct Case {
        int assetType;
        const char16_t* name;  // nullptr: not asked
        int kind;
    };
    // Six asset types map to a folder name and kind. The last two have no default folder and must
    // answer 2 without asking the root at all.
    const Case cases[] = {{AssetTypeEmail, u"Inbox", 4},         {AssetTypeContact, u"Contacts", 2},
                          {AssetTypeCalendarEvent, u"Calendar", 1}, {AssetTypeTask, u"Task", 6},
                          {AssetTypeNote, u"Note", 5},           {AssetTypeJournal, u"Journal", 3},
                          {AssetTypePSTItem, nullptr, 0},        {AssetTypeUnknown, nullptr, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.assetType);
        root->calls.clear();
        // Declared anew for each case, so a folder from an earlier case cannot pass for this one's
        // result.
        std::shared_ptr<IAssetFolderMutable> out;
        EXPECT_EQ(store->GetDefaultFolderMutable(c.assetType, true, nullptr, nullptr, out), c.name ? 0 : 2);
        EXPECT_EQ(out != nullptr, c.name != nullptr);
        ASSERT_EQ(root->calls.size(), c.name ? 1u : 0u);
        if (c.name) {
            EXPECT_EQ(root->calls[0].name, c.name);
            EXPECT_EQ(root->calls[0].kind, c.kind);
            EXPECT_EQ(root->calls[0].id, "TBD-UID");
        }
    }
    root->refuse = true;
    std::shared_ptr<IAssetFolderMutable> out;
    // A refusal by the root comes back as 2 with no folder, the same answer as for a type without
    // a default folder.
    EXPECT_EQ(store->GetDefaultFolderMutable(AssetTypeEmail, true, nullptr, nullptr, out), 2);
    EXPECT_EQ(out, nullptr);
    store->SetRootFolder(nullptr);
    EXPECT_EQ(store->CloseStore(nullptr, nullptr), 0);
}

TEST(PSTWritableStore, TheSizeLimitTurnsTrueAsTheFileGrows)
{
    TempDir dir;
    const auto path = dir / "grow.pst";
    ASSERT_EQ(CreatePSTFromTemplate(SystemPath(path)), 0);
    const uint64_t size = std::filesystem::file_size(path);
    // Asked of a store that was never opened, so the check works from the file on disk. A limit of
    // 0 is never reached, whatever the size.
    EXPECT_FALSE(WritableTestStore(path, u"", 0)->IsFileSizeLimitReached());
    // A file exactly as large as the limit already counts as having reached it.
    EXPECT_TRUE(WritableTestStore(path, u"", size)->IsFileSizeLimitReached());
    // Leaves 1 MiB of room. The 2 MiB property written below must then push the file past the
    // limit.
    auto store = WritableTestStore(path, u"", size + (1u << 20));
    ASSERT_EQ(OpenWritable(*store, true), 0);
    EXPECT_FALSE(store->IsFileSizeLimitReached());
    {
        auto pst = store->GetPSTFile();
        pstsdk::property_bag bag{pstsdk::node(pst->get_db()->open_node(pstsdk::nid_message_store))};
        bag.write_raw_prop(0x3004001F, std::vector<uint8_t>(2u << 20, 'x'));
        bag.save();
        // Committed explicitly because the limit is checked while the store is still open. A saved
        // bag alone has not yet been written out by a commit.
        pst->get_db()->commit(true);
    }
    EXPECT_TRUE(store->IsFileSizeLimitReached());
    EXPECT_EQ(store->CloseStore(nullptr, nullptr), 0);
}

// The free ranges of a manifest in the form of pffinfo -a's data list.
std::string FreeRangeLines(const StoreManifest& manifest)
{
    std::string out;
    // The manifest holds offset and length, while the tool prints start and exclusive end. A range
    // at 17920 of 512 bytes becomes "00017920 (0x00004600) - 00018432 (0x00004800) size: 512". The
    // leading tab matters, as the caller searches for it.
    for (const auto& [offset, length] : manifest.ndb.freeRanges) {
        char line[128];
        std::snprintf(line, sizeof(line), "\t%08llu (0x%08llx) - %08llu (0x%08llx) size: %llu\n",
                      (unsigned long long)offset, (unsigned long long)offset, (unsigned long long)(offset + length),
                      (unsigned long long)(offset + length), (unsigned long long)length);
        out += line;
    }
    return out;
}

TEST(PSTWritableStorePeers, TheEmptyPstAndANewFileAreReadByThePeers)
{
    if (!HaveTool("/usr/bin/lspst") || !HaveTool("/usr/bin/readpst") || !HaveTool("/usr/bin/pffinfo"))
        GTEST_SKIP() << "the PST peer tools are not installed";
    TempDir dir;
    StoreManifest manifest;
    // Written from the builder and not from the inflated template, because the manifest describes
    // this build. The regeneration test holds the two equal.
    const auto templatePath = WriteBytes(dir / "template.pst", BuildEmptyTemplate(&manifest));
    const std::string pstcat = VELMOOR_PSTCAT;
    const auto made = dir / "made.pst";
    ASSERT_EQ(RunCommand(pstcat + " new " + Quoted(made) + " 'Quarterly Export'").exitCode, 0);
    const std::string madeBytes = ReadFile(made);
    // A second "new" on the same path leaves the file as it is.
    EXPECT_NE(RunCommand(pstcat + " new " + Quoted(made) + " 'Other Name'").exitCode, 0);
    EXPECT_TRUE(ReadFile(made) == madeBytes);

    struct Case {
        std::filesystem::path path;
        const char* storeName;
    };
    for (const Case& c : {Case{templatePath, "Outlook Data File"}, Case{made, "Quarterly Export"}}) {
        SCOPED_TRACE(c.path.filename().string());
        EXPECT_EQ(RunCommand("/usr/bin/lspst " + Quoted(c.path)).exitCode, 0);
        const auto out = dir / (c.path.stem().string() + "-out");
        std::filesystem::create_directory(out);
        EXPECT_EQ(RunCommand("/usr/bin/readpst -q -r -o " + Quoted(out) + " " + Quoted(c.path)).exitCode, 0);
        // readpst names its output folder after the store, so this checks that another reader
        // finds the display name.
        EXPECT_TRUE(std::filesystem::is_directory(out / c.storeName));
        const auto info = RunCommand("/usr/bin/pffinfo " + Quoted(c.path));
        EXPECT_NE(info.output.find("64-bit"), std::string::npos) << info.output;
        // The tool's word for the permutation method, the value 1 at header offset 0x201.
        EXPECT_NE(info.output.find("Encryption type:\tcompressible"), std::string::npos) << info.output;
        EXPECT_EQ(RunCommand(pstcat + " check " + Quoted(c.path)).exitCode, 0);
        // The Python binding is optional: if the import fails, only this part is left out and the
        // test goes on.
        if (RunCommand("/usr/bin/python3 -c 'import pypff'").exitCode == 0) {
            const auto py = RunCommand("/usr/bin/python3 -c \"import sys, pypff; f = pypff.file(); f.open(sys.argv[1]); "
                                       "r = f.get_root_folder(); print(f.get_message_store() is not None, "
                                       "[r.get_sub_folder(i).name for i in range(r.number_of_sub_folders)])\" " +
                                       Quoted(c.path));
            // The order here is by node id, 0x2223, 0x8022, 0x8062, and so differs from the
            // hierarchy table, where the top folder comes first.
            EXPECT_EQ(py.output, "True ['SPAM Search Folder 2', 'Top of Personal Folders', 'Search Root']\n");
        }
    }
    // The allocation map frees exactly what the generator left free.
    const auto free = RunCommand("/usr/bin/pffinfo -a " + Quoted(templatePath)).output;
    const size_t data = free.find("Unallocated data blocks:\n");
    ASSERT_NE(data, std::string::npos) << free;
    // 25 is the length of the heading including its newline, so the comparison starts at the first
    // range line.
    EXPECT_EQ(free.substr(data + 25, FreeRangeLines(manifest).size()), FreeRangeLines(manifest));
    // Each range line starts with a tab, so no tab after the expected lines means the tool lists
    // no further free range.
    EXPECT_EQ(free.find("\t", data + 25 + FreeRangeLines(manifest).size()), std::string::npos) << free;
    const auto debug = RunCommand("/usr/bin/pffexport -m debug -t " + Quoted(dir / "debug") + " " + Quoted(templatePath));
    EXPECT_EQ(debug.exitCode, 0);
}

TEST(PSTWritableStorePeers, PffexportFindsEveryNodeTheGeneratorWrote)
{
    if (!HaveTool("/usr/bin/pffexport"))
        GTEST_SKIP() << "pffexport is not installed";
    TempDir dir;
    StoreManifest manifest;
    const auto path = WriteBytes(dir / "template.pst", BuildEmptyTemplate(&manifest));
    const auto log = dir / "export.log";
    ASSERT_EQ(RunCommand("/usr/bin/pffexport -q -m debug -l " + Quoted(log) + " -t " + Quoted(dir / "debug") + " " +
                         Quoted(path))
                  .exitCode,
              0);
    // Every node with data is exported under its own id, those outside the root's tree too; a node
    // without data (an empty search queue) has no item type for pffexport, which counts it only.
    std::set<uint32_t> withData, empty;
    for (const auto& n : manifest.ndb.nodes)
        (n.data.empty() ? empty : withData).insert(n.nid);
    // The three search queues are the only nodes without data. Pinning them here keeps the count
    // of untyped items below meaningful.
    EXPECT_EQ(empty, (std::set<uint32_t>{0x1E1, 0x201, 0x261}));
    std::set<uint32_t> exported;
    size_t untyped = 0;
    std::istringstream lines(ReadFile(log));
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find("(identifier: ");
        // 13 is the length of the searched text, which leaves the decimal id at the front. stoul
        // stops at the first character that is not a digit, so "(identifier: 32802)" gives 32802,
        // or 0x8022. The set absorbs an id that is logged more than once.
        if (at != std::string::npos)
            exported.insert(uint32_t(std::stoul(line.substr(at + 13))));
        if (line.rfind("Unable to retrieve type of item", 0) == 0)
            ++untyped;
    }
    // Set equality works both ways: a node the tool missed fails, and so does an id the generator
    // did not write.
    EXPECT_EQ(exported, withData);
    EXPECT_EQ(untyped, empty.size());
}
