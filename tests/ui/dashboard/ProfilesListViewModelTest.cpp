/*
 * Runs ProfilesListViewModel against a fake agent and checks its two lists, the profile items and
 * the task items. The fixture installs its own agent manager for the time of a test and puts the
 * former one back afterwards. A test adds profiles, opens the model, then changes a profile and
 * posts the notification that tells of it; the change comes first, so that whatever the model
 * reads in answer is already new. Results arrive asynchronously, which is why the checks poll with
 * Until or call Drain before they read.
 */
#include "ui/dashboard/ProfilesListViewModel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "assets/SyncProgressData.h"
#include "core/notify/DVNotificationCenter.h"
#include "core/text/StringConversions.h"
#include "profiles/engine/ProfileNotifications.h"
#include "tests/agents/usb/AgentDoubles.h"
#include "tests/ui/dashboard/DashboardDoubles.h"
#include "tests/ui/framework/UiTestSupport.h"
#include "ui/dashboard/ProfileInfoItem.h"
#include "ui/framework/DVUINotificationItem.h"
#include "ui/framework/IconPaths.h"
#include "ui/framework/ItemObjectList.h"
#include "ui/workflows/ExportNotifications.h"
#include "ui/workflows/ProgressViewModel.h"

namespace {

using namespace VMRAppCommon;
using DashboardTest::TestProfile;
using VelmoorUiTest::UiTest;
using namespace std::chrono_literals;

// Hands out its profiles in the order they were added.
class OrderedProfiles : public AgentDoubles::ProfileManager {
public:
    // An empty std::function tests as false, so a call without a filter gets the whole list. The
    // filter runs with the lock held and must not call back into this object, as std::mutex is not
    // recursive.
    ProfileList GetProfiles(std::function<bool(ProfilePtr)> filter) override
    {
        std::lock_guard<std::mutex> hold(lock_);
        ProfileList out;
        for (const auto& profile : list_)
            if (!filter || filter(profile))
                out.push_back(profile);
        // The caller gets a list of its own and can walk it while a test appends more.
        return out;
    }
    // Shares the lock with GetProfiles, so a profile can be added while an opened model is listing
    // on another thread. Duplicates are not looked for: a profile appended twice is handed out
    // twice.
    void Append(const ProfilePtr& profile)
    {
        std::lock_guard<std::mutex> hold(lock_);
        list_.push_back(profile);
    }

private:
    std::mutex lock_;
    ProfileList list_;
};

// Reads the name through the Qt property, as a view would, and so needs no knowledge of the row's
// class. A row without that property would give an empty string.
std::vector<std::string> ProfileNames(ItemObjectList* list)
{
    std::vector<std::string> names;
    for (qint64 at = 0; at < list->GetCount(); ++at)
        names.push_back(list->getObjectAtIndex(at)->property("profileName").toString().toStdString());
    return names;
}

// Values copied out of a row, so that a check does not hold on to an item that the next change of
// the list may replace.
struct TaskRow {
    std::string id;
    std::string title;
    std::string desc;
    std::string icon;
    int type;
};

// Meant for the task list, whose rows are DVUINotificationItem objects; the profile rows are read
// with ProfileNames instead.
std::vector<TaskRow> TaskRows(ItemObjectList* list)
{
    std::vector<TaskRow> rows;
    for (qint64 at = 0; at < list->GetCount(); ++at) {
        auto* item = qobject_cast<DVUINotificationItem*>(list->getObjectAtIndex(at));
        // The type is kept as an int, which compares with the enumerators and prints as a number
        // when a check fails.
        rows.push_back({item->GetId(), item->GetTitle().toStdString(), item->GetDesc().toStdString(),
                        item->GetIcon().toStdString(), static_cast<int>(item->GetType())});
    }
    return rows;
}

// The one row a running import of "Import Box" shows.
void ExpectRunningImportRow(ItemObjectList* list)
{
    const auto rows = TaskRows(list);
    // A fatal assertion leaves this helper alone: the reads of rows[0] are skipped on an empty
    // list, but the calling test goes on.
    ASSERT_EQ(rows.size(), 1u);
    // The id ends in the profile's uid, which Add makes from the name: "Import Box" becomes
    // "uid-Import Box".
    EXPECT_EQ(rows[0].id, "com.orvane.import.process.uid-Import Box");
    EXPECT_EQ(rows[0].title, "Import Box: Importing Data.");
    EXPECT_EQ(rows[0].type, DVUINotificationItem::PROGRESS_NOTIFICATION);
}

// From here on ProfileList names this fixture. OrderedProfiles stands above it and so still means
// the list type of the same name.
class ProfileList : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // Has to be read before SetAgentManager replaces it, or TearDown would have nothing to
        // restore.
        previous_ = GetAgentManager();
        agents = std::make_shared<AgentDoubles::AgentManager>();
        agent = std::make_shared<AgentDoubles::Agent>("local-agent");
        agent->profiles = profiles;
        agents->agents["local-agent"] = agent;
        // Installed last, when the agent and its profiles are in place, so that nobody who asks
        // for the manager finds it half filled.
        SetAgentManager(agents);
    }
    // Drains while the doubles are still installed, so that work left over from the test does not
    // run against the restored manager.
    void TearDown() override
    {
        Drain();
        SetAgentManager(previous_);
        UiTest::TearDown();
    }
    // Appends a profile without announcing it: an opened model has to be told by a notification.
    // The uid comes from the name, so two profiles of one name would share it; the tests keep the
    // names distinct.
    std::shared_ptr<TestProfile> Add(const std::u16string& name, int type = ProfileKindBackup, uint64_t flags = 0)
    {
        auto profile = std::make_shared<TestProfile>(name, "uid-" + DraveneStringUtilities::UTF16ToUTF8(name), type);
        // Set before Append, because a listing on another thread may see the profile as soon as it
        // is in the list.
        profile->flagWord = flags;
        profiles->Append(profile);
        return profile;
    }
    // The predicate accepts whatever it is asked about, so a profile missing from the list was
    // left out by the model itself. Drain lets the first load arrive before the test reads.
    std::shared_ptr<ProfilesListViewModel> Open()
    {
        auto model = MakeViewModel<ProfilesListViewModel>(
            [](std::shared_ptr<IVMRAgent>, std::shared_ptr<IVMRProfile>) { return true; });
        Drain();
        return model;
    }
    // Needs nothing of the fixture, and so can also be called from the announcing thread of the
    // last test.
    static void Post(std::shared_ptr<DraveneMIMEEngineCommon::IDVNotification> notification)
    {
        DraveneMIMEEngineCommon::DVNotificationCenter::Instance()->PostNotification(std::move(notification));
    }

    std::shared_ptr<AgentDoubles::AgentManager> agents;
    std::shared_ptr<AgentDoubles::Agent> agent;
    std::shared_ptr<OrderedProfiles> profiles = std::make_shared<OrderedProfiles>();

