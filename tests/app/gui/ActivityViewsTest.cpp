// The activity centre's views, loaded by the program's own engine (theme and defaults included)
// with their real models; any Qt warning fails the test.
#include "app/VMRApp.h"
#include "ui/framework/DashViewModel.h"
#include "ui/framework/DVUINotificationItem.h"
#include "ui/framework/UpgradeWindowModel.h"
#include "ui/workflows/DashboardWorkflow.h"
#include "ui/workflows/DVWorkflowViewModel.h"
#include "ui/dashboard/SidebarContentViewModel.h"
#include "ui/workflows/ProgressViewModel.h"
#include "ui/dashboard/LogViewModel.h"
#include "ui/finder/DocumentViewModel.h"
#include "ui/dashboard/TaskDetailViewModel.h"
#include "tests/support/taskdoubles/TaskDoubles.h"
#include "ui/dashboard/TextLineViewModel.h"
#include "platform/HostPath.h"
#include "streams/FileData.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <QQmlApplicationEngine>
#include <QClipboard>
#include <QTest>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <mutex>

#include "tests/app/gui/ActivityTestSupport.h"

namespace {

using VelmoorAppTest::DrainEvents;
using VelmoorAppTest::UntilTrue;
using Type = DVUINotificationItem::NotificationType;
// Qt's own five seconds are short for a window to show on a loaded machine.
constexpr int kWindowWaitMs = 20000;

// Qt may report from any thread, hence the lock. The handler is a plain function pointer that can
// carry no state, so the list has to be global.
std::mutex gViewWarningsLock;
std::vector<std::string> gViewWarnings;

// Only stores the text, and TearDown turns it into failures. Everything above debug and info is
// kept, criticals included. Messages are not passed on to the previous handler, so they show up
// only as test failures.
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
            // Emptied before the handler goes in, so what an earlier test left behind is not
            // charged to this one.
            std::lock_guard<std::mutex> hold(gViewWarningsLock);
            gViewWarnings.clear();
        }
        previous_ = qInstallMessageHandler(&CollectViewWarnings);
    }
    void TearDown() override
    {
        // Queued events and deferred deletions run while the handler still listens, so their
        // warnings count too. The old handler is put back before the list is read.
        DrainEvents();
        qInstallMessageHandler(previous_);
        std::lock_guard<std::mutex> hold(gViewWarningsLock);
        for (const auto& warning : gViewWarnings)
            ADD_FAILURE() << "Qt warning: " << warning;
    }

    // The view made from its file with the model set, or null (with the component's errors).
    std::unique_ptr<QObject> Load(const char* url, const QVariantMap& properties)
    {
        // The properties are set before creation completes, so the view's bindings start with the
        // model in place and do not first run against null. The caller owns the returned object.
        // The component may go at the end of this call, but the model has to outlive the view.
        QQmlComponent component(&VMRAppCommon::VMRApp::Instance()->GetEngine(), QUrl(QString::fromLatin1(url)));
        std::unique_ptr<QObject> view(component.createWithInitialProperties(properties));
        EXPECT_TRUE(view) << component.errorString().toStdString();
        return view;
    }
    template <class T>
    static T* Child(QObject* root, const char* name)
    {
        // Searches the tree of QObject children at any depth and gives null when nothing has both
        // the name and the type. Rows that a list creates are not in that tree; FindItem below
        // reaches those.
        return root->findChild<T*>(QString::fromLatin1(name));
    }

private:
    QtMessageHandler previous_ = nullptr;
};

