// New mirrors added to a profile with a real backup and view cache: the report, the stores made,
// their folders and items, and the undo of a cancelled or failed set-up, which removes only what
// the set-up itself created.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "assets/mime/EMLEmailAsset.h"
#include "cloud/ftp/FTPServerDrive.h"
#include "core/text/CRC32Identifier.h"
#include "profiles/managers/ProfileMirrorSetup.h"
#include "stores/archive/ArchiveFolderAsset.h"
#include "stores/archive/ArchiveSerializeableItem.h"
#include "stores/localmail/MBOXEmailAsset.h"
#include "stores/viewcache/DVViewCacheAssetFolder.h"
#include "stores/viewcache/DVViewCacheAssetStore.h"
#include "tests/profiles/maintenance/MaintenanceProfile.h"
#include "tests/stores/archive/ArchiveCollectionTestSupport.h"
#include "tests/cloud/ftp/FTPStandIn.h"
#include "tests/stores/viewcache/ViewCacheStoreSupport.h"

namespace {

using namespace MaintenanceTest;
namespace fs = std::filesystem;

// The leading digits matter: in text order the primary's "2a" comes before both mirrors' "5a",
// which the MboxMirrorSetup cases use to place a mirror after the primary.
constexpr char kPrimaryUID[] = "2a2b2c2d-3333-4444-8555-666677778888";
constexpr char kMirrorOne[] = "5a5b5c5d-0000-4000-8000-000000000001";
constexpr char kMirrorTwo[] = "5a5b5c5d-0000-4000-8000-000000000002";
constexpr char kLocationOne[] = "6a6b6c6d-0000-4000-8000-000000000001";
constexpr char kLocationTwo[] = "6a6b6c6d-0000-4000-8000-000000000002";
constexpr char kLocationThree[] = "6a6b6c6d-0000-4000-8000-000000000003";
constexpr char kLocationFour[] = "6a6b6c6d-0000-4000-8000-000000000004";

// The subject also forms the Message-ID and the body, so mails with different subjects differ in
// all three.
std::shared_ptr<EMLEmailAsset> MirrorMail(const std::string& subject)
{
    const std::string text = "From: Ann <ann@x>\r\nTo: bob@x\r\nSubject: " + subject + "\r\nMessage-ID: <" + subject +
                             "@x>\r\n\r\nbody of " + subject + "\r\n";
    return std::make_shared<EMLEmailAsset>(std::make_shared<std::vector<uint8_t>>(text.begin(), text.end()), 0);
}

// A message as an mbox file gives it: LF line ends and a quoted From line in its body. The backup
// stores it with CR LF line ends and the quoting undone.
std::shared_ptr<IAsset> MboxMail(const std::string& subject)
{
    const std::string text = "From: Ann <ann@x>\nTo: bob@x\nSubject: " + subject + "\nMessage-ID: <" + subject +
                             "@x>\n\nbody of " + subject + "\n>From the start\n";
    return std::make_shared<MBOXEmailAsset>(std::vector<uint8_t>(text.begin(), text.end()));
}

// What the mirror check does for these tests: every item of the primary that a mirror lacks is
// written into it under the same item id, in the mirror's folder of the same uid.
int CopyPrimaryIntoMirrors(VMRProfileBase& profile, const std::shared_ptr<ArchiveCollectionStore>& primary)
{
    primary->PrepareFolders({}, nullptr, nullptr, nullptr);
    for (const auto& store : profile.GetStores(StoreRoleBackup)) {
        auto mirror = std::dynamic_pointer_cast<ArchiveCollectionStore>(store);
        // The primary has the backup role as well, so the list contains it; it must not be copied
        // into itself.
        if (!mirror || mirror == primary)
            continue;
        // The mirrors have to be open by the time the check runs. A closed one ends the copy with
        // 3 instead of being opened here, so a set-up that left it closed is noticed.
        if (!mirror->GetOpenState())
            return 3;
        mirror->PrepareFolders({}, nullptr, nullptr, nullptr);
        // Ids start at 1 and the highest is included, so the fixture's four mails are ids 1 to 4.
        // Gaps in the primary and ids the mirror already has are skipped, which makes a second run
        // copy nothing.
        for (uint64_t id = 1; id <= primary->GetMaxItemID(0); ++id) {
            auto item = primary->GetItemByID(id);
            if (!item || mirror->GetItemByID(id))
                continue;
            // The root is the fallback: an item whose folder is missing in the primary or in the
            // mirror is still copied, just not into a subfolder.
            ArchiveItemAddress parent = ArchivedStorage::kRootFolderAddress;
            ArchiveItemAddress folderId;
            // The entry carries its folder's address as raw bytes. That address is looked up in
            // the primary, turned into the folder's uid, and the uid into the mirror's own
            // address, so the two collections need not use equal addresses.
            std::memcpy(&folderId, item->GetEntry().ItemUUID, sizeof(folderId));
            if (auto folder = primary->GetFolderAsset(folderId))
                if (auto mapped = std::dynamic_pointer_cast<ArchiveFolderAsset>(mirror->GetFolderById(folder->GetFolderId())))
                    parent = mapped->address;
            ArchivedStorage::ArchiveSerializeableItem copy(item);
            ArchiveItemAddress out;
            // Passing the id keeps the item's number the same in both collections, which the
            // record comparisons of the tests depend on. An address still null afterwards means
            // that nothing was stored.
            mirror->PushItem(out, copy.GetDataStream(), item->GetProperties(), item->GetEntry().Address.ItemType,
                             item->GetEntry().Address.Kind, parent, id);
            if (out.IsNull())
                return 3;
        }
    }
    return 1;
}

// SetUp writes mails through the view cache into the primary, closes both stores and hands them to
// a profile; each test then calls SetupNewMirrors on that profile and opens the collections itself
// to compare them. The default mirror check is the plain copy above, and a test that needs another
// outcome replaces it before the set-up starts.
class MirrorSetup : public ::testing::Test {
protected:
    void SetUp() override
    {
        primary = backing.Make({backing.Member(ArchiveCollectionTest::kMemberA)});
        ASSERT_EQ(ArchiveCollectionTest::Open(*primary), 0);
        cache = cacheFolder.Make();
        ASSERT_EQ(ViewCacheTest::Open(*cache, true), 0);
        // The primary has to be attached before the first message is added, since the messages
        // reach it only through the cache.
        cache->AddBackingStore(primary);
        auto root = std::dynamic_pointer_cast<DVViewCacheAssetFolderMutable>(cache->GetRootFolderMutable());
        std::shared_ptr<IAssetFolderMutable> inbox, archive;
        // Archive is made inside Inbox, so the folder tree is two levels deep and a mirror that
        // flattened it would be noticed.
        ASSERT_EQ(root->CreateFolder(u"Inbox", 4, "uid-inbox", true, nullptr, nullptr, inbox, 1000), 0);
        ASSERT_EQ(std::dynamic_pointer_cast<DVViewCacheAssetFolderMutable>(inbox)->CreateFolder(
                      u"Archive", 4, "uid-archive", true, nullptr, nullptr, archive, 1000),
                  0);
        // The flag is read here, during SetUp, so a derived fixture has to set it in its
        // constructor; a test body would be too late.
        auto mail = [this](const char* subject) -> std::shared_ptr<IAsset> {
            return mboxMessages ? MboxMail(subject) : MirrorMail(subject);
        };
        // Three mails go to Archive and one to Inbox below, which gives the four items that the
        // tests count.
        for (const char* subject : {"one", "two", "three"})
            ASSERT_EQ(std::dynamic_pointer_cast<DVViewCacheAssetFolderMutable>(archive)
                          ->UpdateAsset(mail(subject), nullptr, nullptr, nullptr, subject)
                          .status,
                      0);
        ASSERT_EQ(std::dynamic_pointer_cast<DVViewCacheAssetFolderMutable>(inbox)
                      ->UpdateAsset(mail("four"), nullptr, nullptr, nullptr, "four")
                      .status,
                  0);
        // Both are closed so that the set-up has to open what it needs, and the open count of the
        // profile starts without help from the fixture.
        cache->CloseStore(nullptr, nullptr);
        primary->CloseStore(nullptr, nullptr);

        profile = std::make_shared<MaintenanceProfile>(
            profileFolder.Path() / "profile",
            std::vector<std::shared_ptr<StoreInfo>> {
                MakeRow("viewcache", StoreRoleViewCache, cache),
                MakeRow(kPrimaryUID, StoreRoleBackup, primary, {backing.Member(ArchiveCollectionTest::kMemberA)})});
        profile->Initialize();
        // The script refers to the fixture and its current profile, so it must not run after the
        // fixture is gone; TearDown ends the profile first.
        profile->mirrorCheck = [this](auto, auto) { return CopyPrimaryIntoMirrors(*profile, primary); };
    }
    void TearDown() override
    {
        // The profile ends before its stores are closed, as work it has queued may still use them.
        profile->Terminate();
        cache->CloseStore(nullptr, nullptr);
        primary->CloseStore(nullptr, nullptr);
    }
    // This only describes a place; no folder is made on disk, which lets a test require that the
    // target folder is still empty after a refused set-up.
    std::shared_ptr<StorageLocation> Location(const std::string& name, const char* id)
    {
        return MakeLocalStorageLocation(DVPlatform::FromHostPath((targets.Path() / name).string()), 0, 0, StorageInUse,
                                        id, 0);
    }
    // Item ids and types of a collection's ItemRecords.
    static std::vector<std::pair<uint64_t, int>> Records(ArchiveCollectionStore& store)
    {
        std::vector<std::pair<uint64_t, int>> records;
        for (const auto& row : ArchiveCollectionTest::Rows(store))
            records.emplace_back(row.id, row.type);
        return records;
    }
    std::vector<std::pair<uint64_t, int>> RecordsOf(const std::string& uid)
    {
        // An unknown uid, a store of another kind and a failed open all give an empty list, so
        // compare the result with a list known to hold something. The store is left closed.
        auto store = std::dynamic_pointer_cast<ArchiveCollectionStore>(profile->GetStoreByUID(uid));
        if (!store || ArchiveCollectionTest::Open(*store, false) != 0)
            return {};
        auto records = Records(*store);
        store->CloseStore(nullptr, nullptr);
        return records;
    }

