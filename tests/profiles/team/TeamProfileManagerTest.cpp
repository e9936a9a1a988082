// The team profile manager over a real profile database: start-up, the order and look-ups of the
// base, setting profiles up (and the failures that must leave nothing behind), removal, renaming
// and opening every profile when one of them fails.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <mutex>

#include "core/log/Logger.h"
#include "core/sqlite/DBSchemaInfo.h"
#include "core/types/OperationResultCode.h"
#include "profiles/managers/IVMRAgent.h"
#include "profiles/managers/SetupInfo.h"
#include "core/text/StringConversions.h"
#include "profiles/team/VMRTeamProfileManager.h"
#include "stores/archive/ArchiveStores.h"
#include "streams/fs/PathTraits.h"
#include "tests/profiles/team/FixedAgent.h"
#include "tests/profiles/team/TeamProfileFixture.h"

using namespace VMRAppCommon;
using TeamProfileTest::TeamProfileFixture;
namespace fs = std::filesystem;

namespace TeamManagerTest {

using TeamProfileTest::FixedAgent;

// Collection stores are keyed by UUIDs.
constexpr char kStoreOne[] = "11111111-2222-4333-8444-555555555555";
constexpr char kStoreTwo[] = "aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee";
constexpr char kBadStore[] = "99999999-8888-4777-8666-555555555555";

// An agent that only has its uid: the profile manager asks for nothing else.

class LineLogger : public DraveneCommon::ILogger {
public:
    void Log(const std::u16string& message, bool, bool) override
    {
        std::lock_guard<std::mutex> hold(mutex_);
        lines.push_back(message);
    }
    std::shared_ptr<DraveneMIMEEngineCommon::DVDataReadWrite> GetDataStream() override { return nullptr; }
    std::u16string GetLogPath() override { return {}; }
    std::u16string ReadTail(uint64_t) override { return {}; }
    std::vector<std::u16string> lines;

private:
    std::mutex mutex_;
};

// Records whose post-open work would start instead of running it on its own thread.
class RecordingManager : public VMRTeamProfileManager {
public:
    using VMRTeamProfileManager::VMRTeamProfileManager;
    std::vector<std::string> started;

protected:
    void StartPostOpenWork(std::shared_ptr<VMRProfileBase> profile) override
    {
        started.push_back(profile->GetProfileUID());
    }
};

class TeamProfileManagerTest : public TeamProfileFixture {
protected:
    // The agent database of a current installation.
    void SetUp() override
    {
        TeamProfileFixture::SetUp();
        DraveneCommon::WriteDBSchemaVersion(db.Db());
    }
    std::shared_ptr<RecordingManager> NewManager(const std::string& agent = "agent")
    {
        return std::make_shared<RecordingManager>(db.Db(), std::make_shared<FixedAgent>(agent), ManagerFolder());
    }
    std::shared_ptr<VMRProfileSetupInfo> Setup(const std::string& uid, const std::u16string& name, int kind = 0)
    {
        auto setup = std::make_shared<VMRProfileSetupInfo>();
        setup->profileUID = uid;
        setup->profileName = name;
        setup->profileType = kind;
        setup->sourceType = 19;
        setup->sourceInfo = u"imap.example.org";
        setup->folderQueryStatuses = {{"inbox", 1}};
        return setup;
    }
    std::shared_ptr<StoreSetupInfo> Store(const std::string& uid, const std::string& spaceUID = {})
    {
        auto store = std::make_shared<StoreSetupInfo>();
        store->storeName = u"Store " + std::u16string(uid.begin(), uid.end());
        store->storeUID = uid;
        store->storeType = 21;
        store->storeRole = StoreRoleBackup;
        auto location = std::make_shared<StorageLocationSetupInfo>();
        location->path = DVFileSystem::DVPath(std::make_shared<DVFileSystem::DVPathTraitsFile>(),
                                              DVPlatform::FromHostPath((agentFolder.Path() / "mbox").string()));
        location->locationUID = "loc-" + uid;
        location->spaceUID = spaceUID;
        store->locations.push_back(location);
        return store;
    }
    size_t AllRows(const std::string& uid)
    {
        size_t count = 0;
        for (const char* table : {"ProfileInfoV1", "StoreInfo", "SpaceLocations", "FolderQueryStatusV1"})
            count += CountRows(table, uid);
        return count;
    }
    ProfilePtr SetUpProfile(RecordingManager& manager, const std::shared_ptr<VMRProfileSetupInfo>& setup)
    {
        ProfilePtr profile;
        EXPECT_EQ(manager.SetupProfile(setup, nullptr, nullptr, nullptr, true, profile), 0);
        return profile;
    }
    static std::vector<std::u16string> Names(const ProfileList& profiles)
    {
        std::vector<std::u16string> names;
        for (const auto& profile : profiles)
            names.push_back(profile->GetProfileName());
        return names;
    }
};

}  // namespace TeamManagerTest

