// The finder's selection actions over real view caches: two MBOX profiles made through the
// engine in one finder, the first backed up twice with a message deleted in between. The flag
// changes read back from the view cache, the workflow inputs the actions build (recording
// doubles stand in for the workflows), and the tests that enable the menu entries.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "assets/AssetFolder.h"
#include "assets/AssetStoreBase.h"
#include "profiles/engine/IVMRProfile.h"
#include "profiles/engine/StoreInfo.h"
#include "stores/viewcache/DVViewCacheAssetFolder.h"
#include "stores/viewcache/DVViewCacheAssetStore.h"
#include "tests/platform/ScopedConfigHome.h"
#include "tests/profiles/engine/MemoryProfile.h"
#include "tests/support/TempDir.h"
#include "tests/support/engine/EngineProfiles.h"
#include "tests/support/engine/EngineStart.h"
#include "tests/ui/framework/UiTestSupport.h"
#include "core/text/StringConversions.h"
#include "ui/finder/DatabaseFinderViewModel.h"
#include "ui/finder/FinderSelection.h"
#include "ui/finder/PreviewAsset.h"
#include "ui/finder/StoreFolderInfo.h"
#include "ui/finder/StoreInfo.h"
#include "ui/finder/StoresOpenedForRead.h"
#include "ui/framework/ItemObjectList.h"

namespace FinderSelectionActionsTest {

namespace fs = std::filesystem;
using DraveneMIMEEngineCommon::DVViewCacheAssetFolder;
using DraveneMIMEEngineCommon::DVViewCacheAssetStore;
using VelmoorUiTest::UiTest;

// Replaces the whole file, so writing a shorter list is how a message gets deleted from the
// source. The subject also forms the message id, so a subject written again with the same day is
// the same message to the next sync.
void WriteMailbox(const fs::path& file, const std::vector<std::pair<std::string, int>>& mails)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    for (const auto& [subject, day] : mails) {
        out << "From x@example.org Mon Jan  5 09:00:00 2026\nFrom: ann <ann@example.org>\nTo: bob@example.org\n"
            << "Subject: " << subject << "\nMessage-ID: <" << subject << "@example.org>\nDate: " << day
            << " Jan 2026 09:00:00 +0000\n\nBody of " << subject << ".\n\n";
    }
}

// FLAGS of every stored version of each subject, read from the view cache.
std::map<std::string, std::vector<int>> FlagsBySubject(const std::shared_ptr<DVViewCacheAssetStore>& store)
{
    std::map<std::string, std::vector<int>> flags;
    // The finder's workers use the same store, so the statement runs under the store's view cache
    // lock. The mutex is recursive, so a caller on this thread may already hold it.
    std::lock_guard<std::recursive_timed_mutex> hold(store->GetViewCacheLock());
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(store->GetCacheDatabase(), "SELECT SUBJECT, FLAGS FROM MessageDetailsV1 ORDER BY ROWID", -1,
                           &statement, nullptr) != SQLITE_OK)
        return flags;
    // Rows arrive in ascending row id, so back() of a subject's list is its newest stored version.
    // A null subject is filed under the empty string, and only the low eight bits of the flags are
    // kept.
    while (sqlite3_step(statement) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        flags[text ? text : ""].push_back(sqlite3_column_int(statement, 1) & 0xff);
    }
    sqlite3_finalize(statement);
    return flags;
}

// The id in the newest stored version of the subject: rows come in descending row id and only the
// first is read. An empty string means that the statement failed or no row matched.
std::string SourceTrackId(const std::shared_ptr<DVViewCacheAssetStore>& store, const std::string& subject)
{
    std::lock_guard<std::recursive_timed_mutex> hold(store->GetViewCacheLock());
    sqlite3_stmt* statement = nullptr;
    std::string id;
    if (sqlite3_prepare_v2(store->GetCacheDatabase(),
                           "SELECT SOURCEASSETTRACKID FROM MessageDetailsV1 WHERE SUBJECT = ?1 ORDER BY ROWID DESC",
                           -1, &statement, nullptr) != SQLITE_OK)
        return id;
    // SQLITE_TRANSIENT makes SQLite take its own copy of the text, so the binding does not depend
    // on the lifetime of the string.
    sqlite3_bind_text(statement, 1, subject.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(statement) == SQLITE_ROW)
        id = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    sqlite3_finalize(statement);
    return id;
}

