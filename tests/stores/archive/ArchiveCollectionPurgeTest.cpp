// The purge of a collection's cache: items move to the members and keep their ItemIDs, "tmp"
// goes once nothing reads from it, a storage without room keeps the rows where they are, an
// unreadable item waits for verification, a cancel or failure leaves a purge the next one
// finishes, and a move cut short is completed with its rows at the next opening.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>

#include "core/threads/ICancelableProgressPresenter.h"
#include "stores/archive/StoreHelper.h"
#include "tests/stores/archive/ArchiveCollectionTestSupport.h"
#include "tests/support/LogCapture.h"

using namespace ArchiveCollectionTest;

namespace {

std::string PurgeMailText(uint64_t n)
{
    // Lengths vary, so a content swapped between items would show.
    return "Subject: purge " + std::to_string(n) + "\r\n\r\n" + std::string(20 + n % 37, static_cast<char>('a' + n % 26));
}

// Counts the progress a purge reports, and cancels when asked to after so many questions.
class PurgePresenter : public DraveneCommon::ICancelableProgressPresenter {
public:
    int cancelAfter = -1;
    int asked = 0;
    int begun = 0;
    int ended = 0;
    int64_t total = 0;
    int64_t done = 0;
    std::u16string status;

    bool IsCancelled() override { return cancelAfter >= 0 && ++asked > cancelAfter; }
    void Cancel() override { cancelAfter = 0; }
    void BeginProgress() override { ++begun; }
    void EndProgress() override { ++ended; }
    void SetItemCount(int64_t) override {}
    void SetTotal(int64_t value) override { total = value; }
    void AddProgress(int64_t amount) override { done += amount; }
    void SetProgressText(std::u16string) override {}
    void SetSecondaryText(std::u16string) override {}
    void SetDetailText(std::u16string) override {}
    void SetStatusText(std::u16string text) override { status = std::move(text); }
};

// The quota each member root reports: room for its first `roomCalls` questions (-1: always), then
// none. Other paths answer as the storage does.
class QuotaSteps : public FailingSteps {
public:
    std::map<std::string, int> roomCalls;

    int GetDriveQuota(const DVPath& path, uint64_t& used, uint64_t& capacity) override
    {
        auto found = roomCalls.find(DVPlatform::ToHostPath(path.path));
        if (found == roomCalls.end())
            return FailingSteps::GetDriveQuota(path, used, capacity);
        const bool room = found->second != 0;
        if (found->second > 0)
            --found->second;
        used = 1000;
        capacity = room ? 1000 + 100000000ull : 1000 + 10000000ull;
        return DVFileSystem::Success;
    }
};

class CollectionPurge : public ::testing::Test {
protected:
    void SetUp() override { Reopen(); }
    void TearDown() override
    {
        if (store)
            store->CloseStore(nullptr, nullptr);
    }
    void Reopen(bool expectOpened = true)
    {
        if (store)
            store->CloseStore(nullptr, nullptr);
        store = folder.Make({folder.Member(kMemberA, 1), folder.Member(kMemberB, 2)});
        const int opened = Open(*store);
        if (expectOpened)
            ASSERT_EQ(opened, 0);
    }
    // An empty collection folder and a store newly opened over it.
    void StartAfresh()
    {
        store->CloseStore(nullptr, nullptr);
        store.reset();
        std::filesystem::remove_all(folder.Path());
        std::filesystem::create_directories(folder.Path());
        contents.clear();
        Reopen();
    }
    // Pushes mails and contacts; their ItemIDs and contents.
    void PushItems(uint64_t count)
    {
        for (uint64_t n = 0; n < count; ++n) {
            const uint16_t type = n % 4 == 3 ? Contact : Email;
            const ArchiveItemAddress address = PushTo(*store, PurgeMailText(next), ContentItem, {}, type);
            ASSERT_FALSE(address.IsNull());
            contents[address.ArchiveID] = PurgeMailText(next++);
        }
    }
    void ExpectAllReadBack()
    {
        for (const auto& [id, text] : contents)
            ASSERT_EQ(Content(store->GetItemByID(id)), text) << "ItemID " << id;
    }
    std::map<std::string, size_t> RowsByLocation()
    {
        std::map<std::string, size_t> counted;
        for (const Row& row : Rows(*store))
            ++counted[row.location];
        return counted;
    }
    std::string HostRoot(const std::string& member) { return folder.MemberRoot(member).string(); }
    bool TempExists() { return std::filesystem::exists(folder.Cache() / "tmp"); }
    std::filesystem::path Staging() { return folder.Path() / "__StorageLocation__"; }

