#include "ui/dashboard/TaskDetailViewModel.h"

#include "core/notify/DVNotificationCenter.h"
#include "core/notify/DVNotificationHandler.h"
#include "core/threads/ThreadHelpers.h"
#include "profiles/engine/IAppTaskManager.h"
#include "tasks/AppTaskBase.h"
#include "tasks/AppTaskUpdatedNotification.h"
#include "tasks/TaskText.h"
#include "ui/dashboard/LogViewModel.h"
#include "ui/framework/ItemObjectList.h"
#include "ui/workflows/UIActivityHandler.h"
#include "ui/framework/ListItems.h"

#include <QPointer>
#include <QTimer>

#include <utility>
#include <vector>

using DraveneMIMEEngineCommon::IDVNotification;
using VMRAppCommon::AppTaskBase;

namespace {

constexpr int kUpdateDelayMs = 100;

// The task's title, converted as the activity centre converts it.
QString TaskTitleText(const std::wstring& title)
{
    return QmlText(VMRAppCommon::TaskTitleToUTF8(title));
}

}  // namespace

MessagePrompt::MessagePrompt(QObject* parent, const std::string& id, const std::string& message,
                             const std::vector<std::string>& options)
    : QObject(parent), id_(QmlText(id)), message_(QmlText(message))
{
    // The options keep the task's order: no comparator.
    options_ = new ItemObjectList(this, nullptr);
    std::vector<QObject*> items;
    for (size_t index = 0; index < options.size(); ++index)
        items.push_back(new LabelValueItem(this, std::to_string(index), options[index]));
    options_->AddObjects(items);
}

QObject* MessagePrompt::GetOptions() const
{
    return options_;
}

TaskDetailViewModel::TaskDetailViewModel(std::shared_ptr<AppTaskBase> task) : task_(std::move(task))
{
    auto logger = task_ ? task_->GetTaskLog() : nullptr;
    log_ = MakeViewModel<LogViewModel>(logger);
    prompts_ = new ItemObjectList(this, nullptr);
    LoadPrompts();
    // The handler copies what it needs and posts the work: it never waits for the GUI thread,
    // which may be removing this very handler in the destructor.
    std::weak_ptr<AppTaskBase> weakTask = task_;
    std::shared_ptr<std::atomic<bool>> pending = updatePending_;
    QPointer<TaskDetailViewModel> target(this);
    handler_ = std::make_shared<DraveneMIMEEngineCommon::DVNotificationHandler>(
        [weakTask, pending, target](std::shared_ptr<IDVNotification> notification) {
            if (!notification || !std::dynamic_pointer_cast<VMRAppCommon::AppTaskUpdatedNotification>(notification))
                return;
            auto shown = weakTask.lock();
            if (!shown || std::dynamic_pointer_cast<AppTaskBase>(notification->GetSender()) != shown)
                return;
            if (pending->exchange(true))
                return;
            DraveneCommon::PostToGuiThread([target] {
                if (target)
                    QTimer::singleShot(kUpdateDelayMs, target.data(), &TaskDetailViewModel::processUpdate);
            });
        });
    if (task_) {
        DraveneMIMEEngineCommon::DVNotificationCenter::Instance()->AddHandler(
            {VMRAppCommon::AppTaskUpdatedNotification::GetNotificationTypeId()}, handler_);
    }
    MoveToGuiThread();
}

TaskDetailViewModel::~TaskDetailViewModel()
{
    DraveneMIMEEngineCommon::DVNotificationCenter::Instance()->RemoveHandler(handler_);
}

QString TaskDetailViewModel::GetTitle() const
{
    return task_ ? TaskTitleText(task_->GetTitle()) : QString();
}

QObject* TaskDetailViewModel::GetLogViewModel() const
{
    return log_.get();
}

QString TaskDetailViewModel::GetIcon() const
{
    return QStringLiteral("qrc:/Common/Resources/retrieve_data_64.png");
}

