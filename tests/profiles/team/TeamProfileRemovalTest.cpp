// Removing a profile's data (folder and rows), the numbered meta files, and the two upgrades.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "core/log/Logger.h"
#include "core/sqlite/DBSchemaInfo.h"
#include "profiles/engine/HeadlessProgressPresenter.h"
#include "core/text/StringConversions.h"
#include "streams/fs/DVPath.h"
#include "streams/fs/PathTraits.h"
#include "tests/profiles/team/TeamProfileFixture.h"

using namespace VMRAppCommon;
using TeamProfileTest::OpenTeamProfile;
using TeamProfileTest::TeamProfileFixture;
namespace fs = std::filesystem;

namespace TeamRemovalTest {

// The CRC-32 of each uid in decimal, as Python's zlib computes it: one interpreter for them all.
const std::map<std::string, std::string>& PythonCRC32s()
{
    static const std::map<std::string, std::string> crcs = [] {
        std::map<std::string, std::string> found;
        FILE* pipe = popen("python3 -c 'import zlib\n"
                           "for uid in (\"beta-uid\", \"gamma-uid\", \"delta-uid\"):\n"
                           "    print(uid, zlib.crc32(uid.encode()))'",
                           "r");
        if (pipe == nullptr)
            return found;
        char line[128] = {};
        while (fgets(line, sizeof line, pipe) != nullptr) {
            std::string text(line);
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
                text.pop_back();
            const size_t space = text.find(' ');
            if (space != std::string::npos)
                found[text.substr(0, space)] = text.substr(space + 1);
        }
        pclose(pipe);
        return found;
    }();
    return crcs;
}

std::string PythonCRC32(const std::string& uid)
{
    auto found = PythonCRC32s().find(uid);
    return found == PythonCRC32s().end() ? "<no python value for " + uid + ">" : found->second;
}

std::string ProfileLog(VMRProfileBase& profile)
{
    std::ifstream file(DVPlatform::ToHostPath(profile.GetLogger()->GetLogPath()), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

mode_t Mode(const fs::path& path)
{
    struct stat info {};
    lstat(path.c_str(), &info);
    return info.st_mode & 07777;
}

class TeamProfileRemoval : public TeamProfileFixture {
protected:
    // A data folder with a read-only file in a read-only sub-folder, and links that point out of it.
    fs::path FillDataFolder(const std::shared_ptr<OpenTeamProfile>& profile)
    {
        const fs::path data = DVPlatform::ToHostPath(profile->GetDataDirectory());
        fs::create_directories(data / "archive" / "deep");
        std::ofstream(data / "archive" / "deep" / "item.vlm") << "x";
        fs::permissions(data / "archive" / "deep" / "item.vlm", fs::perms::owner_read);
        fs::permissions(data / "archive" / "deep", fs::perms::owner_read | fs::perms::owner_exec);
        outsideFile = outside.Path() / "precious.txt";
        std::ofstream(outsideFile) << "keep";
        fs::permissions(outsideFile, fs::perms::owner_read | fs::perms::group_read);
        fs::create_directories(outside.Path() / "folder");
        std::ofstream(outside.Path() / "folder" / "inside.txt") << "keep";
        fs::permissions(outside.Path() / "folder", fs::perms::owner_read | fs::perms::owner_exec);
        fs::create_symlink(outsideFile, data / "link-to-file");
        fs::create_directory_symlink(outside.Path() / "folder", data / "archive" / "link-to-folder");
        return data;
    }
    void AddOwnRows(const std::string& uid)
    {
        ASSERT_EQ(db.Exec("INSERT INTO 'VMRTeamProfileManager.StoreInfo' VALUES(NULL,'agent','" + uid +
                          "','S','s-" + uid + "',6,1,'',NULL,65001,0);"
                          "INSERT INTO 'VMRTeamProfileManager.SpaceLocations' VALUES(NULL,'agent','" + uid +
                          "','l','sp','p',0,1,0,0);"
                          "INSERT INTO 'VMRTeamProfileManager.FolderQueryStatusV1' VALUES('agent','" + uid +
                          "','f',1);"),
                  SQLITE_OK);
    }
    size_t AllRows(const std::string& uid)
    {
        size_t count = 0;
        for (const char* table : {"ProfileInfoV1", "StoreInfo", "SpaceLocations", "FolderQueryStatusV1"})
            count += CountRows(table, uid);
        return count;
    }

    VelmoorTest::TempDir outside;
    fs::path outsideFile;
};

}  // namespace TeamRemovalTest

using namespace TeamRemovalTest;

TEST_F(TeamProfileRemoval, ANeverInitialisedProfileLosesItsFolderAndRowsButNothingALinkPointsAt)
{
    const int64_t rowId = AddRow("gone", u"Gone");
    AddRow("stays", u"Stays");
    AddOwnRows("gone");
    AddOwnRows("stays");
    auto profile = Make(rowId);
    const fs::path data = FillDataFolder(profile);
    const mode_t fileMode = Mode(outsideFile);
    const mode_t folderMode = Mode(outside.Path() / "folder");

    EXPECT_EQ(profile->RemoveProfileData(), 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(data)));
    EXPECT_EQ(AllRows("gone"), 0u);
    EXPECT_EQ(AllRows("stays"), 4u);
    // Owner rights were given inside the folder only, never through a link.
    EXPECT_EQ(Mode(outsideFile), fileMode);
    EXPECT_EQ(Mode(outside.Path() / "folder"), folderMode);
    EXPECT_TRUE(fs::exists(outside.Path() / "folder" / "inside.txt"));
    fs::permissions(outside.Path() / "folder", fs::perms::owner_all);
}

TEST_F(TeamProfileRemoval, AnInitialisedProfileKeepsEverything)
{
    const int64_t rowId = AddRow("live", u"Live");
    auto profile = Make(rowId);
    ASSERT_EQ(profile->Initialize(), 0);
    const fs::path data = DVPlatform::ToHostPath(profile->GetDataDirectory());
    ASSERT_TRUE(fs::is_directory(data));
    EXPECT_EQ(profile->RemoveProfileData(), 2);
    EXPECT_TRUE(fs::is_directory(data));
    EXPECT_EQ(AllRows("live"), 1u);
    profile->Terminate();
    // Marked for deletion and released: the destructor removes it.
    profile->flags |= ProfileMarkedForDeletion;
    profile.reset();
    EXPECT_FALSE(fs::exists(data));
    EXPECT_EQ(AllRows("live"), 0u);
}

TEST_F(TeamProfileRemoval, AFolderNameThatIsNotAFolderOfItsOwnDeletesOnlyTheRows)
{
    std::ofstream(agentFolder.Path() / "orvane.agent.log") << "agent";
    fs::create_directories(agentFolder.Path() / "IMAPBackup-1" / "data");
    for (const char* name : {"", "..", ".", "a/../..", "sub\\x"}) {
        SCOPED_TRACE(std::string("PROFILEDATADIRNAME '") + name + "'");
        const int64_t rowId = AddRow("odd", u"Odd");
        AddOwnRows("odd");
        sqlite3_stmt* update = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db.Db(), "UPDATE 'VMRTeamProfileManager.ProfileInfoV1' SET PROFILEDATADIRNAME=?1 "
                                              "WHERE ROWID=?2", -1, &update, nullptr),
                  SQLITE_OK);
        sqlite3_bind_text(update, 1, name, -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(update, 2, rowId);
        ASSERT_EQ(sqlite3_step(update), SQLITE_DONE);
        sqlite3_finalize(update);
        auto profile = Make(rowId);
        EXPECT_EQ(profile->RemoveProfileData(), 0);
        EXPECT_EQ(AllRows("odd"), 0u);
        EXPECT_TRUE(fs::exists(agentFolder.Path() / "orvane.agent.log"));
        EXPECT_TRUE(fs::exists(agentFolder.Path() / "IMAPBackup-1" / "data"));
        EXPECT_TRUE(fs::exists(outside.Path()));
    }
}

