/*
 * Checks which activity items the centre shows, changes and withdraws, with fake sources, a
 * settable clock and scripted tasks standing in for the engine. A typical test changes a fake
 * profile, task, space or agent, then delivers a notification about it or calls the handler from a
 * worker, drains the notification thread and looks the item up by its id. The outcome is read in
 * three places: the centre's own table, the tray's list held by the application object, and the
 * sorted lists of the dashboard. Sources, clock, application information and handler are
 * process-wide, so the fixture installs them before each test and takes them away in a fixed
 * order. The tests of the dashboard lists and of the agent adapter do without that fixture.
 */
#include "ui/workflows/UIActivityHandler.h"
#include "agents/security/AppSecurityManager.h"
#include "agents/spaces/ClientSpace.h"
#include "agents/usb/SnapshotAgent.h"
#include "app/SnapshotAgentAdapter.h"
#include "app/VMRApp.h"
#include "core/appinfo/IAppInfo.h"
#include "core/sqlite/AppPreferences.h"
#include "profiles/engine/IAppTaskManager.h"
#include "profiles/engine/ProfileNotifications.h"
#include "profiles/engine/SenderStatusUpdateNotification.h"
#include "streams/fs/FTPDrive.h"
#include "streams/fs/PathTraits.h"
#include "tasks/AppTaskUpdatedNotification.h"
#include "ui/framework/DashViewModel.h"
#include "ui/framework/ItemObjectList.h"
#include "ui/framework/MessageModels.h"
#include "ui/framework/UpdateCheck.h"
#include "ui/framework/WrapperModels.h"
#include "ui/settings/ProfileSettingsViewModel.h"
#include "ui/workflows/ActivityItemIds.h"
#include "ui/workflows/DVWorkflowViewModel.h"
#include "ui/workflows/DashboardWorkflow.h"
#include "ui/workflows/ExportNotifications.h"
#include "ui/workflows/ProgressViewModel.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "tests/app/gui/ActivityTestSupport.h"
#include "tests/support/TempDir.h"
#include "tests/support/taskdoubles/TaskDoubles.h"

namespace {

using namespace VMRAppCommon;
using namespace VelmoorActivityTest;
using Type = DVUINotificationItem::NotificationType;
using VelmoorAppTest::DrainEvents;
using VelmoorAppTest::OnWorker;
using VelmoorAppTest::UntilTrue;
namespace Ids = ActivityIds;

// Makes an item without handing it to the centre. Two calls with the same id give two separate
// objects, which lets a test tell an item that was replaced from one that was updated in place.
std::shared_ptr<DVUINotificationItem> Item(const std::string& id, Type type, int priority, const std::string& title)
{
    return MakeViewModel<DVUINotificationItem>(id, type, priority, "qrc:/Common/Resources/error_64.png", title, false);
}

// Returns the titles in row order, read through the Qt property, so the class of the rows does not
// matter. A null list, or an object of another class, gives an empty vector instead of a crash; an
// empty result alone does not prove that the list exists.
std::vector<std::string> Titles(QObject* list)
{
    auto* items = qobject_cast<ItemObjectList*>(list);
    std::vector<std::string> titles;
    for (qint64 row = 0; items && row < items->GetCount(); ++row)
        titles.push_back(items->getObjectAtIndex(row)->property("title").toString().toStdString());
    return titles;
}

// The app information the reminders compare with: build 24295.

class ActivityCentre : public ::testing::Test {
protected:
    // Sources, clock and application information are set before the handler is created, so that it
    // cannot pick up what an earlier test left. The old application information is kept, because
    // TearDown has to put it back.
    void SetUp() override
    {
        sources = std::make_shared<FakeSources>();
        SetActivitySources(sources);
        // The clock reads the member at each call, so a test can move time by storing another
        // value. The lambda holds the fixture's address and must be unset before the fixture is
        // destroyed.
        SetActivityClock([this] { return now.load(); });
        previousInfo_ = GetAppInfo();
        appInfo = std::make_shared<VelmoorActivityTest::TestAppInfo>();
        SetAppInfo(appInfo);
        // The preference outlives a single test. It is removed here and again in TearDown, so that
        // the update reminder starts with nothing stored.
        DraveneCommon::GetAppPreferences()->Remove(kLatestBuildPreference);
        UIActivityHandler::Create();
        handler = UIActivityHandler::GetInstance();
        ASSERT_TRUE(handler);
    }
    // The order matters: the dashboard closes on the notification thread while the handler still
    // lives, then the handler is shut down, then the tray and the opener are cleared, and the
    // fakes go last, because work still pending until then may ask them.
    void TearDown() override
    {
        // A second reference for the posted lambda to copy, since the lambda may run after this
        // line has passed. Both of the test's own references are dropped before Shutdown, once the
        // drain has let the closing run.
        auto closing = handler;
        DraveneCommon::PostToNotificationThread([closing] { closing->CloseDashboard(); });
        DrainNotifications();
        handler.reset();
        closing.reset();
        UIActivityHandler::Shutdown();
        DrainNotifications();
        // The list belongs to the application object, which outlives the fixture; items left in it
        // would be counted by the next test.
        Tray()->Clear();
        VMRApp::Instance()->SetDashboardOpener(nullptr);
        DrainEvents();
        SetActivitySources(nullptr);
        SetActivityClock(nullptr);
        SetAppTaskManager(nullptr);
        SetAppInfo(previousInfo_);
        DraveneCommon::GetAppPreferences()->Remove(kLatestBuildPreference);
    }

    static ItemObjectList* Tray()
    {
        return qobject_cast<ItemObjectList*>(VMRApp::Instance()->GetDashNotifications());
    }
    // Entries of the tray list that are this very item.
    static int InTray(const std::shared_ptr<DVUINotificationItem>& item)
    {
        // Compares addresses, not ids, so a replaced item and its successor under the same id are
        // told apart. The result is a count, so an item listed twice shows as 2.
        int found = 0;
        for (qint64 row = 0; row < Tray()->GetCount(); ++row)
            found += Tray()->getObjectAtIndex(row) == item.get() ? 1 : 0;
        return found;
    }
    // Counts by id, whichever object carries it: 1 after a replacement shows that the old entry
    // left as well as that the new one came. Rows of another class are passed over.
    static int TrayCountOf(const std::string& id)
    {
        int found = 0;
        for (qint64 row = 0; row < Tray()->GetCount(); ++row) {
            auto* item = qobject_cast<DVUINotificationItem*>(Tray()->getObjectAtIndex(row));
            found += item && item->GetId() == id ? 1 : 0;
        }
        return found;
    }
    // Opens the dashboard and fetches it in two separate calls, because the opening is finished
    // only after the drain. The second lambda writes into a local variable, which relies on
    // OnWorker not returning before the lambda has ended.
    std::shared_ptr<DashboardWorkflow> OpenDashboard()
    {
        OnWorker([this] { handler->OpenDashboard(true); });
        DrainNotifications();
        std::shared_ptr<DashboardWorkflow> dashboard;
        OnWorker([&] { dashboard = handler->GetDashboard(); });
        return dashboard;
    }
    static void Post(std::shared_ptr<DraveneMIMEEngineCommon::IDVNotification> notification)
    {
        Deliver(std::move(notification));
    }

