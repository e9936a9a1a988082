// A purge killed with SIGKILL at random points of the move and of the copy: after the next opening
// every item reads back through its ItemID as it was pushed, no row says '01' once "tmp" is gone,
// and a last purge moves everything.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <random>

#include "tests/stores/archive/ArchiveCollectionTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LogCapture.h"

using namespace ArchiveCollectionTest;

TEST(ArchiveCollectionPurgeCrash, KilledPurgesLoseNothingAndPointIntoNoRemovedTmp)
{
    std::mt19937 random(20261217);
    CollectionFolder folder;
    VelmoorTest::LogCapture log;
    std::map<uint64_t, std::string> texts;
    auto open = [&]() {
        auto store = folder.Make({folder.Member(kMemberA)});
        EXPECT_EQ(Open(*store), 0);
        return store;
    };
    uint64_t next = 1;
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        {
            auto store = open();
            // New items each round, so that every round has a move to make.
            for (int n = 0; n < 120; ++n, ++next) {
                texts[next] = "crash item " + std::to_string(next) + std::string(next % 50, '.');
                ASSERT_EQ(PushTo(*store, texts[next]).ArchiveID, next);
            }
            store->CloseStore(nullptr, nullptr);
        }
        {
            VelmoorTest::ChildProcess child({ARCHIVE_PURGE_CHILD, folder.Database().string(),
                                             folder.MemberRoot(kMemberA).string(), kMemberA});
            ASSERT_TRUE(child.Started());
            const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(random() % 60000);
            while (std::chrono::steady_clock::now() < until) {
            }
            child.Kill(SIGKILL);
        }
        auto store = open();
        for (const auto& [id, text] : texts)
            ASSERT_EQ(Content(store->GetItemByID(id)), text) << "ItemID " << id;
        if (!std::filesystem::exists(folder.Cache() / "tmp"))
            for (const Row& row : Rows(*store))
                ASSERT_NE(row.location, "01") << row.id;
        store->CloseStore(nullptr, nullptr);
    }
    auto store = open();
    uint64_t moved = 0;
    ASSERT_EQ(store->DoPurge(nullptr, moved), 0) << log.Text();
    for (const Row& row : Rows(*store))
        EXPECT_EQ(row.location, kMemberA) << row.id;
    EXPECT_FALSE(std::filesystem::exists(folder.Cache() / "tmp"));
    for (const auto& [id, text] : texts)
        ASSERT_EQ(Content(store->GetItemByID(id)), text) << "ItemID " << id;
    store->CloseStore(nullptr, nullptr);
}
