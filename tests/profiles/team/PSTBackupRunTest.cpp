// Backup runs end to end from a PST and an OST file: the PST store as the source, the view cache
// and an archive collection, with the message, contact and calendar converters stood in for by
// small fakes. Every e-mail is archived once, the kinds the run skips are reported, and a second
// run archives nothing new. With the real message converter registered, what the run caches of
// every message agrees with the independent readers (lspst, readpst, pffexport), and so does every
// message read back from the archive: sender, recipients, decoded bodies, attachments by sha256.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include "assets/factories/StoreCreatorRegistry.h"
#include "assets/factories/StoreFactories.h"
#include "converters/ConvertersRegistration.h"
#include "core/sqlite/DBSchemaInfo.h"
#include "core/text/StringConversions.h"
#include "core/text/UUID.h"
#include "core/types/StoreType.h"
#include "platform/HostPath.h"
#include "profiles/engine/IAppSecurityManager.h"
#include "profiles/managers/SetupInfo.h"
#include "profiles/team/VMRTeamProfile.h"
#include "profiles/team/VMRTeamProfileManager.h"
#include "pst/messaging/Message.h"
#include "pst/store/PSTConverterSeams.h"
#include "pst/store/PSTStoreRegistration.h"
#include "stores/archive/ArchiveStores.h"
#include "assets/AssetFolder.h"
#include "assets/AssetIterator.h"
#include "streams/ContainerData.h"
#include "stores/viewcache/DVViewCacheAssetStore.h"
#include "stores/viewcache/ViewCacheStores.h"
#include "tests/profiles/engine/BackupRunTestSupport.h"
#include "tests/profiles/team/FixedAgent.h"
#include "tests/profiles/team/LocalBackupProfile.h"
#include "tests/profiles/team/TeamProfileFixture.h"
#include "tests/pst/DamagedPstFiles.h"
#include "tests/pst/PeerTools.h"
#include "tests/pstbuilder/Damage.h"
#include "tests/pstbuilder/StoreBuilder.h"

using namespace VMRAppCommon;
namespace fs = std::filesystem;
namespace pb = VelmoorTest::PstBuilder;

