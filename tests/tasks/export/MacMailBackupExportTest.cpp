// Backup runs end to end from Outlook for Mac data folders (both layouts) and an OLM archive, with
// the real message writers registered: every message reaches the archive, none is reported failed,
// and what the view cache keeps of each agrees with the source. The Outlook for Mac contacts and
// events also go on from the backup and from the folder itself into PST files.
#include <gtest/gtest.h>

#include <libical/ical.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "assets/AssetFolder.h"
#include "assets/AssetIterator.h"
#include "assets/factories/StoreCreatorRegistry.h"
#include "assets/factories/StoreFactories.h"
#include "converters/ConvertersRegistration.h"
#include "converters/olk/OLKConvertersRegistration.h"
#include "converters/olm/OLMConvertersRegistration.h"
#include "core/sqlite/DBSchemaInfo.h"
#include "core/text/StringConversions.h"
#include "core/types/StoreType.h"
#include "platform/HostPath.h"
#include "profiles/engine/IAppSecurityManager.h"
#include "profiles/managers/SetupInfo.h"
#include "profiles/team/VMRTeamProfile.h"
#include "profiles/team/VMRTeamProfileManager.h"
#include "pst/store/PSTConverterSeams.h"
#include "sources/olk/OLKConverterSeams.h"
#include "sources/olk/OLKStoreRegistration.h"
#include "sources/olm/OLMConversionHooks.h"
#include "sources/olm/OLMStoreRegistration.h"
#include "stores/archive/ArchiveStores.h"
#include "stores/viewcache/DVViewCacheAssetStore.h"
#include "stores/viewcache/ViewCacheStores.h"
#include "streams/log/DraveneLogger.h"
#include "tasks/export/ExportRun.h"
#include "tasks/export/OutputPSTStoreProvider.h"
#include "tests/olkbuilder/OLKBuilder.h"
#include "tests/profiles/engine/BackupRunTestSupport.h"
#include "tests/profiles/team/FixedAgent.h"
#include "tests/profiles/team/LocalBackupProfile.h"
#include "tests/profiles/team/TeamProfileFixture.h"
#include "tests/pst/PeerTools.h"
#include "tests/sources/olm/OLMTestSupport.h"

using namespace VMRAppCommon;
namespace fs = std::filesystem;

