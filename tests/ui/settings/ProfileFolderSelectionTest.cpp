// "Modify Folder Selection" over a real MBOX profile of the engine: the tree shows the stored
// choice, "Save" writes it (read back with SQLite) and restarts the backup of an automatic profile
// on a worker, and the source stays open through the profile exactly as long as the tree.
#include "ui/settings/ProfileSettingsViewModel.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <fstream>
#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/threads/WorkerQueue.h"
#include "core/timer/ScheduleSpec.h"
#include "profiles/engine/ProfileSyncQueue.h"
#include "profiles/engine/VMRProfileBase.h"
#include "profiles/managers/IVMRAgent.h"
#include "profiles/managers/IVMRProfileManager.h"
#include "tests/platform/ScopedConfigHome.h"
#include "tests/support/TempDir.h"
#include "tests/support/engine/EngineProfiles.h"
#include "tests/support/engine/EngineStart.h"
#include "tests/ui/framework/UiTestSupport.h"
#include "ui/finder/StoreContentViewModel.h"
#include "ui/finder/StoreFolderInfo.h"
#include "ui/framework/MessageModels.h"
#include "ui/framework/WrapperModels.h"
#include "ui/workflows/ProgressViewModel.h"

namespace FolderSelectionTests {

namespace fs = std::filesystem;
using namespace VMRAppCommon;
using VelmoorUiTest::UiTest;
using namespace std::chrono_literals;

constexpr const char* kMailUID = "3f2504e0-4f89-41d3-9a0c-0305e82c3301";

void WriteMbox(const fs::path& file, int count, const std::string& tag)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    for (int n = 0; n < count; ++n)
        out << "From ann@example.org Mon Jan  5 09:00:00 2026\nFrom: ann@example.org\nTo: bob@example.org\n"
            << "Subject: " << tag << " " << n << "\nMessage-ID: <" << tag << n << "@example.org>\n"
            << "Date: Mon, 5 Jan 2026 09:00:00 +0000\n\nBody " << n << ".\n\n";
}

std::string QueryText(const std::string& path, const std::string& sql)
{
    sqlite3* db = nullptr;
    std::string text = "<none>";
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
            if (sqlite3_step(statement) == SQLITE_ROW) {
                const unsigned char* value = sqlite3_column_text(statement, 0);
                text = value ? reinterpret_cast<const char*>(value) : "";
            }
            sqlite3_finalize(statement);
        } else {
            text = std::string("<error> ") + sqlite3_errmsg(db);
        }
    }
    sqlite3_close(db);
    return text;
}

// How many users hold the profile's stores open.
struct OpenCountPeek : VMRProfileBase {
    static int64_t Of(VMRProfileBase& profile) { return profile.*(&OpenCountPeek::openCount); }
    // Held, no opening of the stores can begin.
    static std::recursive_mutex& OpeningOf(VMRProfileBase& profile) { return profile.*(&OpenCountPeek::storeOpenMutex); }
};

