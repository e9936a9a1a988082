// The rows over a real backup: an MBOX profile made through the engine, backed up twice with a
// message added in between, so that its view cache has two snapshots.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "assets/AssetStoreBase.h"
#include "platform/HostPath.h"
#include "profiles/engine/IVMRProfile.h"
#include "stores/viewcache/DVViewCacheAssetFolder.h"
#include "stores/viewcache/DVViewCacheAssetStore.h"
#include "tests/platform/ScopedConfigHome.h"
#include "tests/support/TempDir.h"
#include "tests/support/engine/EngineProfiles.h"
#include "tests/support/engine/EngineStart.h"
#include "tests/ui/framework/UiTestSupport.h"
#include "ui/finder/StoreContentViewModel.h"
#include "ui/finder/StoreFolderInfo.h"
#include "ui/finder/StoreInfo.h"
#include "ui/framework/ItemObjectList.h"

namespace {

namespace fs = std::filesystem;
using VelmoorUiTest::UiTest;

void WriteMbox(const fs::path& file, const std::vector<std::string>& subjects)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    for (const std::string& subject : subjects) {
        out << "From ann@example.org Mon Jan  5 09:00:00 2026\n"
            << "From: ann@example.org\nTo: bob@example.org\nSubject: " << subject << "\nMessage-ID: <" << subject
            << "@example.org>\nDate: Mon, 5 Jan 2026 09:00:00 +0000\n\nBody of " << subject << ".\n\n";
    }
}

std::string ShownLevel(StoreFolderInfo* entry)
{
    std::string text;
    for (qint64 index = 0; index < entry->GetSubFolderList()->GetCount(); ++index) {
        auto* child = static_cast<StoreFolderInfo*>(entry->GetSubFolderList()->getObjectAtIndex(index));
        text += (text.empty() ? "" : " ") + Utf8Text(child->GetName()) + "(" + Utf8Text(child->GetAssetCountText()) + ")";
    }
    return text;
}

class ViewCacheRows : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        mail_ = temp_ / "mail";
        fs::create_directories(mail_);
        WriteMbox(mail_ / "Inbox.mbox", {"one", "two", "three"});
        WriteMbox(mail_ / "Work.mbox", {"plan", "review"});
        ASSERT_EQ(engine_.Start(), 0);
        auto setup = VelmoorTest::MBOXProfileSetup(mail_, temp_ / "stores");
        ASSERT_TRUE(setup);
        ASSERT_EQ(engine_.ProfileManager()->SetupProfile(setup, nullptr, nullptr, nullptr, true, profile_), 0);
        ASSERT_TRUE(profile_);
        ASSERT_EQ(profile_->SyncWithSource(true), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        between_ = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch()).count();
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        WriteMbox(mail_ / "Inbox.mbox", {"one", "two", "three", "four"});
        ASSERT_EQ(profile_->SyncWithSource(true), 0);
        // The chooser's callers open the view cache as the finder and the workflows do.
        ASSERT_EQ(profile_->OpenStores(nullptr, nullptr, VMRAppCommon::ProfileOpenViewCache, false), 0);
        opened_ = true;
        ASSERT_FALSE(profile_->GetStores(2).empty());
    }
    void TearDown() override
    {
        if (opened_)
            profile_->CloseStores();
        profile_.reset();
        Drain();
        engine_.Stop();
        UiTest::TearDown();
    }

    // Rows are built on a worker, which waits for the GUI thread (this one) to insert them.
    void OnWaitingWorker(const std::function<void()>& step)
    {
        std::atomic<bool> done{false};
        std::thread worker([&] {
            step();
            done = true;
        });
        const bool finished = Until([&] { return done.load(); });
        worker.join();
        ASSERT_TRUE(finished);
    }

    VelmoorTest::ScopedConfigHome home_;
    VelmoorTest::TempDir temp_;
    fs::path mail_;
    VelmoorTest::EngineStart engine_{temp_ / "data"};
    VMRAppCommon::ProfilePtr profile_;
    int64_t between_ = 0;
    bool opened_ = false;
};

TEST_F(ViewCacheRows, CountsPerViewModeAndSnapshots)
{
    auto chooser = MakeViewModel<StoreContentViewModel>("Choose", true);
    OnWaitingWorker([&] { chooser->AddProfileStores(profile_, false); });
    StoreInfo* row = nullptr;
    chooser->ForEachStore([&row](StoreInfo* each) { row = each; });
    ASSERT_NE(row, nullptr);
    ASSERT_NE(row->GetRootFolder(), nullptr);
    EXPECT_EQ(row->GetProfileType(), 0);
    EXPECT_TRUE(row->IsFollowingChanges());
    EXPECT_EQ(ShownLevel(row->GetRootFolder()), "Inbox(4) Work(2)");
    // Nothing was deleted or left partial: those views show no branch.
    row->setViewMode(1);
    EXPECT_EQ(ShownLevel(row->GetRootFolder()), "");
    row->setViewMode(2);
    EXPECT_EQ(ShownLevel(row->GetRootFolder()), "");
    row->setViewMode(0);
    EXPECT_EQ(ShownLevel(row->GetRootFolder()), "Inbox(4) Work(2)");

    StoreInfo latest(nullptr, "Latest", row->GetStore(), profile_, 0);
    StoreInfo older(nullptr, "Older", row->GetStore(), profile_, between_);
    ASSERT_NE(older.GetRootFolder(), nullptr);
    EXPECT_EQ(ShownLevel(latest.GetRootFolder()), "Inbox(4) Work(2)");
    EXPECT_EQ(ShownLevel(older.GetRootFolder()), "Inbox(3) Work(2)");
    // A snapshot is fixed at its moment: it never follows the store.
    latest.FollowChanges();
    older.FollowChanges();
    EXPECT_FALSE(latest.IsFollowingChanges());
    EXPECT_FALSE(older.IsFollowingChanges());

    // The choice follows a switch to the older snapshot.
    chooser->IterateFoldersRecursive([](StoreFolderInfo* entry) {
        if (entry->GetName() == QStringLiteral("Work"))
            entry->setSelected(true);
    });
    chooser->handleSnapshotChanged(1, QDateTime::fromSecsSinceEpoch(between_));
    ASSERT_TRUE(Until([&] { return chooser->GetBusyText().isEmpty(); }));
    const ContentSelection selection = chooser->TakeSelection();
    ASSERT_EQ(selection.stores.size(), 1u);
    EXPECT_EQ(selection.snapshotTime, between_);
    ASSERT_EQ(selection.stores[0].folders.size(), 1u);
    EXPECT_EQ(selection.stores[0].folders[0].name, "Work");
}