    std::shared_ptr<FakeSources> sources;
    std::shared_ptr<VelmoorActivityTest::TestAppInfo> appInfo;
    std::shared_ptr<UIActivityHandler> handler;
    // Seconds, as the reminder test's 86400 for one day shows. Atomic because the clock may be
    // read on another thread than the one that sets it.
    std::atomic<int64_t> now {1'700'000'000};

private:
    std::shared_ptr<IAppInfo> previousInfo_;
};

// --- The item table ---------------------------------------------------------------------------

TEST_F(ActivityCentre, OneItemPerIdInTableAndTray)
{
    auto first = Item("com.orvane.test.one", Type::ACTION_NOTIFICATION, 5, "first");
    auto second = Item("com.orvane.test.one", Type::ACTION_NOTIFICATION, 5, "second");
    auto quiet = Item("com.orvane.test.quiet", Type::INFO_NOTIFICATION, 1, "quiet");
    auto fleeting = Item("com.orvane.test.fleeting", Type::INFO_NOTIFICATION, 1, "fleeting");
    // The second argument of AddItem decides about the tray: "quiet" is passed false and must be
    // found in the table without a tray entry. The calls post their work, so nothing may be
    // checked before the drain.
    OnWorker([&] {
        handler->AddItem(first, true, false);
        handler->AddItem(second, true, false);
        handler->AddItem(quiet, false, false);
        // Posted in order from one thread: the removal follows the addition.
        handler->AddItem(fleeting, true, false);
        handler->RemoveItem("com.orvane.test.fleeting");
        handler->RemoveItem("com.orvane.test.unknown");
    });
    DrainNotifications();
    // The later item with the same id wins in both places: the table returns the second object,
    // and the tray holds it once while the first is gone.
    EXPECT_EQ(Find("com.orvane.test.one"), second);
    EXPECT_EQ(InTray(first), 0);
    EXPECT_EQ(InTray(second), 1);
    EXPECT_EQ(Find("com.orvane.test.quiet"), quiet);
    EXPECT_EQ(InTray(quiet), 0);
    EXPECT_EQ(Find("com.orvane.test.fleeting"), nullptr);
    EXPECT_EQ(InTray(fleeting), 0);
    // Starts as true, so that the check fails if the answer is never written.
    bool has = true;
    OnWorker([&] { has = handler->HasItem("com.orvane.test.unknown"); });
    EXPECT_FALSE(has);

    // After the shutdown has run, notifications no longer reach the centre.
    UIActivityHandler::Shutdown();
    // Shutdown takes effect on the notification thread, so the drain has to come before
    // GetInstance is asked.
    DrainNotifications();
    EXPECT_EQ(UIActivityHandler::GetInstance(), nullptr);
    auto profile = std::make_shared<TestProfile>(u"Work", "P1");
    Post(std::make_shared<VMRProfileNewFolderDetectedNotification>(profile));
    bool reached = true;
    // The fixture's own reference keeps the handler object alive after the shutdown, so it can
    // still be asked whether the notification reached it.
    OnWorker([&] { reached = handler->HasItem("com.orvane.action.showfoldersettings.profile.P1"); });
    EXPECT_FALSE(reached);
}

TEST_F(ActivityCentre, DashboardShowsEarlierItemsSortedAndFollowsChanges)
{
    // Initialize adds the three set-up offers that the task list is expected to show below.
    OnWorker([&] { handler->Initialize(); });
    // Added out of order on purpose, and with the dashboard still closed: it has to take these
    // items over when it opens, and sort them itself.
    OnWorker([&] {
        handler->AddItem(Item("com.orvane.test.info", Type::INFO_NOTIFICATION, 1, "info 1"), true, false);
        handler->AddItem(Item("com.orvane.test.action21", Type::ACTION_NOTIFICATION, 21, "action 21"), true, false);
        handler->AddItem(Item("com.orvane.test.action5", Type::ACTION_NOTIFICATION, 5, "action 5"), true, false);
        handler->AddItem(Item("com.orvane.test.progress", Type::PROGRESS_NOTIFICATION, 20, "running"), true, false);
    });
    DrainNotifications();
    auto dashboard = OpenDashboard();
    ASSERT_TRUE(dashboard);
    DrainEvents();
    auto dash = dashboard->GetDashViewModel();
    EXPECT_EQ(Titles(dash->GetTaskList()),
              (std::vector<std::string>{"Setup Application Level Security Now", "Setup a new Storage Space now",
                                        "Setup a new backup now"}));
    // Action items come before information items whatever their priority: "info 1" has the lowest
    // number and is still last. Within a type the lower number comes first, so 5 stands before 21.
    EXPECT_EQ(Titles(dash->GetNotificationList()), (std::vector<std::string>{"action 5", "action 21", "info 1"}));
    EXPECT_EQ(Titles(dash->GetActivityList()), std::vector<std::string>{"running"});
    // The offers are neither in the tray's list nor desktop messages.
    EXPECT_EQ(TrayCountOf(Ids::kSetupSpace), 0);
    EXPECT_EQ(TrayCountOf(Ids::kSetupLocalBackup), 0);

    // Opening again builds nothing.
    const size_t stack = VMRApp::Instance()->GetWorkflowViewModel()->GetStackSize();
    // The second opening has to return the same object and leave the workflow stack at its size,
    // so no second page is laid over the first.
    EXPECT_EQ(OpenDashboard(), dashboard);
    EXPECT_EQ(VMRApp::Instance()->GetWorkflowViewModel()->GetStackSize(), stack);

    // Later changes reach the open dashboard.
    OnWorker([&] {
        // Priority 1 is the lowest among the action items, so the new line has to appear at the
        // top, not at the end where it was added.
        handler->AddItem(Item("com.orvane.test.action1", Type::ACTION_NOTIFICATION, 1, "action 1"), true, false);
        handler->RemoveItem("com.orvane.test.info");
    });
    DrainNotifications();
    EXPECT_EQ(Titles(dash->GetNotificationList()), (std::vector<std::string>{"action 1", "action 5", "action 21"}));
    // An id added again replaces its line there too.
    OnWorker([&] {
        // The same id comes back with priority 50 instead of 5: the old line goes, and the new one
        // is sorted by its own priority, behind 21.
        handler->AddItem(Item("com.orvane.test.action5", Type::ACTION_NOTIFICATION, 50, "action 5 again"), true, false);
    });
    DrainNotifications();
    EXPECT_EQ(Titles(dash->GetNotificationList()),
              (std::vector<std::string>{"action 1", "action 21", "action 5 again"}));
    // The replacement must not leave the earlier object in the tray beside the new one.
    EXPECT_EQ(TrayCountOf("com.orvane.test.action5"), 1);
}

TEST(DashboardLists, SortOrders)
{
    // The items are added in the order given and named "type/priority", with the type as its
    // number: "1/5" is an action item of priority 5, "0/1" an information item of priority 1,
    // "3/2" a task item of priority 2. The expected strings therefore depend on the numbers of the
    // enumeration.
    struct Case {
        std::vector<std::pair<Type, int>> added;
        std::vector<std::string> notifications;
        std::vector<std::string> tasks;
    };
    // The last case tells numbers from text: sorted as text, "150" would come before "90", but the
    // list has to read 0, 90, 150, 520. The third puts an action item of priority 21 before an
    // information item of priority 10.
    const std::vector<Case> cases = {
        {{{Type::INFO_NOTIFICATION, 1}, {Type::ACTION_NOTIFICATION, 5}}, {"1/5", "0/1"}, {}},
        {{{Type::TASK_NOTIFICATION, 2}, {Type::TASK_NOTIFICATION, 1}}, {}, {"3/1", "3/2"}},
        {{{Type::ACTION_NOTIFICATION, 21}, {Type::INFO_NOTIFICATION, 10}, {Type::ACTION_NOTIFICATION, 5}},
         {"1/5", "1/21", "0/10"},
         {}},
        {{{Type::TASK_NOTIFICATION, 520}, {Type::TASK_NOTIFICATION, 0}, {Type::TASK_NOTIFICATION, 90},
          {Type::TASK_NOTIFICATION, 150}},
         {},
         {"3/0", "3/90", "3/150", "3/520"}},
    };
    for (const auto& c : cases) {
        auto dash = MakeViewModel<DashViewModel>();
        // The test holds a reference to each item, so no line can disappear merely because its
        // item lost its last owner.
        std::vector<std::shared_ptr<DVUINotificationItem>> keep;
        for (const auto& [type, priority] : c.added) {
            keep.push_back(Item("com.orvane.test", type, priority, std::to_string(type) + "/" + std::to_string(priority)));
            dash->AddNotification(keep.back());
        }
        DrainEvents();
        EXPECT_EQ(Titles(dash->GetNotificationList()), c.notifications);
        EXPECT_EQ(Titles(dash->GetTaskList()), c.tasks);
        // An item that is not listed changes nothing when removed.
        dash->RemoveNotification(Item("com.orvane.test", Type::TASK_NOTIFICATION, 1, "stranger"));
        DrainEvents();
        EXPECT_EQ(Titles(dash->GetTaskList()), c.tasks);
    }
}

// An item leaves the list it was filed in, whatever its type has become since (a progress line
// given a text turns into an information line), and one removal takes one filing.
TEST(DashboardLists, RemovalFindsTheListTheItemWasFiledIn)
{
    struct Case {
        Type filedAs;
        Type changedTo;
        int filings;
    };
    // The first three cases change the type so that it points to another list than the one the
    // item was filed in; a removal that went by the present type would search the wrong list. The
    // last keeps the type and files the item twice, to see that one removal takes one line.
    const std::vector<Case> cases = {
        {Type::PROGRESS_NOTIFICATION, Type::INFO_NOTIFICATION, 1},
        {Type::INFO_NOTIFICATION, Type::TASK_NOTIFICATION, 1},
        {Type::TASK_NOTIFICATION, Type::PROGRESS_NOTIFICATION, 1},
        {Type::ACTION_NOTIFICATION, Type::ACTION_NOTIFICATION, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.filedAs) + " -> " + std::to_string(c.changedTo));
        auto dash = MakeViewModel<DashViewModel>();
        auto other = Item("com.orvane.test.other", c.filedAs, 1, "other");
        auto item = Item("com.orvane.test.moved", c.filedAs, 2, "moved");
        dash->AddNotification(other);
        for (int i = 0; i < c.filings; ++i)
            dash->AddNotification(item);
        DrainEvents();
        // The change to an information item is made by giving the progress line a text, the way it
        // happens in use; the other changes set the type directly.
        if (c.changedTo == Type::INFO_NOTIFICATION)
            item->SetDesc("now a text");
        else
            item->setType(c.changedTo);
        DrainEvents();
        // Without a real change of type the removal below would prove nothing, so the case ends
        // here if it did not happen.
        ASSERT_EQ(item->GetType(), c.changedTo);
        auto lines = [&] {
            return std::vector<std::vector<std::string>>{Titles(dash->GetNotificationList()),
                                                         Titles(dash->GetTaskList()),
                                                         Titles(dash->GetActivityList())};
        };
        // Counts over all three lists, so a line that had moved to a wrong list would still be
        // found and not pass for removed.
        auto movedLines = [&] {
            size_t moved = 0;
            for (const auto& list : lines())
                moved += static_cast<size_t>(std::count(list.begin(), list.end(), "moved"));
            return moved;
        };
        ASSERT_EQ(movedLines(), static_cast<size_t>(c.filings));
        // With two filings the count has to go 2, 1, 0: "left" is the number expected after each
        // removal, starting at filings - 1.
        for (int left = c.filings - 1; left >= 0; --left) {
            dash->RemoveNotification(item);
            DrainEvents();
            EXPECT_EQ(movedLines(), static_cast<size_t>(left));
        }
        // The other line stays where it was; removing the item again changes nothing.
        dash->RemoveNotification(item);
        DrainEvents();
        EXPECT_EQ(movedLines(), 0u);
        // The index follows the order in lines(): 0 for notifications, 1 for tasks, 2 for
        // activities. Action and information items share list 0. The type at filing decides, as
        // "other" was filed with it and never changed.
        const size_t filedList = c.filedAs == Type::TASK_NOTIFICATION       ? 1
                                 : c.filedAs == Type::PROGRESS_NOTIFICATION ? 2
                                                                            : 0;
        // Compares all three lists whole: "other" has to stand alone in its list and the two
        // others have to be empty.
        auto expected = std::vector<std::vector<std::string>>(3);
        expected[filedList] = {"other"};
        EXPECT_EQ(lines(), expected);
    }
}

// An item's filing record is held by the first dashboard that files it; a second dashboard at the
// same time, or a later one after the first is gone, keeps its own count, and each removes only
// what it filed.
TEST(DashboardLists, AnItemFiledInTwoDashboardsLeavesEachOnItsOwn)
{
    // One item object is shared by all the dashboards of this test, so anything the item itself
    // remembers about its filings is shared as well.
    auto item = Item("com.orvane.test.shared", Type::TASK_NOTIFICATION, 1, "shared");
    auto first = MakeViewModel<DashViewModel>();
    auto second = MakeViewModel<DashViewModel>();
    first->AddNotification(item);
    second->AddNotification(item);
    // Filed twice here and once in the first dashboard, so the counts differ and a removal booked
    // to the wrong dashboard would show.
    second->AddNotification(item);
    DrainEvents();
    EXPECT_EQ(Titles(first->GetTaskList()), std::vector<std::string>{"shared"});
    EXPECT_EQ(Titles(second->GetTaskList()), (std::vector<std::string>{"shared", "shared"}));
    first->RemoveNotification(item);
    first->RemoveNotification(item);  // filed once there: the second removal changes nothing
    DrainEvents();
    EXPECT_TRUE(Titles(first->GetTaskList()).empty());
    // The surplus removal in the first dashboard must not be taken from the second, which still
    // has both of its lines.
    EXPECT_EQ(Titles(second->GetTaskList()), (std::vector<std::string>{"shared", "shared"}));
    second->RemoveNotification(item);
    DrainEvents();
    EXPECT_EQ(Titles(second->GetTaskList()), std::vector<std::string>{"shared"});

    // The first dashboard goes while the item is still filed in the second; a new dashboard then
    // files and removes it on its own, and the second still removes its last filing.
    first.reset();
    DrainEvents();
    auto third = MakeViewModel<DashViewModel>();
    third->AddNotification(item);
    DrainEvents();
    EXPECT_EQ(Titles(third->GetTaskList()), std::vector<std::string>{"shared"});
    third->RemoveNotification(item);
    // The third dashboard has already removed its line, so this removal can succeed only through
    // the second dashboard's own count.
    second->RemoveNotification(item);
    DrainEvents();
    EXPECT_TRUE(Titles(third->GetTaskList()).empty());
    EXPECT_TRUE(Titles(second->GetTaskList()).empty());
    // Gone from both: filing again starts afresh.
    third->AddNotification(item);
    DrainEvents();
    EXPECT_EQ(Titles(third->GetTaskList()), std::vector<std::string>{"shared"});
}

// --- Profiles ---------------------------------------------------------------------------------

TEST_F(ActivityCentre, ProfileProgressThenResult)
{
    auto profile = std::make_shared<TestProfile>(u"Work", "P1");
    sources->AddProfile(profile);
    // The same kind of notification is sent for progress, for the end and for the result: it
    // carries the profile, and what the centre does follows from the profile's state at that
    // moment.
    auto sent = [&] { Post(std::make_shared<DraveneMIMEEngineCommon::SyncProgressUpdateNotification>(profile)); };
    OnWorker([&] {
        // An outdated reminder is planted so that the first progress can be seen to withdraw it: a
        // backup that is running makes the reminder pointless.
        handler->AddItem(Item(std::string(Ids::kSyncOutdated) + "P1", Type::TASK_NOTIFICATION, 520, "old"), false, false);
    });
    profile->runStatus = ProfileReindexing;
    profile->Progress(40);
    sent();
    auto progress = Find("con.orvane.syncprogress.profile.P1");
    ASSERT_TRUE(progress);
    EXPECT_EQ(progress->GetTitle().toStdString(), "Work: Indexing.");
    // The profile reports percent while the item keeps a fraction: 40 becomes 0.4.
    EXPECT_DOUBLE_EQ(progress->GetProgress(), 0.4);
    EXPECT_EQ(InTray(progress), 1);
    EXPECT_EQ(Find(std::string(Ids::kSyncOutdated) + "P1"), nullptr);
    profile->Progress(60);
    sent();
    // Progress moves the bar of the existing item; a new object at each step would make the line
    // flicker in the tray and lose its place.
    EXPECT_EQ(Find("con.orvane.syncprogress.profile.P1"), progress);
    EXPECT_DOUBLE_EQ(progress->GetProgress(), 0.6);

    // A failed backup: result in the tray and as a desktop message.
    QSignalSpy messages(VMRApp::Instance(), &VMRApp::showSystemMessage);
    profile->SetLastStatus(SyncFailed, 1'699'990'000);
    // The second argument marks the progress as ended, which turns the next notification from a
    // progress line into a result.
    profile->Progress(100, true);
    sent();
    EXPECT_EQ(Find("con.orvane.syncprogress.profile.P1"), nullptr);
    auto result = Find("com.orvane.syncresult.profile.P1");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->GetType(), Type::ACTION_NOTIFICATION);
    EXPECT_EQ(result->GetPriority(), 21);
    EXPECT_EQ(result->GetDesc().toStdString(), profile->GetLastSyncStatus().GetDescription());
    EXPECT_EQ(InTray(result), 1);
    EXPECT_EQ(messages.count(), 1);

    // A successful one stays on the dashboard only.
    profile->SetLastStatus(SyncCompleted, 1'699'999'000);
    sent();
    auto success = Find("com.orvane.syncresult.profile.P1");
    ASSERT_TRUE(success);
    EXPECT_NE(success, result);
    EXPECT_EQ(InTray(success), 0);
    EXPECT_EQ(messages.count(), 1);

    // A profile marked for deletion changes nothing.
    OnWorker([&] {
        handler->AddItem(Item(std::string(Ids::kSyncOutdated) + "P1", Type::TASK_NOTIFICATION, 520, "old"), false, false);
    });
    // The deletion mark has to win over the running progress: no progress line appears, the
    // planted reminder is not withdrawn, and the earlier result remains the same object.
    profile->flags = ProfileMarkedForDeletion;
    profile->Progress(10);
    sent();
    EXPECT_EQ(Find("con.orvane.syncprogress.profile.P1"), nullptr);
    EXPECT_NE(Find(std::string(Ids::kSyncOutdated) + "P1"), nullptr);
    EXPECT_EQ(Find("com.orvane.syncresult.profile.P1"), success);
}

TEST_F(ActivityCentre, ProfileFoldersErrorsAndDeletion)
{
    auto profile = std::make_shared<TestProfile>(u"Work", "P1");
    sources->AddProfile(profile);
    // This item is not withdrawn in between, so it is also the fifth of the items that the
    // deletion at the end has to remove.
    Post(std::make_shared<VMRProfileNewFolderDetectedNotification>(profile));
    auto folders = Find("com.orvane.action.showfoldersettings.profile.P1");
    ASSERT_TRUE(folders);
    EXPECT_EQ(folders->GetPriority(), 140);
    EXPECT_EQ(folders->GetDesc().toStdString(),
              "New folders detected in backup source. Open profile settings and change the selection of these "
              "folders to include in or exclude from backup.");

    // The item depends on the profile's list of errors: it is shown while the list has an entry
    // and withdrawn with the next report once the list is empty.
    profile->errors = {"com.orvane.error.one"};
    Post(std::make_shared<VMRProfileErrorReportedNotification>(profile, "com.orvane.error.one", 1));
    auto errors = Find("com.orvane.action.showerror.profile.P1");
    ASSERT_TRUE(errors);
    EXPECT_EQ(errors->GetTitle().toStdString(), "Errors in profile: Work");
    EXPECT_EQ(errors->GetDesc().toStdString(), "Please check Profile Log for details.");
    EXPECT_EQ(InTray(errors), 1);
    profile->errors.clear();
    Post(std::make_shared<VMRProfileErrorReportedNotification>(profile, "com.orvane.error.one", 0));
    EXPECT_EQ(Find("com.orvane.action.showerror.profile.P1"), nullptr);

    // Deletion removes the profile's five items, whichever exist.
    profile->errors = {"com.orvane.error.one"};
    Post(std::make_shared<VMRProfileErrorReportedNotification>(profile, "com.orvane.error.one", 1));
    profile->runStatus = ProfileSyncRunning;
    profile->Progress(5);
    Post(std::make_shared<DraveneMIMEEngineCommon::SyncProgressUpdateNotification>(profile));
    // Fills in the items the notifications above did not make. The one for P2 is the control:
    // deleting P1 must not touch the items of another profile.
    OnWorker([&] {
        handler->AddItem(Item("com.orvane.syncresult.profile.P1", Type::ACTION_NOTIFICATION, 21, "r"), false, false);
        handler->AddItem(Item(std::string(Ids::kSyncOutdated) + "P1", Type::TASK_NOTIFICATION, 520, "o"), false, false);
        handler->AddItem(Item("com.orvane.syncresult.profile.P2", Type::ACTION_NOTIFICATION, 21, "other"), false, false);
    });
    Post(std::make_shared<VMRProfileWillDeleteNotification>(profile));
    // Each id is a fixed prefix followed by the profile's id, so the prefix is printed to tell
    // which of the five items was left behind.
    for (const char* prefix : {Ids::kShowFolderSettings, Ids::kSyncProgress, Ids::kSyncResult, Ids::kSyncOutdated,
                               Ids::kShowError})
        EXPECT_EQ(Find(prefix + std::string("P1")), nullptr) << prefix;
    EXPECT_NE(Find("com.orvane.syncresult.profile.P2"), nullptr);
}

TEST_F(ActivityCentre, StartUpResultsOnlyForUnsuccessfulIdleBackupProfiles)
{
    // The uid serves as the name of the case too: it ends the item's id and is printed when a
    // check fails.
    struct Case {
        const char* uid;
        int kind;
        uint64_t flags;
        uint16_t status;
        bool running;
        bool shown;
    };
    // Each hidden case differs from "failed" in a single point: a successful status, flag bit 0x1,
    // flag bit 0x2, a backup under way, or the import kind. Each of these alone has to be enough
    // to suppress the result.
    const std::vector<Case> cases = {
        {"failed", ProfileKindBackup, 0, SyncFailed, false, true},
        {"canceled", ProfileKindBackup, 0, SyncCanceled, false, true},
        {"succeeded", ProfileKindBackup, 0, SyncCompleted, false, false},
        {"archived", ProfileKindBackup, 0x1, SyncFailed, false, false},
        {"detached", ProfileKindBackup, 0x2, SyncFailed, false, false},
        {"running", ProfileKindBackup, 0, SyncFailed, true, false},
        {"import", ProfileKindImport, 0, SyncFailed, false, false},
    };
    for (const auto& c : cases) {
        auto profile = std::make_shared<TestProfile>(u"Work", c.uid, c.kind);
        profile->flags = c.flags;
        profile->SetLastStatus(c.status, 1'699'000'000);
        if (c.running)
            profile->Progress(10);
        sources->AddProfile(profile);
    }
    // One call covers all profiles at once, so a hidden profile must not stop the scan before the
    // later ones either.
    OnWorker([&] { handler->ShowAllSyncResultsNotification(); });
    DrainNotifications();
    for (const auto& c : cases)
        EXPECT_EQ(Find(std::string("com.orvane.syncresult.profile.") + c.uid) != nullptr, c.shown) << c.uid;
}

TEST_F(ActivityCentre, ItemActionsOpenTheirWindows)
{
    auto profile = std::make_shared<TestProfile>(u"Work", "P1");
    profile->errors = {"com.orvane.error.one"};
    sources->AddProfile(profile);
    auto workflow = VMRApp::Instance()->GetWorkflowViewModel();
    // Null when the active view is not a workflow, such as the dashboard's own page; hence the
    // checks of top() before its title is read.
    auto top = [&]() -> std::shared_ptr<DVWorkflowViewModel> {
        return std::dynamic_pointer_cast<DVWorkflowViewModel>(workflow->GetActiveView());
    };
    // Ends the window as a user who cancels would, and lets the pending events take it off the
    // stack, so that the next step starts from the same stack. It must not be called without a
    // workflow on top, since top() would then be null.
    auto endTop = [&] {
        top()->EndWorkflow(DVWorkflowViewModel::WorkflowResultStatus::Cancelled);
        DrainEvents();
    };
    // Kept for comparison: each window opened below is ended again, so any difference from this
    // size later is a page somebody left or added.
    const size_t stack = workflow->GetStackSize();

    Post(std::make_shared<VMRProfileNewFolderDetectedNotification>(profile));
    Find("com.orvane.action.showfoldersettings.profile.P1")->handleActionInvoked();
    DrainNotifications();
    ASSERT_TRUE(top());
    EXPECT_EQ(top()->GetTitle().toStdString(), "Backup Profile Settings");
    EXPECT_EQ(Find("com.orvane.action.showfoldersettings.profile.P1"), nullptr) << "opened, so withdrawn";
    {
        // The window opens on the folder selection: this profile has no source to list.
        auto settings = std::dynamic_pointer_cast<ProfileSettingsViewModel>(top()->GetActiveView());
        ASSERT_TRUE(settings);
        // Gives an empty string while no message is up, which lets the wait below poll for the
        // text without telling "no popup yet" from "another kind of popup".
        auto popupText = [&] {
            auto* message = qobject_cast<SingleMessageViewModel*>(settings->GetPopupModel()->GetPopupViewModel());
            return message ? message->property("desc").toString().toStdString() : std::string();
        };
        // The selection is read on a worker; its failure comes back as the popup.
        EXPECT_TRUE(UntilTrue([&] { return !popupText().empty(); }));
        EXPECT_EQ(popupText(), "Unable to load folder selection.");
    }
    endTop();

    Post(std::make_shared<VMRProfileErrorReportedNotification>(profile, "com.orvane.error.one", 1));
    Find("com.orvane.action.showerror.profile.P1")->handleActionInvoked();
    DrainNotifications();
    ASSERT_TRUE(top());
    EXPECT_EQ(top()->GetTitle().toStdString(), "Velmoor Profile Log - Work");
    auto* buttons = qobject_cast<ItemObjectList*>(top()->GetRibbonButtons());
    ASSERT_TRUE(buttons && buttons->GetCount() == 1);
    EXPECT_EQ(buttons->getObjectAtIndex(0)->property("text").toString().toStdString(), "Clear Log");
    // Unlike the folder item, this one is not withdrawn by opening it: the errors still exist
    // after the log has been looked at.
    EXPECT_NE(Find("com.orvane.action.showerror.profile.P1"), nullptr) << "the errors item stays";
    endTop();

    // A profile deleted meanwhile: nothing opens.
    Post(std::make_shared<VMRProfileNewFolderDetectedNotification>(profile));
    // The profile goes after its item was made and before the click, so the action has to look the
    // profile up again when it runs and not rely on the time it was shown.
    sources->ClearProfiles();
    Find("com.orvane.action.showfoldersettings.profile.P1")->handleActionInvoked();
    DrainNotifications();
    EXPECT_EQ(workflow->GetStackSize(), stack);

    // The set-up offers open their workflows and stay.
    OnWorker([&] { handler->Initialize(); });
    DrainNotifications();
    Find(Ids::kSetupSpace)->handleActionInvoked();
    DrainNotifications();
    ASSERT_TRUE(top());
    EXPECT_EQ(top()->GetTitle().toStdString(), "Add New Storage Space");
    EXPECT_NE(Find(Ids::kSetupSpace), nullptr);
    endTop();
    // The click opened the dashboard first: its page lies under the workflow that was ended.
    EXPECT_EQ(workflow->GetStackSize(), stack + 1);
    std::shared_ptr<DashboardWorkflow> dashboard;
    OnWorker([&] { dashboard = handler->GetDashboard(); });
    ASSERT_TRUE(dashboard);
    // With the workflow ended, the dashboard's page has to be the active view and not just lie
    // somewhere in the stack.
    EXPECT_EQ(workflow->GetActiveView(), dashboard->GetSidebarViewModel());
}

// --- Tasks ------------------------------------------------------------------------------------

class PromptingTask : public VelmoorTaskTest::ScriptedAppTask {
public:
    using ScriptedAppTask::ScriptedAppTask;
    using AppTaskBase::ReportProgress;
};

// A task manager that knows a single task. Every call that would add, change, schedule or clear a
// task is refused, so a test passes only if showing and opening the task needs no more than
// reading it.
class OneTaskManager : public IAppTaskManager {
public:
    explicit OneTaskManager(std::shared_ptr<AppTaskBase> task) : task_(std::move(task)) {}
    DraveneCommon::OperationResultCode AddTask(const std::string&, const std::wstring&,
                                               std::shared_ptr<DraveneMIMEEngineCommon::ScheduleSpec>, uint64_t,
                                               std::shared_ptr<IAppTask>&) override
    {
        return DraveneCommon::OperationFailed;
    }
    DraveneCommon::OperationResultCode UpdateTask(std::shared_ptr<IAppTask>) override
    {
        return DraveneCommon::OperationFailed;
    }
    DraveneCommon::OperationResultCode ScheduleTask(const std::string&) override { return DraveneCommon::OperationFailed; }
    // Any other id gives null. The task must not be null, since its id is read here without a
    // check.
    std::shared_ptr<IAppTask> GetTask(const std::string& id) override
    {
        return id == task_->GetTaskId() ? task_ : nullptr;
    }
    std::vector<std::shared_ptr<IAppTask>> GetTasks() override { return {task_}; }
    DraveneCommon::OperationResultCode ClearTask(const std::string&) override { return DraveneCommon::OperationFailed; }

private:
    std::shared_ptr<AppTaskBase> task_;
};

// The id "T1" and the name "Restore" come back in the expected item ids and titles, such as
// "com.orvane.progress.task.T1" and "Task: Restore". The task keeps its data in the caller's
// folder, so the folder has to be declared before the task and outlive it.
std::shared_ptr<PromptingTask> MakeTask(const VelmoorTest::TempDir& folder, uint64_t flags = 0)
{
    auto data = folder.Path().u16string();
    return std::make_shared<PromptingTask>(VelmoorTaskTest::kScriptedTaskClassId, "T1", L"Restore", nullptr, flags,
                                           data, nullptr);
}

TEST_F(ActivityCentre, TaskItemsFollowRunStateAndResult)
{
    VelmoorTest::TempDir folder;
    auto task = MakeTask(folder);
    const std::string progressId = "com.orvane.progress.task.T1";
    const std::string resultId = "com.orvane.result.task.T1";
    // The notification brings just the task; run state, result, prompts and flags have to be set
    // before it is sent, because the centre reads them from the task.
    auto changed = [&] { Post(std::make_shared<AppTaskUpdatedNotification>(task)); };

    task->SetRunState(AppTaskRunning);
    task->ReportProgress(nullptr, 30);
    changed();
    auto progress = Find(progressId);
    ASSERT_TRUE(progress);
    EXPECT_EQ(progress->GetTitle().toStdString(), "Task: Restore");
    // Percent to fraction: 30 gives 0.3, and after the second report 50 gives 0.5 on the same
    // item.
    EXPECT_DOUBLE_EQ(progress->GetProgress(), 0.3);
    task->ReportProgress(nullptr, 50);
    changed();
    EXPECT_EQ(Find(progressId), progress);
    EXPECT_DOUBLE_EQ(progress->GetProgress(), 0.5);

    // The result is kept as a plain number and cast when it is set. The prompt tells whether a
    // question to the user is open at the time the task stops.
    struct Case {
        int result;
        bool prompt;
        std::string sentence;
    };
    // Result 1 stands for two sentences: with an open question the task counts as interrupted,
    // without one as canceled by the user. The two cases follow each other so that a prompt left
    // over from the first would spoil the second.
    const std::vector<Case> cases = {
        {0, false, "Task completed successfully. Click here to view log and clear task."},
        {1, true, "Task interrupted, it requires user intervention to continue. Click here to view log and clear task."},
        {1, false, "Task canceled by user. Click here to view log and clear task."},
        {2, false, "Task failed. Click here to view log and clear task."},
        {5, false, "Task suspended due to security error. Click here to view log and clear task."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sentence);
        task->SetRunState(AppTaskRunning);
        changed();  // a new run removes the last result
        EXPECT_EQ(Find(resultId), nullptr);
        if (c.prompt)
            task->AddUserPrompt("q1", "Continue?", {"Yes", "No"}, nullptr);
        // Result and run state are both set before the notification goes out, so the centre never
        // sees an idle task that still has the result of the case before.
        task->SetResult(static_cast<DraveneCommon::OperationResultCode>(c.result));
        task->SetRunState(AppTaskIdle);
        changed();
        EXPECT_EQ(Find(progressId), nullptr);
        auto result = Find(resultId);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->GetDesc().toStdString(), c.sentence);
        EXPECT_EQ(result->GetPriority(), 21);
        EXPECT_EQ(InTray(result), 1);
        // Later notifications leave an existing result alone.
        changed();
        // The same object has to remain: a result shown again with each later notification would
        // be a new item each time.
        EXPECT_EQ(Find(resultId), result);
        // The question is withdrawn before the next case, which uses the same task and the same
        // result number without one.
        if (c.prompt)
            task->RemoveUserPrompt("q1");
    }

    // Closed: both go. Flag 0x200: never shown, and removes what there is.
    task->SetRunState(AppTaskClosed);
    changed();
    EXPECT_EQ(Find(resultId), nullptr);
    // Running again after the close, so there is a progress line for the flag to remove; without
    // it the next check would pass on an empty table.
    task->SetRunState(AppTaskRunning);
    changed();
    ASSERT_NE(Find(progressId), nullptr);
    task->SetFlag(0x200, true);
    changed();
    EXPECT_EQ(Find(progressId), nullptr);
    // Going idle would normally produce a result item; with the flag set it must not.
    task->SetRunState(AppTaskIdle);
    changed();
    EXPECT_EQ(Find(resultId), nullptr);
}

// The task window tells where the task stands now: a running task is not "not run yet", and the
// window itself offers no "Click here" (that line leads to it).
TEST_F(ActivityCentre, TaskStatusTextFollowsTheRunState)
{
    // The text is derived from the run state alone, so each state has one sentence and no task
    // object is needed.
    const std::vector<std::pair<AppTaskRunState, std::string>> cases = {
        {AppTaskRunning, "Task in progress ..."},
        {AppTaskQueued, "Task in queue ..."},
        {AppTaskIdle, "Task is idle ..."},
        {AppTaskClosed, "Task has ended ..."},
    };
    for (const auto& [runState, expected] : cases) {
        const std::string text = GetTaskStatusText(runState);
        EXPECT_EQ(text, expected);
        // These two searches hold the rule itself, so they still guard it when somebody changes a
        // sentence together with its expected text.
        EXPECT_EQ(text.find("Click here"), std::string::npos);
        EXPECT_EQ(text.find("not run yet"), std::string::npos);
    }
}

TEST_F(ActivityCentre, StartUpTaskResultsStayOutOfTheTray)
{
    VelmoorTest::TempDir folder;
    auto task = MakeTask(folder);
    task->SetResult(DraveneCommon::OperationSuccess);
    // The start-up scan takes its tasks from the manager, not from a notification, so the finished
    // task has to be offered there. TearDown unsets the manager.
    SetAppTaskManager(std::make_shared<OneTaskManager>(task));
    OnWorker([&] { handler->ShowAllTaskResultsNotification(); });
    DrainNotifications();
    auto result = Find("com.orvane.result.task.T1");
    ASSERT_TRUE(result);
    // At start-up the result is old news: priority 10 instead of the 21 of a task that ends while
    // the program runs, and no entry in the tray.
    EXPECT_EQ(result->GetPriority(), 10);
    EXPECT_EQ(result->GetDesc().toStdString(), "Task completed successfully. Click here to view log and clear task.");
    EXPECT_EQ(InTray(result), 0);
}

// --- Storage spaces, USB copies, exports ------------------------------------------------------

TEST_F(ActivityCentre, SpaceStatusItems)
{
    // A cloud space with an empty path: no drive lies behind it, so the centre has no reason of
    // its own to show for a failure.
    auto space = std::make_shared<ClientSpaceLocal::ClientSpace>(u"Cloud One", "S1", DVFileSystem::DVPath(), ReplicationCloudOnly, 0);
    const std::string id = "com.orvane.spacestatus.S1";
    space->SetStatus(SpaceNeedsAuthorization);
    Post(std::make_shared<DraveneMIMEEngineCommon::SenderStatusUpdateNotification>(space));
    auto signIn = Find(id);
    ASSERT_TRUE(signIn);
    EXPECT_EQ(signIn->GetTitle().toStdString(), "Authentication failed for: Cloud One");
    EXPECT_EQ(signIn->GetDesc().toStdString(),
              "Unable to login to Cloud One. Please provide authentication for this Storage Space.");
    EXPECT_EQ(signIn->GetType(), Type::ACTION_NOTIFICATION);
    // The id stays the same while the cause changes, so the sign-in request has to give way to the
    // connection message. The type changes with it from action to information, as there is nothing
    // to sign in to.
    space->SetStatus(SpaceFailed);
    Post(std::make_shared<DraveneMIMEEngineCommon::SenderStatusUpdateNotification>(space));
    auto unreachable = Find(id);
    ASSERT_TRUE(unreachable);
    EXPECT_EQ(unreachable->GetTitle().toStdString(), "Please check internet connectivity");
    EXPECT_EQ(unreachable->GetDesc().toStdString(), "Unable to reach: Cloud One");
    EXPECT_EQ(unreachable->GetType(), Type::INFO_NOTIFICATION);
    // The replaced item has to leave the tray too; otherwise the user could still click a request
    // that no longer holds.
    EXPECT_EQ(InTray(signIn), 0);
    // A space that can be reached again needs no item, so this update withdraws it instead of
    // showing a good status.
    space->SetStatus(SpaceReachable);
    Post(std::make_shared<DraveneMIMEEngineCommon::SenderStatusUpdateNotification>(space));
    EXPECT_EQ(Find(id), nullptr);

    // An FTP server that answered but could not be used: the item says why, as the sign-in form.
    struct UnverifiedServer : FTPDrive {
        // Sets the failure text in the constructor, so the drive looks like one that has failed
        // already and the test needs no connection to a server.
        explicit UnverifiedServer(const std::string& why) : FTPDrive("127.0.0.1", 2121, FTPPlainOrTLS, "")
        {
            SetFailureText(why);
        }
    };
    const std::string why = "Unable to connect, The server offers TLS, but its certificate could not be verified.";
    // The drive is reached through the space's path, which is where the text has to come from. The
    // status is the same SpaceFailed as above, so the differing title and description are due to
    // the drive's text alone.
    auto own = std::make_shared<ClientSpaceLocal::ClientSpace>(
        u"Own Server", "S2",
        DVFileSystem::DVPath(std::make_shared<DVFileSystem::DVPathTraitsFTP>(std::make_shared<UnverifiedServer>(why)),
                             u"/backups"),
        ReplicationCloudOnly, 0);
    own->SetStatus(SpaceFailed);
    Post(std::make_shared<DraveneMIMEEngineCommon::SenderStatusUpdateNotification>(own));
    auto unusable = Find("com.orvane.spacestatus.S2");
    ASSERT_TRUE(unusable);
    EXPECT_EQ(unusable->GetTitle().toStdString(), "Unable to use: Own Server");
    EXPECT_EQ(unusable->GetDesc().toStdString(), why);
}

TEST_F(ActivityCentre, UsbOfferAndCopies)
{
    auto profile = std::make_shared<TestProfile>(u"Work", "P1");
    sources->AddProfile(profile);
    // This agent is made without a configuration, the next one with "C2". The difference shows in
    // the result sentence, which names the path for the first and the drive's label for the
    // second.
    auto manual = std::make_shared<TestSnapshotAgent>("A1", "P1", u"/media/usb/backup");
    auto automatic = std::make_shared<TestSnapshotAgent>("A2", "P1", u"/media/stick/backup", "C2");
    sources->labels["C2"] = "BLUE STICK";
    sources->agents = {manual, automatic};
    // The notification names no agent. It makes the centre count the agents of the sources again,
    // here 2.
    Post(std::make_shared<AutoSnapshotAgentUpdatedNotification>(nullptr, "", "", "", 1));
    auto offer = Find("com.orvane.usbautocopy");
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->GetTitle().toStdString(), "2 USB Auto Copy");
    sources->agents.push_back(std::make_shared<TestSnapshotAgent>("A3", "P1", u"/media/x"));
    Post(std::make_shared<AutoSnapshotAgentUpdatedNotification>(nullptr, "", "", "", 1));
    // A changed count gives the existing item a new title and does not replace it.
    EXPECT_EQ(Find("com.orvane.usbautocopy"), offer);
    EXPECT_EQ(offer->GetTitle().toStdString(), "3 USB Auto Copy");

    // Sends one progress report as a running copy would: the record is put on the agent first,
    // then the notification names the agent. "ended" chooses the closing phase, on which the
    // progress line gives way to a result.
    auto report = [&](const std::shared_ptr<TestSnapshotAgent>& agent, double percent, bool ended) {
        auto record = std::make_shared<DraveneMIMEEngineCommon::SyncProgressData>();
        record->phase = ended ? DraveneMIMEEngineCommon::SyncProgressEnd : DraveneMIMEEngineCommon::SyncProgressUpdate;
        record->overallPercent = percent;
        agent->SetSyncProgress(record);
        Post(std::make_shared<DraveneMIMEEngineCommon::SyncProgressUpdateNotification>(agent));
    };
    report(manual, 25, false);
    auto copying = Find("com.orvane.usbautocopy.progress.A1");
    ASSERT_TRUE(copying);
    EXPECT_EQ(copying->GetTitle().toStdString(), "Work: Exporting profile snapshot to following path - /media/usb/backup");
    EXPECT_DOUBLE_EQ(copying->GetProgress(), 0.25);

    struct Case {
        std::shared_ptr<TestSnapshotAgent> agent;
        int result;
        std::string sentence;
    };
    // The three manual cases replace one another under one id. Results 0 and 3 both read as
    // success; the automatic agent's sentence has the label "BLUE STICK" that the sources give for
    // C2, where the manual one has its path.
    const std::vector<Case> cases = {
        {manual, 1, "Export to usb was cancelled by the user."},
        {manual, 2, "Error occured during export to usb."},
        {manual, 0, "Profile successfully exported to usb: /media/usb/backup."},
        {automatic, 3, "Profile successfully exported to usb: BLUE STICK."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sentence);
        // The result is read when the closing report arrives, so it has to be in place before that
        // report is sent.
        c.agent->result = c.result;
        report(c.agent, 100, true);
        EXPECT_EQ(Find("com.orvane.usbautocopy.progress." + c.agent->GetAgentId()), nullptr);
        auto result = Find("com.orvane.usbautocopy.result." + c.agent->GetAgentId());
        ASSERT_TRUE(result);
        EXPECT_EQ(result->GetDesc().toStdString(), c.sentence);
        EXPECT_EQ(result->GetTitle().toStdString(), "Work");
    }

    // With no agents left the offer is withdrawn, rather than shown with a count of 0.
    sources->agents.clear();
    Post(std::make_shared<AutoSnapshotAgentUpdatedNotification>(nullptr, "", "", "", 1));
    EXPECT_EQ(Find("com.orvane.usbautocopy"), nullptr);
}

// The engine's snapshot agents report progress as themselves: the dashboard finds their adapter
// among the sources' agents, and its cancel button reaches the agent.
TEST_F(ActivityCentre, EngineSnapshotAgentsReachTheDashboardThroughAdapters)
{
    auto profile = std::make_shared<TestProfile>(u"Work", "P1");
    sources->AddProfile(profile);
    sources->labels["C7"] = "RED STICK";
    auto agent = std::make_shared<AutoSnapshotAgent>("local-agent", "P1", u"/media/red/backup", "C7");
    SnapshotAgentAdapters adapters;
    // The sources hand out the adapters, while the reports below name the engine's agent itself;
    // the centre has to bring the two together.
    sources->agents = adapters.Wrap({agent});
    ASSERT_EQ(sources->agents.size(), 1u);
    Post(std::make_shared<AutoSnapshotAgentUpdatedNotification>(nullptr, "", "", "", 1));
    ASSERT_TRUE(Find("com.orvane.usbautocopy"));

    auto report = [&](double percent, bool ended) {
        auto record = std::make_shared<DraveneMIMEEngineCommon::SyncProgressData>();
        record->phase = ended ? DraveneMIMEEngineCommon::SyncProgressEnd : DraveneMIMEEngineCommon::SyncProgressUpdate;
        record->overallPercent = percent;
        agent->SetSyncProgress(record);
        // The sender is the agent and not its adapter, as in a real copy. Sending the adapter
        // would leave out the very look-up this test is for.
        Post(std::make_shared<DraveneMIMEEngineCommon::SyncProgressUpdateNotification>(agent));
    };
    // The item ids end in this id and not in the "local-agent" given to the constructor.
    const std::string id = agent->GetSnapshotAgentId();
    report(40, false);
    auto copying = Find("com.orvane.usbautocopy.progress." + id);
    ASSERT_TRUE(copying);
    EXPECT_EQ(copying->GetTitle().toStdString(), "Work: Exporting profile snapshot to following path - /media/red/backup");
    EXPECT_DOUBLE_EQ(copying->GetProgress(), 0.4);
    ASSERT_TRUE(copying->HasAuxAction());
    copying->handleAuxActionInvoked();
    // The click need not cancel at once, so the flag is polled on the agent itself, which shows
    // that the adapter passed the call on.
    EXPECT_TRUE(UntilTrue([&] { return agent->IsCancelled(); }));

    // Never run: status 0, a success on the drive's label.
    report(100, true);
    EXPECT_EQ(Find("com.orvane.usbautocopy.progress." + id), nullptr);
    auto result = Find("com.orvane.usbautocopy.result." + id);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->GetDesc().toStdString(), "Profile successfully exported to usb: RED STICK.");

