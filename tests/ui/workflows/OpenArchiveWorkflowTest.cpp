/*
 * Takes the open-archive workflow from a folder scan through "Continue" to the profiles it sets
 * up, first against recording doubles, then against a started engine with the backup on local disk
 * or on an FTP server. The double-based tests install their own space and agent managers before
 * the workflow is made and then read back the set-up infos that the profile manager double kept.
 * The end of a workflow reaches a test through an atomic that holds -1 until the ended callback
 * stores the status. Set-ups and re-indexes run on worker threads, so tests poll with Until, and
 * the doubles guard their records with a mutex.
 */
#include "ui/workflows/OpenArchiveWorkflow.h"

#include <gtest/gtest.h>

#include <QThread>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include <sqlite3.h>

#include "agents/spaces/SpaceManager.h"
#include "agents/spaces/SpaceStorageLocation.h"
#include "cloud/ftp/FTPServerDrive.h"
#include "core/types/SourceTypeNames.h"
#include "platform/HostPath.h"
#include "streams/fs/PathTraits.h"
#include "streams/transfer/CurlMultiW.h"
#include "tests/agents/usb/AgentDoubles.h"
#include "tests/cloud/ftp/FTPStandIn.h"
#include "tests/ui/dashboard/OpenArchiveFixture.h"
#include "tests/ui/framework/UiTestSupport.h"
#include "ui/dashboard/ArchiveStorageLocation.h"
#include "ui/dashboard/OpenArchiveViewModel.h"
#include "ui/framework/FolderSelectModels.h"
#include "ui/framework/MessageModels.h"
#include "ui/workflows/DVWorkflowViewModel.h"
#include "ui/workflows/ProgressViewModel.h"

namespace {

using namespace OpenArchiveTest;
using namespace VMRAppCommon;
using Status = DVWorkflowViewModel::WorkflowResultStatus;
using VelmoorUiTest::UiTest;

// A profile whose re-index the test counts, with the thread it ran on.
class IndexedProfile : public DashboardTest::TestProfile {
public:
    using TestProfile::TestProfile;
    // Indexes nothing: it notes the argument and whether the caller is the GUI thread. Both are
    // written under the base class's lock, so a test that sees the entry while holding the lock
    // also sees the matching thread flag.
    int ReIndex(bool full) override
    {
        std::lock_guard<std::mutex> hold(lock);
        reindexed.push_back(full);
        onGuiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        return 0;
    }
    std::vector<bool> reindexed;
    bool onGuiThread = false;
};

// Records every set-up and removal; answers the scripted results in turn (0 when they run out).
class RecordingManager : public AgentDoubles::ProfileManager {
public:
    // The set-up is stored before its result is looked up, so a failed or cancelled call counts
    // too. With results {0, 1} the first call returns 0, the second 1 and a third 0. A profile is
    // handed out whatever the result is.
    int SetupProfile(std::shared_ptr<VMRProfileSetupInfo> setup, std::shared_ptr<DraveneCommon::IProgressPresenter>,
                     std::shared_ptr<DraveneCommon::ICancelable> cancel, std::shared_ptr<DraveneCommon::ILogger>,
                     bool notify, ProfilePtr& profile) override
    {
        std::lock_guard<std::mutex> hold(lock);
        setups.push_back(setup);
        // One set-up without notify turns this false for good. It starts true, so it says
        // something only once a set-up is known to have happened.
        announced = announced && notify;
        const size_t call = setups.size() - 1;
        const int result = call < results.size() ? results[call] : 0;
        if (result == 1 && cancel)
            cancelled = cancel->IsCancelled();
        auto made = std::make_shared<IndexedProfile>(setup->profileName, setup->profileUID, 2);
        profiles.push_back(made);
        names.push_back(setup->profileName);
        profile = made;
        return result;
    }
    // The delete flag is folded into the recorded text, so one string comparison checks both which
    // profile went and whether its data went along.
    int RemoveProfile(std::string uid, bool deleteData) override
    {
        std::lock_guard<std::mutex> hold(lock);
        removed.push_back(uid + (deleteData ? " with data" : ""));
        return 0;
    }
    std::u16string GetDataDirectory() override { return dataDirectory; }
    // Counts the names already set up that begin with the wanted one: the first "X" stays "X", the
    // next becomes "X (1)". Names are added by SetupProfile, not here, so asking twice without a
    // set-up between gives the same answer. The suffix is one character, which holds for up to
    // nine taken names.
    std::u16string MakeUniqueProfileName(std::u16string name) override
    {
        std::lock_guard<std::mutex> hold(lock);
        int taken = 0;
        for (const auto& one : names)
            if (one.rfind(name, 0) == 0)
                ++taken;
        return taken == 0 ? name : name + u" (" + std::u16string(1, static_cast<char16_t>(u'0' + taken)) + u")";
    }

