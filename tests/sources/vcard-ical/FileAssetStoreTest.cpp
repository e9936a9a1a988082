// The three stores over directory trees: the folder tree, opening and cancelling, the default
// folder, relocation, and a calendar exported into one file and listed again.
#include <gtest/gtest.h>

#include <sstream>

#include "assets/StorageLocation.h"
#include "assets/cards/ICSEventSplitter.h"
#include "sources/vcard-ical/ICSAssetFolder.h"
#include "sources/vcard-ical/ICSAssetStore.h"
#include "sources/vcard-ical/TextNoteAssetStore.h"
#include "sources/vcard-ical/VCFAssetFolder.h"
#include "sources/vcard-ical/VCFAssetStore.h"
#include "streams/fs/DVPath.h"
#include "tests/sources/vcard-ical/FileStoreTestSupport.h"

using namespace VelmoorFileStoreTest;

namespace {

int Open(const std::shared_ptr<IAssetStoreMutable>& store, bool create = false,
         std::shared_ptr<DraveneCommon::ICancelable> cancel = nullptr,
         std::shared_ptr<DraveneCommon::IProgressPresenter> progress = nullptr)
{
    return store->OpenStore({}, std::move(progress), std::move(cancel), nullptr, create, false, nullptr, nullptr);
}

std::shared_ptr<VCFAssetStore> VCF(const fs::path& path, const fs::path& defaultPath = {}, std::u16string name = u"")
{
    return std::make_shared<VCFAssetStore>(Sys(path), Sys(defaultPath.empty() ? path : defaultPath), name, 0, false,
                                           u"");
}

std::shared_ptr<ICSAssetStore> ICS(const fs::path& path, bool singleFile = false, bool tasks = false)
{
    return std::make_shared<ICSAssetStore>(Sys(path), Sys(path), u"", singleFile, u"", tasks);
}

std::shared_ptr<TextNoteAssetStore> NotesStore(const fs::path& path)
{
    return std::make_shared<TextNoteAssetStore>(Sys(path), Sys(path), u"", false, u"");
}

// "name:count[children]" of a folder tree, children sorted.
std::string Shape(const std::shared_ptr<IAssetFolder>& folder)
{
    std::vector<std::string> children;
    for (const auto& child : folder->GetSubFolders())
        children.push_back(Shape(child));
    std::sort(children.begin(), children.end());
    std::string text = Narrow(folder->GetName()) + ":" + std::to_string(folder->GetAssetCount());
    if (!children.empty()) {
        text += "[";
        for (size_t i = 0; i < children.size(); ++i)
            text += (i ? "," : "") + children[i];
        text += "]";
    }
    return text;
}

// x.vcf at the top; a with two contacts and an empty b; c with only a text file; d empty; a
// linked directory and a link back up the tree, neither entered.
void MakeTree(const fs::path& root)
{
    WriteBytes(root / "x.vcf", kCard);
    WriteBytes(root / "a" / "1.vcf", kCard);
    WriteBytes(root / "a" / "2.vcf", kCard);
    fs::create_directories(root / "a" / "b");
    WriteBytes(root / "c" / "notes.txt", "n");
    fs::create_directories(root / "d");
    WriteBytes(root.parent_path() / "outside" / "o.vcf", kCard);
    fs::create_directory_symlink(root.parent_path() / "outside", root / "linked");
    fs::create_directory_symlink(root, root / "a" / "loop");
}

TEST(FileAssetStores, FolderTree)
{
    VelmoorTest::TempDir dir;
    const fs::path root = dir / "Contacts";
    MakeTree(root);
    auto store = VCF(root);
    auto progress = std::make_shared<RecordingProgress>();
    ASSERT_EQ(Open(store, false, nullptr, progress), 0);
    EXPECT_TRUE(store->GetOpenState());
    EXPECT_EQ(Shape(store->GetRootFolder(0)), "Contacts:1[a:2]");
    EXPECT_EQ(store->GetRootFolder(0)->GetFolderType(), FolderTypeContacts);
    EXPECT_TRUE(progress->status.empty());
    EXPECT_FALSE(progress->details.empty());
    // Opening an open store changes nothing.
    WriteBytes(root / "d" / "new.vcf", kCard);
    EXPECT_EQ(Open(store), 0);
    EXPECT_EQ(Shape(store->GetRootFolder(0)), "Contacts:1[a:2]");

    // The notes store sees c and d only through their note files; a calendar store nothing.
    auto notes = NotesStore(root);
    ASSERT_EQ(Open(notes), 0);
    EXPECT_EQ(Shape(notes->GetRootFolder(0)), "Contacts:0[c:1]");
    auto calendar = ICS(root);
    progress = std::make_shared<RecordingProgress>();
    ASSERT_EQ(Open(calendar, false, nullptr, progress), 0);
    EXPECT_EQ(Shape(calendar->GetRootFolder(0)), "Contacts:0");
    EXPECT_EQ(progress->status, (std::vector<std::u16string> {Sys(root)}));

    // A missing store path: open, with an empty root; with the create flag the directory is made.
    auto missing = VCF(dir / "none");
    EXPECT_EQ(Open(missing), 0);
    EXPECT_EQ(Shape(missing->GetRootFolder(0)), "none:0");
    auto made = ICS(dir / "made" / "deep");
    EXPECT_EQ(Open(made, true), 0);
    EXPECT_TRUE(fs::is_directory(dir / "made" / "deep"));
}

// Directories nested deeper than the scan goes are left out rather than followed without end.
TEST(FileAssetStores, DepthIsCapped)
{
    VelmoorTest::TempDir dir;
    fs::path deep = dir / "tree";
    for (int level = 0; level < FileAssetFolderBase::kMaxFolderDepth + 4; ++level)
        deep /= "d";
    WriteBytes(deep / "too-deep.vcf", kCard);
    WriteBytes(dir / "tree" / "d" / "shallow.vcf", kCard);
    auto store = VCF(dir / "tree");
    ASSERT_EQ(Open(store), 0);
    size_t folders = 0;
    uint64_t items = 0;
    for (const auto& folder : store->GetAllFolders()) {
        ++folders;
        items += folder->GetAssetCount();
    }
    EXPECT_EQ(folders, 2u);
    EXPECT_EQ(items, 1u);
}

TEST(FileAssetStores, IdentityAndKinds)
{
    VelmoorTest::TempDir dir;
    auto vcf = VCF(dir.Path());
    auto named = VCF(dir.Path(), {}, u"Mine");
    auto ics = ICS(dir.Path());
    auto notes = NotesStore(dir.Path());
    EXPECT_EQ(vcf->GetStoreName(), u"VCF Store");
    EXPECT_EQ(named->GetStoreName(), u"Mine");
    EXPECT_EQ(ics->GetStoreName(), u"ICS Store");
    EXPECT_EQ(notes->GetStoreName(), u"Notes Store");
    EXPECT_EQ(vcf->GetStoreType(), 11);
    EXPECT_EQ(ics->GetStoreType(), 12);
    EXPECT_EQ(notes->GetStoreType(), 11);
    for (int type = 0; type < 10; ++type) {
        EXPECT_EQ(vcf->SupportsContentType(type), type == 2) << type;
        EXPECT_EQ(ics->SupportsContentType(type), type == 1) << type;
        EXPECT_EQ(notes->SupportsContentType(type), type == 5) << type;
    }
}

// Cancelled scans: the store stays closed; the vCard store has no root, the iCalendar store
// clears its root, the text-note store keeps its root and what it linked before the cancel.
TEST(FileAssetStores, CancelStates)
{
    VelmoorTest::TempDir dir;
    for (const char* sub : {"n1", "n2"}) {
        WriteBytes(dir / "tree" / sub / "x.vcf", kCard);
        WriteBytes(dir / "tree" / sub / "x.ics", "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n");
        WriteBytes(dir / "tree" / sub / "x.txt", "x");
    }
    auto vcf = VCF(dir / "tree");
    EXPECT_EQ(Open(vcf, false, std::make_shared<CancelAt>(1)), 1);
    EXPECT_FALSE(vcf->GetOpenState());
    EXPECT_FALSE(vcf->GetRootFolderMutable());
    auto ics = ICS(dir / "tree");
    EXPECT_EQ(Open(ics, false, std::make_shared<CancelAt>(3)), 1);
    EXPECT_FALSE(ics->GetOpenState());
    EXPECT_FALSE(ics->GetRootFolderMutable());
    auto notes = NotesStore(dir / "tree");
    // Asked before each entry: the first sub-directory (1), its three files (2 to 4), the second (5).
    EXPECT_EQ(Open(notes, false, std::make_shared<CancelAt>(5)), 1);
    EXPECT_FALSE(notes->GetOpenState());
    ASSERT_TRUE(notes->GetRootFolderMutable());
    EXPECT_EQ(notes->GetRootFolderMutable()->GetSubFolderCount(), 1u);
    // Without a root folder there is no default folder, and nothing is made.
    std::shared_ptr<IAssetFolderMutable> folder;
    EXPECT_EQ(vcf->GetDefaultFolderMutable(3, true, nullptr, nullptr, folder), 2);
    EXPECT_FALSE(folder);
    // A later opening that is not cancelled opens the store.
    EXPECT_EQ(Open(vcf), 0);
    EXPECT_EQ(Shape(vcf->GetRootFolder(0)), "tree:0[n1:1,n2:1]");
}

TEST(FileAssetStores, DefaultFolder)
{
    VelmoorTest::TempDir dir;
    auto store = VCF(dir / "store", dir / "store" / "Default");
    ASSERT_EQ(Open(store, true), 0);
    std::shared_ptr<IAssetFolderMutable> folder;
    // Another kind, or no directory without the create flag: nothing.
    EXPECT_EQ(store->GetDefaultFolderMutable(4, true, nullptr, nullptr, folder), 2);
    EXPECT_FALSE(folder);
    EXPECT_EQ(store->GetDefaultFolderMutable(3, false, nullptr, nullptr, folder), 2);
    EXPECT_FALSE(fs::exists(dir / "store" / "Default"));
    std::shared_ptr<IAssetFolder> found;
    EXPECT_EQ(store->GetDefaultFolderResult(3, nullptr, nullptr, found), 2);
    // With it: made, linked under the root, and the same folder for every later call and kind.
    ASSERT_EQ(store->GetDefaultFolderMutable(3, true, nullptr, nullptr, folder), 0);
    ASSERT_TRUE(folder);
    EXPECT_TRUE(fs::is_directory(dir / "store" / "Default"));
    EXPECT_EQ(folder->GetParentFolder(), store->GetRootFolder(0));
    EXPECT_TRUE(std::dynamic_pointer_cast<VCFAssetFolder>(folder)->IsTopLevel());
    std::shared_ptr<IAssetFolderMutable> again;
    EXPECT_EQ(store->GetDefaultFolderMutable(3, true, nullptr, nullptr, again), 0);
    EXPECT_EQ(again, folder);
    EXPECT_EQ(store->GetDefaultFolderMutable(4, false, nullptr, nullptr, again), 0);
    EXPECT_EQ(again, folder);

    // An existing directory is taken without the create flag.
    fs::create_directories(dir / "s2" / "D");
    auto second = VCF(dir / "s2", dir / "s2" / "D");
    ASSERT_EQ(Open(second), 0);
    EXPECT_EQ(second->GetDefaultFolderResult(3, nullptr, nullptr, found), 0);
    EXPECT_TRUE(found);

    // Calendar stores answer for events, tasks stores for tasks too.
    for (bool tasks : {false, true}) {
        auto ics = std::make_shared<ICSAssetStore>(Sys(dir / "ics"), Sys(dir / "ics"), u"", false, u"", tasks);
        ASSERT_EQ(Open(ics, true), 0);
        EXPECT_EQ(ics->GetDefaultFolderMutable(5, true, nullptr, nullptr, folder), tasks ? 0 : 2);
        EXPECT_EQ(ics->GetDefaultFolderMutable(4, true, nullptr, nullptr, folder), 0);
        EXPECT_EQ(folder->GetFolderType(), tasks ? FolderTypeTasks : FolderTypeCalendar);
    }
    auto notes = NotesStore(dir / "notes");
    ASSERT_EQ(Open(notes, true), 0);
    EXPECT_EQ(notes->GetDefaultFolderMutable(3, true, nullptr, nullptr, folder), 2);
    EXPECT_EQ(notes->GetDefaultFolderMutable(6, true, nullptr, nullptr, folder), 0);
}

std::shared_ptr<StorageLocation> Location(const fs::path& path)
{
    return std::make_shared<StorageLocation>(
        DVFileSystem::DVPath(std::make_shared<DVFileSystem::DVPathTraitsFile>(), Sys(path)), 0, 0, 0, "id", 0);
}

TEST(FileAssetStores, RelocateStore)
{
    VelmoorTest::TempDir dir;
    auto store = VCF(dir / "old");
    EXPECT_EQ(store->RelocateStore({}), 2);
    EXPECT_EQ(store->RelocateStore({Location(dir / "one"), Location(dir / "two")}), 0);
    EXPECT_EQ(store->GetStorePath(), Sys(dir / "one"));
    EXPECT_EQ(store->GetDefaultFolderPath(), Sys(dir / "two"));
    EXPECT_EQ(store->RelocateStore({Location(dir / "three")}), 0);
    EXPECT_EQ(store->GetStorePath(), Sys(dir / "three"));
    EXPECT_EQ(store->GetDefaultFolderPath(), Sys(dir / "three"));
    ASSERT_EQ(Open(store, true), 0);
    EXPECT_EQ(store->RelocateStore({Location(dir / "four")}), 2);
    EXPECT_EQ(store->GetStorePath(), Sys(dir / "three"));
}

const char* const kRecurring =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//x\r\n"
    "BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\nBEGIN:STANDARD\r\nDTSTART:19701025T030000\r\nTZOFFSETFROM:+0200\r\n"
    "TZOFFSETTO:+0100\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n"
    "BEGIN:VEVENT\r\nUID:r@x\r\nDTSTAMP:20240101T000000Z\r\nSUMMARY:Weekly\r\n"
    "DTSTART;TZID=Europe/Berlin:20240101T100000\r\nRRULE:FREQ=WEEKLY\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:one@x\r\nDTSTAMP:20240101T000000Z\r\nSUMMARY:Once\r\nDTSTART:20240105T100000Z\r\n"
    "END:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:r@x\r\nDTSTAMP:20240101T000000Z\r\nRECURRENCE-ID;TZID=Europe/Berlin:20240108T100000\r\n"
    "SUMMARY:Moved\r\nDTSTART;TZID=Europe/Berlin:20240108T120000\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";

size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Listed from one store, exported into another's single file, listed again: every event,
// exception and zone is still there.
TEST(FileAssetStores, SingleFileExportKeepsEventsExceptionsAndZones)
{
    VelmoorTest::TempDir dir;
    WriteBytes(dir / "source" / "cal.ics", kRecurring);
    auto source = ICS(dir / "source");
    ASSERT_EQ(Open(source), 0);
    const Walked listed = Walk(source->GetRootFolder(0));
    ASSERT_EQ(listed.items.size(), 2u);

    auto target = ICS(dir / "export" / "Calendar", true);
    ASSERT_EQ(Open(target, true), 0);
    auto root = target->GetRootFolderMutable();
    ASSERT_TRUE(root);
    for (const auto& item : listed.items) {
        root->AddAsset(item, nullptr, nullptr, nullptr);
        EXPECT_EQ(root->UpdateAsset(item, nullptr, nullptr, nullptr, "").status, 0);
        root->NotifyContentUpdated(item, nullptr, nullptr, nullptr);
    }
    const std::string written = ReadBytes(dir / "export" / "Calendar" / "Calendar.ics");
    EXPECT_EQ(Count(written, "BEGIN:VCALENDAR"), 1u);
    EXPECT_EQ(Count(written, "END:VCALENDAR"), 1u);
    EXPECT_EQ(Count(written, "BEGIN:VEVENT"), 3u);
    EXPECT_EQ(Count(written, "RECURRENCE-ID"), 1u);
    EXPECT_EQ(Count(written, "BEGIN:VTIMEZONE"), 1u);

    auto again = ICS(dir / "export" / "Calendar");
    ASSERT_EQ(Open(again), 0);
    const Walked relisted = Walk(again->GetRootFolder(0));
    ASSERT_EQ(relisted.items.size(), 2u);
    std::string all;
    for (const auto& item : relisted.items) {
        std::ostringstream out;
        EXPECT_EQ(std::dynamic_pointer_cast<ICalendarEventAsset>(item)->ConvertToICS(out, 0, false, nullptr, nullptr),
                  0);
        all += out.str();
    }
    EXPECT_EQ(Count(all, "BEGIN:VEVENT"), 3u);
    EXPECT_EQ(Count(all, "RECURRENCE-ID"), 1u);
    EXPECT_EQ(Count(all, "BEGIN:VTIMEZONE"), 1u);
    EXPECT_EQ(Count(all, "SUMMARY:Moved"), 1u);
}

}  // namespace