    // An agent the sources no longer list is not shown.
    sources->agents = adapters.Wrap({});
    auto gone = std::make_shared<AutoSnapshotAgent>("local-agent", "P1", u"/media/gone", "C8");
    auto record = std::make_shared<DraveneMIMEEngineCommon::SyncProgressData>();
    record->phase = DraveneMIMEEngineCommon::SyncProgressUpdate;
    gone->SetSyncProgress(record);
    Post(std::make_shared<DraveneMIMEEngineCommon::SyncProgressUpdateNotification>(gone));
    EXPECT_EQ(Find("com.orvane.usbautocopy.progress." + gone->GetSnapshotAgentId()), nullptr);
}

TEST(SnapshotAgentAdapter, ForwardsTheAgentAndKeepsOneAdapterPerListedAgent)
{
    // Both agents carry the same "A-9" but differ in their profile, so that value alone does not
    // tell them apart.
    auto automatic = std::make_shared<AutoSnapshotAgent>("A-9", "P-2", u"/media/one", "C-3");
    auto manual = std::make_shared<SnapshotAgent>("A-9", "P-4", u"/media/two", false);
    SnapshotAgentAdapter adapter(automatic);
    EXPECT_EQ(adapter.GetAgentId(), automatic->GetSnapshotAgentId());
    EXPECT_EQ(adapter.GetAgentUID(), "A-9");
    EXPECT_EQ(adapter.GetProfileUID(), "P-2");
    EXPECT_EQ(adapter.GetExportPath(), u"/media/one");
    EXPECT_EQ(adapter.GetConfigurationUID(), "C-3");
    // An agent without a configuration gives an empty string here, so callers need not know which
    // kind of agent lies behind the adapter.
    EXPECT_EQ(SnapshotAgentAdapter(manual).GetConfigurationUID(), "");
    EXPECT_EQ(adapter.GetCopyResult(), 0);
    auto progress = std::make_shared<DraveneMIMEEngineCommon::SyncProgressData>();
    // Progress set through the adapter has to be the same object on the agent and when read back:
    // the adapter keeps no copy that could grow stale.
    adapter.SetSyncProgress(progress);
    EXPECT_EQ(automatic->GetSyncProgress(), progress);
    EXPECT_EQ(adapter.GetSyncProgress(), progress);
    // No agent manager: the copy finds no profile and changes nothing.
    adapter.CopyProfileSnapshot();
    EXPECT_EQ(adapter.GetCopyResult(), 0);
    adapter.Cancel();
    EXPECT_TRUE(automatic->IsCancelled());

    // Same "A-9" and same configuration as the first agent, with another profile: adapters filed
    // under those two values alone would wrongly be shared.
    auto other = std::make_shared<AutoSnapshotAgent>("A-9", "P-5", u"/media/three", "C-3");
    SnapshotAgentAdapters adapters;
    const auto first = adapters.Wrap({automatic, other});
    ASSERT_EQ(first.size(), 2u);
    // The order is turned round and a null is put between. The result follows the order of the
    // agents given, leaves the null out, and hands back the adapters made before.
    const auto again = adapters.Wrap({other, nullptr, automatic});
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[0], first[1]);
    EXPECT_EQ(again[1], first[0]);
    // Leaving an agent out once makes the set forget its adapter; the agent that stays listed
    // keeps its own.
    const auto dropped = adapters.Wrap({other});
    const auto back = adapters.Wrap({automatic, other});
    // The comparison of addresses can be relied on: "first" still owns the old adapter, so a new
    // one cannot have been made in its place.
    EXPECT_NE(back[0], first[0]);
    EXPECT_EQ(back[1], first[1]);
}