// The first profile holds two folders and the second one, so a selection can span folders as well
// as profiles. Each test gets its own copy, and may change flags without affecting the next.
class FinderSelectionActions : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        ASSERT_EQ(engine_.Start(), 0);
        const fs::path first = temp_ / "mail-a";
        const fs::path second = temp_ / "mail-b";
        fs::create_directories(first);
        fs::create_directories(second);
        WriteMailbox(first / "Inbox.mbox", {{"alpha", 1}, {"bravo", 2}, {"charlie", 3}, {"delta", 4}});
        WriteMailbox(first / "Work.mbox", {{"plan", 5}, {"review", 6}});
        WriteMailbox(second / "Notes.mbox", {{"other-one", 7}, {"other-two", 8}});

        profileA_ = MakeProfile(first, "a", u"Mail A", "3f2504e0-4f89-41d3-9a0c-0305e82c3301",
                                "3f2504e0-4f89-41d3-9a0c-0305e82c33aa");
        ASSERT_TRUE(profileA_);
        // A second backup without "delta": the first one is a past snapshot.
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        // Whole seconds, with more than a second of sleep on either side, put this moment strictly
        // between the backups. If the first ends at 100.9, this reads 102 and the second starts
        // after 103.
        firstBackup_ = static_cast<int64_t>(std::time(nullptr));
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        // Only "delta" is dropped; Work.mbox is left as it was. The message is then gone from the
        // live view but present in the tree as of the first backup.
        WriteMailbox(first / "Inbox.mbox", {{"alpha", 1}, {"bravo", 2}, {"charlie", 3}});
        ASSERT_EQ(profileA_->SyncWithSource(true), 0);
        profileB_ = MakeProfile(second, "b", u"Mail B", "3f2504e0-4f89-41d3-9a0c-0305e82c3302",
                                "3f2504e0-4f89-41d3-9a0c-0305e82c33bb");
        ASSERT_TRUE(profileB_);
        // Opened after the last sync, so the view caches already hold both backups of the first
        // profile.
        for (auto& profile : {profileA_, profileB_})
            ASSERT_EQ(profile->OpenStores(nullptr, nullptr, VMRAppCommon::ProfileOpenViewCache, false), 0);
        opened_ = true;

        finder_ = MakeViewModel<DatabaseFinderViewModel>(false);
        std::atomic<bool> done {false};
        // Both profiles are added one after the other on the same worker, while this thread waits
        // in Until for the atomic flag.
        std::thread worker([&] {
            finder_->AddProfileStores(profileA_, false);
            finder_->AddProfileStores(profileB_, false);
            done = true;
        });
        ASSERT_TRUE(Until([&] { return done.load(); }));
        worker.join();
        FinderSelectionStarters starters;
        // This callback locks because purges are counted while the actions may still be running on
        // other threads. The other three recorders need no lock: the tests read them straight
        // after the call that fills them.
        starters.schedulePurge = [this](const std::shared_ptr<VMRAppCommon::IVMRProfile>& profile) {
            std::lock_guard<std::mutex> hold(lock_);
            purges_.push_back(profile->GetProfileUID());
        };
        starters.retrieve = [this](ProfileStoreFolders folders, int64_t time) {
            retrieved_.push_back({std::move(folders), time});
        };
        starters.sourceCleanup = [this](ProfileStoreFolders folders) { cleaned_.push_back(std::move(folders)); };
        starters.resolve = [this](AssetResolveItems items) { resolved_.push_back(std::move(items)); };
        finder_->SetSelectionStarters(starters);
        // Null if a profile has no view cache, which is why the tests assert these pointers before
        // they use them.
        storeA_ = ViewCacheOf(profileA_);
        storeB_ = ViewCacheOf(profileB_);
    }
    void TearDown() override
    {
        // The finder goes first because it refers to the stores and to callbacks that capture this
        // fixture.
        finder_.reset();
        // The recorded maps hold shared pointers to stores and folders, so they are emptied before
        // the stores are closed.
        retrieved_.clear();
        cleaned_.clear();
        Drain();
        // Set only once both profiles were opened, so after a SetUp that failed earlier neither
        // pointer is touched here.
        if (opened_) {
            profileA_->CloseStores();
            profileB_->CloseStores();
        }
        profileA_.reset();
        profileB_.reset();
        Drain();
        engine_.Stop();
        UiTest::TearDown();
    }

    // Creates the profile and runs its first backup. A failure in any step gives null, which SetUp
    // turns into a failed assertion. The two callers pass different identifiers, since both
    // profiles live in one engine.
    VMRAppCommon::ProfilePtr MakeProfile(const fs::path& mail, const std::string& stores, std::u16string name,
                                         std::string uid, std::string storeUid)
    {
        VelmoorTest::MBOXProfileOptions options;
        options.name = std::move(name);
        options.profileUID = std::move(uid);
        options.backupStoreUID = std::move(storeUid);
        auto setup = VelmoorTest::MBOXProfileSetup(mail, temp_ / stores, options);
        VMRAppCommon::ProfilePtr profile;
        if (!setup || engine_.ProfileManager()->SetupProfile(setup, nullptr, nullptr, nullptr, true, profile) != 0)
            return nullptr;
        if (profile->SyncWithSource(true) != 0)
            return nullptr;
        return profile;
    }
    static std::shared_ptr<DVViewCacheAssetStore> ViewCacheOf(const VMRAppCommon::ProfilePtr& profile)
    {
        // Returns the first store of the view cache role that is of the expected class, skipping
        // null entries and other classes because the cast yields null for them.
        for (auto& store : profile->GetStores(VMRAppCommon::StoreRoleViewCache))
            if (auto cache = std::dynamic_pointer_cast<DVViewCacheAssetStore>(store))
                return cache;
        return nullptr;
    }
    // The pointers are borrowed from the finder and must not be deleted or kept beyond it.
    std::vector<StoreInfo*> Rows()
    {
        std::vector<StoreInfo*> rows;
        finder_->ForEachStore([&](StoreInfo* row) { rows.push_back(row); });
        return rows;
    }
    void SelectFolders(const std::set<std::string>& names)
    {
        // Writes the state of every entry, so a call replaces the earlier selection instead of
        // adding to it. Matching is by name alone, across all stores. The choice applies to the
        // current tree, so the tests call it again after a change of view mode or snapshot.
        finder_->IterateFoldersRecursive([&](StoreFolderInfo* entry) {
            entry->SetSelected(names.count(Utf8Text(entry->GetName())) > 0);
        });
    }
    void Refresh()
    {
        finder_->refreshAssetList();
        // The search runs asynchronously; the list may be read only after the searching state has
        // dropped.
        ASSERT_TRUE(Until([&] { return !finder_->IsSearching(); }));
    }
    std::vector<std::string> Shown()
    {
        std::vector<std::string> subjects;
        auto* list = finder_->GetAssetList();
        for (qint64 i = 0; i < list->GetCount(); ++i) {
            auto* row = qobject_cast<PreviewAsset*>(list->getObjectAtIndex(i));
            // The placeholder keeps the positions aligned: entry i here has to be row i of the
            // list, because SelectSubjects turns these positions into the saved selection.
            subjects.push_back(row ? Utf8Text(row->GetDesc()) : "(none)");
        }
        return subjects;
    }
    // Selects the listed rows of these subjects, in the order given.
    void SelectSubjects(const std::vector<std::string>& subjects)
    {
        const std::vector<std::string> shown = Shown();
        QList<int> selection;
        for (const auto& subject : subjects) {
            auto found = std::find(shown.begin(), shown.end(), subject);
            // Leaves only this helper and not the calling test; the printed subject tells which
            // row was not listed.
            ASSERT_NE(found, shown.end()) << subject;
            selection.push_back(static_cast<int>(found - shown.begin()));
        }
        // Replaces the saved selection, so an empty argument clears it.
        finder_->setSavedSelection(selection);
    }
    static int64_t RowIdOf(const std::shared_ptr<DVViewCacheAssetStore>& store, const std::string& subject)
    {
        std::lock_guard<std::recursive_timed_mutex> hold(store->GetViewCacheLock());
        sqlite3_stmt* statement = nullptr;
        int64_t id = 0;
        sqlite3_prepare_v2(store->GetCacheDatabase(),
                           "SELECT ROWID FROM MessageDetailsV1 WHERE SUBJECT = ?1 ORDER BY ROWID DESC", -1, &statement,
                           nullptr);
        sqlite3_bind_text(statement, 1, subject.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(statement) == SQLITE_ROW)
            id = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
        return id;
    }
    size_t PurgeCount()
    {
        // Polled from Until while a worker may be adding to the vector, hence the lock.
        std::lock_guard<std::mutex> hold(lock_);
        return purges_.size();
    }

    VelmoorTest::ScopedConfigHome home_;
    VelmoorTest::TempDir temp_;
    // Depends on temp_ being constructed already, so it must stay declared after it.
    VelmoorTest::EngineStart engine_ {temp_ / "data"};
    VMRAppCommon::ProfilePtr profileA_;
    VMRAppCommon::ProfilePtr profileB_;
    std::shared_ptr<DVViewCacheAssetStore> storeA_;
    std::shared_ptr<DVViewCacheAssetStore> storeB_;
    // Seconds since the epoch, later than the first backup of Mail A and earlier than its second.
    int64_t firstBackup_ = 0;
    bool opened_ = false;
    std::shared_ptr<DatabaseFinderViewModel> finder_;
    std::mutex lock_;
    std::vector<std::string> purges_;
    std::vector<std::pair<ProfileStoreFolders, int64_t>> retrieved_;
    std::vector<ProfileStoreFolders> cleaned_;
    std::vector<AssetResolveItems> resolved_;
};

}  // namespace FinderSelectionActionsTest