    // The backed-up messages come from an mbox file instead of RFC 822 data.
    bool mboxMessages = false;
    // The folders are declared before the stores and the profile, so they are destroyed after them
    // and no store outlives the folder it works in.
    ArchiveCollectionTest::CollectionFolder backing;
    ViewCacheTest::CacheFolder cacheFolder;
    VelmoorTest::TempDir profileFolder;
    VelmoorTest::TempDir targets;
    std::shared_ptr<ArchiveCollectionStore> primary;
    std::shared_ptr<DVViewCacheAssetStore> cache;
    std::shared_ptr<MaintenanceProfile> profile;
};

TEST_F(MirrorSetup, TwoNewMirrorsAreFilledAndReported)
{
    NewMirrorMap mirrors {{kMirrorOne, {Location("one-a", kLocationOne), Location("one-b", kLocationTwo)}},
                          {kMirrorTwo, {Location("two-a", kLocationThree), Location("two-b", kLocationFour)}}};
    ASSERT_EQ(SetupNewMirrors(profile, mirrors, nullptr, nullptr, true, nullptr, nullptr), 0) << profile->LogText();
    // Zero shows that each open the set-up took on the profile was given back.
    EXPECT_EQ(profile->OpenCount(), 0);
    const std::string log = profile->LogText();
    // The report lists the first location of each mirror only, in the order of the map; the check
    // on "one-b" below makes sure that further locations stay out.
    const std::string report = "Setting up new mirror at following locations location:\n" +
                               DraveneStringUtilities::WideToUTF8(mirrors[kMirrorOne][0]->GetDisplayName()) + "\n" +
                               DraveneStringUtilities::WideToUTF8(mirrors[kMirrorTwo][0]->GetDisplayName());
    EXPECT_NE(log.find(report), std::string::npos) << log;
    EXPECT_EQ(log.find(DraveneStringUtilities::WideToUTF8(mirrors[kMirrorOne][1]->GetDisplayName())), std::string::npos);
    EXPECT_NE(log.find("New Mirror setup successfully."), std::string::npos);

    ASSERT_EQ(ArchiveCollectionTest::Open(*primary, false), 0);
    const auto expected = Records(*primary);
    primary->CloseStore(nullptr, nullptr);
    // Without this count the comparison below could succeed with two empty lists, as RecordsOf
    // answers a failure with one.
    ASSERT_EQ(expected.size(), 4u);
    for (const char* uid : {kMirrorOne, kMirrorTwo}) {
        SCOPED_TRACE(uid);
        auto row = profile->FindStoreByUID(uid);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->storeRole, StoreRoleBackup);
        EXPECT_EQ(row->storeName, u"Backup Storage - " + DraveneStringUtilities::UTF8ToWide(Utilities::CRC32DecimalString(uid)));
        EXPECT_EQ(RecordsOf(uid), expected);
        // The folder tree came from the view cache, under the same uids.
        auto store = std::dynamic_pointer_cast<ArchiveCollectionStore>(row->store);
        // RecordsOf closed the store again, so it is opened anew for the folder check.
        ASSERT_EQ(ArchiveCollectionTest::Open(*store, false), 0);
        store->PrepareFolders({}, nullptr, nullptr, nullptr);
        auto archive = store->GetFolderById("uid-archive");
        ASSERT_TRUE(archive);
        // A folder without a parent gives an empty text, so a flattened tree fails the comparison
        // instead of crashing the test.
        EXPECT_EQ(archive->GetParentFolder() ? archive->GetParentFolder()->GetFolderId() : "", "uid-inbox");
        store->CloseStore(nullptr, nullptr);
    }
}