TEST_F(ActivityCentre, AnExportsTotalSetAfterItsStartScalesItsBar)
{
    auto page = MakeViewModel<ProgressViewModel>();
    // The export is announced while its page has no total yet, so the item cannot fix a scale at
    // this point and has to follow the page later.
    Post(std::make_shared<ExportStartedNotification>(nullptr, page, u"Export Inbox"));
    auto running = Find("com.orvane.export.process." + ExportNumberOf(page.get()));
    ASSERT_TRUE(running);
    OnWorker([&] {
        page->SetTotal(400);
        page->SetProgress(100);
    });
    // 100 of 400 is 0.25. The value is a sum of powers of two and held exactly, so comparing with
    // == is sound. It is polled because the page passes its updates on with a delay.
    EXPECT_TRUE(UntilTrue([&] { return running->GetProgress() == 0.25; })) << running->GetProgress();
}

TEST_F(ActivityCentre, ExportNumbersAreNotHandedOutTwice)
{
    // A later page made where an earlier one was freed: its export must not take over the earlier
    // export's finished line.
    alignas(ProgressViewModel) unsigned char storage[sizeof(ProgressViewModel)];
    // Building both pages in the same storage gives them the same address for certain, which two
    // ordinary allocations would do only by chance. A number derived from the address, or filed
    // under it and never dropped, would come back here.
    auto* earlier = new (storage) ProgressViewModel();
    const std::string first = ExportNumberOf(earlier);
    // Asking twice for a living page has to give the same number, since the start and the end of
    // an export are matched by it.
    EXPECT_EQ(ExportNumberOf(earlier), first);
    // The object was made by placement new, so its destructor has to be called by hand, and before
    // the next page is built in the same bytes.
    earlier->~ProgressViewModel();
    auto* later = new (storage) ProgressViewModel();
    EXPECT_NE(ExportNumberOf(later), first);
    later->~ProgressViewModel();
}