    CollectionFolder folder;
    VelmoorTest::LogCapture log;
    std::shared_ptr<ArchiveCollectionStore> store;
    std::map<uint64_t, std::string> contents;
    uint64_t next = 1;
};

}  // namespace

TEST_F(CollectionPurge, MovesCachedItemsToTheFirstMemberAndRemovesTmp)
{
    PushItems(40);
    auto presenter = std::make_shared<PurgePresenter>();
    uint64_t moved = 0;
    ASSERT_EQ(store->DoPurge(presenter, moved), 0) << log.Text();
    EXPECT_EQ(moved, 40u);
    EXPECT_EQ(RowsByLocation(), (std::map<std::string, size_t> {{kMemberA, 40}}));
    EXPECT_FALSE(TempExists());
    EXPECT_FALSE(std::filesystem::exists(Staging()));
    ExpectAllReadBack();
    // One archive per type in "tmp" (mails, contacts) and none for two: 4 x 500 units, all given.
    EXPECT_EQ(presenter->total, 4 * 500);
    EXPECT_EQ(presenter->done, presenter->total);
    EXPECT_EQ(presenter->begun, 1);
    EXPECT_EQ(presenter->ended, 1);
    EXPECT_NE(presenter->status.find(u" + Others..."), std::u16string::npos);

    // New pushes land in a fresh cache from archive 0; a second purge moves only them, and one
    // with nothing to do touches nothing.
    PushItems(3);
    EXPECT_EQ(RowsByLocation()["00"], 3u);
    ASSERT_EQ(store->DoPurge(nullptr, moved), 0);
    EXPECT_EQ(moved, 3u);
    ASSERT_EQ(store->DoPurge(nullptr, moved), 0);
    EXPECT_EQ(moved, 0u);
    EXPECT_EQ(RowsByLocation(), (std::map<std::string, size_t> {{kMemberA, 43}}));
    ExpectAllReadBack();

    // The items and folders stay after a reopening, read from the member.
    Reopen();
    ExpectAllReadBack();
    store->CloseStore(nullptr, nullptr);
    uint64_t unused = 0;
    EXPECT_EQ(store->DoPurge(nullptr, unused), 2);
    store.reset();
}

