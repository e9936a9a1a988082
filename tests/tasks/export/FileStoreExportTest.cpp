// Convert Data from folders of files: every card of a vCard file into the PST, files without a
// card refused by name; .eml files into EML files named after them.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "converters/ConvertersRegistration.h"
#include "pst/ltp/Folder.h"
#include "pst/ltp/Table.h"
#include "pst/messaging/Message.h"
#include "sources/vcard-ical/ICSAssetStore.h"
#include "sources/vcard-ical/VCFAssetStore.h"
#include "stores/localmail/EMLAssetStore.h"
#include "tasks/export/OutputPSTStoreProvider.h"
#include "tests/tasks/export/ExportTestSupport.h"

using namespace VelmoorExportTest;

namespace {

constexpr uint32_t kDisplayNameTag = 0x3001001F;

void Write(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<std::shared_ptr<IAssetFolder>> FoldersOf(const std::shared_ptr<IAssetStoreMutable>& store)
{
    EXPECT_EQ(store->OpenStore({}, nullptr, nullptr, nullptr, false, false, nullptr, nullptr), 0);
    std::vector<std::shared_ptr<IAssetFolder>> folders;
    std::vector<std::shared_ptr<IAssetFolder>> open {store->GetRootFolder(0)};
    while (!open.empty()) {
        auto folder = open.back();
        open.pop_back();
        if (!folder)
            continue;
        folders.push_back(folder);
        for (const auto& child : folder->GetSubFolders())
            open.push_back(child);
    }
    return folders;
}

void CollectNames(const std::shared_ptr<pstsdk::folder>& folder, std::multiset<std::string>& names, int depth)
{
    if (depth > 8)
        return;
    if (folder->get_contents_table()->size() > 0)
        for (auto it = folder->message_begin(); it != folder->message_end(); ++it)
            names.insert(DraveneStringUtilities::WideToUTF8((*it)->get_property_bag().read_string_prop(kDisplayNameTag)));
    const auto range = folder->child_folders();
    for (auto it = range.begin(); it != range.end(); ++it)
        CollectNames(*it, names, depth + 1);
}

std::multiset<std::string> NamesInPsts(const fs::path& out)
{
    std::multiset<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(out))
        if (entry.path().extension() == ".pst") {
            pstsdk::pst file(SystemPath(entry.path()));
            CollectNames(file.open_root_folder(), names, 0);
        }
    return names;
}

}  // namespace

