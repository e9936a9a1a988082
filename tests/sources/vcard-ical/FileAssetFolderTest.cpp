// The family behaviour of the three file folders: which directory entries are items, counting,
// the walk (files that vanish, files of several items), the note item, and sub-folders.
#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <set>
#include <sstream>

#include "sources/vcard-ical/ICSAssetFolder.h"
#include "sources/vcard-ical/ICSTaskAsset.h"
#include "sources/vcard-ical/TextNoteAsset.h"
#include "sources/vcard-ical/TextNoteAssetFolder.h"
#include "sources/vcard-ical/VCFAssetFolder.h"
#include "tests/sources/vcard-ical/FileStoreTestSupport.h"
#include "tests/support/CredentialDoubles.h"

using namespace VelmoorFileStoreTest;

namespace {

std::shared_ptr<VCFAssetFolder> VCFFolder(const fs::path& path, bool singleFile = false)
{
    return std::make_shared<VCFAssetFolder>(Sys(path), std::weak_ptr<IAssetStore>(), std::weak_ptr<AssetFolderBase>(),
                                            0, singleFile, true);
}

std::set<std::string> FileNamesOf(const Walked& walked)
{
    std::set<std::string> names;
    for (const auto& meta : walked.metas)
        names.insert(HostOfItemId(meta.itemId).filename().string());
    return names;
}

// Regular files (links followed) with the extension in any case, not hidden; nothing else.
TEST(FileAssetFolder, ItemFileRule)
{
    VelmoorTest::TempDir dir;
    const fs::path other = dir / "elsewhere";
    WriteBytes(other / "target.vcf", kCard);
    fs::create_directories(other / "linked.vcf");
    const fs::path folder = dir / "Contacts";
    struct Entry {
        const char* name;
        bool item;
    } entries[] = {
        {"a.vcf", true},        {"B.VCF", true},       {"c.vcf.bak", false}, {"._d.vcf", false},
        {".e.vcf", false},      {"notes.txt", false},  {"x.vcf", false},     {"link.vcf", true},
        {"dirlink.vcf", false}, {"dangling.vcf", false}, {"vcf", false},     {".vcf", false},
    };
    for (const auto& entry : entries) {
        const std::string name = entry.name;
        if (name == "x.vcf")
            fs::create_directories(folder / name);
        else if (name == "link.vcf")
            fs::create_symlink(other / "target.vcf", folder / name);
        else if (name == "dirlink.vcf")
            fs::create_directory_symlink(other / "linked.vcf", folder / name);
        else if (name == "dangling.vcf")
            fs::create_symlink(dir / "nothing.vcf", folder / name);
        else
            WriteBytes(folder / name, kCard);
    }
    auto vcf = VCFFolder(folder);
    EXPECT_EQ(vcf->GetFolderType(), FolderTypeFolder);
    EXPECT_EQ(vcf->RefreshProperties(), 0);
    std::set<std::string> expected;
    for (const auto& entry : entries)
        if (entry.item)
            expected.insert(entry.name);
    EXPECT_EQ(vcf->GetAssetCount(), expected.size());
    EXPECT_EQ(vcf->GetFolderType(), FolderTypeContacts);
    const Walked walked = Walk(vcf);
    EXPECT_EQ(FileNamesOf(walked), expected);
    for (size_t i = 0; i < walked.items.size(); ++i) {
        ASSERT_TRUE(walked.items[i]);
        EXPECT_EQ(walked.items[i]->GetAssetType(), AssetTypeContact);
        EXPECT_EQ(walked.metas[i].assetType, AssetTypeContact);
        EXPECT_EQ(walked.metas[i].folderId, vcf->GetFolderId());
        EXPECT_EQ(walked.metas[i].secondaryId, "");
        EXPECT_EQ(walked.metas[i].index, -1);
    }

    // The other classes look only at their own extension.
    auto notes = std::make_shared<TextNoteAssetFolder>(Sys(folder), std::weak_ptr<IAssetStore>(),
                                                       std::weak_ptr<AssetFolderBase>(), false, true);
    notes->RefreshProperties();
    EXPECT_EQ(notes->GetAssetCount(), 1u);
    EXPECT_EQ(notes->GetFolderType(), FolderTypeNotes);
    EXPECT_TRUE(vcf->ShouldHandleThisFile(u"\\x\\y.VcF"));
    EXPECT_FALSE(vcf->ShouldHandleThisFile(u"\\x\\y.vc"));
    EXPECT_FALSE(vcf->ShouldHandleThisFile(u"\\x\\y.vcfx"));
}

TEST(FileAssetFolder, MissingDirectoryAndOtherKinds)
{
    VelmoorTest::TempDir dir;
    auto vcf = VCFFolder(dir / "absent");
    EXPECT_EQ(vcf->RefreshProperties(), 0);
    EXPECT_EQ(vcf->GetAssetCount(), 0u);
    EXPECT_EQ(vcf->GetFolderType(), FolderTypeFolder);
    EXPECT_TRUE(Walk(vcf).items.empty());
    EXPECT_EQ(vcf->GetAssetIterator(1, nullptr, nullptr, nullptr), nullptr);
    auto iterator = vcf->GetAssetIterator(0, nullptr, nullptr, nullptr);
    ASSERT_TRUE(iterator);
    EXPECT_EQ(iterator->Initialize(), 0);
    EXPECT_EQ(iterator->Initialize(), 0);
    EXPECT_FALSE(iterator->HasCurrent());
    const auto meta = iterator->GetMetaInfo();
    EXPECT_EQ(meta.itemId, "");
    EXPECT_EQ(meta.assetType, 0);
    EXPECT_EQ(meta.index, -1);
    uint64_t total = 7;
    EXPECT_EQ(iterator->GetTotalCount(&total), 0);
    EXPECT_EQ(total, 0u);
}

// Files that vanish after the listing reached them are stepped over; the walk goes on to the
// files after them. The file the walk stands on gives a result without item when it vanishes.
TEST(FileAssetFolder, VanishedFilesAreSteppedOver)
{
    VelmoorTest::TempDir dir;
    const fs::path folder = dir / "Contacts";
    for (int i = 0; i < 6; ++i)
        WriteBytes(folder / ("c" + std::to_string(i) + ".vcf"), kCard);
    auto vcf = VCFFolder(folder);
    auto iterator = vcf->GetAssetIterator(0, nullptr, nullptr, nullptr);
    ASSERT_EQ(iterator->Initialize(), 0);
    ASSERT_TRUE(iterator->HasCurrent());
    const fs::path first = HostOfItemId(iterator->GetMetaInfo().itemId);
    // Every other file, and the current one, disappear after the listing was opened.
    std::set<std::string> kept;
    int n = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path() == first || n++ % 2 == 0)
            fs::remove(entry.path());
        else
            kept.insert(entry.path().filename().string());
    }
    auto gone = iterator->Dereference();
    EXPECT_EQ(gone->GetStatusCode(), 2);
    EXPECT_FALSE(gone->GetAsset());
    iterator->Increment();
    std::set<std::string> seen;
    for (; iterator->IsValid(); iterator->Increment()) {
        seen.insert(HostOfItemId(iterator->GetMetaInfo().itemId).filename().string());
        EXPECT_EQ(iterator->Dereference()->GetStatusCode(), 0);
    }
    EXPECT_EQ(seen, kept);
}