    std::mutex lock;
    std::vector<int> results;
    std::vector<std::shared_ptr<VMRProfileSetupInfo>> setups;
    std::vector<std::shared_ptr<IndexedProfile>> profiles;
    std::vector<std::u16string> names;
    std::vector<std::string> removed;
    std::u16string dataDirectory;
    bool announced = true;
    std::optional<bool> cancelled;
};

// Fixture for the tests that need no engine. The space and agent managers are process-wide, so it
// replaces them for the length of one test and puts the earlier ones back afterwards.
class OpenArchive : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        archives = &MadeArchives();
        // Both earlier managers have to be fetched before the setters below replace them, or
        // TearDown would have nothing to restore.
        previousSpaces_ = GetSpaceManager();
        previousAgents_ = GetAgentManager();
        spaces = std::make_shared<Spaces>();
        spaces->Offer(kLocalDiskSpaceUID, u"Local Disk", 0);
        SetSpaceManager(spaces);
        agents = std::make_shared<AgentDoubles::AgentManager>();
        agent = std::make_shared<AgentDoubles::Agent>(agents->localAgentUID);
        manager = std::make_shared<RecordingManager>();
        // Profile folders are created below this temporary directory, which lets tests compute
        // their paths and check whether any were made.
        manager->dataDirectory = DVPlatform::FromHostPath((data.Path()).string());
        agent->profiles = manager;
        agents->agents[agents->localAgentUID] = agent;
        SetAgentManager(agents);
    }
    void TearDown() override
    {
        // The workflow goes first and its queued events run while the doubles are still installed;
        // restoring the managers earlier would let late events meet the wrong ones.
        workflow.reset();
        Drain();
        SetAgentManager(previousAgents_);
        SetSpaceManager(previousSpaces_);
        UiTest::TearDown();
    }

    // The callback captures the fixture, so a workflow that is still running must reach its end
    // before the test returns. `ended` is not reset here; a test that starts more than once does
    // that itself.
    void Start()
    {
        workflow = OpenArchiveWorkflow::Make();
        workflow->GetWorkflowViewModel()->OnWorkflowEnded([this](Status status) { ended = static_cast<int>(status); });
    }
    // Scans add up: each call puts its finds on the same page, so three scans of different folders
    // leave three rows. The ASSERT leaves only this helper, not the calling test.
    void Scan(const fs::path& folder)
    {
        auto page = workflow->GetPage();
        page->scanArchivesInLocalFolder(QUrl::fromLocalFile(QString::fromStdString(folder.string())));
        ASSERT_TRUE(Until([&] { return !page->IsLoading(); }));
    }
    // "Continue", then the end of the opening.
    void Continue()
    {
        workflow->GetPage()->handleContinue();
        // The opening comes to rest in one of two ways. After a failure the error page waits for a
        // click and `ended` stays -1, so waiting for the status alone would run into the timeout.
        ASSERT_TRUE(Until([&] { return ended.load() >= 0 || TopView() == "qrc:/SingleMessageView.qml"; }));
        Drain();
    }
    // An empty stack gives an empty string, since back() on an empty container is undefined.
    std::string TopView() const
    {
        auto stack = workflow->GetWorkflowViewModel()->GetStack();
        return stack.empty() ? "" : stack.back().view;
    }
    // Reads the first store, which is the backup store; the preview store follows it. at() throws
    // when there is no store, which fails the test instead of reading past the end.
    std::vector<std::string> LocationsOf(const VMRProfileSetupInfo& setup) const
    {
        std::vector<std::string> uids;
        for (const auto& location : setup.stores.at(0)->locations)
            uids.push_back(location->locationUID);
        return uids;
    }

    Archives* archives = nullptr;
    VelmoorTest::TempDir data;
    std::shared_ptr<Spaces> spaces;
    std::shared_ptr<AgentDoubles::AgentManager> agents;
    std::shared_ptr<AgentDoubles::Agent> agent;
    std::shared_ptr<RecordingManager> manager;
    std::shared_ptr<OpenArchiveWorkflow> workflow;
    // Holds -1 while the workflow runs, afterwards the status cast to int; waits therefore test
    // for a value of 0 or more.
    std::atomic<int> ended {-1};

