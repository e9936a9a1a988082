// A re-index killed at random points and run again: every item id of the backup ends up indexed
// exactly once in the view cache.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "assets/mime/EMLEmailAsset.h"
#include "stores/viewcache/DVViewCacheAssetFolder.h"
#include "stores/viewcache/DVViewCacheAssetStore.h"
#include "tests/stores/archive/ArchiveCollectionTestSupport.h"
#include "tests/stores/viewcache/ViewCacheStoreSupport.h"
#include "tests/support/ChildProcess.h"

namespace {

using namespace DraveneMIMEEngineCommon;

constexpr int kCrashItems = 30;

TEST(ReIndexCrash, EveryItemIsIndexedOnceAfterKills)
{
    ArchiveCollectionTest::CollectionFolder backing;
    ViewCacheTest::CacheFolder cacheFolder;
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
        cache->CloseStore(nullptr, nullptr);
        collection->CloseStore(nullptr, nullptr);
    }
    const std::string position = (backing.Path() / "position").string();
    auto run = [&](bool full) {
        return std::vector<std::string> {REINDEX_CHILD,
                                          backing.Database().string(),
                                          backing.MemberRoot(ArchiveCollectionTest::kMemberA).string(),
                                          ArchiveCollectionTest::kMemberA,
                                          cacheFolder.CachePath(),
                                          position,
                                          full ? "full" : "incremental"};
    };

    std::mt19937 random(static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
    for (int round = 0; round < 4; ++round) {
        VelmoorTest::ChildProcess child(run(round == 0));
        ASSERT_TRUE(child.Started());
        const int lines = static_cast<int>(random() % (kCrashItems + 5));
        std::string line;
        for (int read = 0; read < lines && child.ReadLine(line);)
            if (line.rfind("READ ", 0) == 0)
                ++read;
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(random() % 4000);
        while (std::chrono::steady_clock::now() < until) {
        }
        child.Kill(SIGKILL);
    }
    {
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
    EXPECT_EQ(ViewCacheTest::Query(db.get(), "SELECT COUNT(*) FROM FoldersV1 WHERE FOLDERUID = 'uid-inbox'"), "1");
}

}  // namespace