TEST_F(CollectionPurge, RoomDecidesTheMemberAndNoRoomKeepsTheRows)
{
    struct Case {
        const char* name;
        int roomA;  // questions member A answers with room; -1 always
        int roomB;
        uint64_t items;
        int result;
        size_t onA, onB, left;
    };
    // With 501 mails the 501st needs a second write archive, so member A is asked twice.
    const Case cases[] = {
        {"first has room", -1, -1, 20, 0, 20, 0, 0},
        {"first full from the start", 0, -1, 20, 0, 0, 20, 0},
        {"first fills up, the second takes the rest", 1, -1, 501, 0, 500, 1, 0},
        {"no room anywhere", 0, 0, 20, 2, 0, 0, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartAfresh();
        for (uint64_t n = 0; n < c.items; ++n) {
            ASSERT_FALSE(PushTo(*store, PurgeMailText(next)).IsNull());
            contents[n + 1] = PurgeMailText(next++);
        }
        auto steps = std::make_shared<QuotaSteps>();
        steps->roomCalls[HostRoot(kMemberA)] = c.roomA;
        steps->roomCalls[HostRoot(kMemberB)] = c.roomB;
        ScopedSteps scoped(steps);
        uint64_t moved = 0;
        EXPECT_EQ(store->DoPurge(nullptr, moved), c.result);
        auto rows = RowsByLocation();
        EXPECT_EQ(rows[kMemberA], c.onA);
        EXPECT_EQ(rows[kMemberB], c.onB);
        EXPECT_EQ(rows["01"], c.left);
        EXPECT_EQ(TempExists(), c.left != 0);
        ExpectAllReadBack();
        if (c.result != 0)
            EXPECT_NE(log.Text().find("Failed to push item into write location."), std::string::npos);
    }
}

TEST_F(CollectionPurge, UnreadableItemStaysForVerificationAndTheRestMoves)
{
    PushItems(6);
    // Item 3's content header is damaged on disk.
    auto item = store->GetItemByID(3);
    ASSERT_TRUE(item);
    const uint64_t offset = item->GetEntry().HeaderOffset;
    item.reset();
    store->CloseStore(nullptr, nullptr);
    {
        std::fstream file(folder.Cache() / "Mails" / "00.orv", std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(static_cast<std::streamoff>(offset + 4));
        file.write("\xde\xad\xbe\xef\xde\xad\xbe\xef", 8);
    }
    Reopen();
    uint64_t moved = 0;
    ASSERT_EQ(store->DoPurge(nullptr, moved), 0);
    EXPECT_EQ(moved, 5u);
    auto rows = Rows(*store);
    EXPECT_EQ(rows[2].location, "01");
    EXPECT_EQ(RowsByLocation()[kMemberA], 5u);
    EXPECT_TRUE(TempExists());
    EXPECT_EQ(ConfigValue(*store, "NeedsVerification"), "1");
    EXPECT_NE(log.Text().find("Purge left items to sync after completion."), std::string::npos);
    contents.erase(3);
    ExpectAllReadBack();
}

TEST_F(CollectionPurge, CancelOrFailedPushLeavesAPurgeTheNextOneFinishes)
{
    PushItems(30);
    // A cancel after ten items: those are recorded, the rest waits in "tmp".
    auto presenter = std::make_shared<PurgePresenter>();
    presenter->cancelAfter = 10;
    uint64_t moved = 0;
    ASSERT_EQ(store->DoPurge(presenter, moved), 0);
    EXPECT_EQ(moved, 11u);
    EXPECT_EQ(RowsByLocation()[kMemberA], 11u);
    EXPECT_TRUE(TempExists());
    ExpectAllReadBack();

    // Writes to the members refused: the failure is reported although the held write archive
    // finalises cleanly.
    {
        auto steps = std::make_shared<FailingSteps>();
        steps->refuseWrites = true;
        ScopedSteps scoped(steps);
        store->GetLocationStores()[0].second->ClearArchiveCache();
        EXPECT_EQ(store->DoPurge(nullptr, moved), 2);
    }
    EXPECT_EQ(RowsByLocation()[kMemberA], 11u);
    ExpectAllReadBack();

    ASSERT_EQ(store->DoPurge(nullptr, moved), 0) << log.Text();
    EXPECT_EQ(RowsByLocation(), (std::map<std::string, size_t> {{kMemberA, 30}}));
    EXPECT_FALSE(TempExists());
    ExpectAllReadBack();
    // No item was written twice: the member holds 30 mails and contacts in all.
    uint64_t stored = 0;
    for (int type : {Email, Contact})
        for (uint64_t id = 0; id <= store->GetLocationStores()[0].second->GetOutArchiveID(type); ++id)
            if (auto archive = store->GetLocationStores()[0].second->OpenArchive(type, id))
                stored += archive->GetItemCount();
    EXPECT_EQ(stored, 30u);
}

TEST_F(CollectionPurge, AMoveCutShortCompletesWithItsRowsAtTheNextOpening)
{
    // Where the move stopped: after the staging folder was made, after the cache went into it,
    // after the folder records came out again, and after the rows were committed too.
    for (int stage = 0; stage < 4; ++stage) {
        SCOPED_TRACE(stage);
        StartAfresh();
        PushItems(8);
        if (stage == 3)
            ASSERT_TRUE(RunSQL(*store, "UPDATE `ArchiveCollectionStore.ItemRecords` SET `LocationID` = '01'"));
        store->CloseStore(nullptr, nullptr);
        store.reset();
        std::filesystem::create_directories(Staging());
        if (stage >= 1)
            std::filesystem::rename(folder.Cache(), Staging() / "tmp");
        if (stage >= 2)
            std::filesystem::rename(Staging() / "tmp" / "Folders", Staging() / "Folders");

        Reopen();
        EXPECT_FALSE(std::filesystem::exists(Staging()));
        EXPECT_TRUE(TempExists());
        EXPECT_EQ(RowsByLocation(), (std::map<std::string, size_t> {{"01", 8}}));
        ExpectAllReadBack();
        // The fresh cache starts again at archive 0 without overwriting anything in "tmp".
        PushItems(2);
        ExpectAllReadBack();
        uint64_t moved = 0;
        ASSERT_EQ(store->DoPurge(nullptr, moved), 0) << log.Text();
        ASSERT_EQ(store->DoPurge(nullptr, moved), 0);
        EXPECT_EQ(RowsByLocation(), (std::map<std::string, size_t> {{kMemberA, 10}}));
        EXPECT_FALSE(TempExists());
        ExpectAllReadBack();
    }
}

TEST_F(CollectionPurge, ARowUpdateThatFailsKeepsTheMoveStagedForTheNextOpening)
{
    PushItems(5);
    ASSERT_TRUE(RunSQL(*store, "CREATE TRIGGER refuse BEFORE UPDATE ON `ArchiveCollectionStore.ItemRecords` "
                               "BEGIN SELECT RAISE(FAIL, 'refused'); END;"));
    uint64_t moved = 0;
    EXPECT_EQ(store->DoPurge(nullptr, moved), 2);
    EXPECT_EQ(moved, 0u);
    // The files wait in the staging folder; the rows were not changed.
    EXPECT_TRUE(std::filesystem::exists(Staging() / "tmp"));
    EXPECT_EQ(RowsByLocation(), (std::map<std::string, size_t> {{"00", 5}}));
    ASSERT_TRUE(RunSQL(*store, "DROP TRIGGER refuse;"));

    Reopen();
    EXPECT_FALSE(std::filesystem::exists(Staging()));
    EXPECT_EQ(RowsByLocation(), (std::map<std::string, size_t> {{"01", 5}}));
    ExpectAllReadBack();
    ASSERT_EQ(store->DoPurge(nullptr, moved), 0);
    EXPECT_EQ(moved, 5u);
    EXPECT_FALSE(TempExists());
    ExpectAllReadBack();
}

TEST_F(CollectionPurge, TmpStaysWhileACacheRowStillReadsFromIt)
{
    PushItems(4);
    ASSERT_TRUE(MoveCacheToTemp(*store, folder.Cache()));
    // Row 2 went back to '00' as a move that lost its row update would leave it: its address
    // names an archive that now lies in "tmp".
    ASSERT_TRUE(RunSQL(*store, "UPDATE `ArchiveCollectionStore.ItemRecords` SET `LocationID` = '00' WHERE `ItemID` = 2"));
    uint64_t moved = 0;
    ASSERT_EQ(store->DoPurge(nullptr, moved), 0);
    EXPECT_EQ(moved, 3u);
    EXPECT_TRUE(TempExists());
    EXPECT_EQ(ConfigValue(*store, "NeedsVerification"), "1");
}

namespace {

// A drive that refuses every move, and with `refuseFolders` every new folder too.
class MoveRefusingSteps : public FailingSteps {
public:
    bool refuseFolders = false;
    int Rename(const DVPath&, const DVPath&) override { return DVFileSystem::PermissionDenied; }
    int CreateFolder(const DVPath& path) override
    {
        return refuseFolders ? DVFileSystem::PermissionDenied : FailingSteps::CreateFolder(path);
    }
    int CreateFolderTree(const DVPath& path) override
    {
        return refuseFolders ? DVFileSystem::PermissionDenied : FailingSteps::CreateFolderTree(path);
    }
};

}  // namespace

TEST_F(CollectionPurge, ACacheThatCannotBeMovedStaysReadableAndMovesOnceTheDriveAllowsIt)
{
    for (const bool refuseFolders : {false, true}) {
        SCOPED_TRACE(refuseFolders ? "no folder can be made" : "folders can be made");
        StartAfresh();
        PushItems(6);
        {
            auto steps = std::make_shared<MoveRefusingSteps>();
            steps->refuseFolders = refuseFolders;
            ScopedSteps scoped(steps);
            // Refused again and again, as the retry timer would try it.
            for (int attempt = 0; attempt < 3; ++attempt) {
                uint64_t moved = 0;
                EXPECT_EQ(store->DoPurge(nullptr, moved), 2);
                EXPECT_EQ(moved, 0u);
                EXPECT_EQ(RowsByLocation(), (std::map<std::string, size_t> {{"00", 6}})) << "attempt " << attempt;
                ExpectAllReadBack();
            }
            // Nothing staged: the store still opens while the drive refuses moves.
            EXPECT_FALSE(std::filesystem::exists(Staging()));
            if (!refuseFolders) {
                Reopen();
                ExpectAllReadBack();
            }
        }
        Reopen();
        ExpectAllReadBack();
        uint64_t moved = 0;
        ASSERT_EQ(store->DoPurge(nullptr, moved), 0) << log.Text();
        EXPECT_EQ(moved, 6u);
        EXPECT_EQ(RowsByLocation(), (std::map<std::string, size_t> {{kMemberA, 6}}));
        ExpectAllReadBack();
    }
}
