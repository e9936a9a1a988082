// What the folders write, read by independent parsers: every .ics file by libical and by Python's
// icalendar module with the expected number of events, every .vcf file by Python's vobject
// module with the expected cards and FN values.
#include <gtest/gtest.h>
#include <libical/ical.h>

#include <cstdio>
#include <map>
#include <sstream>

#include "assets/cards/ICSCalendarEventAsset.h"
#include "assets/cards/ICSEventSplitter.h"
#include "assets/cards/VCFContactAsset.h"
#include "sources/vcard-ical/ICSAssetFolder.h"
#include "sources/vcard-ical/VCFAssetFolder.h"
#include "tests/sources/vcard-ical/FileStoreTestSupport.h"

using namespace VelmoorFileStoreTest;

namespace {

// The test looks for the interpreter at exactly this path and skips itself when nothing is there.
const char* const kPython = "/usr/bin/python3";

// For each file: "<path>\t<parser>\t<result>"; the result is the VEVENT count of each calendar
// (comma-separated) or the FN values of the cards ("|"-separated), or "error <text>".
const char* const kPeerScript = R"PY(
import sys
for path in sys.argv[1:]:
    data = open(path, "rb").read()
    try:
        if path.endswith(".ics"):
            import icalendar
            cals = icalendar.Calendar.from_ical(data, multiple=True)
            result = ",".join(str(len(c.walk("VEVENT"))) for c in cals)
            result += ";" + ",".join(str(len(c.walk("VTIMEZONE"))) for c in cals)
            print(path + "\ticalendar\t" + result)
        else:
            import vobject
            cards = list(vobject.readComponents(data.decode("utf-8")))
            print(path + "\tvobject\t" + "|".join(c.fn.value for c in cards))
    except Exception as e:
        print(path + "\terror\t" + type(e).__name__ + " " + str(e).replace("\n", " "))
)PY";

// Runs the script once over all files and returns its result column by path. The command goes
// through the shell, so each path is put in single quotes because the file names contain spaces; a
// path must not hold a single quote itself. If the pipe cannot be opened the map stays empty, and
// the caller then fails at its first look-up.
std::map<std::string, std::string> RunPeers(const fs::path& script, const std::vector<fs::path>& files)
{
    std::map<std::string, std::string> results;
    std::string command = std::string(kPython) + " '" + script.string() + "'";
    for (const auto& file : files)
        command += " '" + file.string() + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return results;
    // A result line has to fit in 8191 characters, since fgets hands over a longer one in pieces.
    char line[8192];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        std::string text(line);
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
        // For "/t/Bob.vcf", a tab, "vobject", a tab and "Bob", the key is the path and the value
        // is "Bob"; the parser's name is dropped. Without any tab, first is npos, and npos + 1
        // wraps to 0, so the second search is also well defined and finds nothing.
        const size_t first = text.find('\t');
        const size_t second = text.find('\t', first + 1);
        if (first == std::string::npos || second == std::string::npos)
            continue;
        // A parser's exception arrives the same way, with its type and text as the value, so it
        // appears in the failure message of the comparison instead of being lost.
        results[text.substr(0, first)] = text.substr(second + 1);
    }
    ::pclose(pipe);
    return results;
}

// libical: the VEVENT and VTIMEZONE counts of the file's single calendar, or "error".
std::string LibicalCounts(const std::string& text)
{
    // The caller owns the returned component. Text holding several calendars comes back under a
    // different root kind, which the check of the component's kind turns into "error".
    icalcomponent* calendar = icalparser_parse_string(text.c_str());
    if (calendar == nullptr)
        return "error";
    // Starting from "error" lets every refusal leave through the one path that frees the
    // component.
    std::string result = "error";
    // libical keeps going over bad lines and records them as errors within the component, so a
    // non-null result alone does not mean that the text parsed cleanly.
    if (icalcomponent_isa(calendar) == ICAL_VCALENDAR_COMPONENT && icalcomponent_count_errors(calendar) == 0)
        result = std::to_string(icalcomponent_count_components(calendar, ICAL_VEVENT_COMPONENT)) + ";" +
                 std::to_string(icalcomponent_count_components(calendar, ICAL_VTIMEZONE_COMPONENT));
    icalcomponent_free(calendar);
    return result;
}

// Copies the text into a buffer of its own, as the event and contact assets are built on shared
// byte vectors.
std::shared_ptr<std::vector<uint8_t>> Bytes(const std::string& text)
{
    return std::make_shared<std::vector<uint8_t>>(text.begin(), text.end());
}

// Three VEVENTs but two events: the weekly one and its moved occurrence share the UID r@x, while
// one@x stands alone, in UTC and with an alarm. The summary of one@x is folded: the first space
// after the line break belongs to the fold and the second to the text, which gives "folded over
// two lines".
const char* const kCalendar =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//x\r\n"
    "BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\nBEGIN:STANDARD\r\nDTSTART:19701025T030000\r\nTZOFFSETFROM:+0200\r\n"
    "TZOFFSETTO:+0100\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n"
    "BEGIN:VEVENT\r\nUID:r@x\r\nDTSTAMP:20240101T000000Z\r\nSUMMARY:Weekly\r\n"
    "DTSTART;TZID=Europe/Berlin:20240101T100000\r\nRRULE:FREQ=WEEKLY\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:one@x\r\nDTSTAMP:20240101T000000Z\r\nSUMMARY:Once with a long summary that is folded\r\n"
    "  over two lines\r\nDTSTART:20240105T100000Z\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:x\r\n"
    "TRIGGER:-PT15M\r\nEND:VALARM\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:r@x\r\nDTSTAMP:20240101T000000Z\r\nRECURRENCE-ID;TZID=Europe/Berlin:20240108T100000\r\n"
    "SUMMARY:Moved\r\nDTSTART;TZID=Europe/Berlin:20240108T120000\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";