TEST_F(ActivityCentre, ExportProgressAndResultOpensTheOutputFolder)
{
    VelmoorTest::TempDir stub;
    const auto record = stub.Path() / "opened.txt";
    {
        // A script named like the desktop's opener writes its first argument into a file, so the
        // test can read what would have been opened and no file manager starts. The inner block
        // closes the file before it is made executable and run.
        std::ofstream script(stub.Path() / "xdg-open");
        script << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << record.string() << "'\n";
    }
    std::filesystem::permissions(stub.Path() / "xdg-open", std::filesystem::perms::owner_all);
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    // The stub folder comes first, so the script is found before a real opener, while the rest of
    // the path stays usable for the shell it needs. The old value is put back after the click.
    setenv("PATH", (stub.Path().string() + ":" + oldPath).c_str(), 1);

    auto quarter = MakeViewModel<ProgressViewModel>();
    quarter->SetTotal(200);
    // This page never gets a total. Its item has no scale to work with and has to stay at 0 while
    // the other one moves.
    auto unsized = MakeViewModel<ProgressViewModel>();
    Post(std::make_shared<ExportStartedNotification>(nullptr, quarter, u"Export Inbox"));
    Post(std::make_shared<ExportStartedNotification>(nullptr, unsized, u"Export Sent"));
    const std::string id = "com.orvane.export.process." + ExportNumberOf(quarter.get());
    auto running = Find(id);
    ASSERT_TRUE(running);
    OnWorker([&] {
        // Both pages get the same 50: with a total of 200 it makes 0.25, without one it makes no
        // fraction at all.
        quarter->SetProgress(50);
        unsized->SetProgress(50);
    });
    // The progress page shows its updates together, a little later, on the GUI thread.
    EXPECT_TRUE(UntilTrue([&] { return running->GetProgress() == 0.25; }));
    auto indeterminate = Find("com.orvane.export.process." + ExportNumberOf(unsized.get()));
    ASSERT_TRUE(indeterminate);
    EXPECT_DOUBLE_EQ(indeterminate->GetProgress(), 0.0);
    EXPECT_TRUE(running->HasAuxAction());

    // The number ties the end to its start: the result takes the id of the progress line and
    // replaces it. Status 1 has to read as canceled, with the warning icon. The folder is given
    // with backslashes, as the engine writes its paths.
    Post(std::make_shared<ExportEndedNotification>(nullptr, 1, u"\\tmp\\Export Inbox", ExportNumberOf(quarter.get())));
    auto result = Find(id);
    ASSERT_TRUE(result);
    EXPECT_NE(result, running);
    EXPECT_EQ(result->GetTitle().toStdString(), "Export Inbox");
    EXPECT_EQ(result->GetDesc().toStdString(), "Operation Canceled. Please check log for details");
    EXPECT_EQ(result->GetIcon().toStdString(), "qrc:/Common/Resources/warning_64.png");
    EXPECT_EQ(result->GetType(), Type::INFO_NOTIFICATION);

    result->handleActionInvoked();
    // The shell creates the file before it writes the line: wait for the whole line.
    EXPECT_TRUE(UntilTrue([&] {
        const std::string text = VelmoorTest::ReadFile(record);
        return !text.empty() && text.back() == '\n';
    }));
    setenv("PATH", oldPath.c_str(), 1);
    std::ifstream opened(record);
    std::string line;
    std::getline(opened, line);
    // The path arrives with forward slashes. As the script prints its first argument alone, the
    // full line also proves that the space in the name did not split the path in two.
    EXPECT_EQ(line, "/tmp/Export Inbox");
    DrainNotifications();
    // Opening the folder settles the item, so the click withdraws it.
    EXPECT_EQ(Find(id), nullptr);
}

