#include <gtest/gtest.h>

#include <thread>

#include "assets/AssetStoreBase.h"
#include "assets/StorageLocation.h"
#include "assets/factories/StoreFactories.h"
#include "core/text/StringConversions.h"
#include "core/types/StoreType.h"
#include "platform/HostPath.h"
#include "stores/localmail/LocalMailStores.h"
#include "tests/tasks/AssetTaskFixture.h"
#include "tests/tasks/TaskTestSupport.h"

namespace {

using namespace VelmoorTaskTest;
using VMRAppCommon::AssetDeleteTask;

std::vector<std::string> FilesIn(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class DeleteTaskTest : public AssetTaskFixture {
protected:
    void SetUp() override
    {
        DraveneMIMEEngineCommon::RegisterLocalMailStoreCreators();
        backup = AddProfile("profile-1", u"Mail backup");
        task = MakeTask<AssetDeleteTask>();
    }

    // A source of EML files: a folder "Inbox" with the given messages, as the profile's source.
    std::shared_ptr<DraveneMIMEEngineCommon::AssetStoreBase> EMLSource(const std::vector<std::string>& names)
    {
        sourceDir = temp / "source";
        std::filesystem::create_directories(sourceDir / "Inbox");
        for (const auto& name : names)
            std::filesystem::copy_file(Message(name), sourceDir / "Inbox" / (name + ".eml"));
        std::shared_ptr<DraveneMIMEEngineCommon::AssetStoreBase> store;
        DraveneMIMEEngineCommon::LocationList locations {DraveneMIMEEngineCommon::MakeLocalStorageLocation(
            DVPlatform::FromHostPath(sourceDir.string()), 0, 0, 0, "", 0)};
        EXPECT_EQ(DraveneMIMEEngineCommon::CreateSourceStore(DraveneMIMEEngineCommon::StoreTypeEML, u"Source", "",
                                                             locations, u":memory:", store, 0, 0),
                  0);
        // The folder id as the source gives it, read once from an open store.
        store->OpenStore({}, nullptr, nullptr, nullptr, false, false, nullptr, nullptr);
        for (const auto& folder : store->GetAllFolders())
            if (folder->GetName() == u"Inbox")
                inboxId = folder->GetFolderId();
        store->CloseStore(nullptr, nullptr);
        backup.profile->AddStore(VMRAppCommon::TaskSourceStoreRole, store, "source", true);
        return store;
    }

    std::string SourceId(const std::string& name)
    {
        return DVPlatform::WideToSystemNarrow(DVPlatform::FromHostPath((sourceDir / "Inbox" / (name + ".eml")).string()));
    }

    std::vector<std::string> Log() { return TaskLogEntries(temp / "task" / "task.log"); }
    bool Logged(const std::string& line)
    {
        const auto entries = Log();
        return FindEntryEndingWith(entries, line) != entries.end();
    }
    DraveneCommon::OperationResultCode Perform()
    {
        std::lock_guard<std::recursive_mutex> run(task->GetRunLock());
        return task->PerformTask(nullptr);
    }

    BackupProfile backup;
    std::shared_ptr<AssetDeleteTask> task;
    std::filesystem::path sourceDir;
    std::string inboxId;
};

TEST_F(DeleteTaskTest, BackedUpItemsLeaveTheEMLSourceAndItemsWithoutASourceIdStay)
{
    auto source = EMLSource({"one", "two", "three"});
    ASSERT_FALSE(inboxId.empty());
    auto inbox = FakeViewCacheFolder::Under(backup.viewCache->Root(), u"Inbox", inboxId);
    inbox->AddItem("b1", Message("one"), SourceId("one"));
    inbox->AddItem("b2", Message("two"), "");  // backed up, but its source id is unknown
    inbox->AddItem("b3", Message("three"), SourceId("three"));
    ASSERT_EQ(FilesIn(sourceDir / "Inbox"), (std::vector<std::string> {"one.eml", "three.eml", "two.eml"}));
    ASSERT_EQ(task->SetFolderList({{"agent-1", "profile-1", inboxId, ""}}, true), 0);

    EXPECT_EQ(Perform(), 0);
    EXPECT_EQ(FilesIn(sourceDir / "Inbox"), std::vector<std::string> {"two.eml"});
    EXPECT_TRUE(Logged("Subject : two\r\n[Skipped]\r\n"));
    EXPECT_TRUE(Logged("Number of items processed: 2"));
    EXPECT_EQ(backup.profile->LastOpenMode(), VMRAppCommon::TaskOpenAllStores);
    EXPECT_EQ(backup.profile->Balance(), 0);
    EXPECT_FALSE(source->GetOpenState());
    EXPECT_EQ(Statuses(task->GetWorkDatabase()),
              (std::vector<std::string> {inboxId + "/b1=1", inboxId + "/b2=1", inboxId + "/b3=1"}));
}

TEST_F(DeleteTaskTest, AFolderMissingFromTheSourceFailsTheRun)
{
    EMLSource({"one"});
    auto gone = FakeViewCacheFolder::Under(backup.viewCache->Root(), u"Old", "folder-not-in-source");
    gone->AddItem("b1", Message("one"), SourceId("one"));
    ASSERT_EQ(task->SetAssetList({{"agent-1", "profile-1", "folder-not-in-source", "b1"}}, true), 0);
    EXPECT_EQ(Perform(), 2);
    EXPECT_TRUE(Logged("[Failed] Unable to locate following folder in source: \\Old\r\n"));
    EXPECT_EQ(FilesIn(sourceDir / "Inbox"), std::vector<std::string> {"one.eml"});
    EXPECT_EQ(Statuses(task->GetWorkDatabase()), std::vector<std::string> {"folder-not-in-source/b1=0"});
}

TEST_F(DeleteTaskTest, OnlyANewBeforeDateKeepsTheProcessedItems)
{
    using Filter = AssetDeleteTask::Filter;
    const std::vector<VMRAppCommon::AssetListEntry> items {{"a", "p", "f", "1"}, {"a", "p", "f", "2"}};
    struct Case {
        Filter filter;
        bool kept;
    };
    const Case cases[] = {
        {{{"before", "2026-01-01"}}, false},                       // none stored before: a change
        {{{"before", "2026-01-01"}}, true},                        // the same again
        {{{"before", "2026-06-01"}}, true},                        // only the date moved
        {{{"before", "2026-06-01"}, {"from", "ann"}}, false},      // a second pair
        {{{"after", "2026-06-01"}}, false},                        // another keyword
        {{}, false},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(task->SetAssetList(items, true), 0);
        EXPECT_EQ(task->SetAssetQueryFilter(c.filter), 0);
        Filter stored {{"x", "y"}};
        EXPECT_EQ(task->GetAssetQueryFilter(stored), 0);
        EXPECT_EQ(stored, c.filter);
        EXPECT_EQ(Statuses(task->GetWorkDatabase()).size(), c.kept ? 2u : 0u) << c.filter.size();
    }
    task->Close();
    Filter untouched {{"x", "y"}};
    EXPECT_EQ(task->GetAssetQueryFilter(untouched), 2);
    EXPECT_EQ(task->SetAssetQueryFilter({}), 2);
}

TEST_F(DeleteTaskTest, AStopDuringARetryEndsTheRunWithTheItemPending)
{
    EMLSource({"one"});
    auto inbox = FakeViewCacheFolder::Under(backup.viewCache->Root(), u"Inbox", inboxId);
    inbox->AddItem("b1", Message("one"), SourceId("one"));
    inbox->ScriptFetch("b1", {4, 4});
    ASSERT_EQ(task->SetAssetList({{"agent-1", "profile-1", inboxId, "b1"}}, true), 0);
    std::thread stopper([&] {
        for (int i = 0; i < 20000 && inbox->FetchCount("b1") == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        task->Stop(false);
    });
    EXPECT_EQ(Perform(), 1);
    stopper.join();
    EXPECT_EQ(FilesIn(sourceDir / "Inbox"), std::vector<std::string> {"one.eml"});
    EXPECT_EQ(Statuses(task->GetWorkDatabase()), std::vector<std::string> {inboxId + "/b1=0"});
    EXPECT_EQ(backup.profile->Balance(), 0);
}

TEST_F(DeleteTaskTest, EmptyListsEndAtOnce)
{
    EXPECT_EQ(Perform(), 0);
    EXPECT_TRUE(Logged("No items to process."));
    EXPECT_EQ(backup.profile->OpenCount(), 0);
    // Search terms over a folder the backup lacks select nothing: the run ends with nothing done.
    ASSERT_EQ(task->SetAssetQueryFilter({{"before", "2026-01-01"}}), 0);
    ASSERT_EQ(task->SetFolderList({{"agent-1", "profile-1", "F1", ""}}, true), 0);
    EXPECT_EQ(Perform(), 0);
    EXPECT_TRUE(Statuses(task->GetWorkDatabase()).empty());
}

}  // namespace