private:
    std::shared_ptr<SpaceManager> previousSpaces_;
    std::shared_ptr<IVMRAgentManager> previousAgents_;
};

// The page is there as soon as the workflow is made: nothing is scanned and no events are run
// before the checks.
TEST_F(OpenArchive, TheWorkflowShowsThePage)
{
    Start();
    auto model = workflow->GetWorkflowViewModel();
    EXPECT_EQ(model->GetTitle().toStdString(), "Open VMR Archive");
    EXPECT_TRUE(model->GetShowRibbon());
    ASSERT_EQ(model->GetStackSize(), 1u);
    EXPECT_EQ(TopView(), "qrc:/OpenArchiveView.qml");
    // Comparing shared pointers compares addresses, so this demands the very same page object, not
    // an equal one.
    EXPECT_EQ(model->GetActiveView(), std::static_pointer_cast<QObject>(workflow->GetPage()));
}

// Two folders hold copies of the same collection. They have to end up as two locations of a single
// backup store, not as two profiles.
TEST_F(OpenArchive, MirrorsOfOneCollectionGiveOneProfile)
{
    Start();
    Scan(archives->plainOnly);
    Scan(archives->mirrorOnly);
    Continue();
    EXPECT_EQ(ended.load(), static_cast<int>(Status::Completed));
    ASSERT_EQ(manager->setups.size(), 1u);
    const auto& setup = *manager->setups[0];
    EXPECT_EQ(setup.profileName, u"Orvane Data Import");
    EXPECT_EQ(setup.profileType, 2);
    EXPECT_EQ(setup.sourceType, 21);
    EXPECT_EQ(setup.flags, 0u);
    EXPECT_EQ(setup.agentUID, agents->localAgentUID);
    EXPECT_TRUE(manager->announced);
    // The profile UID is new on each run, so the expected folder name is computed from the UID
    // found in the recorded set-up.
    const fs::path folder = data.Path() / DVPlatform::ToHostPath(DraveneCommon::ProfileTypeName(2, 21, setup.profileUID));
    EXPECT_EQ(setup.dataFolder, DVPlatform::FromHostPath(folder.string()));
    EXPECT_TRUE(fs::is_directory(folder));

    ASSERT_EQ(setup.stores.size(), 2u);
    const auto& backup = *setup.stores[0];
    EXPECT_EQ(backup.storeName, u"Backup Storage");
    EXPECT_EQ(backup.storeType, 21);
    EXPECT_EQ(backup.storeRole, 1);
    EXPECT_EQ(backup.codePage, 0u);
    EXPECT_EQ(backup.storeFlags, 0u);
    EXPECT_TRUE(backup.openNow);
    // The plain archive was scanned first, yet the mirror is listed first: the locations follow
    // the rows of the page, not the order of the scans.
    EXPECT_EQ(LocationsOf(setup), (std::vector<std::string> {kMirror, kPlain})) << "in row order";
    for (const auto& location : backup.locations) {
        EXPECT_EQ(location->spaceUID, kLocalDiskSpaceUID);
        EXPECT_EQ(location->flags, kLocationPathIsFull);
        EXPECT_EQ(location->maxSize, 0u);
    }
    // The location's path is the folder that was scanned, which is what a reader of the store has
    // to start from.
    EXPECT_EQ(backup.locations[0]->path.path, DVPlatform::FromHostPath(archives->mirrorOnly.string()));

    const auto& preview = *setup.stores[1];
    EXPECT_EQ(preview.storeName, u"Preview Store");
    EXPECT_EQ(preview.storeType, 17);
    EXPECT_EQ(preview.storeRole, 2);
    EXPECT_TRUE(preview.openNow);
    ASSERT_EQ(preview.locations.size(), 1u);
    // The cache lies in a subfolder named after the preview store's UID, inside the profile's own
    // folder.
    EXPECT_EQ(preview.locations[0]->path.path,
              DVPlatform::FromHostPath((folder / preview.storeUID / "orvane.previewcache").string()));
    EXPECT_EQ(preview.locations[0]->spaceUID, kLocalDiskSpaceUID);
    EXPECT_EQ(preview.locations[0]->locationUID.size(), 36u);
    EXPECT_NE(preview.storeUID, backup.storeUID);

    // The workflow can end before the re-index has started, so its arrival is polled. The lock is
    // taken anew in each round, because holding it while waiting would block ReIndex itself.
    ASSERT_TRUE(Until([&] {
        std::lock_guard<std::mutex> hold(manager->profiles[0]->lock);
        return !manager->profiles[0]->reindexed.empty();
    }));
    std::lock_guard<std::mutex> hold(manager->profiles[0]->lock);
    // Exactly one call, with full set to false.
    EXPECT_EQ(manager->profiles[0]->reindexed, std::vector<bool> {false});
    EXPECT_FALSE(manager->profiles[0]->onGuiThread);
}

