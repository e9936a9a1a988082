// What the folders write: the byte layouts of vCard, iCalendar and note files in both modes,
// across export batches, with refused and failing items, and for hostile names.
#include <gtest/gtest.h>

#include <libical/ical.h>

#include <cstdio>
#include <map>
#include <memory>
#include <random>

#include "sources/vcard-ical/CardFolderFiles.h"
#include "sources/vcard-ical/ICSAssetFolder.h"
#include "sources/vcard-ical/TextNoteAssetFolder.h"
#include "sources/vcard-ical/VCFAssetFolder.h"
#include "tests/sources/vcard-ical/FileStoreTestSupport.h"

using namespace VelmoorFileStoreTest;

namespace {

// The exact opening the folders are expected to write. A change to any of these lines in the
// product breaks the byte comparisons below.
const std::string B = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Orvane//Velmoor//EN\r\n";
// The closing line, 15 bytes with its CRLF. Reopening a single-file calendar depends on the file
// ending in precisely these bytes.
const std::string E = "END:VCALENDAR\r\n";
// The UTF-8 byte-order mark: once per note file, and in single-file mode written by AddAsset, not
// by the note itself.
const std::string kBOM = "\xEF\xBB\xBF";
// Precedes each note in single-file mode; files that hold one note each do not get it.
const std::string kHeader = "Note:\r\n==============================================\r\n";
const std::string kTrailer = "\r\n\r\n\r\n\r\n";

// Creates the directory first, then a folder with no store and no parent. The constructor takes
// topLevel before singleFile, the reverse of this helper's order, so swapping the two bools
// compiles without complaint. With tasks set, the folder accepts tasks instead of events.
std::shared_ptr<ICSAssetFolder> Calendar(const fs::path& path, bool singleFile, bool topLevel = true,
                                         bool tasks = false)
{
    fs::create_directories(path);
    return std::make_shared<ICSAssetFolder>(Sys(path), std::weak_ptr<IAssetStore>(), std::weak_ptr<AssetFolderBase>(),
                                            topLevel, singleFile, tasks);
}

// The option is what the folder later hands to ConvertToVCF for each contact.
std::shared_ptr<VCFAssetFolder> Contacts(const fs::path& path, bool singleFile, int option = 0)
{
    fs::create_directories(path);
    return std::make_shared<VCFAssetFolder>(Sys(path), std::weak_ptr<IAssetStore>(), std::weak_ptr<AssetFolderBase>(),
                                            option, singleFile, true);
}

std::shared_ptr<TextNoteAssetFolder> Notes(const fs::path& path, bool singleFile)
{
    fs::create_directories(path);
    return std::make_shared<TextNoteAssetFolder>(Sys(path), std::weak_ptr<IAssetStore>(),
                                                 std::weak_ptr<AssetFolderBase>(), singleFile, true);
}

// Stores one item and reduces the result to its status. The tests expect 0 for written, 1 for a
// refused kind, 3 for a failure and 6 for a stopped conversion. A null log is allowed.
int Put(const std::shared_ptr<IAssetFolderMutable>& folder, const std::shared_ptr<IAsset>& item,
        const std::shared_ptr<RecordingLog>& log = nullptr)
{
    return folder->UpdateAsset(item, nullptr, nullptr, log, "").status;
}

// Runs one export batch in the order the folders need: AddAsset opens the single file, UpdateAsset
// adds each item, NotifyContentUpdated closes it. A failed ASSERT_TRUE leaves this helper but not
// the calling test, which goes on to its own checks.
void Batch(const std::shared_ptr<IAssetFolderMutable>& folder, const std::vector<std::shared_ptr<IAsset>>& items)
{
    ASSERT_TRUE(folder->AddAsset(nullptr, nullptr, nullptr, nullptr));
    for (const auto& item : items)
        EXPECT_EQ(Put(folder, item), 0);
    folder->NotifyContentUpdated(nullptr, nullptr, nullptr, nullptr);
}

TEST(VCFAssetFolder, PerNameAndSingleFileOutput)
{
    VelmoorTest::TempDir dir;
    auto folder = Contacts(dir / "Contacts", false, 1);
    auto first = Contact(u"Ann", "CARD1\r\n");
    EXPECT_EQ(Put(folder, first), 0);
    // The folder was built with option 1, so a lastOption of 0 or -1 would show that the option
    // was lost on the way.
    EXPECT_EQ(std::dynamic_pointer_cast<ScriptedContact>(first)->lastOption, 1);
    EXPECT_EQ(Put(folder, Contact(u"Ann", "CARD2\r\n")), 0);
    EXPECT_EQ(Put(folder, Contact(u"Bob", "CARD3\r\n")), 0);
    // Contacts that share a name share a file: the second card is appended, with no number added
    // to the name. Calendars and notes number their files instead.
    EXPECT_EQ(ReadBytes(dir / "Contacts" / "Ann.vcf"), "CARD1\r\nCARD2\r\n");
    EXPECT_EQ(ReadBytes(dir / "Contacts" / "Bob.vcf"), "CARD3\r\n");
    // Counts items, not files: three contacts were stored in two files.
    EXPECT_EQ(folder->GetAssetCount(), 3u);
    EXPECT_EQ(folder->GetFolderType(), FolderTypeContacts);

    auto single = Contacts(dir / "All", true);
    Batch(single, {Contact(u"Ann", "A\r\n"), Contact(u"Bob", "B\r\n")});
    Batch(single, {Contact(u"Cy", "C\r\n")});
    // The single file takes its name from the folder, and the second batch extends it instead of
    // starting another.
    EXPECT_EQ(TreeOf(dir / "All"), (std::vector<std::string> {"All.vcf"}));
    EXPECT_EQ(ReadBytes(dir / "All" / "All.vcf"), "A\r\nB\r\nC\r\n");
}

// Refused kinds, failed and stopped conversions, across the three folders: the status, the log
// line, and nothing of a failed item in any file.
TEST(FileFolders, RefusedAndFailedItemsLeaveNoTrace)
{
    VelmoorTest::TempDir dir;
    auto contacts = Contacts(dir / "C", false);
    auto calendar = Calendar(dir / "Cal", false);
    auto tasks = Calendar(dir / "T", false, true, true);
    auto notes = Notes(dir / "N", false);
    // These two single-file folders get their items without a preceding AddAsset, so when the
    // first item fails not even the shared file may appear.
    auto singleNotes = Notes(dir / "SN", true);
    auto singleCalendar = Calendar(dir / "SC", true);
    struct Case {
        const char* what;
        std::shared_ptr<IAssetFolderMutable> folder;
        std::shared_ptr<IAsset> item;
        int status;
        // An empty text means that no log line is expected. The refused kinds with status 1 are
        // logged; an event offered to a task folder, or a task to an event folder, ends as status
        // 3 without a line.
        std::u16string logged;
    } cases[] = {
        {"event to contacts", contacts, Event(u"Lunch", "X"), 1,
         u"[Error] Can not copy following item as it is not a contact:\nCalendar Event: Lunch"},
        {"failed contact", contacts, Contact(u"Ann", "PARTIAL", 2), 3, u""},
        {"stopped contact", contacts, Contact(u"Ann", "PARTIAL", 4), 6, u""},
        {"contact to calendar", calendar, Contact(u"Ann", "X"), 1,
         u"[Error] Can not copy following item as it is not a calendar event type:\nContact: Ann"},
        {"task to calendar", calendar, Task(u"Do", "X"), 3, u""},
        {"event to tasks", tasks, Event(u"Lunch", "X"), 3, u""},
        {"no item", calendar, nullptr, 3, u""},
        {"failed event", calendar, Event(u"Meeting", "PARTIAL", 2), 3, u""},
        {"stopped event", calendar, Event(u"Meeting", "PARTIAL", 4), 6, u""},
        {"failed single event", singleCalendar, Event(u"Meeting", "PARTIAL", 2), 3, u""},
        {"contact to notes", notes, Contact(u"Ann", "X"), 1,
         u"[Error] Can not copy following item as it is not a text-note:\nContact: Ann"},
        {"failed note", notes, Note(u"Shop", "PARTIAL", 0), 3, u""},
        {"failed single note", singleNotes, Note(u"Shop", "PARTIAL", 0), 3, u""},
    };
    // Each case gets its own log, so a line from one case cannot satisfy or spoil the next.
    for (const auto& c : cases) {
        auto log = std::make_shared<RecordingLog>();
        EXPECT_EQ(Put(c.folder, c.item, log), c.status) << c.what;
        EXPECT_EQ(log->lines, c.logged.empty() ? std::vector<std::u16string> {} : std::vector<std::u16string> {c.logged})
            << c.what;
        // Several cases share a folder, so a failed item that was counted would also show up in
        // the cases after it.
        EXPECT_EQ(c.folder->GetAssetCount(), 0u) << c.what;
    }
    // TreeOf marks directories with a trailing "/", so any name without one is a file that a
    // refused or failed item left behind.
    for (const auto& file : TreeOf(dir.Path()))
        EXPECT_EQ(file.back(), '/') << file << " holds part of a failed item";
    // Without a log sink a refused item is still refused.
    EXPECT_EQ(Put(contacts, Event(u"Lunch", "X")), 1);
    EXPECT_EQ(calendar->GetFolderType(), FolderTypeCalendar);
    EXPECT_EQ(tasks->GetFolderType(), FolderTypeTasks);
}

TEST(ICSAssetFolder, PerItemFiles)
{
    VelmoorTest::TempDir dir;
    auto folder = Calendar(dir / "Cal", false);
    // A failed first event takes no number: the next one is again _1.
    EXPECT_EQ(Put(folder, Event(u"Meeting", "BAD", 2)), 3);
    EXPECT_EQ(Put(folder, Event(u"Meeting", "EV1\r\n")), 0);
    EXPECT_EQ(Put(folder, Event(u"Meeting", "EV2\r\n")), 0);
    // The number follows the stored items, starts at 1 and is used even when the name would be
    // free without it.
    EXPECT_EQ(TreeOf(dir / "Cal"), (std::vector<std::string> {"Meeting_1.ics", "Meeting_2.ics"}));
    EXPECT_EQ(ReadBytes(dir / "Cal" / "Meeting_1.ics"), B + "EV1\r\n" + E);
    EXPECT_EQ(ReadBytes(dir / "Cal" / "Meeting_2.ics"), B + "EV2\r\n" + E);
    EXPECT_EQ(folder->GetAssetCount(), 2u);

    // A name that meets an existing file: the calendar goes after its content.
    auto again = Calendar(dir / "Cal", false);
    // This new folder object has not counted the files on disk, so its numbering starts again at 1
    // and meets Meeting_1.ics. The file then holds two complete calendars one after the other, not
    // one merged calendar.
    EXPECT_EQ(Put(again, Event(u"Meeting", "EV3\r\n")), 0);
    EXPECT_EQ(ReadBytes(dir / "Cal" / "Meeting_1.ics"), B + "EV1\r\n" + E + B + "EV3\r\n" + E);

    auto tasks = Calendar(dir / "Tasks", false, true, true);
    EXPECT_EQ(Put(tasks, Task(u"Do", "TODO\r\n")), 0);
    EXPECT_EQ(ReadBytes(dir / "Tasks" / "Do_1.ics"), B + "TODO\r\n" + E);
}

// One calendar per folder across batches: opened by the first AddAsset, reopened by cutting the
// closing line only when the file ends in exactly that line, in any folder.
TEST(ICSAssetFolder, SingleFileAcrossBatches)
{
    VelmoorTest::TempDir dir;
    auto root = Calendar(dir / "Calendar", true, true);
    Batch(root, {Event(u"a", "A\r\n"), Event(u"b", "B\r\n")});
    Batch(root, {Event(u"c", "C\r\n")});
    // The second batch finds the file closed, cuts the 15 closing bytes, adds C and closes it
    // again, which leaves one opening and one closing line around all three events.
    EXPECT_EQ(ReadBytes(dir / "Calendar" / "Calendar.ics"), B + "A\r\nB\r\nC\r\n" + E);
    EXPECT_EQ(root->GetAssetCount(), 3u);

    // Pairs of file content before and after a batch that adds NEW. A calendar without the final
    // CRLF does not count as closed, so nothing is cut and NEW lands directly behind it. A file
    // holding only the closing line is cut to nothing yet gets no new opening, while a file that
    // was empty from the start does.
    struct Case {
        const char* what;
        std::string before;
        std::string after;
    } cases[] = {
        {"closed calendar", B + "OLD\r\n" + E, B + "OLD\r\nNEW\r\n" + E},
        {"open calendar", B + "OLD\r\n", B + "OLD\r\nNEW\r\n" + E},
        {"other ending", B + "OLD\r\nEND:VCALENDAR", B + "OLD\r\nEND:VCALENDARNEW\r\n" + E},
        {"shorter than the line", "CALENDAR\r\n", "CALENDAR\r\nNEW\r\n" + E},
        {"only the line", E, "NEW\r\n" + E},
        {"empty", "", B + "NEW\r\n" + E},
    };
    // Numbers the directories across both loops: six cases with two topLevel values give F0 to
    // F11, so no run sees another's file.
    int n = 0;
    for (const auto& c : cases) {
        for (bool topLevel : {true, false}) {
            const fs::path path = dir / ("F" + std::to_string(n++));
            // The folder looks for a file named after itself, so the prepared content must sit in
            // F0/F0.ics, F1/F1.ics and so on to be picked up.
            WriteBytes(path / (path.filename().string() + ".ics"), c.before);
            auto folder = Calendar(path, true, topLevel);
            Batch(folder, {Event(u"n", "NEW\r\n")});
            EXPECT_EQ(ReadBytes(path / (path.filename().string() + ".ics")), c.after) << c.what;
        }
    }

    // Closing without opening, on a new folder: only the closing line.
    auto lone = Calendar(dir / "Lone", true);
    // Closing adds its line even though no AddAsset wrote the opening; callers must keep the two
    // paired to get a complete calendar.
    lone->NotifyContentUpdated(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(ReadBytes(dir / "Lone" / "Lone.ics"), E);
}

namespace {

// Takes the whole DTSTART line without its CRLF. DTSTAMP is in UTC, so DTSTART is the only
// property that can name a zone. The uid is the key by which both readers report the event.
std::string ZoneEvent(const std::string& uid, const std::string& start)
{
    return "BEGIN:VEVENT\r\nUID:" + uid + "\r\nDTSTAMP:20240101T000000Z\r\n" + start + "\r\nEND:VEVENT\r\n";
}

size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    // Searching resumes one character after each hit, so overlapping matches count separately:
    // "aa" occurs twice in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// UID to DTSTART instant of a file's calendar, as libical reads it with the file's own zones
// only; "error" when the calendar has errors or a zone comes from elsewhere.
std::map<std::string, int64_t> LibicalEventStarts(const std::string& text)
{
    std::map<std::string, int64_t> starts;
    icalcomponent* calendar = icalparser_parse_string(text.c_str());
    // The null check comes first because the calls below need a component. The "error" key is
    // absent from every expected map, so a comparison fails on it.
    if (calendar == nullptr)
        return {{"error", 1}};
    if (icalcomponent_count_errors(calendar) != 0)
        starts["error"] = 1;
    for (icalcomponent* event = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT); event;
         event = icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT)) {
        const icaltimetype start = icalcomponent_get_dtstart(event);
        // Looks up the event's TZID among the zones this calendar defines and compares pointers. A
        // zone that libical resolved from its own built-in data is a different object and counts
        // as an error, which proves that the file carries its own VTIMEZONE. UTC needs no
        // definition and is skipped.
        if (start.zone != nullptr && !icaltime_is_utc(start) &&
            icalcomponent_get_timezone(calendar, icaltimezone_get_tzid(const_cast<icaltimezone*>(start.zone))) !=
                start.zone)
            starts["error"] = 1;
        // Converts local time to a UTC instant with the zone's own rules, so a VTIMEZONE with
        // wrong offsets shows up as a wrong number.
        starts[icalcomponent_get_uid(event)] = icaltime_as_timet_with_zone(start, start.zone);
    }
    // Freed after the loop because the events and the zones they point to belong to the calendar;
    // the map holds only copies.
    icalcomponent_free(calendar);
    return starts;
}

// Reads the file with a second, independent parser, so an error that libical tolerates can still
// be caught. It needs python3 under /usr/bin with the icalendar package; without them the map
// stays empty and the comparison fails.
std::map<std::string, int64_t> PythonEventStarts(const fs::path& file)
{
    // The script stands between single quotes for the shell, so it may use only double quotes
    // itself. Error output joins the same pipe, where a traceback does not fit the "uid number"
    // pattern and ends the reading early.
    const std::string command = "/usr/bin/python3 -c '"
                                "import sys, icalendar\n"
                                "for cal in icalendar.Calendar.from_ical(open(sys.argv[1], \"rb\").read(), multiple=True):\n"
                                "    for ev in cal.walk(\"VEVENT\"):\n"
                                "        print(str(ev[\"UID\"]), int(ev.decoded(\"DTSTART\").timestamp()))\n"
                                "' '" + file.string() + "' 2>&1";
    std::map<std::string, int64_t> starts;
    // The deleter closes the pipe on return. If popen fails the pointer is null, the loop is
    // skipped and no deleter runs.
    std::unique_ptr<FILE, int (*)(FILE*)> out(::popen(command.c_str(), "r"), ::pclose);
    char uid[256];
    long long start = 0;
    // The width 255 leaves room for the terminating null in uid. Reading needs both fields, so it
    // stops at the first line that is not a uid followed by a number.
    while (out && std::fscanf(out.get(), "%255s %lld", uid, &start) == 2)
        starts[uid] = start;
    return starts;
}

}  // namespace

