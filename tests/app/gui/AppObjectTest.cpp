#include "app/VMRApp.h"
#include "core/sqlite/AppPreferences.h"
#include "ui/framework/DVBaseWindowModel.h"
#include "ui/framework/DVUINotificationItem.h"
#include "ui/framework/ItemObjectList.h"
#include "ui/workflows/DVWorkflowViewModel.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "tests/app/gui/AppGuiTestSupport.h"
#include "tests/support/LogCapture.h"

namespace {

using VMRAppCommon::VMRApp;
using VelmoorAppTest::DrainEvents;
using VelmoorAppTest::UntilTrue;

VMRApp& App()
{
    return *VMRApp::Instance();
}

TEST(AppObject, SizeStringTable)
{
    const std::pair<qint64, const char*> cases[] = {
        {0, "0 BYTES"}, {-5, "-5 BYTES"}, {1024, "1024 BYTES"}, {1025, "1.0 KB"}, {1536, "1.5 KB"},
        {1048575, "1023.9 KB"}, {1048576, "1024.0 KB"}, {1048577, "1.0 MB"}, {1073741825, "1.0 GB"},
        {2147483647, "1.9 GB"},
        // Past 32 bits: no wrapped text.
        {3LL << 30, "3.0 GB"}, {5LL << 40, "5.0 TB"}, {(5LL << 50), "5120.0 TB"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(App().getSizeString(bytes).toStdString(), text) << bytes;
}

TEST(AppObject, VersionTitleAndSplashMessage)
{
    EXPECT_EQ(App().GetVersion().toStdString(), "2.0 (24295) 64-bit");
    EXPECT_EQ(VMRAppCommon::FormatVersionText("2.0", -3).toStdString(), "2.0 (-3) 64-bit");
    EXPECT_EQ(App().GetTitle().toStdString(), "Velmoor - Solo");
    QSignalSpy changed(&App(), &VMRApp::splashMessageChanged);
    App().setSplashMessage("Opening");
    App().setSplashMessage("Opening");
    EXPECT_EQ(changed.count(), 1);
    App().SetSplashMessage("ignored");
    EXPECT_EQ(App().GetSplashMessage().toStdString(), "Opening");
}

TEST(AppObject, PreferencesUnderTheUiPrefix)
{
    auto* preferences = DraveneCommon::GetAppPreferences();
    EXPECT_EQ(App().getPref("absent.key", "fallback").toStdString(), "fallback");
    App().setPref("window.width", "812");
    std::string stored;
    ASSERT_EQ(preferences->GetString("com.orvane.ui.window.width", stored), 0);
    EXPECT_EQ(stored, "812");
    EXPECT_EQ(App().getPref("window.width", "0").toStdString(), "812");
    preferences->SetString("com.orvane.ui.empty", "");
    EXPECT_EQ(App().getPref("empty", "fallback").toStdString(), "");
    preferences->SetString("com.orvane.ui.", "bare");
    EXPECT_EQ(App().getPref("", "fallback").toStdString(), "bare");
}

TEST(AppObject, DashboardOpener)
{
    EXPECT_FALSE(App().IsDashEnabled());
    App().openDashboard();  // nothing set: nothing happens
    int opened = 0;
    QSignalSpy enabled(&App(), &VMRApp::dashEnabledChanged);
    VelmoorAppTest::OnWorker([&opened] { VMRApp::Instance()->SetDashboardOpener([&opened] { ++opened; }); });
    ASSERT_TRUE(UntilTrue([&] { return enabled.count() == 1; }));
    EXPECT_TRUE(App().IsDashEnabled());
    App().openDashboard();
    EXPECT_EQ(opened, 1);
    App().SetDashboardOpener(nullptr);
    ASSERT_TRUE(UntilTrue([&] { return enabled.count() == 2; }));
    EXPECT_FALSE(App().IsDashEnabled());
}

TEST(AppObject, ClipboardKeepsItsTextForAnEmptyCopy)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    App().copyToClipboard("first text");
    EXPECT_EQ(clipboard->text().toStdString(), "first text");
    App().copyToClipboard("");
    EXPECT_EQ(clipboard->text().toStdString(), "first text");
}

std::shared_ptr<DVUINotificationItem> MakeItem(const std::string& id, DVUINotificationItem::NotificationType type, int priority)
{
    return MakeViewModel<DVUINotificationItem>(id, type, priority, "qrc:/Common/Resources/info_blue_64.png",
                                               "Title " + id, false);
}

TEST(AppObject, DesktopMessagesFollowThePreference)
{
    auto* preferences = DraveneCommon::GetAppPreferences();
    auto* list = qobject_cast<ItemObjectList*>(App().GetDashNotifications());
    QSignalSpy messages(&App(), &VMRApp::showSystemMessage);
    struct Case {
        const char* stored;  // null: absent
        bool showOnDesktop;
        int messages;
    };
    const Case cases[] = {{nullptr, true, 1}, {nullptr, false, 0}, {"0", true, 0}, {"1", true, 1}, {"yes", true, 1}, {"2", true, 1}};
    VelmoorTest::LogCapture log(500);
    int index = 0;
    for (const Case& c : cases) {
        if (c.stored)
            preferences->SetString("com.orvane.showdesktopnotification", c.stored);
        else
            preferences->Remove("com.orvane.showdesktopnotification");
        messages.clear();
        auto item = MakeItem("com.orvane.test." + std::to_string(index++), DVUINotificationItem::INFO_NOTIFICATION, 1);
        item->SetDesc("A description");
        DrainEvents();
        const qint64 before = list->GetCount();
        VelmoorAppTest::OnWorker([&] { VMRApp::Instance()->ShowDesktopNotification(item, c.showOnDesktop); });
        ASSERT_TRUE(UntilTrue([&] { return list->GetCount() == before + 1; }));
        DrainEvents();
        EXPECT_EQ(messages.count(), c.messages) << (c.stored ? c.stored : "absent") << " " << c.showOnDesktop;
        if (c.messages == 1) {
            EXPECT_EQ(messages.at(0).at(0).toString().toStdString(), item->GetTitle().toStdString());
            EXPECT_EQ(messages.at(0).at(1).toString().toStdString(), "A description");
        }
        App().RemoveDashNotification(item);
        ASSERT_TRUE(UntilTrue([&] { return list->GetCount() == before; }));
    }
    // Unreadable values are counted as on and reported once.
    EXPECT_EQ(log.Count("Unreadable com.orvane.showdesktopnotification"), 1u);
    preferences->Remove("com.orvane.showdesktopnotification");
}

TEST(AppObject, DashboardListIsSorted)
{
    auto* list = qobject_cast<ItemObjectList*>(App().GetDashNotifications());
    DrainEvents();
    ASSERT_EQ(list->GetCount(), 0);
    auto info = MakeItem("a", DVUINotificationItem::INFO_NOTIFICATION, 5);
    auto action = MakeItem("b", DVUINotificationItem::ACTION_NOTIFICATION, 110);
    auto task200 = MakeItem("c", DVUINotificationItem::TASK_NOTIFICATION, 200);
    auto task210 = MakeItem("d", DVUINotificationItem::TASK_NOTIFICATION, 210);
    auto progress = MakeItem("e", DVUINotificationItem::PROGRESS_NOTIFICATION, 1);
    auto twin = MakeItem("f", DVUINotificationItem::TASK_NOTIFICATION, 200);
    for (const auto& item : {info, action, task210, progress, task200, twin})
        App().ShowDesktopNotification(item, false);
    ASSERT_TRUE(UntilTrue([&] { return list->GetCount() == 6; }));
    std::vector<QObject*> expected = {twin.get(), task200.get(), task210.get(), progress.get(), action.get(), info.get()};
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(list->getObjectAtIndex(static_cast<qint64>(i)), expected[i]) << i;
    for (const auto& item : {info, action, task210, progress, task200, twin})
        App().RemoveDashNotification(item);
    EXPECT_TRUE(UntilTrue([&] { return list->GetCount() == 0; }));
}

TEST(AppObject, LoadQmlHandsModelsOverInOrder)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("Probe.qml");
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("import QtQuick\nQtObject { property var windowModel: null }\n");
    }
    const std::string url = QUrl::fromLocalFile(file).toString().toStdString();
    QObject first, second;
    QQmlApplicationEngine& engine = App().GetEngine();
    const qsizetype before = engine.rootObjects().size();
    VelmoorAppTest::OnWorker([&] {
        EXPECT_TRUE(VMRAppCommon::LoadQmlOnGuiThread(url, "windowModel", &first));
        EXPECT_TRUE(VMRAppCommon::LoadQmlOnGuiThread(url, "windowModel", &second));
        EXPECT_TRUE(VMRAppCommon::LoadQmlOnGuiThread(url, "", &first));
    });
    ASSERT_TRUE(UntilTrue([&] { return engine.rootObjects().size() == before + 3; }));
    const auto roots = engine.rootObjects();
    EXPECT_EQ(roots[before]->property("windowModel").value<QObject*>(), &first);
    EXPECT_EQ(roots[before + 1]->property("windowModel").value<QObject*>(), &second);
    EXPECT_EQ(roots[before + 2]->property("windowModel").value<QObject*>(), nullptr);
    for (qsizetype i = before; i < before + 3; ++i)
        roots[i]->setProperty("windowModel", QVariant());

