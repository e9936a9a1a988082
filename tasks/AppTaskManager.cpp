#include "tasks/AppTaskManager.h"

#include <sqlite3.h>

#include "core/log/GlobalLog.h"
#include "core/sqlite/SQLiteConnection.h"
#include "core/sqlite/SQLiteStatement.h"
#include "core/text/UUID.h"
#include "core/threads/SpreadWork.h"
#include "core/threads/ThreadHelpers.h"
#include "core/threads/WorkerQueue.h"
#include "core/timer/InvocationScheduler.h"
#include "platform/HostPath.h"
#include "platform/WideString.h"
#include "streams/fs/FileSystem.h"
#include "tasks/TaskText.h"

namespace VMRAppCommon {

const char* const kRestoreTaskClassId = "com.orvane.apptask.restore";
const char* const kDeleteTaskClassId = "com.orvane.apptask.delete";

namespace {

constexpr char kCreateAppTasksSQL[] =
    "CREATE TABLE IF NOT EXISTS `AppTasks` (`ROWID`\t\t\tINTEGER PRIMARY KEY AUTOINCREMENT UNIQUE,"
    "`TASKCLASSID`\tTEXT,`TASKID`\t\tTEXT,`TITLE`\t\tTEXT,`SCHEDULE` TEXT,`FLAGS`\t\tINTEGER,UNIQUE(`TASKID`));";
constexpr char kSelectAppTasksSQL[] = "SELECT * FROM `AppTasks`;";
constexpr char kInsertAppTaskSQL[] = "INSERT INTO `AppTasks` VALUES(NULL, ?1, ?2, ?3, ?4, ?5);";
constexpr char kUpdateAppTaskSQL[] = "UPDATE `AppTasks` SET TITLE=?1, SCHEDULE=?2, FLAGS=?3 WHERE TASKID=?4;";
constexpr char kDeleteAppTaskSQL[] = "DELETE FROM `AppTasks` WHERE TASKID=?1;";
// Stored tasks opened side by side at start, and the fewest each opening thread is given.
constexpr size_t kOpeningThreads = 4;
constexpr size_t kTasksPerOpeningThread = 8;

DVFileSystem::DVPath LocalTaskPath(const std::u16string& text)
{
    return DVFileSystem::DVPath(std::make_shared<DVFileSystem::DVPathTraitsFile>(), text);
}

bool CreateTaskFolder(const std::u16string& folder)
{
    return DVFileSystem::CreateFolderTree(LocalTaskPath(folder)) == 1;
}

void LogFolderFailure(const std::u16string& folder)
{
    DV_LOG(DraveneCommon::LogError, "%s ERROR: Failed to create task data directory: %s\n",
           DVPlatform::ToUTF8(folder).c_str());
}

// A signed 64-bit decimal with an optional sign; nothing else.
bool ParseDecimalFlags(const std::string& text, uint64_t& flags)
{
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    if (i == text.size())
        return false;
    uint64_t value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        const uint64_t digit = static_cast<uint64_t>(text[i] - '0');
        if (value > (0x8000000000000000ull - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    if (!negative && value > 0x7FFFFFFFFFFFFFFFull)
        return false;
    flags = (negative ? (~value + 1) : value) & kStoredAppTaskFlagsMask;
    return true;
}

std::string ScheduleText(const std::shared_ptr<DraveneMIMEEngineCommon::ScheduleSpec>& schedule)
{
    return DraveneMIMEEngineCommon::FormatScheduleSpec(*schedule, true);
}

int BindScheduleAt(const DraveneCommon::SQLiteStatement& statement, int index,
                   const std::shared_ptr<DraveneMIMEEngineCommon::ScheduleSpec>& schedule)
{
    if (!schedule)
        return sqlite3_bind_null(statement.get(), index);
    const std::string text = ScheduleText(schedule);
    return DraveneCommon::SQLiteBindText(statement, index, text.data(), static_cast<int32_t>(text.size()));
}

const char* RunResultLine(int result, bool promptsPending)
{
    switch (result) {
    case 0:
        return "Task completed successfully.\n\n";
    case 1:
        return promptsPending ? "Task interrupted, it requires user intervention to continue.\n\n"
                              : "Task canceled by user.\n\n";
    case 3:
        return "Task completed but there are some warnings. Please see log for details.\n\n";
    case 4:
        return "Task paused. Will resume automatically.\n\n";
    case 5:
        return "Task suspended due to security error.\n\n";
    default:
        return "Task failed.\n\n";
    }
}

}  // namespace

std::optional<AppTaskRow> ParseAppTaskRow(
    const std::vector<std::pair<std::string, std::optional<std::string>>>& columns, std::string& reason)
{
    AppTaskRow row;
    for (const auto& [name, value] : columns) {
        if (!value)
            continue;
        if (name == "TASKCLASSID") {
            row.classId = *value;
        } else if (name == "TASKID") {
            row.taskId = *value;
        } else if (name == "TITLE") {
            row.title = TaskTitleFromUTF8(*value);
        } else if (name == "SCHEDULE") {
            row.schedule = std::make_shared<DraveneMIMEEngineCommon::ScheduleSpec>(
                DraveneMIMEEngineCommon::ParseScheduleSpec(*value));
        } else if (name == "FLAGS") {
            if (!ParseDecimalFlags(*value, row.flags)) {
                reason = "FLAGS is not a decimal integer";
                return std::nullopt;
            }
        }
    }
    if (!IsTaskIdForm(row.taskId)) {
        reason = "TASKID is not a UUID";
        return std::nullopt;
    }
    return row;
}

AppTaskManager::AppTaskManager() = default;

AppTaskManager::~AppTaskManager()
{
    Close();
}

OperationResultCode AppTaskManager::OpenFile(const std::u16string& path, const std::u16string& tasksFolder)
{
    {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        if (db_ != nullptr)
            return DraveneCommon::OperationFailed;
    }
    sqlite3* db = nullptr;
    if (DraveneCommon::SQLiteOpenDatabase(DVPlatform::ToHostPath(path), 0, &db) != SQLITE_OK || db == nullptr)
        return DraveneCommon::OperationFailed;
    // Not under the manager's lock: opening the tasks takes their run locks (see Open).
    const OperationResultCode result = Open(db, tasksFolder);
    if (result != DraveneCommon::OperationSuccess) {
        sqlite3_close_v2(db);
        return result;
    }
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (db_ == db)
        ownsDatabase_ = true;
    return result;
}

OperationResultCode AppTaskManager::Open(sqlite3* db, const std::u16string& tasksFolder)
{
    std::vector<std::shared_ptr<AppTaskBase>> loaded;
    {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        if (db_ != nullptr || db == nullptr)
            return DraveneCommon::OperationFailed;
        db_ = db;
        ownsDatabase_ = false;
        closing_ = false;
        tasksFolder_ = tasksFolder;
        sqlite3_exec(db_, kCreateAppTasksSQL, nullptr, nullptr, nullptr);
        auto select = DraveneCommon::SQLitePrepareStatement(db_, kSelectAppTasksSQL, -1);
        while (select && sqlite3_step(select.get()) == SQLITE_ROW)
            LoadTaskRow(select.get());
        for (auto& [id, entry] : tasks_)
            loaded.push_back(entry.task);
    }
    // A run holds its task's run lock and then takes the manager's lock to store the result, so
    // the manager's lock is never held while a run lock is taken. Until they are opened the tasks
    // are closed, and scheduling refuses them.
    // Each task opens a database of its own, mostly file creation and schema reading: a few
    // threads open a user's many stored tasks in a fraction of the time, before the dashboard
    // shows them.
    DraveneCommon::SpreadWork(loaded.size(), kOpeningThreads, kTasksPerOpeningThread,
                              [&loaded](size_t index) { loaded[index]->Open(); });
    return DraveneCommon::OperationSuccess;
}

void AppTaskManager::LoadTaskRow(sqlite3_stmt* row)
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (db_ == nullptr)
        return;
    std::vector<std::pair<std::string, std::optional<std::string>>> columns;
    const int count = sqlite3_column_count(row);
    for (int i = 0; i < count; ++i) {
        const char* name = sqlite3_column_name(row, i);
        std::optional<std::string> value;
        if (sqlite3_column_type(row, i) != SQLITE_NULL) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(row, i));
            value = std::string(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(row, i)));
        }
        columns.emplace_back(name ? name : "", std::move(value));
    }
    std::string reason;
    auto parsed = ParseAppTaskRow(columns, reason);
    if (!parsed) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: AppTaskManager::LoadTaskRow - Skipped a task row: %s\n",
               reason.c_str());
        return;
    }
    const std::u16string folder = TaskFolder(parsed->taskId);
    try {
        if (!CreateTaskFolder(folder)) {
            LogFolderFailure(folder);
            return;
        }
        auto task = CreateTask(parsed->classId, parsed->taskId, parsed->title, parsed->schedule, parsed->flags,
                               folder);
        if (task)
            tasks_[parsed->taskId] = Entry {task, false, nullptr};
    } catch (...) {
        LogFolderFailure(folder);
    }
}