using FinderSelectionActionsTest::FinderSelectionActions;
using FinderSelectionActionsTest::FlagsBySubject;
using FinderSelectionActionsTest::SourceTrackId;

TEST_F(FinderSelectionActions, TheMenuTestsFollowTheViewModesAndTheItemFlags)
{
    ASSERT_TRUE(storeA_ && storeB_);
    // "bravo" uncached.
    SelectFolders({"Inbox", "Work", "Notes"});
    Refresh();
    SelectSubjects({"bravo"});
    {
        // The flags are set on the folder that holds the row.
        std::shared_ptr<DraveneMIMEEngineCommon::DVViewCacheAssetFolderMutable> holder;
        // One row is selected, so the loop runs once and holder ends up as the folder that
        // contains "bravo".
        for (const FinderLocatedRow& row : LocateSelectedRows(finder_->GetCurrentResults().get(),
                                                              finder_->GetSavedSelection()))
            holder = storeA_->GetFolderByRowID(static_cast<int64_t>(row.folderRowId));
        ASSERT_TRUE(holder);
        std::string trackId;
        {
            // The lock and the statement live in their own block, so both are gone before the
            // flags are changed below.
            std::lock_guard<std::recursive_timed_mutex> hold(storeA_->GetViewCacheLock());
            sqlite3_stmt* statement = nullptr;
            sqlite3_prepare_v2(storeA_->GetCacheDatabase(),
                               "SELECT BACKUPASSETTRACKID FROM MessageDetailsV1 WHERE SUBJECT = 'bravo'", -1,
                               &statement, nullptr);
            if (sqlite3_step(statement) == SQLITE_ROW)
                trackId = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
            sqlite3_finalize(statement);
        }
        ASSERT_FALSE(trackId.empty());
        // Holds the profile's stores open until the end of this block, which covers the flag
        // update.
        StoresOpenedForRead opened(profileA_);
        // Sets bit 0x4 on "bravo" alone. It is the bit that makes selectionContainsUncached true
        // for this row in views that do not imply it.
        holder->UpdateAssetFlags({trackId}, nullptr, 0x4, true, true);
    }
    // The listed rows carry the flags they had when they were searched, so the new bit is visible
    // only after another search.
    Refresh();

    auto rows = Rows();
    ASSERT_EQ(rows.size(), 2U);
    // The order of the store rows is not assumed; the row of the first profile is found by
    // comparing store pointers.
    StoreInfo* rowA = rows[0]->GetStore() == std::static_pointer_cast<DraveneMIMEEngineCommon::IAssetStore>(storeA_)
                          ? rows[0]
                          : rows[1];
    StoreInfo* rowB = rowA == rows[0] ? rows[1] : rows[0];

    struct Case {
        const char* name;
        int modeA;
        int modeB;
        std::vector<std::string> selected;
        bool deleted;
        bool live;
        bool uncached;
    };
    // The list is taken in mode 0 for all; only the modes change between cases, so the rows
    // and their flags stay those of the live items.
    const std::vector<Case> cases {
        {"all live, uncached row", 0, 0, {"bravo"}, false, true, true},
        {"all live, plain row", 0, 0, {"alpha"}, false, true, false},
        {"all uncached view", 2, 2, {"alpha"}, false, true, true},
        {"all deleted view", 1, 1, {"alpha"}, true, false, false},
        {"mixed, row of the deleted store", 1, 0, {"alpha"}, true, true, false},
        {"mixed, row of the other store", 1, 0, {"other-one"}, false, true, false},
        {"mixed, uncached row", 0, 2, {"bravo"}, false, true, true},
        {"empty selection, mixed", 1, 0, {}, false, false, false},
        {"empty selection, all live", 0, 0, {}, false, true, false},
    };
    // With a selection, the mode of the row's own store counts: "alpha" is deleted when its store
    // shows deleted items, whatever the other store shows. "bravo" is uncached through its flag,
    // while in the all-uncached view even the unflagged "alpha" is. Without a selection the modes
    // of all stores decide: two live stores give live, and a mixture gives none of the three.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SelectSubjects(c.selected);
        rowA->setViewMode(c.modeA);
        rowB->setViewMode(c.modeB);
        EXPECT_EQ(finder_->selectionContainsDeleted(), c.deleted);
        EXPECT_EQ(finder_->selectionContainsLive(), c.live);
        EXPECT_EQ(finder_->selectionContainsUncached(), c.uncached);
        // Local mbox backups: nothing to delete from a server.
        EXPECT_FALSE(finder_->selectionContainsSourceDeletable());
    }
}

