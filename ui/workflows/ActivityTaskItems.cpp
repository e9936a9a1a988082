// The items of app tasks: progress while a task runs, its result afterwards, the results restored
// at start-up, and the task detail window their actions open.
#include "profiles/engine/IAppTaskManager.h"
#include "tasks/AppTaskBase.h"
#include "tasks/TaskText.h"
#include "ui/dashboard/TaskDetailViewModel.h"
#include "ui/framework/IconPaths.h"
#include "ui/workflows/ActivityItemBuilding.h"
#include "ui/workflows/ActivityItemIds.h"
#include "ui/workflows/ActivityShell.h"
#include "ui/workflows/DVWorkflowViewModel.h"
#include "ui/workflows/UIActivityHandler.h"

namespace VMRAppCommon {

using namespace ActivityItems;
using Type = DVUINotificationItem::NotificationType;

namespace {

// Shows each task as a progress item while it runs and as a result item afterwards, both under ids
// that end in the task's id. HandleTaskUpdated chooses between them by the run state on every
// report, while ShowAllTaskResultsNotification adds the results of tasks the manager already
// holds. Both word the result through TaskResultSentence, so a restored item reads like a fresh
// one. The items' actions lead to ShowTaskDetails, which finds the task again by its id.
constexpr char kTaskIcon[] = "qrc:/Common/Resources/retrieve_data_64.png";
// Set by a profile's source clean-up on its delete task, which the profile's own lines cover.
constexpr uint64_t kHiddenTaskFlag = 0x200;
// The state that GetTaskResultText words as "not run yet". A task in it has nothing to report and
// gets no result item.
constexpr int kNoResultState = 4;

std::string TaskTitle(const AppTaskBase& task)
{
    return "Task: " + TaskTitleToUTF8(task.GetTitle());
}

// The bare action, so that Guarded keeps it in its own function object.
auto OpenDetails(const std::string& taskId)
{
    // Captures the id and not the task, so a listed item does not keep a finished task alive.
    return [taskId] { UIActivityHandlerLocal::ShowTaskDetails(taskId); };
}

}  // namespace

std::string GetTaskResultText(int state)
{
    switch (state) {
    case 0:
        return "completed successfully";
    case 1:
        return "canceled by user";
    case 2:
        return "failed";
    case 3:
        return "completed with errors";
    case 4:
        return "not run yet";
    case 5:
        return "suspended due to security error";
    default:
        return {};
    }
}

namespace {

// A cancelled run that waits for an answer is described as interrupted.
std::string TaskResultWords(int state, bool hasPendingPrompts)
{
    // Pending prompts change the wording of state 1 only: with prompts it reads "interrupted,
    // ...", without them "canceled by user", while state 2 stays "failed" either way.
    return (state == 1 && hasPendingPrompts) ? "interrupted, it requires user intervention to continue"
                                             : GetTaskResultText(state);
}

}  // namespace

std::string TaskResultSentence(int state, bool hasPendingPrompts)
{
    return "Task " + TaskResultWords(state, hasPendingPrompts) + ". Click here to view log and clear task.";
}

std::string GetTaskStatusText(int runState)
{
    switch (runState) {
    case AppTaskIdle:
        return "Task is idle ...";
    case AppTaskQueued:
        return "Task in queue ...";
    case AppTaskRunning:
        return "Task in progress ...";
    case AppTaskClosed:
        return "Task has ended ...";
    default:
        return {};
    }
}

void UIActivityHandler::HandleTaskUpdated(const std::shared_ptr<AppTaskBase>& task)
{
    const std::string taskId = task->GetTaskId();
    // Asked for on every report of a task: composed in buffers of this thread that keep their
    // room, not in new strings each time.
    thread_local std::string progressId;
    thread_local std::string resultId;
    progressId.assign(ActivityIds::kTaskProgress).append(taskId);
    resultId.assign(ActivityIds::kTaskResult).append(taskId);
    // Tested before the run state, and removing instead of merely returning, so that items added
    // before the flag was set disappear too.
    if (task->GetFlags() & kHiddenTaskFlag) {
        RemoveItem(progressId);
        RemoveItem(resultId);
        return;
    }
    switch (task->GetRunState()) {
    case AppTaskRunning: {
        // Built on the first report of a run; later reports find the item and only update its
        // progress.
        ItemPtr item = LookUp(progressId);
        if (!item) {
            item = Make(progressId, Type::PROGRESS_NOTIFICATION, 20, kTaskIcon, TaskTitle(*task));
            item->SetAction(kStopIcon, Guarded(OpenDetails(taskId)));
            std::weak_ptr<AppTaskBase> weakTask = task;
            item->SetAuxAction(Guarded([weakTask] {
                if (auto running = weakTask.lock())
                    running->Stop(false);
            }));
            AddItem(item, true, false);
        }
        item->SetProgress(task->GetProgress());
        // A task that runs again loses its former result. This is also what lets the next result
        // appear, because the idle branch adds none while one is still listed.
        RemoveItem(resultId);
        break;
    }
    case AppTaskIdle:
    case AppTaskQueued: {
        RemoveItem(progressId);
        const int state = task->GetState();
        // Idle and queued reports can repeat, and a result already shown is not built again. A
        // task queued for its first run ends here through the second test.
        if (LookUp(resultId) || state == kNoResultState)
            break;
        auto item = Make(resultId, Type::ACTION_NOTIFICATION, 21, GetStatusLevelIconPath(static_cast<unsigned>(state)),
                         TaskTitle(*task));
        // State 0 without prompts gives "Task completed successfully. Click here to view log and
        // clear task."
        item->SetDesc(TaskResultSentence(state, !task->GetUserPrompts().empty()));
        item->SetAction(kInfoIcon, Guarded(OpenDetails(taskId)));
        AddItem(item, true, true);
        break;
    }
    // A closed task, like one in any other run state, keeps neither item.
    default:
        RemoveItem(progressId);
        RemoveItem(resultId);
        break;
    }
}

void UIActivityHandler::ShowAllTaskResultsNotification()
{
    auto manager = GetAppTaskManager();
    if (!manager)
        return;
    for (const auto& entry : manager->GetTasks()) {
        // Entries of another task type give null here and are skipped, since flags, state and
        // prompts are read through AppTaskBase.
        auto task = std::dynamic_pointer_cast<AppTaskBase>(entry);
        if (!task || (task->GetFlags() & kHiddenTaskFlag))
            continue;
        const int state = task->GetState();
        if (state == kNoResultState)
            continue;
        const std::string taskId = task->GetTaskId();
        // Uses the same id as HandleTaskUpdated, so a later report that the task is running
        // withdraws the restored result.
        auto item = Make(ActivityIds::kTaskResult + taskId, Type::ACTION_NOTIFICATION, 10,
                         GetStatusLevelIconPath(static_cast<unsigned>(state)), TaskTitle(*task));
        item->SetDesc(TaskResultSentence(state, !task->GetUserPrompts().empty()));
        item->SetAction(kInfoIcon, Guarded(OpenDetails(taskId)));
        // Restored results pass false for both flags, where a result reported by HandleTaskUpdated
        // passes true.
        AddItem(item, false, false);
    }
}

void UIActivityHandlerLocal::ShowTaskDetails(const std::string& taskId)
{
    auto manager = GetAppTaskManager();
    // The result is null without a manager, for an id it no longer knows and for a task of another
    // type; a click on such an item then does nothing.
    auto task = manager ? std::dynamic_pointer_cast<AppTaskBase>(manager->GetTask(taskId)) : nullptr;
    auto shell = GetActivityShell();
    if (!task || !shell)
        return;
    auto workflow = MakeViewModel<DVWorkflowViewModel>();
    const std::string title = TaskTitleToUTF8(task->GetTitle());
    auto details = MakeViewModel<TaskDetailViewModel>(task);
    std::weak_ptr<DVWorkflowViewModel> weakWorkflow = workflow;
    // The workflow is given the details view, which stores this handler. A strong pointer back to
    // the workflow would let the two keep each other alive after the window has closed.
    details->CloseHandler = [weakWorkflow] {
        if (auto window = weakWorkflow.lock())
            window->handleBackClicked();
    };
    workflow->SetTitle("Task Log: " + title);
    workflow->PushView(TaskDetailViewModel::kView, details);
    if (auto main = shell->GetWorkflowViewModel())
        main->PushWorkflow(workflow, true, true);
}

}  // namespace VMRAppCommon