// Two different collections give two profiles. The plain one is scanned first but set up second,
// which tells collection order from scan order.
TEST_F(OpenArchive, EachCollectionItsProfileInCollectionOrder)
{
    Start();
    Scan(archives->plainOnly);
    Scan(archives->lockedOnly);
    Continue();
    EXPECT_EQ(ended.load(), static_cast<int>(Status::Completed));
    ASSERT_EQ(manager->setups.size(), 2u);
    // The locked collection's UUID sorts first.
    EXPECT_EQ(manager->names, (std::vector<std::u16string> {u"Orvane Data Import", u"Orvane Data Import (1)"}));
    EXPECT_EQ(LocationsOf(*manager->setups[0]), std::vector<std::string> {kLocked});
    // The locked collection's store carries flag 1 and the plain one's carries 0; the flag belongs
    // to the store, not to the whole workflow.
    EXPECT_EQ(manager->setups[0]->stores[0]->storeFlags, 1u);
    EXPECT_EQ(LocationsOf(*manager->setups[1]), std::vector<std::string> {kPlain});
    EXPECT_EQ(manager->setups[1]->stores[0]->storeFlags, 0u);
    // The second profile's re-index is awaited first, which gives an unwanted one for the locked
    // profile time to show up. Checking for the empty list straight away would prove little.
    ASSERT_TRUE(Until([&] {
        std::lock_guard<std::mutex> hold(manager->profiles[1]->lock);
        return !manager->profiles[1]->reindexed.empty();
    }));
    Drain();
    std::lock_guard<std::mutex> hold(manager->profiles[0]->lock);
    EXPECT_TRUE(manager->profiles[0]->reindexed.empty()) << "an encrypted collection waits for its key";
    EXPECT_TRUE(manager->removed.empty());
}

