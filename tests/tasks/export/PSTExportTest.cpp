// The export run into real PST files: one file per source store named before the store name's
// first dot, split parts that together hold every item exactly once, and items whose conversion
// fails counted as failed with nothing left in the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "converters/ConvertersRegistration.h"
#include "pst/ltp/Folder.h"
#include "pst/ltp/Table.h"
#include "pst/messaging/Message.h"
#include "tasks/export/OutputPSTStoreProvider.h"
#include "tests/tasks/export/ExportTestSupport.h"

using namespace VelmoorExportTest;

namespace {

// Property tags carry the id in the high half and the MAPI type in the low half. Type 0x001F is a
// Unicode string, so both are written from wide strings and the subject is read back as one.
constexpr uint32_t kPstExportSubject = 0x0037001F;
constexpr uint32_t kPstExportBody = 0x1000001F;

// A PST file of `count` messages in its folder "Mail" (or another), each with a body of `bodyUnits` characters.
void WriteSourcePst(const fs::path& path, int count, size_t bodyUnits, const std::u16string& folderName = u"Mail")
{
    // The ASSERT macros return from this helper only, not from the test that called it. A test
    // goes on after a failed build and then stumbles over the missing or unfinished source file.
    auto store = std::make_shared<PSTAssetStore>(SystemPath(path), u"Source", nullptr, 0, u"");
    // The fifth argument is true here, where the file is made and written to, and false in
    // OpenPst, which opens a file that already exists.
    ASSERT_EQ(store->OpenStore({}, nullptr, nullptr, nullptr, true, false, nullptr, nullptr), 0);
    std::shared_ptr<IAssetFolderMutable> inbox;
    ASSERT_EQ(store->GetRootFolderMutable()->CreateAssetFolder(folderName, FolderTypeMail, "", nullptr, nullptr, inbox), 0);
    auto folder = std::static_pointer_cast<PSTAssetFolder>(inbox)->GetPSTFolder();
    for (int i = 0; i < count; ++i) {
        auto m = folder->create_message(u"IPM.Note");
        // Subjects run from "item 1" to "item N" without repeats. The tests rely on this to tell a
        // lost item from a duplicated one when they count subjects.
        const DVWString subject = u"item " + DraveneStringUtilities::UTF8ToWide(std::to_string(i + 1));
        // The letter follows the index, so i = 0 gives a body of "a", i = 25 one of "z", and i =
        // 26 starts again at "a".
        const DVWString body(bodyUnits, char16_t(u'a' + i % 26));
        const DVWString* text = &subject;
        // write_prop takes the address of a pointer to the string, so one pointer is aimed at the
        // subject and then at the body. Both strings have to outlive their call.
        m->write_prop(kPstExportSubject, &text);
        text = &body;
        m->write_prop(kPstExportBody, &text);
        m->save();
    }
    // The messages went in through the pstsdk folder, past the IAssetFolderMutable around it. The
    // direct handle is let go first, then the wrapper is told that its content changed, and only
    // then is the store closed.
    folder.reset();
    inbox->NotifyContentUpdated(nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(store->CloseStore(nullptr, nullptr), 0);
}

// The name is independent of the file's own: the split test opens source.pst as "Office.Archive"
// and expects output named "Office". A failed open is reported with EXPECT, as gtest's ASSERT
// needs a void function, so the caller still receives a store that is not open.
std::shared_ptr<PSTAssetStore> OpenPst(const fs::path& path, const std::u16string& name)
{
    auto store = std::make_shared<PSTAssetStore>(SystemPath(path), name, nullptr, 0, u"");
    EXPECT_EQ(store->OpenStore({}, nullptr, nullptr, nullptr, false, false, nullptr, nullptr), 0);
    return store;
}

// Subject -> how often it occurs in every message of every folder of the file.
void CountSubjects(const std::shared_ptr<pstsdk::folder>& folder, std::map<std::u16string, int>& subjects, size_t depth)
{
    // Callers start at depth 0, so nine levels are visited, 0 to 8. Messages in deeper folders are
    // left out without a failure, which matters if a test nests folders further.
    if (depth > 8)
        return;
    if (folder->get_contents_table()->size() > 0)
        for (auto it = folder->message_begin(); it != folder->message_end(); ++it)
            ++subjects[(*it)->get_property_bag().read_string_prop(kPstExportSubject)];
    const auto range = folder->child_folders();
    for (auto it = range.begin(); it != range.end(); ++it)
        CountSubjects(*it, subjects, depth + 1);
}

std::vector<fs::path> PstFiles(const fs::path& folder)
{
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.path().extension() == ".pst")
            files.push_back(entry.path());
    // Directory iteration has no defined order; sorting makes the list the same from run to run.
    std::sort(files.begin(), files.end());
    return files;
}

// An e-mail of another source whose conversion into a PST message fails half-way.
class FailingMail : public EmailAssetBase {
public:
    std::vector<EmailAddressEntry> GetAddresses(const std::set<int>&) override { return {}; }
    std::u16string GetSubject() override { return u"fails"; }
    int64_t GetSentDate() override { return 0; }
    int64_t GetReceivedDate() override { return 0; }
    std::vector<std::u16string> GetAttachmentNames() override { return {}; }
    uint64_t GetSize() override { return 1; }
    int ConvertToMBOX(std::ostream&, CancelPtr, LoggerPtr) override { return 2; }
    int ConvertToEML(std::shared_ptr<DVDataWritable>, CancelPtr, LoggerPtr) override { return 2; }
    int ConvertToMAPIMessage(IMessage*, IMAPISession*, CancelPtr, LoggerPtr) override { return 2; }
    // The subject is written before the failure is returned, so the target message is already
    // partly filled. If the export kept such a message, CountSubjects would find "half" in the
    // file.
    int ConvertToPSTMessage(pstsdk::message& target, PSTContextPtr, CancelPtr, LoggerPtr) override
    {
        const DVWString subject = u"half";
        const DVWString* text = &subject;
        target.write_prop(kPstExportSubject, &text);
        return 2;
    }
};

}  // namespace