class FolderSelection : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        ASSERT_EQ(engine.Start(), 0);
        fs::create_directories(temp / "mail");
        WriteMbox(temp / "mail" / "Inbox.mbox", 4, "inbox");
        WriteMbox(temp / "mail" / "Sent.mbox", 2, "sent");
        agentDatabase = sqlite3_db_filename(engine.AgentManager()->GetDatabase(), "main");
    }
    void TearDown() override
    {
        Drain();
        ASSERT_TRUE(Until([] { return ProfileSyncQueue().PendingCount() == 0; }));
        profile.reset();
        engine.Stop();
        UiTest::TearDown();
    }

    // A backup profile whose first backup ran with "Sent" unticked; then "New" appears in the
    // source and the next backup finds it.
    void MakeProfile(int profileType = ProfileKindBackup)
    {
        auto setup = VelmoorTest::MBOXProfileSetup(temp / "mail", temp / "stores");
        setup->profileType = profileType;
        VMRAppCommon::ProfilePtr made;
        ASSERT_EQ(engine.ProfileManager()->SetupProfile(setup, nullptr, nullptr, nullptr, true, made), 0);
        profile = std::dynamic_pointer_cast<VMRProfileBase>(made);
        ASSERT_TRUE(profile);
        ids = VelmoorTest::MBOXFolderIds(temp / "mail");
        ASSERT_EQ(ids.size(), 2u);
        profile->UpdateFolderQueryStatuses({{ids[u"Sent"], 0}}, false);
        if (profileType != ProfileKindBackup) {
            WriteMbox(temp / "mail" / "New.mbox", 3, "new");
            ids = VelmoorTest::MBOXFolderIds(temp / "mail");
            profile->UpdateFolderQueryStatuses({{ids[u"New"], 3}}, false);
            return;
        }
        ASSERT_EQ(profile->SyncWithSource(true), 0);
        WriteMbox(temp / "mail" / "New.mbox", 3, "new");
        ASSERT_EQ(profile->SyncWithSource(true), 0);
        ids = VelmoorTest::MBOXFolderIds(temp / "mail");
        ASSERT_EQ(ids.size(), 3u);
        // The backup leaves the new folder undecided (it posts the new-folders notice): the
        // profile has no decision for it.
        // The purge after the backup holds the stores for a moment: wait for the purges the runs
        // queued, so none opens the stores while the test counts the window's use.
        DraveneCommon::ProfilePurgeQueue().Post([] {}, true);
        ASSERT_TRUE(Until([&] { return OpenCount() == 0; })) << OpenCount();
    }

    void SetScheduleKind(int kind)
    {
        DraveneMIMEEngineCommon::ScheduleSpec spec;
        spec.kind = static_cast<uint8_t>(kind);
        // Never due while the test runs, or the engine's own ticker (every 15 s) would queue a
        // run into the window the test watches: a time of day past the last minute it compares,
        // an interval longer than the time since 1970.
        spec.seconds = kind == DraveneMIMEEngineCommon::ScheduleInterval ? std::numeric_limits<int32_t>::max() : 86399;
        spec.weekdays = 0x7F;
        profile->UpdateSchedule(spec);
    }

    std::shared_ptr<ProfileSettingsViewModel> Open()
    {
        auto model = MakeViewModel<ProfileSettingsViewModel>(false, engine.Agent(), profile);
        Drain();
        return model;
    }
    static std::string View(ProfileSettingsViewModel& model)
    {
        return model.GetPopupModel()->property("popupView").toString().toStdString();
    }
    static StoreContentViewModel* Tree(ProfileSettingsViewModel& model)
    {
        return qobject_cast<StoreContentViewModel*>(model.GetPopupModel()->GetPopupViewModel());
    }
    StoreContentViewModel* OpenTree(ProfileSettingsViewModel& model)
    {
        model.handleFolderSelection();
        EXPECT_TRUE(Until([&] { return View(model) == "qrc:/StoreContentView.qml"; })) << View(model);
        Drain();
        return Tree(model);
    }
    static std::map<std::string, StoreFolderInfo*> Entries(StoreContentViewModel& tree)
    {
        std::map<std::string, StoreFolderInfo*> entries;
        tree.IterateFoldersRecursive(
            [&entries](StoreFolderInfo* entry) { entries[Utf8Text(entry->GetUID())] = entry; });
        return entries;
    }
    std::string StoredStatus(const std::u16string& folder)
    {
        return QueryText(agentDatabase, std::string("SELECT STATUS FROM 'VMRTeamProfileManager.FolderQueryStatusV1' "
                                                    "WHERE PROFILEUID='") +
                                            kMailUID + "' AND FOLDERUID='" + ids[folder] + "'");
    }
    std::string StoredAutoBackup()
    {
        return QueryText(agentDatabase, std::string("SELECT AUTOBACKUPNEWFOLDERS FROM "
                                                    "'VMRTeamProfileManager.ProfileInfoV1' WHERE PROFILEUID='") +
                                            kMailUID + "'");
    }
    int64_t OpenCount() { return OpenCountPeek::Of(*profile); }

    VelmoorTest::ScopedConfigHome home;
    VelmoorTest::TempDir tempDir;
    fs::path temp = tempDir.Path();
    VelmoorTest::EngineStart engine {temp / "data"};
    std::shared_ptr<VMRProfileBase> profile;
    std::map<std::u16string, std::string> ids;
    std::string agentDatabase;
};