// Runs the same three collections with different scripted results. Each case says how many set-ups
// are reached, which profile is taken back and how the workflow ends.
TEST_F(OpenArchive, HowTheSetUpEnds)
{
    struct Case {
        const char* name;
        std::vector<int> results;
        size_t setups;
        size_t removedAt;  // the set-up whose profile is removed; 0 for none
        Status status;
        bool errorPage;
    } cases[] = {
        {"a cancel in the second of three keeps the first", {0, 1}, 2, 2, Status::Cancelled, false},
        {"a failure shows the error page", {0, 0, 3}, 3, 3, Status::Failed, true},
        {"set up and announced is success", {5, 5, 5}, 3, 0, Status::Completed, false},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(one.name);
        // The doubles live through all cases, so their records are emptied. With the first case's
        // two set-ups left in place, the next case's first call would take results[2], the 3,
        // instead of results[0].
        manager->results = one.results;
        manager->setups.clear();
        manager->profiles.clear();
        manager->names.clear();
        manager->removed.clear();
        // A status left over from the case before would satisfy the wait in Continue at once.
        ended = -1;
        Start();
        Scan(archives->plainOnly);
        Scan(archives->lockedOnly);
        Scan(archives->cutOnly);
        ASSERT_EQ(workflow->GetPage()->GetArchiveLocations().size(), 3u);
        Continue();
        EXPECT_EQ(manager->setups.size(), one.setups);
        std::vector<std::string> removed;
        // removedAt counts from 1, so 3 means setups[2]. Only the set-up that was cancelled or
        // failed is taken back, together with its data; the profiles finished before it stay.
        if (one.removedAt)
            removed.push_back(manager->setups[one.removedAt - 1]->profileUID + " with data");
        EXPECT_EQ(manager->removed, removed);
        if (one.errorPage) {
            ASSERT_EQ(TopView(), "qrc:/SingleMessageView.qml");
            auto message = std::dynamic_pointer_cast<SingleMessageViewModel>(
                workflow->GetWorkflowViewModel()->GetActiveView());
            ASSERT_TRUE(message);
            EXPECT_EQ(message->property("desc").toString().toStdString(),
                      "An error occurred while setting up new profile.");
            EXPECT_EQ(message->property("actionTitle").toString().toStdString(), "Ok");
            EXPECT_EQ(ended.load(), -1) << "the page waits for the user";
            // The failed status is reported only after this click, and the events it queues have
            // to run before `ended` is compared.
            message->handleActionClicked();
            Drain();
        }
        EXPECT_EQ(ended.load(), static_cast<int>(one.status));
    }
}

TEST_F(OpenArchive, ACancelBeforeTheNextCollectionMakesNoProfile)
{
    // The user cancels on the progress page while the first profile is set up; that set-up
    // still finishes.
    struct CancelDuringFirst : RecordingManager {
        int SetupProfile(std::shared_ptr<VMRProfileSetupInfo> setup, std::shared_ptr<DraveneCommon::IProgressPresenter> p,
                         std::shared_ptr<DraveneCommon::ICancelable> c, std::shared_ptr<DraveneCommon::ILogger> l, bool n,
                         ProfilePtr& profile) override
        {
            if (auto progress = std::dynamic_pointer_cast<ProgressViewModel>(p)) {
                shownText = progress->GetMessage().toStdString();
                canCancel = progress->CanCancel();
            }
            // The progress model must serve as both presenter and cancel token. The two interfaces
            // can sit at different addresses within one object, so the presenter is cast to
            // ICancelable before comparing. With separate objects nothing would be cancelled, and
            // the expected status would not come.
            if (c && c.get() == dynamic_cast<DraveneCommon::ICancelable*>(p.get()))
                static_cast<ProgressViewModel*>(p.get())->Cancel();
            // No results are scripted, so the base returns 0: this set-up succeeds although the
            // cancel is already in place.
            return RecordingManager::SetupProfile(setup, p, c, l, n, profile);
        }
        std::string shownText;
        bool canCancel = false;
    };
    auto cancelling = std::make_shared<CancelDuringFirst>();
    cancelling->dataDirectory = manager->dataDirectory;
    // Put in place before Start, so the workflow finds this manager; the fixture's own one stays
    // idle and the checks below read `cancelling`.
    agent->profiles = cancelling;
    Start();
    Scan(archives->plainOnly);
    Scan(archives->lockedOnly);
    // The Continue helper would run events until the end, and the progress page would be gone.
    // Called directly, handleContinue has to show that page before it returns.
    workflow->GetPage()->handleContinue();
    EXPECT_EQ(TopView(), "qrc:/ProgressView.qml");
    ASSERT_TRUE(Until([&] { return ended.load() >= 0; }));
    EXPECT_EQ(ended.load(), static_cast<int>(Status::Cancelled));
    EXPECT_EQ(cancelling->setups.size(), 1u);
    EXPECT_TRUE(cancelling->removed.empty()) << "the finished profile stays";
    EXPECT_EQ(cancelling->shownText, "Opening archives, please wait ...");
    EXPECT_TRUE(cancelling->canCancel);
}