std::shared_ptr<DVUINotificationItem> Line(const std::string& id, Type type, int priority, bool withAction)
{
    auto item = MakeViewModel<DVUINotificationItem>(id, type, priority, "qrc:/Common/Resources/error_64.png",
                                                    "Line " + id, true);
    // The long text makes a row wrap, so a layout problem in the narrow column would surface as a
    // Qt warning. Progress lines go without it.
    if (type != Type::PROGRESS_NOTIFICATION)
        item->SetDesc("A description that is long enough to wrap onto a second line in a narrow column of the page");
    // Without this the line has no action at all, which is how the tests get a row that cannot be
    // pressed. The action itself does nothing; tests that count presses set their own.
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
    // The last line is the only one that gets a second action and a percentage.
    lines[3]->SetAuxAction([] {});
    lines[3]->SetProgress(40);
    for (const auto& line : lines)
        dash->AddNotification(line);
    // The lines are in the model before the view exists, so the first bindings already see them.
    DrainEvents();
    auto view = Load("qrc:/SidebarContentView.qml",
                     {{"viewModel", QVariant::fromValue<QObject*>(dashboard->GetSidebarViewModel().get())}});
    ASSERT_TRUE(view);
    auto* root = qobject_cast<QQuickItem*>(view.get());
    ASSERT_TRUE(root);
    // Outside a window nothing gives the page a size, and a list creates rows only for the area it
    // covers. At zero size there would be no rows to check.
    root->setSize(QSizeF(1100, 702));
    DrainEvents();
    auto* notifications = Child<QQuickItem>(view.get(), "notifications");
    auto* activities = Child<QQuickItem>(view.get(), "activities");
    ASSERT_TRUE(notifications && activities);
    // Four lines went in, and the two lists show 2 and 1 rows. Removing the progress line further
    // down empties activities, so that line was its one row.
    EXPECT_EQ(Child<QObject>(notifications, "rows")->property("count").toInt(), 2);
    EXPECT_FALSE(Child<QQuickItem>(notifications, "emptyText")->isVisible());
    EXPECT_EQ(Child<QObject>(activities, "rows")->property("count").toInt(), 1);
    // The rows hold their items while shown.
    EXPECT_TRUE(UntilTrue([&] { return lines[0]->RetainCount() == 1; }));
    // Removal is by the item itself, and the list has to follow while the view is showing.
    dash->RemoveNotification(lines[3]);
    DrainEvents();
    EXPECT_EQ(Child<QObject>(activities, "rows")->property("count").toInt(), 0);
    EXPECT_TRUE(Child<QQuickItem>(activities, "emptyText")->isVisible());
    // The view goes before the models it is bound to, and the drain then runs whatever its
    // deletion queued.
    view.reset();
    DrainEvents();
}

TEST_F(ActivityViews, ProgressPageButtonsAndBar)
{
    struct Case {
        bool canCancel;
        std::string auxTitle;
        bool buttons;
        bool auxButton;
    };
    // The first two rows differ only in the title: an empty one hides the second button and leaves
    // the row. In the last the title is set, yet a task that cannot be cancelled hides the whole
    // row, second button included.
    const Case cases[] = {
        {true, "", true, false},
        {true, "Continue Working", true, true},
        {false, "Continue Working", false, false},
    };
    // A fresh model and view each time, so no case inherits state from the one before.
    for (const Case& c : cases) {
        auto model = MakeViewModel<ProgressViewModel>(c.canCancel);
        model->SetAuxAction(c.auxTitle, [] {});
        auto view = Load("qrc:/ProgressView.qml", {{"viewModel", QVariant::fromValue<QObject*>(model.get())}});
        ASSERT_TRUE(view);
        DrainEvents();
        EXPECT_EQ(Child<QQuickItem>(view.get(), "buttonRow")->isVisible(), c.buttons) << c.auxTitle;
        EXPECT_EQ(Child<QQuickItem>(view.get(), "auxButton")->property("visible").toBool(), c.auxButton) << c.auxTitle;
    }
    auto model = MakeViewModel<ProgressViewModel>();
    auto view = Load("qrc:/ProgressView.qml", {{"viewModel", QVariant::fromValue<QObject*>(model.get())}});
    ASSERT_TRUE(view);
    auto* bar = Child<QObject>(view.get(), "progressBar");
    // Progress is set before any total is known, so there is nothing to measure it against yet.
    model->SetProgress(5);
    // Waits until the model has taken the value. Checked sooner, the bar would be indeterminate
    // simply because nothing had happened yet, and the next line would prove nothing.
    EXPECT_TRUE(UntilTrue([&] { return model->GetProgress() == 5.0; }));
    EXPECT_TRUE(bar->property("indeterminate").toBool()) << "no total";
    model->SetTotal(10);
    model->SetDetailText(u"Copying Inbox");
    EXPECT_TRUE(UntilTrue([&] { return !bar->property("indeterminate").toBool(); }));
    // 5 of 10 is expected as 5 / 10.1, about 0.495, not 0.5.
    EXPECT_NEAR(bar->property("value").toDouble(), 5.0 / 10.1, 1e-9);
    EXPECT_EQ(Child<QObject>(view.get(), "message")->property("text").toString().toStdString(), "Copying Inbox");
    // A new start forgets the total, so the bar that just showed a value turns indeterminate
    // again.
    model->BeginProgress();
    EXPECT_TRUE(UntilTrue([&] { return bar->property("indeterminate").toBool(); }));
    auto* cancel = Child<QObject>(view.get(), "cancelButton");
    // Emits the button's signal directly, which needs no window and no pointer position.
    QMetaObject::invokeMethod(cancel, "clicked");
    DrainEvents();
    EXPECT_TRUE(model->IsCancelled());
    // The button is disabled after the first press, so the user cannot ask for the same cancel
    // twice.
    EXPECT_FALSE(cancel->property("enabled").toBool());
}

