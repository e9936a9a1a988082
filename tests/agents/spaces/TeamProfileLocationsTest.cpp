// A team profile's storage locations in real spaces: its backup store (a real archive collection)
// moved, kept and reduced through the store's reform, replication-mode requests, removal of
// locations and of the spaces that go once nothing uses them, and remote paths that keep
// resolving after their separators were stored in the native form.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>

#include "agents/spaces/ClientSpace.h"
#include "agents/spaces/SpaceManager.h"
#include "agents/spaces/SpaceManagerProfileSpaces.h"
#include "agents/spaces/SpaceStorageLocation.h"
#include "assets/AssetStoreBase.h"
#include "core/sqlite/DBSchemaInfo.h"
#include "core/text/StringConversions.h"
#include "core/threads/ICancelable.h"
#include "platform/HostPath.h"
#include "profiles/team/ProfileDatabase.h"
#include "profiles/team/VMRTeamProfile.h"
#include "stores/archive/ArchiveStores.h"
#include "streams/fs/FTPDrive.h"
#include "streams/fs/PathTraits.h"
#include "tests/agents/spaces/SpaceTestSupport.h"
#include "tests/core/threads/ThreadTestSupport.h"
#include "tests/profiles/team/ProfileTestDatabase.h"
#include "tests/support/TempDir.h"

using namespace VMRAppCommon;
using DVFileSystem::DVPath;
namespace fs = std::filesystem;

namespace TeamLocationsTest {

// These ids are fixed so that a test can look up its rows by literal value. The location ids also
// end up as folder names: a location at "Backups" keeps its data under "Backups/" plus its id,
// which the move cases below rely on.
constexpr char kBackupStore[] = "0f0f0f0f-1111-4222-8333-444444444444";
constexpr char kSharedStore[] = "0e0e0e0e-1111-4222-8333-444444444444";
constexpr char kLocationA[] = "11111111-2222-4333-8444-555555555555";
constexpr char kLocationB[] = "aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee";

std::u16string Wide(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

// Reports cancellation from the first poll on, so a reform that is handed one cannot complete.
// That gives the move test a failure in the middle of an otherwise valid request.
class AlwaysCancelled : public DraveneCommon::ICancelable {
public:
    bool IsCancelled() override { return true; }
    void Cancel() override {}
};

class TeamProfileLocations : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tables come first because the space manager loads from them and the profile row is
        // inserted into them.
        ASSERT_EQ(CreateProfileDatabaseTables(db.Db()), 0);
        DraveneCommon::WriteDBSchemaVersion(db.Db());
        // Makes archive stores known before AddBackupStore asks the profile to create one.
        DraveneMIMEEngineCommon::RegisterArchiveStoreCreator();
        spaceManager = std::make_shared<ClientSpaceManager>(db.Db());
        ASSERT_EQ(spaceManager->LoadSpaces(), 0);
        // Both objects are installed process-wide, where the profile finds its spaces, so they
        // must be in place before the profile is initialised. TearDown takes them out again to
        // keep one test's spaces from reaching the next.
        SetSpaceManager(spaceManager);
        SetProfileSpaces(std::make_shared<SpaceManagerProfileSpaces>());
        fs::create_directories(disks.Path() / "disk");
        disk = spaceManager->AddSpace("disk", u"Disk", {}, Local(disks.Path() / "disk"), ReplicationLocalOnly, 0);
        fs::create_directories(disks.Path() / "usb");
        // Differs from the disk space only in its delete-when-unused flag. Tests that drop the
        // last location of each can thereby tell a space that goes from one that stays.
        usb = spaceManager->AddSpace("usb", u"USB", {}, Local(disks.Path() / "usb"), ReplicationLocalOnly,
                                     kSpaceDeleteWhenUnused);
        ASSERT_TRUE(disk && usb);
        // The profile object is built from this row's id, so the row has to exist first. "p1" is
        // also the profile id that LocationRowId searches by.
        rowId = InsertProfileRow(db.Db(), "agent", "p1", u"Mail", 0, 19, 0);
        profile = std::make_shared<VMRTeamProfile>(db.Db(), rowId, DVPlatform::FromHostPath(agent.Path().string()),
                                                   false);
        ASSERT_EQ(profile->Initialize(), 0);
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even after a fatal failure in SetUp, so the profile may still
        // be null here. It is terminated and released while the space manager is still installed.
        if (profile) {
            profile->Terminate();
            profile.reset();
        }
        SetProfileSpaces(nullptr);
        SetSpaceManager(nullptr);
    }