TEST_F(MirrorSetup, CancelRemovesOnlyWhatTheSetupCreated)
{
    // The first mirror's location already holds a data folder with someone's file in it.
    auto used = Location("used", kLocationOne);
    // The test makes this folder before the set-up and leaves the one of the second mirror to the
    // set-up. The undo has to tell the two apart: the first stays with its file, the second goes.
    const fs::path usedData = DVPlatform::ToHostPath(used->GetDataPath().path);
    fs::create_directories(usedData);
    std::ofstream(usedData / "keep.txt") << "kept";
    auto fresh = Location("fresh", kLocationTwo);
    const fs::path freshData = DVPlatform::ToHostPath(fresh->GetDataPath().path);

    auto cancel = std::make_shared<ViewCacheTest::CancelAfter>(0);
    // The copy is finished before the cancel is raised, so the undo meets filled mirrors with
    // rows, folders and items, not empty ones.
    profile->mirrorCheck = [&](auto, auto) {
        EXPECT_EQ(CopyPrimaryIntoMirrors(*profile, primary), 1);
        cancel->Cancel();
        return 0;
    };
    NewMirrorMap mirrors {{kMirrorOne, {used}}, {kMirrorTwo, {fresh}}};
    // A cancelled set-up answers 1, apart from 0 for success and 2 for a refused one.
    EXPECT_EQ(SetupNewMirrors(profile, mirrors, nullptr, cancel, true, nullptr, nullptr), 1);
    EXPECT_FALSE(profile->FindStoreByUID(kMirrorOne));
    EXPECT_FALSE(profile->FindStoreByUID(kMirrorTwo));
    EXPECT_TRUE(profile->FindStoreByUID(kPrimaryUID));
    EXPECT_FALSE(fs::exists(freshData));
    EXPECT_TRUE(fs::exists(usedData / "keep.txt"));
    // The undo also covers the mirror's folder inside the profile, not only the data at its
    // location.
    EXPECT_FALSE(fs::exists(profileFolder.Path() / "profile" / kMirrorOne));
    EXPECT_TRUE(fs::exists(targets.Path() / "used"));
    EXPECT_NE(profile->LogText().find("Operation Canceled: New Mirror setup."), std::string::npos);
    // The primary took part in the check as the source, so its four items are counted to show that
    // the undo left them alone.
    ASSERT_EQ(ArchiveCollectionTest::Open(*primary, false), 0);
    EXPECT_EQ(Records(*primary).size(), 4u);
    primary->CloseStore(nullptr, nullptr);
}