TEST_F(ActivityViews, LogPageLinesSelectionAndCopy)
{
    VelmoorTest::TempDir folder;
    // All three kinds of line end are mixed on purpose. They split the text into one, two, three,
    // four and five; the line end after five closes that line and does not open a sixth, so the
    // list counts 5.
    const auto path = folder.WriteFile("task.log", "one\ntwo\r\nthree\rfour\nfive\n");
    const std::u16string systemPath = DVPlatform::FromHostPath(path.string());
    auto model = MakeViewModel<LogViewModel>(systemPath,
                                             std::make_shared<DraveneMIMEEngineCommon::DVFileData>(systemPath, 0));
    auto view = Load("qrc:/LogView.qml", {{"viewModel", QVariant::fromValue<QObject*>(model.get())}});
    ASSERT_TRUE(view);
    qobject_cast<QQuickItem*>(view.get())->setSize(QSizeF(720, 520));
    DrainEvents();
    auto* action = Child<QQuickItem>(view.get(), "actionButton");
    // No action is set yet, so the button stays hidden until SetAction below gives it a title and
    // something to call.
    EXPECT_FALSE(action->isVisible());
    int done = 0;
    model->SetAction("Done", [&done] { ++done; });
    DrainEvents();
    EXPECT_TRUE(action->isVisible());
    QMetaObject::invokeMethod(action, "clicked");
    EXPECT_EQ(done, 1);

    auto* lines = Child<QQuickItem>(view.get(), "logLines");
    ASSERT_TRUE(lines);
    EXPECT_EQ(Child<QObject>(lines, "lines")->property("count").toInt(), 5);
    QClipboard* clipboard = QGuiApplication::clipboard();
    // A known text, so that a copy of nothing which emptied the clipboard would be noticed.
    clipboard->setText(QStringLiteral("kept"));
    // Nothing selected: copying leaves the clipboard alone.
    QMetaObject::invokeMethod(lines, "copySelection");
    EXPECT_EQ(clipboard->text().toStdString(), "kept");
    // Rows 2 to 4 keep the file's own line ends between them and none after the last.
    lines->setProperty("rangeStart", 1);
    lines->setProperty("selectionStartIndex", 1);
    // The end index is exclusive: 1 and 4 cover the indices 1, 2 and 3, that is two, three and
    // four.
    lines->setProperty("selectionEndIndex", 4);
    QMetaObject::invokeMethod(lines, "copySelection");
    EXPECT_EQ(clipboard->text().toStdString(), "two\r\nthree\rfour");

    // Shift+Up and Down move the end away from the anchor; an emptied selection then grows above it.
    struct Move {
        bool up;
        int start;
        int end;
    };
    lines->setProperty("rangeStart", 2);
    lines->setProperty("selectionStartIndex", 2);
    lines->setProperty("selectionEndIndex", 3);
    // The anchor is 2 and the selection starts as (2, 3), one row. Down makes it (2, 4), Up takes
    // it back to (2, 3), and Up again empties it at (2, 2). The next Up passes the anchor, so the
    // start moves instead: (1, 2), then (0, 2). At the top another Up changes nothing, and Down
    // shrinks from above to (1, 2).
    const Move moves[] = {{false, 2, 4}, {true, 2, 3}, {true, 2, 2}, {true, 1, 2}, {true, 0, 2}, {true, 0, 2}, {false, 1, 2}};
    for (const Move& move : moves) {
        // A function written in QML takes its arguments as QVariant; passed as a plain bool the
        // call would not find the method.
        QMetaObject::invokeMethod(lines, "moveSelectionEnd", Q_ARG(QVariant, move.up));
        EXPECT_EQ(lines->property("selectionStartIndex").toInt(), move.start);
        EXPECT_EQ(lines->property("selectionEndIndex").toInt(), move.end);
    }
    QMetaObject::invokeMethod(lines, "selectAll");
    QMetaObject::invokeMethod(lines, "copySelection");
    // The whole file except its last line end, by the same rule as for a partial copy.
    EXPECT_EQ(clipboard->text().toStdString(), "one\ntwo\r\nthree\rfour\nfive");
    view.reset();
    DrainEvents();
}

