/*
 * Checks the notification item's promise that its setters may be called from another thread while
 * its state changes on the GUI thread. Worker calls are posted, so a test sees the old values
 * until DrainEvents runs the posts, whereas calls on the GUI thread act at once. Progress posts
 * are merged and other changes are announced one by one. Further tests cover the actions and the
 * main window they may open, the item's parent and lifetime, and the order in which items are
 * sorted.
 */
#include "ui/framework/DVUINotificationItem.h"
#include "app/VMRApp.h"
#include "core/threads/ThreadTargets.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QSignalSpy>

#include <string>
#include <thread>
#include <vector>

#include "tests/app/gui/AppGuiTestSupport.h"

namespace {

using Type = DVUINotificationItem::NotificationType;
using VelmoorAppTest::DrainEvents;
using VelmoorAppTest::OnWorker;
using VelmoorAppTest::UntilTrue;

// The id, icon and title "Backup" are the same for each item, and the tests below rely on that
// title as the starting value.
std::shared_ptr<DVUINotificationItem> Item(Type type, int priority, bool opensMainWindow = false)
{
    return MakeViewModel<DVUINotificationItem>("com.orvane.item", type, priority, "qrc:/Common/Resources/error_64.png",
                                               "Backup", opensMainWindow);
}

TEST(NotificationItem, TenWorkerProgressCallsGiveOneSignal)
{
    auto item = Item(DVUINotificationItem::PROGRESS_NOTIFICATION, 1);
    DrainEvents();
    QSignalSpy progress(item.get(), &DVUINotificationItem::progressChanged);
    // The calls run from 5 to 50 before the GUI thread handles the post, so the single signal
    // carries the last value: 50 percent, stored as 0.5.
    OnWorker([&item] {
        for (int i = 1; i <= 10; ++i)
            item->SetProgress(i * 5.0);
    });
    DrainEvents();
    EXPECT_EQ(progress.count(), 1);
    EXPECT_DOUBLE_EQ(item->GetProgress(), 0.5);
    // Adds a second signal directly, with no drain in between.
    item->SetProgress(100);  // on the GUI thread: at once
    EXPECT_EQ(progress.count(), 2);
    EXPECT_DOUBLE_EQ(item->property("progress").toDouble(), 1.0);
}

TEST(NotificationItem, SettersFromWorkersArriveOnTheItemsThread)
{
    auto item = Item(DVUINotificationItem::PROGRESS_NOTIFICATION, 1);
    QSignalSpy changed(item.get(), &DVUINotificationItem::notificationChanged);
    int actions = 0;
    // Unlike progress, these four calls are not merged: four setters give four notificationChanged
    // signals after the drain.
    OnWorker([&] {
        item->SetTitle("Backup of Work");
        item->SetDesc("Finished");
        item->SetAction("qrc:/Common/Resources/info_blue_64.png", [&actions] { ++actions; });
        item->SetAuxAction([&actions] { actions += 10; });
    });
    // Nothing is visible before the GUI thread runs the posts.
    EXPECT_EQ(item->GetTitle().toStdString(), "Backup");
    DrainEvents();
    EXPECT_EQ(changed.count(), 4);
    EXPECT_EQ(item->GetTitle().toStdString(), "Backup of Work");
    EXPECT_EQ(item->GetDesc().toStdString(), "Finished");
    EXPECT_EQ(item->GetType(), DVUINotificationItem::INFO_NOTIFICATION);  // progress turned into information
    EXPECT_TRUE(item->HasAuxAction());
    EXPECT_EQ(item->thread(), QThread::currentThread());
    EXPECT_EQ(item->parent(), DraveneCommon::GetMainThreadObject());
    // The main action adds 1 and the other one 10, so 11 shows that each ran exactly once.
    item->handleActionInvoked();
    item->handleAuxActionInvoked();
    EXPECT_EQ(actions, 11);
    // SetDesc keeps any other type; the program's setter announces even an equal text, QML's
    // write does not.
    auto task = Item(DVUINotificationItem::TASK_NOTIFICATION, 1);
    task->SetDesc("x");
    EXPECT_EQ(task->GetType(), DVUINotificationItem::TASK_NOTIFICATION);
    QSignalSpy taskChanged(task.get(), &DVUINotificationItem::notificationChanged);
    // The title already is "Backup". The direct call still signals and the property write stays
    // silent, which together gives a count of 1.
    task->SetTitle("Backup");
    task->setProperty("title", "Backup");
    EXPECT_EQ(taskChanged.count(), 1);
}

TEST(NotificationItem, ConcurrentSettersStayWhole)
{
    auto item = Item(DVUINotificationItem::PROGRESS_NOTIFICATION, 1);
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w) {
        // The number w is captured by value because the loop changes it while earlier threads are
        // running.
        writers.emplace_back([&item, w] {
            for (int i = 0; i < 200; ++i) {
                item->SetTitle("title " + std::to_string(w) + " " + std::to_string(i));
                item->SetProgress(i % 100);
            }
        });
    }
    // The GUI thread reads while the workers write.
    size_t reads = 0;
    // Handling events inside the loop lets posted changes be applied between reads while writers
    // are still adding new ones.
    for (int round = 0; round < 200; ++round) {
        reads += item->GetTitle().size() + (item->GetProgress() >= 0 ? 1 : 0);
        QCoreApplication::processEvents();
    }
    // All writers must be joined before the last drain, or a post could arrive after it and the
    // threads would outlive the item.
    for (auto& writer : writers)
        writer.join();
    DrainEvents();
    // Which writer comes last is open, so only the form of the title is checked.
    EXPECT_TRUE(item->GetTitle().startsWith("title "));
    EXPECT_GT(reads, 0u);
}

