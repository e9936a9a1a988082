// OLM mail exported into a PST file end to end: the export run takes the archive store's Inbox
// into a new PST file through the PST output provider, with the registered converters. Every
// message arrives whole; one whose attachment the archive lacks is counted failed and leaves
// nothing in the file; lspst and the engine read the closed file. The archive's contacts and
// events go into an Entourage bundle through the general export.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "converters/olm/OLMConvertersRegistration.h"
#include "pst/ltp/Folder.h"
#include "pst/messaging/Message.h"
#include "converters/ConvertersRegistration.h"
#include "tasks/export/ExportRun.h"
#include "tasks/export/OutputMSEStoreProvider.h"
#include "tasks/export/OutputPSTStoreProvider.h"
#include "sources/olm/OLMArchiveStore.h"
#include "sources/olm/OLMAssets.h"
#include "tests/converters/olm/OLMMailTestSupport.h"
#include "tests/pst/PeerTools.h"

using namespace DraveneMIMEEngineCommon;
using namespace VelmoorTest;
using namespace VelmoorTest::olmmail;

namespace olmarchivetopsttest {

// The sender, recipient, two reply addresses, category and sent time are the same in every
// message, so the expected results differ only by subject and attachments. Both arguments are
// pasted into the XML unescaped: the subject must hold no markup characters, and the attachments
// must be finished elements, simply joined when there are several, or an empty string for none.
std::string Item(const std::string& subject, const std::string& attachments)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<emails><email><OPFMessageCopySubject>" + subject +
           "</OPFMessageCopySubject><OPFMessageCopySentTime>2021-03-04T05:06:07</OPFMessageCopySentTime>" +
           List("OPFMessageCopyFromAddresses", {Address("Ann", "ann@example.com")}) +
           List("OPFMessageCopyToAddresses", {Address("Bob", "bob@example.com")}) +
           List("OPFMessageCopyReplyToAddresses", {Address("One", "one@example.com"), Address("Two", "two@example.com")}) +
           "<OPFMessageCopyCategoryList><category OPFCategoryCopyName=\"Red\"/></OPFMessageCopyCategoryList>"
           "<OPFMessageCopyBody>Body of " + subject + "</OPFMessageCopyBody>" +
           List("OPFMessageCopyAttachmentList", {attachments}) + "</email></emails>\n";
}

using OLMTest::FindFolder;

}  // namespace olmarchivetopsttest

using namespace olmarchivetopsttest;