TEST_F(FinderSelectionActions, DeleteUndeleteAndIgnoreChangeTheFlagsAndPurgeEachProfileOnce)
{
    ASSERT_TRUE(storeA_ && storeB_);
    SelectFolders({"Inbox", "Work", "Notes"});
    Refresh();
    StoreFolderInfo* inboxEntry = nullptr;
    finder_->IterateFoldersRecursive([&](StoreFolderInfo* entry) {
        if (Utf8Text(entry->GetName()) == "Inbox")
            inboxEntry = entry;
    });
    ASSERT_NE(inboxEntry, nullptr);
    // Connected before the deletion, so that the update of the folder's entry is caught.
    QSignalSpy inboxChanged(inboxEntry, &StoreFolderInfo::attribChanged);
    QSignalSpy searching(finder_.get(), &DatabaseFinderViewModel::searchingChanged);

    SelectSubjects({"alpha", "plan", "other-one"});
    finder_->handleDeleteSelection();
    // Three rows but two purges: "alpha" and "plan" share a profile, "other-one" belongs to the
    // second. Asking for two changes of the searching state, on and off, keeps the wait from
    // ending before the list refresh has even begun.
    ASSERT_TRUE(Until([&] { return PurgeCount() == 2 && !finder_->IsSearching() && searching.count() >= 2; }));
    auto flagsA = FlagsBySubject(storeA_);
    auto flagsB = FlagsBySubject(storeB_);
    // Bit 0x2 marks a deleted item. It has to be set on every stored version of a subject, not
    // only on the newest, because a message backed up again may have several rows.
    for (const auto& [subject, flags] : std::map<std::string, std::vector<int>> {
             {"alpha", flagsA["alpha"]}, {"plan", flagsA["plan"]}, {"other-one", flagsB["other-one"]}}) {
        ASSERT_FALSE(flags.empty()) << subject;
        for (int f : flags)
            EXPECT_EQ(f & 0x2, 0x2) << subject;
    }
    // "bravo" was not selected and shows that the change did not spread to the rest of the folder.
    for (int f : flagsA["bravo"])
        EXPECT_EQ(f & 0x2, 0);
    EXPECT_GE(inboxChanged.count(), 1);

    // Delete then undelete clicked back to back end undeleted, in click order.
    const size_t purgesBefore = PurgeCount();
    SelectSubjects({"bravo", "charlie"});
    finder_->handleDeleteSelection();
    // Called without waiting for the deletion. Both subjects are in one profile and each action
    // schedules its own purge, hence two more. If the actions ran in the wrong order, bit 0x2
    // would still be set.
    finder_->handleUndeleteSelection();
    ASSERT_TRUE(Until([&] { return PurgeCount() == purgesBefore + 2 && !finder_->IsSearching(); }));
    flagsA = FlagsBySubject(storeA_);
    for (const char* subject : {"bravo", "charlie"})
        for (int f : flagsA[subject])
            EXPECT_EQ(f & 0x2, 0) << subject;

    // Undelete of the first three, in the deleted items' view, brings them back.
    for (StoreInfo* row : Rows())
        row->setViewMode(1);
    // The view mode has just changed, so the folders are chosen again before the search that lists
    // the deleted items.
    SelectFolders({"Inbox", "Work", "Notes"});
    Refresh();
    SelectSubjects({"alpha", "plan", "other-one"});
    EXPECT_TRUE(finder_->selectionContainsDeleted());
    EXPECT_FALSE(finder_->selectionContainsLive());
    finder_->handleUndeleteSelection();
    // Again one purge for each of the two profiles, which makes four since the count was taken.
    ASSERT_TRUE(Until([&] { return PurgeCount() == purgesBefore + 4 && !finder_->IsSearching(); }));
    flagsA = FlagsBySubject(storeA_);
    for (const char* subject : {"alpha", "plan"})
        for (int f : flagsA[subject])
            EXPECT_EQ(f & 0x2, 0) << subject;

    // Ignore: the uncached mark goes, the purge is still scheduled.
    for (StoreInfo* row : Rows())
        row->setViewMode(0);
    // Back in the live view, where "review" can be listed and selected.
    SelectFolders({"Inbox", "Work", "Notes"});
    Refresh();
    SelectSubjects({"review"});
    std::shared_ptr<DVViewCacheAssetFolder> work;
    // A single selected row leads to a single folder, the one in which "review" is stored.
    for (const FinderLocatedRow& row : LocateSelectedRows(finder_->GetCurrentResults().get(),
                                                          finder_->GetSavedSelection()))
        work = storeA_->GetFolderByRowID(static_cast<int64_t>(row.folderRowId));
    ASSERT_TRUE(work);
    {
        std::string trackId;
        std::lock_guard<std::recursive_timed_mutex> hold(storeA_->GetViewCacheLock());
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(storeA_->GetCacheDatabase(),
                           "SELECT BACKUPASSETTRACKID FROM MessageDetailsV1 WHERE SUBJECT = 'review'", -1, &statement,
                           nullptr);
        if (sqlite3_step(statement) == SQLITE_ROW)
            trackId = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        sqlite3_finalize(statement);
        StoresOpenedForRead opened(profileA_);
        // The folder is held through its read-only type; the call that changes flags belongs to
        // the derived mutable class, hence the downcast.
        static_cast<DraveneMIMEEngineCommon::DVViewCacheAssetFolderMutable*>(work.get())
            ->UpdateAssetFlags({trackId}, nullptr, 0x4, true, true);
    }
    flagsA = FlagsBySubject(storeA_);
    ASSERT_FALSE(flagsA["review"].empty());
    // Proves that the mark was really set; otherwise the check that it has gone would pass without
    // the action doing anything.
    EXPECT_EQ(flagsA["review"].back() & 0x4, 0x4);
    // The action works on the listed rows, so the list is searched again after the flags changed
    // behind its back, and the selection is made anew.
    Refresh();
    SelectSubjects({"review"});
    finder_->handleIgnoreUncached();
    // One row in one profile adds one purge, the fifth.
    ASSERT_TRUE(Until([&] { return PurgeCount() == purgesBefore + 5 && !finder_->IsSearching(); }));
    flagsA = FlagsBySubject(storeA_);
    ASSERT_FALSE(flagsA["review"].empty());
    for (int f : flagsA["review"])
        EXPECT_EQ(f & 0x4, 0);

    // An empty selection only refreshes the list.
    searching.clear();
    finder_->setSavedSelection({});
    finder_->handleDeleteSelection();
    // The spy was cleared just before, so two changes mean that this refresh both started and
    // ended. Only then is the unchanged purge count conclusive.
    ASSERT_TRUE(Until([&] { return searching.count() >= 2 && !finder_->IsSearching(); }));
    EXPECT_EQ(PurgeCount(), purgesBefore + 5);
}