// The agent double still holds its profile manager, so the empty set-up list shows that the
// workflow gave up before calling it.
TEST_F(OpenArchive, WithoutAProfileManagerNothingIsMade)
{
    agent->running = false;
    Start();
    Scan(archives->plainOnly);
    Continue();
    EXPECT_TRUE(manager->setups.empty());
    ASSERT_EQ(TopView(), "qrc:/SingleMessageView.qml");
    auto message = std::dynamic_pointer_cast<SingleMessageViewModel>(workflow->GetWorkflowViewModel()->GetActiveView());
    ASSERT_TRUE(message);
    message->handleActionClicked();
    Drain();
    EXPECT_EQ(ended.load(), static_cast<int>(Status::Failed));
    // A profile folder would have been created right here, so an empty directory shows that the
    // check for the manager comes before any folder is made.
    EXPECT_TRUE(fs::is_empty(data.Path())) << "no data folder either";
}

// An empty page is no error: the workflow completes without a set-up. Continue would also accept
// an error page, so the status has to be compared here.
TEST_F(OpenArchive, ContinueWithoutRowsCompletes)
{
    Start();
    Continue();
    EXPECT_EQ(ended.load(), static_cast<int>(Status::Completed));
    EXPECT_TRUE(manager->setups.empty());
}

