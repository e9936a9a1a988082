/*
 * Drives the progress presenter from a worker thread and checks on the GUI thread what entry the
 * activity list and the tray show for it. A test reports text, steps, a beginning or an end
 * through OnWorker, drains the queued notifications, then looks the entry up by the presenter's
 * id. The fixture puts fake activity sources and the activity handler in place first, and takes
 * both down again so that no entry or published factory reaches the next test. Cancelling is
 * followed in both directions, from the entry's close action and from the operation's own test.
 */
#include "ui/dashboard/DashboardProgressPresenter.h"

#include <gtest/gtest.h>

#include "app/VMRApp.h"
#include "profiles/engine/HeadlessProgressPresenter.h"
#include "tests/app/gui/ActivityTestSupport.h"
#include "ui/framework/DVUINotificationItem.h"
#include "ui/framework/ItemObjectList.h"
#include "ui/workflows/UIActivityHandler.h"

namespace {

using namespace VMRAppCommon;
using namespace VelmoorActivityTest;
using VelmoorAppTest::DrainEvents;
using VelmoorAppTest::OnWorker;
using VelmoorAppTest::UntilTrue;

class DashboardPresenter : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The fake sources go in before the handler is created, and TearDown takes them out only
        // after the handler is shut down and the queues are drained.
        SetActivitySources(std::make_shared<FakeSources>());
        UIActivityHandler::Create();
        ASSERT_TRUE(UIActivityHandler::GetInstance());
    }
    void TearDown() override
    {
        // The publishing test expects a headless presenter before it publishes, so what one test
        // published must be withdrawn before the next one starts.
        UnpublishDashboardProgressPresenters();
        UIActivityHandler::Shutdown();
        DrainNotifications();
        Tray()->Clear();
        DrainEvents();
        SetActivitySources(nullptr);
    }
    static ItemObjectList* Tray() { return qobject_cast<ItemObjectList*>(VMRApp::Instance()->GetDashNotifications()); }
    // Other rows of the tray count as nothing: the cast gives null for another type, and rfind
    // with position 0 matches only an id that starts with the prefix.
    static int TrayCountWithPrefix()
    {
        int found = 0;
        for (qint64 row = 0; row < Tray()->GetCount(); ++row) {
            auto* item = qobject_cast<DVUINotificationItem*>(Tray()->getObjectAtIndex(row));
            found += item && item->GetId().rfind("com.orvane.dashboardprogress.", 0) == 0 ? 1 : 0;
        }
        return found;
    }
    // What the operation's thread reports, then the entry as the GUI thread shows it.
    static double ShownAfter(const std::function<void(DashboardProgressPresenter&)>& report)
    {
        DashboardProgressPresenter presenter(false, u"upload_64.png", 80, nullptr);
        OnWorker([&] { report(presenter); });
        const auto item = presenter.GetItem();
        // The wait ends at the first value other than zero, so a report has to make some progress.
        // The item holds a fraction, which the return turns into a percentage: 0.25 becomes 25.
        UntilTrue([&] { return item->GetProgress() != 0.0; });
        return item->GetProgress() * 100.0;
    }
};

TEST_F(DashboardPresenter, ProgressIsAPercentageOfTheTotalAndAZeroTotalCountsAsOne)
{
    // With total 0 the divisor is 1, so one step gives 100 percent. With 200, a step of 50 gives
    // 25 and a second one adds up to 50. With 10, a step of 25 gives 250, so there is no upper
    // clamp.
    struct Case {
        int64_t total;
        std::vector<int64_t> steps;
        double percent;
    } cases[] = {
        {0, {1}, 100.0},
        {200, {50}, 25.0},
        {200, {50, 50}, 50.0},
        {10, {25}, 250.0},  // beyond the total: passed on as it is
    };
    for (const auto& one : cases) {
        EXPECT_DOUBLE_EQ(ShownAfter([&](DashboardProgressPresenter& presenter) {
                             presenter.SetTotal(one.total);
                             for (int64_t step : one.steps)
                                 presenter.AddProgress(step);
                         }),
                         one.percent)
            << "total " << one.total;
    }
}

