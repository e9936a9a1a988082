// The activity centre's views, loaded by the program's own engine (theme and defaults included)
// with their real models; any Qt warning fails the test.
#include "app/VMRApp.h"
#include "ui/framework/DashViewModel.h"
#include "ui/framework/DVUINotificationItem.h"
#include "ui/framework/UpgradeWindowModel.h"
#include "ui/workflows/DashboardWorkflow.h"
#include "ui/workflows/PlaceholderViews.h"

#include <gtest/gtest.h>

#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <mutex>

#include "tests/app/gui/ActivityTestSupport.h"

namespace {

using VelmoorAppTest::DrainEvents;
using VelmoorAppTest::UntilTrue;
using Type = DVUINotificationItem::NotificationType;

std::mutex gViewWarningsLock;
std::vector<std::string> gViewWarnings;

void CollectViewWarnings(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtDebugMsg || type == QtInfoMsg)
        return;
    std::lock_guard<std::mutex> hold(gViewWarningsLock);
    gViewWarnings.push_back(message.toStdString());
}

class ActivityViews : public ::testing::Test {
protected:
    void SetUp() override
    {
        {
            std::lock_guard<std::mutex> hold(gViewWarningsLock);
            gViewWarnings.clear();
        }
        previous_ = qInstallMessageHandler(&CollectViewWarnings);
    }
    void TearDown() override
    {
        DrainEvents();
        qInstallMessageHandler(previous_);
        std::lock_guard<std::mutex> hold(gViewWarningsLock);
        for (const auto& warning : gViewWarnings)
            ADD_FAILURE() << "Qt warning: " << warning;
    }

    // The view made from its file with the model set, or null (with the component's errors).
    std::unique_ptr<QObject> Load(const char* url, const QVariantMap& properties)
    {
        QQmlComponent component(&VMRAppCommon::VMRApp::Instance()->GetEngine(), QUrl(QString::fromLatin1(url)));
        std::unique_ptr<QObject> view(component.createWithInitialProperties(properties));
        EXPECT_TRUE(view) << component.errorString().toStdString();
        return view;
    }
    template <class T>
    static T* Child(QObject* root, const char* name)
    {
        return root->findChild<T*>(QString::fromLatin1(name));
    }

private:
    QtMessageHandler previous_ = nullptr;
};

std::shared_ptr<DVUINotificationItem> Line(const std::string& id, Type type, int priority, bool withAction)
{
    auto item = MakeViewModel<DVUINotificationItem>(id, type, priority, "qrc:/Common/Resources/error_64.png",
                                                    "Line " + id, true);
    if (type != Type::PROGRESS_NOTIFICATION)
        item->SetDesc("A description that is long enough to wrap onto a second line in a narrow column of the page");
    if (withAction)
        item->SetAction("qrc:/Common/Resources/settings_64.png", [] {});
    return item;
}

TEST_F(ActivityViews, DashboardListsEveryKindOfLine)
{
    auto dashboard = std::make_shared<VMRAppCommon::DashboardWorkflow>();
    auto dash = dashboard->GetDashViewModel();
    std::vector<std::shared_ptr<DVUINotificationItem>> lines = {
        Line("a", Type::ACTION_NOTIFICATION, 5, true), Line("b", Type::INFO_NOTIFICATION, 1, false),
        Line("c", Type::TASK_NOTIFICATION, 200, true), Line("d", Type::PROGRESS_NOTIFICATION, 20, true)};
    lines[3]->SetAuxAction([] {});
    lines[3]->SetProgress(40);
    for (const auto& line : lines)
        dash->AddNotification(line);
    DrainEvents();
    auto view = Load("qrc:/SidebarContentView.qml",
                     {{"viewModel", QVariant::fromValue<QObject*>(dashboard->GetSidebarViewModel().get())}});
    ASSERT_TRUE(view);
    auto* root = qobject_cast<QQuickItem*>(view.get());
    ASSERT_TRUE(root);
    root->setSize(QSizeF(1100, 702));
    DrainEvents();
    auto* notifications = Child<QQuickItem>(view.get(), "notifications");
    auto* activities = Child<QQuickItem>(view.get(), "activities");
    ASSERT_TRUE(notifications && activities);
    EXPECT_EQ(Child<QObject>(notifications, "rows")->property("count").toInt(), 2);
    EXPECT_FALSE(Child<QQuickItem>(notifications, "emptyText")->isVisible());
    EXPECT_EQ(Child<QObject>(activities, "rows")->property("count").toInt(), 1);
    // The rows hold their items while shown.
    EXPECT_TRUE(UntilTrue([&] { return lines[0]->RetainCount() == 1; }));
    dash->RemoveNotification(lines[3]);
    DrainEvents();
    EXPECT_EQ(Child<QObject>(activities, "rows")->property("count").toInt(), 0);
    EXPECT_TRUE(Child<QQuickItem>(activities, "emptyText")->isVisible());
    view.reset();
    DrainEvents();
}

TEST_F(ActivityViews, PlaceholderPage)
{
    auto page = MakeViewModel<VMRAppCommon::PlaceholderViewModel>("Task Log: Restore", "Task failed.");
    int backs = 0;
    page->backAction = [&backs] { ++backs; };
    auto view = Load("qrc:/PlaceholderView.qml", {{"viewModel", QVariant::fromValue<QObject*>(page.get())}});
    ASSERT_TRUE(view);
    EXPECT_EQ(Child<QObject>(view.get(), "heading")->property("text").toString().toStdString(), "Task Log: Restore");
    QMetaObject::invokeMethod(Child<QObject>(view.get(), "backButton"), "clicked");
    EXPECT_EQ(backs, 1);
    page->ClearText();
    DrainEvents();
    EXPECT_EQ(Child<QObject>(view.get(), "text")->property("text").toString(), QString());
}