TEST(OLMToPSTExport, ArchiveMailExportsIntoAPSTFile)
{
    if (!OLMTest::HavePython())
        GTEST_SKIP() << "python3 is not installed";
    RegisterOLMConverters();
    TempDir dir;
    // Five messages go into the Inbox, and their attachments refer to entries by archive path.
    // Files for the second and third messages are packed beside them, while gone.txt is named only
    // by the fifth message and has no entry, which makes that one fail. The accented subject is
    // written as UTF-8 bytes to check that it survives the conversions on the way to the PST file.
    const std::filesystem::path archive = OLMTest::BuildArchive(
        dir.Path(), "mail.olm",
        {{kFiles + "report.txt", "report text"},
         {kFiles + "logo.png", "not really a picture"},
         {kFiles + "fwd.eml", "From: Cy <cy@example.com>\nSubject: Inner\n\nInner body\n"},
         {kInbox + "message_00001.xml", Item("Plain", "")},
         {kInbox + "message_00002.xml", Item("With file", Attachment(kFiles + "report.txt", "report.txt", "text/plain", 11))},
         {kInbox + "message_00003.xml",
          Item("With picture and message", Attachment(kFiles + "logo.png", "logo.png", "image/png", 20, "logo1") +
                                               Attachment(kFiles + "fwd.eml", "Inner.eml", "message/rfc822", 50))},
         {kInbox + "message_00004.xml", Item("R\xC3\xA9sum\xC3\xA9", "")},
         {kInbox + "message_00005.xml", Item("Lost file", Attachment(kFiles + "gone.txt", "gone.txt", "text/plain", 4))}});
    ASSERT_FALSE(archive.empty());
    auto source = std::make_shared<OLMArchiveStore>(SystemPath(archive), u"", u"");
    ASSERT_EQ(source->OpenStore({}, nullptr, nullptr, nullptr, false, false, nullptr, nullptr), 0);
    // The folder is looked up from the store's root, and a null result has to stop the test here
    // because the pointer goes straight into the export run.
    auto folder = FindFolder(source->GetRootFolder(0), u"Inbox");
    ASSERT_TRUE(folder);

    // The output gets a folder of its own, apart from the archive, so the search for PST files
    // further down sees only what the export wrote.
    const std::filesystem::path out = dir / "out";
    std::filesystem::create_directories(out);
    auto provider = std::make_shared<OutputPSTStoreProvider>(SystemPath(out), std::vector<int> {}, 0, u"Export",
                                                             u"pst", false, false);
    ExportResult result;
    int64_t counter = 0;
    RunExport({}, result, nullptr, {folder}, nullptr, nullptr, provider, 0, false, counter);
    // A failed message is not counted as processed: the five messages split into 4 and 1.
    EXPECT_EQ(result.processed, 4);
    EXPECT_EQ(result.failed, 1) << "the message whose attachment the archive lacks";
    // The store has to be closed before anything reads the file. Dropping the provider, folder and
    // source afterwards releases the test's own references, so the checks below work from what is
    // on disk.
    EXPECT_EQ(provider->CloseOutputStores(nullptr, nullptr), 0);
    provider.reset();
    folder.reset();
    source.reset();
    // The search is recursive because the test does not assume where below the output folder the
    // provider puts its file or what it is called. Exactly one file is expected, and the assertion
    // also guards the access to the first element.
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(out))
        if (entry.path().extension() == ".pst")
            files.push_back(entry.path());
    ASSERT_EQ(files.size(), 1u);
    const std::filesystem::path targetPath = files[0];

    // This check is optional: without lspst at that path the test goes on, and the engine's own
    // reading below still covers the content.
    if (HaveTool("/usr/bin/lspst"))
        EXPECT_EQ(ListWithLspst(targetPath).messages, 4u);
    pstsdk::pst file(SystemPath(targetPath));
    // A set makes the comparison independent of the order in which folders and messages are
    // visited. Equal rows would merge into one, so the number of messages is checked separately
    // through the processed count and lspst.
    std::set<std::string> found;
    // The messages wherever the provider put their folder.
    const std::function<void(const std::shared_ptr<pstsdk::folder>&, int)> walk =
        [&](const std::shared_ptr<pstsdk::folder>& f, int depth) {
            if (f->get_contents_table()->size() > 0) {
                for (auto it = f->message_begin(); it != f->message_end(); ++it) {
                    const auto m = *it;
                    const auto& bag = m->get_property_bag();
                    found.insert(Utf8(bag.read_string_prop(0x0037001F)) + "|" + std::to_string(m->attachment_count()) +
                                 "|" + Utf8(bag.read_string_prop(0x3FFC001F)) + "|" +
                                 std::to_string(m->recipient_count()));
                }
            }
            // The limit keeps the recursion finite whatever the folder tree looks like. The root
            // is depth 0, so messages are still collected at depth 9, but the children of such a
            // folder are not entered.
            if (depth > 8)
                return;
            const auto range = f->child_folders();
            for (auto it = range.begin(); it != range.end(); ++it)
                walk(*it, depth + 1);
        };
    walk(file.open_root_folder(), 0);
    const std::string replyTo = "one@example.com;two@example.com";
    // The recipient count is 1 because only Bob counts, not the sender or the reply addresses.
    // "Lost file" must be missing here, which shows that the failed message left no partial copy
    // in any visited folder.
    EXPECT_EQ(found, (std::set<std::string> {"Plain|0|" + replyTo + "|1", "R\xC3\xA9sum\xC3\xA9|0|" + replyTo + "|1",
                                             "With file|1|" + replyTo + "|1",
                                             "With picture and message|2|" + replyTo + "|1"}));
}

