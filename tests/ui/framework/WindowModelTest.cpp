/*
 * Checks the window state a DVBaseWindowModel keeps, its title, id, active view and view model,
 * and the signals that announce changes to it. Record notes each view signal together with what
 * the getters return at that moment, so one list of strings proves both the order and the state
 * seen. Calls from a worker take effect when the GUI events are processed, so those tests run
 * Until or Drain before they look at the outcome.
 */
#include <QPointer>
#include <QSignalSpy>

#include <string>
#include <vector>

#include "tests/ui/framework/UiTestSupport.h"
#include "ui/framework/AppInstance.h"
#include "ui/framework/DVBaseWindowModel.h"

namespace {

using VelmoorUiTest::UiTest;

class WindowModelTest : public UiTest {
protected:
    // Each signal with the view and view model it sees when it arrives.
    void Record(DVBaseWindowModel* model)
    {
        // The handlers write to seen_, and a window with an active view signals once more while it
        // is destroyed. The window must therefore go before the fixture does, as a local of the
        // test body.
        QObject::connect(model, &DVBaseWindowModel::activeViewChanged, [this, model] {
            seen_.push_back("view " + model->GetActiveView().toStdString());
        });
        QObject::connect(model, &DVBaseWindowModel::activeViewModelChanged, [this, model] {
            seen_.push_back(std::string("model ") + (model->GetActiveViewModel() != nullptr ? "set" : "none"));
        });
    }
    std::vector<std::string> seen_;
};

TEST_F(WindowModelTest, EmptyTitleTakesTheApplicationTitle)
{
    // Stands before SetAppObject, as it needs the state in which there is no application title to
    // take.
    EXPECT_EQ(DVBaseWindowModel("w", "").GetTitle(), QString());
    QObject application;
    application.setProperty("title", QStringLiteral("Velmoor"));
    VMRAppCommon::SetAppObject(&application);
    DVBaseWindowModel fromApp("mainwindow");
    DVBaseWindowModel own("other", "Raw source");
    // Withdrawn before the local application object goes. The titles are read only afterwards,
    // which shows that fromApp took its title at construction.
    VMRAppCommon::SetAppObject(nullptr);
    EXPECT_EQ(fromApp.GetTitle(), QStringLiteral("Velmoor"));
    EXPECT_EQ(fromApp.GetWindowId(), QStringLiteral("mainwindow"));
    EXPECT_EQ(own.GetTitle(), QStringLiteral("Raw source"));
    EXPECT_EQ(DVBaseWindowModel().GetWindowId(), QStringLiteral("anonymous"));
}

TEST_F(WindowModelTest, SetActiveViewOnTheGuiThreadUnloadsFirst)
{
    auto window = MakeViewModel<DVBaseWindowModel>("w", "t");
    Record(window.get());
    EXPECT_TRUE(window->SetActiveView("qrc:/A.qml", std::make_shared<QObject>()));
    // The empty view comes first, so the old view is never shown with the new view model.
    EXPECT_EQ(seen_, (std::vector<std::string>{"view ", "model set", "view qrc:/A.qml"}));
}

TEST_F(WindowModelTest, SetActiveViewFromAWorkerShowsTheNewViewAtOnce)
{
    auto window = MakeViewModel<DVBaseWindowModel>("w", "t");
    // Set before Record, so that seen_ holds the worker's change alone.
    window->SetActiveView("qrc:/Old.qml", std::make_shared<QObject>());
    Record(window.get());
    auto next = std::make_shared<QObject>();
    OnWorker([&] { window->SetActiveView("qrc:/New.qml", next); });
    EXPECT_TRUE(seen_.empty());
    EXPECT_TRUE(Until([&] { return seen_.size() == 3; }));
    // Already the first signal finds the new URL, with no empty step as on the GUI thread; the
    // view is announced again after its model.
    EXPECT_EQ(seen_, (std::vector<std::string>{"view qrc:/New.qml", "model set", "view qrc:/New.qml"}));
}

TEST_F(WindowModelTest, ActiveViewModelReadGivesAParentlessModelTheAnchor)
{
    auto window = MakeViewModel<DVBaseWindowModel>();
    EXPECT_EQ(window->GetActiveViewModel(), nullptr);
    auto view = std::make_shared<QObject>();
    window->SetActiveView("qrc:/A.qml", view);
    // Read through the property, as QML does; this read is what sets the parent checked next.
    EXPECT_EQ(window->property("activeViewModel").value<QObject*>(), view.get());
    EXPECT_EQ(view->parent(), Anchor());
    auto previous = window->ClearActiveView();
    EXPECT_EQ(previous, view);
    EXPECT_EQ(window->GetActiveView(), QString());
    // The shared pointers own the view; without a parent the anchor cannot delete it as well.
    view->setParent(nullptr);
}

TEST_F(WindowModelTest, RequestCloseFromAWorkerWithTheModelGoneEmitsNothing)
{
    auto* window = new DVBaseWindowModel("w", "t");
    bool closed = false;
    QObject::connect(window, &DVBaseWindowModel::windowShouldClose, [&closed] { closed = true; });
    OnWorker([window] { window->RequestClose(); });
    // Deleted after the worker's request but before any GUI event runs, so Drain meets a request
    // whose window is gone.
    delete window;
    Drain();
    EXPECT_FALSE(closed);

    DVBaseWindowModel shown("w", "t");
    QSignalSpy close(&shown, &DVBaseWindowModel::windowShouldClose);
    shown.RequestClose();
    EXPECT_EQ(close.count(), 1);
}

TEST_F(WindowModelTest, VisibilityCallbackRunsOnlyOnHide)
{
    DVBaseWindowModel window("w", "t");
    int hidden = 0;
    window.OnVisibilityChanged([&hidden] { ++hidden; });
    Q_EMIT window.visibilityChanged(true);
    EXPECT_EQ(hidden, 0);
    Q_EMIT window.visibilityChanged(false);
    EXPECT_EQ(hidden, 1);
}

TEST_F(WindowModelTest, QmlWriteOfTheSameTitleIsSilentSetterIsNot)
{
    DVBaseWindowModel window("w", "Same");
    QSignalSpy title(&window, &DVBaseWindowModel::titleChanged);
    window.setProperty("title", QStringLiteral("Same"));
    EXPECT_EQ(title.count(), 0);
    // The text is the same as before, yet the setter signals, while the property write above did
    // not.
    window.SetTitle("Same");
    EXPECT_EQ(title.count(), 1);
}

TEST_F(WindowModelTest, DestroyingTheModelUnloadsTheViewFirst)
{
    auto* window = new DVBaseWindowModel("w", "t");
    window->SetActiveView("qrc:/A.qml", std::make_shared<QObject>());
    // Differs from the expected empty view, so the test also fails if the signal never comes.
    QString seenAtTheEnd = QStringLiteral("unset");
    QObject::connect(window, &DVBaseWindowModel::activeViewChanged,
                     [&seenAtTheEnd, window] { seenAtTheEnd = window->GetActiveView(); });
    delete window;
    EXPECT_EQ(seenAtTheEnd, QString());
}

}  // namespace