OperationResultCode AppTaskManager::AddTask(const std::string& classId, const std::wstring& title,
                                            std::shared_ptr<DraveneMIMEEngineCommon::ScheduleSpec> schedule,
                                            uint64_t flags, std::shared_ptr<IAppTask>& task)
{
    std::shared_ptr<AppTaskBase> made;
    const OperationResultCode result = AddTask(classId, title, std::move(schedule), flags, made);
    task = made;
    return result;
}

OperationResultCode AppTaskManager::AddTask(const std::string& classId, const std::wstring& title,
                                            std::shared_ptr<DraveneMIMEEngineCommon::ScheduleSpec> schedule,
                                            uint64_t flags, std::shared_ptr<AppTaskBase>& task)
{
    const OperationResultCode result = StoreNewTask(classId, title, std::move(schedule), flags, task);
    // Opened once the manager's lock is released (see Open); until then the task is closed.
    if (result == DraveneCommon::OperationSuccess)
        task->Open();
    return result;
}

OperationResultCode AppTaskManager::StoreNewTask(const std::string& classId, const std::wstring& title,
                                                 std::shared_ptr<DraveneMIMEEngineCommon::ScheduleSpec> schedule,
                                                 uint64_t flags, std::shared_ptr<AppTaskBase>& task)
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (db_ == nullptr || closing_)
        return DraveneCommon::OperationFailed;
    const std::string taskId = Utilities::GetUUID();
    if (taskId.empty())
        return DraveneCommon::OperationFailed;
    const std::u16string folder = TaskFolder(taskId);
    if (schedule)
        schedule->id = taskId;
    if (!CreateTaskFolder(folder)) {
        LogFolderFailure(folder);
        return DraveneCommon::OperationFailed;
    }
    task = CreateTask(classId, taskId, title, schedule, flags, folder);
    if (!task)
        return DraveneCommon::OperationFailed;
    // A task whose row is not stored would be lost at the next start: it is not kept at all.
    auto insert = DraveneCommon::SQLitePrepare(db_, kInsertAppTaskSQL, -1, classId, taskId, TaskTitleToUTF8(title));
    const bool stored = insert && BindScheduleAt(insert, 4, schedule) == SQLITE_OK &&
                        DraveneCommon::SQLiteBindInt64(insert, 5, static_cast<int64_t>(flags & kStoredAppTaskFlagsMask)) ==
                            SQLITE_OK &&
                        DraveneCommon::SQLiteStepToDone(insert) == 0;
    if (!stored) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: AppTaskManager::AddTask - Unable to store the task: %s\n",
               sqlite3_errmsg(db_));
        task.reset();
        DVFileSystem::RemoveAll(LocalTaskPath(folder));
        return DraveneCommon::OperationFailed;
    }
    tasks_[taskId] = Entry {task, false, nullptr};
    return DraveneCommon::OperationSuccess;
}