// Converted events name their zones by TZID alone: every file gets a VTIMEZONE for each zone its
// events name, once per file, also across batches that reopen the file.
TEST(ICSAssetFolder, EveryZoneTheEventsNameIsDefinedOncePerFile)
{
    VelmoorTest::TempDir dir;
    const std::string berlin = ZoneEvent("berlin", "DTSTART;TZID=Europe/Berlin:20240701T120000");
    const std::string berlin2 = ZoneEvent("berlin2", "DTSTART;TZID=Europe/Berlin:20240110T120000");
    const std::string york = ZoneEvent("york", "DTSTART;TZID=America/New_York:20240115T090000");
    // Uses a Windows zone name, quoted as a parameter value. The definition is expected under that
    // same name without the quotes, not under a translated one.
    const std::string windows = ZoneEvent("windows", "DTSTART;TZID=\"W. Europe Standard Time\":20240702T120000");
    // UTC instants of the local times above. Berlin at 12:00 on 1 July is 10:00 UTC in summer time
    // (1719828000), on 10 January 11:00 UTC (1704884400); New York at 09:00 on 15 January is 14:00
    // UTC. The summer and winter pair for Berlin shows that the definition carries both offsets.
    const std::map<std::string, int64_t> expected = {
        {"berlin", 1719828000}, {"berlin2", 1704884400}, {"york", 1705327200}, {"windows", 1719914400}};

    auto perItem = Calendar(dir / "PerItem", false);
    for (const auto* text : {&berlin, &berlin2, &york, &windows})
        EXPECT_EQ(Put(perItem, Event(u"E", *text)), 0);
    // Each file holds one event, so the results of all four are merged by uid before they are
    // compared with the expected map.
    std::map<std::string, int64_t> libical, python;
    for (int n = 1; n <= 4; ++n) {
        const fs::path file = dir / "PerItem" / ("E_" + std::to_string(n) + ".ics");
        const std::string text = ReadBytes(file);
        // One event names one zone, so exactly one definition is due. A second would mean a
        // duplicate or an unneeded zone.
        EXPECT_EQ(Occurrences(text, "BEGIN:VTIMEZONE"), 1u) << text;
        for (const auto& [uid, start] : LibicalEventStarts(text))
            libical[uid] = start;
        for (const auto& [uid, start] : PythonEventStarts(file))
            python[uid] = start;
    }
    EXPECT_EQ(libical, expected);
    EXPECT_EQ(python, expected);

    auto single = Calendar(dir / "Single", true);
    // Defines Berlin and New York in the file. The next batch names Berlin again, which must not
    // be defined twice, and a third zone.
    Batch(single, {Event(u"a", berlin), Event(u"b", york)});
    // A new folder object reopens the file and learns the zones it already defines.
    auto reopened = Calendar(dir / "Single", true);
    Batch(reopened, {Event(u"c", berlin2), Event(u"d", windows)});
    const fs::path file = dir / "Single" / "Single.ics";
    const std::string text = ReadBytes(file);
    // Four events but three zones: Berlin and New York from the first batch, the Windows name from
    // the second.
    EXPECT_EQ(Occurrences(text, "BEGIN:VTIMEZONE"), 3u) << text;
    // The colon limits the search to definitions, because events write "TZID=" with an equals
    // sign.
    EXPECT_EQ(Occurrences(text, "TZID:Europe/Berlin\r\n"), 1u);
    EXPECT_EQ(Occurrences(text, "TZID:America/New_York\r\n"), 1u);
    EXPECT_EQ(Occurrences(text, "TZID:W. Europe Standard Time\r\n"), 1u);
    // A second PRODID would mean that reopening had written another opening instead of continuing
    // the calendar.
    EXPECT_EQ(Occurrences(text, "PRODID:"), 1u);
    EXPECT_EQ(LibicalEventStarts(text), expected);
    EXPECT_EQ(PythonEventStarts(file), expected);
}