namespace MacMailBackupRunTest {

using TeamProfileTest::LocalStoreSetup;

constexpr char kCollectionUID[] = "7e2f0c3a-7a1b-4c2d-9e3f-0a1b2c3d4e5f";
constexpr char kViewCacheUID[] = "viewcache";
constexpr char kSourceUID[] = "source";

class MacMailBackupRun : public TeamProfileTest::LocalBackupFixture {
protected:
    void RegisterSources() override
    {
        stores = {kSourceUID, kCollectionUID, kViewCacheUID};
        DraveneMIMEEngineCommon::RegisterOLKStoreCreators();
        DraveneMIMEEngineCommon::RegisterOLMStoreCreators();
    }
    void SetUp() override
    {
        LocalBackupFixture::SetUp();
        DraveneMIMEEngineCommon::RegisterOLKConverters();
        DraveneMIMEEngineCommon::RegisterOLMConverters();
    }
    void TearDown() override
    {
        LocalBackupFixture::TearDown();
        DraveneMIMEEngineCommon::ResetOLKConverterSeams();
        DraveneMIMEEngineCommon::ResetPSTConverterSeams();
        DraveneMIMEEngineCommon::GetOLMConversionHooks() = DraveneMIMEEngineCommon::OLMConversionHooks();
    }
    // Subject and attachment names of every live message row of the view cache, sorted.
    std::vector<std::string> CachedMessages(const std::shared_ptr<VMRTeamProfile>& profile)
    {
        auto cache = std::dynamic_pointer_cast<DraveneMIMEEngineCommon::DVViewCacheAssetStore>(
            profile->GetStoreByUID(kViewCacheUID));
        if (!cache)
            return {};
        sqlite3* handle = nullptr;
        std::vector<std::string> rows;
        if (sqlite3_open_v2(DVPlatform::ToHostPath(cache->GetStorePath()).c_str(), &handle, SQLITE_OPEN_READONLY,
                            nullptr) == SQLITE_OK) {
            sqlite3_stmt* select = nullptr;
            sqlite3_prepare_v2(handle,
                               "SELECT d.SUBJECT, (SELECT GROUP_CONCAT(n.FILENAME, ',') FROM MessageAttachments a JOIN "
                               "AttachmentNames n ON n.ROWID = a.ATTACHMENTID WHERE a.MESSAGEID = d.ROWID) FROM "
                               "MessageDetailsV1 d WHERE d.DATEEXPIRED IS NULL",
                               -1, &select, nullptr);
            while (select && sqlite3_step(select) == SQLITE_ROW) {
                const auto* subject = reinterpret_cast<const char*>(sqlite3_column_text(select, 0));
                const auto* names = reinterpret_cast<const char*>(sqlite3_column_text(select, 1));
                rows.push_back(std::string(subject ? subject : "") + "|" + (names ? names : ""));
            }
            sqlite3_finalize(select);
        }
        sqlite3_close_v2(handle);
        std::sort(rows.begin(), rows.end());
        return rows;
    }
};

// Both layouts' reference folders: the messages with and without a stored source are archived,
// none fails.
TEST_F(MacMailBackupRun, OutlookForMacFoldersBackUpEveryMessage)
{
    for (const int v : {0, 1}) {
        const fs::path root = agentFolder / ("olk" + std::to_string(v)) / "Data";
        const olkbuild::Manifest manifest = olkbuild::WriteReferenceFolder(v, root.string());
        const int type = v == 1 ? DraveneMIMEEngineCommon::StoreTypeOLK2015 : DraveneMIMEEngineCommon::StoreTypeOLK2011;
        auto profile = MakeProfile("olk-" + std::to_string(v), type, root);
        ASSERT_TRUE(profile) << v;
        // The folder holds a partly downloaded message, which the run archives and reports as such.
        EXPECT_EQ(profile->SyncWithSource(true), 3) << v << "\n" << ProfileLog(profile);
        const std::string log = ProfileLog(profile);
        EXPECT_NE(log.find("detected uncached items"), std::string::npos) << v << "\n" << log;
        EXPECT_EQ(log.find("Number of Items failed"), std::string::npos) << v << "\n" << log;
        const auto cached = CachedMessages(profile);
        EXPECT_EQ(cached.size(), manifest.messages.size()) << v << "\n" << log;
        // The messages without a stored source ("No source", "Lost parent", "Parent zero") are
        // written from their records.
        // A message written from its record (no stored source) is there with its subject.
        EXPECT_EQ(cached, (std::vector<std::string> {"Hello|", "Lost parent|", "No source|", "Parent zero|", "Relocated|"}))
            << v;
    }
}

using TeamProfileTest::AllFolders;

// The contacts' cards and the events' iCalendar texts of the folders, and the folders that hold any.
struct CardsAndEvents {
    std::vector<std::string> cards, events;
    std::vector<std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolder>> folders;
};

CardsAndEvents ReadCardsAndEvents(const std::vector<std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolder>>& folders)
{
    using namespace DraveneMIMEEngineCommon;
    CardsAndEvents read;
    for (const auto& folder : folders) {
        auto it = folder->GetAssetIterator(AllAssets, nullptr, nullptr, nullptr);
        if (!it || it->Initialize() != 0)
            continue;
        bool holds = false;
        for (; it->IsValid(); it->Increment()) {
            auto result = it->Dereference();
            auto asset = result ? result->GetAsset() : nullptr;
            std::ostringstream text;
            if (auto contact = std::dynamic_pointer_cast<IContactAsset>(asset)) {
                EXPECT_EQ(contact->ConvertToVCF(text, 0, nullptr, nullptr), 0);
                read.cards.push_back(text.str());
                holds = true;
            } else if (auto event = std::dynamic_pointer_cast<ICalendarEventAsset>(asset)) {
                EXPECT_EQ(event->ConvertToICS(text, 0, false, nullptr, nullptr), 0);
                read.events.push_back(text.str());
                holds = true;
            }
        }
        if (holds)
            read.folders.push_back(folder);
    }
    return read;
}

// The formatted names python3-vobject reads from the cards, sorted.
std::vector<std::string> NamesInVobject(const fs::path& file, const std::vector<std::string>& cards)
{
    {
        std::ofstream out(file, std::ios::binary);
        for (const auto& card : cards)
            out << card;
    }
    const auto run = VelmoorTest::RunCommand(
        "/usr/bin/python3 -c \"import sys, vobject\n"
        "for card in vobject.readComponents(open(sys.argv[1], encoding='utf-8').read()):\n"
        "    print(card.fn.value)\" " + VelmoorTest::Quoted(file));
    std::vector<std::string> names;
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);)
        names.push_back(line);
    std::sort(names.begin(), names.end());
    return names;
}