private:
    std::shared_ptr<IVMRAgentManager> previous_;
};

// Three keys in turn. Flag value 2 outweighs the rest: "aardvark" is a backup profile and still
// comes last. The type outweighs the name: "Imported" follows "beta" although 'I' (0x49) is below
// 'b' (0x62). Within a type the name decides, with case: "Mailbox" comes before "beta" as 'M' is
// 0x4D, and "Mail" before "Mailbox" as its prefix.
TEST_F(ProfileList, ProfilesAreOrderedByArchivedTypeAndCodeUnits)
{
    Add(u"aardvark", ProfileKindBackup, 2);
    Add(u"beta");
    Add(u"Opened", ProfileKindArchive);
    Add(u"Alpha");
    Add(u"Imported", ProfileKindImport);
    // By code units, not code points: the surrogate pair (0xD83D ...) comes before 0xFF21 though
    // its character is the larger.
    Add(u"\U0001F600 smile");
    Add(u"\uFF21 wide");
    Add(u"Mailbox");
    Add(u"Mail");
    // Flag values 4 and 32 each keep a profile out of the list, so neither of these two names is
    // expected below.
    Add(u"Dying", ProfileKindBackup, 4);
    Add(u"Hidden", ProfileKindBackup, 32);
    auto model = Open();
    // The names are compared here as UTF-8, where 0xF0 is above 0xEF. Sorting by these bytes would
    // swap the smile and the wide entry, so the order has to be made on the UTF-16 text.
    EXPECT_EQ(ProfileNames(model->ProfileItems()),
              (std::vector<std::string> {"Alpha", "Mail", "Mailbox", "beta", "\xF0\x9F\x98\x80 smile",
                                         "\xEF\xBC\xA1 wide", "Imported", "Opened", "aardvark"}));
}

