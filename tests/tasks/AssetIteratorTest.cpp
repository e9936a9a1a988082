#include <gtest/gtest.h>

#include <thread>

#include "tasks/AssetIterator.h"
#include "tasks/CopyAssetErrorData.h"
#include "tests/search/SearchCorpus.h"
#include "tests/stores/viewcache/ViewCacheStoreSupport.h"
#include "tests/tasks/AssetTaskFixture.h"

namespace {

using namespace VelmoorTaskTest;
using AssetTaskLocal::AssetIterator;
using VMRAppCommon::AssetListEntry;

class AssetIteratorTest : public AssetTaskFixture {
protected:
    void SetUp() override
    {
        p1 = AddProfile("profile-1", u"First");
        inbox = FakeViewCacheFolder::Under(p1.viewCache->Root(), u"Inbox", "F1");
        task = MakeTask<VMRAppCommon::AssetRestoreTask>();
    }

    std::vector<std::string> Log() { return TaskLogEntries(temp / "task" / "task.log"); }
    bool Logged(const std::string& line)
    {
        const auto entries = Log();
        return FindEntryEndingWith(entries, line) != entries.end();
    }

    BackupProfile p1;
    std::shared_ptr<FakeViewCacheFolder> inbox;
    std::shared_ptr<VMRAppCommon::AssetRestoreTask> task;
};

TEST_F(AssetIteratorTest, ExpansionKeepsProcessedRowsAddsNewItemsAndSkipsEmptyAndUnknownFolders)
{
    for (const char* id : {"t1", "t2"})
        inbox->AddItem(id, Message(id), "");
    ASSERT_EQ(task->SetFolderList({{"agent-1", "profile-1", "F1", ""},
                                   {"agent-1", "profile-1", "", ""},
                                   {"", "profile-1", "F1", ""},
                                   {"agent-1", "profile-1", "no-such-folder", ""}},
                                  true),
              0);
    sqlite3* db = task->GetWorkDatabase();
    // An earlier run processed t1; a pending row of a former expansion is derived again.
    ASSERT_EQ(task->SetAssetList({{"agent-1", "profile-1", "F1", "t1"}, {"agent-1", "profile-1", "F1", "gone"}}, true), 0);
    sqlite3_exec(db, "UPDATE AssetList SET STATUS=1 WHERE ASSETTRACKID='t1';", nullptr, nullptr, nullptr);
    {
        AssetIterator iterator(db, {}, false, task->GetTaskLog(), -1);
        ASSERT_EQ(iterator.Initialize(), 0);
        EXPECT_EQ(iterator.GetItemCount(), 2);
        EXPECT_TRUE(iterator.IsPositioned());
        EXPECT_EQ(iterator.GetCurrentTrackId(), "t2");
        EXPECT_EQ(Statuses(db), (std::vector<std::string> {"F1/t1=1", "F1/t2=0"}));
        ASSERT_EQ(iterator.Next(), 0);
        EXPECT_FALSE(iterator.IsPositioned());
    }
    EXPECT_EQ(Statuses(db), (std::vector<std::string> {"F1/t1=1", "F1/t2=1"}));
    // The folder grows: only the new item is pending in the next run.
    inbox->AddItem("t3", Message("t3"), "");
    AssetIterator again(db, {}, false, task->GetTaskLog(), -1);
    ASSERT_EQ(again.Initialize(), 0);
    EXPECT_EQ(again.GetItemCount(), 3);
    EXPECT_EQ(again.GetCurrentTrackId(), "t3");
    EXPECT_EQ(Statuses(db), (std::vector<std::string> {"F1/t1=1", "F1/t2=1", "F1/t3=0"}));
}

TEST_F(AssetIteratorTest, NothingPendingLeavesTheIteratorUnpositionedWithTheProcessedCount)
{
    ASSERT_EQ(task->SetAssetList({{"agent-1", "profile-1", "F1", "t1"}}, true), 0);
    sqlite3_exec(task->GetWorkDatabase(), "UPDATE AssetList SET STATUS=1;", nullptr, nullptr, nullptr);
    AssetIterator iterator(task->GetWorkDatabase(), {}, false, task->GetTaskLog(), -1);
    EXPECT_EQ(iterator.Initialize(), 0);
    EXPECT_EQ(iterator.GetItemCount(), 1);
    EXPECT_FALSE(iterator.IsPositioned());
    EXPECT_EQ(p1.profile->OpenCount(), 0);
}

TEST_F(AssetIteratorTest, EachProfilesStoresOpenOnceAndStayBalancedOnFailure)
{
    auto p2 = AddProfile("profile-2", u"Second");
    auto sent = FakeViewCacheFolder::Under(p2.viewCache->Root(), u"Sent", "F2");
    for (const char* id : {"a", "b"}) {
        inbox->AddItem(id, Message(std::string("1") + id), "");
        sent->AddItem(id, Message(std::string("2") + id), "");
    }
    ASSERT_EQ(task->SetAssetList({{"agent-1", "profile-1", "F1", "a"},
                                  {"agent-1", "profile-1", "F1", "b"},
                                  {"agent-1", "profile-2", "F2", "a"},
                                  {"agent-1", "profile-2", "F2", "b"}},
                                 true),
              0);
    {
        AssetIterator iterator(task->GetWorkDatabase(), {}, false, task->GetTaskLog(), -1);
        ASSERT_EQ(iterator.Initialize(), 0);
        int visited = 1;
        while (iterator.Next() == 0 && iterator.IsPositioned())
            ++visited;
        EXPECT_EQ(visited, 4);
    }
    for (auto* backup : {&p1, &p2}) {
        EXPECT_EQ(backup->profile->OpenCount(), 1);
        EXPECT_EQ(backup->profile->Balance(), 0);
        EXPECT_EQ(backup->profile->LastOpenMode(), VMRAppCommon::TaskOpenBackupStores);
    }

    // The second profile's stores fail to open: the walk ends there, nothing left open.
    sqlite3_exec(task->GetWorkDatabase(), "UPDATE AssetList SET STATUS=0;", nullptr, nullptr, nullptr);
    p2.profile->ScriptOpenResults({2});
    {
        AssetIterator iterator(task->GetWorkDatabase(), {}, false, task->GetTaskLog(), -1);
        ASSERT_EQ(iterator.Initialize(), 0);
        ASSERT_EQ(iterator.Next(), 0);
        EXPECT_EQ(iterator.Next(), 2);
    }
    EXPECT_EQ(p1.profile->Balance(), 0);
    EXPECT_EQ(p2.profile->Balance(), 0);
    EXPECT_TRUE(Logged("Failed to open stores for profile: Second"));
    EXPECT_EQ(Statuses(task->GetWorkDatabase()), (std::vector<std::string> {"F1/a=1", "F1/b=1", "F2/a=0", "F2/b=0"}));
}

TEST_F(AssetIteratorTest, UnreachableStoresAreRetriedUntilAStopEndsTheWait)
{
    inbox->AddItem("t1", Message("t1"), "");
    ASSERT_EQ(task->SetAssetList({{"agent-1", "profile-1", "F1", "t1"}}, true), 0);
    AssetIterator iterator(task->GetWorkDatabase(), {}, false, task->GetTaskLog(), -1);
    p1.profile->ScriptOpenResults({4, 4});
    std::thread stopper;
    p1.profile->onOpen = [&](int attempt) {
        if (attempt == 1)
            stopper = std::thread([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                iterator.RaiseStop();
            });
    };
    EXPECT_EQ(iterator.Initialize(), 4);
    stopper.join();
    EXPECT_EQ(p1.profile->OpenCount(), 2);
    EXPECT_EQ(p1.profile->Balance(), 0);
    EXPECT_TRUE(Logged("[Please check network connectivity. Will try again shortly]"));
    EXPECT_EQ(Statuses(task->GetWorkDatabase()), std::vector<std::string> {"F1/t1=0"});
}

TEST_F(AssetIteratorTest, RowsWhoseAgentProfileOrFolderIsGoneAreSkippedAndMarked)
{
    inbox->AddItem("t1", Message("t1"), "");
    ASSERT_EQ(task->SetAssetList({{"agent-1", "profile-1", "F1", "t1"},
                                  {"agent-1", "profile-1", "purged", "t2"},
                                  {"agent-1", "profile-1", "purged", "t5"},
                                  {"agent-1", "profile-9", "F1", "t3"},
                                  {"agent-9", "profile-1", "F1", "t4"}},
                                 true),
              0);
    {
        AssetIterator iterator(task->GetWorkDatabase(), {}, false, task->GetTaskLog(), -1);
        ASSERT_EQ(iterator.Initialize(), 0);
        ASSERT_TRUE(iterator.IsPositioned());
        EXPECT_EQ(iterator.GetCurrentTrackId(), "t1");
        EXPECT_EQ(iterator.Next(), 0);
        EXPECT_FALSE(iterator.IsPositioned());
        EXPECT_EQ(iterator.GetSkippedRowCount(), 4);
    }
    EXPECT_EQ(Statuses(task->GetWorkDatabase()),
              (std::vector<std::string> {"F1/t1=1", "F1/t3=1", "F1/t4=1", "purged/t2=1", "purged/t5=1"}));
    // One line for each that is gone, however many of its items the list holds.
    EXPECT_TRUE(Logged("[Skipped] The folder purged is no longer in the backup. Its items are passed over."));
    EXPECT_TRUE(Logged("[Skipped] The profile profile-9 no longer exists. Its items are passed over."));
    EXPECT_TRUE(Logged("[Skipped] The agent agent-9 no longer exists. Its items are passed over."));
    const auto entries = Log();
    EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                            [](const std::string& line) { return line.find("purged") != std::string::npos; }),
              1);
    EXPECT_EQ(p1.profile->Balance(), 0);
}