// One stored item of the folder, by its id in the backup.
std::string AnyTrackId(sqlite3* db, int64_t folderRowId, const std::string& except = {})
{
    sqlite3_stmt* select = nullptr;
    std::string id;
    const std::string sql = "SELECT BACKUPASSETTRACKID FROM MessageDetailsV1 WHERE FOLDERID=" +
                            std::to_string(folderRowId) + " AND BACKUPASSETTRACKID <> '" + except + "' LIMIT 1;";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &select, nullptr) == SQLITE_OK && sqlite3_step(select) == SQLITE_ROW)
        id = reinterpret_cast<const char*>(sqlite3_column_text(select, 0));
    sqlite3_finalize(select);
    return id;
}

// An item the user deletes in the finder: its folder's line refreshes once, and the deleted view
// shows the branch with its count; a partial item shows in the uncached view.
TEST_F(ViewCacheRows, DeletedItemsShowLive)
{
    auto chooser = MakeViewModel<StoreContentViewModel>("Choose", false);
    OnWaitingWorker([&] { chooser->AddProfileStores(profile_, false); });
    StoreInfo* row = nullptr;
    chooser->ForEachStore([&row](StoreInfo* each) { row = each; });
    ASSERT_TRUE(row && row->GetRootFolder());
    StoreFolderInfo* inbox = nullptr;
    row->GetRootFolder()->VisitEntries([&inbox](StoreFolderInfo* entry) {
        if (entry->GetName() == QStringLiteral("Inbox"))
            inbox = entry;
    });
    ASSERT_NE(inbox, nullptr);
    auto folder = std::dynamic_pointer_cast<DraveneMIMEEngineCommon::DVViewCacheAssetFolderMutable>(inbox->GetFolder());
    auto store = std::dynamic_pointer_cast<DraveneMIMEEngineCommon::DVViewCacheAssetStore>(row->GetStore());
    ASSERT_TRUE(folder && store);
    const std::string trackId = AnyTrackId(store->GetCacheDatabase(), folder->GetRowId());
    ASSERT_FALSE(trackId.empty());
    QSignalSpy refreshed(inbox, &StoreFolderInfo::attribChanged);
    ASSERT_EQ(folder->UpdateAssetFlags({trackId}, nullptr, 0x2, true, false), 0);
    ASSERT_TRUE(Until([&] { return refreshed.count() > 0; }));
    QTest::qWait(300);
    EXPECT_EQ(refreshed.count(), 1);
    EXPECT_EQ(inbox->GetAssetCountText().toStdString(), "3");
    row->setViewMode(1);
    EXPECT_EQ(ShownLevel(row->GetRootFolder()), "Inbox(1)");
    EXPECT_EQ(row->GetRebuildCount(), 1);

    // An item whose body the backup lacks (partial) shows in the uncached view. The view-mode
    // change made new entries: the line to watch is the new one.
    StoreFolderInfo* shown = static_cast<StoreFolderInfo*>(row->GetRootFolder()->GetSubFolderList()->getObjectAtIndex(0));
    ASSERT_NE(shown, nullptr);
    QSignalSpy shownRefreshed(shown, &StoreFolderInfo::attribChanged);
    const std::string other = AnyTrackId(store->GetCacheDatabase(), folder->GetRowId(), trackId);
    ASSERT_FALSE(other.empty());
    ASSERT_EQ(folder->UpdateAssetFlags({other}, nullptr, 0x4, true, false), 0);
    ASSERT_TRUE(Until([&] { return shownRefreshed.count() > 0; }));
    row->setViewMode(2);
    EXPECT_EQ(ShownLevel(row->GetRootFolder()), "Inbox(1)");
}

int CountRuns(const fs::path& log)
{
    std::ifstream in(log, std::ios::binary);
    int runs = 0;
    for (std::string line; std::getline(in, line);)
        runs += line.find("Backup started from following source") != std::string::npos ? 1 : 0;
    return runs;
}

// The finder's per-store menu brings a backup profile up to date with one queued run.
TEST_F(ViewCacheRows, SyncingABackupProfileQueuesOneRun)
{
    StoreInfo row(nullptr, "Mail", profile_->GetStores(2).front(), profile_, -1);
    const fs::path log = fs::path(DVPlatform::ToHostPath(profile_->GetDataDirectory())) / "orvane.profile.log";
    const int before = CountRuns(log);
    ASSERT_EQ(before, 2);
    row.syncProfile();
    ASSERT_TRUE(Until([&] { return CountRuns(log) > before; }));
    // The run ends; nothing else was queued.
    ASSERT_TRUE(Until([&] { return profile_->GetStatus() != VMRAppCommon::ProfileSyncRunning; }));
    QTest::qWait(500);
    EXPECT_EQ(CountRuns(log), before + 1);
}

}  // namespace
