// The mirror check over real collection stores: a lagging mirror is completed from the other, a
// store marked for verification is trusted only as far as the view cache confirms it, mismatching
// copies fail the check (also two messages of equal CRC-32 and size), and an unreachable store
// ends the check within its retry bound, at once on a stop.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/threads/IProgressPresenter.h"
#include "profiles/engine/BackupTrackId.h"
#include "profiles/engine/BoundedRetry.h"
#include "profiles/engine/CollectionItemLookup.h"
#include "profiles/engine/ProfileDiskSpace.h"
#include "tests/profiles/engine/MirrorTestSupport.h"

using namespace MirrorTest;

namespace {

class CountingPresenter : public DraveneCommon::IProgressPresenter {
public:
    void BeginProgress() override {}
    void EndProgress() override {}
    void SetItemCount(int64_t) override {}
    void SetTotal(int64_t value) override { total = value; }
    void AddProgress(int64_t amount) override { done += amount; }
    void SetProgressText(std::u16string) override {}
    void SetSecondaryText(std::u16string) override {}
    void SetDetailText(std::u16string) override {}
    void SetStatusText(std::u16string) override {}
    int64_t total = 0;
    int64_t done = 0;
};

class MirrorCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        cacheFolder.Seed("");
        viewCache = cacheFolder.Make();
        ASSERT_EQ(ViewCacheTest::Open(*viewCache), 0);
    }
    void TearDown() override
    {
        if (profile)
            profile->Terminate();
        viewCache->CloseStore(nullptr, nullptr);
    }
    std::vector<StoreRowSpec> Rows()
    {
        return {{"a-backup", StoreRoleBackup, a.store}, {"b-backup", StoreRoleBackup, b.store},
                {"c-cache", StoreRoleViewCache, viewCache}};
    }
    int Check(std::shared_ptr<DraveneCommon::IProgressPresenter> presenter = nullptr, bool newMirror = false)
    {
        profile = MakeMirrorProfile(dir, Rows());
        profile->SetRetry(5, 0);
        return profile->EnsureBackingStoreStatusMatched(presenter, nullptr, {}, false, newMirror);
    }
    void IndexInViewCache(uint64_t id, const std::string& text)
    {
        const uint32_t hash = VMRAppCommon::ComputeItemHash(ArchivedStorage::Email,
                                                            std::vector<uint8_t>(text.begin(), text.end()));
        ViewCacheTest::Exec(viewCache->GetCacheDatabase(),
                            "INSERT INTO MessageDetailsV1 (ASSETHASH, BACKUPASSETTRACKID, FOLDERID) VALUES (" +
                                std::to_string(hash) + ", '" + VMRAppCommon::BackupTrackIdText(id, 101) + "', 1);");
    }

    VelmoorTest::TempDir dir;
    ViewCacheTest::CacheFolder cacheFolder;
    std::shared_ptr<DVViewCacheAssetStore> viewCache;
    Mirror a;
    Mirror b;
    std::shared_ptr<MirrorProfile> profile;
};

}  // namespace

TEST_F(MirrorCheck, TenAgainstSevenCopiesTheLastThreeIntoTheLaggingMirror)
{
    for (uint64_t id = 1; id <= 10; ++id) {
        a.Push(id, Mail(id), id % 2 ? "f-inbox" : "");
        if (id <= 7)
            b.Push(id, Mail(id), id % 2 ? "f-inbox" : "");
    }
    auto presenter = std::make_shared<CountingPresenter>();
    EXPECT_EQ(Check(presenter), 1) << profile->LogText();
    EXPECT_EQ(presenter->total, 10);
    EXPECT_EQ(presenter->done, 10);
    EXPECT_NE(profile->LogText().find("Backup stores are in sync."), std::string::npos);
    // The check ends with a forced purge; once that is done every opening has been closed.
    ASSERT_TRUE(WaitUntil([&] { return profile->purges.load() >= 1; }));
    EXPECT_EQ(profile->OpenCount(), 0);
    // The check queued a purge: ending the profile waits for it, and it would close the stores.
    profile->Terminate();
    b.Reopen();
    EXPECT_EQ(b.store->GetMaxItemID(0), 10u);
    for (uint64_t id = 1; id <= 10; ++id)
        EXPECT_EQ(b.Content(id), Mail(id)) << "item " << id;
    // Item 9 went into B's folder of the same uid.
    VMRAppCommon::CollectionItemCopy nine;
    ASSERT_TRUE(VMRAppCommon::ReadCollectionItem(b.store, 9, false, nine));
    EXPECT_EQ(nine.folder, b.Folder("f-inbox"));
}