TEST(PSTExport, PartsHoldEveryItemOnceWhateverTheSplitSize)
{
    VelmoorTest::TempDir dir;
    const int count = 12;
    WriteSourcePst(dir / "source.pst", count, 60000);
    // The size of a PST file with an empty "Mail" folder is the baseline for the split case below,
    // since even a part without items takes up this much.
    const uint64_t empty = [&] {
        WriteSourcePst(dir / "empty.pst", 0, 0);
        return fs::file_size(dir / "empty.pst");
    }();
    struct Case {
        const char* name;
        int64_t splitSize;
        size_t minParts, maxParts;
    };
    const Case cases[] = {
        {"never split", 0, 1, 1},
        // Every item is larger than the room left: each makes a part of its own.
        {"items larger than the split size", 1, count, count},
        {"split between items", int64_t(empty + 600000), 2, count - 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path out = dir / c.name;
        fs::create_directories(out);
        auto source = OpenPst(dir / "source.pst", u"Office.Archive");
        auto folder = source->GetRootFolder(0)->GetSubFolderByName(u"Mail");
        ASSERT_NE(folder, nullptr);
        auto provider = std::make_shared<OutputPSTStoreProvider>(SystemPath(out), std::vector<int>{}, c.splitSize,
                                                                 u"Export", u"pst", false, true);
        ExportResult result;
        int64_t counter = 0;
        auto logger = std::make_shared<DraveneLogger>(SystemPath(out / "Export Log Report.txt"), false, 0);
        RunExport({}, result, nullptr, {folder}, logger, nullptr, provider, 0, true, counter);
        EXPECT_EQ(result.status, ExportCompleted) << VelmoorTest::ReadFile(out / "Export Log Report.txt");
        EXPECT_EQ(result.processed, count);
        EXPECT_EQ(result.failed, 0);
        // The output is closed before the parts are looked at, because the checks below open the
        // written files anew with pstsdk.
        EXPECT_EQ(provider->CloseOutputStores(nullptr, nullptr), 0);
        source->CloseStore(nullptr, nullptr);

        // One file per store, in a folder named before the store name's first dot.
        EXPECT_TRUE(fs::is_regular_file(out / "Office" / "Office.pst"));
        const auto parts = PstFiles(out);
        EXPECT_GE(parts.size(), c.minParts);
        EXPECT_LE(parts.size(), c.maxParts);
        // One map serves all the parts, so an item written to two of them is counted twice.
        std::map<std::u16string, int> subjects;
        for (const auto& part : parts) {
            pstsdk::pst file(SystemPath(part));
            CountSubjects(file.open_root_folder(), subjects, 0);
            // The check with lspst is an extra that is passed over where the tool is not
            // installed. The path is quoted because the case names, which become folder names,
            // contain spaces.
            if (fs::exists("/usr/bin/lspst")) {
                EXPECT_EQ(std::system(("/usr/bin/lspst '" + part.string() + "' >/dev/null 2>&1").c_str()), 0);
            }
        }
        // Two checks work together: 12 different subjects show that no item is missing, and a
        // count of 1 for each shows that none was written twice.
        EXPECT_EQ(subjects.size(), size_t(count));
        for (const auto& [subject, seen] : subjects)
            EXPECT_EQ(seen, 1) << DraveneStringUtilities::WideToUTF8(subject);
    }
}

TEST(PSTExport, ItemsWithoutAPSTFormAreFailedAndLeaveNothing)
{
    VelmoorTest::TempDir dir;
    auto store = SourceStore::Make(u"\\backups\\Home", u"Home");
    auto folder = store->Folder(u"Mail");
    folder->Add(std::make_shared<FailingMail>()).Add(std::make_shared<BareItem>(AssetTypeEmail, u"bare"));
    auto provider = std::make_shared<OutputPSTStoreProvider>(SystemPath(dir.Path()), std::vector<int>{}, 0, u"Export",
                                                             u"pst", false, false);
    ExportResult result;
    int64_t counter = 0;
    RunExport({}, result, nullptr, {folder}, nullptr, nullptr, provider, 0, true, counter);
    // Both items must count as failed, not as skipped, so that the result does not pass over mail
    // that never reached the file.
    EXPECT_EQ(result.processed, 0);
    EXPECT_EQ(result.failed, 2);
    EXPECT_EQ(result.skipped, 0);
    EXPECT_EQ(provider->CloseOutputStores(nullptr, nullptr), 0);
    const auto parts = PstFiles(dir.Path());
    // The PST file exists even though no item could be stored in it.
    ASSERT_EQ(parts.size(), 1u);
    pstsdk::pst file(SystemPath(parts[0]));
    std::map<std::u16string, int> subjects;
    CountSubjects(file.open_root_folder(), subjects, 0);
    EXPECT_TRUE(subjects.empty());
    // The folder was made (the items reached it) and holds nothing.
    std::shared_ptr<pstsdk::folder> top = *file.open_root_folder()->child_folders().begin();
    EXPECT_EQ(top->open_sub_folder(u"Inbox")->open_sub_folder(u"Mail")->get_contents_table()->size(), 0u);
}

// A source folder "\Inbox" has the id the target derives for its own default Inbox, under which
// the export places the source's folders: the folder is still mapped, and its items land in it.
TEST(PSTExport, ASourceInboxLandsBesideTheTargetsOwnInbox)
{
    VelmoorTest::TempDir dir;
    const int count = 4;
    WriteSourcePst(dir / "source.pst", count, 100, u"Inbox");
    for (const bool storeSubFolders : {false, true}) {
        SCOPED_TRACE(storeSubFolders);
        const fs::path out = dir / (storeSubFolders ? "sub" : "flat");
        fs::create_directories(out);
        auto source = OpenPst(dir / "source.pst", u"Office.Archive");
        auto folder = source->GetRootFolder(0)->GetSubFolderByName(u"Inbox");
        ASSERT_NE(folder, nullptr);
        auto provider = std::make_shared<OutputPSTStoreProvider>(SystemPath(out), std::vector<int>{}, 0, u"Export",
                                                                 u"pst", storeSubFolders, true);
        // The counter runs on across both runs while the result is new for each, so each run must
        // report 4 processed items by itself.
        int64_t counter = 0;
        // Twice: the second run finds the folders the first one made.
        for (int run = 0; run < 2; ++run) {
            ExportResult result;
            RunExport({}, result, nullptr, {folder}, nullptr, nullptr, provider, 0, true, counter);
            EXPECT_EQ(result.processed, count);
            EXPECT_EQ(result.failed, 0);
        }
        EXPECT_EQ(provider->CloseOutputStores(nullptr, nullptr), 0);
        source->CloseStore(nullptr, nullptr);

        const auto parts = PstFiles(out);
        ASSERT_EQ(parts.size(), 1u);
        pstsdk::pst file(SystemPath(parts[0]));
        // The first child of the root is taken as the top of the folder tree; the target's own
        // Inbox lies directly beneath it.
        std::shared_ptr<pstsdk::folder> top = *file.open_root_folder()->child_folders().begin();
        auto targetInbox = top->open_sub_folder(u"Inbox");
        EXPECT_EQ(targetInbox->get_contents_table()->size(), 0u);
        // With storeSubFolders the source's folders sit one level deeper, in a folder below the
        // target's Inbox; otherwise they sit directly in that Inbox.
        auto base = storeSubFolders ? *targetInbox->child_folders().begin() : targetInbox;
        auto landed = base->open_sub_folder(u"Inbox");
        std::map<std::u16string, int> subjects;
        CountSubjects(landed, subjects, 0);
        // This counts different subjects, not messages, so it stays at 4 even if the second run
        // stores the same items again.
        EXPECT_EQ(subjects.size(), size_t(count));
        size_t inboxes = 0;
        const auto range = base->child_folders();
        for (auto it = range.begin(); it != range.end(); ++it)
            inboxes += (*it)->get_name() == u"Inbox" ? 1 : 0;
        // A single "Inbox" at this level after two runs shows that the second run reused the
        // folder of the first and did not make another beside it.
        EXPECT_EQ(inboxes, 1u);
    }
}


// Folders without items are kept in the PST file too, at every depth, as the EML and MBOX exports
// keep them; also when the export holds nothing else.
TEST(PSTExport, EmptyFoldersAreKept)
{
    DraveneMIMEEngineCommon::RegisterConverters();
    for (const bool withMail : {true, false}) {
        SCOPED_TRACE(withMail);
        VelmoorTest::TempDir dir;
        auto store = SourceStore::Make(u"\\backups\\Home", u"Home");
        auto inbox = store->Folder(u"Inbox");
        if (withMail)
            inbox->Add(Mail("Hello", "m1@example.org"));
        auto empty = store->Folder(u"Empty");
        auto outer = store->Folder(u"Outer");
        auto inner = outer->Child(u"Inner");
        auto provider = std::make_shared<OutputPSTStoreProvider>(SystemPath(dir.Path()), std::vector<int>{}, 0,
                                                                 u"Export", u"pst", false, false);
        // The folders are passed as a flat list in which Inner stands beside its parent Outer, so
        // the nesting checked below has to come from the folders themselves.
        const auto outcome = RunIntoReport(dir.Path(), provider, {inbox, empty, outer, inner});
        EXPECT_EQ(outcome.result.status, ExportCompleted) << outcome.report;
        const auto parts = PstFiles(dir.Path());
        ASSERT_EQ(parts.size(), 1u) << outcome.report;
        pstsdk::pst file(SystemPath(parts[0]));
        std::shared_ptr<pstsdk::folder> top = *file.open_root_folder()->child_folders().begin();
        const auto base = top->open_sub_folder(u"Inbox");
        EXPECT_EQ(base->open_sub_folder(u"Empty")->get_contents_table()->size(), 0u);
        // Inner is reached through Outer, so the check also fails if the empty folder was kept but
        // moved up a level.
        EXPECT_EQ(base->open_sub_folder(u"Outer")->open_sub_folder(u"Inner")->get_contents_table()->size(), 0u);
        std::map<std::u16string, int> subjects;
        CountSubjects(file.open_root_folder(), subjects, 0);
        EXPECT_EQ(subjects.size(), withMail ? 1u : 0u);
    }
}