OperationResultCode AppTaskManager::ScheduleTask(const std::string& taskId)
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (db_ == nullptr || closing_)
        return DraveneCommon::OperationFailed;
    auto found = tasks_.find(taskId);
    if (found == tasks_.end())
        return DraveneCommon::OperationFailed;
    auto task = found->second.task;
    if (task->GetRunState() == AppTaskClosed)
        return DraveneCommon::OperationFailed;
    auto schedule = task->GetSchedule();
    if (schedule && schedule->kind > DraveneMIMEEngineCommon::ScheduleManual) {
        std::weak_ptr<AppTaskManager> weakSelf = weak_from_this();
        auto job = std::make_shared<DraveneMIMEEngineCommon::DVFuncInvocation>([weakSelf, task] {
            task->SetFlag(AppTaskFlagHold, false);
            if (auto self = weakSelf.lock())
                self->PerformTask(task);
        });
        found->second.timerJob = job;
        auto spec = *schedule;
        spec.id = taskId;
        // A registration under the same id is replaced.
        DraveneMIMEEngineCommon::InvocationScheduler::Instance()->Unschedule(spec);
        DraveneMIMEEngineCommon::InvocationScheduler::Instance()->Schedule(spec, job);
    } else if ((task->GetFlags() & AppTaskFlagHold) == 0) {
        PerformTask(task);
    }
    return DraveneCommon::OperationSuccess;
}

