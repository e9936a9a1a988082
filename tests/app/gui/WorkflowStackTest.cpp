/*
 * Exercises DVWorkflowViewModel as a stack of views: pushes, pops and replacements change the
 * stack and show up as signals, a click on back travels down to the innermost nested workflow, and
 * a workflow's end is reported to its handler and can remove its entry from the parent. The tests
 * drive the model directly, with no QML loaded, and read stack sizes, signal counts and log lines.
 * Several of them call DrainEvents before checking, because part of the work reaches the GUI
 * thread through its event queue.
 */
#include "ui/workflows/DVWorkflowViewModel.h"
#include "ui/workflows/ProgressViewModel.h"
#include "ui/framework/ItemObjectList.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "tests/app/gui/AppGuiTestSupport.h"
#include "tests/support/LogCapture.h"

namespace {

using Status = DVWorkflowViewModel::WorkflowResultStatus;
using VelmoorAppTest::DrainEvents;

std::shared_ptr<DVWorkflowViewModel> Workflow()
{
    return MakeViewModel<DVWorkflowViewModel>();
}

std::shared_ptr<QObject> Page()
{
    return MakeViewModel<DVBaseQMLModel>();
}

TEST(WorkflowStack, PushPopAndReplaceRules)
{
    auto workflow = Workflow();
    // The spies watch this workflow alone, so the push that ReplaceView makes on fresh further
    // down does not enter the totals at the end.
    QSignalSpy pushed(workflow.get(), &DVWorkflowViewModel::pushSubView);
    QSignalSpy popped(workflow.get(), &DVWorkflowViewModel::popSubView);
    QSignalSpy replaced(workflow.get(), &DVWorkflowViewModel::replaceSubView);
    auto first = Page();
    auto second = Page();
    EXPECT_TRUE(workflow->PushView("qrc:/A.qml", first));
    EXPECT_TRUE(workflow->PushView("qrc:/B.qml", second));
    EXPECT_EQ(workflow->GetActiveView(), second);
    {
        VelmoorTest::LogCapture log(500);
        EXPECT_FALSE(workflow->PopView(first));  // not on top
        EXPECT_EQ(log.Count("DVWorkflowViewModel::PopView - Failed attempt to pop the wrong view."), 1u);
    }
    EXPECT_EQ(workflow->GetStackSize(), 2u);
    EXPECT_TRUE(workflow->PopView(second));
    EXPECT_TRUE(workflow->ReplaceView("qrc:/C.qml", second));
    EXPECT_EQ(workflow->GetActiveView(), second);
    auto nested = Workflow();
    // The view name decides what may follow: an entry pushed as kWorkflowView refuses ReplaceView
    // and has to be popped, while the same nested model pushed as kDecorativeView gives way to D.
    EXPECT_TRUE(workflow->PushView(DVWorkflowViewModel::kWorkflowView, nested));
    {
        VelmoorTest::LogCapture log(500);
        EXPECT_FALSE(workflow->ReplaceView("qrc:/D.qml", first));
        EXPECT_EQ(log.Count("ReplaceView - Failed attempt to replace the subWorkflow view."), 1u);
    }
    EXPECT_TRUE(workflow->PopView(nested));
    EXPECT_TRUE(workflow->PushView(DVWorkflowViewModel::kDecorativeView, nested));
    EXPECT_TRUE(workflow->ReplaceView("qrc:/D.qml", first));  // a decorative one can be replaced
    EXPECT_TRUE(workflow->PopView(first));
    {
        VelmoorTest::LogCapture log(500);
        EXPECT_FALSE(workflow->PopView(first));  // empty stack
    }
    auto fresh = Workflow();
    EXPECT_TRUE(fresh->ReplaceView("qrc:/E.qml", first));  // on an empty stack: a push
    EXPECT_EQ(fresh->GetStackSize(), 1u);
    // The four pushes are A, B and nested twice; the three pops are second, nested and first; the
    // two replacements are C and D. Refused calls emit nothing. No drain comes first, so these
    // signals must be emitted within the calls themselves.
    EXPECT_EQ(pushed.count(), 4);
    EXPECT_EQ(popped.count(), 3);
    EXPECT_EQ(replaced.count(), 2);
}

TEST(WorkflowStack, SignalsFromAWorkerArriveInOrderOnTheGuiThread)
{
    auto workflow = Workflow();
    std::vector<std::string> seen;
    // A lambda connected without a context object runs in whichever thread emits the signal. Were
    // the worker to emit directly, seen would already be filled before the drain; it stays empty
    // because the emission itself is moved to the GUI thread.
    QObject::connect(workflow.get(), &DVWorkflowViewModel::pushSubView,
                     [&seen](const QString& view, QObject*) { seen.push_back("push " + view.toStdString()); });
    QObject::connect(workflow.get(), &DVWorkflowViewModel::replaceSubView,
                     [&seen](const QString& view, QObject*) { seen.push_back("replace " + view.toStdString()); });
    QObject::connect(workflow.get(), &DVWorkflowViewModel::popSubView, [&seen] { seen.push_back("pop"); });
    auto progress = MakeViewModel<ProgressViewModel>();
    auto page = Page();
    VelmoorAppTest::OnWorker([&] {
        workflow->PushView("qrc:/ProgressView.qml", progress);
        workflow->ReplaceView("qrc:/Done.qml", page);
        workflow->PopView(page);
    });
    EXPECT_TRUE(seen.empty());
    DrainEvents();
    EXPECT_EQ(seen, std::vector<std::string>({"push qrc:/ProgressView.qml", "replace qrc:/Done.qml", "pop"}));
}

TEST(WorkflowStack, BackRules)
{
    // One entry with a model, no back handler: popped, and the workflow ends cancelled.
    auto workflow = Workflow();
    std::vector<Status> ends;
    workflow->OnWorkflowEnded([&ends](Status status) { ends.push_back(status); });
    workflow->PushView("qrc:/A.qml", Page());
    workflow->handleBackClicked();
    DrainEvents();
    EXPECT_EQ(workflow->GetStackSize(), 0u);
    EXPECT_EQ(ends, std::vector<Status>({Status::Cancelled}));

    // A progress page on top: cancelled, nothing popped or ended.
    auto progress = MakeViewModel<ProgressViewModel>();
    workflow->PushView("qrc:/ProgressView.qml", progress);
    workflow->handleBackClicked();
    DrainEvents();
    EXPECT_TRUE(progress->IsCancelled());
    EXPECT_EQ(workflow->GetStackSize(), 1u);
    // Still the single Cancelled from the first part, since the same workflow and the same end
    // handler are reused here.
    EXPECT_EQ(ends.size(), 1u);

    // A back handler decides alone.
    int asked = 0;
    workflow->backHandler = [&asked] { ++asked; };
    workflow->handleBackClicked();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(workflow->GetStackSize(), 1u);
    // Removes the handler, which refers to the local counter asked; that counter is destroyed
    // before workflow is.
    workflow->backHandler = nullptr;

    // An empty-model entry is a first-page marker: backing onto it ends the workflow.
    auto marked = Workflow();
    int markedEnds = 0;
    marked->OnWorkflowEnded([&markedEnds](Status) { ++markedEnds; });
    marked->PushView("qrc:/Marker.qml", nullptr);
    marked->PushView("qrc:/Page.qml", Page());
    // Two entries become one: the page is popped, the marker stays, and the end is reported once
    // although the stack is not empty.
    marked->handleBackClicked();
    DrainEvents();
    EXPECT_EQ(marked->GetStackSize(), 1u);
    EXPECT_EQ(markedEnds, 1);
}

TEST(WorkflowStack, NestedWorkflowsAndBackReachTheInnermost)
{
    auto root = Workflow();
    auto middle = Workflow();
    auto inner = Workflow();
    root->PushView("qrc:/Root.qml", Page());
    EXPECT_TRUE(root->PushWorkflow(middle, false, true));
    middle->PushView("qrc:/Middle.qml", Page());
    EXPECT_TRUE(middle->PushWorkflow(inner, false, true));
    inner->PushView("qrc:/Inner1.qml", Page());
    inner->PushView("qrc:/Inner2.qml", Page());
    // Both clicks go in at the root. Root, middle and inner hold two entries each at this point,
    // and only inner shrinks, from two to one.
    root->handleBackClicked();  // reaches the third level
    EXPECT_EQ(inner->GetStackSize(), 1u);
    EXPECT_EQ(middle->GetStackSize(), 2u);
    root->handleBackClicked();  // inner's last page: inner ends, its entry leaves middle
    DrainEvents();
    EXPECT_EQ(inner->GetStackSize(), 0u);
    EXPECT_EQ(middle->GetStackSize(), 1u);
    // Inner fell from one entry to none, which took middle from two to one; middle's own page
    // stops the chain there, so root keeps two. An ended workflow must not hold on to its
    // completion handler.
    EXPECT_FALSE(inner->completionHandler);
    EXPECT_EQ(root->GetStackSize(), 2u);

    // Bare child, popOnEnd false: Completed stays, Failed is popped.
    auto child = Workflow();
    root->PushWorkflow(child, true, false);
    // Root holds three entries here. Completed leaves child on top, and ending the same child
    // again with Failed brings root back to two.
    child->EndWorkflow(Status::Completed);
    EXPECT_EQ(root->GetActiveView(), child);
    child->EndWorkflow(Status::Failed);
    EXPECT_EQ(root->GetStackSize(), 2u);
    DrainEvents();
}

// The smallest object that PushWorkflow accepts in place of a view model: it supplies its own
// through GetWorkflowViewModel.
struct SampleWorkflow {
    std::shared_ptr<DVWorkflowViewModel> viewModel = MakeViewModel<DVWorkflowViewModel>();
    std::shared_ptr<DVWorkflowViewModel> GetWorkflowViewModel() const { return viewModel; }
};

TEST(WorkflowStack, WorkflowObjectLivesWhileItsViewIsPushed)
{
    auto root = Workflow();
    auto workflow = std::make_shared<SampleWorkflow>();
    std::weak_ptr<SampleWorkflow> watch = workflow;
    EXPECT_TRUE(root->PushWorkflow(workflow, false));
    workflow->viewModel->PushView("qrc:/Page.qml", Page());
    // A separate reference to the view model, needed because the next line gives up the test's
    // only strong reference to the object that holds it.
    auto viewModel = workflow->viewModel;
    workflow.reset();
    EXPECT_FALSE(watch.expired());
    // Ending the workflow pops root's entry and with it the last owner of the object, so watch
    // expires at once, before events are drained.
    viewModel->EndWorkflow(Status::Completed);
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(root->GetStackSize(), 0u);
    DrainEvents();
}

TEST(WorkflowStack, TitlesRibbonAndReplay)
{
    auto workflow = Workflow();
    QSignalSpy title(workflow.get(), &DVWorkflowViewModel::titleChanged);
    workflow->SetTitle("Restore");
    workflow->SetTitle("Restore");
    workflow->setProperty("title", "Restore");
    DrainEvents();
    // Three writes of the same text give two signals, so a write that changes nothing can pass
    // silently.
    EXPECT_EQ(title.count(), 2);
    QSignalSpy ribbon(workflow.get(), &DVWorkflowViewModel::ribbonChanged);
    workflow->SetShowRibbon(false);
    workflow->setProperty("showRibbon", false);
    DrainEvents();
    EXPECT_EQ(ribbon.count(), 1);

    int clicked = 0;
    workflow->SetRibbonButtons({{"qrc:/Common/Resources/back_64.png", "Back", [&clicked] { ++clicked; }},
                                {"qrc:/Common/Resources/quit_64.png", "", nullptr}});
    DrainEvents();
    // Fetched once and read again after the buttons are cleared: SetRibbonButtons changes the
    // contents of this list object, so the same pointer then shows a count of 0.
    auto* buttons = qobject_cast<ItemObjectList*>(workflow->GetRibbonButtons());
    ASSERT_EQ(buttons->GetCount(), 2);
    QMetaObject::invokeMethod(buttons->getObjectAtIndex(0), "handleClicked");
    QMetaObject::invokeMethod(buttons->getObjectAtIndex(1), "handleClicked");  // no handler: nothing
    EXPECT_EQ(clicked, 1);
    EXPECT_EQ(buttons->getObjectAtIndex(1)->property("text").toString(), "");
    workflow->SetRibbonButtons({});
    DrainEvents();
    EXPECT_EQ(buttons->GetCount(), 0);

    auto a = Page(), b = Page(), c = Page();
    workflow->PushView("qrc:/A.qml", a);
    workflow->PushView("qrc:/B.qml", b);
    workflow->PushView("qrc:/C.qml", c);
    DrainEvents();
    // Created after the three pushes have been drained, so it counts only what handleOnLoaded
    // emits again. The replay runs from the bottom of the stack to the top: index 0 is A, index 2
    // is C with its model.
    QSignalSpy replay(workflow.get(), &DVWorkflowViewModel::pushSubView);
    workflow->handleOnLoaded();
    ASSERT_EQ(replay.count(), 3);
    EXPECT_EQ(replay.at(0).at(0).toString(), "qrc:/A.qml");
    EXPECT_EQ(replay.at(2).at(1).value<QObject*>(), c.get());
}

}  // namespace