// Prompts with their options, as the application's tasks keep them.
class PromptedTask : public VelmoorTaskTest::ScriptedAppTask {
public:
    using ScriptedAppTask::ScriptedAppTask;
    // Packs the prompt the way UserPrompt reads it back: the id under 1, the message under 2, and
    // under 3 one array holding the options in their given order. That order matters, because an
    // answer is the index of the chosen option. The last parameter is ignored.
    OperationResultCode AddUserPrompt(const std::string& promptId, const std::string& message,
                                      const std::vector<std::string>& options,
                                      std::shared_ptr<std::vector<uint8_t>>) override
    {
        auto prompt = std::make_shared<UserPrompt>();
        prompt->SetPropertyBytes(1, promptId.data(), promptId.size());
        prompt->SetPropertyBytes(2, message.data(), message.size());
        std::vector<std::shared_ptr<std::vector<uint8_t>>> items;
        // Each option is stored as its bare bytes, without a closing zero.
        for (const auto& option : options)
            items.push_back(std::make_shared<std::vector<uint8_t>>(option.begin(), option.end()));
        DVPropertyDataArray array;
        array.SetItems(items);
        prompt->SetDataProperty(3, array.Data());
        prompts.push_back(prompt);
        return DraveneCommon::OperationSuccess;
    }
    OperationResultCode RemoveUserPrompt(const std::string& promptId) override
    {
        // Removes every prompt under the id; an unknown id changes nothing and still reports
        // success.
        std::erase_if(prompts, [&](const auto& prompt) { return prompt->GetPromptId() == promptId; });
        return DraveneCommon::OperationSuccess;
    }
    // Returns a copy of the list, so a caller walking through it is not disturbed when an answer
    // removes a prompt.
    std::vector<std::shared_ptr<UserPrompt>> GetUserPrompts() override { return prompts; }
    OperationResultCode AnswerUserPrompt(const std::string& promptId, uint64_t answer) override
    {
        // Recorded as id=index, so Retry, the second option of the copy prompt, reads copy=1. The
        // answered prompt then leaves the list, which is what lets the page move on to the next
        // one.
        answers.push_back(promptId + "=" + std::to_string(answer));
        return RemoveUserPrompt(promptId);
    }
    std::vector<std::shared_ptr<UserPrompt>> prompts;
    std::vector<std::string> answers;
};

