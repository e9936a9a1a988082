// The data finder over two real backups made through the engine from the benchmarks' seeded corpus:
// one of EML files with expired items (as a backup run marks those its source no longer offers),
// items the user deleted and an item left partial; one of mbox files gaining items after a moment
// kept as a snapshot. Each store's view mode (all, deleted, uncached) under the default view, the
// latest snapshot and an older one lists exactly the rows the row query gives for that scope, and
// those an independent statement over the view cache selects.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/sqlite/AppPreferences.h"
#include "platform/HostPath.h"
#include "profiles/engine/IVMRProfile.h"
#include "search/FinderRowQuery.h"
#include "stores/viewcache/DVViewCacheAssetFolder.h"
#include "stores/viewcache/DVViewCacheAssetStore.h"
#include "tests/platform/ScopedConfigHome.h"
#include "tests/support/TempDir.h"
#include "tests/support/engine/EngineProfiles.h"
#include "tests/support/engine/EngineStart.h"
#include "tests/ui/framework/UiTestSupport.h"
#include "ui/finder/DatabaseAssetDataHandler.h"
#include "ui/finder/DatabaseFinderViewModel.h"
#include "ui/finder/StoreFolderInfo.h"
#include "ui/finder/StoreInfo.h"

namespace FinderViewModesTest {

namespace fs = std::filesystem;
using namespace DraveneMIMEEngineCommon;
using VelmoorUiTest::UiTest;

// (store 0 or 1, row id), sorted.
using RowSet = std::vector<std::pair<int, uint64_t>>;

int64_t Count(sqlite3* db, const std::string& sql)
{
    sqlite3_stmt* statement = nullptr;
    int64_t count = -1;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        count = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    return count;
}

std::vector<std::string> Texts(sqlite3* db, const std::string& sql)
{
    sqlite3_stmt* statement = nullptr;
    std::vector<std::string> texts;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK)
        while (sqlite3_step(statement) == SQLITE_ROW)
            texts.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    sqlite3_finalize(statement);
    return texts;
}