TEST_F(TeamProfileRemoval, AMissingDataFolderDeletesTheRowsOnly)
{
    const int64_t rowId = AddRow("nofolder", u"No folder");
    AddOwnRows("nofolder");
    auto profile = Make(rowId);
    ASSERT_FALSE(fs::exists(DVPlatform::ToHostPath(profile->GetDataDirectory())));
    EXPECT_EQ(profile->RemoveProfileData(), 0);
    EXPECT_EQ(AllRows("nofolder"), 0u);
}

TEST(TeamProfileMetaZip, TheLargestNumberedMetaFileIsFound)
{
    VelmoorTest::TempDir folder;
    for (const char* name : {"meta3.zip", "META12.ZIP", "metax.zip", "meta.zip", "meta7.zip.bak", "xmeta40.zip"})
        std::ofstream(folder.Path() / name) << "z";
    fs::create_directory(folder.Path() / "meta99.zip");
    auto path = [](const fs::path& host) {
        return DVFileSystem::DVPath(std::make_shared<DVFileSystem::DVPathTraitsFile>(),
                                    DVPlatform::FromHostPath(host.string()));
    };
    int64_t latest = 0;
    EXPECT_TRUE(VMRTeamProfile::FindLatestMetaZipNumber(path(folder.Path()), latest));
    EXPECT_EQ(latest, 12);

    VelmoorTest::TempDir empty;
    EXPECT_TRUE(VMRTeamProfile::FindLatestMetaZipNumber(path(empty.Path()), latest));
    EXPECT_EQ(latest, -1);
    EXPECT_FALSE(VMRTeamProfile::FindLatestMetaZipNumber(path(empty.Path() / "missing"), latest));
    EXPECT_EQ(latest, -1);
}

