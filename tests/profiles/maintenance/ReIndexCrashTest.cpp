// A re-index killed at random points and run again: every item id of the backup ends up indexed
// exactly once in the view cache.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "assets/mime/EMLEmailAsset.h"
#include "stores/viewcache/DVViewCacheAssetFolder.h"
#include "stores/viewcache/DVViewCacheAssetStore.h"
#include "tests/stores/archive/ArchiveCollectionTestSupport.h"
#include "tests/stores/viewcache/ViewCacheStoreSupport.h"
#include "tests/support/ChildProcess.h"

namespace {

using namespace DraveneMIMEEngineCommon;

constexpr int kCrashItems = 30;

// A backup of kCrashItems messages in one folder, its view cache, and the child's arguments.
class ReIndexCrash : public ::testing::Test {
protected:
    // Messages are written through the view cache with the collection attached behind it, so one
    // pass fills both. Subject, Message-ID and source id carry i, which keeps the 30 items
    // distinct.
    void SetUp() override
    {
        auto collection = backing.Make({backing.Member(ArchiveCollectionTest::kMemberA)});
        ASSERT_EQ(ArchiveCollectionTest::Open(*collection), 0);
        auto cache = cacheFolder.Make();
        ASSERT_EQ(ViewCacheTest::Open(*cache, true), 0);
        cache->AddBackingStore(collection);
        auto root = std::dynamic_pointer_cast<DVViewCacheAssetFolderMutable>(cache->GetRootFolderMutable());
        std::shared_ptr<IAssetFolderMutable> made;
        ASSERT_EQ(root->CreateFolder(u"Inbox", 4, "uid-inbox", true, nullptr, nullptr, made, 1000), 0);
        auto inbox = std::dynamic_pointer_cast<DVViewCacheAssetFolderMutable>(made);
        for (int i = 0; i < kCrashItems; ++i) {
            const std::string text = "From: a@x\r\nSubject: item " + std::to_string(i) + "\r\nMessage-ID: <" +
                                     std::to_string(i) + "@x>\r\n\r\nbody " + std::to_string(i) + "\r\n";
            auto mail = std::make_shared<EMLEmailAsset>(std::make_shared<std::vector<uint8_t>>(text.begin(), text.end()), 0);
            ASSERT_EQ(inbox->UpdateAsset(mail, nullptr, nullptr, nullptr, "src-" + std::to_string(i)).status, 0);
        }
        // Closed here because the children open the same files by path from another process.
        cache->CloseStore(nullptr, nullptr);
        collection->CloseStore(nullptr, nullptr);
        // Each child gets this same path, so what a killed run left there is what the next one
        // starts from.
        position = (backing.Path() / "position").string();
    }
    std::vector<std::string> Run(bool full)
    {
        return {REINDEX_CHILD,
                backing.Database().string(),
                backing.MemberRoot(ArchiveCollectionTest::kMemberA).string(),
                ArchiveCollectionTest::kMemberA,
                cacheFolder.CachePath(),
                position,
                full ? "full" : "incremental"};
    }
    // Runs the child to its end; its last line.
    std::string RunToEnd(bool full)
    {
        // `last` stays empty if the child prints nothing, so a comparison with "DONE 0" fails then
        // too.
        VelmoorTest::ChildProcess child(Run(full));
        EXPECT_TRUE(child.Started());
        std::string line, last;
        while (child.ReadLine(line))
            last = line;
        return last;
    }
    std::string CacheCounts()
    {
        ViewCacheTest::Db db = ViewCacheTest::OpenDb(cacheFolder.CachePath());
        // Rows first, distinct backup ids second: one item indexed twice gives "31|30", one missed
        // gives "29|29".
        return ViewCacheTest::Query(db.get(), "SELECT COUNT(*), COUNT(DISTINCT BACKUPASSETTRACKID) FROM MessageDetailsV1");
    }

    ArchiveCollectionTest::CollectionFolder backing;
    ViewCacheTest::CacheFolder cacheFolder;
    std::string position;
};

TEST_F(ReIndexCrash, EveryItemIsIndexedOnceAfterKills)
{
    auto run = [this](bool full) { return Run(full); };

    // Seeded from the clock, so the kill points differ from one test run to the next.
    std::mt19937 random(static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
    for (int round = 0; round < 4; ++round) {
        // Round 0 is a full rebuild; rounds 1 to 3 are incremental and go on from what the
        // previous kill left.
        VelmoorTest::ChildProcess child(run(round == 0));
        ASSERT_TRUE(child.Started());
        // 0 to 34. With 0 the loop below waits for no line; a draw above the number of READ lines
        // ends when ReadLine returns false.
        const int lines = static_cast<int>(random() % (kCrashItems + 5));
        std::string line;
        for (int read = 0; read < lines && child.ReadLine(line);)
            if (line.rfind("READ ", 0) == 0)
                ++read;
        // Up to 3999 microseconds more, so the kill can land in the middle of work and not just
        // after a printed line. A spin ends closer to the chosen moment than a sleep, which may
        // overrun.
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(random() % 4000);
        while (std::chrono::steady_clock::now() < until) {
        }
        // SIGKILL can't be caught, so the child gets no chance to commit or close.
        child.Kill(SIGKILL);
    }
    {
        // The last run is incremental and left to finish, so it has to complete whatever the four
        // kills left undone.
        VelmoorTest::ChildProcess child(run(false));
        ASSERT_TRUE(child.Started());
        std::string line, last;
        while (child.ReadLine(line))
            last = line;
        EXPECT_EQ(last, "DONE 0");
    }
    ViewCacheTest::Db db = ViewCacheTest::OpenDb(cacheFolder.CachePath());
    EXPECT_EQ(ViewCacheTest::Query(db.get(), "SELECT COUNT(*), COUNT(DISTINCT BACKUPASSETTRACKID) FROM MessageDetailsV1"),
              std::to_string(kCrashItems) + "|" + std::to_string(kCrashItems));
    // Replaying the folder history after a kill must find the folder again, not make a second one.
    EXPECT_EQ(ViewCacheTest::Query(db.get(), "SELECT COUNT(*) FROM FoldersV1 WHERE FOLDERUID = 'uid-inbox'"), "1");
}

// A full re-index killed before its first commit, after an earlier complete one: the new cache
// holds nothing, so the next incremental run must start from the first item, not the old position.
TEST_F(ReIndexCrash, FullRunKilledBeforeItsFirstCommitKeepsNoStalePosition)
{
    ASSERT_EQ(RunToEnd(true), "DONE 0");
    ASSERT_EQ(CacheCounts(), std::to_string(kCrashItems) + "|" + std::to_string(kCrashItems));
    {
        VelmoorTest::ChildProcess child(Run(true));
        ASSERT_TRUE(child.Started());
        std::string line;
        // The loop also ends when the child's output does; the check after it tells the two cases
        // apart.
        while (child.ReadLine(line) && line != "READ 2") {
        }
        ASSERT_EQ(line, "READ 2");
        child.Kill(SIGKILL);
    }
    // Starting from the position of the first run, past the last item, would leave the new cache
    // at "0|0".
    EXPECT_EQ(RunToEnd(false), "DONE 0");
    EXPECT_EQ(CacheCounts(), std::to_string(kCrashItems) + "|" + std::to_string(kCrashItems));
}

}  // namespace