    VelmoorTest::LogCapture log(500);
    testing::internal::CaptureStderr();
    VMRAppCommon::LoadQmlOnGuiThread(QUrl::fromLocalFile(dir.filePath("Missing.qml")).toString().toStdString(), "x", &first);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.Count("ERROR: No object created for url - file://"), 1u);
}

TEST(AppObject, MainWindowFollowsTheWorkflowStack)
{
    auto window = App().GetMainWindowModel();
    auto workflow = App().GetWorkflowViewModel();
    ASSERT_TRUE(window && workflow);
    EXPECT_EQ(window->GetActiveViewModel(), nullptr);
    QSignalSpy activate(window.get(), &DVBaseWindowModel::windowShouldActivate);
    auto page1 = MakeViewModel<DVBaseQMLModel>();
    std::shared_ptr<QObject> page2 = MakeViewModel<DVBaseQMLModel>();
    workflow->PushView("qrc:/Nothing1.qml", page1);
    DrainEvents();
    EXPECT_EQ(window->GetActiveView().toStdString(), "qrc:/DVWorkflowView.qml");
    EXPECT_EQ(window->GetActiveViewModel(), workflow.get());
    EXPECT_EQ(activate.count(), 1);
    workflow->PushView("qrc:/Nothing2.qml", page2);
    DrainEvents();
    EXPECT_EQ(activate.count(), 1);  // already shown: not set again
    EXPECT_TRUE(workflow->PopView(page2));
    DrainEvents();
    EXPECT_EQ(window->GetActiveViewModel(), workflow.get());  // a view is left
    workflow->handleBackClicked();  // the outermost Back does nothing
    DrainEvents();
    EXPECT_EQ(workflow->GetStackSize(), 1u);
    EXPECT_TRUE(workflow->PopView(page1));
    DrainEvents();
    EXPECT_EQ(window->GetActiveViewModel(), nullptr);
}

}  // namespace