TEST_F(ProfileList, ProfileEventsRebuildTheList)
{
    auto first = Add(u"First");
    auto model = Open();
    ASSERT_EQ(model->ProfileItems()->GetCount(), 1);
    auto second = Add(u"Second");
    Post(std::make_shared<NewVMRProfileNotification>(second));
    EXPECT_TRUE(Until([&] { return model->ProfileItems()->GetCount() == 2; }));
    // The manager goes on handing out this profile. The flag is set before the post because a list
    // built anew leaves out a profile with 4, as the ordering test shows.
    first->flagWord = 4;
    Post(std::make_shared<VMRProfileWillDeleteNotification>(first));
    EXPECT_TRUE(Until([&] { return ProfileNames(model->ProfileItems()) == std::vector<std::string> {"Second"}; }));
}

TEST_F(ProfileList, AnImportShowsARunningRowThenAFinishedRow)
{
    auto importing = Add(u"Import Box", ProfileKindImport);
    // Matters at the end of the test: a run that finished with status 0 shows the icon of this
    // source type.
    importing->sourceType = 6;
    Add(u"Other");
    auto model = Open();
    ASSERT_EQ(model->ProfileItems()->GetCount(), 2);

    // The run status and the progress record are both in place before the notification goes out.
    importing->runStatus = ProfileSyncRunning;
    auto record = std::make_shared<DraveneMIMEEngineCommon::SyncProgressData>();
    record->phase = DraveneMIMEEngineCommon::SyncProgressUpdate;
    record->overallPercent = 40;
    importing->SetSyncProgress(record);
    Post(std::make_shared<DraveneMIMEEngineCommon::SyncProgressUpdateNotification>(importing));
    EXPECT_TRUE(Until([&] { return model->TaskItems()->GetCount() == 1; }));
    // A running import moves from the profile list to the task list. It comes back when the run
    // has ended, which the count of 2 below checks.
    EXPECT_TRUE(Until([&] { return ProfileNames(model->ProfileItems()) == std::vector<std::string> {"Other"}; }));
    ExpectRunningImportRow(model->TaskItems());
    auto* running = qobject_cast<DVUINotificationItem*>(model->TaskItems()->getObjectAtIndex(0));
    // The percentage becomes a fraction, 40 giving 0.4. In double, 40 divided by 100 rounds to the
    // same value as the literal, so the exact comparison can hold.
    EXPECT_TRUE(Until([&] { return running->GetProgress() == 0.4; }));
    EXPECT_EQ(running->GetActionIcon().toStdString(), "qrc:/Common/Resources/stop_64.png");
    running->handleActionInvoked();
    // The counter is atomic and polled, as the cancel may reach the profile from another thread
    // and after the call has returned.
    EXPECT_TRUE(Until([&] { return importing->cancels.load() == 1; })) << "the stop button cancels the run";

    struct Case {
        uint16_t status;
        std::string icon;
    } cases[] = {{2, "qrc:/Common/Resources/error_64.png"}, {0, GetSourceTypeIconPath(6)}};
    for (const auto& one : cases) {
        importing->runStatus = ProfileReady;
        importing->SetLast(one.status);
        importing->SetSyncProgress(nullptr);
        Post(std::make_shared<DraveneMIMEEngineCommon::SyncProgressUpdateNotification>(importing));
        // The icon belongs in the condition: in the second round the finished row of the first is
        // still there, and type and count alone would be met before the new status has arrived.
        EXPECT_TRUE(Until([&] {
            auto now = TaskRows(model->TaskItems());
            return now.size() == 1 && now[0].type == DVUINotificationItem::INFO_NOTIFICATION && now[0].icon == one.icon;
        })) << one.status;
        const auto rows = TaskRows(model->TaskItems());
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].title, "Import Box: Import finished.");
        EXPECT_EQ(rows[0].desc, importing->GetLastSyncStatus().GetDescription());
        EXPECT_TRUE(Until([&] { return model->ProfileItems()->GetCount() == 2; }));
    }
    model->clearNotifications();
    Drain();
    EXPECT_EQ(model->TaskItems()->GetCount(), 0);
}