// The summaries of the events libical reads without an error, sorted.
std::vector<std::string> SummariesInLibical(const std::vector<std::string>& events)
{
    std::vector<std::string> summaries;
    for (const auto& event : events) {
        const std::string whole = event.rfind("BEGIN:VCALENDAR", 0) == 0
                                      ? event
                                      : "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n" + event +
                                            "END:VCALENDAR\r\n";
        icalcomponent* calendar = icalparser_parse_string(whole.c_str());
        if (!calendar)
            continue;
        EXPECT_EQ(icalcomponent_count_errors(calendar), 0) << event;
        for (icalcomponent* e = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT); e;
             e = icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT))
            summaries.push_back(icalcomponent_get_summary(e) ? icalcomponent_get_summary(e) : "");
        icalcomponent_free(calendar);
    }
    std::sort(summaries.begin(), summaries.end());
    return summaries;
}

// The folders' items exported into a PST file through the export run; the file's path.
fs::path ExportIntoPST(const std::vector<std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolder>>& folders,
                       const fs::path& out, int64_t items)
{
    using namespace DraveneMIMEEngineCommon;
    fs::create_directories(out);
    auto provider = std::make_shared<OutputPSTStoreProvider>(VelmoorTest::SystemPath(out), std::vector<int>{}, 0,
                                                             u"Export", u"pst", false, false);
    ExportResult result;
    int64_t counter = 0;
    auto logger = std::make_shared<DraveneLogger>(VelmoorTest::SystemPath(out / "Export Log Report.txt"), false, 0);
    RunExport({}, result, nullptr, folders, logger, nullptr, provider, 0, true, counter);
    EXPECT_EQ(provider->CloseOutputStores(nullptr, nullptr), 0);
    logger.reset();
    EXPECT_EQ(result.status, ExportCompleted) << VelmoorTest::ReadFile(out / "Export Log Report.txt");
    EXPECT_EQ(result.processed, items) << VelmoorTest::ReadFile(out / "Export Log Report.txt");
    EXPECT_EQ(result.failed, 0) << VelmoorTest::ReadFile(out / "Export Log Report.txt");
    for (const auto& entry : fs::recursive_directory_iterator(out))
        if (entry.path().extension() == ".pst")
            return entry.path();
    return {};
}

// What readpst -cv writes of the file's contacts and appointments, all files in one text.
std::string ReadpstText(const fs::path& file, const fs::path& out)
{
    fs::create_directories(out);
    const auto run = VelmoorTest::RunCommand("/usr/bin/readpst -q -cv -o " + VelmoorTest::Quoted(out) + " " +
                                             VelmoorTest::Quoted(file));
    EXPECT_EQ(run.exitCode, 0) << run.output;
    std::string listed;
    for (const auto& entry : fs::recursive_directory_iterator(out))
        if (entry.is_regular_file())
            listed += VelmoorTest::ReadFile(entry.path());
    return listed;
}

// "class <TAB> subject" of every message of the file as pypff reads it, sorted.
std::vector<std::string> MessagesInPypff(const fs::path& file)
{
    const auto run = VelmoorTest::RunCommand(
        "/usr/bin/python3 -c \"import sys, pypff\n"
        "f = pypff.file(); f.open(sys.argv[1])\n"
        "def walk(folder):\n"
        "    for i in range(folder.number_of_sub_messages):\n"
        "        m = folder.get_sub_message(i)\n"
        "        cls = [e.data_as_string for r in range(m.number_of_record_sets) for e in m.get_record_set(r).entries "
        "if e.entry_type == 0x001A]\n"
        "        print('%s\\t%s' % (cls[0] if cls else '', m.subject))\n"
        "    for i in range(folder.number_of_sub_folders):\n"
        "        walk(folder.get_sub_folder(i))\n"
        "walk(f.get_root_folder())\" " + VelmoorTest::Quoted(file));
    std::vector<std::string> messages;
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);)
        messages.push_back(line);
    std::sort(messages.begin(), messages.end());
    return messages;
}