TEST_F(ActivityViews, LinesAreSelectedByDragAndKeysAndCopied)
{
    VelmoorTest::TempDir folder;
    // Six lines with mixed ends; their words match the row indices, so row 1 is one and row 3 is
    // three.
    const auto path = folder.WriteFile("drag.log", "zero\none\r\ntwo\nthree\rfour\nfive\n");
    const std::u16string systemPath = DVPlatform::FromHostPath(path.string());
    auto model = MakeViewModel<LogViewModel>(systemPath,
                                             std::make_shared<DraveneMIMEEngineCommon::DVFileData>(systemPath, 0));
    auto view = Load("qrc:/LogView.qml", {{"viewModel", QVariant::fromValue<QObject*>(model.get())}});
    ASSERT_TRUE(view);
    QQuickWindow window;
    window.resize(720, 520);
    auto* root = qobject_cast<QQuickItem*>(view.get());
    // Sets the visual parent only; the view is still owned by the unique pointer, which is why it
    // is taken out of the window again before it is reset.
    root->setParentItem(window.contentItem());
    root->setSize(QSizeF(720, 520));
    window.show();
    window.requestActivate();
    // Key events go to the focused item of the active window, so the test needs the window both
    // shown and active before it sends any.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, kWindowWaitMs));
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, kWindowWaitMs));
    auto* lines = Child<QQuickItem>(view.get(), "logLines");
    auto* list = Child<QQuickItem>(lines, "lines");
    // Rows have to be there before their positions can be asked for.
    ASSERT_TRUE(UntilTrue([&] { return list->property("count").toInt() == 6; }));
    // Gives a point 20 pixels from the left edge and halfway down the row, in the window's
    // coordinates. A list has no item for a row it has not created; that fails the test and yields
    // the window's origin in place of a null access.
    const auto rowPoint = [&](int row) {
        QQuickItem* item = nullptr;
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, row));
        EXPECT_TRUE(item) << row;
        return item ? item->mapToScene(QPointF(20, item->height() / 2)).toPoint() : QPoint();
    };
    // A press on row 1 and a drag to row 3 select rows 1 to 3.
    QTest::mousePress(&window, Qt::LeftButton, Qt::NoModifier, rowPoint(1));
    // Goes through row 2 first, as a real pointer would, so the selection is extended in steps.
    QTest::mouseMove(&window, rowPoint(2));
    QTest::mouseMove(&window, rowPoint(3));
    QTest::mouseRelease(&window, Qt::LeftButton, Qt::NoModifier, rowPoint(3));
    EXPECT_EQ(lines->property("selectionStartIndex").toInt(), 1);
    // The end is one past the last selected row: 3 + 1.
    EXPECT_EQ(lines->property("selectionEndIndex").toInt(), 4);
    // Shift+Down grows the end away from the anchor, Shift+Up shrinks it back.
    QTest::keyClick(&window, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(lines->property("selectionEndIndex").toInt(), 5);
    // The end was 5 after Shift+Down; two steps back make it 4 and then 3. That leaves rows 1 and
    // 2, which is why the copy below holds one and two with the line end between them.
    QTest::keyClick(&window, Qt::Key_Up, Qt::ShiftModifier);
    QTest::keyClick(&window, Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(lines->property("selectionStartIndex").toInt(), 1);
    EXPECT_EQ(lines->property("selectionEndIndex").toInt(), 3);
    QTest::keyClick(&window, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "one\r\ntwo");
    QTest::keyClick(&window, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(lines->property("selectionStartIndex").toInt(), 0);
    EXPECT_EQ(lines->property("selectionEndIndex").toInt(), 6);
    // Detached first, so the window no longer refers to the page when it is deleted.
    root->setParentItem(nullptr);
    view.reset();
    DrainEvents();
}

TEST_F(ActivityViews, TaskPageAsksItsPrompts)
{
    VelmoorTest::TempDir folder;
    auto task = std::make_shared<PromptedTask>(VelmoorTaskTest::kScriptedTaskClassId, "T9", L"Restore", nullptr, 0,
                                               folder.Path().u16string(), nullptr);
    // An idle task with a result other than 0 and prompts still open: the state in which the page
    // offers its resume button and hides the running panel.
    task->SetRunState(VMRAppCommon::AppTaskIdle);
    task->SetResult(static_cast<DraveneCommon::OperationResultCode>(1));
    // Both prompts are added before the model is made, so the page opens with the first one up and
    // counts two.
    task->AddUserPrompt("copy", "An item could not be copied.", {"Skip", "Retry"}, nullptr);
    task->AddUserPrompt("next", "Another question.", {"Yes"}, nullptr);
    auto model = MakeViewModel<TaskDetailViewModel>(task);
    auto view = Load("qrc:/TaskDetailView.qml", {{"viewModel", QVariant::fromValue<QObject*>(model.get())}});
    ASSERT_TRUE(view);
    qobject_cast<QQuickItem*>(view.get())->setSize(QSizeF(800, 600));
    DrainEvents();
    auto* window = Child<QQuickItem>(view.get(), "promptWindow");
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(Child<QObject>(view.get(), "promptHeading")->property("text").toString().toStdString(),
              "This task requires your attention. [1 / 2]");
    EXPECT_EQ(Child<QObject>(view.get(), "promptMessage")->property("text").toString().toStdString(),
              "An item could not be copied.");
    EXPECT_TRUE(Child<QQuickItem>(view.get(), "resumeButton")->isVisible());
    EXPECT_FALSE(Child<QQuickItem>(view.get(), "runningPanel")->isVisible());
    auto* options = Child<QObject>(view.get(), "promptOptions");
    // Asserted, not just expected, because the option at index 1 is fetched next.
    ASSERT_EQ(options->property("count").toInt(), 2);
    QQuickItem* retry = nullptr;
    QMetaObject::invokeMethod(options, "itemAt", Q_RETURN_ARG(QQuickItem*, retry), Q_ARG(int, 1));
    ASSERT_TRUE(retry);
    EXPECT_EQ(retry->property("text").toString().toStdString(), "Retry");
    QMetaObject::invokeMethod(retry, "clicked");
    DrainEvents();
    // The page passes on the index of the pressed option, counted from 0, and the id of the prompt
    // it was showing. With that prompt gone the heading counts 1 of 1.
    EXPECT_EQ(task->answers, std::vector<std::string>({"copy=1"}));
    EXPECT_EQ(Child<QObject>(view.get(), "promptHeading")->property("text").toString().toStdString(),
              "This task requires your attention. [1 / 1]");
    // Its own back button only hides the window.
    QMetaObject::invokeMethod(Child<QObject>(view.get(), "promptBackButton"), "clicked");
    EXPECT_FALSE(window->isVisible());
    view.reset();
    DrainEvents();
}

TEST_F(ActivityViews, PlainDocumentLinesAreALineList)
{
    // The second argument decides the page: true shows formatted text and hides the line list,
    // false does the opposite. Both views are alive at once, each with its own model.
    auto rich = MakeViewModel<DocumentViewModel>("<b>terms</b>", true);
    auto richView = Load("qrc:/DocumentView.qml", {{"viewModel", QVariant::fromValue<QObject*>(rich.get())}});
    ASSERT_TRUE(richView);
    EXPECT_FALSE(Child<QQuickItem>(richView.get(), "documentLines")->isVisible());
    auto plain = MakeViewModel<DocumentViewModel>("first\r\nsecond\nthird", false);
    auto view = Load("qrc:/DocumentView.qml", {{"viewModel", QVariant::fromValue<QObject*>(plain.get())}});
    ASSERT_TRUE(view);
    // Only the plain page needs a size, since its rows are counted below.
    qobject_cast<QQuickItem*>(view.get())->setSize(QSizeF(720, 520));
    DrainEvents();
    auto* lines = Child<QQuickItem>(view.get(), "documentLines");
    EXPECT_TRUE(lines->isVisible());
    EXPECT_FALSE(Child<QQuickItem>(view.get(), "richScroller")->isVisible());
    EXPECT_EQ(Child<QObject>(lines, "lines")->property("count").toInt(), 3);
    QMetaObject::invokeMethod(lines, "selectAll");
    QMetaObject::invokeMethod(lines, "copySelection");
    // Text split into rows for display is put together again with the line ends it came with, \r\n
    // after first and \n after second.
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "first\r\nsecond\nthird");
    view.reset();
    richView.reset();
    DrainEvents();
}

TEST_F(ActivityViews, SidebarEntriesShowTheirPagesInTheContentArea)
{
    auto main = MakeViewModel<DVWorkflowViewModel>();
    auto dashboard = std::make_shared<VMRAppCommon::DashboardWorkflow>();
    // Gives the dashboard the main window that an entry may later open a page on, and puts the
    // dashboard there as the first page of the stack.
    dashboard->Show(main);
    auto sidebar = dashboard->GetSidebarViewModel();
    auto view = Load("qrc:/SidebarContentView.qml", {{"viewModel", QVariant::fromValue<QObject*>(sidebar.get())}});
    ASSERT_TRUE(view);
    qobject_cast<QQuickItem*>(view.get())->setSize(QSizeF(1100, 702));
    DrainEvents();
    EXPECT_EQ(sidebar->GetContentView().toStdString(), "qrc:/DashView.qml");

    struct Step {
        const char* title;
        const char* selected;
        const char* contentView;
    };
    // Run in order on one sidebar, since the second step depends on the first: Convert opens
    // elsewhere, so both the selection and the content area still show Preferences from the step
    // before. Storage Spaces then shows that the sidebar carries on normally afterwards.
    const Step steps[] = {
        {"Preferences", "Preferences", "qrc:/PreferencesView.qml"},
        {"Convert", "Preferences", "qrc:/PreferencesView.qml"},
        {"Storage Spaces", "Storage Spaces", "qrc:/StorageSpacesView.qml"},
        {"Dashboard", "Dashboard", "qrc:/DashView.qml"},
    };
    for (const Step& step : steps) {
        sidebar->handleSelection(QString::fromUtf8(step.title));
        DrainEvents();
        // Has to hold before the title is read through the pointer.
        ASSERT_TRUE(sidebar->GetSelectedItem()) << step.title;
        EXPECT_EQ(sidebar->GetSelectedItem()->GetTitle().toStdString(), step.selected) << step.title;
        EXPECT_EQ(sidebar->GetContentView().toStdString(), step.contentView) << step.title;
    }
    // "Convert" went onto the main window, decorated.
    ASSERT_EQ(main->GetStackSize(), 2u);
    EXPECT_EQ(main->GetStack().back().view, DVWorkflowViewModel::kDecorativeView);
    view.reset();
    DrainEvents();
}

TEST_F(ActivityViews, UpgradeWindowStates)
{
    // Without its model the window shows the placeholder values; then the offer, the progress and
    // an error, which keeps the window open.
    auto bare = Load("qrc:/UpgradeWindow.qml", {});
    // Loading without a model must work without a warning too, as any Qt warning fails the test.
    ASSERT_TRUE(bare);
    EXPECT_TRUE(Child<QQuickItem>(bare.get(), "offer")->isVisible());
    bare.reset();

    // A bare pointer on purpose: the window deletes its model when it closes, so a smart pointer
    // here would delete it a second time.
    auto* model = new UpgradeWindowModel();
    auto window = Load("qrc:/UpgradeWindow.qml", {{"windowModel", QVariant::fromValue<QObject*>(model)}});
    ASSERT_TRUE(window);
    DrainEvents();
    EXPECT_TRUE(Child<QQuickItem>(window.get(), "offer")->isVisible());
    EXPECT_FALSE(Child<QQuickItem>(window.get(), "progress")->isVisible());
    // Setting a progress is what switches the window from the offer to the progress page.
    model->setProgress(333);
    DrainEvents();
    EXPECT_FALSE(Child<QQuickItem>(window.get(), "offer")->isVisible());
    EXPECT_TRUE(Child<QQuickItem>(window.get(), "progress")->isVisible());
    EXPECT_EQ(Child<QObject>(window.get(), "progressMessage")->property("text").toString().toStdString(),
              "Downloading, please wait...");
    // An equal value announces nothing.
    int announced = 0;
    // Connected after the first setProgress, so the count starts at 0 and covers only the repeated
    // value.
    QObject::connect(model, &UpgradeWindowModel::progressChanged, [&announced] { ++announced; });
    model->setProgress(333);
    EXPECT_EQ(announced, 0);
    // Closing deletes the model with the window's end.
    QPointer<UpgradeWindowModel> watched(model);
    // The watched pointer turns null once the model is deleted. That may happen in a later event,
    // hence the wait. The window object itself stays until the reset that follows.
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
    // Checked in two places: the text on the button, and below it the tip object that has to pick
    // that text up.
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
    // Made without an action so that the counting one is the only one it ever gets. The two
    // counters tell the row's action from its stop button's.
    auto running = Line("r", Type::PROGRESS_NOTIFICATION, 20, false);
    running->SetAction("qrc:/Common/Resources/stop_64.png", [&] { ++opened; });
    running->SetAuxAction([&] { ++stopped; });
    auto info = Line("i", Type::INFO_NOTIFICATION, 1, false);
    dash->AddNotification(running);
    dash->AddNotification(info);
    DrainEvents();

    // Declared before the view, so that it is destroyed after it, also when an assertion leaves
    // the test early.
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
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, kWindowWaitMs));
    window.requestActivate();
    DrainEvents();

    auto* activities = Child<QQuickItem>(view.get(), "activities");
    ASSERT_TRUE(activities);
    // The list's rows are visual children of its content, not QObject children.
    QQuickItem* row = nullptr;
    // Walks the visual tree from the list down until it meets the row whose entry is the running
    // line; comparing the entry keeps rows of other lines out.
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
    // The reason matters: a control reports visualFocus only when focus came by keyboard, so
    // without the tab reason the row would have focus but no frame.
    row->forceActiveFocus(Qt::TabFocusReason);
    DrainEvents();
    EXPECT_TRUE(row->hasActiveFocus());
    EXPECT_TRUE(row->property("visualFocus").toBool());
    auto* frame = row->property("background").value<QQuickItem*>();
    ASSERT_TRUE(frame);
    // The border is an object of its own behind the rectangle's property, so its width is read in
    // a second step.
    EXPECT_GT(frame->property("border").value<QObject*>()->property("width").toReal(), 0.0);

    QTest::keyClick(&window, Qt::Key_Return);
    DrainEvents();
    EXPECT_EQ(opened, 1);
    // Tab goes on to the row's stop button; Return there stops.
    QTest::keyClick(&window, Qt::Key_Tab);
    DrainEvents();
    QQuickItem* stop = nullptr;
    // Looks only at the row's direct children; if several had the name, the last would be taken.
    for (QQuickItem* child : row->childItems())
        stop = child->objectName() == QStringLiteral("auxButton") ? child : stop;
    ASSERT_TRUE(stop);
    EXPECT_TRUE(stop->hasActiveFocus());
    QTest::keyClick(&window, Qt::Key_Return);
    DrainEvents();
    // Return on the stop button counts once there and leaves opened at 1: the key must not reach
    // the row around it as well.
    EXPECT_EQ(stopped, 1);
    EXPECT_EQ(opened, 1);

    // Hidden first, so the window is not drawing or moving focus while its content is deleted.
    window.hide();
    view.reset();
    DrainEvents();
}

}  // namespace

