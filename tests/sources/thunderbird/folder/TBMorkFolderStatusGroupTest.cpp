// The states an incremental walk writes back, in groups of 256 per commit, with the state
// database in a file as a real profile has it: every row of a walk over several groups is
// recorded, a sync in the middle of a walk sees the states written so far, and a walk killed
// mid-way loses at most its open group, whose messages the next run offers again.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <set>

#include "core/threads/ICancelable.h"
#include "tests/sources/thunderbird/TBStoreFixture.h"

using namespace TBTest;

namespace {

constexpr int64_t kGroupTime = 1797000000;
constexpr int kGroup = 256;

class CancelFlag : public DraveneCommon::ICancelable {
public:
    bool IsCancelled() override { return cancelled; }
    void Cancel() override { cancelled = true; }
    bool cancelled = false;
};

class TBMorkFolderStatusGroupTest : public ::testing::Test {
protected:
    fs::path Inbox() const { return dir_ / "Mail/Local Folders/Inbox"; }
    fs::path Database() const { return state_ / "tbstate.db"; }

    std::vector<Header> WriteFolder(int count)
    {
        auto headers = WriteMbox(Inbox(), count, MboxOptions{});
        WriteSummary(headers, 0);
        return headers;
    }

    void WriteSummary(const std::vector<Header>& headers, int tick)
    {
        WriteBytes(dir_ / "Mail/Local Folders/Inbox.msf", MorkSummary(headers));
        SetFileTime(dir_ / "Mail/Local Folders/Inbox.msf", kGroupTime + tick);
    }

    std::shared_ptr<TBMorkFolder> OpenInbox(std::shared_ptr<TBAssetStore>& store)
    {
        store = OpenStore(dir_.Path(), true, 0, Database());
        return FolderAt(store, {u"Mail", u"Local Folders", u"Inbox"});
    }

    // Rows by state, read through a connection of their own: what is committed.
    std::map<int, int> CommittedStates()
    {
        std::map<int, int> states;
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(Database().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
            for (const auto& [status, count] :
                 Column(db, "SELECT QUERYSTATUS, COUNT(*) FROM `TBStore.MorkAssetsV1` GROUP BY QUERYSTATUS"))
                states[std::stoi(status)] = std::stoi(count);
        sqlite3_close(db);
        return states;
    }

    std::map<std::string, std::string> StatusByKey(const std::shared_ptr<TBMorkFolder>& folder)
    {
        return Column(folder->GetDatabase(),
                      "SELECT MSGKEY, QUERYSTATUS FROM `TBStore.MorkAssetsV1` WHERE FOLDERID = " + FolderRow(folder));
    }

    VelmoorTest::TempDir dir_;
    VelmoorTest::TempDir state_;
};

TEST_F(TBMorkFolderStatusGroupTest, WalkOverSeveralGroupsRecordsEveryRow)
{
    constexpr int kMessages = 2 * kGroup + 100;
    WriteFolder(kMessages);
    std::shared_ptr<TBAssetStore> store;
    auto inbox = OpenInbox(store);
    ASSERT_TRUE(inbox);
    auto iterator = inbox->GetAssetIterator(1, nullptr, nullptr, nullptr);
    ASSERT_EQ(iterator->Initialize(), 0);
    std::set<std::string> offered;
    for (int passed = 0; iterator->IsValid(); iterator->Increment(), ++passed) {
        // Whole groups only are committed while the walk goes on (looked at around the edges).
        if (passed % kGroup <= 1 || passed % kGroup == kGroup - 1) {
            const std::map<int, int> states = CommittedStates();
            EXPECT_EQ(states.count(1) ? states.at(1) : 0, passed / kGroup * kGroup) << passed;
        }
        offered.insert(iterator->Dereference()->GetAssetId());
    }
    EXPECT_EQ(offered.size(), static_cast<size_t>(kMessages));
    // The walk's end wrote the last, partial group.
    EXPECT_EQ(CommittedStates(), (std::map<int, int>{{1, kMessages}}));
    EXPECT_TRUE(Walk(inbox, 1).empty());

    // So do a cancel and an iterator given up mid-way: nothing is left unwritten behind them.
    inbox->UpdateNewAssetStatus("", nullptr, nullptr, 1);
    auto cancel = std::make_shared<CancelFlag>();
    iterator = inbox->GetAssetIterator(1, nullptr, cancel, nullptr);
    ASSERT_EQ(iterator->Initialize(), 0);
    for (int i = 0; i < 10; ++i, iterator->Increment())
        iterator->Dereference();
    cancel->Cancel();
    iterator->Dereference();
    iterator->Increment();
    EXPECT_EQ(CommittedStates()[1], 11);
    iterator->Dereference();
    iterator.reset();
    EXPECT_EQ(CommittedStates()[1], 11) << "the current item was not passed";
    EXPECT_EQ(Walk(inbox, 1).size(), static_cast<size_t>(kMessages - 11));
}

TEST_F(TBMorkFolderStatusGroupTest, SyncInTheMiddleOfAWalkSeesTheStatesWrittenSoFar)
{
    auto headers = WriteFolder(20);
    std::shared_ptr<TBAssetStore> store;
    auto inbox = OpenInbox(store);
    ASSERT_TRUE(inbox);
    auto iterator = inbox->GetAssetIterator(1, nullptr, nullptr, nullptr);
    ASSERT_EQ(iterator->Initialize(), 0);
    for (int i = 0; i < 10; ++i, iterator->Increment())
        iterator->Dereference();
    EXPECT_EQ(CommittedStates(), (std::map<int, int>{{0, 20}})) << "a group of 10 is still open";

    // Message 3, already passed, changes in the summary; the sync runs while the walk goes on,
    // as a retrieval or a reset does. Its new state must not be overwritten by the walk's group.
    headers[2].flags |= 0x4;
    WriteSummary(headers, 5);
    std::shared_ptr<IAsset> asset;
    ASSERT_EQ(inbox->RetrieveAsset("0", nullptr, nullptr, nullptr, &asset), 0);
    std::map<std::string, std::string> statuses = StatusByKey(inbox);
    for (uint32_t key = 1; key <= 20; ++key)
        EXPECT_EQ(statuses[std::to_string(key)], key == 3 ? "2" : key <= 10 ? "1" : "0") << key;

    for (; iterator->IsValid(); iterator->Increment())
        iterator->Dereference();
    iterator.reset();
    const auto next = Walk(inbox, 1);
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0].kind, AssetQueryResultModified);
    EXPECT_EQ(StatusByKey(inbox)["3"], "1");
    EXPECT_EQ(CommittedStates(), (std::map<int, int>{{1, 20}}));
}