    // Locations of a local-disk space carry their whole path as relative path.
    std::u16string Full(const std::string& name) { return DVPlatform::FromHostPath((disks.Path() / name).string()); }
    // The same full path in UTF-8, the form in which the PATH column is compared.
    std::string Stored(const std::string& name) { return DraveneStringUtilities::WideToUTF8(Full(name)); }
    static DVPath Local(const fs::path& host)
    {
        return DVPath(std::make_shared<DVFileSystem::DVPathTraitsFile>(), DVPlatform::FromHostPath(host.string()));
    }
    // Builds a fresh object on every call, so a test describes the list it wants instead of
    // editing the profile's own locations. The uid ties the description to an existing row. An
    // override of 0 asks for no replication mode.
    std::shared_ptr<SpaceStorageLocation> InSpace(const std::shared_ptr<ISpace>& space, const std::u16string& relative,
                                                  const char* uid, int priority, int override = 0)
    {
        return std::make_shared<SpaceStorageLocation>(space, relative, 0, priority, 1, uid, override, 0);
    }
    // A collection store on the given locations, created and opened as a new profile's store is.
    void AddBackupStore(const char* uid, int role,
                        const std::vector<std::shared_ptr<DraveneMIMEEngineCommon::StorageLocation>>& locations)
    {
        std::vector<VMRProfileBase::LocationPtr> list(locations.begin(), locations.end());
        VMRProfileBase::AssetStorePtr store;
        ASSERT_EQ(profile->CreateStore(u"Backup", uid, list, nullptr, 21, role, 65001, nullptr, nullptr, 0, store), 0);
        ASSERT_TRUE(store);
        ASSERT_EQ(store->OpenStore({}, nullptr, nullptr, nullptr, true, true, nullptr, nullptr), 0);
    }
    std::string Cell(const std::string& sql)
    {
        auto rows = db.Rows(sql);
        return rows.empty() ? "<none>" : rows.front();
    }
    // The column holds location row ids, each followed by a newline, in list order: rows 1 and 2
    // read "1\n2\n".
    std::string StoreLocationsColumn(const char* uid)
    {
        return Cell(std::string("SELECT SPACELOCATIONS FROM 'VMRTeamProfileManager.StoreInfo' WHERE STOREUID='") +
                    uid + "'");
    }
    // Yields "0" when the profile has no row for this location, which is how the tests recognise a
    // removed one.
    std::string LocationRowId(const char* uid)
    {
        return std::to_string(VMRTeamProfile::FindSpaceLocationRowId(db.Db(), uid, "p1"));
    }
    std::string LocationColumn(const char* column, const char* uid)
    {
        return Cell(std::string("SELECT ") + column + " FROM 'VMRTeamProfileManager.SpaceLocations' WHERE " +
                    "LOCATIONUID='" + uid + "'");
    }
    // Reads the list held by the live profile object, not the database, so that a test can check
    // the two separately.
    std::vector<std::string> LocationIds(const char* storeUID)
    {
        std::vector<std::string> ids;
        for (const auto& location : profile->GetStoreLocations(storeUID))
            ids.push_back(location->locationId);
        return ids;
    }

