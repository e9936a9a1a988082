#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <future>
#include <thread>

#include "assets/ServerConfiguration.h"
#include "assets/StorageLocation.h"
#include "core/sqlite/DBSchemaInfo.h"
#include "platform/HostPath.h"
#include "tests/assets/FolderFixtures.h"
#include "tests/support/LogCapture.h"
#include "tests/assets/StoreFixtures.h"
#include "tests/support/SystemPath.h"
#include "tests/support/TempDir.h"

namespace VelmoorAssetsTest {
using VelmoorTest::LogCapture;
namespace {

using VelmoorTest::SystemPath;

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A database file as an older program left it: with the given schema version, or none at all.
void WriteOldDatabase(const fs::path& file, int32_t version)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.string().c_str(), &db), SQLITE_OK);
    sqlite3_exec(db, "CREATE TABLE kept (x INTEGER);", nullptr, nullptr, nullptr);
    if (version >= 0) {
        DraveneCommon::WriteDBSchemaVersion(db);
        const std::string sql =
            "UPDATE DBSchemaInfo SET VALUE='" + std::to_string(version) + "' WHERE KEY='DB_SCHEMA_MINOR'";
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    }
    sqlite3_close(db);
}

TEST(AssetStoreBase, StoreWithoutDatabasePathOpensOnFreshInMemorySchema)
{
    auto store = std::make_shared<TestAssetStore>();
    ASSERT_NE(store->GetDatabase(), nullptr);
    EXPECT_FALSE(store->IsUpgradeRequired());
    EXPECT_EQ(DraveneCommon::ReadDBSchemaVersion(store->GetDatabase()), 220530);
    auto logger = std::make_shared<RecordingLogger>();
    EXPECT_EQ(store->Open(logger), 0);
    EXPECT_TRUE(store->GetOpenState());
    EXPECT_NE(store->GetRootFolderMutable(), nullptr);
    EXPECT_TRUE(logger->lines.empty());
    // The folder-state table and the store's preference table are there.
    EXPECT_EQ(QueryInt(store->GetDatabase(),
                       "SELECT COUNT(*) FROM sqlite_master WHERE name IN "
                       "('AssetStoreBase.FolderStateV1','AppPreferences.storepref')"),
              2);
}

TEST(AssetStoreBase, NewDatabaseFileIsWrittenWithTheCurrentSchema)
{
    VelmoorTest::TempDir dir;
    auto store = std::make_shared<TestAssetStore>(SystemPath(dir / "store.db"));
    EXPECT_TRUE(fs::exists(dir / "store.db"));
    EXPECT_EQ(store->Open(), 0);
}