// A calendar file of three events, two of them one recurring event (master and exception), and
// a zone: two items, each a calendar of its own with the zone it names.
TEST(ICSAssetFolder, EachEventOfAFileIsAnItem)
{
    VelmoorTest::TempDir dir;
    const std::string file =
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//x\r\n"
        "BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\nBEGIN:STANDARD\r\nDTSTART:19701025T030000\r\nTZOFFSETFROM:+0200\r\n"
        "TZOFFSETTO:+0100\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n"
        "BEGIN:VEVENT\r\nUID:r@x\r\nSUMMARY:Weekly\r\nDTSTART;TZID=Europe/Berlin:20240101T100000\r\nRRULE:FREQ=WEEKLY\r\n"
        "END:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:one@x\r\nSUMMARY:Once\r\nDTSTART:20240105T100000Z\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:r@x\r\nRECURRENCE-ID;TZID=Europe/Berlin:20240108T100000\r\nSUMMARY:Moved\r\n"
        "DTSTART;TZID=Europe/Berlin:20240108T120000\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    WriteBytes(dir / "Cal" / "all.ics", file);
    auto folder = std::make_shared<ICSAssetFolder>(Sys(dir / "Cal"), std::weak_ptr<IAssetStore>(),
                                                   std::weak_ptr<AssetFolderBase>(), true, false, false);
    folder->RefreshProperties();
    EXPECT_EQ(folder->GetAssetCount(), 1u);
    const Walked walked = Walk(folder);
    ASSERT_EQ(walked.items.size(), 2u);
    EXPECT_EQ(walked.metas[0].secondaryId, "1");
    EXPECT_EQ(walked.metas[1].secondaryId, "2");
    EXPECT_EQ(walked.metas[0].itemId, walked.metas[1].itemId);
    std::vector<std::string> texts;
    for (const auto& item : walked.items) {
        auto event = std::dynamic_pointer_cast<ICalendarEventAsset>(item);
        ASSERT_TRUE(event);
        std::ostringstream out;
        EXPECT_EQ(event->ConvertToICS(out, 0, false, nullptr, nullptr), 0);
        texts.push_back(out.str());
    }
    EXPECT_EQ(walked.items[0]->GetDisplayName().rfind(u"Calendar Event: Weekly", 0), 0u);
    EXPECT_NE(texts[0].find("BEGIN:VTIMEZONE"), std::string::npos);
    EXPECT_NE(texts[0].find("RECURRENCE-ID"), std::string::npos);
    EXPECT_EQ(texts[0].find("SUMMARY:Once"), std::string::npos);
    EXPECT_EQ(texts[0].find("VCALENDAR"), std::string::npos);
    EXPECT_EQ(texts[0].find("PRODID"), std::string::npos);
    EXPECT_EQ(texts[1], "BEGIN:VEVENT\r\nUID:one@x\r\nSUMMARY:Once\r\nDTSTART:20240105T100000Z\r\nEND:VEVENT\r\n");
}