    // Members are destroyed in reverse order, so the profile and the spaces go before the
    // temporary folders, the database and the Qt threads they depend on.
    VelmoorTest::QtThreads qt;
    VelmoorTest::ProfileTestDatabase db;
    VelmoorTest::TempDir disks;
    VelmoorTest::TempDir agent;
    std::shared_ptr<ClientSpaceManager> spaceManager;
    std::shared_ptr<ISpace> disk;
    std::shared_ptr<ISpace> usb;
    int64_t rowId = 0;
    std::shared_ptr<VMRTeamProfile> profile;
};

}  // namespace TeamLocationsTest

using namespace TeamLocationsTest;

TEST_F(TeamProfileLocations, TheLocationListIsRewrittenThroughTheStoresReform)
{
    AddBackupStore(kBackupStore, StoreRoleBackup,
                   {InSpace(disk, Full("Backups"), kLocationA, 2), InSpace(disk, Full("Other"), kLocationB, 1)});
    const std::string idA = LocationRowId(kLocationA);
    const std::string idB = LocationRowId(kLocationB);
    ASSERT_NE(idA, "0");
    EXPECT_EQ(StoreLocationsColumn(kBackupStore), idA + "\n" + idB + "\n") << "in the order given";

    // One requested path for location A and what must be left afterwards. A negative expected
    // value means any nonzero result will do, since the code of a failed reform is not pinned
    // down.
    struct Move {
        const char* name;
        std::u16string pathA;
        std::shared_ptr<DraveneCommon::ICancelable> cancel;
        int expected;
        std::string storedPathA;
    };
    // The steps run in sequence on one store, each starting where the last success left it, so
    // their order matters. A goes from "Backups" to "Backups/<A>-2" and then to "Backups2". The
    // two look-alike names catch a containment check that compares plain prefixes: "<A>-2" begins
    // with "<A>" but is not inside it.
    const std::vector<Move> moves = {
        // Nothing moves: every location is kept and updated, the list stored in priority order.
        {"same list", Full("Backups"), nullptr, 0, Stored("Backups")},
        // The new data folder would lie inside the old one, which the move deletes at its end.
        {"into its own data folder", Full(std::string("Backups/") + kLocationA), nullptr, 2, Stored("Backups")},
        {"to a sibling whose name begins alike", Full(std::string("Backups/") + kLocationA + "-2"), nullptr, 0,
         Stored(std::string("Backups/") + kLocationA + "-2")},
        {"to another folder whose name begins alike", Full("Backups2"), nullptr, 0, Stored("Backups2")},
        {"a reform that fails", Full("Elsewhere"), std::make_shared<AlwaysCancelled>(), -1, Stored("Backups2")},
    };
    for (const auto& move : moves) {
        SCOPED_TRACE(move.name);
        // Snapshots of memory and of complete rows, taken per step, to prove that a refused or
        // failed move changes neither.
        const auto listBefore = LocationIds(kBackupStore);
        const auto rowsBefore = db.Rows("SELECT * FROM 'VMRTeamProfileManager.SpaceLocations' ORDER BY ROWID");
        const int result = profile->UpdateStoreLocations(
            kBackupStore, {InSpace(disk, move.pathA, kLocationA, 2), InSpace(disk, Full("Other"), kLocationB, 1)}, nullptr,
            move.cancel);
        if (move.expected >= 0) {
            EXPECT_EQ(result, move.expected);
        } else {
            EXPECT_NE(result, 0);
        }
        EXPECT_EQ(LocationColumn("PATH", kLocationA), move.storedPathA);
        if (result != 0) {
            EXPECT_EQ(LocationIds(kBackupStore), listBefore);
            EXPECT_EQ(db.Rows("SELECT * FROM 'VMRTeamProfileManager.SpaceLocations' ORDER BY ROWID"), rowsBefore);
        } else {
            // B has priority 1 and A has 2, so B now comes first although A was given first both
            // here and at creation.
            EXPECT_EQ(StoreLocationsColumn(kBackupStore), idB + "\n" + idA + "\n");
            EXPECT_EQ(LocationIds(kBackupStore), (std::vector<std::string> {kLocationB, kLocationA}));
        }
        EXPECT_EQ(LocationRowId(kLocationA), idA) << "a kept location keeps its row";
    }

    // A new object of the same row loads the list as stored.
    profile->Terminate();
    profile = std::make_shared<VMRTeamProfile>(db.Db(), rowId, DVPlatform::FromHostPath(agent.Path().string()), false);
    ASSERT_EQ(profile->Initialize(), 0);
    EXPECT_EQ(LocationIds(kBackupStore), (std::vector<std::string> {kLocationB, kLocationA}));
    // The last entry is A, the lower in priority order. Its path is the target of the last
    // successful move, not the "Elsewhere" of the cancelled one.
    EXPECT_EQ(DVPlatform::ToHostPath(profile->GetStoreLocations(kBackupStore).back()->GetPath().path),
              (disks.Path() / "Backups2").string());
}