// --- the data folder names of old rows ---

class DataDirNameUpgrade : public TeamProfileFixture {
protected:
    // A row as the old table left it: the uid as folder name.
    void OldRow(const std::string& uid, int kind, int sourceType, uint64_t rowFlags, const std::string& agent = "agent")
    {
        AddRow(uid, DraveneStringUtilities::UTF8ToWide(uid), kind, sourceType, rowFlags, agent);
        ASSERT_EQ(db.Exec("UPDATE 'VMRTeamProfileManager.ProfileInfoV1' SET PROFILEDATADIRNAME=PROFILEUID WHERE "
                          "PROFILEUID='" + uid + "'"),
                  SQLITE_OK);
    }
    void Folder(const std::string& name) { fs::create_directories(agentFolder.Path() / name); }
    std::string DirName(const std::string& uid)
    {
        return Cell("SELECT PROFILEDATADIRNAME FROM 'VMRTeamProfileManager.ProfileInfoV1' WHERE PROFILEUID='" + uid +
                    "'");
    }
    int Upgrade(const std::string& agent = "agent")
    {
        return VMRTeamProfile::UpgradeProfileDataDirNames(db.Db(), ManagerFolder(), agent);
    }
};

TEST_F(DataDirNameUpgrade, FolderNamesFoundOnDiskAreWrittenIntoTheRows)
{
    OldRow("beta-uid", 0, 19, 0);                    // IMAP backup under its type name
    OldRow("gamma-uid", 0, 19, 0);                   // only under the fallback name
    OldRow("delta-uid", 1, 19, 0);                   // import form of the fallback
    OldRow("eps-uid", 0, 19, ProfilePlaceholder);    // never looked for
    OldRow("zeta-uid", 0, 19, ProfileMarkedForDeletion);  // missing, but marked: left as it is
    OldRow("alpha-uid", 0, 19, 0, "other-agent");    // another agent's row: not touched
    Folder("IMAPBackup-" + PythonCRC32("beta-uid"));
    Folder("MailClientBackup-" + PythonCRC32("gamma-uid"));
    Folder("DataImport-" + PythonCRC32("delta-uid"));

    EXPECT_EQ(Upgrade(), 0);
    EXPECT_EQ(DirName("beta-uid"), "IMAPBackup-3825312304");
    EXPECT_EQ(DirName("beta-uid"), "IMAPBackup-" + PythonCRC32("beta-uid"));
    EXPECT_EQ(DirName("gamma-uid"), "MailClientBackup-" + PythonCRC32("gamma-uid"));
    EXPECT_EQ(DirName("delta-uid"), "DataImport-" + PythonCRC32("delta-uid"));
    EXPECT_EQ(DirName("eps-uid"), "eps-uid");
    EXPECT_EQ(DirName("zeta-uid"), "zeta-uid");
    EXPECT_EQ(DirName("alpha-uid"), "alpha-uid");
}