// Files without events give nothing; UTF-16 and byte-order marks are read as card files are.
TEST(ICSAssetFolder, FilesWithoutEventsAndEncodings)
{
    VelmoorTest::TempDir dir;
    WriteBytes(dir / "Cal" / "empty.ics", "");
    WriteBytes(dir / "Cal" / "todo.ics", "BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\nSUMMARY:t\r\nEND:VTODO\r\nEND:VCALENDAR\r\n");
    std::string utf16 = "\xFF\xFE";
    for (char c : std::string("BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nSUMMARY:Wide\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n")) {
        utf16 += c;
        utf16 += '\0';
    }
    WriteBytes(dir / "Cal" / "wide.ics", utf16);
    auto folder = std::make_shared<ICSAssetFolder>(Sys(dir / "Cal"), std::weak_ptr<IAssetStore>(),
                                                   std::weak_ptr<AssetFolderBase>(), true, false, false);
    const Walked walked = Walk(folder);
    ASSERT_EQ(walked.items.size(), 1u);
    EXPECT_EQ(walked.items[0]->GetDisplayName(), u"Calendar Event: Wide");
    EXPECT_EQ(walked.metas[0].secondaryId, "");
}

// A calendar file that holds tasks only is read, gives no calendar item, and the run's log
// names it.
TEST(ICSAssetFolder, AFileWithoutEventsIsNamedInTheLog)
{
    VelmoorTest::TempDir dir;
    WriteBytes(dir / "Cal" / "todo.ics", "BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\nSUMMARY:t\r\nEND:VTODO\r\nEND:VCALENDAR\r\n");
    WriteBytes(dir / "Cal" / "one.ics", "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nSUMMARY:e\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    auto folder = std::make_shared<ICSAssetFolder>(Sys(dir / "Cal"), std::weak_ptr<IAssetStore>(),
                                                   std::weak_ptr<AssetFolderBase>(), true, false, false);
    auto logger = std::make_shared<VelmoorTest::LineLogger>();
    auto iterator = folder->GetAssetIterator(0, nullptr, nullptr, logger);
    ASSERT_TRUE(iterator);
    ASSERT_EQ(iterator->Initialize(), 0);
    size_t items = 0;
    for (; iterator->IsValid() && items < 10; iterator->Increment(), ++items)
        EXPECT_EQ(iterator->Dereference()->GetStatusCode(), 0);
    EXPECT_EQ(items, 1u);
    EXPECT_TRUE(logger->Has("[Warning] The calendar file holds no event (VEVENT) and gives no item: " +
                            (dir / "Cal" / "todo.ics").string()))
        << logger->All();
}