TEST(TextNoteAssetFolder, PerNoteFiles)
{
    VelmoorTest::TempDir dir;
    auto folder = Notes(dir / "Notes", false);
    EXPECT_EQ(Put(folder, Note(u"Shopping", "milk")), 0);
    EXPECT_EQ(Put(folder, Note(u"Shopping", "eggs")), 0);
    // Each file starts with the byte-order mark and then holds the bare text, without the heading
    // and blank lines of single-file mode.
    EXPECT_EQ(ReadBytes(dir / "Notes" / "Shopping_1.txt"), kBOM + "milk");
    EXPECT_EQ(ReadBytes(dir / "Notes" / "Shopping_2.txt"), kBOM + "eggs");
    EXPECT_EQ(folder->GetFolderType(), FolderTypeNotes);

    // A folder that already holds Shopping_2.txt: the count is 1, the name taken, so a new file.
    WriteBytes(dir / "More" / "Shopping_2.txt", "old");
    auto more = Notes(dir / "More", false);
    // Counts the file already on disk, so the next note gets number 2 and meets the existing name.
    // Without this call the numbering would begin at 1 and the clash would not arise.
    more->RefreshProperties();
    EXPECT_EQ(more->GetAssetCount(), 1u);
    EXPECT_EQ(Put(more, Note(u"Shopping", "new")), 0);
    EXPECT_EQ(ReadBytes(dir / "More" / "Shopping_2.txt"), "old");
    // A taken name gets " (1)" added, so the old note stays untouched. Calendars append to the
    // existing file in the same situation.
    EXPECT_EQ(ReadBytes(dir / "More" / "Shopping_2 (1).txt"), kBOM + "new");
}