TEST_F(AssetIteratorTest, ASourceTopFolderRowIsServedByTheRootAndMarkedByItsOwnValues)
{
    auto source = ScriptedTargetStore::Make();
    auto sourceRoot = std::dynamic_pointer_cast<ScriptedTargetFolder>(source->GetRootFolderMutable());
    sourceRoot->SetTypeForTest(DraveneMIMEEngineCommon::FolderTypeRoot);
    p1.profile->AddStore(VMRAppCommon::TaskSourceStoreRole, source);
    p1.viewCache->Root()->SetFolderId("view-cache-root");
    p1.viewCache->Root()->AddItem("t1", Message("t1"), "src-1");
    const std::string topId = sourceRoot->GetFolderId();
    ASSERT_EQ(task->SetAssetList({{"agent-1", "profile-1", topId, "t1"}}, true), 0);
    {
        AssetIterator iterator(task->GetWorkDatabase(), {}, true, task->GetTaskLog(), -1);
        ASSERT_EQ(iterator.Initialize(), 0);
        ASSERT_TRUE(iterator.IsPositioned());
        EXPECT_EQ(iterator.GetCurrentFolder(), p1.viewCache->Root());
        EXPECT_EQ(iterator.GetCurrentSourceFolder(), sourceRoot);
        EXPECT_EQ(iterator.GetSourceAssetId(), "src-1");
        EXPECT_EQ(p1.profile->LastOpenMode(), VMRAppCommon::TaskOpenAllStores);
        EXPECT_EQ(iterator.Next(), 0);
    }
    EXPECT_EQ(Statuses(task->GetWorkDatabase()), std::vector<std::string> {topId + "/t1=1"});
}