using namespace TeamManagerTest;

TEST_F(TeamProfileManagerTest, StartUpLoadsTheAgentsProfilesAndRemovesUnfinishedOnes)
{
    const int64_t kept = AddRow("kept", u"Kept");
    const int64_t unfinished = AddRow("unfinished", u"Unfinished", 0, 19, ProfileMarkedForDeletion);
    AddRow("foreign", u"Foreign", 0, 19, ProfileMarkedForDeletion, "other-agent");
    ASSERT_GT(kept, 0);
    ASSERT_GT(unfinished, 0);
    auto dataFolder = [&](const std::string& uid) {
        return agentFolder.Path() / Cell("SELECT PROFILEDATADIRNAME FROM 'VMRTeamProfileManager.ProfileInfoV1' "
                                         "WHERE PROFILEUID='" + uid + "'");
    };
    const fs::path unfinishedData = dataFolder("unfinished");
    const fs::path foreignData = dataFolder("foreign");
    fs::create_directories(unfinishedData / "cache");
    fs::create_directories(foreignData);
    ASSERT_EQ(db.Exec("INSERT INTO 'VMRTeamProfileManager.FolderQueryStatusV1' VALUES('agent','unfinished','f',1)"),
              SQLITE_OK);

    auto manager = NewManager("com.orvane.standaloneagent");
    EXPECT_EQ(manager->GetUID(), "profilemanager-com.orvane.standaloneagent");
    manager = NewManager();
    ASSERT_EQ(manager->Initialize(), 0);
    EXPECT_EQ(Names(manager->GetProfiles(nullptr)), std::vector<std::u16string> {u"Kept"});
    EXPECT_FALSE(fs::exists(unfinishedData));
    EXPECT_EQ(AllRows("unfinished"), 0u);
    EXPECT_TRUE(fs::exists(foreignData)) << "another agent's rows are not this manager's";
    EXPECT_EQ(AllRows("foreign"), 1u);

    // A second start-up changes nothing.
    auto first = manager->GetProfile("kept");
    EXPECT_EQ(manager->Initialize(), 0);
    EXPECT_EQ(manager->GetProfile("kept"), first);
    EXPECT_EQ(manager->GetProfileCount(), 1u);
    EXPECT_EQ(manager->Terminate(), 0);
    EXPECT_EQ(first->GetStatus(), ProfileTerminated);
    EXPECT_EQ(manager->GetProfileCount(), 0u);
    EXPECT_EQ(manager->OpenAllProfiles(nullptr, nullptr, nullptr, 0), 2) << "not loaded";
}

