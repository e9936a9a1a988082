// The backup run's statement scope over the copy path: the same copies give the same statuses,
// rows and words with statements kept as without, the kept statements really cover the cache and
// its collection, and a cache closed inside the scope lets its file go when the scope ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/sqlite/SQLiteStatementReuse.h"
#include "stores/viewcache/copy/ViewCacheCopyStatements.h"
#include "stores/viewcache/copy/ViewCacheItemCopy.h"
#include "tests/stores/viewcache/records/CopyCrashSupport.h"
#include "tests/support/TempDir.h"

using namespace DraveneMIMEEngineCommon;

namespace {

std::shared_ptr<EMLEmailAsset> ScopedMail(const std::string& subject, const std::string& to,
                                          const std::string& extra = "")
{
    const std::string text = "From: Ann <ann@x>\r\nTo: " + to + "\r\nSubject: " + subject +
                             "\r\nDate: Tue, 02 Jan 2024 10:00:00 +0000\r\nMessage-ID: <" + subject + "@x>\r\n" +
                             extra + "\r\nbody of " + subject + "\r\n";
    return std::make_shared<EMLEmailAsset>(std::make_shared<std::vector<uint8_t>>(text.begin(), text.end()), 0);
}

struct CopyStep {
    std::shared_ptr<EMLEmailAsset> item;
    std::string sourceId;
    // A trigger that refuses this step's rows, dropped after it.
    bool refuseRows;
};

// Every status of the copy table in one run: new items sharing addresses, an unchanged one, a
// changed one (new version, earlier expired), one without a source id whose content the folder
// already has, one whose rows are refused (rolled back, earlier version current), and its retry.
std::vector<CopyStep> ScopeSteps()
{
    return {
        {ScopedMail("one", "Bob <bob@x>, carl@x"), "s1", false},
        {ScopedMail("two", "Bob <bob@x>"), "s2", false},
        {ScopedMail("one", "Bob <bob@x>, carl@x"), "s1", false},
        {ScopedMail("one", "Bob <bob@x>, carl@x", "Comments: edited\r\n"), "s1", false},
        {ScopedMail("two", "Bob <bob@x>"), "", false},
        {ScopedMail("two", "Bob <bob@x>", "Comments: v2\r\n"), "s2", true},
        {ScopedMail("two", "Bob <bob@x>", "Comments: v2\r\n"), "s2", false},
        {ScopedMail("three", "dora@x"), "s3", false},
    };
}

// The statuses, then what the cache holds, read on its own connection after the run.
std::string RunSteps(const std::filesystem::path& folder, bool keepStatements)
{
    ViewCacheTest::CopyWorld world;
    if (!world.Open(folder))
        return "<not opened>";
    std::string seen;
    {
        std::optional<ViewCacheCopyStatements> statements;
        if (keepStatements)
            statements.emplace(world.cache);
        sqlite3* db = world.cache->GetCacheDatabase();
        for (const CopyStep& step : ScopeSteps()) {
            if (step.refuseRows)
                ViewCacheTest::Exec(db, "CREATE TRIGGER refuse BEFORE INSERT ON MessageDetailsV1 BEGIN "
                                        "SELECT RAISE(ABORT, 'no'); END;");
            const AssetCopyResult copy = world.inbox->UpdateAsset(step.item, nullptr, nullptr, nullptr, step.sourceId);
            seen += std::to_string(copy.status) + (copy.newAssetId.empty() ? "-" : "+") + " ";
            if (step.refuseRows)
                ViewCacheTest::Exec(db, "DROP TRIGGER refuse;");
        }
        world.cache->CommitWriteBatch();
    }
    sqlite3* db = world.cache->GetCacheDatabase();
    seen += "\n" + ViewCacheTest::Query(db, "SELECT ROWID, SOURCEASSETTRACKID, FOLDERID, FLAGS, DATEEXPIRED IS NULL, "
                                            "SUBJECT, ASSETHASH, SIZE FROM MessageDetailsV1 ORDER BY ROWID");
    seen += "\n" + ViewCacheTest::Query(db, "SELECT mr.MESSAGEID, mr.RECIPIENTTYPE, ae.NAME, ae.EMAIL FROM "
                                            "MessageRecipients mr JOIN AddressEntities ae ON ae.ROWID = mr.RECIPIENTID "
                                            "ORDER BY mr.ROWID");
    seen += "\n" + ViewCacheTest::Query(db, "SELECT COUNT(*) FROM AddressEntities");
    seen += "\n" + ViewCacheTest::Query(db, "SELECT ROWID FROM Conversation WHERE Conversation MATCH 'two' ORDER BY ROWID");
    seen += "\n" + ViewCacheTest::Query(db, "SELECT ROWID FROM MessageContent WHERE MessageContent MATCH 'one' "
                                            "ORDER BY ROWID");
    seen += "\n" + ViewCacheTest::Query(db, "SELECT CONTENTCOUNT FROM FoldersV1 WHERE ROWID = 2");
    world.Close();
    return seen;
}

int OpenDescriptorsOf(const std::filesystem::path& file)
{
    int open = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        std::error_code unreadable;
        if (std::filesystem::read_symlink(entry.path(), unreadable) == file)
            ++open;
    }
    return open;
}

}  // namespace