TEST(AssetStoreBase, OldOrUnversionedDatabaseRefusesToOpenWithItsVersion)
{
    struct Case {
        int32_t version;
        const char* message;
    };
    const Case cases[] = {
        {-1, "[Error] Failed to open store because it needs upgrade. It's DB_SCHEMA is: -1"},
        {220529, "[Error] Failed to open store because it needs upgrade. It's DB_SCHEMA is: 220529"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        VelmoorTest::TempDir dir;
        WriteOldDatabase(dir / "store.db", c.version);
        auto store = std::make_shared<TestAssetStore>(SystemPath(dir / "store.db"));
        auto logger = std::make_shared<RecordingLogger>();
        EXPECT_TRUE(store->IsUpgradeRequired());
        EXPECT_EQ(store->Open(logger), 2);
        EXPECT_FALSE(store->GetOpenState());
        EXPECT_EQ(store->prepareCalls, 0);
        EXPECT_THAT(logger->lines, ElementsAre(c.message));
        // Once the schema is written the same database opens, its data kept.
        store->WriteSchemaVersion();
        EXPECT_EQ(store->Open(logger), 0);
        EXPECT_EQ(QueryInt(store->GetDatabase(), "SELECT COUNT(*) FROM kept"), 0);
    }
}

TEST(AssetStoreBase, DatabaseThatCannotBeOpenedFailsTheOpenWithVersionMinusOne)
{
    VelmoorTest::TempDir dir;
    auto store = std::make_shared<TestAssetStore>(SystemPath(dir / "missing" / "store.db"));
    EXPECT_EQ(store->GetDatabase(), nullptr);
    EXPECT_EQ(store->OpenDatabase(), 2);
    auto logger = std::make_shared<RecordingLogger>();
    EXPECT_EQ(store->Open(logger), 2);
    EXPECT_THAT(logger->lines,
                ElementsAre("[Error] Failed to open store because it needs upgrade. It's DB_SCHEMA is: -1"));
    EXPECT_FALSE(store->GetOpenState());
}

TEST(AssetStoreBase, CancellingDuringPrepareFoldersLeavesTheStoreClosed)
{
    NotificationRecorder recorder;
    auto cancel = std::make_shared<CancelFlag>();
    auto store = std::make_shared<TestAssetStore>();
    store->prepare = [](const std::shared_ptr<StoreFolder>& root, const CancelPtr& token) {
        StoreFolder::Add(root, u"Inbox");
        token->Cancel();
    };
    EXPECT_EQ(store->Open(nullptr, cancel), 1);
    EXPECT_FALSE(store->GetOpenState());
    EXPECT_EQ(store->GetRootFolderMutable(), nullptr);
    EXPECT_TRUE(recorder.Take().empty());
}

TEST(AssetStoreBase, OpenAndCloseAreIdempotentAndNotifyOnce)
{
    NotificationRecorder recorder;
    auto store = OpenedStore([](const std::shared_ptr<StoreFolder>& root, const CancelPtr&) {
        StoreFolder::Add(root, u"Inbox");
    });
    ASSERT_TRUE(store->GetOpenState());
    EXPECT_EQ(store->Open(), 0);
    EXPECT_EQ(store->prepareCalls, 1);
    EXPECT_FALSE(store->IsCloseRequested());

    EXPECT_EQ(store->CloseStore(nullptr, nullptr), 0);
    EXPECT_EQ(store->CloseStore(nullptr, nullptr), 0);
    EXPECT_FALSE(store->GetOpenState());
    EXPECT_TRUE(store->IsCloseRequested());
    EXPECT_EQ(store->GetRootFolderMutable(), nullptr);
    // The database stays open for the next run.
    EXPECT_NE(store->GetDatabase(), nullptr);

    auto delivered = recorder.Take();
    ASSERT_EQ(delivered.size(), 2u);
    EXPECT_EQ(delivered[0]->GetNotificationType(), AssetStoreOpenNotification::TypeId());
    EXPECT_EQ(delivered[1]->GetNotificationType(), AssetStoreCloseNotification::TypeId());
    auto sender = std::static_pointer_cast<DVStoreNotificationBase>(delivered[1])->GetStore().lock();
    EXPECT_EQ(sender.get(), static_cast<IAssetStore*>(store.get()));
}

TEST(AssetStoreBase, DatabaseOperationsOfAnOpenStoreAreRefused)
{
    VelmoorTest::TempDir dir;
    auto store = OpenedStore(nullptr, SystemPath(dir / "store.db"));
    ASSERT_TRUE(store->GetOpenState());
    EXPECT_EQ(store->CloseDatabase(), 2);
    EXPECT_EQ(store->RenameDatabaseAsOld(5, false), 2);
    EXPECT_EQ(store->RelocateStore({MakeLocalStorageLocation(u"\\elsewhere", 0, 0, 0, "id", 0)}), 2);
    EXPECT_NE(store->GetDatabase(), nullptr);
    EXPECT_TRUE(fs::exists(dir / "store.db"));
    EXPECT_FALSE(fs::exists(dir / "OLD - 5 store.db"));
}

TEST(AssetStoreBase, RenameDatabaseAsOldMovesTheDatabaseWithItsJournalsAndBack)
{
    VelmoorTest::TempDir dir;
    auto store = std::make_shared<TestAssetStore>(SystemPath(dir / "store.db"));
    ASSERT_EQ(store->CloseDatabase(), 0);
    // What a crash leaves beside the database.
    dir.WriteFile("store.db-journal", "journal");
    dir.WriteFile("store.db-wal", "wal");

    EXPECT_EQ(store->RenameDatabaseAsOld(5, false), 0);
    EXPECT_EQ(store->GetDatabase(), nullptr);
    EXPECT_FALSE(fs::exists(dir / "store.db"));
    EXPECT_TRUE(fs::exists(dir / "OLD - 5 store.db"));
    EXPECT_EQ(VelmoorTest::ReadFile(dir / "OLD - 5 store.db-journal"), "journal");
    EXPECT_EQ(VelmoorTest::ReadFile(dir / "OLD - 5 store.db-wal"), "wal");
    EXPECT_FALSE(fs::exists(dir / "store.db-journal"));

    EXPECT_EQ(store->RenameDatabaseAsOld(5, true), 0);
    EXPECT_TRUE(fs::exists(dir / "store.db"));
    EXPECT_EQ(VelmoorTest::ReadFile(dir / "store.db-journal"), "journal");
    EXPECT_FALSE(fs::exists(dir / "OLD - 5 store.db"));
    EXPECT_FALSE(fs::exists(dir / "OLD - 5 store.db-wal"));

    // A negative tag keeps its sign; an earlier aside file of that name is never overwritten.
    EXPECT_EQ(store->RenameDatabaseAsOld(-2, false), 0);
    EXPECT_TRUE(fs::exists(dir / "OLD - -2 store.db"));
    EXPECT_EQ(store->RenameDatabaseAsOld(-2, true), 0);
    dir.WriteFile("OLD - 7 store.db", "earlier");
    LogCapture log;
    EXPECT_EQ(store->RenameDatabaseAsOld(7, false), 2);
    EXPECT_TRUE(fs::exists(dir / "store.db"));
    EXPECT_EQ(VelmoorTest::ReadFile(dir / "OLD - 7 store.db"), "earlier");
    // Nothing to put back.
    EXPECT_EQ(store->RenameDatabaseAsOld(9, true), 2);

    EXPECT_EQ(store->OpenDatabase(), 0);
    EXPECT_EQ(store->Open(), 0);
}

TEST(AssetStoreBase, FolderLookUpsByIdAndPath)
{
    auto store = OpenedStore([](const std::shared_ptr<StoreFolder>& root, const CancelPtr&) {
        auto inbox = StoreFolder::Add(root, u"Inbox");
        StoreFolder::Add(inbox, u"Work", FolderTypeMail, "work-id");
        StoreFolder::Add(root, u"Work");
    });
    auto root = store->Root();
    EXPECT_EQ(store->GetFolderMutableByPath({}), root);
    EXPECT_EQ(store->GetFolderMutableByPath({u"Inbox", u"Work"})->GetFolderId(), "work-id");
    // "Work" exists under the root, but not under "Missing".
    EXPECT_EQ(store->GetFolderMutableByPath({u"Missing", u"Work"}), nullptr);
    EXPECT_EQ(store->GetFolderById("work-id")->GetName(), u"Work");
    EXPECT_EQ(store->GetFolderById("nothing"), nullptr);

    const auto all = store->GetAllFolders();
    std::vector<std::u16string> names;
    for (const auto& folder : all)
        names.push_back(folder->GetFullName());
    EXPECT_EQ(names.front(), root->GetFullName());
    EXPECT_EQ(names.size(), 4u);

    LogCapture log;
    EXPECT_EQ(AssetStoreBase::RetrieveFolderMutableLocal("work-id", nullptr), nullptr);
    EXPECT_THAT(log.Text(), HasSubstr("ERROR: RetrieveFolderMutableLocal got a null folder to look"));

    std::shared_ptr<IAssetFolderMutable> created;
    EXPECT_EQ(store->CreateAssetFolder("work-id", u"Sub", FolderTypeMail, "sub-id", nullptr, nullptr, created), 0);
    EXPECT_EQ(store->GetFolderById("sub-id"), created);
    EXPECT_EQ(store->CreateAssetFolder("nothing", u"Sub", FolderTypeMail, "x", nullptr, nullptr, created), 2);
}

TEST(AssetStoreBase, FolderTypesToAssetTypes)
{
    const std::pair<int, int> table[] = {{1, 4}, {2, 3}, {3, 7}, {4, 2}, {5, 6}, {6, 5}, {7, 1}, {9, 1}, {8, 1}, {0, 1}};
    for (const auto& [folderType, assetType] : table)
        EXPECT_EQ(AssetStoreBase::FolderTypeToAssetType(folderType), assetType) << folderType;
}

TEST(AssetStoreBase, BaseDefaultsThrowWithTheirTexts)
{
    auto store = std::make_shared<TestAssetStore>();
    struct Case {
        std::function<void()> call;
        const char* text;
    };
    const Case cases[] = {
        {[&] { store->GetAllAssetIterator(); }, "AssetStoreBase::GetAllAssetIterator - Need to implement in derived class."},
        {[&] { store->MapSourceStoreStatus(nullptr, {}); },
         "AssetStoreBase::MapSourceStoreStatus - Need to implement in derived class."},
        {[&] { store->ReformDatabase(); }, "AssetStoreBase::ReformDatabase - Need to implement in derived class."},
        {[&] {
             std::shared_ptr<IAssetFolderMutable> folder;
             store->AssetStoreBase::GetDefaultFolderMutable(2, false, nullptr, nullptr, folder);
         },
         "IAssetFolderMutable::GetDefaultFolderMutable : Not implemented."},
    };
    for (const auto& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << "no exception for " << c.text;
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), c.text);
        }
    }
    EXPECT_EQ(store->ImportAssets({}, 0, nullptr, nullptr, nullptr, nullptr, nullptr), 2);
}

