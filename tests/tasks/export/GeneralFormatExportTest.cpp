// Exports of a seeded tree through the general-format and Entourage providers into real stores,
// read back by Python's own mailbox, email, vobject and icalendar parsers and by formail.
#include <gtest/gtest.h>

#include <libical/ical.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

#include "assets/cards/ICSCalendarEventAsset.h"
#include "converters/calendar/ICSToPSTAppointmentConverter.h"
#include "converters/calendar/PSTAppointmentToICSConverter.h"
#include "pst/ltp/Folder.h"
#include "pst/messaging/Message.h"
#include "pst/ndb/DbContext.h"
#include "pst/store/PSTTemplateFile.h"
#include "tasks/export/OutputGeneralFormatStoreProvider.h"
#include "tasks/export/OutputMSEStoreProvider.h"
#include "tests/tasks/export/ExportTestSupport.h"

using namespace VelmoorExportTest;

namespace {

// Runs the Python reader over a folder and returns what it prints: one line per kind, such as
// "mbox 3 id,id,id" or "vcard Ann,Bob", which the tests search as text. The folder is put between
// single quotes for the shell, so its path must hold no single quote itself.
std::string ReadBack(const fs::path& folder)
{
    return CommandOutput(std::string("/usr/bin/python3 ") + VELMOOR_EXPORT_TEST_DIR + "/read_exports.py '" + folder.string() + "'");
}

// The seeded backup: mail in two folders, contacts, events, tasks, notes and one journal item.
struct SeededTree {
    // The initialisers run in declaration order and each folder is made from the one above it, so
    // store has to stay before inbox, and inbox before archive.
    std::shared_ptr<SourceStore> store = SourceStore::Make(u"\\backups\\Home", u"Home");
    std::shared_ptr<SourceFolder> inbox = store->Folder(u"Inbox");
    std::shared_ptr<SourceFolder> archive = inbox->Child(u"Archive");
    std::shared_ptr<SourceFolder> pim = store->Folder(u"Personal");
    SeededTree()
    {
        inbox->Add(Mail("Hello", "m1@example.org")).Add(Mail("Again", "m2@example.org"));
        archive->Add(Mail("Old", "m3@example.org"));
        // Six items, of which the last, a BareItem of type 7, belongs to no category store. With
        // the three mails the tree holds nine items, and the expected counts below are worked out
        // from that.
        pim->Add(std::make_shared<TestContact>("Ann"))
            .Add(std::make_shared<TestContact>("Bob"))
            .Add(std::make_shared<TestEvent>("Meeting"))
            .Add(std::make_shared<TestTask>("Report"))
            .Add(std::make_shared<TestNote>("Remember the milk"))
            .Add(std::make_shared<BareItem>(7, u"Journal entry"));
    }
    // Archive is listed on its own next to its parent inbox. Tests that pass only inbox count on
    // getting its two mails and not the one in Archive.
    std::vector<std::shared_ptr<IAssetFolder>> Folders() { return {inbox, archive, pim}; }
};

// Runs the same nine items through five format codes. The reader reports per kind over the whole
// output tree, so codes 1, 4 and 6 share one expected line however they lay out their files, while
// 7 and 13 must give single .eml messages with the same three ids.
TEST(GeneralFormatExport, EveryFormatReadsBackIndependently)
{
    struct Case {
        int32_t formatCode;
        const char* mailLine;
    };
    const std::vector<Case> cases {
        {1, "mbox 3 m1@example.org,m2@example.org,m3@example.org"},
        {4, "mbox 3 m1@example.org,m2@example.org,m3@example.org"},
        {6, "mbox 3 m1@example.org,m2@example.org,m3@example.org"},
        {7, "eml 3 m1@example.org,m2@example.org,m3@example.org"},
        {13, "eml 3 m1@example.org,m2@example.org,m3@example.org"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.formatCode);
        // A fresh directory and tree per code: leftovers of an earlier round would be counted by
        // the reader, and an existing Mails folder would make the provider pick another name.
        VelmoorTest::TempDir dir;
        SeededTree tree;
        // The first type list names the types that are written into a single file, the second
        // those that go to the default folder of their store. The last flag adds a subfolder per
        // source store.
        auto provider = std::make_shared<OutputGeneralFormatStoreProvider>(
            SystemPath(dir.Path()), c.formatCode, std::vector<int> {3, 4, 5}, std::vector<int> {3, 4, 5}, false);
        const auto outcome = RunIntoReport(dir.Path(), provider, tree.Folders());
        // Skipped items are not part of processed: 8 and the one journal item make up the 9
        // seeded. That one skip is enough to turn the run's status into ExportPartial.
        EXPECT_EQ(outcome.result.processed, 8);
        EXPECT_EQ(outcome.result.skipped, 1) << "the journal item has no store";
        EXPECT_EQ(outcome.result.status, ExportPartial);

        const std::string found = ReadBack(dir.Path());
        EXPECT_NE(found.find(c.mailLine), std::string::npos) << found;
        EXPECT_NE(found.find("vcard Ann,Bob"), std::string::npos) << found;
        // The event and the task come back on one line because both are read as iCalendar
        // components.
        EXPECT_NE(found.find("ical Meeting,Report"), std::string::npos) << found;
        EXPECT_NE(found.find("note 1"), std::string::npos) << found;
        EXPECT_TRUE(fs::is_directory(dir / "Mails"));
    }
}

// An archived event as converted events are: a VEVENT that names its zone by TZID alone.
class ZonedEvent : public TestEvent {
public:
    // The uid serves as the display name given to the base, as the UID and as the SUMMARY. start
    // is a whole DTSTART property line without its line end, which ConvertToICS adds.
    ZonedEvent(const std::string& uid, const std::string& start) : TestEvent(uid), uid_(uid), start_(start) {}
    int ConvertToICS(std::ostream& out, int, bool, CancelPtr, LoggerPtr) override
    {
        // Writes a bare VEVENT with neither a VCALENDAR around it nor a VTIMEZONE, so what the
        // test later finds of both was put there by the export.
        out << "BEGIN:VEVENT\r\nUID:" << uid_ << "\r\nDTSTAMP:20240101T000000Z\r\n" << start_ << "\r\nSUMMARY:" << uid_
            << "\r\nEND:VEVENT\r\n";
        return 0;
    }

private:
    std::string uid_, start_;
};

// Exported events are read at the instants meant by a reader that knows no zone names of its
// own: each file carries the zones its events name, in both file modes.
TEST(GeneralFormatExport, ExportedEventsCarryTheirZones)
{
    // Prints one line per event: its UID, its start as a Unix time and the number of VTIMEZONE
    // components in the same calendar. multiple=True lets a file hold several calendars, so the
    // zone count shows whether the events really share one.
    const std::string script = "import os, sys, icalendar\n"
                               "for folder, _, files in os.walk(sys.argv[1]):\n"
                               "    for name in files:\n"
                               "        if name.endswith('.ics'):\n"
                               "            data = open(os.path.join(folder, name), 'rb').read()\n"
                               "            for cal in icalendar.Calendar.from_ical(data, multiple=True):\n"
                               "                for ev in cal.walk('VEVENT'):\n"
                               "                    print(ev['UID'], int(ev.decoded('DTSTART').timestamp()),\n"
                               "                          len(cal.walk('VTIMEZONE')))\n";
    for (const bool singleFile : {false, true}) {
        SCOPED_TRACE(singleFile ? "one file" : "file per event");
        VelmoorTest::TempDir dir;
        const auto scriptPath = dir.WriteFile("read.py", script);
        auto store = SourceStore::Make(u"\\backups\\Home", u"Home");
        auto calendar = store->Folder(u"Personal");
        // Two events share Berlin, one in summer and one in winter, so the zone written must carry
        // both its offsets, and in a single file it must be defined once for both.
        calendar->Add(std::make_shared<ZonedEvent>("berlin", "DTSTART;TZID=Europe/Berlin:20240701T120000"))
            .Add(std::make_shared<ZonedEvent>("berlin2", "DTSTART;TZID=Europe/Berlin:20240110T120000"))
            .Add(std::make_shared<ZonedEvent>("york", "DTSTART;TZID=America/New_York:20240115T090000"));
        // The export gets a directory of its own, apart from the reader script that lies in dir.
        const fs::path out = dir / "out";
        fs::create_directories(out);
        // Type 4 in the first list puts the events into one file; with an empty list each event
        // gets its own.
        auto provider = std::make_shared<OutputGeneralFormatStoreProvider>(
            SystemPath(out), 7, singleFile ? std::vector<int> {4} : std::vector<int> {}, std::vector<int> {}, false);
        const auto outcome = RunIntoReport(out, provider, {calendar});
        EXPECT_EQ(outcome.result.processed, 3);
        // Standard error is joined to the output, so a Python traceback shows up in the message of
        // a failed expectation.
        const std::string found =
            CommandOutput("/usr/bin/python3 '" + scriptPath.string() + "' '" + out.string() + "' 2>&1");
        // One file: both zones once; a file per event: its own zone.
        const std::string zones = singleFile ? " 2" : " 1";
        // Noon in Berlin on 1 July is 10:00 UTC (1719828000), on 10 January 11:00 UTC
        // (1704884400); 09:00 in New York on 15 January is 14:00 UTC (1705327200). The zone count
        // and line end are appended to the search text, so a count of 2 cannot pass for 1.
        for (const std::string line : {"berlin 1719828000", "berlin2 1704884400", "york 1705327200"})
            EXPECT_NE(found.find(line + zones + "\n"), std::string::npos) << line << "\n" << found;
    }
}

// Lets a second, independent mbox reader find the message borders. Only the inbox is exported, so
// two messages are expected and the one in Archive must not appear.
TEST(GeneralFormatExport, FormailSplitsTheMbox)
{
    VelmoorTest::TempDir dir;
    SeededTree tree;
    auto provider = std::make_shared<OutputGeneralFormatStoreProvider>(SystemPath(dir.Path()), 6, std::vector<int> {3, 4, 5},
                                                                       std::vector<int> {}, false);
    RunIntoReport(dir.Path(), provider, {tree.inbox}, false);
    int messages = 0;
    std::string files;
    // Only the Mails folder is walked, which keeps the run's report, written to the directory
    // above, away from formail.
    for (const auto& entry : fs::recursive_directory_iterator(dir / "Mails"))
        if (entry.is_regular_file()) {
            // The store writes CR LF lines, formail splits at LF-only empty lines.
            messages += std::stoi(CommandOutput("tr -d '\\r' < '" + entry.path().string() +
                                                "' | formail -s sh -c 'cat > /dev/null; echo x' | wc -l"));
            // cat -A makes line ends visible, and these decide where formail splits; the text is
            // only shown when the count is wrong.
            files += entry.path().string() + ":\n" + CommandOutput("cat -A '" + entry.path().string() + "'");
        }
    EXPECT_EQ(messages, 2) << files;
}

TEST(GeneralFormatExport, CategoryFoldersAreMadeUniqueAndOnlyOnUse)
{
    VelmoorTest::TempDir dir;
    // Both the plain name and its first numbered variant are taken before the run, so the provider
    // has to count on to "Mails (2)" and leave the two existing folders alone.
    fs::create_directories(dir / "Mails");
    fs::create_directories(dir / "Mails (1)");
    SeededTree tree;
    auto provider = std::make_shared<OutputGeneralFormatStoreProvider>(SystemPath(dir.Path()), 7, std::vector<int> {3, 4, 5},
                                                                       std::vector<int> {3, 4, 5}, false);
    RunIntoReport(dir.Path(), provider, {tree.inbox});
    // This has to be an assertion that ends the test, since the next line indexes the first store.
    ASSERT_EQ(provider->GetOutputStores().size(), 1u) << "only mail arrived";
    EXPECT_EQ(provider->GetOutputStores()[0]->GetStoreName(), u"Mails (2)");
    EXPECT_NE(ReadBack(dir / "Mails (2)").find("eml 2 m1@example.org,m2@example.org"), std::string::npos);
    // A category folder appears with the first item of its kind, and the inbox holds only mail.
    EXPECT_FALSE(fs::exists(dir / "Contacts"));
}

// With the second type list, contacts, events and tasks go into their store's default folder
// even when the folder structure is kept; notes follow the structure.
TEST(GeneralFormatExport, SecondTypeListSendsItemsToTheDefaultFolder)
{
    VelmoorTest::TempDir dir;
    SeededTree tree;
    // The provider is called directly here, without an export run, so that the folder chosen for a
    // single item can be looked at.
    auto provider = std::make_shared<OutputGeneralFormatStoreProvider>(SystemPath(dir.Path()), 7, std::vector<int> {3, 4, 5},
                                                                       std::vector<int> {3, 4, 5}, false);
    struct Case {
        std::shared_ptr<IAsset> item;
        bool intoDefault;
    };
    // Contact, event and task are the types in the second list. The note and the mail are not in
    // it and must get a folder that follows the source folder, Personal.
    const std::vector<Case> cases {{std::make_shared<TestContact>("Ann"), true},
                                   {std::make_shared<TestEvent>("Meeting"), true},
                                   {std::make_shared<TestTask>("Report"), true},
                                   {std::make_shared<TestNote>("Milk"), false},
                                   {Mail("Hello", "m1@example.org"), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(DraveneStringUtilities::WideToUTF8(c.item->GetDisplayName()));
        std::shared_ptr<IAssetFolderMutable> folder;
        ASSERT_EQ(provider->MapOutputFolder(tree.pim, c.item, false, nullptr, nullptr, folder), 0);
        ASSERT_TRUE(folder);
        // The folder's own store is asked for its default folder of the same type, and the two
        // pointers are compared. This works because the store hands out the same object for the
        // same folder.
        std::shared_ptr<IAssetFolderMutable> defaultFolder;
        folder->GetStoreMutable()->GetDefaultFolderMutable(c.item->GetAssetType(), true, nullptr, nullptr,
                                                           defaultFolder);
        EXPECT_EQ(folder == defaultFolder, c.intoDefault);
    }
    // A type without a store is no error: the call returns 0 and leaves the folder null, and a
    // caller must check the pointer as well as the result.
    std::shared_ptr<IAssetFolderMutable> none;
    EXPECT_EQ(provider->MapOutputFolder(tree.pim, std::make_shared<BareItem>(7, u"Journal"), false, nullptr, nullptr, none), 0);
    EXPECT_FALSE(none);
    // The mapping above opened stores and no run is there to close them, so the test does it
    // before its directory goes away.
    provider->CloseOutputStores(nullptr, nullptr);
}

// A category store that cannot be opened fails its own items, every time, without touching the
// other categories.
TEST(GeneralFormatExport, FailedCategoryOpenFailsOnlyItsItems)
{
    VelmoorTest::TempDir dir;
    SeededTree tree;
    // A third contact makes the failure repeat, so that one open attempt can be told from one per
    // item.
    tree.pim->Add(std::make_shared<TestContact>("Cid"));
    auto provider = std::make_shared<ProviderWithUnopenableKind>(dir.Path(), 6, AssetTypeContact);
    const auto outcome = RunIntoReport(dir.Path(), provider, {tree.inbox, tree.archive, tree.pim});
    // Of the ten items the three contacts fail, the three mails, event, task and note are
    // processed, and the journal item is in neither count. A single failed category already makes
    // the status ExportFailed, even with six items written.
    EXPECT_EQ(outcome.result.failed, 3) << outcome.report;
    EXPECT_EQ(outcome.result.processed, 6);
    EXPECT_EQ(outcome.result.status, ExportFailed);
    EXPECT_EQ(provider->failing->opens, 1) << "opened once; its failure is answered from then on";
    const std::string found = ReadBack(dir.Path());
    EXPECT_NE(found.find("mbox 3 "), std::string::npos) << found;
    EXPECT_NE(found.find("ical Meeting,Report"), std::string::npos) << found;
    // The line end right after the kind means an empty name list: no contact reached the output.
    EXPECT_NE(found.find("vcard \n"), std::string::npos) << found;
}

// Both stores have a folder called Inbox, so without a level for the store their mails would meet
// in the same place.
TEST(GeneralFormatExport, PerStoreSubFoldersKeepStoresApart)
{
    VelmoorTest::TempDir dir;
    SeededTree home;
    auto work = SourceStore::Make(u"\\backups\\Work", u"Work");
    auto workInbox = work->Folder(u"Inbox");
    workInbox->Add(Mail("Work mail", "w1@example.org"));
    auto provider = std::make_shared<OutputGeneralFormatStoreProvider>(SystemPath(dir.Path()), 7, std::vector<int> {3, 4, 5},
                                                                       std::vector<int> {}, true);
    const auto outcome = RunIntoReport(dir.Path(), provider, {home.inbox, workInbox});
    EXPECT_EQ(outcome.result.processed, 3);
    // The reader is pointed at one store's subfolder at a time. A mail filed under the wrong store
    // would change the counts of 1 and 2, which a reading of the whole tree could not show.
    EXPECT_NE(ReadBack(dir / "Mails" / "Work").find("eml 1 w1@example.org"), std::string::npos);
    EXPECT_NE(ReadBack(dir / "Mails" / "Home").find("eml 2 "), std::string::npos);
}

TEST(EntourageExport, OneArchiveOrOnePerStore)
{
    for (const bool perStore : {false, true}) {
        SCOPED_TRACE(perStore);
        VelmoorTest::TempDir dir;
        SeededTree home;
        auto work = SourceStore::Make(u"\\backups\\Work", u"Work");
        auto workInbox = work->Folder(u"Inbox");
        workInbox->Add(Mail("Work mail", "w1@example.org"));
        auto cards = home.store->Folder(u"Cards");
        // A contact and an event next to the mails show that this provider puts the kinds into one
        // archive rather than into a store per category. With two mails from home and one from
        // work that makes five items.
        cards->Add(std::make_shared<TestContact>("Ann")).Add(std::make_shared<TestEvent>("Meeting"));
        auto provider = std::make_shared<OutputMSEStoreProvider>(SystemPath(dir.Path()), u"My_Export", false, perStore);
        const auto outcome = RunIntoReport(dir.Path(), provider, {home.inbox, cards, workInbox});
        EXPECT_EQ(outcome.result.processed, 5) << outcome.report;
        const auto stores = provider->GetOutputStores();
        // Home and Work are the two source stores, hence two archives in per-store mode and one
        // otherwise.
        ASSERT_EQ(stores.size(), perStore ? 2u : 1u);
        EXPECT_TRUE(fs::is_directory(dir / "My_Export.rge"));
        // Checked in both modes: the numbered second archive must exist with one archive per store
        // and must be absent when there is only one.
        EXPECT_EQ(fs::is_directory(dir / "My_Export (1).rge"), perStore);
    }
}

}  // namespace

namespace {

// Archived items of PST appointments, each the text the backup's converter wrote (a series with
// its override in one item), exported into one calendar file.
TEST(GeneralFormatExport, ArchivedPSTAppointmentsExportAsOneCalendar)
{
    using namespace DraveneMIMEEngineCommon;
    VelmoorTest::TempDir dir;
    const auto pstPath = dir / "calendar.pst";
    ASSERT_EQ(CreatePSTFromTemplate(SystemPath(pstPath)), 0);
    // Declared outside the block below, which closes the PST at its end; only the texts are
    // carried on.
    std::vector<std::string> texts;
    {
        auto file = std::make_shared<pstsdk::pst>(pstsdk::open_db_file(SystemPath(pstPath), false));
        auto top = file->open_root_folder()->open_sub_folder(u"Top of Personal Folders");
        auto folder = top->create_sub_folder(u"Appointments", u"IPF.Appointment");
        // A weekly series with a moved occurrence in New York, and a single event in Berlin.
        const char* const sources[] = {
            "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:s\r\nSUMMARY:Series\r\nDTSTART;TZID=America/New_York:20240108T090000\r\n"
            "DTEND;TZID=America/New_York:20240108T100000\r\nRRULE:FREQ=WEEKLY;COUNT=4\r\nEND:VEVENT\r\n"
            "BEGIN:VEVENT\r\nUID:s\r\nRECURRENCE-ID;TZID=America/New_York:20240115T090000\r\nSUMMARY:Moved\r\n"
            "DTSTART;TZID=America/New_York:20240116T140000\r\nDTEND;TZID=America/New_York:20240116T150000\r\n"
            "END:VEVENT\r\nEND:VCALENDAR\r\n",
            "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:b\r\nSUMMARY:Single\r\nDTSTART;TZID=Europe/Berlin:20240701T120000\r\n"
            "DTEND;TZID=Europe/Berlin:20240701T130000\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"};
        for (const char* source : sources) {
            auto m = folder->create_message(u"IPM.Appointment");
            ICSToPSTAppointmentConverter converter(file);
            std::istringstream in(source);
            ASSERT_EQ(converter.Convert(in, *m), 0);
            // Saving goes from the inside out: each message, then the folder that lists them, then
            // the commit of the database. The reading below relies on all three.
            m->save();
        }
        folder->save();
        file->get_db()->commit(true);
        PSTAppointmentToICSConverter backup(true, 1252);
        // Named properties get their ids per PST file, so the converter has to look them up in
        // this file before the first Convert.
        backup.ResolveNamedProperties(*file);
        for (auto it = folder->message_begin(); it != folder->message_end(); ++it) {
            std::ostringstream out;
            ASSERT_EQ(backup.Convert(out, **it), 0);
            texts.push_back(out.str());
        }
    }
    // Two texts from three source events, because the series and its moved occurrence are stored
    // in one message.
    ASSERT_EQ(texts.size(), 2u);
    auto store = SourceStore::Make(u"\\backups\\Home", u"Home");
    auto calendar = store->Folder(u"Personal");
    for (const std::string& text : texts)
        calendar->Add(std::make_shared<ICSCalendarEventAsset>(std::make_shared<std::vector<uint8_t>>(text.begin(), text.end())));
    const fs::path out = dir / "out";
    fs::create_directories(out);
    // Type 4 in the first list asks for one file for the events.
    auto provider = std::make_shared<OutputGeneralFormatStoreProvider>(SystemPath(out), 7, std::vector<int> {4},
                                                                       std::vector<int> {}, false);
    const auto outcome = RunIntoReport(out, provider, {calendar});
    // Items are counted, not events: two items bring three VEVENTs into the file.
    EXPECT_EQ(outcome.result.processed, 2);
    // Joins the .ics files found. Were there two calendars, libical would return a wrapper
    // component around them, and the counts of direct children below would drop to 0.
    std::string whole;
    for (const auto& entry : fs::recursive_directory_iterator(out))
        if (entry.is_regular_file() && entry.path().extension() == ".ics") {
            std::ifstream in(entry.path(), std::ios::binary);
            whole += std::string(std::istreambuf_iterator<char>(in), {});
        }
    // libical: one calendar, three events (the series, its override, the single one), the zones
    // the events name defined, and the series' occurrences with the moved one in its place.
    icalcomponent* root = icalparser_parse_string(whole.c_str());
    ASSERT_TRUE(root) << whole;
    EXPECT_EQ(icalcomponent_count_components(root, ICAL_VEVENT_COMPONENT), 3) << whole;
    EXPECT_EQ(icalcomponent_count_components(root, ICAL_VTIMEZONE_COMPONENT), 2) << whole;
    std::set<int64_t> starts;
    // The series and its override share a UID, so the master is picked by its summary; the
    // override is called "Moved".
    icalcomponent* master = nullptr;
    for (icalcomponent* c = icalcomponent_get_first_component(root, ICAL_VEVENT_COMPONENT); c;
         c = icalcomponent_get_next_component(root, ICAL_VEVENT_COMPONENT))
        if (std::string(icalcomponent_get_summary(c)) == "Series")
            master = c;
    ASSERT_TRUE(master);
    // Expands the RRULE inside the given window, which covers 2024. The callback is a plain C
    // function pointer, so the lambda can capture nothing and the set travels through the void
    // pointer.
    icalcomponent_foreach_recurrence(
        master, icaltime_from_string("20240101T000000Z"), icaltime_from_string("20250101T000000Z"),
        [](icalcomponent*, struct icaltime_span* span, void* data) { static_cast<std::set<int64_t>*>(data)->insert(span->start); },
        &starts);
    // 8, 15, 22 and 29 Jan 2024 at 09:00 in New York (14:00 UTC); the 15th is overridden.
    EXPECT_EQ(starts, (std::set<int64_t>{1704722400, 1705327200, 1705932000, 1706536800}));
    // Frees the whole tree, master included, so no component may be used after this.
    icalcomponent_free(root);

    const std::string script = dir.WriteFile("read.py",
                                             "import sys, icalendar\n"
                                             "cal = icalendar.Calendar.from_ical(open(sys.argv[1], 'rb').read())\n"
                                             "for ev in cal.walk('VEVENT'):\n"
                                             "    print(ev['SUMMARY'], int(ev.decoded('DTSTART').timestamp()))\n")
                                   .string();
    // The skip stands after the libical checks, so these run even where the Python module is
    // missing.
    if (std::system("/usr/bin/python3 -c 'import icalendar' 2>/dev/null") != 0)
        GTEST_SKIP() << "python3-icalendar is not installed";
    const std::string file = (dir / "whole.ics").string();
    // The stream is a temporary that ends with this statement, so the file is flushed and closed
    // before Python opens it.
    std::ofstream(file, std::ios::binary) << whole;
    const std::string found = CommandOutput("/usr/bin/python3 '" + script + "' '" + file + "' 2>&1");
    // The moved occurrence starts on 16 January at 14:00 in New York, 19:00 UTC, which is
    // 1705431600. The series gives only its first start, as walk lists components and does not
    // expand the rule.
    for (const char* line : {"Series 1704722400", "Moved 1705431600", "Single 1719828000"})
        EXPECT_NE(found.find(line), std::string::npos) << line << "\n" << found;
}

}  // namespace

// Folders whose files would collide in an mbox tree: "Y" (its children in "Y") beside "Y.mbox",
// "X" (its children in "X.sbd") beside "X.sbd", and a folder "Mails" below the Apple Mail default
// folder of that name. Every item is exported, each folder into a file of its own.
TEST(GeneralFormatExport, FoldersWhoseFilesWouldCollideAreAllExported)
{
    for (const int32_t formatCode : {1, 4, 6}) {
        for (const bool storeSubFolders : {false, true}) {
            SCOPED_TRACE(std::to_string(formatCode) + (storeSubFolders ? " in a store folder" : ""));
            VelmoorTest::TempDir dir;
            auto store = SourceStore::Make(u"\\backups\\Home", u"Home");
            std::vector<std::shared_ptr<IAssetFolder>> folders;
            std::vector<std::string> ids;
            int n = 0;
            // Five folders with one child each, and one mail in each of the ten, so items, ids and
            // expected files are all ten in number.
            for (const char16_t* name : {u"Mails", u"Y", u"Y.mbox", u"X", u"X.sbd"}) {
                auto folder = store->Folder(name);
                auto child = folder->Child(u"Child");
                for (const auto& in : {folder, child}) {
                    const std::string id = "m" + std::to_string(++n) + "@example.org";
                    in->Add(Mail("Item " + std::to_string(n), id));
                    ids.push_back(id);
                    folders.push_back(in);
                }
            }
            std::sort(ids.begin(), ids.end());
            std::string idList;
            for (const auto& id : ids)
                idList += (idList.empty() ? "" : ",") + id;
            auto provider = std::make_shared<OutputGeneralFormatStoreProvider>(
                SystemPath(dir.Path()), formatCode, std::vector<int> {3, 4, 5}, std::vector<int> {3, 4, 5},
                storeSubFolders);
            const auto outcome = RunIntoReport(dir.Path(), provider, folders);
            EXPECT_EQ(outcome.result.status, ExportCompleted) << outcome.report;
            EXPECT_EQ(outcome.result.processed, 10);
            EXPECT_EQ(outcome.result.failed, 0);
            const std::string found = ReadBack(dir.Path());
            EXPECT_NE(found.find("mbox 10 " + idList), std::string::npos) << found;
            // The id list alone would also match if two folders had been written into one file.
            // Counting the files that begin with the mbox separator "From " shows that each folder
            // has its own.
            size_t files = 0;
            for (const auto& entry : fs::recursive_directory_iterator(dir.Path())) {
                std::ifstream in(entry.path(), std::ios::binary);
                char head[5] = {};
                // The tests run left to right, so directories are dropped before a read, and a
                // file shorter than five bytes counts as 0. The length is passed to std::string
                // because head has no terminating zero.
                files += entry.is_regular_file() && in.read(head, 5) && std::string(head, 5) == "From " ? 1 : 0;
            }
            EXPECT_EQ(files, 10u) << found;
        }
    }
}

// Folders without items are exported too: a directory of .eml files, an empty mbox file.
TEST(GeneralFormatExport, EmptyFoldersAreKept)
{
    // The expected paths show the two layouts: a folder becomes a directory in format 7 and a file
    // with the suffix .mbox in format 6, where a child lies in a directory named after its parent.
    const struct {
        int32_t formatCode;
        const char* empty;
        const char* nothing;
        bool directories;
    } cases[] = {{7, "Mails/Inbox/Empty", "Mails/Nothing", true}, {6, "Mails/Inbox/Empty.mbox", "Mails/Nothing.mbox", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.formatCode);
        VelmoorTest::TempDir dir;
        auto store = SourceStore::Make(u"\\backups\\Home", u"Home");
        auto inbox = store->Folder(u"Inbox");
        inbox->Add(Mail("Hello", "m1@example.org"));
        auto empty = inbox->Child(u"Empty");
        auto nothing = store->Folder(u"Nothing");
        auto provider = std::make_shared<OutputGeneralFormatStoreProvider>(
            SystemPath(dir.Path()), c.formatCode, std::vector<int> {3, 4, 5}, std::vector<int> {3, 4, 5}, false);
        // The empty folders are passed as chosen folders, one below Inbox and one at the top. They
        // add nothing to processed and do not spoil the completed status.
        const auto outcome = RunIntoReport(dir.Path(), provider, {inbox, empty, nothing});
        EXPECT_EQ(outcome.result.status, ExportCompleted) << outcome.report;
        EXPECT_EQ(outcome.result.processed, 1);
        for (const char* path : {c.empty, c.nothing}) {
            // The kind of entry is checked too, so a directory in place of an empty mbox file
            // would fail.
            EXPECT_TRUE(c.directories ? fs::is_directory(dir / path) : fs::is_regular_file(dir / path)) << path;
        }
    }
}

// A folder that is not chosen but holds a chosen one is only the place of its child: no mailbox
// file of its own, empty or not, in any mbox-shaped layout.
TEST(GeneralFormatExport, AFolderThatOnlyHoldsAChosenChildGetsNoFileOfItsOwn)
{
    for (const int32_t formatCode : {1, 4, 6}) {
        for (const bool storeSubFolders : {false, true}) {
            SCOPED_TRACE(std::to_string(formatCode) + (storeSubFolders ? " in a store folder" : ""));
            VelmoorTest::TempDir dir;
            auto store = SourceStore::Make(u"\\backups\\Home", u"Home");
            auto mailboxes = store->Folder(u"Mailboxes");
            // This mail must not turn up: its folder is on the path to the chosen one but is not
            // handed to the run.
            mailboxes->Add(Mail("Not chosen", "m0@example.org"));
            auto inbox = mailboxes->Child(u"Inbox");
            // Inbox and Deeper hold no items, so together with Mailboxes the path has both filled
            // and empty folders that were not chosen.
            auto deeper = inbox->Child(u"Deeper");
            auto chosen = deeper->Child(u"Chosen");
            chosen->Add(Mail("Hello", "m1@example.org"));
            auto provider = std::make_shared<OutputGeneralFormatStoreProvider>(
                SystemPath(dir.Path()), formatCode, std::vector<int> {3, 4, 5}, std::vector<int> {3, 4, 5},
                storeSubFolders);
            const auto outcome = RunIntoReport(dir.Path(), provider, {chosen});
            EXPECT_EQ(outcome.result.status, ExportCompleted) << outcome.report;
            EXPECT_EQ(outcome.result.processed, 1);
            const std::string found = ReadBack(dir.Path());
            EXPECT_NE(found.find("mbox 1 m1@example.org"), std::string::npos) << found;
            // Collects relative path and size of each file except the run's report. The size tells
            // an empty leftover mailbox from a filled one when the count is wrong.
            std::vector<std::string> files;
            for (const auto& entry : fs::recursive_directory_iterator(dir.Path()))
                if (entry.is_regular_file() && entry.path().filename() != "Export Log Report.txt")
                    files.push_back(fs::relative(entry.path(), dir.Path()).string() + " " +
                                    std::to_string(entry.file_size()));
            ASSERT_EQ(files.size(), 1u) << ::testing::PrintToString(files);
            EXPECT_NE(files.front().find("Chosen"), std::string::npos) << files.front();
            // Directories are looked at here as well, which the file list above leaves out. The
            // search is for a part of the name, so a numbered or suffixed variant is caught too.
            for (const auto& entry : fs::recursive_directory_iterator(dir.Path()))
                EXPECT_EQ(entry.path().filename().string().find("Mailboxes.mbox"), std::string::npos)
                    << entry.path();
        }
    }
}