OperationResultCode AppTaskManager::ScheduleAllTasks(bool force)
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (db_ == nullptr)
        return DraveneCommon::OperationFailed;
    std::vector<std::string> ids;
    for (const auto& [id, entry] : tasks_) {
        auto schedule = entry.task->GetSchedule();
        if (force || !schedule || schedule->kind != DraveneMIMEEngineCommon::ScheduleManual)
            ids.push_back(id);
    }
    for (const auto& id : ids)
        ScheduleTask(id);
    return DraveneCommon::OperationSuccess;
}

OperationResultCode AppTaskManager::PerformTask(std::shared_ptr<AppTaskBase> task)
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (db_ == nullptr || closing_ || !task)
        return DraveneCommon::OperationFailed;
    auto found = tasks_.find(task->GetTaskId());
    if (task->GetRunState() == AppTaskIdle && (task->GetFlags() & AppTaskFlagHold) == 0) {
        if (found != tasks_.end())
            found->second.rerun = false;
        if (!task->CompareAndSetRunState(AppTaskIdle, AppTaskQueued))
            return DraveneCommon::OperationSuccess;
        task->PostUpdated();
        std::weak_ptr<AppTaskManager> weakSelf = weak_from_this();
        auto self = weakSelf.lock();
        const std::string taskId = task->GetTaskId();
        auto job = [self, taskId] {
            if (self)
                self->RunTask(taskId);
        };
        if (task->GetFlags() & AppTaskFlagSharedQueue)
            DraveneCommon::AppTaskManagerQueue().Post(job, false);
        else
            DraveneCommon::RunDetached(job);
    } else if (task->GetRunState() == AppTaskRunning && found != tasks_.end()) {
        found->second.rerun = true;
    }
    return DraveneCommon::OperationSuccess;
}