// --- Reminders --------------------------------------------------------------------------------

TEST_F(ActivityCentre, OutdatedBackupReminder)
{
    auto profile = std::make_shared<TestProfile>(u"Manual", "M1");
    // The reminder is meant for profiles nobody backs up by a timetable, so the profile is given a
    // manual schedule.
    profile->SetManualSchedule();
    sources->AddProfile(profile);
    const std::string id = std::string(Ids::kSyncOutdated) + "M1";
    // Runs the check as the centre does and returns whatever item stands afterwards, so one helper
    // shows whether a reminder was made, kept or withdrawn.
    auto check = [&] {
        OnWorker([&] { handler->ShowOutdatedProfileNotification(); });
        DrainNotifications();
        return Find(id);
    };
    // Time 0 stands for a profile that has had no backup; counted as a date it would be decades
    // old and bring a reminder.
    profile->SetLastStatus(SyncCompleted, 0);
    EXPECT_EQ(check(), nullptr) << "never backed up";
    // One second more than a day, 86401 against 86400, is the smallest age that counts as
    // outdated.
    profile->SetLastStatus(SyncCompleted, static_cast<uint64_t>(now.load() - 86401));
    auto reminder = check();
    ASSERT_TRUE(reminder);
    EXPECT_EQ(reminder->GetTitle().toStdString(), "Manual");
    EXPECT_EQ(reminder->GetDesc().toStdString(), "Backup is outdated. Backup now !");
    EXPECT_EQ(reminder->GetPriority(), 520);
    EXPECT_EQ(check(), reminder) << "a second call leaves the first item";
    // This is the other side of the limit. It also shows that the check withdraws a reminder that
    // no longer applies, as the item from above was still there.
    profile->SetLastStatus(SyncCompleted, static_cast<uint64_t>(now.load() - 86400));
    EXPECT_EQ(check(), nullptr) << "exactly one day is not outdated";
    // Archived (flag bit 0): neither given a reminder nor has one removed.
    profile->SetLastStatus(SyncCompleted, static_cast<uint64_t>(now.load() - 90000));
    ASSERT_TRUE(check());
    profile->flags = 0x1;
    // Ten seconds old would withdraw the reminder of an ordinary profile; with the flag set the
    // check passes the profile over and leaves the item standing.
    profile->SetLastStatus(SyncCompleted, static_cast<uint64_t>(now.load() - 10));
    EXPECT_NE(check(), nullptr);
}