// The name serves as both family name and FN, so the FN values read back by the peer identify the
// cards and their order.
std::shared_ptr<IAsset> Card(const std::string& fn)
{
    return std::make_shared<VCFContactAsset>(
        Bytes("BEGIN:VCARD\r\nVERSION:3.0\r\nN:" + fn + ";;;;\r\nFN:" + fn + "\r\nEMAIL:x@example.com\r\nEND:VCARD\r\n"));
}

TEST(PeerCheck, WrittenCardsAndCalendarsParse)
{
    if (!fs::exists(kPython))
        GTEST_SKIP() << "python3 is not installed";
    VelmoorTest::TempDir dir;
    std::vector<std::shared_ptr<IAsset>> events;
    for (const auto& text : SplitICSEvents(kCalendar))
        events.push_back(std::make_shared<ICSCalendarEventAsset>(Bytes(text)));
    // The moved occurrence stays with its series, so three VEVENTs give two assets.
    ASSERT_EQ(events.size(), 2u);

    // Creates the directory first and then a folder object on it; only the single-file switch
    // differs between the two calendar folders.
    const auto open = [&](const char* name, bool single) {
        fs::create_directories(dir / name);
        return std::make_shared<ICSAssetFolder>(Sys(dir / name), std::weak_ptr<IAssetStore>(),
                                                std::weak_ptr<AssetFolderBase>(), true, single, false);
    };
    auto perItem = open("PerItem", false);
    for (const auto& event : events)
        ASSERT_EQ(perItem->UpdateAsset(event, nullptr, nullptr, nullptr, "").status, 0);
    auto single = open("Single", true);
    // Two complete batches write the same events to one file. The second has to extend the
    // calendar the first one finished, and not start another or repeat the time zone: 2 batches of
    // 3 VEVENTs give 6 events and 1 zone.
    for (int batch = 0; batch < 2; ++batch) {
        single->AddAsset(nullptr, nullptr, nullptr, nullptr);
        for (const auto& event : events)
            ASSERT_EQ(single->UpdateAsset(event, nullptr, nullptr, nullptr, "").status, 0);
        single->NotifyContentUpdated(nullptr, nullptr, nullptr, nullptr);
    }

    const auto contacts = [&](const char* name, bool singleFile) {
        fs::create_directories(dir / name);
        return std::make_shared<VCFAssetFolder>(Sys(dir / name), std::weak_ptr<IAssetStore>(),
                                                std::weak_ptr<AssetFolderBase>(), 0, singleFile, true);
    };
    auto perName = contacts("Contacts", false);
    auto all = contacts("All", true);
    // "Ann" comes twice, to show that cards of the same name share a file in the per-name folder.
    // The name with umlauts must give an ASCII file name while its FN keeps the UTF-8 letters.
    for (const char* fn : {"Ann", "J\xC3\xB6rg M\xC3\xBCller", "Ann", "Bob"}) {
        ASSERT_EQ(perName->UpdateAsset(Card(fn), nullptr, nullptr, nullptr, "").status, 0);
        ASSERT_EQ(all->UpdateAsset(Card(fn), nullptr, nullptr, nullptr, "").status, 0);
    }

    // What each file must give: libical (one calendar per file), icalendar, vobject.
    struct Expected {
        // Counts as "VEVENT;VTIMEZONE"; empty for the .vcf files, which libical is not asked
        // about.
        const char* libical;
        // The same form of counts for a calendar, or the FN values joined by "|" in file order for
        // cards.
        const char* peer;
    };
    // In "2;1" the weekly event and its moved occurrence are the 2 and Europe/Berlin is the 1; the
    // event in UTC needs no zone and gives "1;0".
    const std::map<std::string, Expected> expected {
        {"PerItem/Calendar Event - Weekly_1.ics", {"2;1", "2;1"}},
        {"PerItem/Calendar Event - Once with a long summary that is folded over two lines_2.ics", {"1;0", "1;0"}},
        // The one file defines its events' own zone once, over both batches (a TZID is defined
        // once in a calendar).
        {"Single/Single.ics", {"6;1", "6;1"}},
        {"Contacts/Contact - Ann.vcf", {"", "Ann|Ann"}},
        {"Contacts/Contact - Jorg Muller.vcf", {"", "J\xC3\xB6rg M\xC3\xBCller"}},
        {"Contacts/Contact - Bob.vcf", {"", "Bob"}},
        {"All/All.vcf", {"", "Ann|J\xC3\xB6rg M\xC3\xBCller|Ann|Bob"}},
    };
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir.Path()))
        if (entry.is_regular_file())
            files.push_back(entry.path());
    // Counted before the script is written into the same directory. An equal count, together with
    // the existence check for each name below, rules out both stray and absent files.
    ASSERT_EQ(files.size(), expected.size()) << ::testing::PrintToString(TreeOf(dir.Path()));
    const fs::path script = dir / "peers.py";
    WriteBytes(script, kPeerScript);
    files.erase(std::remove(files.begin(), files.end(), script), files.end());
    const auto results = RunPeers(script, files);
    for (const auto& [relative, want] : expected) {
        const fs::path path = dir / relative;
        ASSERT_TRUE(fs::exists(path)) << relative << " in " << ::testing::PrintToString(TreeOf(dir.Path()));
        if (path.extension() == ".ics") {
            EXPECT_EQ(LibicalCounts(ReadBytes(path)), want.libical) << relative;
        }
        // The look-up works because the script prints back the path it was given, so both sides
        // must spell the path alike.
        const auto found = results.find(path.string());
        ASSERT_NE(found, results.end()) << relative;
        EXPECT_EQ(found->second, want.peer) << relative;
    }
}

}  // namespace
