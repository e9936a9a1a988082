// The registration view offscreen, bound to the real view model: the drive rows, the message when
// the last drive goes, the controls of a drive already registered for the profile, and a picture
// of the view kept as an artefact of the run.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>

#include <chrono>
#include <thread>

#include "agents/usb/AutoSnapshotUSBManager.h"
#include "tests/agents/usb/USBTestSupport.h"
#include "tests/core/threads/ThreadTestSupport.h"
#include "tests/profiles/team/ProfileTestDatabase.h"
#include "ui/settings/USBDriveRegistrationViewModel.h"

namespace {

// One application object serves the whole process. It is made on the first call and never deleted,
// so no Qt teardown runs among the static destructors at exit.
QGuiApplication& GuiApplication()
{
    // QGuiApplication keeps referring to argc and argv after its constructor returns, so all three
    // are static rather than locals of the first call.
    static int argc = 1;
    static char name[] = "velmoor_view_tests";
    static char* argv[] = {name, nullptr};
    // Both variables are read while Qt starts up, so they have to be set before the constructor
    // below. Set later, the run would look for a real display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    return *app;
}

// Gives queued events and other threads a fixed time instead of waiting for a condition.
// processEvents returns early when nothing is pending, so the sleeps set the minimum: 25 rounds of
// 2 ms, at least 50 ms.
void Settle()
{
    for (int i = 0; i < 25; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// The visual tree in order: delegates of a repeater are not the view's QObject children.
void CollectItems(QQuickItem* item, const QString& objectName, std::vector<QQuickItem*>& found)
{
    if (item->objectName() == objectName)
        found.push_back(item);
    for (QQuickItem* child : item->childItems())
        CollectItems(child, objectName, found);
}

// Texts of the visible matches only, in tree order. An empty result therefore means that no such
// item exists or that each one is hidden, which is how the test sees the drive list empty.
std::vector<std::string> Texts(QQuickItem* root, const char* objectName)
{
    std::vector<QQuickItem*> items;
    CollectItems(root, QString::fromUtf8(objectName), items);
    std::vector<std::string> texts;
    for (QQuickItem* item : items)
        if (item->isVisible())
            texts.push_back(item->property("text").toString().toStdString());
    return texts;
}

QQuickItem* Item(QQuickItem* root, const char* objectName)
{
    std::vector<QQuickItem*> items;
    CollectItems(root, QString::fromUtf8(objectName), items);
    return items.empty() ? nullptr : items.front();
}

// A missing item reads as disabled, and isEnabled also turns false when a parent item is disabled.
bool Enabled(QQuickItem* root, const char* objectName)
{
    QQuickItem* item = Item(root, objectName);
    return item != nullptr && item->isEnabled();
}

TEST(USBDriveRegistrationView, DrivesMessageAndRegisteredDrive)
{
    GuiApplication();
    VelmoorTest::QtThreads qt;
    VelmoorTest::TempDir folder;
    std::filesystem::create_directories(folder / "one");
    std::filesystem::create_directories(folder / "two");
    USBTest::FolderWatcher watcher;
    watcher.Attach("\\one", folder / "one");
    watcher.Attach("\\two", folder / "two");

    // The profile is registered on the second drive.
    VelmoorTest::ProfileTestDatabase db;
    USBTest::CreateAgentAttributes(db.Db());
    USBTest::ScopedDirectory scope;
    scope.directory->AddProfile("agent", std::make_shared<USBTest::SnapshotProfile>(u"Mail", "profile", u""));
    auto manager = std::make_shared<VMRAppCommon::AutoSnapshotUSBManager>(db.Db(), &watcher);
    VMRAppCommon::SetAutoSnapshotUSBManager(manager);
    // The registration holds the drive's configuration UID and the same agent and profile the view
    // model is made for below. That match is what makes "\\two" the already registered drive and
    // leaves "\\one" free.
    ASSERT_EQ(manager->AddProfileConfiguration({"Office stick", manager->GetConfigurationUID("\\two"), true, "agent", "profile"}), 0);

    auto model = MakeViewModel<USBDriveRegistrationViewModel>("agent", "profile", nullptr, &watcher);
    {
        // The engine and the view live in this inner block so that they are destroyed before the
        // model is reset. The QML side holds the model as a plain QObject pointer and does not
        // keep it alive.
        QQmlEngine engine;
        QQuickView view(&engine, nullptr);
        // Initial properties count only when the root object is created, so they come before
        // setSource.
        view.setInitialProperties({{"viewModel", QVariant::fromValue<QObject*>(model.get())}});
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.setSource(QUrl::fromLocalFile(QStringLiteral(VELMOOR_QML_DIR "/USBDriveRegistrationView.qml")));
        ASSERT_EQ(view.status(), QQuickView::Ready) << view.errors().value(0).toString().toStdString();
        view.resize(640, 520);
        view.show();
        Settle();
        QQuickItem* root = view.rootObject();
        const std::string one = DVPlatform::ToUTF8(watcher.roots["\\one"]);
        const std::string two = DVPlatform::ToUTF8(watcher.roots["\\two"]);
        EXPECT_EQ(Texts(root, "title"), (std::vector<std::string> {"label of \\one(" + one + ")", "label of \\two(" + two + ")"}));
        EXPECT_FALSE(Enabled(root, "okButton")) << "nothing is picked yet";

        // A drive free for the profile can be registered.
        root->setProperty("selectedId", QStringLiteral("\\one"));
        model->handleItemSelection(QStringLiteral("\\one"));
        Settle();
        EXPECT_TRUE(Enabled(root, "okButton"));
        EXPECT_TRUE(Enabled(root, "usbLabel"));
        EXPECT_EQ(Item(root, "usbLabel")->property("text").toString(),
                  QStringLiteral("label of \\one"));

        // The drive registered for the profile shows why and keeps the controls disabled.
        root->setProperty("selectedId", QStringLiteral("\\two"));
        model->handleItemSelection(QStringLiteral("\\two"));
        Settle();
        EXPECT_EQ(Texts(root, "errorLabel"), std::vector<std::string> {"This drive is already registered for given profile."});
        EXPECT_FALSE(Enabled(root, "okButton"));
        EXPECT_FALSE(Enabled(root, "usbLabel"));
        EXPECT_FALSE(Enabled(root, "autoStartCopy"));
        EXPECT_TRUE(Item(root, "autoStartCopy")->property("checked").toBool());

        // Grabbed before the drives are detached, so the kept picture shows both rows and the
        // registered drive's message.
        const QImage picture = view.grabWindow();
        ASSERT_FALSE(picture.isNull());
        EXPECT_TRUE(picture.save(QStringLiteral(VELMOOR_ARTEFACT_DIR "/USBDriveRegistrationView.png")));

        // The last drive goes: the list empties and the message shows.
        watcher.Detach("\\one");
        watcher.Detach("\\two");
        Settle();
        EXPECT_TRUE(Texts(root, "title").empty());
        EXPECT_EQ(Texts(root, "errorLabel"),
                  std::vector<std::string> {"No USB drive detected. Please insert a USB drive to register it for AutoCopy."});
    }
    // The model goes first and Settle lets its queued work run while the manager is still in
    // place. Only then is the global manager unset and cleared. The watcher and the database were
    // declared earlier and outlive them all.
    model.reset();
    Settle();
    VMRAppCommon::SetAutoSnapshotUSBManager(nullptr);
    manager->Clear();
}

}  // namespace