TEST_F(DataDirNameUpgrade, AProfileWithoutItsFolderOrAFailedUpdateChangesNoRow)
{
    OldRow("beta-uid", 0, 19, 0);
    OldRow("gamma-uid", 0, 19, 0);
    Folder("IMAPBackup-" + PythonCRC32("beta-uid"));
    EXPECT_EQ(Upgrade(), 2) << "gamma-uid has neither folder";
    EXPECT_EQ(DirName("beta-uid"), "beta-uid");

    Folder("IMAPBackup-" + PythonCRC32("gamma-uid"));
    ASSERT_EQ(db.Exec("CREATE TRIGGER failpoint BEFORE UPDATE ON 'VMRTeamProfileManager.ProfileInfoV1' WHEN "
                      "NEW.PROFILEUID='gamma-uid' BEGIN SELECT RAISE(ABORT, 'failpoint'); END;"),
              SQLITE_OK);
    EXPECT_EQ(Upgrade(), 2);
    EXPECT_EQ(DirName("beta-uid"), "beta-uid") << "rolled back with the failed update";
    EXPECT_NE(sqlite3_get_autocommit(db.Db()), 0);

    ASSERT_EQ(db.Exec("DROP TRIGGER failpoint"), SQLITE_OK);
    DraveneCommon::WriteDBSchemaVersion(db.Db());
    EXPECT_EQ(Upgrade(), 0) << "a current database is not looked at";
    EXPECT_EQ(DirName("beta-uid"), "beta-uid");
}

// --- the profile upgrade ---

namespace TeamRemovalTest {

// Stands for a running cloud synchronisation: it holds the cloud-sync lock and polls the stop flag.
class PollingCloudProfile : public OpenTeamProfile {
public:
    using OpenTeamProfile::OpenTeamProfile;
    int SyncWithCloud() override
    {
        LockCloudSync(false);
        running.store(true);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!IsCloudSyncStopRequested() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (auto log = GetLogger())
            log->Log(u"End cloud Sync: Operation Canceled.", true, true);
        UnlockCloudSync();
        return 1;
    }
    std::atomic<bool> running {false};
};

}  // namespace TeamRemovalTest

TEST_F(TeamProfileFixture, UpgradeStopsARunningCloudSynchronisationFirst)
{
    const int64_t rowId = AddRow("cloud", u"Cloud");
    auto profile = std::make_shared<TeamRemovalTest::PollingCloudProfile>(db.Db(), rowId, ManagerFolder(), true);
    ASSERT_EQ(profile->Initialize(), 0);
    ASSERT_TRUE(profile->IsUpgradeRequired()) << "no schema version recorded";
    std::thread sync([&] { profile->SyncWithCloud(); });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!profile->running.load() && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    EXPECT_EQ(profile->UpgradeProfile(), 0);
    sync.join();
    EXPECT_FALSE(profile->IsCloudSyncStopRequested());
    EXPECT_EQ(profile->GetStatus(), ProfileReady);
    const std::string log = ProfileLog(*profile);
    const size_t canceled = log.find("End cloud Sync: Operation Canceled.");
    const size_t upgrading = log.find("Upgrading profile.");
    ASSERT_NE(canceled, std::string::npos) << log;
    ASSERT_NE(upgrading, std::string::npos) << log;
    EXPECT_LT(canceled, upgrading);
    profile->Terminate();
    EXPECT_EQ(profile->UpgradeProfile(), 2) << "terminated";
}