// Both layouts' contacts, groups and events: archived through the registered converters (none
// failed) as cards python3-vobject reads and events libical reads; then exported into PST files,
// from the backup and from the folder itself, where pypff finds each as a contact or an
// appointment and readpst writes their names, addresses and times.
TEST_F(MacMailBackupRun, OutlookForMacContactsAndEventsArchiveAndExportIntoPST)
{
    if (!VelmoorTest::HaveTool("/usr/bin/readpst") || !VelmoorTest::HaveTool("/usr/bin/python3"))
        GTEST_SKIP() << "readpst or python3 is not installed";
    DraveneMIMEEngineCommon::RegisterConverters();
    // A group's item holds its own card and one card for each member.
    const std::vector<std::string> names = {"Ann", "Ann M\xC3\xBCller", "Bob", "Team"};
    const std::vector<std::string> summaries = {"Lunch", "Standup"};
    const std::vector<std::string> items = {"IPM.Appointment\tLunch", "IPM.Appointment\tStandup",
                                            "IPM.Contact\tAnn M\xC3\xBCller", "IPM.Contact\tTeam"};
    for (const int v : {0, 1}) {
        SCOPED_TRACE(v);
        const fs::path base = agentFolder / ("olkpst" + std::to_string(v));
        const fs::path root = base / "Data";
        const olkbuild::Manifest manifest = olkbuild::WriteReferenceFolder(v, root.string());
        ASSERT_EQ(manifest.contacts.size(), 2u);
        ASSERT_EQ(manifest.events.size(), summaries.size());
        const int type = v == 1 ? DraveneMIMEEngineCommon::StoreTypeOLK2015 : DraveneMIMEEngineCommon::StoreTypeOLK2011;
        auto profile = MakeProfile("olkpst-" + std::to_string(v), type, root);
        ASSERT_TRUE(profile);
        EXPECT_EQ(profile->SyncWithSource(true), 3) << ProfileLog(profile);
        EXPECT_EQ(ProfileLog(profile).find("Number of Items failed"), std::string::npos) << ProfileLog(profile);

        // Read as a restore reads it: the view cache's folders, each item's text from the archive.
        ASSERT_EQ(profile->OpenStores(nullptr, nullptr, ProfileOpenAllButSource, false), 0);
        auto cache = profile->GetStoreByUID(kViewCacheUID);
        ASSERT_TRUE(cache);
        const CardsAndEvents archived = ReadCardsAndEvents(AllFolders(cache->GetRootFolder(0)));
        EXPECT_EQ(NamesInVobject(base / "archived.vcf", archived.cards), names);
        EXPECT_EQ(SummariesInLibical(archived.events), summaries);
        const fs::path fromBackup = ExportIntoPST(archived.folders, base / "from-backup", 4);
        profile->CloseStores();

        std::shared_ptr<DraveneMIMEEngineCommon::AssetStoreBase> source;
        DraveneMIMEEngineCommon::LocationList locations{DraveneMIMEEngineCommon::MakeLocalStorageLocation(
            DVPlatform::FromHostPath(root.string()), 0, 0, 0, "export", 0)};
        ASSERT_EQ(DraveneMIMEEngineCommon::CreateSourceStore(type, u"", "", locations, u"", source, 0, 0), 0);
        ASSERT_EQ(source->OpenStore({}, nullptr, nullptr, nullptr, false, false, nullptr, nullptr), 0);
        const CardsAndEvents direct = ReadCardsAndEvents(AllFolders(source->GetRootFolder(0)));
        const fs::path fromSource = ExportIntoPST(direct.folders, base / "from-source", 4);
        source->CloseStore(nullptr, nullptr);

        for (const auto& [file, name] : {std::pair{fromBackup, "backup"}, std::pair{fromSource, "source"}}) {
            SCOPED_TRACE(name);
            ASSERT_FALSE(file.empty());
            EXPECT_EQ(MessagesInPypff(file), items);
            const std::string listed = ReadpstText(file, file.parent_path() / "readpst");
            for (const char* want : {"Ann M\xC3\xBCller", "ann@work.example", "ann@home.example", "SUMMARY:Standup",
                                     "LOCATION:Room 1", "SUMMARY:Lunch", "DTSTART;VALUE=DATE-TIME:20261201T130000Z"})
                EXPECT_NE(listed.find(want), std::string::npos) << want << "\n" << listed;
        }
    }
}