namespace {

// The first item named so under root, visual children included (a list's rows are not QObject
// children); with an entry, the one showing that entry.
QQuickItem* FindItem(QQuickItem* root, const char* name, const QObject* entry = nullptr)
{
    // Searches level by level, root included, so the match closest to root is returned. An item
    // without an entry property gives null there and cannot match a given entry. Null when nothing
    // is found.
    std::vector<QQuickItem*> pending {root};
    while (!pending.empty()) {
        QQuickItem* item = pending.front();
        pending.erase(pending.begin());
        if (item->objectName() == QLatin1String(name) &&
            (!entry || item->property("entry").value<QObject*>() == entry))
            return item;
        for (QQuickItem* child : item->childItems())
            pending.push_back(child);
    }
    return nullptr;
}

// The tray's mini dashboard from the keyboard: Tab goes through its header buttons, then each line
// with an action and its stop button, the focused one framed; Space, Return and Enter press them,
// Escape closes the window.
TEST_F(ActivityViews, MiniDashboardWorksFromTheKeyboard)
{
    using VMRAppCommon::VMRApp;
    // The application object outlives this test, so what is set on it here, the opener and two
    // lines, has to be taken back at the end.
    VMRApp& app = *VMRApp::Instance();
    int opened = 0;
    int ran = 0;
    int stopped = 0;
    // Listens before the opener is set, so the change cannot be missed. Setting the opener makes
    // the count 1, clearing it at the end makes it 2.
    QSignalSpy enabled(&app, &VMRApp::dashEnabledChanged);
    app.SetDashboardOpener([&opened] { ++opened; });
    ASSERT_TRUE(UntilTrue([&] { return enabled.count() == 1; }));
    auto running = Line("tray-r", Type::PROGRESS_NOTIFICATION, 20, false);
    running->SetAction("qrc:/Common/Resources/stop_64.png", [&] { ++ran; });
    running->SetAuxAction([&] { ++stopped; });
    auto info = Line("tray-i", Type::INFO_NOTIFICATION, 1, false);
    app.ShowDesktopNotification(running, false);
    app.ShowDesktopNotification(info, false);
    DrainEvents();

    QQuickWindow* mini = nullptr;
    // Keeps the first match among the engine's root objects. The window belongs to the engine, so
    // the test only shows and hides it.
    for (QObject* root : app.GetEngine().rootObjects())
        mini = mini ? mini : root->findChild<QQuickWindow*>(QStringLiteral("miniDashboard"));
    ASSERT_TRUE(mini);
    mini->show();
    mini->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(mini, kWindowWaitMs));
    DrainEvents();