TEST_F(FolderSelection, ShowsTheStoredChoiceAndSavesTheEditedOne)
{
    MakeProfile();
    ASSERT_EQ(StoredStatus(u"New"), "<none>");
    // Other work of the engine (a purge, a re-index) may hold the stores for a moment too: the
    // window adds a use while open and gives every use back once closed.
    auto model = Open();
    auto* tree = OpenTree(*model);
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->GetTitle(), QStringLiteral("Mail"));
    EXPECT_EQ(tree->GetActionTitle(), QStringLiteral("Save"));
    EXPECT_EQ(tree->GetAuxButtonTitle(), QStringLiteral("Cancel"));
    EXPECT_EQ(tree->GetSelOptionLabel(),
              QStringLiteral("(Recommended) Automatically backup newly detected sub-folders under selected folders."));
    EXPECT_FALSE(tree->GetSelectionOptionState());
    EXPECT_GE(OpenCount(), 1);

    auto entries = Entries(*tree);
    ASSERT_TRUE(entries.count(ids[u"Inbox"]) && entries.count(ids[u"Sent"]) && entries.count(ids[u"New"]));
    EXPECT_TRUE(entries[ids[u"Inbox"]]->IsSelected());
    EXPECT_EQ(entries[ids[u"Inbox"]]->GetTag(), QString());
    EXPECT_FALSE(entries[ids[u"Sent"]]->IsSelected());
    // Undecided: tagged, its check box as the tree built it; the store's root is never tagged.
    EXPECT_EQ(entries[ids[u"New"]]->GetTag(), QStringLiteral("new"));
    for (const auto& [uid, entry] : entries)
        if (uid != ids[u"New"])
            EXPECT_EQ(entry->GetTag(), QString()) << Utf8Text(entry->GetName());

    entries[ids[u"New"]]->SetSelected(true);
    entries[ids[u"Inbox"]]->SetSelected(false);
    tree->setSelOptionState(true);
    tree->handleActionClicked();
    ASSERT_TRUE(Until([&] { return View(*model).empty(); })) << View(*model);
    Drain();
    EXPECT_EQ(StoredStatus(u"Inbox"), "0");
    EXPECT_EQ(StoredStatus(u"Sent"), "0");
    EXPECT_EQ(StoredStatus(u"New"), "1");
    EXPECT_EQ(StoredAutoBackup(), "1");
    EXPECT_TRUE(profile->GetAutoBackupNewFolders());
    // A manual profile: no backup queued.
    EXPECT_EQ(ProfileSyncQueue().PendingCount(), 0u);
    EXPECT_TRUE(Until([&] { return OpenCount() == 0; })) << OpenCount();
}

TEST_F(FolderSelection, CancelLeavesSelectionAndFlagAndClosesTheStores)
{
    MakeProfile();
    const int64_t openBefore = OpenCount();
    auto model = Open();
    auto* tree = OpenTree(*model);
    ASSERT_TRUE(tree);
    auto entries = Entries(*tree);
    entries[ids[u"Sent"]]->SetSelected(true);
    tree->setSelOptionState(true);
    tree->handleAuxClicked();
    ASSERT_TRUE(Until([&] { return View(*model).empty(); }));
    Drain();
    EXPECT_EQ(StoredStatus(u"Sent"), "0");
    EXPECT_EQ(StoredStatus(u"New"), "<none>");
    EXPECT_EQ(StoredAutoBackup(), "0");
    // The stores close on the worker that opened them, after the view has gone.
    EXPECT_TRUE(Until([&] { return OpenCount() == openBefore; })) << OpenCount();
}