// Follows one selection through the live tree, a past moment and the latest snapshot, and compares
// what each workflow is given with the row ids the list shows at that time.
TEST_F(FinderSelectionActions, ExportCleanUpAndResolveGetExactlyTheSelectedRows)
{
    ASSERT_TRUE(storeA_ && storeB_);
    using StorePtr = std::shared_ptr<DraveneMIMEEngineCommon::IAssetStore>;
    const StorePtr a = storeA_;
    const StorePtr b = storeB_;
    // The rows the list shows for the subjects (the other profile's start with "other").
    auto expectedRows = [&](const std::vector<std::string>& subjects) {
        // The store is part of the key because row ids are counted separately in each database and
        // may coincide. A set is used as the order of the selection is not promised in the map.
        std::set<std::pair<StorePtr, int64_t>> rows;
        const std::vector<std::string> shown = Shown();
        for (const auto& subject : subjects) {
            // Positions refer to the list as it is shown now, so the function has to be called
            // after the refresh whose rows are meant.
            const int position = static_cast<int>(std::find(shown.begin(), shown.end(), subject) - shown.begin());
            rows.insert({subject.rfind("other", 0) == 0 ? b : a,
                         finder_->getRowIdForIndex(position).toLongLong()});
        }
        return rows;
    };
    // Every folder of the map in ascending row id, its selected rows exactly the chosen ones.
    auto checkMap = [&](const ProfileStoreFolders& map, const std::set<std::pair<StorePtr, int64_t>>& expected,
                        size_t stores, int64_t asOf) {
        EXPECT_EQ(map.size(), stores);
        std::set<std::pair<StorePtr, int64_t>> chosen;
        for (const auto& [key, folders] : map) {
            // The key pairs a profile with its store; the two must belong together, or a workflow
            // would open the wrong profile.
            EXPECT_EQ(key.first, key.second == a ? profileA_->GetProfileUID() : profileB_->GetProfileUID());
            int64_t previous = -1;
            for (const auto& folder : folders) {
                auto cache = std::dynamic_pointer_cast<DVViewCacheAssetFolder>(folder);
                ASSERT_TRUE(cache);
                // Strictly greater, so this excludes a folder listed twice as well as a wrong
                // order.
                EXPECT_GT(cache->GetRowId(), previous);
                previous = cache->GetRowId();
                // Only a real past time is compared. The live tree is passed as -1 and the latest
                // snapshot as 0, and both skip this check.
                if (asOf > 0)
                    EXPECT_EQ(cache->GetAsOfTime(), asOf);
                for (int64_t row : cache->GetSelectedRows())
                    chosen.insert({key.second, row});
            }
        }
        // Equality of the sets catches both a missing row and a row that nobody selected.
        EXPECT_EQ(chosen, expected);
    };
    // Compares addresses, not contents: the folder counts as live when the store's own tree yields
    // the very same object for its row id. A tree built for a snapshot has equal row ids but other
    // objects.
    auto isLive = [&](const std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolder>& folder) {
        auto cache = std::dynamic_pointer_cast<DVViewCacheAssetFolder>(folder);
        return DVViewCacheAssetFolder::FindFolderByRowID(
                   cache->GetStore()->GetRootFolder(DraveneMIMEEngineCommon::FolderTypeRoot), cache->GetRowId()) ==
               cache;
    };

    SelectFolders({"Inbox", "Work", "Notes"});
    Refresh();
    // Deliberately not in list order, and spread over three folders in two profiles.
    const std::vector<std::string> subjects {"charlie", "alpha", "plan", "other-two"};
    SelectSubjects(subjects);
    const auto live = expectedRows(subjects);
    // Four different rows, so the expected set has not shrunk through a subject found at the wrong
    // position.
    ASSERT_EQ(live.size(), 4U);

    // The live tree: the folders are the store's own.
    finder_->handleRetrieveSelection();
    finder_->handleDeleteFromSource();
    // No wait is needed: the workflow callbacks run within the calls above.
    ASSERT_EQ(retrieved_.size(), 1U);
    ASSERT_EQ(cleaned_.size(), 1U);
    // The time handed to the export is -1 when no snapshot is chosen.
    EXPECT_EQ(retrieved_[0].second, -1);
    checkMap(retrieved_[0].first, live, 2, -1);
    checkMap(cleaned_[0], live, 2, -1);
    for (const auto& [key, folders] : retrieved_[0].first)
        for (const auto& folder : folders)
            EXPECT_TRUE(isLive(folder));
    // "charlie" and "alpha" share Inbox and "plan" is in Work, so three rows of this store make
    // two folders.
    EXPECT_EQ(retrieved_[0].first.at({profileA_->GetProfileUID(), a}).size(), 2U);

    // Resolve: the source ids, keyed by the first source store and the folder id.
    finder_->handleResolveUncached();
    ASSERT_EQ(resolved_.size(), 1U);
    const AssetResolveItems& items = resolved_[0];
    const StorePtr sourceA = profileA_->GetStores(0).front();
    const StorePtr sourceB = profileB_->GetStores(0).front();
    // Four rows make three entries, one for each folder: Inbox, Work and Notes.
    EXPECT_EQ(items.size(), 3U);
    std::set<std::string> all;
    for (const auto& [key, ids] : items) {
        EXPECT_TRUE(key.first == sourceA || key.first == sourceB);
        all.insert(ids.begin(), ids.end());
    }
    // The ids of all entries are merged before comparing, so the check does not depend on which
    // folder id each one was filed under. They are the ids of the source, read directly from the
    // view caches.
    EXPECT_EQ(all, (std::set<std::string> {SourceTrackId(storeA_, "charlie"), SourceTrackId(storeA_, "alpha"),
                                           SourceTrackId(storeA_, "plan"), SourceTrackId(storeB_, "other-two")}));

    // An empty selection: the workflows still start, with nothing in them.
    finder_->setSavedSelection({});
    finder_->handleRetrieveSelection();
    finder_->handleResolveUncached();
    ASSERT_EQ(retrieved_.size(), 2U);
    // The callback is invoked even for an empty selection, so whoever receives the map has to
    // accept one without entries.
    EXPECT_TRUE(retrieved_[1].first.empty());
    EXPECT_TRUE(resolved_[1].empty());

    // The first backup's moment: its tree, where "delta" still is; the second profile had none.
    finder_->handleSnapshotChanged(1, QDateTime::fromSecsSinceEpoch(firstBackup_));
    // The tree is rebuilt in the background; until the busy text is gone, choosing folders could
    // still hit the old entries.
    ASSERT_TRUE(Until([&] { return !finder_->IsSearching() && finder_->GetBusyText().isEmpty(); }));
    SelectFolders({"Inbox", "Work"});
    Refresh();
    // "delta" can be selected only here, since the second backup no longer contains it.
    const std::vector<std::string> past {"delta", "alpha", "plan"};
    SelectSubjects(past);
    finder_->handleRetrieveSelection();
    ASSERT_EQ(retrieved_.size(), 3U);
    EXPECT_EQ(retrieved_[2].second, firstBackup_);
    // One store this time, as the chosen rows all belong to the first profile, and each folder has
    // to carry the chosen moment as its time.
    checkMap(retrieved_[2].first, expectedRows(past), 1, firstBackup_);
    for (const auto& [key, folders] : retrieved_[2].first)
        for (const auto& folder : folders)
            EXPECT_FALSE(isLive(folder));
    // The latest snapshot (0) is a tree of its own too.
    finder_->handleSnapshotChanged(2, QDateTime());
    // The change of snapshot replaces the entries once more, so folders, list and selection are
    // all set up again after this wait.
    ASSERT_TRUE(Until([&] { return !finder_->IsSearching() && finder_->GetBusyText().isEmpty(); }));
    SelectFolders({"Inbox", "Work", "Notes"});
    Refresh();
    SelectSubjects(subjects);
    finder_->handleRetrieveSelection();
    ASSERT_EQ(retrieved_.size(), 4U);
    EXPECT_EQ(retrieved_[3].second, 0);
    // The same subjects as in the live view, but the expected rows are worked out again from the
    // list now shown.
    checkMap(retrieved_[3].first, expectedRows(subjects), 2, 0);
}