TEST_F(TeamProfileManagerTest, ProfilesComeInKindThenNameOrderAndNamesMatchExactly)
{
    AddRow("u1", u"B", ProfileKindBackup);
    AddRow("u2", u"A", ProfileKindArchive);
    AddRow("u3", u"Mail", ProfileKindBackup);
    AddRow("u4", u"Mail (1)", ProfileKindImport);
    AddRow("u5", u"Ma", ProfileKindBackup);
    auto manager = NewManager();
    EXPECT_EQ(manager->MakeUniqueProfileName(u"Mail"), u"Mail") << "not loaded yet";
    ASSERT_EQ(manager->Initialize(), 0);
    EXPECT_EQ(Names(manager->GetProfiles(nullptr)),
              (std::vector<std::u16string> {u"B", u"Ma", u"Mail", u"Mail (1)", u"A"}));
    EXPECT_EQ(Names(manager->GetProfiles([](ProfilePtr p) { return p->GetProfileType() == ProfileKindBackup; })),
              (std::vector<std::u16string> {u"B", u"Ma", u"Mail"}));

    EXPECT_EQ(manager->MakeUniqueProfileName(u"Mail"), u"Mail (2)");
    EXPECT_EQ(manager->MakeUniqueProfileName(u"mail"), u"mail");
    EXPECT_FALSE(manager->GetProfileByName(u"mail"));
    ASSERT_TRUE(manager->GetProfileByName(u"Mail"));
    EXPECT_EQ(manager->GetProfileByName(u"Mail")->GetProfileUID(), "u3");

    // Marked for deletion: still found by uid and name, no longer listed or counted.
    auto marked = std::dynamic_pointer_cast<VMRProfileBase>(manager->GetProfile("u3"));
    marked->SetFlags(ProfileMarkedForDeletion, true);
    EXPECT_EQ(manager->GetProfileCount(), 4u);
    EXPECT_TRUE(manager->GetProfile("u3"));
    EXPECT_TRUE(manager->GetProfileByName(u"Mail"));
    EXPECT_EQ(manager->MakeUniqueProfileName(u"Mail"), u"Mail (2)");
    marked->SetFlags(ProfileMarkedForDeletion, false);
    manager->Terminate();
}

TEST_F(TeamProfileManagerTest, SettingUpAProfileStoresItAndAnnouncesIt)
{
    auto manager = NewManager();
    ASSERT_EQ(manager->Initialize(), 0);
    auto setup = Setup("new", u"New");
    setup->stores = {Store(kStoreOne)};
    auto profile = SetUpProfile(*manager, setup);
    ASSERT_TRUE(profile);
    EXPECT_EQ(manager->GetProfile("new"), profile);
    EXPECT_EQ(ProfileColumn("FLAGS", std::dynamic_pointer_cast<VMRTeamProfile>(profile)->GetRowId()), "0")
        << "announced: no longer marked for deletion";
    EXPECT_EQ(CountRows("StoreInfo", "new"), 1u);
    EXPECT_EQ(Cell("SELECT STATUS FROM 'VMRTeamProfileManager.FolderQueryStatusV1' WHERE PROFILEUID='new'"), "1");
    EXPECT_EQ(Cell("SELECT SOURCEINFO FROM 'VMRTeamProfileManager.ProfileInfoV1' WHERE PROFILEUID='new'"),
              "imap.example.org");
    EXPECT_TRUE(fs::is_directory(DVPlatform::ToHostPath(profile->GetDataDirectory())));

    // A placeholder is stored but not configured.
    auto placeholderSetup = Setup("ph", u"Placeholder");
    placeholderSetup->flags = VMRProfileSetupInfo::kPlaceholderFlag;
    placeholderSetup->stores = {Store(kStoreTwo)};
    auto placeholder = SetUpProfile(*manager, placeholderSetup);
    ASSERT_TRUE(placeholder);
    EXPECT_EQ(CountRows("StoreInfo", "ph"), 0u);
    EXPECT_EQ(placeholder->GetFlags() & ProfilePlaceholder, ProfilePlaceholder);

    // The name is taken: nothing is inserted.
    ProfilePtr duplicate;
    EXPECT_EQ(manager->SetupProfile(Setup("dup", u"New"), nullptr, nullptr, nullptr, true, duplicate), 2);
    EXPECT_FALSE(duplicate);
    EXPECT_EQ(AllRows("dup"), 0u);
    manager->Terminate();
}