TEST_F(MirrorCheck, NothingToCompareWithOneBackupOrNoSharedStore)
{
    a.Push(1, Mail(1));
    profile = MakeMirrorProfile(dir, {{"a-backup", StoreRoleBackup, a.store}, {"c-cache", StoreRoleViewCache, viewCache}});
    EXPECT_EQ(profile->EnsureBackingStoreStatusMatched(nullptr, nullptr, {}, false, false), 1);
    EXPECT_EQ(profile->EnsureBackingStoreStatusMatched(nullptr, nullptr, {}, true, false), 0);
    EXPECT_EQ(profile->OpenCount(), 0);
    EXPECT_EQ(profile->LogText().find("Checking if all mirrors are in sync!"), std::string::npos);
}

TEST_F(MirrorCheck, AStoreToVerifyIsTrustedUpToItsFirstItemTheViewCacheDoesNotConfirm)
{
    for (uint64_t id = 1; id <= 5; ++id) {
        a.Push(id, Mail(id));
        b.Push(id, Mail(id));
        if (id != 3)
            IndexInViewCache(id, Mail(id));
    }
    ASSERT_TRUE(ArchiveCollectionTest::RunSQL(*b.store, "INSERT OR REPLACE INTO `ArchiveCollectionStore.Config` "
                                                        "(`Param`, `Value`) VALUES ('NeedsVerification', '1');"));
    const auto before = ArchiveCollectionTest::Rows(*b.store);
    auto presenter = std::make_shared<CountingPresenter>();
    EXPECT_EQ(Check(presenter), 1);
    EXPECT_NE(profile->LogText().find("Unable to verify store via viewcache database!"), std::string::npos);
    EXPECT_EQ(presenter->done, 5);  // 3 compared, 2 written again
    // The check queued a purge: ending the profile waits for it, and it would close the stores.
    profile->Terminate();
    b.Reopen();
    const auto after = ArchiveCollectionTest::Rows(*b.store);
    ASSERT_EQ(after.size(), 5u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(after[i], before[i]) << "item " << i + 1 << " stays";
    for (size_t i = 3; i < 5; ++i)
        EXPECT_NE(after[i].address, before[i].address) << "item " << i + 1 << " written again";
    for (uint64_t id = 1; id <= 5; ++id)
        EXPECT_EQ(b.Content(id), Mail(id));
    EXPECT_FALSE(b.store->ConsumeNeedsVerification(false));
}

TEST_F(MirrorCheck, MismatchingCopiesFailTheCheck)
{
    struct Case {
        const char* name;
        std::string inA;
        std::string inB;
    };
    const auto [first, second] = CollidingMessages();
    const Case cases[] = {
        {"different content", Mail(1), Mail(1, " changed")},
        {"equal CRC-32 and size", first, second},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Mirror left;
        Mirror right;
        left.Push(1, c.inA);
        left.Push(2, Mail(2));
        right.Push(1, c.inB);
        VMRAppCommon::CollectionItemCopy x, y;
        ASSERT_TRUE(VMRAppCommon::ReadCollectionItem(left.store, 1, false, x));
        ASSERT_TRUE(VMRAppCommon::ReadCollectionItem(right.store, 1, false, y));
        if (c.inA.size() == c.inB.size())
            ASSERT_EQ(x.storedHash, y.storedHash) << "the fixture collides";
        VelmoorTest::TempDir folder;
        auto checked = MakeMirrorProfile(folder, {{"a-backup", StoreRoleBackup, left.store},
                                                  {"b-backup", StoreRoleBackup, right.store},
                                                  {"c-cache", StoreRoleViewCache, viewCache}});
        checked->SetRetry(5, 0);
        EXPECT_EQ(checked->EnsureBackingStoreStatusMatched(nullptr, nullptr, {}, false, false), 3);
        EXPECT_NE(checked->LogText().find("[Error] Existing items mismatch, stores cannot be synced."), std::string::npos);
        EXPECT_NE(checked->LogText().find("[Error] Failed to put backup stores in sync."), std::string::npos);
        checked->Terminate();
        ViewCacheTest::Open(*viewCache, false);
    }
}

TEST(ItemsMatch, ACRCAloneNeverDecides)
{
    const auto [first, second] = CollidingMessages();
    const auto [same1, same2] = CollidingMessages("same@crc.test", "same@crc.test");
    auto copy = [](const std::string& text, uint16_t kind = ArchivedStorage::ContentItem) {
        VMRAppCommon::CollectionItemCopy item;
        item.itemType = ArchivedStorage::Email;
        item.kind = kind;
        item.storedHash = CRC(text);
        item.data = std::make_shared<std::vector<uint8_t>>(text.begin(), text.end());
        return item;
    };
    ASSERT_EQ(CRC(first), CRC(second));
    ASSERT_EQ(first.size(), second.size());
    EXPECT_FALSE(VMRAppCommon::ItemsMatch(copy(first), copy(second)));
    EXPECT_FALSE(VMRAppCommon::ItemsMatch(copy(same1), copy(same2)));
    EXPECT_TRUE(VMRAppCommon::ItemsMatch(copy(first), copy(first)));
    // Another header layout of the same message is the same content by its message hash.
    EXPECT_TRUE(VMRAppCommon::ItemsMatch(copy(Mail(4)), copy(Mail(4) + "")));
    EXPECT_TRUE(VMRAppCommon::ItemsMatch(copy(Mail(4), ArchivedStorage::AliasItem), copy(Mail(5))));
    auto contact = copy(Mail(4));
    contact.itemType = ArchivedStorage::Contact;
    EXPECT_FALSE(VMRAppCommon::ItemsMatch(copy(Mail(4)), contact));
}

TEST_F(MirrorCheck, AnUnreachableStoreEndsTheCheckWithinItsBoundAndAtOnceOnAStop)
{
    a.Push(1, Mail(1));
    b.Push(1, Mail(1));
    auto unreachable = std::make_shared<ScriptedStore>(u"offline", DraveneCommon::OperationInterrupted);
    auto rows = Rows();
    rows.push_back({"d-offline", StoreRoleBackup, unreachable});
    profile = MakeMirrorProfile(dir, rows);
    profile->SetRetry(5, 0);
    EXPECT_EQ(profile->EnsureBackingStoreStatusMatched(nullptr, nullptr, {}, false, false), 0);
    EXPECT_EQ(unreachable->opens.load(), 6);
    EXPECT_EQ(profile->OpenCount(), 0);

    // Five-second waits: a stop ends the first one.
    profile->SetRetry(5, 5);
    std::thread stopper([&] {
        WaitUntil([&] { return unreachable->opens.load() >= 7; });
        profile->RaiseStop();
    });
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(profile->EnsureBackingStoreStatusMatched(nullptr, nullptr, {}, false, false), 0);
    stopper.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_EQ(unreachable->opens.load(), 7);
    EXPECT_EQ(profile->OpenCount(), 0);
}

TEST(BoundedRetry, RetriesOnlyWhileUnavailableAndAtMostTheBound)
{
    int calls = 0;
    EXPECT_EQ(VMRAppCommon::RetryWhileUnavailable([&] { return ++calls < 3 ? 4 : 0; }, 0, 5, nullptr), 0);
    EXPECT_EQ(calls, 3);
    calls = 0;
    EXPECT_EQ(VMRAppCommon::RetryWhileUnavailable([&] { ++calls; return 4; }, 0, 5, nullptr), 4);
    EXPECT_EQ(calls, 6);
    calls = 0;
    EXPECT_EQ(VMRAppCommon::RetryWhileUnavailable([&] { ++calls; return 2; }, 0, 5, nullptr), 2);
    EXPECT_EQ(calls, 1);
}

TEST(FindItemInStores, AbsentUnavailableAndCancelled)
{
    Mirror one;
    one.Push(1, Mail(1));
    VMRAppCommon::CollectionItemCopy copy;
    EXPECT_EQ(VMRAppCommon::FindItemInStores({}, nullptr, 1, false, copy), 2);
    EXPECT_EQ(VMRAppCommon::FindItemInStores({one.store}, nullptr, 1, false, copy), 0);
    EXPECT_EQ(copy.itemId, 1u);
    EXPECT_EQ(VMRAppCommon::FindItemInStores({one.store}, nullptr, 2, false, copy), 2);
    one.store->GetLocationStores()[0].second->GetStorageLocation()->SetStatus(StorageInaccessible);
    EXPECT_EQ(VMRAppCommon::FindItemInStores({one.store}, nullptr, 2, false, copy), 4);
    auto cancelled = std::make_shared<ViewCacheTest::CancelAfter>(1);
    EXPECT_EQ(VMRAppCommon::FindItemInStores({one.store}, cancelled, 1, false, copy), 1);
}

TEST_F(MirrorCheck, EveryFifthItemOfTheRepairWaitsForDiskSpaceOnlyInAnImport)
{
    for (uint64_t id = 1; id <= 6; ++id) {
        a.Push(id, Mail(id));
        if (id <= 2)
            b.Push(id, Mail(id));
    }
    std::atomic<int> asked {0};
    std::atomic<int> lowAnswers {0};
    VMRAppCommon::SetDiskSpaceQuery([&](const std::u16string&) {
        ++asked;
        const bool low = lowAnswers.load() > 0 && lowAnswers-- > 0;
        return VMRAppCommon::DiskSpaceAnswer {low ? 1000 : VMRAppCommon::kMinimumFreeDiskSpace, ""};
    });
    // A backup profile fails at once at item 5; items 3 and 4 were written without a test.
    lowAnswers = 1;
    EXPECT_EQ(Check(), 3);
    EXPECT_EQ(asked.load(), 1);
    EXPECT_NE(profile->LogText().find("You are running out of disk space"), std::string::npos);
    // The check queued a purge: ending the profile waits for it, and it would close the stores.
    profile->Terminate();
    b.Reopen();
    EXPECT_EQ(b.store->GetMaxItemID(0), 4u);
    profile->Terminate();

    // An import profile waits while the space comes back.
    asked = 0;
    lowAnswers = 3;
    VelmoorTest::TempDir importDir;
    profile = MakeMirrorProfile(importDir, Rows(), ProfileKindImport);
    profile->SetRetry(5, 0);
    profile->SetDiskSpaceWaits(20, 0);
    EXPECT_EQ(profile->EnsureBackingStoreStatusMatched(nullptr, nullptr, {}, false, false), 1);
    EXPECT_EQ(asked.load(), 4);
    EXPECT_EQ(Count(profile->LogText(), "Waiting to see if the disk space is available."), 3u);
    EXPECT_NE(profile->LogText().find("Sufficient disk space detected, continuing import."), std::string::npos);
    VMRAppCommon::SetDiskSpaceQuery(nullptr);
    // The check queued a purge: ending the profile waits for it, and it would close the stores.
    profile->Terminate();
    b.Reopen();
    for (uint64_t id = 1; id <= 6; ++id)
        EXPECT_EQ(b.Content(id), Mail(id));
}

TEST_F(MirrorCheck, TheBackupStoresLeaveTheViewCacheUnlessABackupRuns)
{
    for (int running : {0, 1}) {
        SCOPED_TRACE(running ? "backup running" : "idle");
        VelmoorTest::TempDir folder;
        auto checked = MakeMirrorProfile(folder, Rows());
        viewCache->AddBackingStore(a.store);
        viewCache->AddBackingStore(b.store);
        if (running)
            checked->SetSenderStatus(ProfileSyncRunning);
        checked->Terminate();
        EXPECT_EQ(viewCache->GetBackingStores().size(), running ? 2u : 0u);
        for (const auto& store : viewCache->GetBackingStores())
            viewCache->RemoveBackingStore(store);
        ViewCacheTest::Open(*viewCache, false);
    }
}

TEST_F(MirrorCheck, ACancelDuringTheRepairLeavesTheStateUndeterminedAndPurges)
{
    for (uint64_t id = 1; id <= 10; ++id) {
        a.Push(id, Mail(id));
        if (id <= 7)
            b.Push(id, Mail(id));
    }
    // Cancelled once the first missing item has been added.
    class CancelAfterProgress : public CountingPresenter, public DraveneCommon::ICancelable {
    public:
        bool IsCancelled() override { return done >= 8; }
        void Cancel() override {}
    };
    auto presenter = std::make_shared<CancelAfterProgress>();
    profile = MakeMirrorProfile(dir, Rows());
    profile->SetRetry(5, 0);
    EXPECT_EQ(profile->EnsureBackingStoreStatusMatched(presenter, presenter, {}, false, false), 0);
    EXPECT_NE(profile->LogText().find("Backup stores sync operation canceled."), std::string::npos);
    EXPECT_EQ(profile->LogText().find("Backup stores are in sync."), std::string::npos);
    ASSERT_TRUE(WaitUntil([&] { return profile->purges.load() >= 1; }));
    profile->Terminate();
    b.Reopen();
    EXPECT_EQ(b.store->GetMaxItemID(0), 8u);
}