QString TaskDetailViewModel::GetStatus() const
{
    return task_ ? QString::fromStdString(VMRAppCommon::GetTaskStatusText(task_->GetRunState())) : QString();
}

double TaskDetailViewModel::GetProgress() const
{
    return task_ ? static_cast<double>(task_->GetProgress()) / 100.0 : 0.0;
}

bool TaskDetailViewModel::IsRunning() const
{
    return task_ && task_->GetRunState() == VMRAppCommon::AppTaskRunning;
}

bool TaskDetailViewModel::CanClearTask() const
{
    return task_ && (task_->GetFlags() & VMRAppCommon::AppTaskFlagCleanupCreated) == 0;
}

bool TaskDetailViewModel::CanResume() const
{
    if (!task_ || (task_->GetFlags() & VMRAppCommon::AppTaskFlagNoPauseResume) != 0)
        return false;
    const int result = task_->GetState();
    return task_->GetRunState() == VMRAppCommon::AppTaskIdle && result != 0 && result != 3;
}

bool TaskDetailViewModel::CanPause() const
{
    return task_ && (task_->GetFlags() & VMRAppCommon::AppTaskFlagNoPauseResume) == 0 &&
           task_->GetRunState() == VMRAppCommon::AppTaskRunning;
}

QObject* TaskDetailViewModel::GetPrompts() const
{
    return prompts_;
}

void TaskDetailViewModel::handleBackClicked()
{
    if (CloseHandler)
        CloseHandler();
}

void TaskDetailViewModel::handleResumeTask()
{
    if (!task_)
        return;
    task_->SetFlag(VMRAppCommon::AppTaskFlagHold, false);
    if (auto manager = VMRAppCommon::GetAppTaskManager())
        manager->ScheduleTask(task_->GetTaskId());
}

void TaskDetailViewModel::handleStopTask()
{
    // Returns at once: the run ends by itself and reports through its updates.
    if (task_)
        task_->Stop(false);
}

void TaskDetailViewModel::handleClearTask()
{
    if (!task_)
        return;
    auto close = CloseHandler;
    auto task = task_;
    DraveneCommon::RunDetached([task, close] {
        if (auto manager = VMRAppCommon::GetAppTaskManager())
            manager->ClearTask(task->GetTaskId());
        // The close handler pops a view: that happens on the GUI thread.
        if (close)
            DraveneCommon::PostToGuiThread(close);
    });
}

void TaskDetailViewModel::processUpdate()
{
    updatePending_->store(false);
    if (!task_)
        return;
    ++updates_;
    if ((task_->GetFlags() & VMRAppCommon::AppTaskFlagListsFinished) != 0 ||
        task_->GetRunState() == VMRAppCommon::AppTaskClosed) {
        if (CloseHandler)
            CloseHandler();
        return;
    }
    Q_EMIT taskUpdated();
    ReloadPrompts();
}

void TaskDetailViewModel::saveResponse(const QString& pid, int idx)
{
    if (!task_ || idx < 0)
        return;
    if (task_->AnswerUserPrompt(Utf8Text(pid), static_cast<uint64_t>(idx)) != DraveneCommon::OperationSuccess)
        return;
    Q_EMIT taskUpdated();
    ReloadPrompts();
}

void TaskDetailViewModel::ReloadPrompts()
{
    // The list does not own its rows: the prompts read before go once the list has let them go.
    const auto previous = findChildren<MessagePrompt*>(QString(), Qt::FindDirectChildrenOnly);
    prompts_->Clear();
    for (MessagePrompt* prompt : previous)
        prompt->deleteLater();
    LoadPrompts();
}

void TaskDetailViewModel::LoadPrompts()
{
    if (!task_)
        return;
    std::vector<QObject*> prompts;
    for (const auto& prompt : task_->GetUserPrompts()) {
        if (prompt)
            prompts.push_back(new MessagePrompt(this, prompt->GetPromptId(), prompt->GetMessage(), prompt->GetOptions()));
    }
    prompts_->AddObjects(prompts);
}