TEST_F(FinderSelectionActions, ThePastTreeIsBuiltOncePerStore)
{
    ASSERT_TRUE(storeA_);
    // A cache for one fixed moment, used here directly without a search.
    FinderFolderCache past(firstBackup_);
    int64_t inboxRow = 0;
    int64_t workRow = 0;
    finder_->IterateFoldersRecursive([&](StoreFolderInfo* entry) {
        auto folder = std::dynamic_pointer_cast<DVViewCacheAssetFolder>(entry->GetFolder());
        // Row ids mean something only within their store, so entries of the other profile are
        // passed over.
        if (!folder || entry->GetStore() != std::static_pointer_cast<DraveneMIMEEngineCommon::IAssetStore>(storeA_))
            return;
        if (Utf8Text(entry->GetName()) == "Inbox")
            inboxRow = folder->GetRowId();
        if (Utf8Text(entry->GetName()) == "Work")
            workRow = folder->GetRowId();
    });
    ASSERT_GT(inboxRow, 0);
    // The id comes from the live tree and is looked up in the past one: a folder keeps its row id
    // across snapshots.
    auto inbox = past.Find(storeA_, static_cast<uint64_t>(inboxRow));
    auto work = past.Find(storeA_, static_cast<uint64_t>(workRow));
    ASSERT_TRUE(inbox && work);
    EXPECT_EQ(past.Find(storeA_, static_cast<uint64_t>(inboxRow)), inbox);
    // Three lookups in one store share a single build. The repeated one for Inbox returns the same
    // object, so rows selected on it stay together.
    EXPECT_EQ(past.GetTreeBuildCount(), 1);
    EXPECT_EQ(inbox->GetAsOfTime(), firstBackup_);
}

