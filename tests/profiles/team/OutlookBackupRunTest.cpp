// A backup run end to end from an Outlook profile of the fake Outlook: the Outlook profile store
// as the source, the view cache and an archive collection. Every mail item, contact and calendar
// item is archived once, the contacts and events through their vCard and iCalendar writers.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

#include "assets/factories/StoreCreatorRegistry.h"
#include "assets/factories/StoreFactories.h"
#include "core/sqlite/DBSchemaInfo.h"
#include "core/text/StringConversions.h"
#include "core/types/StoreType.h"
#include "platform/HostPath.h"
#include "profiles/engine/IAppSecurityManager.h"
#include "profiles/managers/SetupInfo.h"
#include "profiles/team/VMRTeamProfile.h"
#include "profiles/team/VMRTeamProfileManager.h"
#include "sources/mapi/MAPIStoreRegistration.h"
#include "stores/archive/ArchiveStores.h"
#include "stores/viewcache/DVViewCacheAssetStore.h"
#include "stores/viewcache/ViewCacheStores.h"
#include "tests/mapisim/SimOutlook.h"
#include "tests/mapisim/SimOutlookJson.h"
#include "tests/mapisim/SimProvider.h"
#include "tests/profiles/engine/BackupRunTestSupport.h"
#include "tests/profiles/team/FixedAgent.h"
#include "tests/profiles/team/LocalBackupProfile.h"
#include "tests/profiles/team/TeamProfileFixture.h"

using namespace VMRAppCommon;
namespace fs = std::filesystem;