// An import that runs but has reported no progress yet (or never will) is shown as its activity:
// the page is not the empty one while the dashboard counts the profile.
TEST_F(ProfileList, ARunningImportWithoutProgressIsShownAsItsActivity)
{
    auto importing = Add(u"Import Box", ProfileKindImport);
    // Set before the model is opened and not announced, so the row has to come from the first
    // load.
    importing->runStatus = ProfileSyncRunning;
    auto model = Open();
    EXPECT_EQ(model->ProfileItems()->GetCount(), 0);
    ExpectRunningImportRow(model->TaskItems());
    auto* running = qobject_cast<DVUINotificationItem*>(model->TaskItems()->getObjectAtIndex(0));
    running->handleActionInvoked();
    EXPECT_TRUE(Until([&] { return importing->cancels.load() == 1; })) << "the stop button cancels the run";

    // A rebuild of the list keeps the one row, and the first step of progress moves it.
    Add(u"Other");
    // The notification names the import although "Other" is the new profile: the event makes the
    // model list its profiles again, so "Other" appears and the running import stays out.
    Post(std::make_shared<NewVMRProfileNotification>(importing));
    EXPECT_TRUE(Until([&] { return model->ProfileItems()->GetCount() == 1; }));
    auto record = std::make_shared<DraveneMIMEEngineCommon::SyncProgressData>();
    record->phase = DraveneMIMEEngineCommon::SyncProgressUpdate;
    record->overallPercent = 40;
    importing->SetSyncProgress(record);
    Post(std::make_shared<DraveneMIMEEngineCommon::SyncProgressUpdateNotification>(importing));
    EXPECT_TRUE(Until([&] {
        // Fetched again at each poll, since a rebuild may have replaced the row, and checked for
        // null in case the list is empty at that moment.
        auto* row = qobject_cast<DVUINotificationItem*>(model->TaskItems()->getObjectAtIndex(0));
        return model->TaskItems()->GetCount() == 1 && row && row->GetProgress() == 0.4;
    }));
}