// A backup's run holding the profile, on a thread of its own as a real run is. It lets go only
// once the GUI thread is back in its event loop after the press (and the test has looked), so a
// save that made the GUI thread wait for the backup would leave the backup waiting too, however
// fast or slow the machine. Bounded, so that a GUI thread that never comes back fails the test
// instead of hanging it.
class BackupHold {
public:
    explicit BackupHold(VMRProfileBase& profile)
        : thread_([this, &profile] {
              profile.LockOperations(false);
              held_.set_value();
              releasedByTheGui_ = guiBackSeen_.wait_for(60s) == std::future_status::ready;
              if (releasedByTheGui_)
                  letGoSeen_.wait_for(60s);
              profile.UnlockOperations();
          })
    {
        heldSeen_.wait();
    }
    ~BackupHold() { Release(); }
    // Posted right after the press: it runs only once the GUI thread is back in its event loop.
    void ReleaseOnceTheGuiIsBack()
    {
        QTimer::singleShot(0, &context_, [this] {
            guiWasBack_ = true;
            Wake(guiBack_);
        });
    }
    bool GuiIsBack() const { return guiWasBack_.load(); }
    // True when the backup let go because the GUI thread came back, not because its bound ran out.
    bool Release()
    {
        if (thread_.joinable()) {
            Wake(guiBack_);
            Wake(letGo_);
            thread_.join();
        }
        return releasedByTheGui_;
    }

private:
    void Wake(std::promise<void>& waiting)
    {
        std::lock_guard<std::mutex> hold(wakeLock_);
        try {
            waiting.set_value();
        } catch (const std::future_error&) {
            // Woken before.
        }
    }

    QObject context_;
    std::mutex wakeLock_;
    std::promise<void> held_;
    std::promise<void> guiBack_;
    std::promise<void> letGo_;
    std::future<void> heldSeen_ = held_.get_future();
    std::future<void> guiBackSeen_ = guiBack_.get_future();
    std::future<void> letGoSeen_ = letGo_.get_future();
    std::atomic<bool> guiWasBack_ {false};
    bool releasedByTheGui_ = false;
    std::thread thread_;
};

// Whether "Save" stops the running backup and queues one: only a backup profile whose backup is
// automatic. While a backup holds the profile, the save waits on its worker, not on the GUI
// thread.
TEST_F(FolderSelection, SaveRestartsOnlyAnAutomaticBackupWithoutFreezingTheWindow)
{
    struct Case {
        int profileType;
        int scheduleKind;
        bool restarts;
    };
    const Case cases[] = {
        {ProfileKindBackup, DraveneMIMEEngineCommon::ScheduleAutomatic, true},
        {ProfileKindBackup, DraveneMIMEEngineCommon::ScheduleManual, false},
        {ProfileKindBackup, DraveneMIMEEngineCommon::ScheduleInterval, false},
        {ProfileKindBackup, DraveneMIMEEngineCommon::ScheduleDaily, false},
        {ProfileKindBackup, DraveneMIMEEngineCommon::ScheduleWeekly, false},
    };
    MakeProfile();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scheduleKind);
        SetScheduleKind(c.scheduleKind);
        auto model = Open();
        auto* tree = OpenTree(*model);
        ASSERT_TRUE(tree);
        {
            BackupHold backup(*profile);
            tree->handleActionClicked();
            backup.ReleaseOnceTheGuiIsBack();
            // An automatic profile's save waits for the backup to let go; another one is done
            // while the backup still holds the profile.
            EXPECT_TRUE(Until([&] { return backup.GuiIsBack() && (c.restarts || View(*model).empty()); }))
                << View(*model);
            EXPECT_EQ(View(*model), c.restarts ? "qrc:/ProgressView.qml" : "");
            EXPECT_EQ(ProfileSyncQueue().PendingCount(), 0u);
            EXPECT_TRUE(backup.Release()) << "the save made the GUI thread wait for the backup";
        }
        ASSERT_TRUE(Until([&] { return View(*model).empty(); }));
        ASSERT_TRUE(Until([] { return ProfileSyncQueue().PendingCount() == 0; }));
        Drain();
    }
}

TEST_F(FolderSelection, AQueuedRunBacksUpTheNewlyTickedFolder)
{
    MakeProfile();
    SetScheduleKind(DraveneMIMEEngineCommon::ScheduleAutomatic);
    const uint64_t before = profile->GetTotalAssetCount();
    auto model = Open();
    auto* tree = OpenTree(*model);
    ASSERT_TRUE(tree);
    Entries(*tree)[ids[u"New"]]->SetSelected(true);
    tree->handleActionClicked();
    ASSERT_TRUE(Until([&] { return View(*model).empty(); }));
    ASSERT_TRUE(Until([&] { return profile->GetTotalAssetCount() == before + 3; }))
        << profile->GetTotalAssetCount() << " after " << before;
}