TEST(TextNoteAssetFolder, SingleFile)
{
    VelmoorTest::TempDir dir;
    auto folder = Notes(dir / "Notes", true);
    Batch(folder, {Note(u"a", "first"), Note(u"b", "second")});
    Batch(folder, {Note(u"c", "third")});
    EXPECT_EQ(TreeOf(dir / "Notes"), (std::vector<std::string> {"Notes.txt"}));
    // The byte-order mark appears once at the very start. The second batch must not repeat it,
    // since it would then sit in the middle of the text.
    EXPECT_EQ(ReadBytes(dir / "Notes" / "Notes.txt"), kBOM + kHeader + "first" + kTrailer + kHeader + "second" +
                                                          kTrailer + kHeader + "third" + kTrailer);
    // Pins the heading's length: 7 bytes for "Note:" with its CRLF, 46 equals signs and a final
    // CRLF make 55.
    EXPECT_EQ(kHeader.size(), 55u);
    // Without AddAsset on a new folder: no byte-order mark.
    auto bare = Notes(dir / "Bare", true);
    // Skips AddAsset on purpose: the heading and trailing lines come with each note, the
    // byte-order mark with the opening of the file.
    EXPECT_EQ(Put(bare, Note(u"x", "text")), 0);
    EXPECT_EQ(ReadBytes(dir / "Bare" / "Bare.txt"), kHeader + "text" + kTrailer);
}