TEST_F(ActivityViews, UpgradeWindowStates)
{
    // Without its model the window shows the placeholder values; then the offer, the progress and
    // an error, which keeps the window open.
    auto bare = Load("qrc:/UpgradeWindow.qml", {});
    ASSERT_TRUE(bare);
    EXPECT_TRUE(Child<QQuickItem>(bare.get(), "offer")->isVisible());
    bare.reset();

    auto* model = new UpgradeWindowModel();
    auto window = Load("qrc:/UpgradeWindow.qml", {{"windowModel", QVariant::fromValue<QObject*>(model)}});
    ASSERT_TRUE(window);
    DrainEvents();
    EXPECT_TRUE(Child<QQuickItem>(window.get(), "offer")->isVisible());
    EXPECT_FALSE(Child<QQuickItem>(window.get(), "progress")->isVisible());
    model->setProgress(333);
    DrainEvents();
    EXPECT_FALSE(Child<QQuickItem>(window.get(), "offer")->isVisible());
    EXPECT_TRUE(Child<QQuickItem>(window.get(), "progress")->isVisible());
    EXPECT_EQ(Child<QObject>(window.get(), "progressMessage")->property("text").toString().toStdString(),
              "Downloading, please wait...");
    // An equal value announces nothing.
    int announced = 0;
    QObject::connect(model, &UpgradeWindowModel::progressChanged, [&announced] { ++announced; });
    model->setProgress(333);
    EXPECT_EQ(announced, 0);
    // Closing deletes the model with the window's end.
    QPointer<UpgradeWindowModel> watched(model);
    qobject_cast<QQuickWindow*>(window.get())->close();
    EXPECT_TRUE(UntilTrue([&] { return watched.isNull(); }));
    window.reset();
}

}  // namespace

namespace {

// Buttons that show only an icon say what they do in a tool tip: the workflow's Back, and any
// ribbon button without a label.
TEST_F(ActivityViews, IconOnlyButtonsCarryToolTips)
{
    auto workflow = Load("qrc:/DVWorkflowView.qml", {});
    ASSERT_TRUE(workflow);
    QObject* back = Child<QObject>(workflow.get(), "backButton");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->property("toolTip").toString().toStdString(), "Back");
    QObject* tip = Child<QObject>(back, "toolTip");
    ASSERT_TRUE(tip);
    EXPECT_EQ(tip->property("text").toString().toStdString(), "Back");
    EXPECT_FALSE(tip->property("visible").toBool());  // only under the pointer or with focus
}

}  // namespace

namespace {

// The dashboard from the keyboard: Tab reaches every row with an action and its stop button, the
// focused one shows a frame, and Return runs the action.
TEST_F(ActivityViews, DashboardRowsWorkFromTheKeyboard)
{
    auto dashboard = std::make_shared<VMRAppCommon::DashboardWorkflow>();
    auto dash = dashboard->GetDashViewModel();
    int opened = 0;
    int stopped = 0;
    auto running = Line("r", Type::PROGRESS_NOTIFICATION, 20, false);
    running->SetAction("qrc:/Common/Resources/stop_64.png", [&] { ++opened; });
    running->SetAuxAction([&] { ++stopped; });
    auto info = Line("i", Type::INFO_NOTIFICATION, 1, false);
    dash->AddNotification(running);
    dash->AddNotification(info);
    DrainEvents();

    QQuickWindow window;
    window.resize(1100, 702);
    auto view = Load("qrc:/SidebarContentView.qml",
                     {{"viewModel", QVariant::fromValue<QObject*>(dashboard->GetSidebarViewModel().get())}});
    ASSERT_TRUE(view);
    auto* root = qobject_cast<QQuickItem*>(view.get());
    ASSERT_TRUE(root);
    root->setParentItem(window.contentItem());
    root->setSize(QSizeF(1100, 702));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.requestActivate();
    DrainEvents();

    auto* activities = Child<QQuickItem>(view.get(), "activities");
    ASSERT_TRUE(activities);
    // The list's rows are visual children of its content, not QObject children.
    QQuickItem* row = nullptr;
    std::vector<QQuickItem*> pending {activities};
    while (!pending.empty() && !row) {
        QQuickItem* item = pending.back();
        pending.pop_back();
        if (item->objectName() == QStringLiteral("row") && item->property("entry").value<QObject*>() == running.get())
            row = item;
        for (QQuickItem* child : item->childItems())
            pending.push_back(child);
    }
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->activeFocusOnTab() || row->property("focusPolicy").toInt() != Qt::NoFocus);
    row->forceActiveFocus(Qt::TabFocusReason);
    DrainEvents();
    EXPECT_TRUE(row->hasActiveFocus());
    EXPECT_TRUE(row->property("visualFocus").toBool());
    auto* frame = row->property("background").value<QQuickItem*>();
    ASSERT_TRUE(frame);
    EXPECT_GT(frame->property("border").value<QObject*>()->property("width").toReal(), 0.0);

    QTest::keyClick(&window, Qt::Key_Return);
    DrainEvents();
    EXPECT_EQ(opened, 1);
    // Tab goes on to the row's stop button; Return there stops.
    QTest::keyClick(&window, Qt::Key_Tab);
    DrainEvents();
    QQuickItem* stop = nullptr;
    for (QQuickItem* child : row->childItems())
        stop = child->objectName() == QStringLiteral("auxButton") ? child : stop;
    ASSERT_TRUE(stop);
    EXPECT_TRUE(stop->hasActiveFocus());
    QTest::keyClick(&window, Qt::Key_Return);
    DrainEvents();
    EXPECT_EQ(stopped, 1);
    EXPECT_EQ(opened, 1);

    window.hide();
    view.reset();
    DrainEvents();
}

}  // namespace