// The store closes its database while a walk still holds the folder: the open group is dropped,
// never written through the closed handle, and its messages are offered again.
TEST_F(TBMorkFolderStatusGroupTest, DatabaseClosedUnderAWalkDropsTheOpenGroup)
{
    WriteFolder(20);
    std::shared_ptr<TBAssetStore> store;
    auto inbox = OpenInbox(store);
    ASSERT_TRUE(inbox);
    auto iterator = inbox->GetAssetIterator(1, nullptr, nullptr, nullptr);
    ASSERT_EQ(iterator->Initialize(), 0);
    for (int i = 0; i < 10; ++i, iterator->Increment())
        iterator->Dereference();
    EXPECT_EQ(store->CloseStore(nullptr, nullptr), 0);
    EXPECT_EQ(store->CloseDatabase(), 0);
    iterator.reset();
    inbox.reset();
    store.reset();
    inbox = OpenInbox(store);
    ASSERT_TRUE(inbox);
    EXPECT_EQ(Walk(inbox, 1).size(), 20u);
}

// The child walks, reading every message, tells the parent how far it got and waits to be
// killed; a second variant is killed at a moment of its own.
TEST_F(TBMorkFolderStatusGroupTest, KilledWalkLosesAtMostTheOpenGroup)
{
    constexpr int kMessages = 3 * kGroup + 50;
    constexpr int kPassedBeforeKill = 2 * kGroup + 100;
    WriteFolder(kMessages);
    for (const bool atRandom : {false, true}) {
        SCOPED_TRACE(atRandom);
        for (const char* suffix : {"", "-wal", "-shm", "-journal"})
            fs::remove(Database().string() + suffix);
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(ready[0]);
            auto store = std::make_shared<TBAssetStore>(dir_.Path().u16string(), u"", Database().u16string(), false,
                                                        true);
            if (store->OpenStore({}, nullptr, nullptr, nullptr, false, false, nullptr, nullptr) != 0)
                _exit(2);
            auto inbox = FolderAt(store, {u"Mail", u"Local Folders", u"Inbox"});
            auto iterator = inbox ? inbox->GetAssetIterator(1, nullptr, nullptr, nullptr) : nullptr;
            if (!iterator || iterator->Initialize() != 0)
                _exit(3);
            if (atRandom) {
                const char byte = 'r';
                (void)!write(ready[1], &byte, 1);
            }
            for (int passed = 0; iterator->IsValid(); iterator->Increment(), ++passed) {
                if (!atRandom && passed == kPassedBeforeKill) {
                    const char byte = 'k';
                    (void)!write(ready[1], &byte, 1);
                    for (;;)
                        pause();
                }
                iterator->Dereference();
            }
            _exit(0);
        }
        close(ready[1]);
        char byte = 0;
        ASSERT_EQ(read(ready[0], &byte, 1), 1);
        close(ready[0]);
        if (atRandom)
            usleep(static_cast<useconds_t>(20000 + std::random_device()() % 40000));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);

        const std::map<int, int> states = CommittedStates();
        const int delivered = states.count(1) ? states.at(1) : 0;
        EXPECT_TRUE(delivered % kGroup == 0 || delivered == kMessages) << delivered << ": groups are committed whole";
        if (!atRandom) {
            EXPECT_EQ(delivered, 2 * kGroup) << "only the open group of 100 is lost";
        }
        // The next run offers exactly the messages not recorded: none is skipped.
        std::shared_ptr<TBAssetStore> store;
        auto inbox = OpenInbox(store);
        ASSERT_TRUE(inbox);
        const auto next = Walk(inbox, 1);
        EXPECT_EQ(static_cast<int>(next.size()), kMessages - delivered);
        std::set<std::string> offered;
        for (const auto& item : next) {
            offered.insert(item.assetId);
            EXPECT_EQ(item.kind, AssetQueryResultNew);
        }
        EXPECT_EQ(offered.size(), next.size());
        EXPECT_EQ(CommittedStates(), (std::map<int, int>{{1, kMessages}}));
    }
}

}  // namespace