TEST_F(ActivityCentre, BackUpAllFollowsTheProfileCount)
{
    std::vector<std::shared_ptr<TestProfile>> profiles;
    for (int i = 0; i < 3; ++i) {
        profiles.push_back(std::make_shared<TestProfile>(u"P", "U" + std::to_string(i)));
        sources->AddProfile(profiles.back());
    }
    // An import profile among the sources, which must not enter the count: the title says 3, not
    // 4.
    sources->AddProfile(std::make_shared<TestProfile>(u"Import", "I1", ProfileKindImport));
    Post(std::make_shared<NewVMRProfileNotification>(profiles[0]));
    auto item = Find(Ids::kSyncAllLocal);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->GetTitle().toStdString(), "3 Active Backup Profiles");
    EXPECT_EQ(InTray(item), 1);
    auto fourth = std::make_shared<TestProfile>(u"P", "U3");
    sources->AddProfile(fourth);
    Post(std::make_shared<NewVMRProfileNotification>(fourth));
    // The count is brought up to date on the same item, so its place in the tray is kept.
    EXPECT_EQ(Find(Ids::kSyncAllLocal), item);
    EXPECT_EQ(item->GetTitle().toStdString(), "4 Active Backup Profiles");
    // The sources are emptied before the deletion is announced, so the new count is 0 and the
    // offer goes away.
    sources->ClearProfiles();
    Post(std::make_shared<VMRProfileWillDeleteNotification>(fourth));
    EXPECT_EQ(Find(Ids::kSyncAllLocal), nullptr);
}