TEST_F(TeamProfileFixture, AProfileOnACurrentDatabaseNeedsNoUpgrade)
{
    DraveneCommon::WriteDBSchemaVersion(db.Db());
    const int64_t rowId = AddRow("current", u"Current");
    auto profile = Make(rowId);
    ASSERT_EQ(profile->Initialize(), 0);
    EXPECT_EQ(profile->UpgradeProfile(), 0);
    EXPECT_EQ(ProfileLog(*profile).find("Upgrading profile."), std::string::npos);
    profile->Terminate();
}

// --- the purge hook and the progress presenter ---

namespace TeamRemovalTest {

class CountingCloudProfile : public OpenTeamProfile {
public:
    using OpenTeamProfile::OpenTeamProfile;
    void ScheduleSyncWithCloud() override { ++scheduled; }
    int scheduled = 0;
};

}  // namespace TeamRemovalTest

TEST_F(TeamProfileFixture, APurgeAsksForACloudSynchronisationOnlyWithTheSwitchOn)
{
    struct Case {
        bool cloudSync;
        uint64_t rowFlags;
        int expected;
    };
    // The base purge moves nothing (the profile has no backup store), so only the pending flag can
    // ask. A profile that needs an upgrade would not purge at all.
    DraveneCommon::WriteDBSchemaVersion(db.Db());
    for (const Case& c : {Case {false, kProfileCloudSyncPending, 0}, Case {true, 0, 0},
                          Case {true, kProfileCloudSyncPending, 1}}) {
        SCOPED_TRACE(std::to_string(c.cloudSync) + "/" + std::to_string(c.rowFlags));
        const int64_t rowId = AddRow("purge-" + std::to_string(c.expected) + std::to_string(c.rowFlags), u"Purge");
        auto profile = std::make_shared<TeamRemovalTest::CountingCloudProfile>(db.Db(), rowId, ManagerFolder(),
                                                                               c.cloudSync);
        ASSERT_EQ(profile->Initialize(), 0);
        profile->flags |= c.rowFlags;
        uint64_t purged = 0;
        EXPECT_EQ(profile->DoPurge(purged), 0);
        EXPECT_EQ(profile->scheduled, c.expected);
        profile->Terminate();
    }
}

TEST_F(TeamProfileFixture, TheProgressPresenterAnswersItsCancelCallbackAndTheDashboardMayProvideIt)
{
    const int64_t rowId = AddRow("presenter", u"Presenter");
    auto profile = Make(rowId);
    ASSERT_EQ(profile->Initialize(), 0);
    bool cancelled = false;
    std::shared_ptr<DraveneCommon::ICancelableProgressPresenter> presenter;
    ASSERT_EQ(profile->CreateProgressPresenter(presenter, 1, u"replica_mode_64.png", 90, [&] { return cancelled; }), 0);
    auto shown = std::dynamic_pointer_cast<HeadlessProgressPresenter>(presenter);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->GetId(), "agent");
    EXPECT_EQ(shown->GetIconSource(), u"qrc:/Common/Resources/replica_mode_64.png");
    EXPECT_TRUE(shown->IsCancellable());
    EXPECT_FALSE(presenter->IsCancelled());
    cancelled = true;
    EXPECT_TRUE(presenter->IsCancelled());

    std::string askedFor;
    SetDashboardPresenterFactory([&](const std::string& id, bool, const std::u16string&, int, std::function<bool()>) {
        askedFor = id;
        return std::shared_ptr<DraveneCommon::ICancelableProgressPresenter>();
    });
    EXPECT_EQ(profile->CreateProgressPresenter(presenter, 0, u"x.png", 1, nullptr), 2);
    EXPECT_EQ(askedFor, "agent");
    SetDashboardPresenterFactory(nullptr);
    profile->Terminate();
}