class FinderViewModes : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        for (int i = 0; i < 2; ++i) {
            const fs::path out = temp_ / ("corpus" + std::to_string(i));
            const std::string command = "python3 '" + std::string(VELMOOR_CORPUS_SCRIPT) + "' --out '" +
                                        out.string() + "' --messages " + (i == 0 ? "24" : "20") +
                                        " --folders 2 --forms " + (i == 0 ? "files" : "mbox") +
                                        " --min-kb 1 --max-kb 2 --attachments 0 --duplicates 0 --seed " +
                                        std::to_string(3 + i) + " > /dev/null";
            ASSERT_EQ(std::system(command.c_str()), 0);
            mail_[i] = out / (i == 0 ? "files" : "mbox");
        }
        ASSERT_EQ(engine_.Start(), 0);
        for (int i = 0; i < 2; ++i) {
            VelmoorTest::MBOXProfileOptions options;
            options.name = i == 0 ? u"Mail A" : u"Mail B";
            options.profileUID = "3f2504e0-4f89-41d3-9a0c-0305e82c330" + std::to_string(i);
            options.backupStoreUID = "3f2504e0-4f89-41d3-9a0c-0305e82c33b" + std::to_string(i);
            options.sourceType = i == 0 ? 7 : 6;
            auto setup = VelmoorTest::MBOXProfileSetup(mail_[i], temp_ / ("stores" + std::to_string(i)), options);
            ASSERT_TRUE(setup);
            ASSERT_EQ(engine_.ProfileManager()->SetupProfile(setup, nullptr, nullptr, nullptr, true, profiles_[i]), 0);
            ASSERT_EQ(profiles_[i]->SyncWithSource(true), 0);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        between_ = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch()).count();
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        // B's source gains two messages after the moment.
        std::ofstream(mail_[1] / "Folder00.mbox", std::ios::binary | std::ios::app)
            << "From x@example.org Mon Jan  5 09:00:00 2026\nFrom: Late <late@example.org>\nSubject: late one\n"
               "Message-ID: <late1@example.org>\nDate: Mon, 5 Jan 2026 09:00:00 +0000\n\nLate.\n\n"
               "From x@example.org Mon Jan  5 09:00:00 2026\nFrom: Late <late@example.org>\nSubject: late two\n"
               "Message-ID: <late2@example.org>\nDate: Tue, 6 Jan 2026 09:00:00 +0000\n\nLate.\n\n";
        for (int i = 0; i < 2; ++i) {
            ASSERT_EQ(profiles_[i]->SyncWithSource(true), 0);
            ASSERT_EQ(profiles_[i]->OpenStores(nullptr, nullptr, VMRAppCommon::ProfileOpenViewCache, false), 0);
            opened_[i] = true;
            stores_[i] = std::dynamic_pointer_cast<DVViewCacheAssetStore>(profiles_[i]->GetStores(2).front());
            ASSERT_TRUE(stores_[i]);
        }
        ASSERT_EQ(DraveneCommon::GetAppPreferences()->OpenFile(
                      DVPlatform::FromHostPath((temp_ / "prefs.db").string())), 0);
        finder_ = MakeViewModel<DatabaseFinderViewModel>(false);
        std::atomic<bool> done {false};
        std::thread worker([&] {
            for (auto& profile : profiles_)
                finder_->AddProfileStores(profile, false);
            done = true;
        });
        ASSERT_TRUE(Until([&] { return done.load(); }));
        worker.join();
    }
    void TearDown() override
    {
        finder_.reset();
        Drain();
        DraveneCommon::GetAppPreferences()->Close();
        for (int i = 0; i < 2; ++i) {
            if (opened_[i])
                profiles_[i]->CloseStores();
            stores_[i].reset();
            profiles_[i].reset();
        }
        Drain();
        engine_.Stop();
        UiTest::TearDown();
    }

    // The user's marks on A's second folder: two items deleted, a third left partial; on B one
    // item of its first folder partial. Three items of A's first folder expire now, as a backup run
    // marks those its source no longer offers.
    void Mark()
    {
        auto folderOf = [&](int store, const std::string& name) {
            std::shared_ptr<DVViewCacheAssetFolderMutable> found;
            finder_->IterateFoldersRecursive([&](StoreFolderInfo* entry) {
                auto folder = std::dynamic_pointer_cast<DVViewCacheAssetFolderMutable>(entry->GetFolder());
                if (folder && Utf8Text(entry->GetName()) == name && folder->GetStore() == stores_[store])
                    found = folder;
            });
            return found;
        };
        auto tracks = [&](int store, const std::shared_ptr<DVViewCacheAssetFolderMutable>& folder) {
            return Texts(stores_[store]->GetCacheDatabase(),
                         "SELECT BACKUPASSETTRACKID FROM MessageDetailsV1 WHERE FOLDERID=" +
                             std::to_string(folder->GetRowId()) + " ORDER BY ROWID LIMIT 3;");
        };
        auto a = folderOf(0, "Folder01");
        auto b = folderOf(1, "Folder00");
        auto gone = folderOf(0, "Folder00");
        ASSERT_TRUE(a && b && gone);
        // The local sources keep no per-item source ids in the view cache, so the engine's expiry
        // by source id has nothing to go by here: the rows get the expiry date as it writes it.
        const std::string expire = "UPDATE MessageDetailsV1 SET DATEEXPIRED = " + std::to_string(std::time(nullptr)) +
                                   " WHERE ROWID IN (SELECT ROWID FROM MessageDetailsV1 WHERE FOLDERID = " +
                                   std::to_string(gone->GetRowId()) + " ORDER BY ROWID DESC LIMIT 3);";
        ASSERT_EQ(sqlite3_exec(stores_[0]->GetCacheDatabase(), expire.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        const auto inA = tracks(0, a);
        const auto inB = tracks(1, b);
        ASSERT_EQ(inA.size(), 3u);
        ASSERT_FALSE(inB.empty());
        ASSERT_EQ(a->UpdateAssetFlags({inA[0], inA[1]}, nullptr, 0x2, true, false), 0);
        ASSERT_EQ(a->UpdateAssetFlags({inA[2]}, nullptr, 0x4, true, false), 0);
        ASSERT_EQ(b->UpdateAssetFlags({inB[0]}, nullptr, 0x4, true, false), 0);
    }

    void SelectEveryFolder()
    {
        finder_->IterateFoldersRecursive([](StoreFolderInfo* entry) {
            entry->SetSelected(Utf8Text(entry->GetName()).rfind("Folder", 0) == 0);
        });
    }
    void SetViewModes(int a, int b)
    {
        finder_->ForEachStore([&](StoreInfo* row) { row->setViewMode(row->GetStore() == stores_[0] ? a : b); });
    }
    int StoreIndex(const FinderStoreWeakPtr& store) const
    {
        auto locked = store.lock();
        return locked == stores_[0] ? 0 : locked == stores_[1] ? 1 : -1;
    }

    // What the finder lists after a refresh over every folder shown.
    RowSet Listed()
    {
        SelectEveryFolder();
        finder_->refreshAssetList();
        EXPECT_TRUE(Until([&] { return !finder_->IsSearching(); }));
        RowSet rows;
        auto result = finder_->GetCurrentResults();
        for (uint64_t k = 0; result && k < result->Size(); ++k) {
            const SortedArrayKey key = result->sorted->ElementPosition(k);
            rows.emplace_back(StoreIndex(result->runs[key.first].store), result->RowAt(key)->rowId);
        }
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    // The row query alone over the scope the finder shows now.
    RowSet Queried()
    {
        const ContentSelection selection = finder_->TakeSelection();
        StoreFolderMap scope;
        StoreModeMap modes;
        for (const StoreChoice& choice : selection.stores) {
            auto store = std::dynamic_pointer_cast<DVViewCacheAssetStore>(choice.store);
            if (!store || choice.folders.empty())
                continue;
            for (const ChosenFolder& chosen : choice.folders)
                scope[store].insert(static_cast<uint64_t>(
                    std::dynamic_pointer_cast<DVViewCacheAssetFolder>(chosen.folder)->GetRowId()));
            modes[store] = choice.viewMode == 1 ? 2 : choice.viewMode == 2 ? 1 : 0;
        }
        std::vector<DatabaseFinderRow> found;
        FinderRunEnds ends;
        auto collector = std::make_shared<DatabaseAssetDataHandler>(&found, &ends);
        collector->SetKind(4);
        SearchStopToken stop;
        EXPECT_TRUE(QueryViewCacheRows(stop, scope, modes, {}, collector, 4, true, {{DatabaseColumns::Date, false}},
                                       selection.snapshotTime, {0, 0}));
        RowSet rows;
        uint64_t start = 0;
        for (const auto& [end, run] : ends) {
            for (uint64_t i = start; i < end; ++i)
                rows.emplace_back(StoreIndex(run.store), found[i].rowId);
            start = end;
        }
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    // An independent statement over each store's view cache: the mail of the corpus folders in
    // the view mode (0 all, 1 deleted, 2 uncached) at the snapshot time (-1 default view, 0
    // latest, else that moment).
    RowSet Selected(int modeA, int modeB, int64_t snapshot)
    {
        RowSet rows;
        for (int i = 0; i < 2; ++i) {
            const int mode = i == 0 ? modeA : modeB;
            std::string sql = "SELECT d.ROWID FROM MessageDetailsV1 d JOIN FoldersV1 f ON f.ROWID = d.FOLDERID "
                              "WHERE f.NAME LIKE 'Folder%'";
            sql += mode == 1 ? " AND (d.FLAGS & 2) != 0" : " AND (d.FLAGS & 2) = 0";
            if (mode == 2)
                sql += " AND (d.FLAGS & 4) != 0";
            if (snapshot < 0)
                sql += " AND d.FLAGS < 16777216";
            else if (snapshot == 0)
                sql += " AND d.DATEEXPIRED IS NULL";
            else
                sql += " AND d.DATECREATED <= " + std::to_string(snapshot) + " AND (d.DATEEXPIRED IS NULL OR "
                       "d.DATEEXPIRED > " + std::to_string(snapshot) + ")";
            for (const std::string& id : Texts(stores_[i]->GetCacheDatabase(), sql + ";"))
                rows.emplace_back(i, std::stoull(id));
        }
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    static size_t InStore(const RowSet& rows, int store)
    {
        return static_cast<size_t>(
            std::count_if(rows.begin(), rows.end(), [store](const auto& row) { return row.first == store; }));
    }

    VelmoorTest::ScopedConfigHome home_;
    VelmoorTest::TempDir temp_;
    fs::path mail_[2];
    VelmoorTest::EngineStart engine_ {temp_ / "data"};
    VMRAppCommon::ProfilePtr profiles_[2];
    std::shared_ptr<DVViewCacheAssetStore> stores_[2];
    bool opened_[2] = {false, false};
    int64_t between_ = 0;
    std::shared_ptr<DatabaseFinderViewModel> finder_;
};

}  // namespace FinderViewModesTest

using FinderViewModesTest::Count;
using FinderViewModesTest::FinderViewModes;
using FinderViewModesTest::RowSet;

TEST_F(FinderViewModes, EachViewModeAndSnapshotListsExactlyTheRowQuerysRows)
{
    ASSERT_NO_FATAL_FAILURE(Mark());
    // Three rows expired, still of the first generation.
    EXPECT_EQ(Count(stores_[0]->GetCacheDatabase(), "SELECT COUNT(*) FROM MessageDetailsV1 WHERE DATEEXPIRED IS NOT "
                                                    "NULL AND (FLAGS >> 24) = 0;"),
              3);
    struct Case {
        int snapshotMode;  // as the snapshot control gives it: 0 default view, 2 latest, 1 that moment
        int modeA, modeB;
        size_t inA, inB;
    };
    const Case cases[] = {
        // The default view keeps the expired rows; the deleted pair is only in the deleted view.
        {0, 0, 0, 22, 22},
        {0, 1, 2, 2, 1},
        {0, 2, 1, 1, 0},
        // The latest snapshot drops the expired rows.
        {2, 0, 0, 19, 22},
        {2, 2, 0, 1, 22},
        {2, 1, 1, 2, 0},
        // Before the second runs: A's expired items are there, B's late ones not yet.
        {1, 0, 0, 22, 20},
        {1, 1, 2, 2, 1},
    };
    int shownSnapshot = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE("snapshot " + std::to_string(c.snapshotMode) + " modes " + std::to_string(c.modeA) + "/" +
                     std::to_string(c.modeB));
        if (c.snapshotMode != shownSnapshot) {
            finder_->handleSnapshotChanged(c.snapshotMode, QDateTime::fromSecsSinceEpoch(between_));
            ASSERT_TRUE(Until([&] { return finder_->GetBusyText().isEmpty() && !finder_->IsSearching(); }));
            shownSnapshot = c.snapshotMode;
        }
        SetViewModes(c.modeA, c.modeB);
        const int64_t snapshot = c.snapshotMode == 1 ? between_ : c.snapshotMode == 2 ? 0 : -1;
        const RowSet listed = Listed();
        EXPECT_EQ(listed, Queried());
        EXPECT_EQ(listed, Selected(c.modeA, c.modeB, snapshot));
        EXPECT_EQ(InStore(listed, 0), c.inA);
        EXPECT_EQ(InStore(listed, 1), c.inB);
    }
}
