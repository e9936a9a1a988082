// A thread that holds collection items, a pusher and the exclusive access that the move of the
// cache's archives takes: none waits for another without a bound.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "tests/stores/archive/ArchiveCollectionTestSupport.h"
#include "tests/support/LogCapture.h"

using namespace ArchiveCollectionTest;
using namespace std::chrono_literals;

namespace {

constexpr auto kNoDeadlock = 60s;

}  // namespace

TEST(ArchiveCollectionLock, HeldItemsMakeTheMoveWaitWithinItsBoundWhileReadsAndPushesGoOn)
{
    CollectionFolder folder;
    auto store = folder.Make({});
    ASSERT_EQ(Open(*store), 0);
    for (int i = 0; i < 4; ++i)
        PushTo(*store, "item " + std::to_string(i));
    VelmoorTest::LogCapture log;

    // The reader keeps an item; the move gives up after its bound instead of waiting for it,
    // and holds no lock while it waits, so the reader reads and pushes meanwhile.
    auto held = store->GetItemByID(1);
    ASSERT_TRUE(held);
    auto mover = std::async(std::launch::async, [&] { return store->TakeExclusiveAccess(300ms) != nullptr; });
    EXPECT_EQ(Content(store->GetItemByID(2)), "item 1");
    EXPECT_FALSE(PushTo(*store, "pushed while the move waits").IsNull());
    ASSERT_EQ(mover.wait_for(kNoDeadlock), std::future_status::ready);
    EXPECT_FALSE(mover.get());
    EXPECT_NE(log.Text().find("Items still in use, cannot move the cache archives"), std::string::npos);

    // Released on another thread: the move gets through.
    auto waiting = std::async(std::launch::async, [&] { return store->TakeExclusiveAccess(kNoDeadlock) != nullptr; });
    std::thread([item = std::move(held)]() mutable { item.reset(); }).join();
    ASSERT_EQ(waiting.wait_for(kNoDeadlock), std::future_status::ready);
    EXPECT_TRUE(waiting.get());
    store->CloseStore(nullptr, nullptr);
}

TEST(ArchiveCollectionLock, ReaderPusherAndMoverTogetherFinish)
{
    CollectionFolder folder;
    auto store = folder.Make({});
    ASSERT_EQ(Open(*store), 0);
    ArchiveItemAddress content = PushTo(*store, "content");
    ArchiveItemAddress alias;
    store->AddAlias(alias, content, kRootFolderAddress, {}, 0);
    VelmoorTest::LogCapture log;
    std::atomic<bool> stop {false};
    std::atomic<int> moves {0};

    auto reader = std::async(std::launch::async, [&] {
        for (int round = 0; round < 100; ++round) {
            // Holds items across its next reads and an asset retrieval through the alias.
            std::vector<std::shared_ptr<ArchiveItem>> items;
            for (uint64_t id = 1; id <= 3; ++id)
                if (auto item = store->GetItemByID(id))
                    items.push_back(item);
            std::shared_ptr<IAsset> asset;
            store->RetrieveAsset(alias, asset);
        }
    });
    auto pusher = std::async(std::launch::async, [&] {
        for (int i = 0; i < 100; ++i) {
            ArchiveItemAddress out;
            store->PushItem(out, Stream("pushed " + std::to_string(i)), {}, Email, ContentItem, kRootFolderAddress, 0);
            if (i % 10 == 0)
                store->AddAlias(out, content, kRootFolderAddress, {}, 0);
        }
    });
    auto mover = std::async(std::launch::async, [&] {
        while (!stop) {
            if (auto access = store->TakeExclusiveAccess(20ms)) {
                ++moves;
                store->ClearArchiveCache();
            }
            std::this_thread::yield();
        }
    });
    ASSERT_EQ(reader.wait_for(kNoDeadlock), std::future_status::ready);
    ASSERT_EQ(pusher.wait_for(kNoDeadlock), std::future_status::ready);
    stop = true;
    ASSERT_EQ(mover.wait_for(kNoDeadlock), std::future_status::ready);
    EXPECT_GT(moves.load(), 0);
    // Every push got its own id.
    const std::vector<Row> rows = Rows(*store);
    EXPECT_EQ(rows.size(), 2u + 100u + 10u);
    EXPECT_EQ(rows.back().id, rows.size());
    store->CloseStore(nullptr, nullptr);
}
