// The rewrite of version-1 archives into the collection layout, on a real collection whose member
// and cache locations hold archives made by the test-only legacy writer: what each rewritten item
// carries, what is left alone, and that no failed or cut-short step ever loses an archive.
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "assets/PropertyData.h"
#include "profiles/engine/ArchiveCollectionMigration.h"
#include "stores/archive/ArchiveFileSteps.h"
#include "stores/archive/ArchiveFolderAsset.h"
#include "stores/archive/StoreHelper.h"
#include "tests/profiles/engine/MirrorTestSupport.h"
#include "tests/stores/archive/ArchiveCollectionTestSupport.h"
#include "tests/stores/archive/ArchiveTestSupport.h"
#include "tests/stores/archive/LegacyArchiveBuilder.h"
#include "tests/profiles/engine/ArchiveMigrationTestSupport.h"
#include "tests/support/LogCapture.h"

namespace {

using namespace ArchiveMigrationTest;

// Four archives are rewritten, but progress counts items: 3 and 2 mails plus 2 contacts make 7,
// and the three records of the folder archive add nothing.
TEST(ArchiveCollectionMigration, VersionOneArchivesAreRewrittenAndCountedOnce)
{
    MigrationSet set;
    const auto outcome = set.Migrate();
    EXPECT_TRUE(outcome.complete);
    EXPECT_FALSE(outcome.cancelled);
    EXPECT_EQ(outcome.rewritten, 4u);
    EXPECT_EQ(set.progress, 7u);  // items, not folder records
    set.ExpectMigrated();
    set.ExpectNothingLost();

    // A second pass finds nothing of version 1: no file changes, the items are only counted.
    std::map<fs::path, Bytes> before;
    for (const auto& archive : set.archives)
        before[archive.file] = ArchiveTest::FileBytes(archive.file);
    // The set adds up progress over all its Migrate() calls, so without this reset the second pass
    // would end at 14.
    set.progress = 0;
    const auto again = set.Migrate();
    EXPECT_TRUE(again.complete);
    EXPECT_EQ(again.rewritten, 0u);
    EXPECT_EQ(set.progress, 7u);
    for (const auto& archive : set.archives)
        EXPECT_EQ(ArchiveTest::FileBytes(archive.file), before[archive.file]) << archive.file;
}

TEST(ArchiveCollectionMigration, ManyItemsGetTheirOwnLocationsIdsAndKeepTheirContent)
{
    // More items than one id look-up covers, rows missing at and between its edges, rows for the
    // same addresses at another location, and large items between small ones (read past the
    // version-1 reader's window): each item keeps its bytes and gets exactly its own row's id.
    MigrationSet set;
    // The remainder test takes the member row from 0, 3, 6 and so on up to 600; 499 leaves
    // remainder 1 and has to be named to lose its row. Items without a member row get one at the
    // cache location instead, which the migration must not pick.
    set.WriteManyMails(2, 601, [](int n) { return n % 3 != 0 && n != 499 && n != 600; });
    const auto outcome = set.Migrate();
    EXPECT_TRUE(outcome.complete);
    // The four archives of the constructor and the large one; its 601 mails come on top of the
    // usual 7 in progress.
    EXPECT_EQ(outcome.rewritten, 5u);
    EXPECT_EQ(set.progress, 7u + 601u);
    set.ExpectMigrated();
    set.ExpectNothingLost();
}

// Folding appends the value of -1 to that of -2 and drops -1: "ab" and "cd" become "abcd" under
// -2. With -1 alone its value moves to -2, with -2 alone nothing changes, and other tags such as 3
// pass through.
TEST(ArchiveCollectionMigration, FoldingAndSourceRecordForms)
{
    struct Case {
        std::map<int32_t, std::string> in;
        std::map<int32_t, std::string> out;
    };
    const Case cases[] = {
        {{{-2, "ab"}, {-1, "cd"}, {3, "x"}}, {{-2, "abcd"}, {3, "x"}}},
        {{{-1, "cd"}}, {{-2, "cd"}}},
        {{{-2, "ab"}}, {{-2, "ab"}}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        ArchivedStorage::PropertyMap map;
        for (const auto& [tag, text] : c.in)
            map[tag] = std::make_shared<Bytes>(TextBytes(text));
        VMRAppCommon::FoldLegacyProperty(map);
        std::map<int32_t, std::string> got;
        for (const auto& [tag, value] : map)
            got[tag] = std::string(value->begin(), value->end());
        EXPECT_EQ(got, c.out);
    }
    // Only the angle brackets and the ampersand are escaped in the element text; both kinds of
    // quote stay as they are.
    const Bytes record = VMRAppCommon::MigrationSourceRecord("a'b\"<c>&");
    EXPECT_EQ(std::string(record.begin(), record.end()),
              "<Source><AssetTrackID>a'b\"&lt;c&gt;&amp;</AssetTrackID></Source>");
    // An empty id still gives the whole record with an empty element, which ExpectMigrated()
    // relies on for items without a track id.
    const Bytes empty = VMRAppCommon::MigrationSourceRecord("");
    EXPECT_EQ(std::string(empty.begin(), empty.end()), "<Source><AssetTrackID></AssetTrackID></Source>");
}

TEST(ArchiveCollectionMigration, MissingOrUnreadableArchivesLeaveTheCollectionIncomplete)
{
    {
        SCOPED_TRACE("unreadable archive between two good ones");
        MigrationSet set;
        const fs::path garbage = set.folder.MemberData(kMemberA) / "Mails" / "02.orv";
        ArchiveTest::WriteBytes(garbage, Bytes(500, 0x5A));
        // A good archive after the unreadable one is still found and rewritten.
        LegacyArchiveBuilder builder(1, 3, ArchivedStorage::Email);
        LegacyItem item;
        item.content = TextBytes("Subject: after\r\n\r\nthe gap");
        item.stored = LegacyArchiveBuilder::ZstdFrame(item.content);
        builder.Add(item);
        const fs::path after = set.folder.MemberData(kMemberA) / "Mails" / "03.orv";
        ArchiveTest::WriteBytes(after, builder.Finish());
        VelmoorTest::LogCapture log;
        const auto outcome = set.Migrate();
        EXPECT_FALSE(outcome.complete);
        // The four archives of the set and 03.orv; the unreadable 02.orv is not counted and only
        // turns complete to false.
        EXPECT_EQ(outcome.rewritten, 5u);
        EXPECT_EQ(ArchiveTest::FileBytes(garbage), Bytes(500, 0x5A));
        // This 3 is the format version after the rewrite, not the archive number that the builder
        // was given.
        EXPECT_EQ(ArchiveTest::OpenArchive(after, nullptr, true)->GetHeader().Version, 3);
        EXPECT_EQ(log.Count("cannot be read"), 1u);
        set.ExpectMigrated();
    }
    {
        SCOPED_TRACE("an item whose content does not give its CRC");
        MigrationSet set;
        // Carried over as stored, the damage would pass unseen into an archive that replaced the
        // only copy: the archive stays as it is and the collection unmarked.
        LegacyArchiveBuilder builder(1, 2, ArchivedStorage::Email);
        LegacyItem good;
        good.content = TextBytes("Subject: fine\r\n\r\nbody");
        good.stored = LegacyArchiveBuilder::ZstdFrame(good.content);
        builder.Add(good);
        LegacyItem damaged;
        damaged.content = TextBytes("Subject: damaged\r\n\r\nAAAA");
        // The frame unpacks without error to text of the same length as the content, with one
        // letter changed, so neither decompression nor a length check reveals the damage; only the
        // CRC does.
        damaged.stored = LegacyArchiveBuilder::ZstdFrame(TextBytes("Subject: damaged\r\n\r\nAAAB"));
        builder.Add(damaged);
        const fs::path file = set.folder.MemberData(kMemberA) / "Mails" / "02.orv";
        const Bytes bytes = builder.Finish();
        ArchiveTest::WriteBytes(file, bytes);
        const auto outcome = set.Migrate();
        EXPECT_FALSE(outcome.complete);
        // One bad item holds back its whole archive: the good item before it is not carried over
        // alone, and the file must keep its bytes exactly. The other four archives are still
        // rewritten.
        EXPECT_EQ(outcome.rewritten, 4u);
        EXPECT_EQ(ArchiveTest::FileBytes(file), bytes);
        EXPECT_FALSE(fs::exists(set.folder.MemberData(kMemberA) / ".migrate.orv"));
        set.ExpectMigrated();
    }
    {
        SCOPED_TRACE("member folder missing");
        MigrationSet set;
        // Three of the four archives vanish with the member folder. The set's list is cut down to
        // the contacts in the cache, as ExpectMigrated() would otherwise try to open deleted
        // files.
        std::vector<WrittenArchive> cacheOnly;
        for (const auto& archive : set.archives)
            if (archive.location != kMemberA)
                cacheOnly.push_back(archive);
        fs::remove_all(set.folder.MemberData(kMemberA));
        set.archives = cacheOnly;
        const auto outcome = set.Migrate();
        EXPECT_FALSE(outcome.complete);
        EXPECT_EQ(outcome.rewritten, 1u);
        set.ExpectMigrated();
    }
    {
        SCOPED_TRACE("cancelled before the first archive");
        MigrationSet set;
        CollectionMigrationHooks hooks;
        hooks.cancelled = [] { return true; };
        // Called directly because MigrationSet::Migrate() sets no cancelled hook. The remaining
        // hooks stay empty here, and the archives must all still be version 1 afterwards.
        const auto outcome = MigrateCollectionArchives(*set.store, hooks);
        EXPECT_TRUE(outcome.cancelled);
        EXPECT_EQ(outcome.rewritten, 0u);
        for (const auto& archive : set.archives)
            EXPECT_EQ(ArchiveTest::OpenArchive(archive.file, nullptr, true)->GetHeader().Version, 1);
    }
}

// Fails, or cuts short as a crash would, the n-th step that changes a file.
struct MigrationCrash {};

// Counts the file-changing calls of a migration and makes one of them fail, before the base class
// has touched the file. With crash set the failure is a thrown MigrationCrash, otherwise
// PermissionDenied, after which later steps work again.
class FailingMigrationSteps : public ArchivedStorage::ArchiveFileSteps {
public:
    FailingMigrationSteps(int failAt, bool crash, bool replaces) : failAt_(failAt), crash_(crash), replaces_(replaces) {}
    int Rename(const DVFileSystem::DVPath& from, const DVFileSystem::DVPath& to) override
    {
        return Step() ? ArchiveFileSteps::Rename(from, to) : DVFileSystem::PermissionDenied;
    }
    int RenameReplacing(const DVFileSystem::DVPath& from, const DVFileSystem::DVPath& to) override
    {
        // Stands for a file system that cannot replace on rename. The refusal is not counted as a
        // step, so failAt numbers only calls that would have changed something.
        if (!replaces_)
            return DVFileSystem::NotSupported;
        return Step() ? ArchiveFileSteps::RenameReplacing(from, to) : DVFileSystem::PermissionDenied;
    }
    int Remove(const DVFileSystem::DVPath& path) override
    {
        return Step() ? ArchiveFileSteps::Remove(path) : DVFileSystem::PermissionDenied;
    }
    int OpenStream(const DVFileSystem::DVPath& path, std::shared_ptr<DraveneMIMEEngineCommon::DVDataStreamIn>& stream,
                   int mode) override
    {
        // Opening with mode 0 passes through uncounted; other modes count as a change and can be
        // the failing step.
        if (mode != 0 && !Step())
            return DVFileSystem::PermissionDenied;
        return ArchiveFileSteps::OpenStream(path, stream, mode);
    }
    int steps = 0;

private:
    bool Step()
    {
        // The count goes up even on the failing call, so steps exceeds failAt_ exactly when the
        // failure has happened. With failAt 4, the fifth call compares 4, fails and leaves steps
        // at 5.
        if (steps++ != failAt_)
            return true;
        if (crash_)
            throw MigrationCrash();
        return false;
    }
    int failAt_;
    bool crash_;
    bool replaces_;
};

// Holds the given steps in force for one scope and hands over null at its end, so the rerun after
// the block does not go through the failing steps.
struct StepsInForce {
    explicit StepsInForce(std::shared_ptr<ArchivedStorage::ArchiveFileSteps> steps)
    {
        ArchivedStorage::SetArchiveFileSteps(std::move(steps));
    }
    ~StepsInForce() { ArchivedStorage::SetArchiveFileSteps(nullptr); }
};

// Moves the failure one step further each round, with a new set each time, until a migration
// finishes before reaching it. This is done for both kinds of failure, with and without a
// replacing rename, so each step the migration takes is interrupted once.
TEST(ArchiveCollectionMigration, AFailureOrCrashAtAnyStepLosesNoArchiveAndARerunCompletes)
{
    for (const bool replaces : {true, false}) {
        for (const bool crash : {false, true}) {
            for (int failAt = 0;; ++failAt) {
                SCOPED_TRACE(testing::Message() << "replaces " << replaces << " crash " << crash << " step " << failAt);
                MigrationSet set;
                auto steps = std::make_shared<FailingMigrationSteps>(failAt, crash, replaces);
                bool reached = false;
                {
                    StepsInForce force(steps);
                    try {
                        set.Migrate();
                        // A migration may report the failure through its outcome rather than an
                        // exception, so the step count tells whether the failure took place. If
                        // five steps ran, failAt 4 was reached and failAt 5 was not.
                        reached = steps->steps > failAt;
                    } catch (const MigrationCrash&) {
                        reached = true;
                    }
                }
                // A failed step puts back what it moved; a crash may leave the archive under
                // its copy's name until the next attempt.
                if (!crash)
                    set.ExpectNothingLost();
                // The run went through undisturbed, so larger values of failAt would test nothing
                // new for this combination.
                if (!reached)
                    break;
                const auto rerun = set.Migrate();
                EXPECT_TRUE(rerun.complete);
                set.ExpectMigrated();
                set.ExpectNothingLost();
                // Bounds the otherwise endless loop, should the number of steps grow with failAt.
                ASSERT_LT(failAt, 200) << "the failpoint is never passed";
                if (HasFailure())
                    return;
            }
        }
    }
}

TEST(ArchiveCollectionMigration, ALeftoverCopyFinishesTheMoveOrIsDiscarded)
{
    {
        SCOPED_TRACE("the archive is missing: the copy beside it takes its place");
        MigrationSet set;
        const fs::path data = set.folder.MemberData(kMemberA);
        const fs::path archive = data / "Mails" / "00.orv";
        // The name .migrate.orv does not tell which archive it was. The migration has to find out
        // that it belongs at Mails/00.orv, and only then can ExpectMigrated() open it there.
        fs::rename(archive, data / ".migrate.orv");
        const auto outcome = set.Migrate();
        EXPECT_TRUE(outcome.complete);
        set.ExpectMigrated();
        set.ExpectNothingLost();
    }
    {
        SCOPED_TRACE("moved aside, the copy never written: the old one comes back");
        MigrationSet set;
        const fs::path data = set.folder.MemberData(kMemberA);
        fs::rename(data / "Mails" / "01.orv", data / ".migrate.old");
        EXPECT_TRUE(set.Migrate().complete);
        set.ExpectMigrated();
        set.ExpectNothingLost();
    }
    {
        SCOPED_TRACE("a half-written copy beside its archive is dropped; an unreadable aside file is kept");
        MigrationSet set;
        const fs::path data = set.folder.MemberData(kMemberA);
        ArchiveTest::WriteBytes(data / ".migrate.orv", Bytes(30, 1));
        // An aside file may be the last form of an archive, as in the case above, so it is kept
        // and makes the collection incomplete. ExpectMigrated() is not called here because it
        // demands that neither location holds a leftover.
        ArchiveTest::WriteBytes(set.folder.Cache() / ".migrate.old", Bytes(30, 2));
        const auto outcome = set.Migrate();
        EXPECT_FALSE(outcome.complete);
        EXPECT_FALSE(fs::exists(data / ".migrate.orv"));
        EXPECT_EQ(ArchiveTest::FileBytes(set.folder.Cache() / ".migrate.old"), Bytes(30, 2));
        set.ExpectNothingLost();
    }
}

}  // namespace

namespace {

std::string CollectionVersion(DraveneMIMEEngineCommon::ArchiveCollectionStore& store)
{
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(store.GetDatabase(),
                       "SELECT `Value` FROM `ArchiveCollectionStore.Config` WHERE `Param` = 'Version';", -1, &select,
                       nullptr);
    std::string value = "<none>";
    if (select && sqlite3_step(select) == SQLITE_ROW)
        value = reinterpret_cast<const char*>(sqlite3_column_text(select, 0));
    sqlite3_finalize(select);
    return value;
}

// Changes an existing row only: an UPDATE that matches nothing also gives SQLITE_OK. A failed
// ASSERT leaves this function but not the calling test.
void SetCollectionVersion(DraveneMIMEEngineCommon::ArchiveCollectionStore& store, const char* value)
{
    const std::string sql =
        std::string("UPDATE `ArchiveCollectionStore.Config` SET `Value` = '") + value + "' WHERE `Param` = 'Version';";
    ASSERT_EQ(sqlite3_exec(store.GetDatabase(), sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
}

TEST(ProfileArchiveMigration, TheProfileStampsOnlyCollectionsMigratedCompletely)
{
    enum class Shape { VersionOne, AlreadyCurrent, Unreadable };
    for (const Shape shape : {Shape::VersionOne, Shape::AlreadyCurrent, Shape::Unreadable}) {
        SCOPED_TRACE(static_cast<int>(shape));
        VelmoorTest::TempDir dir;
        MigrationSet set;
        // With every archive removed there is nothing to rewrite, and such a collection still
        // counts as complete and is stamped "1".
        if (shape == Shape::AlreadyCurrent) {
            for (const auto& archive : set.archives)
                fs::remove(archive.file);
            set.archives.clear();
        }
        if (shape == Shape::Unreadable)
            ArchiveTest::WriteBytes(set.folder.MemberData(kMemberA) / "Mails" / "02.orv", Bytes(200, 0x33));
        // The profile runs the migration with its own hooks instead of those in set.Migrate(). The
        // checks must then expect the old folder ids and types and empty track ids.
        set.viewCacheKnown = false;
        SetCollectionVersion(*set.store, "0");
        // Files of the member location before the upgrade; compared only for AlreadyCurrent, where
        // the upgrade must leave them byte for byte.
        std::map<fs::path, Bytes> before;
        for (const auto& entry : fs::recursive_directory_iterator(set.folder.MemberData(kMemberA)))
            if (entry.is_regular_file())
                before[entry.path()] = ArchiveTest::FileBytes(entry.path());

        auto profile = MirrorTest::MakeMirrorProfile(
            dir, {MirrorTest::StoreRowSpec {"backup", VMRAppCommon::StoreRoleBackup, set.store}});
        EXPECT_EQ(profile->MigrateToArchiveCollection(), 0);
        EXPECT_EQ(profile->GetStatus(), VMRAppCommon::ProfileUpgradeRequired);
        // An upgrade under way refuses a second one.
        EXPECT_EQ(profile->MigrateToArchiveCollection(), 2);
        EXPECT_EQ(CollectionVersion(*set.store), shape == Shape::Unreadable ? "0" : "1");
        const std::string log = profile->LogText();
        EXPECT_EQ(MirrorTest::Count(log, "Upgrading Backup Database."), 1u);
        EXPECT_EQ(MirrorTest::Count(log, std::string(80, '=')), 2u);
        // The success line appears for the unreadable archive too, so the log does not tell
        // whether the collection is complete; the version row does.
        EXPECT_EQ(MirrorTest::Count(log, "Operation completed successfully."), 1u);
        if (shape == Shape::AlreadyCurrent) {
            for (const auto& [path, bytes] : before)
                EXPECT_EQ(ArchiveTest::FileBytes(path), bytes) << path;
        } else {
            // The unreadable 02.orv is not in set.archives, so for that shape too these checks
            // cover the four good archives, which must be rewritten in spite of it.
            set.ExpectMigrated();
            set.ExpectNothingLost();
        }
        profile->Terminate();
    }
}

}  // namespace