TEST_F(TeamProfileLocations, OnlyABackupStoreMovesAndAnEmptyListIsRefused)
{
    // The store is created like the backup store and differs in its role, which is enough for the
    // move to be refused with 2.
    AddBackupStore(kSharedStore, StoreRoleShared, {InSpace(disk, Full("Shared"), kLocationA, 0)});
    EXPECT_EQ(profile->UpdateStoreLocations(kSharedStore, {InSpace(disk, Full("Moved"), kLocationA, 0)}, nullptr, nullptr),
              2);
    EXPECT_EQ(profile->UpdateStoreLocations(kSharedStore, {}, nullptr, nullptr), 2);
    EXPECT_EQ(profile->UpdateStoreLocations("unknown", {InSpace(disk, Full("Moved"), kLocationA, 0)}, nullptr, nullptr),
              2);
    // None of the refused calls may have touched the stored path.
    EXPECT_EQ(LocationColumn("PATH", kLocationA), Stored("Shared"));
}

TEST_F(TeamProfileLocations, ADroppedLocationLosesItsRowAndItsSpaceWhenNothingElseUsesIt)
{
    AddBackupStore(kBackupStore, StoreRoleBackup,
                   {InSpace(disk, Full("Backups"), kLocationA, 1), InSpace(usb, Full("Copy"), kLocationB, 2)});
    // Still listed by the store: refused.
    EXPECT_EQ(profile->RemoveSpaceLocation(kLocationB), 2);
    EXPECT_NE(LocationRowId(kLocationB), "0");

    // A keeps its path, so the only change is that B is missing from the new list. This single
    // call must then remove B's row and, with it, the last use of the usb space; no separate
    // RemoveSpaceLocation follows.
    ASSERT_EQ(profile->UpdateStoreLocations(kBackupStore, {InSpace(disk, Full("Backups"), kLocationA, 1)}, nullptr,
                                            nullptr),
              0);
    EXPECT_EQ(LocationRowId(kLocationB), "0");
    EXPECT_EQ(StoreLocationsColumn(kBackupStore), LocationRowId(kLocationA) + "\n");
    EXPECT_FALSE(spaceManager->GetSpace("usb")) << "marked to go once unused";
    // Stays on two counts: location A still lies in it, and it was added without the delete flag.
    EXPECT_TRUE(spaceManager->GetSpace("disk"));
}