// Names from other stores never reach outside the folder: each becomes one safe element, for
// item files in all three folders and both modes and for sub-folders, which keep the asked name.
TEST(FileFolders, HostileNamesStayInside)
{
    // Longer than the 255 a single file name may have, so the name has to be shortened before a
    // file can be created.
    const std::u16string longName(300, u'n');
    const std::vector<std::u16string> names {u"../../x", u"/etc/x", u"a\\b", u"", u".", u"..", longName,
                                             u"..\\..\\y", u"C:\\z", u"\u00c4rger/\u65e5\u672c", u".hidden"};
    // A fresh directory for each name keeps the counts below exact and stops one name's files from
    // hiding another's.
    for (const auto& name : names) {
        VelmoorTest::TempDir dir;
        const fs::path root = dir / "export";
        auto contacts = Contacts(root / "C", false);
        auto calendar = Calendar(root / "Cal", false);
        auto notes = Notes(root / "N", false);
        EXPECT_EQ(Put(contacts, Contact(name, "V\r\n")), 0);
        EXPECT_EQ(Put(calendar, Event(name, "E\r\n")), 0);
        EXPECT_EQ(Put(notes, Note(name, "T")), 0);
        for (const auto& folder : std::vector<std::shared_ptr<IAssetFolderMutable>> {contacts, calendar, notes}) {
            std::shared_ptr<IAssetFolderMutable> child;
            ASSERT_EQ(folder->CreateAssetFolder(name, 0, "", nullptr, nullptr, child), 0);
            ASSERT_TRUE(child);
            // The child reports the name it was asked for even when its directory on disk had to
            // be named differently. Only an empty name is replaced, by "_".
            EXPECT_EQ(child->GetName(), name.empty() ? std::u16string(u"_") : name);
            child->AddAsset(nullptr, nullptr, nullptr, nullptr);
            // The child accepts the same kind as its parent, so the item is chosen by the parent;
            // any other kind would be refused.
            EXPECT_EQ(Put(child, folder == contacts ? Contact(u"n", "V\r\n")
                                                    : folder == calendar ? Event(u"n", "E\r\n") : Note(u"n", "T")),
                      0);
        }
        // Everything stays below the export folder, one level of sub-folder deep, and every file
        // is listed again (none hidden).
        EXPECT_EQ(TreeOf(dir.Path()).size(), TreeOf(root).size() + 1);
        size_t files = 0;
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            const auto relative = fs::relative(entry.path(), root);
            // The deepest allowed path has three elements, such as C, the child's directory and
            // the file in it. A separator left in a name would add a fourth.
            EXPECT_LE(std::distance(relative.begin(), relative.end()), 3) << relative;
            EXPECT_NE(entry.path().filename().string().front(), '.') << relative;
            files += entry.is_regular_file() ? 1 : 0;
        }
        // One file in each of the three folders and one in each child. A file written to some
        // other place, even outside the temporary directory, lowers this count.
        EXPECT_EQ(files, 6u) << Narrow(name);
        for (auto folder : std::vector<std::shared_ptr<FileAssetFolderBase>> {contacts, calendar, notes}) {
            // Recounts from disk and expects 1: the file in the folder itself is recognised by its
            // ending, and the one in the child folder is not included.
            folder->RefreshProperties();
            EXPECT_EQ(folder->GetAssetCount(), 1u) << Narrow(name);
        }
    }
}