TEST_F(TeamProfileManagerTest, AFailedSetUpLeavesNoRowEntryOrFolderAndTouchesNoOtherProfile)
{
    auto manager = NewManager();
    ASSERT_EQ(manager->Initialize(), 0);
    auto existing = SetUpProfile(*manager, Setup("uid-1", u"Existing"));
    ASSERT_TRUE(existing);
    const fs::path existingData = DVPlatform::ToHostPath(existing->GetDataDirectory());
    const auto existingRows = db.Rows("SELECT * FROM 'VMRTeamProfileManager.ProfileInfoV1' WHERE PROFILEUID='uid-1'");
    ASSERT_EQ(db.Exec("CREATE TRIGGER failpoint BEFORE INSERT ON 'VMRTeamProfileManager.StoreInfo' WHEN "
                      "NEW.STOREUID='" + std::string(kBadStore) + "' BEGIN SELECT RAISE(ABORT, 'failpoint'); END;"),
              SQLITE_OK);

    struct Failure {
        const char* name;
        std::shared_ptr<VMRProfileSetupInfo> setup;
    };
    auto unknownSpace = Setup("uid-2", u"Unknown space");
    unknownSpace->stores = {Store(kStoreOne, "no-such-space")};
    // The first store cannot be created; a later one that can does not make up for it.
    auto firstStoreFails = Setup("uid-3", u"First store fails");
    firstStoreFails->stores = {Store(kBadStore), Store(kStoreTwo)};
    // The same uid gives the same data folder name, which the table refuses: the insert fails,
    // and the new profile must not take another profile's row.
    auto insertFails = Setup("uid-1", u"Insert fails");
    const std::vector<Failure> failures = {
        {"unknown space", unknownSpace},
        {"first store cannot be created", firstStoreFails},
        {"insert fails", insertFails},
    };
    for (const auto& failure : failures) {
        SCOPED_TRACE(failure.name);
        ProfilePtr profile;
        EXPECT_EQ(manager->SetupProfile(failure.setup, nullptr, nullptr, nullptr, true, profile), 2);
        EXPECT_FALSE(profile);
        EXPECT_FALSE(manager->GetProfileByName(failure.setup->profileName));
        if (failure.setup->profileUID != "uid-1") {
            EXPECT_FALSE(manager->GetProfile(failure.setup->profileUID));
            EXPECT_EQ(AllRows(failure.setup->profileUID), 0u);
        }
        EXPECT_EQ(manager->GetProfile("uid-1"), existing);
        EXPECT_EQ(db.Rows("SELECT * FROM 'VMRTeamProfileManager.ProfileInfoV1' WHERE PROFILEUID='uid-1'"),
                  existingRows);
        EXPECT_TRUE(fs::is_directory(existingData));
    }
    // Only the existing profile's data folder is left in the agent folder.
    size_t folders = 0;
    for (const auto& entry : fs::directory_iterator(agentFolder.Path()))
        folders += entry.is_directory() && entry.path().filename() != "mbox" ? 1 : 0;
    EXPECT_EQ(folders, 1u);
    manager->Terminate();
}

TEST_F(TeamProfileManagerTest, RenamingAndRemoving)
{
    auto manager = NewManager();
    ASSERT_EQ(manager->Initialize(), 0);
    auto keep = SetUpProfile(*manager, Setup("keep", u"Keep"));
    auto drop = SetUpProfile(*manager, Setup("drop", u"Drop"));
    ASSERT_TRUE(keep && drop);

    EXPECT_EQ(manager->RenameProfile("keep", u"Keep"), 0);
    EXPECT_EQ(manager->RenameProfile("keep", u""), 2);
    EXPECT_EQ(manager->RenameProfile("nobody", u"X"), 2);
    EXPECT_EQ(manager->RenameProfile("keep", u"Kept"), 0);
    EXPECT_EQ(Cell("SELECT PROFILENAME FROM 'VMRTeamProfileManager.ProfileInfoV1' WHERE PROFILEUID='keep'"), "Kept");

    EXPECT_EQ(manager->RemoveProfile("nobody", true), 0);
    EXPECT_EQ(manager->RemoveProfile("keep", false), 0);
    EXPECT_EQ(keep->GetFlags() & ProfileSourceDetached, ProfileSourceDetached);
    EXPECT_EQ(manager->GetProfile("keep"), keep);

    const fs::path dropData = DVPlatform::ToHostPath(drop->GetDataDirectory());
    EXPECT_EQ(manager->RemoveProfile("drop", true), 0);
    EXPECT_FALSE(manager->GetProfile("drop"));
    EXPECT_EQ(drop->GetStatus(), ProfileTerminated);
    drop.reset();
    EXPECT_FALSE(fs::exists(dropData)) << "the last reference removes a profile marked for deletion";
    EXPECT_EQ(AllRows("drop"), 0u);
    manager->Terminate();
}