    QQuickItem* dashboardButton = FindItem(mini->contentItem(), "dashboardButton");
    QQuickItem* quitButton = FindItem(mini->contentItem(), "quitButton");
    QQuickItem* row = FindItem(mini->contentItem(), "row", running.get());
    QQuickItem* infoRow = FindItem(mini->contentItem(), "row", info.get());
    ASSERT_TRUE(dashboardButton && quitButton && row && infoRow);
    // Searched from the row, so the button found is this line's and not another's.
    QQuickItem* stop = FindItem(row, "auxButton");
    ASSERT_TRUE(stop);

    // The exact order in which Tab must arrive, one key press per entry, beginning with nothing
    // focused.
    const std::pair<const char*, QQuickItem*> order[] = {
        {"dashboard button", dashboardButton}, {"quit button", quitButton}, {"line", row}, {"stop button", stop}};
    for (const auto& [what, item] : order) {
        // Names the current stop in any failure below, as the loop's checks are otherwise alike.
        SCOPED_TRACE(what);
        QTest::keyClick(mini, Qt::Key_Tab);
        DrainEvents();
        EXPECT_TRUE(item->hasActiveFocus());
        EXPECT_TRUE(item->property("visualFocus").toBool());
        auto* frame = item->property("background").value<QQuickItem*>();
        ASSERT_TRUE(frame);
        QObject* border = frame->property("border").value<QObject*>();
        EXPECT_GT(border->property("width").toReal(), 0.0);
        EXPECT_EQ(border->property("color").value<QColor>(), QColor(QStringLiteral("#1d8bca")));
    }
    // A line without an action is no stop on the way.
    EXPECT_FALSE(infoRow->activeFocusOnTab());