// The rich contacts and appointments of a generated archive (every mapped field, a photo,
// children, attendees, zones, all-day, reminders, OPF series) exported from the archive store into
// an Entourage bundle through the general export: none fails, and python3-vobject and
// python3-icalendar read every card and event of the bundle.
TEST(OLMToEntourageExport, ArchiveContactsAndEventsExportIntoABundle)
{
    // Python is needed twice here, to generate the archive and to read the finished bundle.
    if (!OLMTest::HavePython())
        GTEST_SKIP() << "python3 is not installed";
    RegisterConverters();
    RegisterOLMConverters();
    TempDir dir;
    const std::filesystem::path archive = dir / "pim.olm";
    ASSERT_TRUE(VelmoorTest::RunCommand({OLMTest::kPython, OLMTest::FixtureScript(), "pim", archive.string()}));
    auto source = std::make_shared<OLMArchiveStore>(SystemPath(archive), u"", u"");
    ASSERT_EQ(source->OpenStore({}, nullptr, nullptr, nullptr, false, false, nullptr, nullptr), 0);
    const auto contacts = FindFolder(source->GetRootFolder(0), u"Contacts");
    const auto calendar = FindFolder(source->GetRootFolder(0), u"Calendar");
    ASSERT_TRUE(contacts && calendar);

    const std::filesystem::path out = dir / "out";
    std::filesystem::create_directories(out);
    // The store name given here decides the bundle's name: the reading script is pointed at
    // OLM_Export.rge in the output folder, so the two must change together.
    auto provider = std::make_shared<OutputMSEStoreProvider>(SystemPath(out), u"OLM_Export", false, false);
    ExportResult result;
    int64_t counter = 0;
    RunExport({}, result, nullptr, {contacts, calendar}, nullptr, nullptr, provider, 0, false, counter);
    // Both folders go through one run and share one result, so 12 is the sum of the 2 contacts and
    // 10 events that the script counts below.
    EXPECT_EQ(result.processed, 12);
    EXPECT_EQ(result.failed, 0);
    EXPECT_EQ(provider->CloseOutputStores(nullptr, nullptr), 0);
    provider.reset();
    source.reset();

    // The script counts cards and events rather than files, since one file may hold several. Names
    // are sorted after collection, contacts before events, so the output does not depend on file
    // names. An exception while parsing, or a missing folder, ends the script before its first
    // print, and the comparison below then fails on an empty list.
    VelmoorTest::ChildProcess python(
        {OLMTest::kPython, "-c",
         "import os, sys, vobject, icalendar\n"
         "root = sys.argv[1]\n"
         "names = []\n"
         "for f in sorted(os.listdir(os.path.join(root, 'Contacts'))):\n"
         "    text = open(os.path.join(root, 'Contacts', f), encoding='utf-8').read()\n"
         "    names += [c.fn.value for c in vobject.readComponents(text)]\n"
         "summaries = []\n"
         "for f in sorted(os.listdir(os.path.join(root, 'Calendar'))):\n"
         "    cal = icalendar.Calendar.from_ical(open(os.path.join(root, 'Calendar', f), 'rb').read())\n"
         "    summaries += [str(e.get('SUMMARY')) for e in cal.walk('VEVENT')]\n"
         "print('vcards', len(names))\n"
         "print('events', len(summaries))\n"
         "for n in sorted(names) + sorted(summaries):\n"
         "    print(n)\n",
         (out / "OLM_Export.rge").string()});
    std::vector<std::string> lines;
    for (std::string line; python.ReadLine(line);)
        lines.push_back(line);
    // Two count lines are followed by twelve names. A repeating event appears once, as a single
    // entry with its rule, not once per occurrence.
    EXPECT_EQ(lines, (std::vector<std::string> {
                         "vcards 2", "events 10", "Ann \"Annie\" Lee", "Person 0", "Daily every 2 days to an end date",
                         "Every other weekend, all day", "Holiday", "Monthly on the 31st, 6 times", "Private", "Review",
                         "Second Tuesday every month, no zone", "Weekly Monday and Friday, 10 times",
                         "Weekly Wednesday without end", "Yearly on 15 March, 5 times"}));
}