namespace OutlookBackupRunTest {

using TeamProfileTest::LocalStoreSetup;

constexpr char kCollectionUID[] = "6e2f0c3a-7a1b-4c2d-9e3f-0a1b2c3d4e60";
constexpr char kViewCacheUID[] = "viewcache";
constexpr char kSourceUID[] = "source";
// The profile of the fixture, by its id.
const fs::path kProfilePath = "Outlook|0A1B";

class OutlookBackupRun : public TeamProfileTest::TeamProfileFixture {
protected:
    void SetUp() override
    {
        TeamProfileFixture::SetUp();
        provider = std::make_unique<mapisim::Provider>();
        outlook = std::make_unique<mapisim::Outlook>();
        std::ifstream in(std::string(VELMOOR_OUTLOOK_FIXTURES) + "/outlook-profile.json", std::ios::binary);
        const std::string json((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string error;
        ASSERT_TRUE(mapisim::LoadProfiles(*outlook, json, error)) << error;
        DraveneCommon::WriteDBSchemaVersion(db.Db());
        DraveneMIMEEngineCommon::ClearStoreCreatorRegistrations();
        DraveneMIMEEngineCommon::RegisterMAPIStoreCreator();
        DraveneMIMEEngineCommon::RegisterViewCacheStoreCreator();
        DraveneMIMEEngineCommon::RegisterArchiveStoreCreator();
        SetAppSecurityManager(std::make_shared<ProfileEngineTest::MemorySecurity>());
        manager = std::make_shared<VMRTeamProfileManager>(
            db.Db(), std::make_shared<TeamProfileTest::FixedAgent>("com.orvane.standaloneagent"), ManagerFolder());
        ASSERT_EQ(manager->Initialize(), 0);
    }
    void TearDown() override
    {
        if (manager)
            manager->Terminate();
        manager.reset();
        SetAppSecurityManager(nullptr);
        DraveneMIMEEngineCommon::ClearStoreCreatorRegistrations();
        outlook.reset();
        provider.reset();
    }
    std::vector<std::string> SourceFolderIds()
    {
        return TeamProfileTest::SourceFolderIds(DraveneMIMEEngineCommon::StoreTypeOutlookMAPI, kProfilePath);
    }
    std::shared_ptr<VMRTeamProfile> MakeProfile(const std::string& uid)
    {
        auto setup = std::make_shared<VMRProfileSetupInfo>();
        setup->agentUID = "com.orvane.standaloneagent";
        setup->profileUID = uid;
        setup->profileName = DraveneStringUtilities::UTF8ToWide(uid);
        setup->profileType = ProfileKindBackup;
        setup->sourceType = DraveneMIMEEngineCommon::StoreTypeOutlookMAPI;
        setup->sourceInfo = DVPlatform::FromHostPath(kProfilePath.string());
        setup->newFolderMode = false;
        const auto ids = SourceFolderIds();
        EXPECT_FALSE(ids.empty());
        for (const auto& id : ids)
            setup->folderQueryStatuses.emplace_back(id, 1);
        using DraveneMIMEEngineCommon::StoreTypeArchiveCollection;
        using DraveneMIMEEngineCommon::StoreTypeViewCache;
        setup->stores = {
            LocalStoreSetup(kSourceUID, DraveneMIMEEngineCommon::StoreTypeOutlookMAPI, StoreRoleSource, kProfilePath,
                            false),
            LocalStoreSetup(kCollectionUID, StoreTypeArchiveCollection, StoreRoleBackup, agentFolder / ("backup-" + uid),
                            true),
            LocalStoreSetup(kViewCacheUID, StoreTypeViewCache, StoreRoleViewCache, agentFolder / ("cache-" + uid), true)};
        ProfilePtr made;
        EXPECT_EQ(manager->SetupProfile(setup, nullptr, nullptr, nullptr, true, made), 0);
        return std::dynamic_pointer_cast<VMRTeamProfile>(made);
    }
    std::string ProfileLog(const std::shared_ptr<VMRTeamProfile>& profile)
    {
        std::ifstream in(DVPlatform::ToHostPath(profile->GetDataDirectory()) + "/orvane.profile.log", std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
        return text;
    }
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
            sqlite3_prepare_v2(handle, ("SELECT COUNT(*) FROM " + table + " WHERE DATEEXPIRED IS NULL").c_str(), -1,
                               &count, nullptr);
            if (count && sqlite3_step(count) == SQLITE_ROW)
                rows = sqlite3_column_int64(count, 0);
            sqlite3_finalize(count);
        }
        sqlite3_close_v2(handle);
        return rows;
    }

    std::unique_ptr<mapisim::Provider> provider;
    std::unique_ptr<mapisim::Outlook> outlook;
    VelmoorTest::QtThreads threads;
    std::shared_ptr<VMRTeamProfileManager> manager;
};

TEST_F(OutlookBackupRun, EveryMailContactAndCalendarItemIsArchived)
{
    auto profile = MakeProfile("outlook");
    ASSERT_TRUE(profile);
    profile->SyncWithSource(true);
    const std::string log = ProfileLog(profile);
    // The fixture's mail: two in the Inbox, one below the task folder, one in the second store.
    EXPECT_EQ(CachedRows(profile, "MessageDetailsV1"), 4) << log;
    for (const char* folder : {"\\Mailbox\\Inbox", "\\Mailbox\\Tasks\\Task Mail", "\\Archive\\Old Mail"})
        EXPECT_NE(log.find(std::string(">> Started backing up Folder: ") + folder), std::string::npos) << folder;
    EXPECT_EQ(CachedRows(profile, "ContactDetailsV1"), 2) << log;
    EXPECT_EQ(CachedRows(profile, "CalendarDetailsV1"), 1) << log;
    EXPECT_EQ(log.find("[Error] Failed to backup following item:"), std::string::npos) << log;
    // The custom-form and search folders are not backed up.
    EXPECT_EQ(log.find("Custom"), std::string::npos) << log;
    EXPECT_EQ(log.find("Reminders"), std::string::npos) << log;
}


// The copies each run made: the sum of its folders' "New Items backed up" counts.
int64_t CopiedInRun(const std::string& log)
{
    const std::string marker = "New Items backed up : ";
    int64_t total = 0;
    for (size_t at = log.find(marker); at != std::string::npos; at = log.find(marker, at + 1))
        total += std::atoll(log.c_str() + at + marker.size());
    return total;
}

// Three incremental runs with items added, modified and deleted in between: each run copies the
// changed items only, and a run over an unchanged profile copies nothing.
TEST_F(OutlookBackupRun, IncrementalRunsCopyOnlyWhatChanged)
{
    auto profile = MakeProfile("outlook");
    ASSERT_TRUE(profile);
    constexpr size_t kMailbox = 0;
    const std::string inbox = outlook->InboxEntryId(kMailbox);
    size_t logged = 0;
    auto runLog = [&] {
        const std::string log = ProfileLog(profile);
        const std::string run = log.substr(std::min(logged, log.size()));
        logged = log.size();
        return run;
    };

    profile->SyncWithSource(true);
    std::string run = runLog();
    EXPECT_EQ(CopiedInRun(run), 7) << run;
    EXPECT_EQ(CachedRows(profile, "MessageDetailsV1"), 4) << run;

    // Run 2: one new, one modified.
    const std::vector<std::string> held = outlook->MessagesIn(kMailbox, inbox);
    ASSERT_EQ(held.size(), 2u);
    outlook->AddMessage(kMailbox, inbox, u"Added one");
    outlook->ModifyMessage(kMailbox, held[0], u"Quarterly report, revised");
    profile->SyncWithSource(false);
    run = runLog();
    EXPECT_EQ(CopiedInRun(run), 2) << run;
    // Unchanged items are not even offered again.
    EXPECT_EQ(run.find("duplicate"), std::string::npos) << run;

    // Run 3: one deleted, one new, one modified.
    outlook->DeleteMessage(kMailbox, held[1]);
    outlook->AddMessage(kMailbox, inbox, u"Added two");
    outlook->ModifyMessage(kMailbox, held[0], u"Quarterly report, final");
    profile->SyncWithSource(false);
    run = runLog();
    EXPECT_EQ(CopiedInRun(run), 2) << run;
    // Unchanged items are not even offered again.
    EXPECT_EQ(run.find("duplicate"), std::string::npos) << run;

    // Nothing changed: nothing copied.
    profile->SyncWithSource(false);
    run = runLog();
    EXPECT_EQ(CopiedInRun(run), 0) << run;
    EXPECT_EQ(run.find("duplicate"), std::string::npos) << run;
    EXPECT_EQ(run.find("[Error]"), std::string::npos) << run;
}

// Copies that fail are reported, and their items are offered again by the next run although
// nothing changed in Outlook in between: a failed copy is not recorded as backed up.
TEST_F(OutlookBackupRun, FailedCopyIsOfferedAgainByTheNextRun)
{
    auto profile = MakeProfile("outlook");
    ASSERT_TRUE(profile);
    constexpr size_t kMailbox = 0;
    const std::string inbox = outlook->InboxEntryId(kMailbox);
    size_t logged = 0;
    auto runLog = [&] {
        const std::string log = ProfileLog(profile);
        const std::string run = log.substr(std::min(logged, log.size()));
        logged = log.size();
        return run;
    };
    const std::string failedLine = "[Error] Failed to backup following item:";

    profile->SyncWithSource(true);
    std::string run = runLog();
    ASSERT_EQ(CopiedInRun(run), 7) << run;

    // A modified and a new message whose text body cannot be read while the run copies them.
    const std::vector<std::string> held = outlook->MessagesIn(kMailbox, inbox);
    ASSERT_EQ(held.size(), 2u);
    outlook->ModifyMessage(kMailbox, held[0], u"Quarterly report, revised");
    outlook->AddMessage(kMailbox, inbox, u"Added one");
    provider->faults().openProperty = std::make_pair(PR_BODY_W, MAPI_E_NO_ACCESS);
    profile->SyncWithSource(false);
    provider->faults() = {};
    run = runLog();
    EXPECT_EQ(CopiedInRun(run), 0) << run;
    EXPECT_NE(run.find(failedLine), std::string::npos) << run;
    EXPECT_NE(run.find("Number of Items failed: 2"), std::string::npos) << run;

    // Nothing changed since: the failed copies come again, and now succeed.
    profile->SyncWithSource(false);
    run = runLog();
    EXPECT_EQ(CopiedInRun(run), 2) << run;
    EXPECT_EQ(run.find("[Error]"), std::string::npos) << run;

    // Backed up now: not offered again.
    profile->SyncWithSource(false);
    run = runLog();
    EXPECT_EQ(CopiedInRun(run), 0) << run;
    EXPECT_EQ(run.find("[Error]"), std::string::npos) << run;
}

}  // namespace OutlookBackupRunTest