TEST_F(TeamProfileLocations, ReplicationModeRequestsAreRecordedInTheLocationsFlags)
{
    AddBackupStore(kBackupStore, StoreRoleBackup,
                   {InSpace(disk, Full("Backups"), kLocationA, 1), InSpace(disk, Full("Other"), kLocationB, 2)});
    // Repeats the stored list with no override, so there is nothing to record. The next call
    // passes only its first entry, since a request must cover the same number of locations as the
    // store has.
    const auto same = std::vector<std::shared_ptr<DraveneMIMEEngineCommon::StorageLocation>> {
        InSpace(disk, Full("Backups"), kLocationA, 1), InSpace(disk, Full("Other"), kLocationB, 2)};
    EXPECT_EQ(profile->SetReplicationModeOverrides(kBackupStore, same, nullptr, nullptr), 2) << "nothing changes";
    EXPECT_EQ(profile->SetReplicationModeOverrides(kBackupStore, {same.front()}, nullptr, nullptr), 2)
        << "another length";

    EXPECT_EQ(profile->SetReplicationModeOverrides(
                  kBackupStore,
                  {InSpace(disk, Full("Backups"), kLocationA, 1, ReplicationLocalOnly), InSpace(disk, Full("Other"), kLocationB, 2)},
                  nullptr, nullptr),
              0);
    // The request goes into the upper half of the 64-bit flags, here 3 × 2^32 = 12884901888. The
    // override column stays 0, so the mode is noted as requested and not yet in force. B, which
    // asked for nothing, keeps flags of 0.
    EXPECT_EQ(LocationColumn("FLAGS", kLocationA), std::to_string(3ull << 32));
    EXPECT_EQ(LocationColumn("REPLICATIONMODEOVERRIDE", kLocationA), "0");
    EXPECT_EQ(LocationColumn("FLAGS", kLocationB), "0");
    const auto locations = profile->GetStoreLocations(kBackupStore);
    ASSERT_EQ(locations.size(), 2u);
    // The live location carries the same bits as its row; the mask picks out the requested mode
    // from the other flags.
    EXPECT_EQ(locations.front()->flags & kLocationRequestedModeMask, 3ull << 32);
}

TEST_F(TeamProfileLocations, PlainLocationsGetNoRowAndStoreAsZero)
{
    // This location belongs to no space. Adding it therefore succeeds with 0 in place of a new row
    // id, and the store's list holds that same 0.
    auto plain = DraveneMIMEEngineCommon::MakeLocalStorageLocation(
        DVPlatform::FromHostPath((disks.Path() / "plain").string()), 0, 0, 1, kLocationA, 0);
    EXPECT_EQ(profile->AddSpaceLocation(plain), 0);
    EXPECT_EQ(Cell("SELECT COUNT(*) FROM 'VMRTeamProfileManager.SpaceLocations'"), "0");
    AddBackupStore(kBackupStore, StoreRoleBackup, {plain});
    EXPECT_EQ(StoreLocationsColumn(kBackupStore), "0\n");
}

TEST_F(TeamProfileLocations, RemoteRelativePathsResolveTheSameAfterTheirSeparatorsAreStored)
{
    auto ftpDrive = std::make_shared<FTPDrive>("ftp.example.org", 21, 0, "a2V5");
    auto ftp = spaceManager->AddSpace("ftp", u"FTP", DVPath(std::make_shared<DVFileSystem::DVPathTraitsFTP>(ftpDrive), u"/base"),
                                      {}, ReplicationCloudOnly, 0);
    auto cloudDrive = std::make_shared<VelmoorTest::IdleCloudDrive>(CloudGoogleDrive, "Z29vZ2xl");
    auto cloud = spaceManager->AddSpace("google", u"Google",
                                        DVPath(std::make_shared<DVFileSystem::DVPathTraitsCloud>(cloudDrive), u"/Velmoor"),
                                        {}, ReplicationCloudOnly, 0);
    ASSERT_TRUE(ftp && cloud);
    // The path as the caller gives it, and the text expected in the PATH column once the location
    // has been saved.
    struct Case {
        std::shared_ptr<ISpace> space;
        const char* uid;
        std::u16string relative;
        std::string stored;
    };
    const std::string hostFolder = (disks.Path() / "mail" / "archive").string();
    // For the remote spaces "/mail/archive" is stored as "\mail\archive", relative to the root of
    // the space. The disk space carries a whole host path, which is stored in the native form that
    // Stored produces.
    const std::vector<Case> cases = {
        {ftp, kLocationA, u"/mail/archive", "\\mail\\archive"},
        {cloud, kLocationB, u"/mail/archive", "\\mail\\archive"},
        {disk, "cccccccc-bbbb-4ccc-8ddd-eeeeeeeeeeee", std::u16string(hostFolder.begin(), hostFolder.end()),
         Stored("mail/archive")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uid);
        auto location = InSpace(c.space, c.relative, c.uid, 0);
        ASSERT_GT(profile->AddSpaceLocation(location), 0);
        // Saving again must succeed and leave the converted path as it is, not convert it a second
        // time into something else.
        ASSERT_EQ(profile->UpdateSpaceLocation(location), 0);
        EXPECT_EQ(LocationColumn("PATH", c.uid), c.stored);
        SpaceLocationFields fields;
        ASSERT_TRUE(GetProfileSpaces()->ReadSpaceLocation(*location, fields));
        // Imitates loading from the database: the fields of the live location are kept, but the
        // path is replaced by the stored text before a new location is built from them. If the
        // stored separators were not understood, the paths compared below would differ.
        fields.relativePath = DraveneStringUtilities::UTF8ToWide(c.stored);
        auto reloaded = GetProfileSpaces()->MakeSpaceLocation(fields);
        ASSERT_TRUE(reloaded);
        EXPECT_EQ(reloaded->GetPath(), location->GetPath());
        EXPECT_EQ(reloaded->GetDataPath(), location->GetDataPath());
    }
}