// A tasks folder gives one task item per file, read-only, converting to nothing.
TEST(ICSAssetFolder, TasksFolderReadsTaskItems)
{
    VelmoorTest::TempDir dir;
    const std::string text = "BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\nSUMMARY:t\r\nEND:VTODO\r\nEND:VCALENDAR\r\n";
    WriteBytes(dir / "Tasks" / "t.ics", text);
    fs::permissions(dir / "Tasks" / "t.ics", fs::perms::owner_read | fs::perms::group_read);
    auto folder = std::make_shared<ICSAssetFolder>(Sys(dir / "Tasks"), std::weak_ptr<IAssetStore>(),
                                                   std::weak_ptr<AssetFolderBase>(), true, false, true);
    EXPECT_EQ(folder->GetFolderType(), FolderTypeTasks);
    const Walked walked = Walk(folder);
    ASSERT_EQ(walked.items.size(), 1u);
    auto task = std::dynamic_pointer_cast<ICSTaskAsset>(walked.items[0]);
    ASSERT_TRUE(task);
    EXPECT_EQ(task->GetAssetType(), AssetTypeTask);
    EXPECT_EQ(walked.metas[0].assetType, AssetTypeTask);
    EXPECT_EQ(task->GetSize(), text.size());
    EXPECT_EQ(task->GetContent(), text);
    EXPECT_EQ(task->GetDisplayName(), u"");
    EXPECT_EQ(task->GetSourcePath(), u"");
    std::ostringstream out;
    EXPECT_EQ(task->ConvertToICS(out, 0, false, nullptr, nullptr), 2);
    EXPECT_EQ(task->ConvertToXML(out, nullptr, nullptr), 2);
    EXPECT_EQ(out.str(), "");
    try {
        task->ConvertToMAPITask(nullptr, nullptr, nullptr, nullptr);
        FAIL();
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "ICSTaskAsset::ConvertToMAPITask : Not implemented.");
    }
    // What cannot be read is no task, not an empty one.
    ICSTaskAsset missing(Sys(dir / "Tasks" / "none.ics"), 1);
    EXPECT_EQ(missing.GetReadResult(), 2);
    EXPECT_EQ(missing.GetSize(), 0u);
    ICSTaskAsset directory(Sys(dir / "Tasks"), 1);
    EXPECT_EQ(directory.GetReadResult(), 2);
}