TEST_F(OpenArchive, TheOpeningOutlivesTheWindow)
{
    // The set-up blocks until the test lets it go; meanwhile the window lets the workflow go.
    struct Blocking : RecordingManager {
        // Holds its worker thread until released. If the set-up ran on the GUI thread,
        // handleContinue would never return.
        int SetupProfile(std::shared_ptr<VMRProfileSetupInfo> setup, std::shared_ptr<DraveneCommon::IProgressPresenter> p,
                         std::shared_ptr<DraveneCommon::ICancelable> c, std::shared_ptr<DraveneCommon::ILogger> l, bool n,
                         ProfilePtr& profile) override
        {
            entered = true;
            while (!release.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return RecordingManager::SetupProfile(setup, p, c, l, n, profile);
        }
        // Both flags are atomic because one thread writes them while the other polls.
        std::atomic<bool> entered {false};
        std::atomic<bool> release {false};
    };
    auto blocking = std::make_shared<Blocking>();
    blocking->dataDirectory = manager->dataDirectory;
    agent->profiles = blocking;
    Start();
    Scan(archives->plainOnly);
    // A weak pointer watches the workflow's lifetime without prolonging it.
    std::weak_ptr<OpenArchiveWorkflow> weak = workflow;
    workflow->GetPage()->handleContinue();
    // The fixture may let go only once the set-up has been entered; before that, the test could
    // not tell who keeps the workflow alive.
    ASSERT_TRUE(Until([&] { return blocking->entered.load(); }));
    workflow.reset();
    Drain();
    EXPECT_FALSE(weak.expired()) << "the worker holds the workflow";
    blocking->release = true;
    ASSERT_TRUE(Until([&] { return ended.load() >= 0; }));
    EXPECT_EQ(ended.load(), static_cast<int>(Status::Completed));
    // The worker may drop its reference a little after the ended callback has run, so the expiry
    // is polled, not checked at once.
    ASSERT_TRUE(Until([&] { return weak.expired(); }));
}

// Returns -1 when the file cannot be opened, has no such table yet or cannot be read just now. A
// caller that polls a cache under construction can treat all of these as "not there yet". Opening
// it read-only keeps the call from creating the file.
int64_t MessagesIn(const fs::path& cache)
{
    sqlite3* db = nullptr;
    int64_t count = -1;
    if (sqlite3_open_v2(cache.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* select = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM MessageDetailsV1;", -1, &select, nullptr) == SQLITE_OK &&
            sqlite3_step(select) == SQLITE_ROW)
            count = sqlite3_column_int64(select, 0);
        // Finalizing a null statement does nothing, so a failed prepare needs no branch of its
        // own.
        sqlite3_finalize(select);
    }
    // SQLite usually hands out a handle even when opening fails, so it is closed on both paths.
    sqlite3_close(db);
    return count;
}

// The real engine: the local agent's profile manager sets the profile up, which then re-indexes
// its view cache from the archives it was opened on.
class OpenArchiveInEngine : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        archives = &MadeArchives();
        ASSERT_EQ(engine.Start(), 0);
    }
    void TearDown() override
    {
        // Queued events run while the engine is still up; after Stop they could reach for parts
        // that are gone.
        Drain();
        engine.Stop();
        UiTest::TearDown();
    }

    // Scans as `scan` does, then opens the archives the scan found: the profile is set up and
    // re-indexes its view cache from them until it holds `count` messages. From "Continue" on the
    // GUI thread only sleeps, handling no events: a set-up or re-index that ran on it, or waited
    // for it, would never get there. The workflow ends once the GUI thread runs again.
    void OpenAndIndex(const std::function<void(OpenArchiveViewModel&)>& scan, int64_t count)
    {
        auto workflow = OpenArchiveWorkflow::Make();
        workflow->GetWorkflowViewModel()->OnWorkflowEnded([this](Status status) { ended = static_cast<int>(status); });
        auto page = workflow->GetPage();
        scan(*page);
        ASSERT_TRUE(Until([&] { return !page->IsLoading(); }));
        ASSERT_EQ(page->GetArchiveLocations().size(), 1u);
        page->handleContinue();

        ProfilePtr profile;
        int64_t indexed = -1;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < until) {
            if (!profile)
                profile = engine.ProfileManager()->GetProfileByName(u"Orvane Data Import");
            // The cache's folder carries UIDs made during the set-up, so it is searched by file
            // name. The engine changes the tree meanwhile: error codes keep a vanishing folder
            // from throwing, and the next round starts the walk again.
            if (cache.empty()) {
                std::error_code ec;
                for (fs::recursive_directory_iterator it(temp / "data", ec), end; !ec && it != end; it.increment(ec))
                    if (it->path().filename() == "orvane.previewcache" && it->is_regular_file(ec))
                        cache = it->path();
            }
            // The count can be reached before the re-index is over, so the status is checked too.
            // `indexed` is assigned inside the condition and keeps the last count for the failure
            // message below.
            if (profile && !cache.empty() && (indexed = MessagesIn(cache)) == count &&
                profile->GetStatus() != ProfileReindexing)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_TRUE(profile) << "no profile was set up";
        EXPECT_EQ(profile->GetProfileType(), 2);
        ASSERT_FALSE(cache.empty()) << "no view cache was made";
        EXPECT_EQ(indexed, count) << indexed << " of " << count << " messages indexed";
        // The re-index has let go of the profile before the engine stops.
        EXPECT_NE(profile->GetStatus(), ProfileReindexing);
        ASSERT_TRUE(Until([&] { return ended.load() >= 0; }));
        EXPECT_EQ(ended.load(), static_cast<int>(Status::Completed));
    }

    Archives* archives = nullptr;
    std::atomic<int> ended {-1};
    // The opened profile's view cache.
    fs::path cache;
    // The order of these three members matters: the engine is built from a path in `temp`, and
    // members are destroyed in reverse, so the engine goes before its data folder and the config
    // home.
    VelmoorTest::ScopedConfigHome home;
    VelmoorTest::TempDir temp;
    VelmoorTest::EngineStart engine {temp / "data"};
};

TEST_F(OpenArchiveInEngine, TheOpenedProfileIndexesTheWholeBackup)
{
    const int64_t backedUp = MessagesIn(archives->plainViewCache);
    // Pins the expected count to a known number. Without it, an unreadable source cache would give
    // -1 and the test would wait for that.
    ASSERT_EQ(backedUp, kMessages);
    OpenAndIndex(
        [&](OpenArchiveViewModel& page) {
            page.scanArchivesInLocalFolder(QUrl::fromLocalFile(QString::fromStdString(archives->plainOnly.string())));
        },
        backedUp);
}