TEST_F(TeamProfileLocations, RemovingTheProfilesRowsTakesItsUnusedMarkedSpaceAlong)
{
    // No store is created here: the location rows alone count as use of the two spaces.
    profile->AddSpaceLocation(InSpace(usb, Full("Copy"), kLocationB, 0));
    profile->AddSpaceLocation(InSpace(disk, Full("Backups"), kLocationA, 0));
    // Another profile still uses the disk space; only the marked one goes.
    const int64_t other = InsertProfileRow(db.Db(), "agent", "p2", u"Other", 0, 19, 0);
    ASSERT_GT(other, 0);
    // The profile is shut down before its rows are removed, and only then is the object used to
    // delete them.
    profile->Terminate();
    EXPECT_EQ(profile->RemoveProfileData(), 0);
    EXPECT_EQ(Cell("SELECT COUNT(*) FROM 'VMRTeamProfileManager.SpaceLocations'"), "0");
    EXPECT_FALSE(spaceManager->GetSpace("usb"));
    EXPECT_TRUE(spaceManager->GetSpace("disk"));
    // The one row left is that of "p2", so the removal took the profile's own row and spared the
    // other's.
    EXPECT_EQ(Cell("SELECT COUNT(*) FROM 'VMRTeamProfileManager.ProfileInfoV1'"), "1");
}

TEST_F(TeamProfileLocations, StaleStoreStateBitsAreClearedBeforeTheStoresOpen)
{
    AddBackupStore(kBackupStore, StoreRoleBackup, {InSpace(disk, Full("Backups"), kLocationA, 0)});
    // AddBackupStore leaves the store open, so it is closed first to let OpenStores start from a
    // closed one.
    profile->GetStoreByUID(kBackupStore)->CloseStore(nullptr, nullptr);
    // The bits set before opening, and those expected to remain after it.
    struct Case {
        uint64_t bits;
        uint64_t left;
    };
    // The first bit alone survives the opening; set together with the second, both are cleared.
    for (const Case& c : {Case {kStoreTransientBit48, kStoreTransientBit48},
                          Case {kStoreTransientBit48 | kStoreTransientBit49, 0}}) {
        ASSERT_EQ(profile->SetStoreFlag(kBackupStore, c.bits, true), 0);
        profile->OpenStores(nullptr, nullptr, ProfileOpenNothing, false);
        EXPECT_EQ(profile->GetStoreFlags(kBackupStore), c.left);
        // Clears the bits again so that the next case begins without leftovers from this one.
        profile->SetStoreFlag(kBackupStore, c.bits, false);
    }
    // Needs no WHERE clause, as the profile has a single store. The 0 shows that setting the bits
    // changed the live flags but never reached the row.
    EXPECT_EQ(Cell("SELECT FLAGS FROM 'VMRTeamProfileManager.StoreInfo'"), "0") << "state bits are never stored";
}
