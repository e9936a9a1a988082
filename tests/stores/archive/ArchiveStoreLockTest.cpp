// Items handed out by a store may be released on any thread, and a thread that holds items may
// push: a split waits for the items with a bound instead of deadlocking.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "tests/stores/archive/ArchiveStoreTestSupport.h"
#include "tests/support/LogCapture.h"

using namespace ArchiveStoreTest;
using namespace std::chrono_literals;

namespace {

// Fills archives 0 to 0xfe with one item each: the next push rolls over into 0x100's split.
std::vector<ArchiveItemAddress> FillToTheSplit(ArchiveStore& store)
{
    std::vector<ArchiveItemAddress> pushed;
    for (int i = 0; i < 0xff; ++i)
        pushed.push_back(Push(store, "item " + std::to_string(i)));
    return pushed;
}

bool PollUntil(const std::function<bool()>& done, std::chrono::milliseconds bound)
{
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::yield();
    }
    return true;
}

}  // namespace

TEST(ArchiveStoreLockTest, ItemsFreedOnAnotherThreadLetASplitThrough)
{
    StoreFolder folder;
    auto store = OpenStore(MakeLocation(folder), 1);
    ASSERT_TRUE(store);
    const auto pushed = FillToTheSplit(*store);

    std::promise<std::vector<std::shared_ptr<ArchiveItem>>> handOver;
    auto holder = std::async(std::launch::async, [&] {
        std::vector<std::shared_ptr<ArchiveItem>> held;
        for (int i = 0; i < 8; ++i)
            held.push_back(store->GetItem(pushed[i * 30]));
        handOver.set_value(std::move(held));
        // Holding nothing now, this thread pushes while the split runs.
        return Push(*store, "from the holder");
    });
    auto items = handOver.get_future().get();
    for (const auto& item : items)
        ASSERT_TRUE(item);
    EXPECT_EQ(store->GetItemGate()->InUse(), 8);

    auto pusher = std::async(std::launch::async, [&] { return Push(*store, "through the split"); });
    // Freed on a third thread, once the split waits for them.
    auto releaser = std::async(std::launch::async, [&] {
        const bool waited = PollUntil([&] { return store->GetItemGate()->Waiting() > 0; }, 20s);
        items.clear();
        return waited;
    });
    ASSERT_EQ(pusher.wait_for(30s), std::future_status::ready) << "deadlock";
    ASSERT_EQ(holder.wait_for(30s), std::future_status::ready) << "deadlock";
    EXPECT_TRUE(releaser.get());
    const ArchiveItemAddress split = pusher.get();
    const ArchiveItemAddress other = holder.get();
    EXPECT_FALSE(split.IsNull());
    EXPECT_FALSE(other.IsNull());
    EXPECT_EQ(store->GetHierarchyLevel(Email), 1);
    EXPECT_EQ(store->GetItemGate()->InUse(), 0);
    for (size_t i = 0; i < pushed.size(); i += 17)
        EXPECT_EQ(Content(store->GetItem(pushed[i])), "item " + std::to_string(i));
    EXPECT_EQ(Content(store->GetItem(split)), "through the split");
    EXPECT_EQ(Content(store->GetItem(other)), "from the holder");
}

TEST(ArchiveStoreLockTest, ASplitUnderTheCallersOwnItemsGivesUpAndIsTriedAgain)
{
    StoreFolder folder;
    auto location = MakeLocation(folder);
    auto store = OpenStore(location, 1);
    ASSERT_TRUE(store);
    const auto pushed = FillToTheSplit(*store);
    store->SetItemReleaseBound(50ms);
    auto held = store->GetItem(pushed[3]);
    ASSERT_TRUE(held);
    {
        VelmoorTest::LogCapture log;
        EXPECT_FALSE(Push(*store, "while holding").IsNull());
        EXPECT_NE(log.Text().find("Unable to split heirarchy to a new level"), std::string::npos);
    }
    EXPECT_EQ(store->GetHierarchyLevel(Email), 0);
    EXPECT_EQ(store->GetOutArchiveID(Email), 0xffu);
    // The held item still reads: nothing moved under it.
    EXPECT_EQ(Content(held), "item 3");
    held.reset();
    EXPECT_FALSE(Push(*store, "after release").IsNull());
    EXPECT_EQ(store->GetHierarchyLevel(Email), 1);
    EXPECT_EQ(Content(store->GetItem(pushed[3])), "item 3");
}