    // Each key that presses a button, on the one it should press (Quit is left alone: it would
    // end the test's program).
    struct Press {
        QQuickItem* item;
        Qt::Key key;
        // Points at the counter instead of holding its value, because the counters change while
        // the table is worked through.
        const int* count;
    };
    const Press presses[] = {{dashboardButton, Qt::Key_Space, &opened}, {dashboardButton, Qt::Key_Return, &opened},
                             {row, Qt::Key_Enter, &ran},               {row, Qt::Key_Space, &ran},
                             {stop, Qt::Key_Return, &stopped}};
    for (const Press& press : presses) {
        SCOPED_TRACE(press.item->objectName().toStdString() + " " + std::to_string(press.key));
        // Counts go on across the whole table, so each press is measured against the state just
        // before it.
        const int before = *press.count;
        // (A line's actions open the dashboard too, so only the lines' own counts add up.)
        const int actions = ran + stopped;
        // Focus is set anew for every press, so a press does not depend on where the one before
        // left it.
        press.item->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(mini, press.key);
        DrainEvents();
        EXPECT_EQ(*press.count, before + 1);
        // For the line with Enter, ran goes from 0 to 1 and the sum grows by 1. For the dashboard
        // button the sum must stay the same. A press on stop that also ran the line's action would
        // add 2 and fail here.
        EXPECT_EQ(ran + stopped, actions + (press.count == &opened ? 0 : 1)) << ran << " " << stopped;
    }

    QTest::keyClick(mini, Qt::Key_Escape);
    DrainEvents();
    EXPECT_FALSE(mini->isVisible());

    // Repeated in case Escape did not close it: that check lets the test go on, and an open window
    // would remain for the tests that follow.
    mini->hide();
    // The lines' actions and the opener refer to counters on this test's stack, so they are all
    // taken off the application before the test returns.
    app.RemoveDashNotification(running);
    app.RemoveDashNotification(info);
    app.SetDashboardOpener(nullptr);
    // Waits for the second change, so it does not arrive after the spy is gone or during the next
    // test.
    ASSERT_TRUE(UntilTrue([&] { return enabled.count() == 2; }));
    DrainEvents();
}

}  // namespace