TEST_F(TeamProfileManagerTest, OneProfileThatCannotOpenLeavesTheOthersOpen)
{
    struct Case {
        const char* name;
        std::function<void(VMRProfileBase&)> spoil;
        const char16_t* message;
    };
    const std::vector<Case> cases = {
        {"busy", [](VMRProfileBase& p) { p.SetSenderStatus(ProfileSyncRunning); },
         u"[Error] Failed to open stores for profile: B"},
        {"cannot upgrade", [](VMRProfileBase& p) { p.Terminate(); }, u"[Error] Failed to upgrade profile: B"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(db.Exec("DELETE FROM 'VMRTeamProfileManager.ProfileInfoV1'"), SQLITE_OK);
        AddRow("a", u"A");
        AddRow("b", u"B");
        AddRow("c", u"C");
        auto manager = NewManager();
        ASSERT_EQ(manager->Initialize(), 0);
        c.spoil(*std::dynamic_pointer_cast<VMRProfileBase>(manager->GetProfile("b")));
        auto logger = std::make_shared<LineLogger>();
        EXPECT_EQ(manager->OpenAllProfiles(nullptr, nullptr, logger, ProfileOpenNothing), 2);
        EXPECT_EQ(manager->started, (std::vector<std::string> {"a", "c"}));
        EXPECT_EQ(manager->GetProfile("c")->GetStatus(), ProfileReady);
        ASSERT_EQ(logger->lines.size(), 1u);
        EXPECT_EQ(logger->lines.front(), c.message);
        manager->Terminate();
    }
}

TEST_F(TeamProfileManagerTest, AnArchiveProfileToleratesABackupStoreThatDoesNotOpenYet)
{
    DraveneMIMEEngineCommon::RegisterArchiveStoreCreator();
    // A folder cannot be made below a plain file, whoever runs the test.
    std::ofstream(agentFolder.Path() / "plain-file") << "x";
    auto storeAt = [&](const char* uid, const fs::path& root) {
        auto store = Store(uid);
        store->locations.front()->path = DVFileSystem::DVPath(std::make_shared<DVFileSystem::DVPathTraitsFile>(),
                                                              DVPlatform::FromHostPath(root.string()));
        store->locations.front()->locationUID = kStoreTwo;
        store->openNow = true;
        return store;
    };
    const fs::path unreachable = agentFolder.Path() / "plain-file" / "backup";
    const fs::path reachable = agentFolder.Path() / "backup";

    struct Case {
        const char* name;
        int kind;
        std::vector<std::shared_ptr<StoreSetupInfo>> stores;
        bool succeeds;
        bool logged;
    };
    const std::vector<Case> cases = {
        {"archive, the failing store alone", ProfileKindArchive, {storeAt(kStoreOne, unreachable)}, false, false},
        {"archive, a later store opens", ProfileKindArchive,
         {storeAt(kStoreOne, unreachable), storeAt(kBadStore, reachable)}, true, false},
        {"backup profile", ProfileKindBackup, {storeAt(kStoreOne, unreachable)}, false, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto manager = NewManager();
        ASSERT_EQ(manager->Initialize(), 0);
        const std::string uid = "archive-" + std::to_string(n++);
        auto setup = Setup(uid, DraveneStringUtilities::UTF8ToWide(uid), c.kind);
        setup->stores = c.stores;
        auto logger = std::make_shared<LineLogger>();
        ProfilePtr profile;
        const int result = manager->SetupProfile(setup, nullptr, nullptr, logger, true, profile);
        EXPECT_EQ(result == 0, c.succeeds) << result;
        // The store logs its own failure; the set-up adds its line only when it gives up.
        const std::u16string prefix = u"[Error] Failed to configure new profile as unable to open following store: ";
        bool logged = false;
        for (const auto& line : logger->lines)
            logged = logged || line.rfind(prefix, 0) == 0;
        EXPECT_EQ(logged, c.logged);
        EXPECT_EQ(AllRows(uid) > 0, c.succeeds);
        manager->Terminate();
    }
}