TEST_F(FolderSelection, ImportAndArchiveProfilesStartNoBackup)
{
    for (int kind : {ProfileKindImport, ProfileKindArchive}) {
        SCOPED_TRACE(kind);
        MakeProfile(kind);
        if (HasFatalFailure())
            return;
        auto model = Open();
        auto* tree = OpenTree(*model);
        ASSERT_TRUE(tree);
        profile->LockOperations(false);
        tree->handleActionClicked();
        const bool closed = Until([&] { return View(*model).empty(); });
        profile->UnlockOperations();
        EXPECT_TRUE(closed);
        EXPECT_EQ(ProfileSyncQueue().PendingCount(), 0u);
        EXPECT_EQ(StoredStatus(u"New"), "0");
        model.reset();
        Drain();
        ASSERT_EQ(engine.ProfileManager()->RemoveProfile(kMailUID, true), 0);
        profile.reset();
        fs::remove(temp / "mail" / "New.mbox");
        fs::remove_all(temp / "stores");
    }
}

// Closing the window while the tree loads or while "Save" waits for a backup frees the window's
// model under the workers: they skip their views, the save is still written, and the stores are
// closed.
TEST_F(FolderSelection, ClosingTheWindowDuringLoadOrSaveIsClean)
{
    MakeProfile();
    SetScheduleKind(DraveneMIMEEngineCommon::ScheduleAutomatic);
    const int64_t openBefore = OpenCount();
    {
        auto model = Open();
        model->handleFolderSelection();
        model.reset();
        Drain();
    }
    EXPECT_TRUE(Until([&] { return OpenCount() == openBefore; })) << OpenCount();

    auto model = Open();
    auto* tree = OpenTree(*model);
    ASSERT_TRUE(tree);
    Entries(*tree)[ids[u"Sent"]]->SetSelected(true);
    profile->LockOperations(false);
    tree->handleActionClicked();
    Drain();
    model.reset();
    Drain();
    profile->UnlockOperations();
    EXPECT_TRUE(Until([&] { return StoredStatus(u"Sent") == "1"; }));
    EXPECT_TRUE(Until([&] { return OpenCount() == openBefore; })) << OpenCount();
    EXPECT_TRUE(Until([] { return ProfileSyncQueue().PendingCount() == 0; }));
}

// "Cancel" on the opening page: the pop-up closes without a failure message, and the opening the
// loader began is given back to the profile.
TEST_F(FolderSelection, ACancelledOpenClosesThePopupQuietlyAndGivesTheStoresBack)
{
    MakeProfile();
    const int64_t openBefore = OpenCount();
    auto model = Open();
    std::vector<std::string> shown;
    QObject::connect(model->GetPopupModel().get(), &DVPopupWrapperModel::popupContentChanged, model.get(),
                     [&shown, &model] { shown.push_back(View(*model)); });
    {
        // The opening waits until the progress page has been cancelled.
        std::lock_guard<std::recursive_mutex> opening(OpenCountPeek::OpeningOf(*profile));
        model->handleFolderSelection();
        ASSERT_TRUE(Until([&] { return View(*model) == "qrc:/ProgressView.qml"; })) << View(*model);
        auto* progress = qobject_cast<ProgressViewModel*>(model->GetPopupModel()->GetPopupViewModel());
        ASSERT_TRUE(progress);
        EXPECT_TRUE(progress->CanCancel());
        progress->handleCancelClicked();
    }
    EXPECT_TRUE(Until([&] { return View(*model).empty(); })) << View(*model);
    Drain();
    EXPECT_EQ(View(*model), "");
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "qrc:/SingleMessageView.qml"), 0);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "qrc:/StoreContentView.qml"), 0);
    EXPECT_TRUE(Until([&] { return OpenCount() == openBefore; })) << OpenCount();
}

}  // namespace FolderSelectionTests
