// Flag changes that store Action records and a journal import on another thread take the store's
// locks in one order, so neither waits for the other for ever.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "tests/stores/viewcache/ViewCacheRecordDoubles.h"
#include "tests/stores/viewcache/ViewCacheStoreSupport.h"
#include "tests/support/LogCapture.h"

using namespace DraveneMIMEEngineCommon;
using namespace ViewCacheTest;

TEST(ViewCacheFlagLocks, RecordedFlagChangesAndAnImportOnAnotherThreadBothFinish)
{
    CacheFolder cache;
    cache.Seed(
        "INSERT INTO FoldersV1 VALUES(1, 'Store Root', NULL, 0, 9, 0, 0, 0, 0);"
        "INSERT INTO FoldersV1 VALUES(2, 'Inbox', 'f2', 1, 4, 0, 0, 0, 0);"
        "INSERT INTO MessageDetailsV1(ROWID, FOLDERID, FLAGS, SOURCEASSETTRACKID, BACKUPASSETTRACKID) "
        "VALUES(1, 2, 0, 's1', 'b1');");
    auto store = cache.Make();
    store->SetMetaZipRecording(true);
    ASSERT_EQ(Open(*store, false), 0);
    auto inbox = store->GetFolderByRowID(2);
    ASSERT_TRUE(inbox);
    RecordDoubles doubles;
    VelmoorTest::LogCapture quiet(100);
    constexpr int kRounds = 60;
    std::atomic<int> finished {0};
    std::thread flags([&] {
        for (int n = 0; n < kRounds; ++n)
            inbox->UpdateAssetFlags({"b1"}, nullptr, 0x2, n % 2 == 0, true);
        ++finished;
    });
    // Without a folders.xml each import ends early, but only after it took its locks and began
    // its savepoint.
    std::thread import([&] {
        for (int n = 0; n < kRounds; ++n)
            store->ImportMetaZipsInDatabase(nullptr);
        ++finished;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (finished < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (finished < 2) {
        // The threads wait on each other: nothing can join them, so the run ends here.
        std::fprintf(stderr, "ViewCacheFlagLocks: the two threads deadlocked\n");
        std::_Exit(1);
    }
    flags.join();
    import.join();
    EXPECT_EQ(doubles.Actions().size(), static_cast<size_t>(kRounds));
    EXPECT_EQ(Query(store->GetCacheDatabase(), "SELECT FLAGS FROM MessageDetailsV1"), "0");
    store->CloseStore(nullptr, nullptr);
}