TEST(FileStoreExport, EveryCardOfAFileIsAContactAndAFileWithoutOneIsRefusedByName)
{
    RegisterConverters();
    VelmoorTest::TempDir dir;
    // An address book of three cards of three versions, the last in lower case with LF line ends.
    Write(dir / "cards" / "book.vcf",
          "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann Lee\r\nN:Lee;Ann;;;\r\nEND:VCARD\r\n"
          "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Bob Roe\r\nN:Roe;Bob\r\nEND:VCARD\r\n"
          "begin:vcard\nversion:4.0\nfn:Cy Poe\nn:Poe;Cy;;;\nend:vcard\n");
    Write(dir / "cards" / "one.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Dee Moe\r\nN:Moe;Dee;;;\r\nEND:VCARD\r\n");
    Write(dir / "cards" / "calendar.vcf",
          "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nSUMMARY:x\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    Write(dir / "cards" / "bare.vcf", "cn:Someone\r\nmail:someone@example.org\r\n");
    auto source = std::make_shared<VCFAssetStore>(SystemPath(dir / "cards"), SystemPath(dir / "cards"), u"", 0, false, u"");
    fs::create_directories(dir / "out");
    auto provider = std::make_shared<OutputPSTStoreProvider>(SystemPath(dir / "out"), std::vector<int>{}, 0, u"Export",
                                                             u"pst", false, true);
    const auto outcome = RunIntoReport(dir / "out", provider, FoldersOf(source));
    source->CloseStore(nullptr, nullptr);
    EXPECT_EQ(outcome.result.processed, 4) << outcome.report;
    EXPECT_EQ(outcome.result.failed, 2) << outcome.report;
    for (const char* file : {"calendar.vcf", "bare.vcf"})
        EXPECT_NE(outcome.report.find("holds no vCard (no BEGIN:VCARD line) and is not converted: " +
                                      (dir / "cards" / file).string()),
                  std::string::npos)
            << file << "\n" << outcome.report;
    EXPECT_EQ(NamesInPsts(dir / "out"), (std::multiset<std::string> {"Ann Lee", "Bob Roe", "Cy Poe", "Dee Moe"}));
}

// The report's lines ended by LF alone, for texts of several lines.
std::string WithoutCarriageReturns(std::string text)
{
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

// A card the PST conversion refuses is named in the export's log by its file, with the reason,
// and so is a file that holds no card.
TEST(FileStoreExport, ACardThatFailsIsNamedByItsFile)
{
    RegisterConverters();
    VelmoorTest::TempDir dir;
    Write(dir / "cards" / "broken.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann Broken\r\nX;:v\r\nEND:VCARD\r\n");
    Write(dir / "cards" / "empty.vcf", "cn:Someone\r\n");
    auto source = std::make_shared<VCFAssetStore>(SystemPath(dir / "cards"), SystemPath(dir / "cards"), u"", 0, false, u"");
    fs::create_directories(dir / "out");
    auto provider = std::make_shared<OutputPSTStoreProvider>(SystemPath(dir / "out"), std::vector<int>{}, 0, u"Export",
                                                             u"pst", false, true);
    const auto outcome = RunIntoReport(dir / "out", provider, FoldersOf(source));
    source->CloseStore(nullptr, nullptr);
    ASSERT_EQ(outcome.result.failed, 2) << outcome.report;
    const std::string report = WithoutCarriageReturns(outcome.report);
    const std::string path = (dir / "cards" / "broken.vcf").string();
    EXPECT_NE(report.find("[Error] Not exported: it could not be converted (the text is no vCard text that can be "
                                  "read: the contact is not written).\nFolder: \\\nSubject: Contact: Ann Broken\n"
                                  "File: " + path + "\n"),
              std::string::npos)
        << outcome.report;
    const std::string empty = (dir / "cards" / "empty.vcf").string();
    EXPECT_NE(report.find("[Error] Not exported: it could not be read (the file holds no vCard (no BEGIN:VCARD "
                                  "line) and is not converted: " + empty + ")."),
              std::string::npos)
        << outcome.report;
    // The file the export wrote took its own name: nothing else had it.
    EXPECT_EQ(outcome.report.find("was taken meanwhile"), std::string::npos) << outcome.report;
}

// Convert Data from EML files to EML files: every file converts, each copy named after its file.
TEST(FileStoreExport, EmlFilesIntoEmlFilesKeepTheirNames)
{
    VelmoorTest::TempDir dir;
    Write(dir / "mail" / "Inbox" / "first message.eml", MailBytes("One", "one@example.org"));
    Write(dir / "mail" / "Inbox" / "second.eml", MailBytes("Two", "two@example.org"));
    auto source = std::make_shared<EMLAssetStore>(SystemPath(dir / "mail"), u"", 1, u"");
    fs::create_directories(dir / "out");
    auto provider = std::make_shared<OutputGeneralFormatStoreProvider>(SystemPath(dir / "out"), 7, std::vector<int>{3, 4, 5},
                                                                       std::vector<int>{3, 4, 5}, false);
    const auto outcome = RunIntoReport(dir / "out", provider, FoldersOf(source));
    source->CloseStore(nullptr, nullptr);
    EXPECT_EQ(outcome.result.processed, 2) << outcome.report;
    EXPECT_EQ(outcome.result.failed, 0) << outcome.report;
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir / "out"))
        if (entry.path().extension() == ".eml")
            names.insert(entry.path().filename().string());
    ASSERT_EQ(names.size(), 2u) << outcome.report;
    EXPECT_EQ(names.begin()->rfind("first message_", 0), 0u) << *names.begin();
    EXPECT_EQ(names.rbegin()->rfind("second_", 0), 0u) << *names.rbegin();
}