// Runs `check` where file permissions hold: as root, in a child process that gave up the right
// to override them (capabilities are per process, so this process keeps its own).
bool WherePermissionsHold(const std::function<bool()>& check)
{
    if (::geteuid() != 0)
        return check();
    const pid_t child = ::fork();
    if (child == 0) {
        __user_cap_header_struct header {_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2] {};
        if (::syscall(SYS_capget, &header, data) != 0)
            ::_exit(3);
        for (int bit : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
            data[0].effective &= ~(1u << bit);
        if (::syscall(SYS_capset, &header, data) != 0)
            ::_exit(3);
        ::_exit(check() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Files the process may not read give a result without item and status 2, never an empty item.
TEST(FileAssetFolder, UnreadableFilesGiveStatus2)
{
    VelmoorTest::TempDir dir;
    for (const char* name : {"Cal/x.ics", "Tasks/x.ics", "Contacts/x.vcf", "Notes/x.txt"}) {
        WriteBytes(dir / name, "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
        fs::permissions(dir / name, fs::perms::none);
    }
    const std::vector<std::shared_ptr<IAssetFolder>> folders {
        std::make_shared<ICSAssetFolder>(Sys(dir / "Cal"), std::weak_ptr<IAssetStore>(),
                                         std::weak_ptr<AssetFolderBase>(), true, false, false),
        std::make_shared<ICSAssetFolder>(Sys(dir / "Tasks"), std::weak_ptr<IAssetStore>(),
                                         std::weak_ptr<AssetFolderBase>(), true, false, true),
        VCFFolder(dir / "Contacts"),
        std::make_shared<TextNoteAssetFolder>(Sys(dir / "Notes"), std::weak_ptr<IAssetStore>(),
                                              std::weak_ptr<AssetFolderBase>(), false, true),
    };
    for (const auto& folder : folders) {
        const bool unreadable = WherePermissionsHold([&] {
            const Walked walked = Walk(folder);
            return walked.statuses == std::vector<int> {2} && !walked.items[0];
        });
        EXPECT_TRUE(unreadable) << Narrow(folder->GetPath());
    }
}

// The note over a text file: kind 6, named after the file, its text without byte-order mark.
TEST(TextNoteAsset, ReadsTextFiles)
{
    VelmoorTest::TempDir dir;
    std::string utf16 = "\xFF\xFE";
    for (char c : std::string("Wide \xE4"))
        (utf16 += c) += '\0';
    struct Case {
        const char* name;
        std::string bytes;
        std::string text;
        std::u16string displayName;
    } cases[] = {
        {"Shopping.txt", "\xEF\xBB\xBFmilk\r\neggs", "milk\r\neggs", u"Shopping"},
        {"plain.list.txt", "x", "x", u"plain.list"},
        {"wide.txt", utf16, "Wide \xC3\xA4", u"wide"},
        {"empty.txt", "", "", u"empty"},
    };
    for (const auto& c : cases) {
        WriteBytes(dir / c.name, c.bytes);
        TextNoteAsset note(Sys(dir / c.name));
        EXPECT_EQ(note.GetReadResult(), 0);
        EXPECT_EQ(note.GetAssetType(), AssetTypeNote);
        EXPECT_EQ(note.GetDisplayName(), c.displayName) << c.name;
        EXPECT_EQ(note.GetSourcePath(), c.displayName);
        EXPECT_EQ(note.GetSize(), c.bytes.size());
        std::ostringstream out;
        EXPECT_NE(note.ConvertToPlainText(out, nullptr, nullptr), 0);
        EXPECT_EQ(out.str(), c.text) << c.name;
    }
    TextNoteAsset missing(Sys(dir / "none.txt"));
    EXPECT_EQ(missing.GetReadResult(), 2);
    std::ostringstream out;
    EXPECT_EQ(missing.ConvertToPlainText(out, nullptr, nullptr), 0);
}

// Sub-folders: an existing child is returned as it is; a new one gets a directory and this
// folder's options, and keeps the name it was asked for.
TEST(FileAssetFolder, CreateAssetFolder)
{
    VelmoorTest::TempDir dir;
    auto root = VCFFolder(dir / "Contacts", true);
    fs::create_directories(dir / "Contacts");
    std::shared_ptr<IAssetFolderMutable> created;
    ASSERT_EQ(root->CreateAssetFolder(u"Friends", 2, "", nullptr, nullptr, created), 0);
    ASSERT_TRUE(created);
    EXPECT_TRUE(fs::is_directory(dir / "Contacts" / "Friends"));
    auto child = std::dynamic_pointer_cast<VCFAssetFolder>(created);
    ASSERT_TRUE(child);
    EXPECT_TRUE(child->IsSingleFile());
    EXPECT_FALSE(child->IsTopLevel());
    EXPECT_EQ(child->GetParentFolder(), root);
    std::shared_ptr<IAssetFolderMutable> again;
    ASSERT_EQ(root->CreateAssetFolder(u"Friends", 2, "", nullptr, nullptr, again), 0);
    EXPECT_EQ(again, created);
    EXPECT_EQ(root->GetSubFolderCount(), 1u);
}

}  // namespace