TEST(AssetStoreBase, RelocateStoreTakesTheFirstStorageLocation)
{
    auto store = std::make_shared<TestAssetStore>();
    EXPECT_EQ(store->RelocateStore({}), 2);
    EXPECT_EQ(store->RelocateStore({std::make_shared<ServerConfiguration>()}), 2);
    EXPECT_EQ(store->GetStorePath(), u"\\stores\\test");
    EXPECT_EQ(store->RelocateStore({MakeLocalStorageLocation(u"\\backups\\moved", 0, 0, 0, "id", 0)}), 0);
    EXPECT_EQ(store->GetStorePath(), u"\\backups\\moved");
}

TEST(AssetStoreBase, TotalAssetCountByTypeAndFromTheCacheWhileAnotherThreadHoldsTheStore)
{
    std::shared_ptr<StoreFolder> inbox;
    auto store = OpenedStore([&](const std::shared_ptr<StoreFolder>& root, const CancelPtr&) {
        inbox = StoreFolder::Add(root, u"Inbox");
        inbox->SetCount(3);
        StoreFolder::Add(inbox, u"Old")->SetCount(4);
        StoreFolder::Add(root, u"Contacts", FolderTypeContacts)->SetCount(5);
    });
    EXPECT_EQ(store->GetTotalAssetCount(AssetTypeUnknown), 12);
    EXPECT_EQ(store->GetTotalAssetCount(AssetTypeContact), 5);
    EXPECT_EQ(store->GetTotalAssetCount(AssetTypeEmail), 7);

    std::promise<void> held;
    std::promise<void> release;
    std::thread sync([&] {
        std::lock_guard<std::recursive_mutex> hold(store->StoreLock());
        held.set_value();
        release.get_future().wait();
    });
    held.get_future().wait();
    inbox->SetCount(100);
    EXPECT_EQ(store->GetTotalAssetCount(AssetTypeEmail), 7);
    release.set_value();
    sync.join();
    EXPECT_EQ(store->GetTotalAssetCount(AssetTypeEmail), 104);

    store->CloseStore(nullptr, nullptr);
    EXPECT_EQ(store->GetTotalAssetCount(AssetTypeUnknown), 0);
}

}  // namespace
}  // namespace VelmoorAssetsTest

namespace VelmoorAssetsTest {
namespace {

TEST(AssetStoreInterfaces, OperationsLeftAtTheInterfaceThrowWithTheirNames)
{
    TestStore bare;
    try {
        bare.GetStoreName();
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "IAssetStore::GetStoreName : Not implemented.");
    }
    try {
        bare.UpdateFolderStates();
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "IAssetStoreMutable::UpdateFolderStates : Not implemented.");
    }
}

}  // namespace
}  // namespace VelmoorAssetsTest