// What an appointment leaves out of its event, and an event that is not written for its zone,
// are named in the export's own log, not only in the application's.
TEST(FileStoreExport, CalendarRefusalsAreInTheExportsOwnLog)
{
    RegisterConverters();
    VelmoorTest::TempDir dir;
    Write(dir / "calendar" / "hourly.ics",
          "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VEVENT\r\nUID:h@example.org\r\nSUMMARY:Hourly\r\n"
          "DTSTART:20240610T120000Z\r\nDTEND:20240610T123000Z\r\nRRULE:FREQ=HOURLY;COUNT=5\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    Write(dir / "calendar" / "zoned.ics",
          "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VTIMEZONE\r\nTZID:Zone B\r\nBEGIN:STANDARD\r\n"
          "DTSTART:19700101T000000\r\nTZOFFSETFROM:+0400\r\nTZOFFSETTO:+04x0\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n"
          "BEGIN:VEVENT\r\nUID:z@example.org\r\nSUMMARY:Zoned\r\nDTSTART;TZID=Zone B:20210331T140000\r\nEND:VEVENT\r\n"
          "END:VCALENDAR\r\n");
    // A text the parser refuses is named with its reason as well.
    Write(dir / "calendar" / "unreadable.ics",
          "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nSUMMARY:Unreadable\r\nX;:v\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    // An event without a summary is named by its UID, and every failed one by its file.
    Write(dir / "calendar" / "nameless.ics",
          "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VTIMEZONE\r\nTZID:Zone C\r\nBEGIN:STANDARD\r\n"
          "DTSTART:19700101T000000\r\nTZOFFSETFROM:+0400\r\nTZOFFSETTO:+04x0\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n"
          "BEGIN:VEVENT\r\nUID:n@example.org\r\nDTSTART;TZID=Zone C:20210331T140000\r\nEND:VEVENT\r\n"
          "END:VCALENDAR\r\n");
    auto source = std::make_shared<ICSAssetStore>(SystemPath(dir / "calendar"), SystemPath(dir / "calendar"), u"", false,
                                                  u"", false);
    fs::create_directories(dir / "out");
    auto provider = std::make_shared<OutputPSTStoreProvider>(SystemPath(dir / "out"), std::vector<int>{}, 0, u"Export",
                                                             u"pst", false, true);
    const auto outcome = RunIntoReport(dir / "out", provider, FoldersOf(source));
    source->CloseStore(nullptr, nullptr);
    EXPECT_EQ(outcome.result.processed, 1) << outcome.report;
    EXPECT_EQ(outcome.result.failed, 3) << outcome.report;
    const auto file = [&](const char* name) {
        return "\nFile: " + (dir / "calendar" / name).string() + "\n";
    };
    for (const std::string& failure :
         {"[Error] Not exported: it could not be converted (the zone \"Zone C\" of \"UID n@example.org\" cannot be read: the "
          "event is not written).\nFolder: \\\nSubject: Calendar Event: UID n@example.org" + file("nameless.ics"),
          "[Error] Not exported: it could not be converted (the text is no iCalendar text that can be read: the event is not "
          "written).\nFolder: \\\nSubject: Calendar Event: Unreadable" + file("unreadable.ics")})
        EXPECT_NE(WithoutCarriageReturns(outcome.report).find(failure), std::string::npos) << failure << "\n" << outcome.report;
    for (const char* line : {"[Info] The appointment: the text is no iCalendar text that can be read: the event is not written",
                             "[Info] The appointment: the rule \"FREQ=HOURLY;COUNT=5\" of \"Hourly\" is no Outlook series: "
                             "written as a single appointment",
                             "[Info] The appointment: the zone \"Zone B\" of \"Zoned\" cannot be read: the event is not written"})
        EXPECT_NE(outcome.report.find(line), std::string::npos) << line << "\n" << outcome.report;
}