OperationResultCode AppTaskManager::RunFramed(const std::shared_ptr<AppTaskBase>& task)
{
    const std::u16string ruler80(80, u'=');
    task->LogLine(ruler80);
    task->LogLine(u"Task began: " + TaskTitleToUTF16(task->GetTitle()));
    task->LogLine(ruler80 + u"\n");
    OperationResultCode result = DraveneCommon::OperationFailed;
    std::weak_ptr<AppTaskBase> weakTask = task;
    try {
        result = task->PerformTask([weakTask](float) {
            if (auto held = weakTask.lock())
                held->PostUpdated();
        });
    } catch (const std::exception& error) {
        task->LogLine(std::string("[Error] The task ended with an unexpected error: ") + error.what());
        DV_LOG(DraveneCommon::LogError, "%s ERROR: AppTaskManager::RunTask - Task %s threw: %s\n",
               task->GetTaskId().c_str(), error.what());
        result = DraveneCommon::OperationFailed;
    } catch (...) {
        task->LogLine(std::string("[Error] The task ended with an unexpected error."));
        DV_LOG(DraveneCommon::LogError, "%s ERROR: AppTaskManager::RunTask - Task %s threw\n",
               task->GetTaskId().c_str());
        result = DraveneCommon::OperationFailed;
    }
    return result;
}

void AppTaskManager::RunTask(const std::string& taskId)
{
    auto task = GetAppTask(taskId);
    if (!task)
        return;
    std::lock_guard<std::recursive_mutex> run(task->GetRunLock());
    // A task closed while the run was queued (clearing, shutdown) has no log and no work database.
    if (!task->GetTaskLog()) {
        task->CompareAndSetRunState(AppTaskQueued, AppTaskIdle);
        return;
    }
    if (!task->CompareAndSetRunState(AppTaskQueued, AppTaskRunning))
        return;
    task->PostUpdated();
    const OperationResultCode result = RunFramed(task);
    task->SetResult(result);
    bool promptsPending = false;
    if (result == DraveneCommon::OperationCancelled) {
        try {
            promptsPending = !task->GetUserPrompts().empty();
        } catch (...) {
        }
    }
    task->LogLine(std::u16string(80, u'*'));
    task->LogLine(std::string(RunResultLine(result, promptsPending)));
    // A paused run stays unheld so that it runs again. So does one suspended on a refused sign-in
    // (the user closed the prompt): like a backup, it tries again at the next start and asks again,
    // instead of waiting for a Resume nobody may think of.
    if (result != DraveneCommon::OperationInterrupted && result != DraveneCommon::OperationSecurityError)
        task->SetFlag(AppTaskFlagHold, true);
    UpdateTaskRecord(taskId, task->GetTitle(), task->GetFlags(), task->GetSchedule());
    // A Close that came during the run leaves the task closed: only a running task becomes idle.
    task->CompareAndSetRunState(AppTaskRunning, AppTaskIdle);
    task->PostUpdated();
    std::lock_guard<std::recursive_mutex> hold(lock_);
    auto found = tasks_.find(taskId);
    if (found != tasks_.end() && found->second.rerun && !closing_)
        ScheduleTask(taskId);
}

OperationResultCode AppTaskManager::UpdateTask(std::shared_ptr<IAppTask> task)
{
    if (!task)
        return DraveneCommon::OperationFailed;
    auto appTask = GetAppTask(task->GetTaskId());
    return UpdateTaskRecord(task->GetTaskId(), task->GetTitle(), task->GetFlags(),
                            appTask ? appTask->GetSchedule() : nullptr);
}