TEST_F(AssetIteratorTest, ASnapshotTimeShowsTheTreeOfThatTime)
{
    auto then = p1.viewCache->NewSnapshotRoot();
    auto oldInbox = FakeViewCacheFolder::Under(then, u"Inbox", "F1");
    oldInbox->AddItem("old", Message("old"), "");
    p1.viewCache->AddSnapshot(1000, then);
    inbox->AddItem("new", Message("new"), "");
    ASSERT_EQ(task->SetFolderList({{"agent-1", "profile-1", "F1", ""}}, true), 0);
    AssetIterator iterator(task->GetWorkDatabase(), {}, false, task->GetTaskLog(), 1500);
    ASSERT_EQ(iterator.Initialize(), 0);
    EXPECT_EQ(iterator.GetCurrentTrackId(), "old");
    EXPECT_EQ(iterator.GetCurrentFolder(), oldInbox);
    EXPECT_EQ(p1.viewCache->RequestedTimes(), (std::vector<int64_t> {1500, 1500}));
}

TEST_F(AssetIteratorTest, ListSettersInsertOnceClearOnRequestAndRefuseAClosedTask)
{
    const std::vector<AssetListEntry> entries {{"a", "p", "f", "1"}, {"a", "p", "f", "2"}};
    ASSERT_EQ(task->SetAssetList(entries, true), 0);
    sqlite3_exec(task->GetWorkDatabase(), "UPDATE AssetList SET STATUS=1 WHERE ASSETTRACKID='1';", nullptr, nullptr,
                 nullptr);
    EXPECT_EQ(task->SetAssetList({{"a", "p", "f", "1"}, {"a", "p", "f", "3"}}, false), 0);
    EXPECT_EQ(Statuses(task->GetWorkDatabase()), (std::vector<std::string> {"f/1=1", "f/2=0", "f/3=0"}));
    EXPECT_EQ(task->SetAssetList({{"a", "p", "f", "4"}}, true), 0);
    EXPECT_EQ(Statuses(task->GetWorkDatabase()), std::vector<std::string> {"f/4=0"});
    EXPECT_EQ(task->Open(), 2);  // open already
    task->Close();
    EXPECT_EQ(task->SetAssetList(entries, true), 2);
    EXPECT_EQ(task->SetFolderList(entries, true), 2);
    EXPECT_EQ(task->ClearLists(), 2);
    EXPECT_FALSE(task->GetWorkDatabase());
}

