// Backup runs end to end from Outlook for Mac data folders (both layouts) and an OLM archive, with
// the real message writers registered: every message reaches the archive, none is reported failed,
// and what the view cache keeps of each agrees with the source.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "assets/factories/StoreCreatorRegistry.h"
#include "assets/factories/StoreFactories.h"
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
#include "sources/olk/OLKConverterSeams.h"
#include "sources/olk/OLKStoreRegistration.h"
#include "sources/olm/OLMConversionHooks.h"
#include "sources/olm/OLMStoreRegistration.h"
#include "stores/archive/ArchiveStores.h"
#include "stores/viewcache/DVViewCacheAssetStore.h"
#include "stores/viewcache/ViewCacheStores.h"
#include "tests/olkbuilder/OLKBuilder.h"
#include "tests/profiles/engine/BackupRunTestSupport.h"
#include "tests/profiles/team/FixedAgent.h"
#include "tests/profiles/team/TeamProfileFixture.h"
#include "tests/sources/olm/OLMTestSupport.h"

using namespace VMRAppCommon;
namespace fs = std::filesystem;

namespace MacMailBackupRunTest {

using TeamProfileTest::LocalStoreSetup;

// The same store UIDs serve every profile made here; the profiles stay apart through their own
// folders. kViewCacheUID is used twice, to set the store up and to find it again in
// CachedMessages.
constexpr char kCollectionUID[] = "7e2f0c3a-7a1b-4c2d-9e3f-0a1b2c3d4e5f";
constexpr char kViewCacheUID[] = "viewcache";
constexpr char kSourceUID[] = "source";

// Each test builds a source, hands it to MakeProfile, runs SyncWithSource and then judges the run
// from two sides: the text of the profile's log and the rows that the view cache database holds.
class MacMailBackupRun : public TeamProfileTest::TeamProfileFixture {
protected:
    void SetUp() override
    {
        TeamProfileFixture::SetUp();
        DraveneCommon::WriteDBSchemaVersion(db.Db());
        // Registrations are shared by the whole process, so those of an earlier test are dropped
        // before this fixture adds its own.
        DraveneMIMEEngineCommon::ClearStoreCreatorRegistrations();
        DraveneMIMEEngineCommon::RegisterOLKStoreCreators();
        DraveneMIMEEngineCommon::RegisterOLMStoreCreators();
        DraveneMIMEEngineCommon::RegisterViewCacheStoreCreator();
        DraveneMIMEEngineCommon::RegisterArchiveStoreCreator();
        // The converters turn source records into messages. The store creators above only make it
        // possible to open the sources.
        DraveneMIMEEngineCommon::RegisterOLKConverters();
        DraveneMIMEEngineCommon::RegisterOLMConverters();
        // Set before the manager is created and initialized, and taken away in TearDown only after
        // the manager has ended.
        SetAppSecurityManager(std::make_shared<ProfileEngineTest::MemorySecurity>());
        manager = std::make_shared<VMRTeamProfileManager>(
            db.Db(), std::make_shared<TeamProfileTest::FixedAgent>("com.orvane.standaloneagent"), ManagerFolder());
        // A failed assertion here skips the test body, but TearDown still runs. By this point the
        // manager object exists, so its Terminate call has something to work on.
        ASSERT_EQ(manager->Initialize(), 0);
    }
    void TearDown() override
    {
        // The manager ends first, while the security manager and the store creators it was started
        // with are still in place. The rest puts process-wide state back for the next test.
        manager->Terminate();
        SetAppSecurityManager(nullptr);
        DraveneMIMEEngineCommon::ResetOLKConverterSeams();
        // The getter returns a reference, so assigning a newly made object sets every hook back to
        // its default.
        DraveneMIMEEngineCommon::GetOLMConversionHooks() = DraveneMIMEEngineCommon::OLMConversionHooks();
        DraveneMIMEEngineCommon::ClearStoreCreatorRegistrations();
    }
    // Opens the source once on its own, just to learn its folder ids. If it cannot be created or
    // opened the list is empty, and the profile is then set up with no folder chosen.
    std::vector<std::string> SourceFolderIds(int type, const fs::path& file)
    {
        std::shared_ptr<DraveneMIMEEngineCommon::AssetStoreBase> store;
        DraveneMIMEEngineCommon::LocationList locations {DraveneMIMEEngineCommon::MakeLocalStorageLocation(
            DVPlatform::FromHostPath(file.string()), 0, 0, 0, "probe", 0)};
        std::vector<std::string> ids;
        // The || keeps the order: the store is used only after CreateSourceStore has returned 0.
        if (DraveneMIMEEngineCommon::CreateSourceStore(type, u"", "", locations, u"", store, 0, 0) != 0 ||
            store->OpenStore({}, nullptr, nullptr, nullptr, false, false, nullptr, nullptr) != 0)
            return ids;
        // Starting from the children leaves the root itself out of the ids.
        auto pending = store->GetRootFolder(0)->GetSubFolders();
        // The vector is used as a stack, so a parent comes before its children and the last child
        // is visited first. With folders A and B below the root and C in B, the order is B, C, A.
        while (!pending.empty()) {
            auto folder = pending.back();
            pending.pop_back();
            ids.push_back(folder->GetFolderId());
            for (auto& child : folder->GetSubFolders())
                pending.push_back(child);
        }
        // Closed here so that the profile can later open the same source for itself.
        store->CloseStore(nullptr, nullptr);
        return ids;
    }
    std::shared_ptr<VMRTeamProfile> MakeProfile(const std::string& uid, int type, const fs::path& source)
    {
        auto setup = std::make_shared<VMRProfileSetupInfo>();
        // The same id as the FixedAgent that SetUp gave to the manager.
        setup->agentUID = "com.orvane.standaloneagent";
        setup->profileUID = uid;
        setup->profileName = DraveneStringUtilities::UTF8ToWide(uid);
        setup->profileType = ProfileKindBackup;
        setup->sourceType = type;
        setup->sourceInfo = DVPlatform::FromHostPath(source.string());
        setup->newFolderMode = false;
        // One entry per folder with the value 1 marks every folder as chosen, as if a user had
        // ticked them all.
        for (const auto& id : SourceFolderIds(type, source))
            setup->folderQueryStatuses.emplace_back(id, 1);
        using DraveneMIMEEngineCommon::StoreTypeArchiveCollection;
        using DraveneMIMEEngineCommon::StoreTypeViewCache;
        // One source, one backup and one view cache. The last two get folders named after the
        // profile, such as "backup-olk-0" and "cache-olk-0", so the two layouts run in one test do
        // not share data.
        setup->stores = {
            LocalStoreSetup(kSourceUID, type, StoreRoleSource, source, false),
            LocalStoreSetup(kCollectionUID, StoreTypeArchiveCollection, StoreRoleBackup,
                            agentFolder / ("backup-" + uid), true),
            LocalStoreSetup(kViewCacheUID, StoreTypeViewCache, StoreRoleViewCache, agentFolder / ("cache-" + uid),
                            true)};
        ProfilePtr made;
        // EXPECT and not ASSERT, because ASSERT needs a function that returns void. A failed setup
        // leads to a null result, so callers check the pointer before they use it.
        EXPECT_EQ(manager->SetupProfile(setup, nullptr, nullptr, nullptr, true, made), 0);
        return std::dynamic_pointer_cast<VMRTeamProfile>(made);
    }
    // A log that does not exist gives an empty text. Checks that a phrase is absent would pass on
    // that, so the tests also look for a phrase that must be there.
    std::string ProfileLog(const std::shared_ptr<VMRTeamProfile>& profile)
    {
        std::ifstream in(DVPlatform::ToHostPath(profile->GetDataDirectory()) + "/orvane.profile.log",
                         std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The searches use plain narrow text. Were a log to hold two bytes per character, "N\0u\0"
        // would become "Nu" and could be found.
        text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
        return text;
    }
    // Subject and attachment names of every live message row of the view cache, sorted.
    std::vector<std::string> CachedMessages(const std::shared_ptr<VMRTeamProfile>& profile)
    {
        auto cache = std::dynamic_pointer_cast<DraveneMIMEEngineCommon::DVViewCacheAssetStore>(
            profile->GetStoreByUID(kViewCacheUID));
        // Also reached when the store has another type, since the cast then gives null. The empty
        // list fails the comparison in the test.
        if (!cache)
            return {};
        sqlite3* handle = nullptr;
        std::vector<std::string> rows;
        // A separate read-only connection, so that looking at the cache cannot change it.
        if (sqlite3_open_v2(DVPlatform::ToHostPath(cache->GetStorePath()).c_str(), &handle, SQLITE_OPEN_READONLY,
                            nullptr) == SQLITE_OK) {
            sqlite3_stmt* select = nullptr;
            // The inner SELECT joins the file names of one message with commas and gives NULL when
            // there are none. Rows with an expiry date are left out. If the statement cannot be
            // prepared, select stays null, the loop is skipped and the result is empty.
            sqlite3_prepare_v2(handle,
                               "SELECT d.SUBJECT, (SELECT GROUP_CONCAT(n.FILENAME, ',') FROM MessageAttachments a JOIN "
                               "AttachmentNames n ON n.ROWID = a.ATTACHMENTID WHERE a.MESSAGEID = d.ROWID) FROM "
                               "MessageDetailsV1 d WHERE d.DATEEXPIRED IS NULL",
                               -1, &select, nullptr);
            while (select && sqlite3_step(select) == SQLITE_ROW) {
                const auto* subject = reinterpret_cast<const char*>(sqlite3_column_text(select, 0));
                const auto* names = reinterpret_cast<const char*>(sqlite3_column_text(select, 1));
                // The column pointers hold only until the next step, so the text is copied at
                // once. NULL becomes an empty string: a message without files reads "Hello|".
                rows.push_back(std::string(subject ? subject : "") + "|" + (names ? names : ""));
            }
            sqlite3_finalize(select);
        }
        // Runs outside the if because SQLite may hand out a handle even when opening fails, and
        // that one has to be closed as well.
        sqlite3_close_v2(handle);
        // The query sets no order, so the rows are sorted by bytes to match the expected lists.
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    // Declared before the manager, so it is destroyed after it.
    VelmoorTest::QtThreads threads;
    std::shared_ptr<VMRTeamProfileManager> manager;
};

// Both layouts' reference folders: the messages with and without a stored source are archived,
// none fails.
TEST_F(MacMailBackupRun, OutlookForMacFoldersBackUpEveryMessage)
{
    // Value 0 stands for the 2011 store type and 1 for the 2015 one. The value also goes into the
    // folder name and the profile UID, which keeps the two rounds apart.
    for (const int v : {0, 1}) {
        const fs::path root = agentFolder / ("olk" + std::to_string(v)) / "Data";
        const olkbuild::Manifest manifest = olkbuild::WriteReferenceFolder(v, root.string());
        const int type = v == 1 ? DraveneMIMEEngineCommon::StoreTypeOLK2015 : DraveneMIMEEngineCommon::StoreTypeOLK2011;
        auto profile = MakeProfile("olk-" + std::to_string(v), type, root);
        ASSERT_TRUE(profile) << v;
        // The folder holds a partly downloaded message, which the run archives and reports as such.
        EXPECT_EQ(profile->SyncWithSource(true), 3) << v << "\n" << ProfileLog(profile);
        // Read after the run. The result 3 above goes together with the "uncached items" line
        // here: a partly downloaded message is reported but is not counted as failed.
        const std::string log = ProfileLog(profile);
        EXPECT_NE(log.find("detected uncached items"), std::string::npos) << v << "\n" << log;
        EXPECT_EQ(log.find("Number of Items failed"), std::string::npos) << v << "\n" << log;
        const auto cached = CachedMessages(profile);
        // The manifest lists what the builder wrote, so this catches a lost or doubled message.
        // The row list further down then pins the subjects.
        EXPECT_EQ(cached.size(), manifest.messages.size()) << v << "\n" << log;
        // The messages without a stored source ("No source", "Lost parent", "Parent zero") are
        // written from their records.
        // A message written from its record (no stored source) is there with its subject.
        EXPECT_EQ(cached, (std::vector<std::string> {"Hello|", "Lost parent|", "No source|", "Parent zero|", "Relocated|"}))
            << v;
    }
}

// A generated OLM archive: messages with attachment files, an inline picture and an attached
// message are archived with their attachments; none fails.
TEST_F(MacMailBackupRun, OLMArchiveBacksUpEveryMessage)
{
    if (!OLMTest::HavePython())
        GTEST_SKIP() << "python3 is not installed";
    // The paths inside the archive. An attachment URL has to equal the entry name of its file, so
    // both are built from the same prefix.
    const std::string inbox = "Accounts/me@example.com/com.microsoft.__Messages/Inbox/";
    const std::string files = inbox + "com.microsoft.__Attachments/";
    // The texts go into the XML as they are, so a subject must not contain characters such as & or
    // <.
    const auto message = [&](const std::string& subject, const std::string& attachments) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<emails><email><OPFMessageCopySubject>" + subject +
               "</OPFMessageCopySubject><OPFMessageCopySentTime>2021-03-04T05:06:07</OPFMessageCopySentTime>"
               "<OPFMessageCopyFromAddresses><emailAddress OPFContactEmailAddressAddress=\"ann@example.com\" "
               "OPFContactEmailAddressName=\"Ann\"/></OPFMessageCopyFromAddresses>"
               "<OPFMessageCopyBody>Body of " +
               subject + "</OPFMessageCopyBody><OPFMessageCopyAttachmentList>" + attachments +
               "</OPFMessageCopyAttachmentList></email></emails>\n";
    };
    // The entry is the stored file and name is what the user sees; they may differ, as "fwd.eml"
    // and "Inner.eml" do. The content id attribute is written only when one is given, which here
    // is for the picture alone.
    const auto attachment = [&](const std::string& entry, const std::string& name, const std::string& type,
                                const std::string& contentId) {
        return "<messageAttachment OPFAttachmentURL=\"" + files + entry + "\" OPFAttachmentName=\"" + name +
               "\" OPFAttachmentContentType=\"" + type + "\" OPFAttachmentContentFileSize=\"10\"" +
               (contentId.empty() ? std::string() : " OPFAttachmentContentID=\"" + contentId + "\"") + "/>";
    };
    // Four messages and three attachment files. The last subject is UTF-8 with accented letters,
    // so the expected row shows whether it passes through the run unchanged.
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
    // An empty path means that the archive could not be built.
    ASSERT_FALSE(archive.empty());
    auto profile = MakeProfile("olm", DraveneMIMEEngineCommon::StoreTypeOLM, archive);
    ASSERT_TRUE(profile);
    ASSERT_EQ(profile->SyncWithSource(true), 0) << ProfileLog(profile);
    const std::string log = ProfileLog(profile);
    EXPECT_EQ(log.find("Number of Items failed"), std::string::npos) << log;
    // One for each message entry. The attached "Inner" message is not counted as an item of its
    // own.
    EXPECT_NE(log.find("New Items backed up : 4"), std::string::npos) << log;
    // The view cache lists file and inline parts; an attached message is no file of its own there.
    EXPECT_EQ(CachedMessages(profile),
              (std::vector<std::string> {"Plain|", "R\xC3\xA9sum\xC3\xA9|", "With file|report.txt", "With picture and message|logo.png"}))
        << log;
}

}  // namespace MacMailBackupRunTest