TEST_F(MirrorSetup, RefusedBeforeAnythingChanges)
{
    auto noId = Location("no-id", "");
    // Each case is refused with 2. In "empty location uid" the first mirror is in order and only
    // the second is not, so the whole map has to be checked before the first store is made.
    // "existing store" names the primary itself, which must survive the refusal.
    struct Case {
        const char* name;
        NewMirrorMap mirrors;
    } cases[] = {
        {"empty map", {}},
        {"no locations", {{kMirrorOne, {}}}},
        {"empty location uid", {{kMirrorOne, {Location("ok", kLocationOne)}}, {kMirrorTwo, {noId}}}},
        {"existing store", {{kPrimaryUID, {Location("ok", kLocationOne)}}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SetupNewMirrors(profile, c.mirrors, nullptr, nullptr, true, nullptr, nullptr), 2) << c.name;
        EXPECT_FALSE(profile->FindStoreByUID(kMirrorOne)) << c.name;
    }
    // No case may get as far as the mirror check, whose counter would show it.
    EXPECT_EQ(profile->mirrorChecks.load(), 0);
    EXPECT_TRUE(profile->FindStoreByUID(kPrimaryUID));
    EXPECT_TRUE(fs::exists(DVPlatform::ToHostPath(backing.Member(ArchiveCollectionTest::kMemberA)->GetDataPath().path)));
    EXPECT_TRUE(fs::is_empty(targets.Path()));
}

TEST_F(MirrorSetup, AFailedFirstMirrorFailsTheSetupEvenWhenALaterOneWorks)
{
    // The first mirror's location lies under a file: its store cannot be made there.
    std::ofstream(targets.Path() / "blocked") << "a file";
    // "blocked" is a regular file, so no folder can be made below it. The failing mirror has the
    // lower uid and comes first in the map; the result of the good one after it must not hide the
    // failure.
    NewMirrorMap mirrors {{kMirrorOne, {Location("blocked/below", kLocationOne)}},
                          {kMirrorTwo, {Location("fine", kLocationTwo)}}};
    EXPECT_NE(SetupNewMirrors(profile, mirrors, nullptr, nullptr, true, nullptr, nullptr), 0);
    EXPECT_FALSE(profile->FindStoreByUID(kMirrorOne));
    EXPECT_FALSE(profile->FindStoreByUID(kMirrorTwo));
    // The good mirror is undone as well: the set-up succeeds for all mirrors or leaves none, and
    // the check is not started for a partial set.
    EXPECT_FALSE(fs::exists(targets.Path() / "fine"));
    EXPECT_EQ(profile->mirrorChecks.load(), 0);
}

TEST_F(MirrorSetup, AMatchThatLeavesAMirrorShortFailsTheSetup)
{
    // The check answers "in sync" without having copied anything.
    profile->mirrorCheck = [](auto, auto) { return 1; };
    NewMirrorMap mirrors {{kMirrorOne, {Location("one", kLocationOne)}}};
    // The answer 2 shows that the set-up compares the mirrors itself: the check said 1, yet the
    // new mirror holds none of the four items.
    EXPECT_EQ(SetupNewMirrors(profile, mirrors, nullptr, nullptr, true, nullptr, nullptr), 2);
    EXPECT_FALSE(profile->FindStoreByUID(kMirrorOne));
    EXPECT_NE(profile->LogText().find("Operation Failed: New Mirror setup."), std::string::npos);
}

TEST_F(MirrorSetup, AMirrorOnAnFTPServerHoldsThePrimarysItems)
{
    if (!VelmoorTest::FTPStandIn::Available())
        GTEST_SKIP() << "python3-pyftpdlib is not installed";
    CurlMultiW::Initialize();
    VelmoorTest::FTPStandIn server;
    ASSERT_GT(server.Port(), 0);
    auto drive = std::make_shared<FTPServerDrive>("127.0.0.1", server.Port(), FTPPlainOrTLS, "alice", "secret",
                                                  "orvane.velmoor.ftplogin");
    // The path is the folder on the server and kLocationOne the location's uid; the data ends up
    // in "/mirror/" followed by that uid, as the last check confirms.
    auto onServer = std::make_shared<StorageLocation>(
        DVFileSystem::DVPath(std::make_shared<DVFileSystem::DVPathTraitsFTP>(drive), u"/mirror"), 0, 0, StorageInUse,
        kLocationOne, 0);
    ASSERT_EQ(SetupNewMirrors(profile, {{kMirrorOne, {onServer}}}, nullptr, nullptr, true, nullptr, nullptr), 0)
        << profile->LogText();

    // The mirror's items go to the server with its purge; its ItemRecords are the primary's.
    auto mirror = std::dynamic_pointer_cast<ArchiveCollectionStore>(profile->GetStoreByUID(kMirrorOne));
    ASSERT_TRUE(mirror);
    ASSERT_EQ(ArchiveCollectionTest::Open(*mirror, false), 0);
    uint64_t moved = 0;
    // The purge has to run before the rows are read: only then do all four name the server's
    // location.
    ASSERT_EQ(mirror->DoPurge(nullptr, moved), 0);
    EXPECT_EQ(moved, 4u);
    ASSERT_EQ(ArchiveCollectionTest::Open(*primary, false), 0);
    EXPECT_EQ(Records(*mirror), Records(*primary));
    for (const auto& row : ArchiveCollectionTest::Rows(*mirror))
        EXPECT_EQ(row.location, std::string(kLocationOne)) << row.id;
    for (uint64_t id = 1; id <= 4; ++id) {
        auto theirs = primary->GetItemByID(id);
        auto ours = mirror->GetItemByID(id);
        ASSERT_TRUE(theirs && ours) << id;
        // The contents are compared through the pointers, byte for byte; the two pointers
        // themselves would differ for equal data.
        ArchivedStorage::ArchiveSerializeableItem a(theirs), b(ours);
        EXPECT_EQ(*a.content, *b.content) << id;
    }
    mirror->CloseStore(nullptr, nullptr);
    primary->CloseStore(nullptr, nullptr);
    EXPECT_TRUE(fs::is_directory(server.Root().Path() / "mirror" / kLocationOne));
}

// The real mirror check over a backup of mbox messages: the view cache indexed each message as the
// mbox file held it, the primary holds it in its stored form, and the primary, marked for
// verification since its item table was first built, is verified item by item. The new mirror's
// UID puts it before the primary in the check, or after it.
class MboxMirrorSetup : public MirrorSetup, public ::testing::WithParamInterface<const char*> {
protected:
    // GoogleTest calls SetUp after the constructor, so the flag is in place when the messages are
    // made.
    MboxMirrorSetup() { mboxMessages = true; }
};

TEST_P(MboxMirrorSetup, ANewMirrorGetsTheBackupAndThePrimaryIsVerifiedAsItIs)
{
    const std::string mirrorUID = GetParam();
    ASSERT_EQ(ArchiveCollectionTest::Open(*primary, false), 0);
    // The case only means something if the primary really is marked for verification, so that is
    // required first.
    ASSERT_TRUE(primary->ConsumeNeedsVerification(false));
    // Whole rows are kept here, not just ids and types: an item stored again under its old id
    // could pass the shorter comparison but not this one.
    const auto before = ArchiveCollectionTest::Rows(*primary);
    primary->CloseStore(nullptr, nullptr);
    ASSERT_EQ(before.size(), 4u);

    profile->mirrorCheck = [this](auto progress, auto cancel) {
        // The qualified name calls the base class directly. A plain call would reach the override,
        // which runs this script again without end.
        return profile->VMRProfileBase::EnsureBackingStoreStatusMatched(progress, cancel, {}, false, false);
    };
    ASSERT_EQ(SetupNewMirrors(profile, {{mirrorUID, {Location("mirror", kLocationOne)}}}, nullptr, nullptr, true,
                              nullptr, nullptr),
              0)
        << profile->LogText();
    const std::string log = profile->LogText();
    EXPECT_EQ(log.find("Unable to verify store via viewcache database!"), std::string::npos) << log;
    EXPECT_NE(log.find("Backup stores are in sync."), std::string::npos) << log;
    // The store is fetched before the profile ends and the pointer keeps it alive, so it can be
    // opened again afterwards.
    auto mirror = std::dynamic_pointer_cast<ArchiveCollectionStore>(profile->GetStoreByUID(mirrorUID));
    ASSERT_TRUE(mirror);
    // Ending the profile waits for the purge the check queued.
    profile->Terminate();

    // The primary was verified, not written again from the new mirror.
    ASSERT_EQ(ArchiveCollectionTest::Open(*primary, false), 0);
    EXPECT_EQ(ArchiveCollectionTest::Rows(*primary), before);
    const auto expected = Records(*primary);
    // The primary's contents are copied out so that it can be closed before the mirror is opened.
    // Item ids start at 1 and the vector at 0, so item 1 is found at contents[0].
    std::vector<std::vector<uint8_t>> contents;
    for (uint64_t id = 1; id <= 4; ++id) {
        auto item = primary->GetItemByID(id);
        ASSERT_TRUE(item) << id;
        contents.push_back(*ArchivedStorage::ArchiveSerializeableItem(item).content);
    }
    primary->CloseStore(nullptr, nullptr);
    ASSERT_EQ(ArchiveCollectionTest::Open(*mirror, false), 0);
    EXPECT_EQ(Records(*mirror), expected);
    for (uint64_t id = 1; id <= 4; ++id) {
        auto item = mirror->GetItemByID(id);
        ASSERT_TRUE(item) << id;
        EXPECT_EQ(*ArchivedStorage::ArchiveSerializeableItem(item).content, contents[id - 1]) << id;
    }
    mirror->CloseStore(nullptr, nullptr);
}

// The uids begin with "0a" and "5a", on either side of the primary's "2a". The cases get names of
// their own because GoogleTest does not allow the dashes of a uid in a test name.
INSTANTIATE_TEST_SUITE_P(CheckOrder, MboxMirrorSetup,
                         ::testing::Values("0a0b0c0d-0000-4000-8000-000000000001",  // before the primary
                                           kMirrorOne),                             // after it
                         [](const auto& info) { return info.index == 0 ? "MirrorFirst" : "PrimaryFirst"; });

// The known CRC-32 of "abc" is 0x352441C2, in decimal 891568578, so its store is called "Backup
// Storage - 891568578". The fixed number pins the checksum itself, which the first comparison
// alone would not.
TEST(MirrorStoreNames, CRC32OfTheUID)
{
    EXPECT_EQ(MirrorStoreName("abc"), u"Backup Storage - " + DraveneStringUtilities::UTF8ToWide(Utilities::CRC32DecimalString("abc")));
    EXPECT_EQ(Utilities::CRC32DecimalString("abc"), "891568578");
}

}  // namespace