TEST(NotificationItem, ActionOpensAHiddenMainWindowFirst)
{
    auto* app = VMRAppCommon::VMRApp::Instance();
    ASSERT_FALSE(app->IsMainWindowVisible());
    int opened = 0;
    // The opener only counts. It has to be removed at the end, because it refers to a local
    // variable and the application object outlives this test.
    app->SetDashboardOpener([&opened] { ++opened; });
    // Setting the opener does not enable the dashboard at once, so the test waits for it before
    // using the actions.
    ASSERT_TRUE(UntilTrue([app] { return app->IsDashEnabled(); }));
    auto opener = Item(DVUINotificationItem::INFO_NOTIFICATION, 1, true);
    opener->handleActionInvoked();  // no action: only the window
    opener->handleAuxActionInvoked();
    // One opening for each of the two calls, although neither action has a handler.
    EXPECT_EQ(opened, 2);
    EXPECT_FALSE(opener->HasAuxAction());
    auto plain = Item(DVUINotificationItem::INFO_NOTIFICATION, 1, false);
    plain->handleActionInvoked();
    EXPECT_EQ(opened, 2);
    app->SetDashboardOpener(nullptr);
    ASSERT_TRUE(UntilTrue([app] { return !app->IsDashEnabled(); }));
}

TEST(NotificationItem, BuiltFromAnyThreadItKeepsItsTextsParentAndGoesWithItsLastOwner)
{
    // Resource URLs come from a per-thread record of earlier conversions; other icons are
    // converted each time. Either way the item shows the very texts it was given.
    const std::string icons[] = {"qrc:/Common/Resources/error_64.png", "qrc:/Common/Resources/st\xc3\xb6rung_64.png",
                                 "file:///tmp/icon.png", ""};
    for (const std::string& icon : icons) {
        for (const bool onWorker : {false, true}) {
            std::shared_ptr<DVUINotificationItem> item;
            // Made anew in each round, since build moves it into the item. That is also why the
            // expected id below is put together again.
            std::string id = "com.orvane.item.with.a.long.identifier." + icon;
            auto build = [&] {
                item = MakeViewModel<DVUINotificationItem>(std::move(id), DVUINotificationItem::ACTION_NOTIFICATION,
                                                           3, icon, "Title", false);
                item->SetAction(icon, [] {});
            };
            if (onWorker)
                OnWorker(build);
            else
                build();
            DrainEvents();
            EXPECT_EQ(item->GetId(), "com.orvane.item.with.a.long.identifier." + icon);
            // The length is passed along, so the bytes are converted as UTF-8 exactly as given,
            // including the two-byte letter in the second icon and the empty text.
            EXPECT_EQ(item->GetIcon(), QString::fromUtf8(icon.data(), static_cast<qsizetype>(icon.size()))) << icon;
            EXPECT_EQ(item->GetActionIcon(), item->GetIcon()) << icon;
            EXPECT_EQ(item->property("icon").toString(), item->GetIcon());
            EXPECT_EQ(item->parent(), DraveneCommon::GetMainThreadObject());
            const auto children = DraveneCommon::GetMainThreadObject()->children();
            EXPECT_TRUE(children.contains(item.get()));
            // QPointer turns null when the object is destroyed, while the raw pointer beside it is
            // only compared and never followed.
            QPointer<DVUINotificationItem> watched(item.get());
            const QObject* built = item.get();
            // No events are drained between this reset and the checks, so the item must be deleted
            // at once and must leave its parent's children, not wait for a queued deletion.
            item.reset();
            EXPECT_TRUE(watched.isNull());
            EXPECT_FALSE(DraveneCommon::GetMainThreadObject()->children().contains(built));
        }
    }
}

TEST(NotificationItem, CompareTable)
{
    struct Case {
        Type firstType;
        int firstPriority;
        Type secondType;
        int secondPriority;
        bool before;
    };
    // The type decides first: a task of priority 999 still comes before a progress entry of
    // priority 0. Within one type the lower number leads, so 200 comes before 210. Equal items are
    // not before each other, as a strict sort order requires.
    const Case cases[] = {
        {DVUINotificationItem::ACTION_NOTIFICATION, 110, DVUINotificationItem::INFO_NOTIFICATION, 5, true},
        {DVUINotificationItem::INFO_NOTIFICATION, 5, DVUINotificationItem::ACTION_NOTIFICATION, 110, false},
        {DVUINotificationItem::TASK_NOTIFICATION, 200, DVUINotificationItem::TASK_NOTIFICATION, 210, true},
        {DVUINotificationItem::TASK_NOTIFICATION, 210, DVUINotificationItem::TASK_NOTIFICATION, 200, false},
        {DVUINotificationItem::TASK_NOTIFICATION, 999, DVUINotificationItem::PROGRESS_NOTIFICATION, 0, true},
        {DVUINotificationItem::INFO_NOTIFICATION, 5, DVUINotificationItem::INFO_NOTIFICATION, 5, false},
    };
    for (const Case& c : cases) {
        auto a = Item(c.firstType, c.firstPriority);
        auto b = Item(c.secondType, c.secondPriority);
        EXPECT_EQ(CompareNotificationItems(a, b), c.before) << c.firstType << "/" << c.firstPriority << " vs "
                                                            << c.secondType << "/" << c.secondPriority;
    }
    // An object that is no notification item compares as not before, instead of failing in the
    // cast.
    auto plain = std::make_shared<QObject>();
    EXPECT_FALSE(CompareNotificationItems(plain, Item(DVUINotificationItem::TASK_NOTIFICATION, 1)));
}

}  // namespace