// The name rule as a property: whatever the text, one element, never "." or "..", never hidden,
// never empty, within the host's element limit.
TEST(CardFolderFiles, SafeFileNameIsOneElement)
{
    // The fixed seed gives the same sequence on each run, so a failing name can be reproduced.
    std::mt19937 random(46);
    // Mixes separators, reserved characters, white space and dots with letters. The last character
    // takes two UTF-16 units, and units are drawn one at a time, so stems can also contain half of
    // such a pair.
    const std::u16string alphabet = u"./\\:*?\"<>| \t\r\nab.\u00e4\u65e5\U0001F600";
    for (int round = 0; round < 3000; ++round) {
        std::u16string stem;
        // Every tenth round draws a length from 0 to 399 to reach the size limit; the others stay
        // between 0 and 7, where empty stems and ones made of dots turn up often.
        const int length = static_cast<int>(random() % (round % 10 == 0 ? 400 : 8));
        for (int i = 0; i < length; ++i)
            stem += alphabet[random() % alphabet.size()];
        for (const std::u16string suffix : {u"", u".vcf", u"_12.ics"}) {
            const std::u16string name = CardFolderFiles::SafeFileName(stem, suffix);
            // ASSERT rather than EXPECT, because front() below must not be called on an empty
            // string.
            ASSERT_FALSE(name.empty());
            EXPECT_EQ(name.find_first_of(u"/\\"), std::u16string::npos);
            EXPECT_NE(name, u".");
            EXPECT_NE(name, u"..");
            EXPECT_NE(name.front(), u'.');
            // When a long stem has to be shortened, the cut falls on the stem and never on the
            // suffix, since the ending is what identifies the file's kind.
            EXPECT_TRUE(name.ends_with(suffix));
            // Measured after conversion to the host's form, because a name within 255 UTF-16 units
            // can be longer in bytes: in UTF-8, U+65E5 takes three.
            EXPECT_LE(DVPlatform::ToHostPath(name).size(), 255u);
            // Usable on this host as one element.
            EXPECT_EQ(fs::path(DVPlatform::ToHostPath(name)).filename().string(), DVPlatform::ToHostPath(name));
        }
    }
}

}  // namespace