OperationResultCode AppTaskManager::UpdateTaskRecord(const std::string& taskId, const std::wstring& title,
                                                     uint64_t flags,
                                                     std::shared_ptr<DraveneMIMEEngineCommon::ScheduleSpec> schedule)
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (db_ == nullptr)
        return DraveneCommon::OperationFailed;
    auto found = tasks_.find(taskId);
    if (found == tasks_.end())
        return DraveneCommon::OperationFailed;
    auto held = found->second.task->GetSchedule();
    if (held && held->kind != DraveneMIMEEngineCommon::ScheduleAutomatic) {
        auto spec = *held;
        spec.id = taskId;
        DraveneMIMEEngineCommon::InvocationScheduler::Instance()->Unschedule(spec);
    }
    auto update = DraveneCommon::SQLitePrepare(db_, kUpdateAppTaskSQL, -1, TaskTitleToUTF8(title));
    const bool stored = update && BindScheduleAt(update, 2, schedule) == SQLITE_OK &&
                        DraveneCommon::SQLiteBindValues(update, 3,
                                                        static_cast<int64_t>(flags & kStoredAppTaskFlagsMask),
                                                        taskId) == 0 &&
                        DraveneCommon::SQLiteStepToDone(update) == 0;
    if (!stored)
        DV_LOG(DraveneCommon::LogError, "%s ERROR: AppTaskManager::UpdateTaskRecord - Unable to store task %s: %s\n",
               taskId.c_str(), sqlite3_errmsg(db_));
    return DraveneCommon::OperationSuccess;
}

OperationResultCode AppTaskManager::ClearTask(const std::string& taskId)
{
    std::shared_ptr<AppTaskBase> task;
    {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        if (db_ == nullptr)
            return DraveneCommon::OperationFailed;
        auto found = tasks_.find(taskId);
        if (found == tasks_.end())
            return DraveneCommon::OperationFailed;
        task = found->second.task;
    }
    auto log = task->GetTaskLog();
    if (log)
        log->Log(u"Clearing task. Please wait for a moment.", false, true);
    task->Close();
    task->PostUpdated();
    {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        tasks_.erase(taskId);
    }
    AppTaskBase::CloseLogFile(log);
    // Only UUID-form ids are ever loaded or made, so the folder lies inside the tasks folder.
    if (IsTaskIdForm(taskId))
        DVFileSystem::RemoveAll(LocalTaskPath(task->GetDataFolder()));
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (db_ != nullptr) {
        auto remove = DraveneCommon::SQLitePrepare(db_, kDeleteAppTaskSQL, -1, taskId);
        DraveneCommon::SQLiteStepToDone(remove);
    }
    return DraveneCommon::OperationSuccess;
}

OperationResultCode AppTaskManager::Close()
{
    std::map<std::string, Entry> copy;
    {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        if (db_ == nullptr)
            return DraveneCommon::OperationSuccess;
        closing_ = true;
        copy = tasks_;
    }
    for (auto& [id, entry] : copy)
        entry.task->Close();
    std::lock_guard<std::recursive_mutex> hold(lock_);
    tasks_.clear();
    CloseDatabaseLocked();
    return DraveneCommon::OperationSuccess;
}

void AppTaskManager::CloseDatabaseLocked()
{
    if (db_ != nullptr && ownsDatabase_)
        sqlite3_close_v2(db_);
    db_ = nullptr;
    ownsDatabase_ = false;
}

std::shared_ptr<IAppTask> AppTaskManager::GetTask(const std::string& taskId)
{
    return GetAppTask(taskId);
}

std::vector<std::shared_ptr<IAppTask>> AppTaskManager::GetTasks()
{
    std::vector<std::shared_ptr<IAppTask>> tasks;
    for (auto& task : GetAppTasks())
        tasks.push_back(task);
    return tasks;
}

std::shared_ptr<AppTaskBase> AppTaskManager::GetAppTask(const std::string& taskId)
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    auto found = tasks_.find(taskId);
    return found == tasks_.end() ? nullptr : found->second.task;
}

std::vector<std::shared_ptr<AppTaskBase>> AppTaskManager::GetAppTasks()
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    std::vector<std::shared_ptr<AppTaskBase>> tasks;
    for (const auto& [id, entry] : tasks_)
        tasks.push_back(entry.task);
    return tasks;
}

std::u16string AppTaskManager::TaskFolder(const std::string& taskId) const
{
    std::u16string folder = tasksFolder_;
    if (!folder.empty() && folder.back() != u'\\')
        folder += u'\\';
    return folder + DVPlatform::FromUTF8(taskId);
}

}  // namespace VMRAppCommon