TEST_F(ProfileList, ExportRowsFollowTheirProgressPageAndEndWithTheirStatus)
{
    auto profile = Add(u"Mail");
    auto& store = profile->AddStore("store");
    // Belongs to no profile in the list, so its export must not get a row.
    auto stranger = std::make_shared<ProfileEngineTest::ScriptedStore>(u"elsewhere");
    auto model = Open();
    struct Case {
        int status;
        std::string desc;
        std::string icon;
    } cases[] = {
        {0, "Operation Succeeded. Export finished. Please check log for details", "qrc:/Common/Resources/success_64.png"},
        {1, "Operation Canceled. Export finished. Please check log for details", "qrc:/Common/Resources/warning_64.png"},
        {2, "Operation Failed. Export finished. Please check log for details", "qrc:/Common/Resources/error_64.png"},
        {3, "Operation Failed. Export finished. Please check log for details", "qrc:/Common/Resources/error_64.png"},
    };
    for (const auto& one : cases) {
        auto page = MakeViewModel<ProgressViewModel>();
        // Posted before the export that is waited for. The Drain after the wait gives an unwanted
        // second row the chance to show up before the count is checked.
        Post(std::make_shared<ExportStartedNotification>(stranger, MakeViewModel<ProgressViewModel>(), u"Elsewhere"));
        Post(std::make_shared<ExportStartedNotification>(store.store, page, u"Export Inbox"));
        EXPECT_TRUE(Until([&] { return model->TaskItems()->GetCount() >= 1; }));
        Drain();
        auto rows = TaskRows(model->TaskItems());
        ASSERT_EQ(rows.size(), 1u) << "an export of a store no listed profile holds gets no row";
        // The number in the id is what ties the end to its row: ExportEndedNotification is posted
        // below with a null store and this number.
        EXPECT_EQ(rows[0].id, "com.orvane.export.process." + ExportNumberOf(page.get()));
        EXPECT_EQ(rows[0].title, "Export Inbox");
        auto* running = qobject_cast<DVUINotificationItem*>(model->TaskItems()->getObjectAtIndex(0));
        // The total comes after the start.
        OnWorker([&] {
            page->SetTotal(400);
            page->SetProgress(100);
        });
        // 100 of 400 is 0.25, which a double holds exactly.
        EXPECT_TRUE(Until([&] { return running->GetProgress() == 0.25; })) << running->GetProgress();
        running->handleActionInvoked();
        // Checked without waiting: the row's action has to set the page's flag before it returns.
        EXPECT_TRUE(page->IsCancelled());

        // The page is cancelled in each round, yet the verdict follows the posted status: with 0
        // the row still reads "Operation Succeeded".
        Post(std::make_shared<ExportEndedNotification>(nullptr, one.status, u"/tmp/out", ExportNumberOf(page.get())));
        EXPECT_TRUE(Until([&] {
            auto now = TaskRows(model->TaskItems());
            return now.size() == 1 && now[0].type == DVUINotificationItem::INFO_NOTIFICATION;
        }));
        rows = TaskRows(model->TaskItems());
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].desc, one.desc);
        EXPECT_EQ(rows[0].icon, one.icon) << "the ended run's icon tells its verdict";
        EXPECT_EQ(rows[0].title, "Export Inbox");
        // The next round expects exactly one row and so has to start from an empty list.
        model->clearNotifications();
        Drain();
        EXPECT_EQ(model->TaskItems()->GetCount(), 0);
    }
    Post(std::make_shared<ExportEndedNotification>(nullptr, 0, u"/tmp/out", "999999"));
    // There is no event to wait for when nothing should happen, so a wrong row gets a moment to
    // arrive.
    std::this_thread::sleep_for(50ms);
    Drain();
    EXPECT_EQ(model->TaskItems()->GetCount(), 0) << "an end without a shown start stays silent";
}

TEST_F(ProfileList, ClosingThePageWhileExportsAreAnnouncedDoesNotWait)
{
    auto profile = Add(u"Mail");
    auto& store = profile->AddStore("store");
    auto storeObject = store.store;
    std::atomic<bool> stop {false};
    // The thread captures by reference. The flag and the store live in this function and outlast
    // it because of the join below.
    std::thread announcer([&] {
        while (!stop.load()) {
            Post(std::make_shared<ExportStartedNotification>(storeObject, MakeViewModel<ProgressViewModel>(), u"E"));
            std::this_thread::sleep_for(1ms);
        }
    });
    for (int round = 0; round < 20; ++round) {
        auto model = Open();
        // The result is not checked: a round in which no row came in time still closes the model
        // under fire.
        Until([&] { return model->TaskItems()->GetCount() > 0; });
        const auto started = std::chrono::steady_clock::now();
        model.reset();
        // A close that blocked for good would hang in reset above; the limit catches one that
        // waits long and then returns.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 5s) << "round " << round;
    }
    stop = true;
    // Joined before the last Drain, so that no further start can be posted after it.
    announcer.join();
    Drain();
}

}  // namespace