// A generated OLM archive: messages with attachment files, an inline picture and an attached
// message are archived with their attachments; none fails.
TEST_F(MacMailBackupRun, OLMArchiveBacksUpEveryMessage)
{
    if (!OLMTest::HavePython())
        GTEST_SKIP() << "python3 is not installed";
    const std::string inbox = "Accounts/me@example.com/com.microsoft.__Messages/Inbox/";
    const std::string files = inbox + "com.microsoft.__Attachments/";
    const auto message = [&](const std::string& subject, const std::string& attachments) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<emails><email><OPFMessageCopySubject>" + subject +
               "</OPFMessageCopySubject><OPFMessageCopySentTime>2021-03-04T05:06:07</OPFMessageCopySentTime>"
               "<OPFMessageCopyFromAddresses><emailAddress OPFContactEmailAddressAddress=\"ann@example.com\" "
               "OPFContactEmailAddressName=\"Ann\"/></OPFMessageCopyFromAddresses>"
               "<OPFMessageCopyBody>Body of " +
               subject + "</OPFMessageCopyBody><OPFMessageCopyAttachmentList>" + attachments +
               "</OPFMessageCopyAttachmentList></email></emails>\n";
    };
    const auto attachment = [&](const std::string& entry, const std::string& name, const std::string& type,
                                const std::string& contentId) {
        return "<messageAttachment OPFAttachmentURL=\"" + files + entry + "\" OPFAttachmentName=\"" + name +
               "\" OPFAttachmentContentType=\"" + type + "\" OPFAttachmentContentFileSize=\"10\"" +
               (contentId.empty() ? std::string() : " OPFAttachmentContentID=\"" + contentId + "\"") + "/>";
    };
    const fs::path archive = OLMTest::BuildArchive(
        agentFolder.Path(), "mail.olm",
        {{files + "report.txt", "report text"},
         {files + "logo.png", "not really a picture"},
         {files + "fwd.eml", "From: Cy <cy@example.com>\nSubject: Inner\n\nInner body\n"},
         {inbox + "message_00001.xml", message("Plain", "")},
         {inbox + "message_00002.xml", message("With file", attachment("report.txt", "report.txt", "text/plain", ""))},
         {inbox + "message_00003.xml",
          message("With picture and message", attachment("logo.png", "logo.png", "image/png", "logo1") +
                                                  attachment("fwd.eml", "Inner.eml", "message/rfc822", ""))},
         {inbox + "message_00004.xml", message("R\xC3\xA9sum\xC3\xA9", "")}});
    ASSERT_FALSE(archive.empty());
    auto profile = MakeProfile("olm", DraveneMIMEEngineCommon::StoreTypeOLM, archive);
    ASSERT_TRUE(profile);
    ASSERT_EQ(profile->SyncWithSource(true), 0) << ProfileLog(profile);
    const std::string log = ProfileLog(profile);
    EXPECT_EQ(log.find("Number of Items failed"), std::string::npos) << log;
    EXPECT_NE(log.find("New Items backed up : 4"), std::string::npos) << log;
    // The view cache lists file and inline parts; an attached message is no file of its own there.
    EXPECT_EQ(CachedMessages(profile),
              (std::vector<std::string> {"Plain|", "R\xC3\xA9sum\xC3\xA9|", "With file|report.txt", "With picture and message|logo.png"}))
        << log;
}