TEST_F(AssetIteratorTest, PromptsRoundTripThroughTheWorkDatabase)
{
    EXPECT_TRUE(task->GetUserPrompts().empty());
    const AssetTaskLocal::CopyAssetErrorData error("track-7", "Disk full");
    ASSERT_EQ(task->AddUserPrompt("AssetCopyError.1", "first", {"Retry", "Stop"}, error.Data()), 0);
    ASSERT_EQ(task->AddUserPrompt("other", "second", {}, nullptr), 0);
    ASSERT_EQ(task->AddUserPrompt("AssetCopyError.1", "third", {"Retry"}, nullptr), 0);
    task->Close();
    ASSERT_EQ(task->Open(), 0);
    auto prompts = task->GetUserPrompts();
    ASSERT_EQ(prompts.size(), 3u);
    EXPECT_EQ(prompts[0]->GetPromptId(), "AssetCopyError.1");
    EXPECT_EQ(prompts[0]->GetMessage(), "first");
    EXPECT_EQ(prompts[0]->GetOptions(), (std::vector<std::string> {"Retry", "Stop"}));
    AssetTaskLocal::CopyAssetErrorData data(prompts[0]->GetData());
    EXPECT_EQ(data.GetTrackId(), "track-7");
    EXPECT_EQ(data.GetErrorText(), "Disk full");
    EXPECT_TRUE(prompts[1]->GetData()->empty());
    EXPECT_EQ(task->RemoveUserPrompt("nobody"), 0);
    EXPECT_EQ(task->GetUserPrompts().size(), 3u);
    EXPECT_EQ(task->RemoveUserPrompt("AssetCopyError.1"), 0);
    prompts = task->GetUserPrompts();
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0]->GetMessage(), "second");
}

TEST_F(AssetIteratorTest, SearchTermsTakeExactlyTheItemsTheFinderQuerySelects)
{
    // A profile whose view cache is a real one: messages 1 and 5 are from Anna, 2 is about lunch;
    // 4 (from Anna, in another folder) is marked deleted and 6 is an expired version of 1.
    ViewCacheTest::CacheFolder cache;
    cache.Seed(SearchTest::kCorpus);
    auto store = cache.Make();
    ASSERT_EQ(ViewCacheTest::Open(*store, false), 0);
    auto profile = std::make_shared<FakeProfile>("profile-2", u"Real");
    profile->AddStore(VMRAppCommon::TaskViewCacheStoreRole, store);
    agent->AddProfile(profile);
    struct Case {
        bool deleteMode;
        std::vector<std::string> folders;
        AssetIterator::Filter terms;
        std::vector<std::string> statuses;
    };
    const std::vector<Case> cases {
        {false, {"f5"}, {{"from", "anna"}}, {"f5/00000000-0000-0001-0200-000000000000=0", "f5/b5=0"}},
        {true, {"f5"}, {{"from", "anna"}}, {"f5/00000000-0000-0001-0200-000000000000=0", "f5/b5=0"}},
        {true, {"f5", "f7"}, {{"subject", "invoice"}}, {"f5/00000000-0000-0001-0200-000000000000=0", "f5/b5=0"}},
        {false, {"f5", "f7"}, {{"subject", "lunch"}}, {"f5/b2=0"}},
        {false, {"f7"}, {{"from", "carol"}}, {"f7/b3=0"}},
        {true, {"f5", "f7"}, {{"subject", "nothing like it"}}, {}},
    };
    sqlite3* db = task->GetWorkDatabase();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.terms.front().second + (c.deleteMode ? " (delete)" : ""));
        std::vector<AssetListEntry> folders;
        for (const auto& folder : c.folders)
            folders.push_back({"agent-1", "profile-2", folder, ""});
        ASSERT_EQ(task->SetFolderList(folders, true), 0);
        AssetIterator iterator(db, c.terms, c.deleteMode, task->GetTaskLog(), -1);
        ASSERT_EQ(iterator.Initialize(), 0);
        EXPECT_EQ(Statuses(db), c.statuses);
        EXPECT_EQ(iterator.GetItemCount(), static_cast<int64_t>(c.statuses.size()));
        EXPECT_EQ(iterator.IsPositioned(), !c.statuses.empty());
    }
    EXPECT_FALSE(Logged("[Error] Filtering the items of a folder is not available in this version."));
    store->CloseStore(nullptr, nullptr);
}

}  // namespace