// Archived profiles (flag bit 1) are neither counted nor backed up by the offer; flag bit 0
// (no reminder) does not make a profile inactive.
TEST_F(ActivityCentre, BackUpAllLeavesArchivedProfilesOut)
{
    std::vector<std::shared_ptr<TestProfile>> profiles;
    for (int i = 0; i < 3; ++i) {
        profiles.push_back(std::make_shared<TestProfile>(u"P", "A" + std::to_string(i)));
        sources->AddProfile(profiles.back());
    }
    // Bit 0 on the third profile must not lower the count, which stays at 3. The steps after it
    // set and clear bit 1 and lead from 3 to 2, 1 and back to 2.
    profiles[2]->flags = 0x1;
    Post(std::make_shared<NewVMRProfileNotification>(profiles[0]));
    auto item = Find(Ids::kSyncAllLocal);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->GetTitle().toStdString(), "3 Active Backup Profiles");
    profiles[1]->flags = 0x2;
    Post(std::make_shared<NewVMRProfileNotification>(profiles[1]));
    EXPECT_EQ(item->GetTitle().toStdString(), "2 Active Backup Profiles");
    profiles[0]->flags = 0x2;
    Post(std::make_shared<NewVMRProfileNotification>(profiles[0]));
    EXPECT_EQ(item->GetTitle().toStdString(), "1 Active Backup Profile") << "one profile is no plural";
    // Clearing the flag has to bring the profile back into the count, so that profiles 0 and 2 are
    // the active ones when the item is clicked.
    profiles[0]->flags = 0;
    Post(std::make_shared<NewVMRProfileNotification>(profiles[0]));
    EXPECT_EQ(item->GetTitle().toStdString(), "2 Active Backup Profiles");
    item->handleActionInvoked();
    // The backups run on the profile work queue.
    EXPECT_TRUE(UntilTrue([&] { return profiles[0]->syncs.load() >= 1 && profiles[2]->syncs.load() >= 1; }));
    // The wait accepts one or more; these checks then ask for exactly one, so a profile queued
    // twice is noticed.
    EXPECT_EQ(profiles[0]->syncs.load(), 1);
    EXPECT_EQ(profiles[2]->syncs.load(), 1);
    // That something does not happen cannot be waited for. The pause gives a wrongly queued backup
    // of the archived profile time to run before its count is read.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(profiles[1]->syncs.load(), 0) << "the archived profile is not backed up";
}

TEST_F(ActivityCentre, UpdateAndSecurityReminders)
{
    // Calls the check twice in a row, so an implementation that added a second item or took back
    // the first on a repeated call would not pass.
    auto upgrade = [&] {
        OnWorker([&] {
            handler->ShowUpgradeNotification();
            handler->ShowUpgradeNotification();
        });
        DrainNotifications();
        return Find(Ids::kShowUpgradeInfo);
    };
    EXPECT_EQ(upgrade(), nullptr) << "nothing stored";
    // The same number as the running build: only a higher one counts as an update, as the step to
    // 24296 shows.
    DraveneCommon::GetAppPreferences()->SetString(kLatestBuildPreference, "24295");
    EXPECT_EQ(upgrade(), nullptr) << "the running build";
    DraveneCommon::GetAppPreferences()->SetString(kLatestBuildPreference, "24296");
    auto item = upgrade();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->GetTitle().toStdString(), "Update available for Velmoor");
    EXPECT_EQ(item->GetPriority(), 0);
    // The digits before the "x" are the build that brought the item just now. Reading just those
    // would keep it, so the whole text has to be a number for an update to be offered.
    DraveneCommon::GetAppPreferences()->SetString(kLatestBuildPreference, "24296x");
    EXPECT_EQ(upgrade(), nullptr) << "an unreadable number removes the item";

    sources->securitySetUp = true;
    OnWorker([&] { handler->ShowSetupSecurityNotification(); });
    DrainNotifications();
    EXPECT_EQ(Find(Ids::kSetupSecurity), nullptr);
    sources->securitySetUp = false;
    OnWorker([&] { handler->ShowSetupSecurityNotification(); });
    DrainNotifications();
    ASSERT_NE(Find(Ids::kSetupSecurity), nullptr);
    sources->securitySetUp = true;
    // The notification carries nothing; it makes the centre ask the sources again, which now say
    // that security is set up.
    Post(std::make_shared<AppSecurityUpdatedNotification>(nullptr));
    EXPECT_EQ(Find(Ids::kSetupSecurity), nullptr);
}

// --- The locked dashboard ---------------------------------------------------------------------

TEST_F(ActivityCentre, LockedDashboardRunsActionsOnlyAfterUnlock)
{
    VelmoorTest::TempDir folder;
    auto task = MakeTask(folder);
    // The click looks the task up by its id when it runs, so a manager has to know it; otherwise a
    // missing details window would say nothing about the lock.
    SetAppTaskManager(std::make_shared<OneTaskManager>(task));
    // Locked before Initialize and before the first click, so no action can slip through ahead of
    // the lock.
    sources->dashboardLocked = true;
    OnWorker([&] { handler->Initialize(); });
    DrainEvents();  // the opener is installed on the GUI thread
    ASSERT_FALSE(VMRApp::Instance()->IsMainWindowVisible());
    auto workflow = VMRApp::Instance()->GetWorkflowViewModel();
    const size_t stack = workflow->GetStackSize();
    // Asks for the title as well as the kind of window, because the dashboard may be opened by the
    // same click and must not be taken for the details.
    auto taskDetailsShown = [&] {
        auto top = std::dynamic_pointer_cast<DVWorkflowViewModel>(workflow->GetActiveView());
        return top && top->GetTitle().toStdString() == "Task Log: Restore";
    };

    task->SetRunState(AppTaskIdle);
    task->SetResult(DraveneCommon::OperationFailed);
    Post(std::make_shared<AppTaskUpdatedNotification>(task));
    auto result = Find("com.orvane.result.task.T1");
    ASSERT_TRUE(result);

    // Refused: nothing opens, nothing runs.
    result->handleActionInvoked();
    ASSERT_TRUE(sources->WaitForPrompt(1));
    sources->Answer(false);
    // The refusal is worked off on another thread. Waiting for the prompt to be gone, then
    // draining, makes sure that an action wrongly let through would have run before the stack is
    // compared.
    ASSERT_TRUE(UntilTrue([&] { return !handler->IsUnlockPromptUp(); }));
    DrainNotifications();
    EXPECT_EQ(workflow->GetStackSize(), stack);
    EXPECT_FALSE(taskDetailsShown());

    // Nothing before the answer; after acceptance the dashboard and then the details open, from
    // the one prompt.
    result->handleActionInvoked();
    // The prompts are counted from the start of the test, so 2 means that the second click asked
    // anew: the refusal is not remembered as an answer.
    ASSERT_TRUE(sources->WaitForPrompt(2));
    // The drain gives anything already queued the chance to open while the question is still
    // unanswered; the stack must not have grown.
    DrainNotifications();
    EXPECT_EQ(workflow->GetStackSize(), stack);
    sources->Answer(true);
    EXPECT_TRUE(UntilTrue(taskDetailsShown));
    DrainNotifications();
    // Still 2 after the dashboard and the details have both opened: one acceptance has to serve
    // for the whole click.
    EXPECT_EQ(sources->prompts, 2);
    std::shared_ptr<DashboardWorkflow> dashboard;
    OnWorker([&] { dashboard = handler->GetDashboard(); });
    EXPECT_NE(dashboard, nullptr);
    // The details window pops itself when it ends.
    std::dynamic_pointer_cast<DVWorkflowViewModel>(workflow->GetActiveView())
        ->EndWorkflow(DVWorkflowViewModel::WorkflowResultStatus::Cancelled);
    // Lets the ended window leave the stack before TearDown closes the dashboard beneath it.
    DrainEvents();
}

}  // namespace