// An archive whose first ZIP64 central record is damaged (in both forms): the backup names that
// entry, backs up the messages of the records after it, and does not end as a success.
TEST_F(MacMailBackupRun, OLMArchiveWithADamagedCentralRecordBacksUpTheRestAndFails)
{
    const auto message = [](const std::string& subject) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<emails><email><OPFMessageCopySubject>" + subject +
               "</OPFMessageCopySubject><OPFMessageCopyBody>Body of " + subject +
               "</OPFMessageCopyBody></email></emails>\n";
    };
    const std::string inbox = "Local/com.microsoft.__Messages/Inbox/";
    int n = 0;
    for (const auto damage : {OLMTest::OverrunZip64Record, OLMTest::DropZip64Record}) {
        SCOPED_TRACE(n);
        const fs::path archive = agentFolder / ("damaged-" + std::to_string(++n) + ".olm");
        ASSERT_TRUE(OLMTest::WriteArchiveWithDamagedFirstRecord(
            archive,
            {{inbox + "message_00000.xml", message("Refused")},
             {inbox + "message_00001.xml", message("Second")},
             {"Local/com.microsoft.__Messages/Sent Items/message_00000.xml", message("Sent")}},
            damage));
        auto profile = MakeProfile("damaged-olm-" + std::to_string(n), DraveneMIMEEngineCommon::StoreTypeOLM, archive);
        ASSERT_TRUE(profile);
        EXPECT_EQ(profile->SyncWithSource(true), 2) << ProfileLog(profile);
        const std::string log = ProfileLog(profile);
        EXPECT_NE(log.find("[Error] The archive entry \"" + inbox +
                           "message_00000.xml\" is left out: its central record's ZIP64 extra field is damaged."),
                  std::string::npos)
            << log;
        EXPECT_NE(log.find("[Error] 1 entry of the source could not be read and is left out (details above)."),
                  std::string::npos)
            << log;
        EXPECT_EQ(log.find("successfully completed"), std::string::npos) << log;
        EXPECT_EQ(CachedMessages(profile), (std::vector<std::string> {"Second|", "Sent|"})) << log;
    }
}

