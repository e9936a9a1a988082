// The store and folder chooser offscreen, loaded through the program's own engine (its types,
// theme and artwork) and clicked as a user clicks it: a click on a folder's line ticks or unticks
// the folder with everything below it, a Shift-click only that folder, the arrow only folds.
// What a workflow then reads from the chooser is what the lines show.
#include <gtest/gtest.h>

#include <QApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "app/VMRApp.h"
#include "core/sqlite/AppPreferences.h"
#include "platform/HostPath.h"
#include "tests/ui/finder/FolderTreeFixture.h"
#include "ui/finder/StoreContentViewModel.h"
#include "ui/finder/StoreFolderInfo.h"
#include "ui/finder/StoreInfo.h"

namespace {

void Settle()
{
    for (int i = 0; i < 30; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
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

QQuickItem* Find(QQuickItem* root, const QString& objectName)
{
    std::vector<QQuickItem*> found;
    CollectItems(root, objectName, found);
    return found.empty() ? nullptr : found.front();
}

class ChooserView : public ::testing::Test {
protected:
    void SetUp() override
    {
        chooser_ = MakeViewModel<StoreContentViewModel>("Export", true);
        chooser_->AddStore(mail_.store, "Work mail");
        chooser_->SetAction("Export", [] {});
        component_ = std::make_unique<QQmlComponent>(&VMRAppCommon::VMRApp::Instance()->GetEngine(),
                                                     QUrl(QStringLiteral("qrc:/StoreContentView.qml")));
        view_.reset(component_->createWithInitialProperties(
            {{"viewModel", QVariant::fromValue(static_cast<QObject*>(chooser_.get()))}}));
        auto* item = qobject_cast<QQuickItem*>(view_.get());
        ASSERT_NE(item, nullptr) << component_->errorString().toStdString();
        window_.resize(800, 600);
        item->setParentItem(window_.contentItem());
        item->setSize(QSizeF(800, 600));
        window_.show();
        Settle();
    }
    void TearDown() override
    {
        if (auto* item = qobject_cast<QQuickItem*>(view_.get()))
            item->setParentItem(nullptr);
        view_.reset();
        component_.reset();
        chooser_.reset();
        Settle();
    }

    QQuickItem* Root() const { return qobject_cast<QQuickItem*>(view_.get()); }
    // The folder's node as the view shows it; its line is the first row of the node.
    QQuickItem* Line(const char* name) const
    {
        QQuickItem* node = Find(Root(), QStringLiteral("folder:") + QString::fromUtf8(name));
        return node ? Find(node, QStringLiteral("folderLine")) : nullptr;
    }
    StoreFolderInfo* Entry(const char* name) const
    {
        QQuickItem* node = Find(Root(), QStringLiteral("folder:") + QString::fromUtf8(name));
        return node ? qobject_cast<StoreFolderInfo*>(node->property("entry").value<QObject*>()) : nullptr;
    }
    // What the line's box shows: its visible mark, or nothing.
    std::string Mark(const char* name) const
    {
        QQuickItem* line = Line(name);
        QQuickItem* box = line ? Find(line, QStringLiteral("folderCheck")) : nullptr;
        if (!box)
            return "?";
        for (QQuickItem* child : box->childItems())
            if (child->isVisible())
                return child->property("text").toString().toStdString();
        return "";
    }
    // A click on the line's free space, to the right of the arrow, box, icon and name.
    void Click(const char* name, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QQuickItem* line = Line(name);
        ASSERT_NE(line, nullptr) << name;
        const QPointF at = line->mapToScene(QPointF(line->width() - 40, line->height() / 2));
        QTest::mouseClick(&window_, Qt::LeftButton, modifiers, at.toPoint());
        Settle();
    }
    // The ticked lines and the folders a workflow reads, in tree order.
    std::string Ticked() const
    {
        std::string text;
        chooser_->IterateFoldersRecursive([&text](StoreFolderInfo* entry) {
            if (entry->IsSelected())
                text += (text.empty() ? "" : " ") + entry->GetName().toStdString();
        });
        return text;
    }
    std::string Chosen() const
    {
        std::string text;
        for (const StoreChoice& store : chooser_->TakeSelection().stores)
            for (const ChosenFolder& folder : store.folders)
                text += (text.empty() ? "" : " ") + folder.name;
        return text;
    }

    VelmoorFinderTest::Fixture mail_{3};
    std::shared_ptr<StoreContentViewModel> chooser_;
    std::unique_ptr<QQmlComponent> component_;
    std::unique_ptr<QObject> view_;
    QQuickWindow window_;
};

TEST_F(ChooserView, ClickTicksTheBranchShiftClickTheFolderOnly)
{
    ASSERT_NE(Line("Archive"), nullptr);
    ASSERT_NE(Line("2019"), nullptr);
    EXPECT_EQ(Ticked(), "");

    struct Step {
        const char* folder;
        Qt::KeyboardModifiers modifiers;
        const char* ticked;
    };
    const Step steps[] = {
        // A click on a branch ticks the folder and every folder below it; a second unticks them.
        {"Archive", Qt::NoModifier, "Archive 2019"},
        {"Archive", Qt::NoModifier, ""},
        // Shift leaves the folders below as they are, both ways.
        {"Archive", Qt::ShiftModifier, "Archive"},
        {"2019", Qt::NoModifier, "Archive 2019"},
        {"Archive", Qt::ShiftModifier, "2019"},
        // A click on a ticked branch unticks all of it, whatever its folders below showed.
        {"Archive", Qt::ShiftModifier, "Archive 2019"},
        {"Archive", Qt::NoModifier, ""},
        // A folder without folders below: a click and a Shift-click do the same.
        {"Inbox", Qt::NoModifier, "Inbox"},
        {"Inbox", Qt::ShiftModifier, ""},
    };
    for (const Step& step : steps) {
        Click(step.folder, step.modifiers);
        EXPECT_EQ(Ticked(), step.ticked) << (step.modifiers == Qt::ShiftModifier ? "Shift-click " : "click ") << step.folder;
        EXPECT_EQ(Chosen(), step.ticked) << "read by the workflow after " << step.folder;
    }
    // The line of a branch with a folder ticked somewhere below shows in full.
    Click("2019", Qt::NoModifier);
    ASSERT_NE(Entry("Archive"), nullptr);
    EXPECT_FALSE(Entry("Archive")->IsSelected());
    EXPECT_TRUE(Entry("Archive")->IsBranchSelected());
    EXPECT_DOUBLE_EQ(Line("Archive")->opacity(), 1.0);
    EXPECT_LT(Line("Empty")->opacity(), 1.0);
    // Its box follows the folders below it, as it holds no items of its own: with every one of them
    // ticked it shows the tick; a ticked folder's shows the tick, an unticked one's nothing.
    EXPECT_EQ(Mark("Archive"), "\u2713");
    EXPECT_EQ(Mark("2019"), "\u2713");
    EXPECT_EQ(Mark("Empty"), "");
}

TEST_F(ChooserView, TheArrowFoldsWithoutTicking)
{
    QQuickItem* node = Find(Root(), QStringLiteral("folder:Archive"));
    ASSERT_NE(node, nullptr);
    QQuickItem* line = Line("Archive");
    ASSERT_NE(line, nullptr);
    ASSERT_TRUE(node->property("open").toBool());
    // The arrow sits at the start of the line's row, before the box.
    QQuickItem* box = Find(line, QStringLiteral("folderCheck"));
    ASSERT_NE(box, nullptr);
    const QPointF arrow = box->mapToScene(QPointF(-4 - 5, box->height() / 2));
    QTest::mouseClick(&window_, Qt::LeftButton, Qt::NoModifier, arrow.toPoint());
    Settle();
    EXPECT_FALSE(node->property("open").toBool());
    EXPECT_EQ(Ticked(), "");
    // A click on the box itself is a click on the line.
    const QPointF onBox = box->mapToScene(QPointF(box->width() / 2, box->height() / 2));
    QTest::mouseClick(&window_, Qt::LeftButton, Qt::NoModifier, onBox.toPoint());
    Settle();
    EXPECT_EQ(Ticked(), "Archive 2019");
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    const std::filesystem::path home =
        std::filesystem::temp_directory_path() / ("velmoor-chooser-view-" + std::to_string(getpid()));
    std::filesystem::create_directories(home);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    setenv("VELMOOR_DARK_MODE", "0", 1);
    ::testing::InitGoogleTest(&argc, argv);
    auto application = VMRAppCommon::CreateApplication(argc, argv, "Velmoor - Solo");
    if (!application)
        return 1;
    DraveneCommon::GetAppPreferences()->OpenFile(DVPlatform::FromHostPath((home / "prefs.db").string()));
    const int result = RUN_ALL_TESTS();
    DraveneCommon::GetAppPreferences()->Close();
    delete VMRAppCommon::VMRApp::Instance();
    application.reset();
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    return result;
}