namespace FinderSelectionActionsTest {

// A profile of a given kind, source type and flags, storing nothing.
class KindProfile : public ProfileEngineTest::MemoryProfile {
public:
    // Passes a fixed name and a path that need not exist, as the check under test looks only at
    // kind, source type and flags. The last two are fields of the base class and are set after its
    // constructor.
    KindProfile(int kind, int source, uint64_t profileFlags)
        : MemoryProfile(u"P", "3f2504e0-4f89-41d3-9a0c-0305e82c3399", u"/nonexistent", kind)
    {
        sourceType = source;
        flags = profileFlags;
    }
};

}  // namespace FinderSelectionActionsTest

TEST(FinderSourceDeletable, BackupProfilesOfServerAccountsOnly)
{
    struct Case {
        const char* name;
        int kind;
        int source;
        uint64_t flags;
        bool deletable;
    };
    // Three conditions have to hold together: the kind is backup, the source type is one of the
    // server accounts, and bit 0x1 is clear. Flags 0x6 have only bits 0x2 and 0x4 set, so that
    // profile still qualifies, while 0x1 alone rules one out.
    const Case cases[] = {
        {"backup of an IMAP account", VMRAppCommon::ProfileKindBackup, 19, 0, true},
        {"backup of Gmail", VMRAppCommon::ProfileKindBackup, 25, 0, true},
        {"backup of an Exchange account", VMRAppCommon::ProfileKindBackup, 41, 0, true},
        {"backup of a server account, flag 0x1", VMRAppCommon::ProfileKindBackup, 19, 0x1, false},
        {"backup of a server account, other flags", VMRAppCommon::ProfileKindBackup, 19, 0x6, true},
        {"backup of mbox files", VMRAppCommon::ProfileKindBackup, 6, 0, false},
        {"backup of type 21", VMRAppCommon::ProfileKindBackup, 21, 0, false},
        {"import of an IMAP account", VMRAppCommon::ProfileKindImport, 19, 0, false},
        {"archive of an IMAP account", VMRAppCommon::ProfileKindArchive, 19, 0, false},
    };
    for (const Case& c : cases) {
        auto profile = std::make_shared<FinderSelectionActionsTest::KindProfile>(c.kind, c.source, c.flags);
        // EXPECT with the case name lets the remaining cases run after a failure and tells which
        // one it was.
        EXPECT_EQ(IsSourceDeletableProfile(profile), c.deletable) << c.name;
    }
    // A missing profile counts as not deletable, so callers may pass a null pointer.
    EXPECT_FALSE(IsSourceDeletableProfile(nullptr));
}