namespace PSTBackupRunTest {

using TeamProfileTest::LocalStoreSetup;

constexpr char kCollectionUID[] = "6e2f0c3a-7a1b-4c2d-9e3f-0a1b2c3d4e5f";
constexpr char kViewCacheUID[] = "viewcache";
constexpr char kSourceUID[] = "source";

// A stand-in for the PST-to-MIME converter: the subject and the node id as the Message-ID.
int FakeMessageToMIME(std::ostream& out, pstsdk::message& message, const DraveneMIMEEngineCommon::PSTConversionContext&,
                      bool mbox, DraveneMIMEEngineCommon::CancelPtr, DraveneMIMEEngineCommon::LoggerPtr)
{
    const auto& bag = message.get_property_bag();
    const std::string subject = DraveneStringUtilities::WideToUTF8(bag.read_string_prop(0x0037001F));
    const char* eol = mbox ? "\n" : "\r\n";
    if (mbox)
        out << "From - Tue Jan  2 10:00:00 2024\n";
    out << "From: sender@example.org" << eol << "To: you@example.org" << eol << "Subject: " << subject << eol
        << "Date: Tue, 02 Jan 2024 10:00:00 +0000" << eol << "Message-ID: <" << message.get_id() << "@pst.test>"
        << eol << eol << "body" << eol;
    return 0;
}

int FakeContactToVCF(std::ostream& out, pstsdk::message& message, const DraveneMIMEEngineCommon::PSTConversionContext&,
                     int, DraveneMIMEEngineCommon::CancelPtr, DraveneMIMEEngineCommon::LoggerPtr)
{
    out << "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Contact " << message.get_id() << "\r\nN:" << message.get_id()
        << ";;;;\r\nEND:VCARD\r\n";
    return 0;
}

int FakeItemToICS(std::ostream& out, pstsdk::message& message, const DraveneMIMEEngineCommon::PSTConversionContext&,
                  int, bool, DraveneMIMEEngineCommon::CancelPtr, DraveneMIMEEngineCommon::LoggerPtr)
{
    out << "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Velmoor//Test//EN\r\nBEGIN:VEVENT\r\nUID:" << message.get_id()
        << "@pst.test\r\nDTSTAMP:20240102T100000Z\r\nDTSTART:20240102T100000Z\r\nDTEND:20240102T110000Z\r\n"
           "SUMMARY:Event "
        << message.get_id() << "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    return 0;
}

class PSTBackupRun : public TeamProfileTest::LocalBackupFixture {
protected:
    void RegisterSources() override
    {
        stores = {kSourceUID, kCollectionUID, kViewCacheUID};
        DraveneMIMEEngineCommon::RegisterPSTStoreCreators();
    }
    void SetUp() override
    {
        LocalBackupFixture::SetUp();
        auto& seams = DraveneMIMEEngineCommon::GetPSTConverterSeams();
        seams.messageToMIME = FakeMessageToMIME;
        seams.contactToVCF = FakeContactToVCF;
        seams.itemToICS = FakeItemToICS;
    }
    void TearDown() override
    {
        LocalBackupFixture::TearDown();
        DraveneMIMEEngineCommon::ResetPSTConverterSeams();
    }
    // Live rows of a view-cache table.
    int64_t CachedRows(const std::shared_ptr<VMRTeamProfile>& profile, const std::string& table)
    {
        auto cache = std::dynamic_pointer_cast<DraveneMIMEEngineCommon::DVViewCacheAssetStore>(
            profile->GetStoreByUID(kViewCacheUID));
        if (!cache)
            return -1;
        sqlite3* handle = nullptr;
        int64_t rows = -1;
        if (sqlite3_open_v2(DVPlatform::ToHostPath(cache->GetStorePath()).c_str(), &handle, SQLITE_OPEN_READONLY,
                            nullptr) == SQLITE_OK) {
            sqlite3_stmt* count = nullptr;
            sqlite3_prepare_v2(handle, ("SELECT COUNT(*) FROM " + table).c_str(), -1, &count, nullptr);
            if (count && sqlite3_step(count) == SQLITE_ROW)
                rows = sqlite3_column_int64(count, 0);
            sqlite3_finalize(count);
        }
        sqlite3_close_v2(handle);
        return rows;
    }
    std::string CachePath(const std::shared_ptr<VMRTeamProfile>& profile)
    {
        auto cache = std::dynamic_pointer_cast<DraveneMIMEEngineCommon::DVViewCacheAssetStore>(
            profile->GetStoreByUID(kViewCacheUID));
        return cache ? DVPlatform::ToHostPath(cache->GetStorePath()) : std::string();
    }
    std::vector<std::string> CachedMessageIds(const std::shared_ptr<VMRTeamProfile>& profile)
    {
        auto cache = std::dynamic_pointer_cast<DraveneMIMEEngineCommon::DVViewCacheAssetStore>(
            profile->GetStoreByUID(kViewCacheUID));
        if (!cache)
            return {};
        sqlite3* handle = nullptr;
        std::vector<std::string> ids;
        if (sqlite3_open_v2(DVPlatform::ToHostPath(cache->GetStorePath()).c_str(), &handle, SQLITE_OPEN_READONLY,
                            nullptr) == SQLITE_OK) {
            sqlite3_stmt* select = nullptr;
            sqlite3_prepare_v2(handle, "SELECT MESSAGEID FROM MessageDetailsV1 WHERE DATEEXPIRED IS NULL", -1, &select,
                               nullptr);
            while (select && sqlite3_step(select) == SQLITE_ROW)
                ids.push_back(reinterpret_cast<const char*>(sqlite3_column_text(select, 0)));
            sqlite3_finalize(select);
        }
        sqlite3_close_v2(handle);
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    // Every e-mail the profile backed up, read back from its archive as RFC 822 text into
    // DIR/<n>.eml; their number, or -1 when the stores cannot be walked.
    int64_t WriteArchivedMail(const std::shared_ptr<VMRTeamProfile>& profile, const fs::path& dir)
    {
        // Read as a restore reads it: the view cache's folders, each item's text from the archive.
        if (profile->OpenStores(nullptr, nullptr, ProfileOpenAllButSource, false) != 0)
            return -1;
        auto archive = profile->GetStoreByUID(kViewCacheUID);
        if (!archive)
            return -1;
        fs::create_directories(dir);
        int64_t written = 0;
        std::vector<std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolder>> pending{archive->GetRootFolder(0)};
        while (!pending.empty() && pending.back()) {
            auto folder = pending.back();
            pending.pop_back();
            for (auto& child : folder->GetSubFolders())
                pending.push_back(child);
            auto it = folder->GetAssetIterator(DraveneMIMEEngineCommon::AllAssets, nullptr, nullptr, nullptr);
            if (!it || it->Initialize() != 0)
                return -1;
            for (; it->IsValid(); it->Increment()) {
                auto result = it->Dereference();
                auto email = std::dynamic_pointer_cast<DraveneMIMEEngineCommon::IEmailAsset>(result ? result->GetAsset() : nullptr);
                if (!email)
                    return -1;
                auto data = std::make_shared<std::vector<uint8_t>>();
                auto bytes = std::make_shared<DraveneMIMEEngineCommon::DVContainerData<std::vector<uint8_t>>>(data);
                if (email->ConvertToEML(bytes, nullptr, nullptr) != 0)
                    return -1;
                std::ofstream(dir / (std::to_string(++written) + ".eml"), std::ios::binary)
                    .write(reinterpret_cast<const char*>(data->data()), std::streamsize(data->size()));
            }
        }
        profile->CloseStores();
        return written;
    }
};

pb::MessageSpec Item(const std::string& subject, const std::string& messageClass = "IPM.Note")
{
    pb::MessageSpec m;
    m.subject = subject;
    m.body = "body of " + subject;
    m.messageClass = messageClass;
    return m;
}

TEST_F(PSTBackupRun, EveryMailContactAndCalendarItemIsArchivedOnceFromPSTAndOSTFiles)
{
    struct Case {
        const char* name;
        pb::Variant variant;
        int type;
    };
    const Case cases[] = {{"unicode.pst", pb::Variant::Unicode, DraveneMIMEEngineCommon::StoreTypePST},
                          {"ansi.pst", pb::Variant::Ansi, DraveneMIMEEngineCommon::StoreTypePST},
                          {"mail.ost", pb::Variant::Ost2013, 40}};
    for (const auto& c : cases) {
        pb::FolderSpec inbox{"Inbox", {Item("first"), Item("second"), Item("third")},
                             {pb::FolderSpec{"Sub", {Item("deep")}, {}}}};
        pb::FolderSpec twin{"Inbox", {Item("twin")}, {}};
        pb::FolderSpec tasks{"Tasks", {Item("a task", "IPM.Task")}, {}};
        tasks.containerClass = "IPF.Task";
        pb::FolderSpec contacts{"Contacts", {Item("a contact", "IPM.Contact"), Item("another", "IPM.Contact")}, {}};
        contacts.containerClass = "IPF.Contact";
        pb::FolderSpec calendar{"Calendar", {Item("a meeting", "IPM.Appointment")}, {}};
        calendar.containerClass = "IPF.Appointment";
        pb::StoreOptions options;
        options.ndb.variant = c.variant;
        pb::StoreManifest manifest;
        const fs::path file = agentFolder / c.name;
        pb::WriteBytes(file, pb::BuildStore(options, {inbox, twin, tasks, contacts, calendar}, &manifest));

        auto profile = MakeProfile(std::string("pst-") + std::to_string(int(c.variant)), c.type, file);
        ASSERT_TRUE(profile) << c.name;
        ASSERT_EQ(profile->SyncWithSource(true), 0) << c.name << "\n" << ProfileLog(profile);
        std::vector<std::string> expected;
        for (const auto& m : manifest.messages)
            if (m.spec.messageClass == "IPM.Note")
                expected.push_back("<" + std::to_string(m.nid) + "@pst.test>");
        std::sort(expected.begin(), expected.end());
        ASSERT_EQ(expected.size(), 5u);
        auto cached = CachedMessageIds(profile);
        for (auto& id : cached)
            if (id.front() != '<')
                id = "<" + id + ">";
        EXPECT_EQ(cached, expected) << c.name << "\n" << ProfileLog(profile);
        // Contacts and calendar items are archived once each too.
        EXPECT_EQ(CachedRows(profile, "ContactDetailsV1"), 2) << c.name << "\n" << ProfileLog(profile);
        EXPECT_EQ(CachedRows(profile, "CalendarDetailsV1"), 1) << c.name << "\n" << ProfileLog(profile);
        const std::string first = ProfileLog(profile);
        // The task reaches the run, which says it skips it.
        EXPECT_NE(first.find("Subject: a task\r\n[Skipped]"), std::string::npos) << c.name << "\n" << first;

        ASSERT_EQ(profile->SyncWithSource(false), 0) << c.name;
        const std::string second = ProfileLog(profile).substr(first.size());
        EXPECT_NE(second.find("New Items backed up : 0"), std::string::npos) << c.name << "\n" << second;
        for (const char* copied : {"New Items backed up : 1", "New Items backed up : 2", "New Items backed up : 3"})
            EXPECT_EQ(second.find(copied), std::string::npos) << c.name << "\n" << second;
        EXPECT_EQ(CachedMessageIds(profile).size(), 5u) << c.name;
        EXPECT_EQ(CachedRows(profile, "ContactDetailsV1"), 2) << c.name;
        EXPECT_EQ(CachedRows(profile, "CalendarDetailsV1"), 1) << c.name;
    }
}

TEST_F(PSTBackupRun, ConvertedMailAgreesWithTheIndependentReaders)
{
    for (const char* tool : {"/usr/bin/lspst", "/usr/bin/readpst", "/usr/bin/pffexport"})
        if (!VelmoorTest::HaveTool(tool))
            GTEST_SKIP() << tool << " is needed";
    DraveneMIMEEngineCommon::RegisterConverters();
    struct Case {
        const char* name;
        pb::Variant variant;
        int type;
    };
    // pffexport cannot open OST 2013 files: the OST is compared with lspst and readpst alone.
    const Case cases[] = {{"peers.pst", pb::Variant::Unicode, DraveneMIMEEngineCommon::StoreTypePST},
                          {"peers.ost", pb::Variant::Ost2013, 40}};
    for (const auto& c : cases) {
        auto folders = pb::GenerateFolders(2, 9, 11, 4);
        pb::MessageSpec accents;
        accents.subject = "R\xC3\xA9sum\xC3\xA9 \xE2\x82\xAC";
        accents.body = "Corps du message\r\n";
        accents.senderName = "J\xC3\xA9r\xC3\xB4me";
        accents.senderAddress = "jerome@example.org";
        accents.deliveryTime = 132500000000000000ull;
        accents.recipients = {{"\xC3\x85sa", "asa@example.org", 1}, {"Bj\xC3\xB6rn", "bjorn@example.org", 2}};
        pb::AttachmentSpec named;
        named.filename = "cv-\xC3\xA9t\xC3\xA9.pdf";
        named.payload = pb::Bytes(5000, 0x41);
        accents.attachments = {named};
        folders[0].messages.push_back(accents);
        pb::StoreOptions options;
        options.ndb.variant = c.variant;
        const fs::path file = agentFolder / c.name;
        pb::WriteBytes(file, pb::BuildStore(options, folders));

        auto profile = MakeProfile(std::string("peers-") + std::to_string(int(c.variant)), c.type, file);
        ASSERT_TRUE(profile) << c.name;
        ASSERT_EQ(profile->SyncWithSource(true), 0) << c.name << "\n" << ProfileLog(profile);
        const size_t listed = VelmoorTest::ListWithLspst(file).messages;
        EXPECT_EQ(listed, 19u) << c.name;
        EXPECT_EQ(CachedMessageIds(profile).size(), listed) << c.name << "\n" << ProfileLog(profile);

        const fs::path readpst = agentFolder / (std::string(c.name) + ".readpst");
        const fs::path pff = agentFolder / (std::string(c.name) + ".pff");
        fs::create_directories(readpst);
        using VelmoorTest::Quoted;
        // In one process: readpst's forked jobs (-j 1) crashed now and then on this very file
        // under load (exit 139), with the same bytes every run.
        ASSERT_EQ(VelmoorTest::RunCommand("/usr/bin/readpst -q -e -8 -j 0 -o " + Quoted(readpst) + " " + Quoted(file))
                      .exitCode,
                  0);
        const bool ost = c.variant == pb::Variant::Ost2013;
        if (!ost)
            ASSERT_EQ(VelmoorTest::RunCommand("/usr/bin/pffexport -q -t " + Quoted(pff) + " " + Quoted(file)).exitCode, 0);
        const auto compared =
            VelmoorTest::RunCommand(std::string("/usr/bin/python3 ") + VELMOOR_BACKUP_PEERS_SCRIPT + " '" +
                                    CachePath(profile) + "' " + Quoted(readpst) + " " +
                                    (ost ? std::string("-") : Quoted(fs::path(pff.string() + ".export"))));
        EXPECT_EQ(compared.exitCode, 0) << c.name << "\n" << compared.output;
        EXPECT_NE(compared.output.find("compared 19\n"), std::string::npos) << c.name << "\n" << compared.output;

        // What the archive holds, read back: sender, decoded bodies and attachments (name, sha256)
        // equal readpst's, recipients, bodies and attachments pffexport's.
        const fs::path archived = agentFolder / (std::string(c.name) + ".archived");
        EXPECT_EQ(WriteArchivedMail(profile, archived), int64_t(listed)) << c.name;
        const fs::path messagePeers =
            fs::path(VELMOOR_BACKUP_PEERS_SCRIPT).parent_path().parent_path().parent_path() / "converters" / "mail" /
            "compare_peers.py";
        fs::create_directories(pff.string() + ".none");
        const auto read = VelmoorTest::RunCommand("/usr/bin/python3 " + Quoted(messagePeers) + " " + Quoted(archived) +
                                                  " " + Quoted(readpst) + " " +
                                                  Quoted(ost ? fs::path(pff.string() + ".none") : fs::path(pff.string() + ".export")));
        if (ost) {
            // Without pffexport's folders only the lines about readpst count.
            EXPECT_EQ(read.output.find("from readpst"), std::string::npos) << c.name << "\n" << read.output;
            EXPECT_EQ(read.output.find("defects"), std::string::npos) << c.name << "\n" << read.output;
        } else {
            EXPECT_EQ(read.exitCode, 0) << c.name << "\n" << read.output;
        }
        EXPECT_NE(read.output.find("compared 19\n"), std::string::npos) << c.name << "\n" << read.output;

        const std::string first = ProfileLog(profile);
        ASSERT_EQ(profile->SyncWithSource(false), 0) << c.name;
        const std::string second = ProfileLog(profile).substr(first.size());
        EXPECT_NE(second.find("New Items backed up : 0"), std::string::npos) << c.name << "\n" << second;
        EXPECT_EQ(CachedMessageIds(profile).size(), listed) << c.name;
    }
}

// What an export of the backup reads: the view cache's folders and each item from the archive. An
// OLE object comes back as its whole storage (pypff's bytes), a contact filed among mail and an
// appointment in Deleted Items come back with their folders' mail, each as its own kind.
TEST_F(PSTBackupRun, OLEObjectsAndItemsOutsideTheirKindsFolderComeBackFromTheBackup)
{
    if (VelmoorTest::RunCommand("/usr/bin/python3 -c 'import pypff'").exitCode != 0)
        GTEST_SKIP() << "pypff is needed";
    DraveneMIMEEngineCommon::RegisterConverters();
    // The real mail converter; the stand-ins for the card and the event, which need no named
    // properties the builder would have to write.
    auto& seams = DraveneMIMEEngineCommon::GetPSTConverterSeams();
    seams.contactToVCF = FakeContactToVCF;
    seams.itemToICS = FakeItemToICS;

    pb::MessageSpec mail = Item("with a picture");
    mail.attachments = {pb::PictureObject()};
    pb::FolderSpec inbox{"Inbox", {mail, Item("Ann Lee", "IPM.Contact")}, {}};
    pb::FolderSpec deleted{"Deleted Items", {Item("Old meeting", "IPM.Appointment"), Item("gone")}, {}};
    const fs::path file = agentFolder / "kinds.pst";
    pb::WriteBytes(file, pb::BuildStore({}, {inbox, deleted}));

    auto profile = MakeProfile("kinds", DraveneMIMEEngineCommon::StoreTypePST, file);
    ASSERT_TRUE(profile);
    ASSERT_EQ(profile->SyncWithSource(true), 0) << ProfileLog(profile);
    EXPECT_EQ(CachedRows(profile, "ContactDetailsV1"), 1) << ProfileLog(profile);
    EXPECT_EQ(CachedRows(profile, "CalendarDetailsV1"), 1) << ProfileLog(profile);

    ASSERT_EQ(profile->OpenStores(nullptr, nullptr, ProfileOpenAllButSource, false), 0);
    auto cache = profile->GetStoreByUID(kViewCacheUID);
    ASSERT_TRUE(cache);
    std::multiset<std::string> found;
    const fs::path eml = agentFolder / "picture.eml";
    std::vector<std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolder>> pending{cache->GetRootFolder(0)};
    while (!pending.empty()) {
        auto folder = pending.back();
        pending.pop_back();
        for (auto& child : folder->GetSubFolders())
            pending.push_back(child);
        auto it = folder->GetAssetIterator(DraveneMIMEEngineCommon::AllAssets, nullptr, nullptr, nullptr);
        ASSERT_TRUE(it);
        ASSERT_EQ(it->Initialize(), 0);
        for (; it->IsValid(); it->Increment()) {
            auto result = it->Dereference();
            auto asset = result ? result->GetAsset() : nullptr;
            ASSERT_TRUE(asset) << DraveneStringUtilities::WideToUTF8(folder->GetName());
            found.insert(DraveneStringUtilities::WideToUTF8(folder->GetName()) + ":" + std::to_string(asset->GetAssetType()));
            auto email = std::dynamic_pointer_cast<DraveneMIMEEngineCommon::IEmailAsset>(asset);
            if (!email || email->GetSubject() != u"with a picture")
                continue;
            auto data = std::make_shared<std::vector<uint8_t>>();
            auto bytes = std::make_shared<DraveneMIMEEngineCommon::DVContainerData<std::vector<uint8_t>>>(data);
            ASSERT_EQ(email->ConvertToEML(bytes, nullptr, nullptr), 0);
            std::ofstream(eml, std::ios::binary).write(reinterpret_cast<const char*>(data->data()), std::streamsize(data->size()));
        }
    }
    profile->CloseStores();
    EXPECT_EQ(found, (std::multiset<std::string>{"Inbox:2", "Inbox:3", "Deleted Items:4", "Deleted Items:2"}));

    // The archived part's bytes and name against pypff's attachment of the source file.
    const auto script = agentFolder / "compare.py";
    std::ofstream(script) << "import sys, email, email.policy, pypff\n"
                             "m = email.message_from_binary_file(open(sys.argv[1], 'rb'), policy=email.policy.default)\n"
                             "parts = [p for p in m.iter_attachments()]\n"
                             "f = pypff.file(); f.open(sys.argv[2])\n"
                             "inbox = [s for s in f.get_root_folder().get_sub_folder(0).sub_folders if s.name == 'Inbox'][0]\n"
                             "a = [x for x in inbox.sub_messages if x.subject == 'with a picture'][0].get_attachment(0)\n"
                             "theirs = a.read_buffer(a.size)\n"
                             "print(len(parts), parts[0].get_filename(), len(theirs), parts[0].get_content() == theirs)\n";
    const auto compared = VelmoorTest::RunCommand("/usr/bin/python3 " + VelmoorTest::Quoted(script) + " " +
                                                  VelmoorTest::Quoted(eml) + " " + VelmoorTest::Quoted(file));
    EXPECT_EQ(compared.exitCode, 0) << compared.output;
    EXPECT_EQ(compared.output, "1 Picture (Device Independent Bitmap) 21504 True\n");
}

// A damaged copy of a PST file: a message whose attachment block fails its check, or whose
// recipient table does, is not backed up with less (no such message reaches the backup), and the
// run says so; the intact message beside it is backed up.
TEST_F(PSTBackupRun, MessagesOfADamagedFileAreFailedNeverBackedUpChanged)
{
    DraveneMIMEEngineCommon::RegisterConverters();
    struct Case {
        const char* name;
        pb::Bytes marker;  // bytes found only in the damaged block
    };
    const Case cases[] = {{"attachment", pb::AttachmentDataMarker()}, {"recipients", pb::RecipientTableMarker()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pb::MessageSpec damaged = Item("damaged");
        damaged.recipients = {{"Bob", "bob@example.org", 2}};
        pb::AddDamageTargets(damaged);
        pb::StoreOptions options;
        options.ndb.crypt = pb::Crypt::None;
        pb::Bytes bytes = pb::BuildStore(options, {pb::FolderSpec{"Inbox", {damaged, Item("intact")}, {}}});
        ASSERT_TRUE(pb::StaleBlockAt(bytes, c.marker));
        const fs::path file = agentFolder / (std::string(c.name) + ".pst");
        pb::WriteBytes(file, bytes);

        auto profile = MakeProfile(std::string("damaged-") + c.name, DraveneMIMEEngineCommon::StoreTypePST, file);
        ASSERT_TRUE(profile);
        profile->SyncWithSource(true);
        const std::string log = ProfileLog(profile);
        // Only the intact message is backed up.
        EXPECT_EQ(CachedRows(profile, "MessageDetailsV1"), 1) << log;
        const size_t error = log.find("[Error] Unable to get asset data for the item");
        ASSERT_NE(error, std::string::npos) << log;
        EXPECT_NE(log.find("Subject : damaged", error), std::string::npos) << log;
        EXPECT_NE(log.find("New Items backed up : 1"), std::string::npos) << log;
        EXPECT_NE(log.find("Number of Items failed: 1"), std::string::npos) << log;
        // The file cannot give the message: the next run asks for it again, and no more is promised.
        EXPECT_NE(log.find("1 because the source could not give it (details above). The source itself could not "
                           "give it"),
                  std::string::npos)
            << log;
        EXPECT_EQ(log.find("The next backup copies them"), std::string::npos) << log;
    }
}

// A PST file cut short, as a copy that stopped part way leaves it: cut through its data, through
// the B-tree roots, or (as where a file's B-tree pages lie before the cut) with every block past a
// point of its data gone. The run never reports success unless it backed up every message, it
// names each message it left out, and it backs up every message the independent reader can still
// read whole.
TEST_F(PSTBackupRun, AFileCutShortIsReportedAsNotBackedUpWhole)
{
    const bool havePypff = VelmoorTest::RunCommand("/usr/bin/python3 -c 'import pypff'").exitCode == 0;
    DraveneMIMEEngineCommon::RegisterConverters();
    pb::StoreOptions options;
    options.ndb.crypt = pb::Crypt::None;
    pb::StoreManifest manifest;
    const pb::Bytes whole = pb::BuildStore(options, pb::GenerateFolders(3, 7, 5), &manifest);
    ASSERT_EQ(manifest.messages.size(), 21u);
    const auto root = [&](uint8_t type) {
        const pb::PageRecord* top = nullptr;
        for (const auto& page : manifest.ndb.pages)
            if (page.type == type && (!top || page.level > top->level))
                top = &page;
        return top ? size_t(top->address) : size_t(0);
    };
    uint64_t dataStart = ~0ull, dataEnd = 0;
    for (const auto& block : manifest.ndb.blocks) {
        dataStart = std::min(dataStart, block.address);
        dataEnd = std::max(dataEnd, block.address);
    }
    const auto inData = [&](double share) { return size_t(dataStart + uint64_t(double(dataEnd - dataStart) * share)); };
    struct Cut {
        const char* name;
        size_t at;
        bool pagesKept;  // the B-tree pages lie before the cut
    };
    const Cut cuts[] = {{"file cut at 25 %", whole.size() / 4, false},
                        {"file cut at 50 %", whole.size() / 2, false},
                        {"file cut at 75 %", whole.size() * 3 / 4, false},
                        {"file cut inside the NBT root", root(0x81) + 100, false},
                        {"file cut inside the BBT root", root(0x80) + 100, false},
                        {"data cut at 1 %, the folders' nodes with it", inData(0.01), true},
                        {"data cut at 25 %", inData(0.25), true},
                        {"data cut at 50 %", inData(0.5), true},
                        {"data cut at 75 %", inData(0.75), true}};
    int n = 0;
    for (const auto& cut : cuts) {
        SCOPED_TRACE(cut.name);
        ASSERT_LT(cut.at, whole.size());
        pb::Bytes bytes(whole.begin(), whole.begin() + std::ptrdiff_t(cut.at));
        if (cut.pagesKept) {
            bytes = whole;
            pb::PlaceBlocksPastEnd(bytes, options.ndb.variant, manifest.ndb, cut.at);
        }
        const std::string uid = "cut-" + std::to_string(++n);
        const fs::path file = agentFolder / (uid + ".pst");
        pb::WriteBytes(file, bytes);

        auto profile = MakeProfile(uid, DraveneMIMEEngineCommon::StoreTypePST, file);
        ASSERT_TRUE(profile);
        const int result = profile->SyncWithSource(true);
        const std::string log = ProfileLog(profile);
        const int64_t backedUp = CachedRows(profile, "MessageDetailsV1");
        ASSERT_GE(backedUp, 0) << log;
        if (backedUp < 21) {
            EXPECT_NE(result, 0) << log;
            EXPECT_EQ(log.find("successfully completed"), std::string::npos) << log;
        }
        // Each message is backed up or named in the log: by its subject, or by its node id where
        // not even its subject can be read.
        if (log.find("[Error] Failed to open following store") == std::string::npos) {
            const auto namedBySubject = [&](const std::string& subject) {
                const std::string line = "Subject : " + subject;
                for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
                    if (at + line.size() < log.size() && (log[at + line.size()] == '\r' || log[at + line.size()] == '\n'))
                        return true;
                return false;
            };
            // A folder left out names its items with it.
            const auto folderLeftOut = [&](uint32_t nid) {
                for (;;) {
                    char hex[16];
                    std::snprintf(hex, sizeof(hex), "0x%04X", nid);
                    // Named by the node id alone, or by the path and item count its parent gives.
                    if (log.find(std::string("[Error] The PST folder ") + hex + " below") != std::string::npos ||
                        log.find(std::string("(node ") + hex + ") is left out") != std::string::npos)
                        return true;
                    const auto folder = std::find_if(manifest.folders.begin(), manifest.folders.end(),
                                                     [&](const pb::FolderRecord& f) { return f.nid == nid; });
                    if (folder == manifest.folders.end() || folder->parentNid == nid)
                        return false;
                    nid = folder->parentNid;
                }
            };
            int64_t named = 0;
            for (const auto& m : manifest.messages)
                if (namedBySubject(m.spec.subject) || folderLeftOut(m.folderNid) ||
                    log.find("[Error] The item " + std::to_string(m.nid) + " of the PST folder") != std::string::npos)
                    ++named;
            EXPECT_EQ(backedUp + named, 21) << log;
        } else {
            EXPECT_EQ(backedUp, 0) << log;
        }
        if (!havePypff)
            continue;
        // The messages pypff reads whole: subject, body, every attachment's bytes.
        const auto script = agentFolder / "whole.py";
        std::ofstream(script) << "import sys, pypff\n"
                                 "def walk(folder):\n"
                                 "    n = 0\n"
                                 "    for i in range(folder.number_of_sub_messages):\n"
                                 "        try:\n"
                                 "            m = folder.get_sub_message(i)\n"
                                 "            m.subject; m.plain_text_body\n"
                                 "            for k in range(m.number_of_attachments):\n"
                                 "                a = m.get_attachment(k); a.read_buffer(a.size)\n"
                                 "            n += 1\n"
                                 "        except Exception:\n"
                                 "            pass\n"
                                 "    for i in range(folder.number_of_sub_folders):\n"
                                 "        try:\n"
                                 "            n += walk(folder.get_sub_folder(i))\n"
                                 "        except Exception:\n"
                                 "            pass\n"
                                 "    return n\n"
                                 "try:\n"
                                 "    f = pypff.file(); f.open(sys.argv[1]); print(walk(f.get_root_folder()))\n"
                                 "except Exception:\n"
                                 "    print(0)\n";
        const auto theirs = VelmoorTest::RunCommand("/usr/bin/python3 " + VelmoorTest::Quoted(script) + " " +
                                                    VelmoorTest::Quoted(file));
        ASSERT_EQ(theirs.exitCode, 0) << theirs.output;
        EXPECT_GE(backedUp, std::stoll(theirs.output)) << log;
    }
}

TEST_F(PSTBackupRun, ContactsArchiveAsStableCardsThroughTheRealConverterAndNotesAreSkipped)
{
    DraveneMIMEEngineCommon::RegisterConverters();
    pb::FolderSpec contacts{"Contacts", {Item("Ann Archer", "IPM.Contact"), Item("Bob Baker", "IPM.Contact")}, {}};
    contacts.containerClass = "IPF.Contact";
    pb::FolderSpec notes{"Notes", {Item("remember the milk", "IPM.StickyNote")}, {}};
    notes.containerClass = "IPF.StickyNote";
    const fs::path file = agentFolder / "cards.pst";
    pb::WriteBytes(file, pb::BuildStore({}, {contacts, notes}));

    auto profile = MakeProfile("cards", DraveneMIMEEngineCommon::StoreTypePST, file);
    ASSERT_TRUE(profile);
    ASSERT_EQ(profile->SyncWithSource(true), 0) << ProfileLog(profile);
    const std::string first = ProfileLog(profile);
    EXPECT_EQ(CachedRows(profile, "ContactDetailsV1"), 2) << first;
    const size_t skipped = first.find("Skipping following item because it is not supported:");
    EXPECT_NE(skipped, std::string::npos) << first;
    EXPECT_NE(first.find("Subject : remember the milk", skipped), std::string::npos) << first;
    // The second run finds every card unchanged: the UIDs are the same texts as before.
    ASSERT_EQ(profile->SyncWithSource(false), 0);
    const std::string second = ProfileLog(profile).substr(first.size());
    EXPECT_NE(second.find("New Items backed up : 0"), std::string::npos) << second;
    EXPECT_EQ(second.find("New Items backed up : 1"), std::string::npos) << second;
    EXPECT_EQ(second.find("New Items backed up : 2"), std::string::npos) << second;
    EXPECT_EQ(CachedRows(profile, "ContactDetailsV1"), 2);
}

TEST_F(PSTBackupRun, AppointmentsArchiveAsStableEventsThroughTheRealConverter)
{
    DraveneMIMEEngineCommon::RegisterConverters();
    const pb::Bytes appointmentSet = {0x02, 0x20, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00,
                                      0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
    pb::StoreOptions options;
    // The builder's own names take 0x8000 and 0x8001; these follow from 0x8002.
    options.namedProps = {
        {appointmentSet, false, 0x820D, ""},  // 0x8002 start
        {appointmentSet, false, 0x820E, ""},  // 0x8003 end
        {appointmentSet, false, 0x8216, ""},  // 0x8004 recurrence
        {appointmentSet, false, 0x8234, ""},  // 0x8005 zone description
    };
    const auto filetime = [](uint64_t unix) { return (unix + 11644473600ull) * 10000000ull; };
    pb::MessageSpec single = Item("a meeting", "IPM.Appointment");
    single.extraProps = {pb::TimeProp(0x8002, filetime(1718013600)), pb::TimeProp(0x8003, filetime(1718017200))};
    // The published weekly series with its 16 Apr 2007 occurrence moved: one item, two events.
    pb::MessageSpec series = Item("weekly", "IPM.Appointment");
    const char* const weeklyWithException =
        "043004300B2001000000C0210000010000000000000032000000222000000C0000000000000001000000A096BC"
        "0C01000000A096BC0C8020BC0C20ADBC0C0630000009300000580200007602000001003499BC0C5299BC0CF898"
        "BC0C11002200210053696D706C6520526563757272656E6365207769746820657863657074696F6E7308000700"
        "33342F34313431000000000400000000000000000000003499BC0C5299BC0CF898BC0C2100530069006D007000"
        "6C006500200052006500630075007200720065006E006300650020007700690074006800200065007800630065"
        "007000740069006F006E0073000700330034002F0034003100340031000000000000000000";
    pb::Bytes blob;
    for (size_t k = 0; k + 1 < std::strlen(weeklyWithException); k += 2)
        blob.push_back(uint8_t(std::stoul(std::string(weeklyWithException + k, 2), nullptr, 16)));
    series.extraProps = {pb::TimeProp(0x8002, filetime(1174896000)), pb::TimeProp(0x8003, filetime(1174897800)),
                         pb::BinaryProp(0x8004, blob), pb::StringProp(0x8005, "W. Europe Standard Time", pb::Variant::Unicode)};
    pb::FolderSpec calendar{"Calendar", {single, series}, {}};
    calendar.containerClass = "IPF.Appointment";
    const fs::path file = agentFolder / "calendar.pst";
    pb::WriteBytes(file, pb::BuildStore(options, {calendar}));

    auto profile = MakeProfile("calendar", DraveneMIMEEngineCommon::StoreTypePST, file);
    ASSERT_TRUE(profile);
    ASSERT_EQ(profile->SyncWithSource(true), 0) << ProfileLog(profile);
    const std::string first = ProfileLog(profile);
    EXPECT_EQ(CachedRows(profile, "CalendarDetailsV1"), 2) << first;
    // The second run finds both events unchanged: their UIDs and texts are the same as before.
    ASSERT_EQ(profile->SyncWithSource(false), 0);
    const std::string second = ProfileLog(profile).substr(first.size());
    EXPECT_NE(second.find("New Items backed up : 0"), std::string::npos) << second;
    EXPECT_EQ(second.find("New Items backed up : 1"), std::string::npos) << second;
    EXPECT_EQ(second.find("New Items backed up : 2"), std::string::npos) << second;
    EXPECT_EQ(CachedRows(profile, "CalendarDetailsV1"), 2);
}



// Another writer's file may store a named property under the name the reader knows with a type of
// its own: here "Keywords", a list of texts to Outlook, as a number. The contact and the
// appointment are read as the independent readers read them, without categories, and backed up.
TEST_F(PSTBackupRun, ANamedPropertyStoredWithAnotherTypeIsPassedOverAndTheItemBackedUp)
{
    DraveneMIMEEngineCommon::RegisterConverters();
    const pb::Bytes appointmentSet = {0x02, 0x20, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00,
                                      0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
    const pb::Bytes publicStrings = {0x29, 0x03, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                     0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
    pb::StoreOptions options;
    // The builder's own names take 0x8000 and 0x8001; these follow from 0x8002.
    options.namedProps = {
        {appointmentSet, false, 0x820D, ""},      // 0x8002 start
        {appointmentSet, false, 0x820E, ""},      // 0x8003 end
        {publicStrings, true, 0, "Keywords"},     // 0x8004
    };
    const pb::PropValue keywordsAsNumber{0x8004, 0x0003, {1, 0, 0, 0}};
    const auto filetime = [](uint64_t unix) { return (unix + 11644473600ull) * 10000000ull; };
    pb::MessageSpec contact = Item("Ann Archer", "IPM.Contact");
    contact.extraProps = {keywordsAsNumber};
    pb::MessageSpec meeting = Item("a meeting", "IPM.Appointment");
    meeting.extraProps = {pb::TimeProp(0x8002, filetime(1718013600)), pb::TimeProp(0x8003, filetime(1718017200)),
                          keywordsAsNumber};
    pb::FolderSpec contacts{"Contacts", {contact}, {}};
    contacts.containerClass = "IPF.Contact";
    pb::FolderSpec calendar{"Calendar", {meeting}, {}};
    calendar.containerClass = "IPF.Appointment";
    const fs::path file = agentFolder / "keywords.pst";
    pb::WriteBytes(file, pb::BuildStore(options, {contacts, calendar}));

    auto profile = MakeProfile("keywords", DraveneMIMEEngineCommon::StoreTypePST, file);
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->SyncWithSource(true), 0) << ProfileLog(profile);
    EXPECT_EQ(CachedRows(profile, "ContactDetailsV1"), 1) << ProfileLog(profile);
    EXPECT_EQ(CachedRows(profile, "CalendarDetailsV1"), 1) << ProfileLog(profile);
}


// Damaged PST files: one bad item, one whose recipient table is damaged, a folder whose contents
// or hierarchy table is (its messages and sub-folders still found through the node index), one
// whose properties are, one that claims items none can find, one damaged block of a contents
// table (its rows still named by the row index), a source file that is gone. Every intact message
// is backed up; each one left out is named with its folder, by its node id where nothing else of
// it can be read; the run ends as a success only when every message was read.
TEST_F(PSTBackupRun, DamagedFilesBackUpEveryIntactItemAndNameEachBadOne)
{
    int n = 0;
    for (auto& c : VelmoorTest::DamagedPstFiles([](const std::string& subject) { return Item(subject); })) {
        SCOPED_TRACE(c.name);
        const std::string uid = "damaged-table-" + std::to_string(++n);
        const fs::path file = agentFolder / (uid + ".pst");
        pb::WriteBytes(file, c.bytes);
        auto profile = MakeProfile(uid, DraveneMIMEEngineCommon::StoreTypePST, file);
        ASSERT_TRUE(profile);
        if (c.fileGone)
            fs::remove(file);
        const int result = profile->SyncWithSource(true);
        const std::string log = ProfileLog(profile);
        if (c.whole) {
            EXPECT_EQ(result, 0) << log;
        } else {
            EXPECT_NE(result, 0) << log;
            EXPECT_EQ(log.find("successfully completed"), std::string::npos) << log;
        }
        // What a damaged file cannot give, the next run cannot copy either: nothing is promised.
        EXPECT_EQ(log.find("The next backup copies them"), std::string::npos) << log;
        std::vector<std::string> expected;
        for (const auto& m : c.manifest.messages)
            if (!c.lost.count(m.nid))
                expected.push_back("<" + std::to_string(m.nid) + "@pst.test>");
        std::sort(expected.begin(), expected.end());
        auto cached = CachedMessageIds(profile);
        for (auto& id : cached)
            if (!id.empty() && id.front() != '<')
                id = "<" + id + ">";
        EXPECT_EQ(cached, expected) << log;
        for (const auto& line : c.lines)
            EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
        if (c.lines.size() == 1 && c.lines[0].find("[Error] The item ") == 0) {
            EXPECT_NE(log.find("Number of Items failed: 1"), std::string::npos) << log;
        }
        if (c.lines.size() == 1 && c.lines[0].find("[Error] The items ") == 0) {
            EXPECT_NE(log.find("[Error] 1 folder of the source could not be read and is left out with its items"),
                      std::string::npos)
                << log;
        }
        // A source that is gone is named by an error line.
        if (c.fileGone) {
            const size_t error = log.find("[Error]");
            ASSERT_NE(error, std::string::npos) << log;
            EXPECT_NE(log.find(file.filename().string(), error), std::string::npos) << log;
        }
    }
}

}  // namespace PSTBackupRunTest
