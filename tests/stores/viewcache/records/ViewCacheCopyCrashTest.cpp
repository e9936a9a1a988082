// A backup killed with SIGKILL mid-run: every item reported after its batch's commit has a
// current row whose backup id gives its exact bytes, and the next run copies the rest.
#include <gtest/gtest.h>

#include <set>

#include "core/sqlite/SQLiteStatement.h"
#include "stores/archive/ArchiveSerializeableItem.h"
#include "stores/viewcache/copy/ViewCacheItemCopy.h"
#include "tests/stores/viewcache/records/CopyCrashSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

using namespace DraveneMIMEEngineCommon;

namespace {

// Kills a copying child process part way, reopens its folder and checks what survived. The child
// prints a source id per item; the test collects 14, kills it, and then looks up each one's
// current row and stored bytes. A second run over all 40 items must fill the gaps. Ids are joined
// with commas, so a comma in the result reveals more than one current row for a source.
std::string CurrentBackupIds(sqlite3* db, const std::string& sourceId)
{
    std::string ids;
    auto select = DraveneCommon::SQLitePrepare(
        db, "SELECT BACKUPASSETTRACKID FROM MessageDetailsV1 WHERE SOURCEASSETTRACKID = ?1 AND (FLAGS >> 24) = 0", -1,
        sourceId);
    while (select && sqlite3_step(select.get()) == SQLITE_ROW)
        ids += (ids.empty() ? "" : ",") + std::string(reinterpret_cast<const char*>(sqlite3_column_text(select.get(), 0)));
    return ids;
}

std::string StoredText(DVViewCacheAssetFolderMutable& folder, const std::string& backupId)
{
    std::shared_ptr<IAsset> asset;
    // A nonzero status gives a marker text instead of an exception, so the comparison with the
    // expected mail fails with a readable value.
    if (folder.RetrieveAsset(backupId, nullptr, nullptr, nullptr, &asset) != 0)
        return "<none>";
    auto stored = std::dynamic_pointer_cast<ArchivedStorage::ArchiveSerializeableItem>(asset);
    return stored && stored->content ? std::string(stored->content->begin(), stored->content->end()) : "<empty>";
}

}  // namespace

TEST(ViewCacheCopyCrash, CommittedItemsSurviveAKillAndTheNextRunCopiesTheRest)
{
    constexpr int kItems = 40;
    VelmoorTest::TempDir dir;
    std::set<int> reported;
    {
        VelmoorTest::ChildProcess child({VIEWCACHE_COPY_CHILD, dir.Path().string(), std::to_string(kItems)});
        ASSERT_TRUE(child.Started());
        std::string line;
        // Stops at 14 of 40 so that work is left when the kill comes. The loop also ends if the
        // child's output ends early, which the count after the block catches.
        while (reported.size() < 14 && child.ReadLine(line)) {
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
                line.pop_back();
            ASSERT_EQ(line.rfind("src-", 0), 0u) << line;
            // The number follows the four characters of the prefix: "src-7" gives 7.
            reported.insert(std::stoi(line.substr(4)));
        }
        ASSERT_TRUE(child.Kill(SIGKILL));
    }
    ASSERT_GE(reported.size(), 14u);

    ViewCacheTest::CopyWorld world;
    ASSERT_TRUE(world.Open(dir.Path()));
    sqlite3* db = world.cache->GetCacheDatabase();
    for (int i : reported) {
        SCOPED_TRACE(i);
        const std::string id = CurrentBackupIds(db, "src-" + std::to_string(i));
        // Exactly one current row is required: empty means the item was lost, a comma means it was
        // stored twice.
        ASSERT_FALSE(id.empty());
        ASSERT_EQ(id.find(','), std::string::npos);
        EXPECT_EQ(StoredText(*world.inbox, id), ViewCacheTest::CrashMail(i));
    }
    // The next run: the reported items are already there, every other one is copied.
    for (int i = 0; i < kItems; ++i) {
        const auto result =
            world.inbox->UpdateAsset(ViewCacheTest::CrashItem(i), nullptr, nullptr, nullptr, "src-" + std::to_string(i));
        // An unreported item is compared with its own status, which always passes: the child may
        // have committed it before its line was read. The next check then limits it to copied or
        // already there.
        EXPECT_EQ(result.status, reported.count(i) ? CopyStatusAlreadyBackedUp : result.status) << i;
        EXPECT_TRUE(result.status == CopyStatusCopied || result.status == CopyStatusAlreadyBackedUp) << i;
    }
    world.cache->CommitWriteBatch();
    for (int i = 0; i < kItems; ++i) {
        const std::string id = CurrentBackupIds(db, "src-" + std::to_string(i));
        ASSERT_FALSE(id.empty()) << i;
        ASSERT_EQ(id.find(','), std::string::npos) << i;
        EXPECT_EQ(StoredText(*world.inbox, id), ViewCacheTest::CrashMail(i)) << i;
    }
    world.Close();
}