// An archive of streamed entries (sizes in data descriptors) whose central directory is cut off:
// every message backs up; with the second message's stream damaged, the backup keeps the first,
// names the damaged entry and the damage, and does not end as a success.
TEST_F(MacMailBackupRun, OLMArchiveOfStreamedEntriesWithoutCentralDirectory)
{
    if (!OLMTest::HavePython())
        GTEST_SKIP() << "python3 is not installed";
    const std::string inbox = "Local/com.microsoft.__Messages/Inbox/";
    const std::vector<std::pair<std::string, std::string>> entries = {
        {inbox + "message_00000.xml", "@message:First"},
        {inbox + "message_00001.xml", "@message:Second"},
        {"Local/com.microsoft.__Messages/Sent Items/message_00000.xml", "@message:Sent"}};
    struct Case {
        const char* name;
        std::vector<std::string> options;
        int result;
        std::vector<std::string> cached;
    };
    const Case cases[] = {
        {"whole", {}, 0, {"First|", "Second|", "Sent|"}},
        {"damaged", {"--damage", inbox + "message_00001.xml"}, 2, {"First|"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> options {"--streamed", "--no-central"};
        options.insert(options.end(), c.options.begin(), c.options.end());
        const std::string name = std::string("streamed-") + c.name;
        const fs::path archive = OLMTest::BuildArchive(agentFolder.Path(), name + ".olm", entries, false, options);
        ASSERT_FALSE(archive.empty());
        auto profile = MakeProfile(name, DraveneMIMEEngineCommon::StoreTypeOLM, archive);
        ASSERT_TRUE(profile);
        EXPECT_EQ(profile->SyncWithSource(true), c.result) << ProfileLog(profile);
        const std::string log = ProfileLog(profile);
        EXPECT_EQ(CachedMessages(profile), c.cached) << log;
        const bool damaged = c.result != 0;
        // Named once, though the run reads the archive's folders more than once.
        const std::string named = "[Error] The archive entry \"" + inbox + "message_00001.xml\" at byte ";
        const size_t first = log.find(named);
        EXPECT_EQ(first != std::string::npos, damaged) << log;
        if (damaged) {
            EXPECT_EQ(log.find(named, first + 1), std::string::npos) << log;
        }
        EXPECT_EQ(log.find("[Error] The source could not be read to its end: every entry after the damage is left "
                           "out (details above).") != std::string::npos,
                  damaged)
            << log;
        EXPECT_EQ(log.find("successfully completed") == std::string::npos, damaged) << log;
    }
}

// The contact and calendar lists of a generated OLM archive back up as vCards and iCalendar
// events through the registered converters; none fails.
TEST_F(MacMailBackupRun, OLMArchiveBacksUpContactsAndEvents)
{
    if (!OLMTest::HavePython())
        GTEST_SKIP() << "python3 is not installed";
    const fs::path archive =
        OLMTest::BuildArchive(agentFolder.Path(), "lists.olm",
                              {{"Accounts/me@example.com/Contacts.xml", "@contacts"},
                               {"Accounts/me@example.com/Calendar.xml", "@calendar"}});
    ASSERT_FALSE(archive.empty());
    auto profile = MakeProfile("olmlists", DraveneMIMEEngineCommon::StoreTypeOLM, archive);
    ASSERT_TRUE(profile);
    ASSERT_EQ(profile->SyncWithSource(true), 0) << ProfileLog(profile);
    const std::string log = ProfileLog(profile);
    EXPECT_EQ(log.find("Number of Items failed"), std::string::npos) << log;
    // One event in the calendar folder, two contacts in the contacts folder.
    EXPECT_NE(log.find("New Items backed up : 1"), std::string::npos) << log;
    EXPECT_NE(log.find("New Items backed up : 2"), std::string::npos) << log;

    // A second run over the unchanged archive stores nothing: each item converts to the same card
    // or event, its UID included.
    ASSERT_EQ(profile->SyncWithSource(false), 0) << ProfileLog(profile);
    const std::string second = ProfileLog(profile).substr(log.size());
    EXPECT_EQ(second.find("Number of Items failed"), std::string::npos) << second;
    EXPECT_EQ(second.find("New Items backed up : 1"), std::string::npos) << second;
    EXPECT_EQ(second.find("New Items backed up : 2"), std::string::npos) << second;
    EXPECT_NE(second.find("New Items backed up : 0"), std::string::npos) << second;
}

// The rich contacts and appointments of a generated OLM archive (every mapped field, a photo,
// children, attendees, zones, all-day, reminders, OPF series): archived through the registered
// converters (none failed) as cards python3-vobject reads and events libical reads; then, from the
// backup and from the archive itself, exported into PST files where pypff finds each as a
// contact or an appointment and readpst writes their values.
TEST_F(MacMailBackupRun, OLMContactsAndEventsArchiveAndExportIntoPST)
{
    if (!VelmoorTest::HaveTool("/usr/bin/readpst") || !OLMTest::HavePython())
        GTEST_SKIP() << "readpst or python3 is not installed";
    DraveneMIMEEngineCommon::RegisterConverters();
    const fs::path archive = agentFolder / "pim.olm";
    ASSERT_TRUE(VelmoorTest::RunCommand({OLMTest::kPython, OLMTest::FixtureScript(), "pim", archive.string()}));
    const std::vector<std::string> names = {"Ann \"Annie\" Lee", "Person 0"};
    const std::vector<std::string> summaries = {
        "Daily every 2 days to an end date", "Every other weekend, all day", "Holiday",
        "Monthly on the 31st, 6 times", "Private", "Review", "Second Tuesday every month, no zone",
        "Weekly Monday and Friday, 10 times", "Weekly Wednesday without end", "Yearly on 15 March, 5 times"};
    std::vector<std::string> items;
    for (const auto& summary : summaries)
        items.push_back("IPM.Appointment\t" + summary);
    for (const auto& name : names)
        items.push_back("IPM.Contact\t" + name);
    std::sort(items.begin(), items.end());

    auto profile = MakeProfile("olmpim", DraveneMIMEEngineCommon::StoreTypeOLM, archive);
    ASSERT_TRUE(profile);
    ASSERT_EQ(profile->SyncWithSource(true), 0) << ProfileLog(profile);
    const std::string log = ProfileLog(profile);
    EXPECT_EQ(log.find("Number of Items failed"), std::string::npos) << log;
    EXPECT_NE(log.find("New Items backed up : 2"), std::string::npos) << log;
    EXPECT_NE(log.find("New Items backed up : 10"), std::string::npos) << log;

    // Read as a restore reads it: the view cache's folders, each item's text from the archive.
    ASSERT_EQ(profile->OpenStores(nullptr, nullptr, ProfileOpenAllButSource, false), 0);
    auto cache = profile->GetStoreByUID(kViewCacheUID);
    ASSERT_TRUE(cache);
    const CardsAndEvents archived = ReadCardsAndEvents(AllFolders(cache->GetRootFolder(0)));
    EXPECT_EQ(NamesInVobject(agentFolder / "olm-archived.vcf", archived.cards), names);
    EXPECT_EQ(SummariesInLibical(archived.events), summaries);
    // Both texts unfolded, so that a value is found whatever its length.
    const auto unfolded = [](const std::vector<std::string>& texts) {
        std::string all;
        for (const auto& text : texts)
            for (size_t k = 0; k < text.size(); ++k) {
                if (text.compare(k, 3, "\r\n ") == 0)
                    k += 2;
                else
                    all += text[k];
            }
        return all;
    };
    const std::string cards = unfolded(archived.cards);
    const std::string events = unfolded(archived.events);
    for (const char* want : {"X-CHILDREN;CHARSET=UTF-8:Tom,Sue", "PHOTO;", "BDAY:1955-03-10"})
        EXPECT_NE(cards.find(want), std::string::npos) << want << "\n" << cards;
    for (const char* want : {"RRULE:FREQ=WEEKLY;INTERVAL=1;BYDAY=MO,FR;COUNT=10", "DTSTART;TZID=Australia/Sydney:",
                             "RECURRENCE-ID;VALUE=DATE:20210701", "TRIGGER:-PT15M", "ATTENDEE;ROLE=OPT-PARTICIPANT"})
        EXPECT_NE(events.find(want), std::string::npos) << want << "\n" << events;
    const fs::path fromBackup = ExportIntoPST(archived.folders, agentFolder / "olm-from-backup", 12);
    profile->CloseStores();

    std::shared_ptr<DraveneMIMEEngineCommon::AssetStoreBase> source;
    DraveneMIMEEngineCommon::LocationList locations {DraveneMIMEEngineCommon::MakeLocalStorageLocation(
        DVPlatform::FromHostPath(archive.string()), 0, 0, 0, "export", 0)};
    ASSERT_EQ(DraveneMIMEEngineCommon::CreateSourceStore(DraveneMIMEEngineCommon::StoreTypeOLM, u"", "", locations, u"",
                                                         source, 0, 0),
              0);
    ASSERT_EQ(source->OpenStore({}, nullptr, nullptr, nullptr, false, false, nullptr, nullptr), 0);
    const CardsAndEvents direct = ReadCardsAndEvents(AllFolders(source->GetRootFolder(0)));
    EXPECT_EQ(direct.cards.size(), 2u);
    EXPECT_EQ(direct.events.size(), 10u);
    const fs::path fromSource = ExportIntoPST(direct.folders, agentFolder / "olm-from-source", 12);
    source->CloseStore(nullptr, nullptr);

    for (const auto& [file, name] : {std::pair {fromBackup, "backup"}, std::pair {fromSource, "source"}}) {
        SCOPED_TRACE(name);
        ASSERT_FALSE(file.empty());
        EXPECT_EQ(MessagesInPypff(file), items);
        const std::string listed = ReadpstText(file, file.parent_path() / "readpst");
        for (const char* want : {"FN:Ann \"Annie\" Lee", "EMAIL:ann@work.example.com", "EMAIL:ann@home.example.com",
                                 "ORG:Acme\\, Ltd", "TEL;TYPE=cell,voice:+44 7700 900123", "SUMMARY:Review",
                                 "SUMMARY:Weekly Monday and Friday\\, 10 times", "LOCATION:Room 4\\, first floor",
                                 "DTSTART;VALUE=DATE-TIME:20210601T090000Z", "BDAY:1955-03-10"})
            EXPECT_NE(listed.find(want), std::string::npos) << want << "\n" << listed;
    }
}

}  // namespace MacMailBackupRunTest