TEST(ViewCacheCopyStatements, KeptStatementsGiveTheSameCopiesRowsAndWords)
{
    VelmoorTest::TempDir plain;
    VelmoorTest::TempDir kept;
    const std::string expected = RunSteps(plain.Path(), false);
    // The statuses the copy table gives: new, new, unchanged, new version, already there, refused,
    // retried, new.
    ASSERT_EQ(expected.substr(0, expected.find('\n')), "0+ 0+ 2+ 0+ 2+ 3+ 0+ 0+ ");
    EXPECT_EQ(RunSteps(kept.Path(), true), expected);
}

TEST(ViewCacheCopyStatements, TheScopeKeepsStatementsOfTheCacheAndItsCollection)
{
    VelmoorTest::TempDir dir;
    ViewCacheTest::CopyWorld world;
    ASSERT_TRUE(world.Open(dir.Path()));
    {
        ViewCacheCopyStatements statements(world.cache);
        EXPECT_EQ(statements.ConnectionCount(), 2u);
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(world.inbox->UpdateAsset(ViewCacheTest::CrashItem(i), nullptr, nullptr, nullptr,
                                               "src-" + std::to_string(i))
                          .status,
                      CopyStatusCopied);
        world.cache->CommitWriteBatch();
        for (sqlite3* db : {world.cache->GetCacheDatabase(), world.collection->GetDatabase()}) {
            const auto* scope = DraveneCommon::SQLiteStatementReuse::For(db);
            ASSERT_NE(scope, nullptr);
            EXPECT_GT(scope->KeptCount(), 0u);
        }
    }
    EXPECT_EQ(DraveneCommon::SQLiteStatementReuse::For(world.cache->GetCacheDatabase()), nullptr);
    world.Close();
}

TEST(ViewCacheCopyStatements, ACacheClosedInsideTheScopeLetsItsFileGoWhenTheScopeEnds)
{
    VelmoorTest::TempDir dir;
    const std::filesystem::path cacheFile = std::filesystem::canonical(dir.Path()) / "cache.db";
    ViewCacheTest::CopyWorld world;
    ASSERT_TRUE(world.Open(dir.Path()));
    {
        ViewCacheCopyStatements statements(world.cache);
        ASSERT_EQ(world.inbox->UpdateAsset(ViewCacheTest::CrashItem(1), nullptr, nullptr, nullptr, "src-1").status,
                  CopyStatusCopied);
        world.Close();
        EXPECT_EQ(world.cache->GetCacheDatabase(), nullptr);
    }
    EXPECT_EQ(OpenDescriptorsOf(cacheFile), 0);
    // The rows were committed by the closing.
    ViewCacheTest::Db reader = ViewCacheTest::OpenDb(cacheFile.string());
    EXPECT_EQ(ViewCacheTest::Query(reader.get(), "SELECT SOURCEASSETTRACKID FROM MessageDetailsV1"), "src-1");
}