TEST_F(DashboardPresenter, AnEntryStandsFromTheBeginningUntilTheEndOrTheDestruction)
{
    auto first = std::make_unique<DashboardProgressPresenter>(true, u"download_64.png", 90, nullptr);
    auto second = std::make_unique<DashboardProgressPresenter>(false, u"upload_64.png", 80, nullptr);
    ASSERT_NE(first->GetId(), second->GetId());
    EXPECT_EQ(first->GetId().rfind("com.orvane.dashboardprogress.", 0), 0u);
    OnWorker([&] {
        first->SetStatusText(u"Downloading profile data");
        first->SetDetailText(u"not shown");
    });
    DrainNotifications();
    // Find looks in the activity list. The texts set so far are kept by the presenter's item,
    // which is why the title is right once the entry appears.
    EXPECT_EQ(Find(first->GetId()), nullptr) << "nothing is shown before the beginning";

    OnWorker([&] {
        first->BeginProgress();
        second->BeginProgress();
    });
    DrainNotifications();
    EXPECT_EQ(Find(first->GetId()), first->GetItem());
    EXPECT_EQ(Find(second->GetId()), second->GetItem());
    // The tray is polled, unlike the list, because its rows may follow later than the drained
    // notifications.
    EXPECT_TRUE(UntilTrue([] { return TrayCountWithPrefix() == 2; }));
    const auto item = first->GetItem();
    EXPECT_EQ(item->GetTitle().toStdString(), "Downloading profile data");
    EXPECT_EQ(item->GetIcon().toStdString(), "qrc:/Common/Resources/download_64.png");
    EXPECT_EQ(item->GetType(), DVUINotificationItem::PROGRESS_NOTIFICATION);
    EXPECT_EQ(item->GetPriority(), 90);

    OnWorker([&] { second->EndProgress(); });
    DrainNotifications();
    EXPECT_EQ(Find(second->GetId()), nullptr);
    // The id and the item belong to the presenter and not to one showing, so an end followed by a
    // new beginning brings back the identical object.
    OnWorker([&] { second->BeginProgress(); });
    DrainNotifications();
    EXPECT_EQ(Find(second->GetId()), second->GetItem()) << "beginning again shows the same entry";

    // Destroyed without an end: the entries still leave.
    const std::string firstId = first->GetId();
    // Both ids are copied out first, since the presenters that supply them are gone when the
    // lookups run.
    const std::string secondId = second->GetId();
    // The destructors run on the worker, as they would when an operation finishes there, while the
    // removal shows on the GUI thread after the drain.
    OnWorker([&] {
        first.reset();
        second.reset();
    });
    DrainNotifications();
    EXPECT_EQ(Find(firstId), nullptr);
    EXPECT_EQ(Find(secondId), nullptr);
    EXPECT_TRUE(UntilTrue([] { return TrayCountWithPrefix() == 0; }));
}

TEST_F(DashboardPresenter, TheCloseActionCancelsOnlyACancelableOperation)
{
    bool ownTest = false;
    int callbacks = 0;
    DashboardProgressPresenter cancelable(true, u"upload_64.png", 80, [&] { return ownTest; },
                                          [&](void* context) {
                                              EXPECT_EQ(context, nullptr);
                                              ++callbacks;
                                          });
    DashboardProgressPresenter fixed(false, u"upload_64.png", 80, [&] { return ownTest; });
    DrainEvents();
    EXPECT_EQ(cancelable.GetItem()->GetActionIcon().toStdString(), "qrc:/Common/Resources/close_gray_64.png");
    EXPECT_TRUE(cancelable.GetItem()->HasAuxAction());
    EXPECT_TRUE(fixed.GetItem()->GetActionIcon().isEmpty());
    EXPECT_FALSE(fixed.GetItem()->HasAuxAction());

    // The own test returns false throughout this part, so the true that follows the close action
    // can only come from the presenter's own record of the cancel.
    EXPECT_FALSE(cancelable.IsCancelled());
    cancelable.GetItem()->handleAuxActionInvoked();
    DrainEvents();
    EXPECT_TRUE(cancelable.IsCancelled()) << "even though the operation's own test says no";
    EXPECT_EQ(callbacks, 1);

    EXPECT_FALSE(fixed.IsCancelled());
    // Not being cancelable only withholds the close button; a direct Cancel still takes effect.
    fixed.Cancel();
    EXPECT_TRUE(fixed.IsCancelled());
    ownTest = true;
    // A new presenter is needed here: fixed is already cancelled and would answer true whatever
    // the own test says.
    DashboardProgressPresenter asked(false, u"upload_64.png", 80, [&] { return ownTest; });
    EXPECT_TRUE(asked.IsCancelled());
}

TEST_F(DashboardPresenter, AnEntryOutlivingItsPresenterCancelsNothingThatIsGone)
{
    // The shared pointer keeps the entry alive after its presenter. There is nothing to compare at
    // the end: the test passes when the late close action and the events it queues run through
    // without reaching the destroyed presenter.
    std::shared_ptr<DVUINotificationItem> item;
    {
        DashboardProgressPresenter presenter(true, u"upload_64.png", 80, nullptr);
        item = presenter.GetItem();
    }
    DrainEvents();
    item->handleAuxActionInvoked();
    DrainEvents();
}

TEST_F(DashboardPresenter, TheProfilesOperationsReachTheActivityListOncePublished)
{
    auto headless = MakeDashboardProgressPresenter("agent", true, u"upload_64.png", 80, nullptr);
    EXPECT_TRUE(std::dynamic_pointer_cast<HeadlessProgressPresenter>(headless));

    PublishDashboardProgressPresenters();
    bool stop = false;
    auto presenter = MakeDashboardProgressPresenter("agent", true, u"upload_64.png", 80, [&] { return stop; });
    // The factory hands out a common base, so the cast tells which kind it made; before publishing
    // the same call gave the headless one.
    auto shown = std::dynamic_pointer_cast<DashboardProgressPresenter>(presenter);
    ASSERT_TRUE(shown);
    OnWorker([&] {
        presenter->SetStatusText(u"Uploading");
        presenter->BeginProgress();
    });
    DrainNotifications();
    EXPECT_EQ(Find(shown->GetId()), shown->GetItem());
    // The lambda holds stop by reference, so the change counts at the next IsCancelled without
    // telling the presenter.
    stop = true;
    EXPECT_TRUE(presenter->IsCancelled()) << "the operation's own cancel test still counts";
    // While shown shares the presenter, this reset destroys nothing; the test's last reference
    // goes with the reset on the GUI thread below.
    OnWorker([&] { presenter.reset(); });
    shown.reset();
    DrainNotifications();
    EXPECT_TRUE(UntilTrue([] { return TrayCountWithPrefix() == 0; }));
}

}  // namespace