// The backup lies in a folder of an FTP space rooted below the server's root, the space added to
// the engine's own space manager as the settings add one; the profile reads it there through the
// real FTP client against pyftpdlib.
class OpenArchiveInEngineOverFTP : public OpenArchiveInEngine {
protected:
    void SetUp() override
    {
        // A skip leaves SetUp before the engine starts, but TearDown still runs, with `server` and
        // `space` null.
        if (!VelmoorTest::FTPStandIn::Available())
            GTEST_SKIP() << "python3-pyftpdlib is not installed";
        OpenArchiveInEngine::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so the failure has to
        // be asked for here.
        if (HasFatalFailure())
            return;
        CurlMultiW::Initialize();
        RegisterFTPServerDrive();
        server = std::make_unique<VelmoorTest::FTPStandIn>();
        ASSERT_GT(server->Port(), 0) << "pyftpdlib did not start";
        // The archive goes to home/found below the server's root. The space is rooted at /home, so
        // inside the space the folder is just "found".
        CopyArchive(archives->plainOnly / kPlain, server->Root().Path() / "home" / "found", kPlain);
        auto drive = std::make_shared<FTPServerDrive>("127.0.0.1", server->Port(), FTPPlainOrTLS, "alice", "secret",
                                                      "orvane.velmoor.ftplogin");
        ASSERT_TRUE(drive->SaveCredentials());
        // By now the engine is running and this returns its own space manager; asked before the
        // base SetUp, it would not.
        auto manager = GetSpaceManager();
        ASSERT_TRUE(manager);
        space = manager->AddSpace("ftp-archives", u"FTP Account alice",
                                  DVFileSystem::DVPath(std::make_shared<DVFileSystem::DVPathTraitsFTP>(drive), u"/home"),
                                  {}, 1, 0);
        ASSERT_TRUE(space);
    }
    void TearDown() override
    {
        // The engine stops first, then the space and the drive factory are let go, and the server
        // goes last, so nothing is cut off from it while still at work.
        OpenArchiveInEngine::TearDown();
        space.reset();
        SetFTPDriveFactory(nullptr);
        server.reset();
    }

    std::unique_ptr<VelmoorTest::FTPStandIn> server;
    std::shared_ptr<ISpace> space;
};

TEST_F(OpenArchiveInEngineOverFTP, TheOpenedProfileIndexesTheWholeBackupOnTheServer)
{
    const int64_t backedUp = MessagesIn(archives->plainViewCache);
    ASSERT_EQ(backedUp, kMessages);
    // As the folder picker hands the chosen folder over.
    OpenAndIndex(
        [&](OpenArchiveViewModel& page) {
            // Combining the space's root /home with "found" gives /home/found, the folder SetUp
            // filled.
            page.scanArchivesInSpaceFolder(QStringLiteral("ftp-archives"),
                                           new DVPathFolderInfoModel(&page, space->GetLocation().Combine(u"found")));
        },
        backedUp);
    // The archive was read where it lies on the server: only there is it.
    const auto commands = server->CommandsSince(0);
    // RETR is FTP's download command; seeing one shows that file contents were fetched, not just
    // folders listed.
    EXPECT_FALSE(VelmoorTest::FTPStandIn::Only(commands, {"RETR"}).empty());
    // Joining the space's root to a path that already contains it would ask for home/home/found.
    for (const auto& command : commands)
        EXPECT_EQ(command.find("home/home"), std::string::npos) << command;

    // The next start finds the archive on the server again: a rebuild of the cache from scratch
    // indexes the whole backup once more.
    engine.Stop();
    ASSERT_EQ(engine.Start(), 0);
    // The profile is looked up by name again, because the earlier object belonged to the stopped
    // engine.
    auto reopened = std::dynamic_pointer_cast<VMRProfileBase>(engine.ProfileManager()->GetProfileByName(u"Orvane Data Import"));
    ASSERT_TRUE(reopened);
    // Called directly on this thread: the rebuild is done when it returns, so the count can be
    // read without polling.
    EXPECT_EQ(reopened->ReIndex(true), 0);
    EXPECT_EQ(MessagesIn(cache), backedUp);
}

}  // namespace
