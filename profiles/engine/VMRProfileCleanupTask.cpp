// The profile's source clean-up task: configuring its criteria, and handing it the folders of a
// backup run.
#include "core/types/OperationResultCode.h"
#include "profiles/engine/SourceCleanupTask.h"
#include "profiles/engine/VMRProfileBase.h"

namespace VMRAppCommon {

using DraveneCommon::OperationFailed;
using DraveneCommon::OperationSuccess;

namespace {

// Task titles are wide texts of the platform's wchar_t.
std::wstring ToTaskTitle(const std::u16string& text)
{
    std::wstring out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t unit = text[i];
        if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            unit = 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        out.push_back(static_cast<wchar_t>(unit));
    }
    return out;
}

// A running task may change hands a few times while we wait for it; beyond that the last one
// found is configured as it stands.
constexpr int kCancelRounds = 8;

}  // namespace

int VMRProfileBase::SetSourceCleanupCriteria(const KeyValueList& criteria)
{
    std::unique_lock<std::recursive_mutex> data(dataMutex);
    if (status.load() == ProfileTerminated)
        return OperationFailed;
    // The task needs this profile's state lock to open its stores, so waiting for it to stop while
    // holding the lock would never end: let go, wait, take it again and look once more.
    std::shared_ptr<IAppTask> task = FindSourceCleanupTask(preferences);
    std::shared_ptr<IAppTask> stopped;
    for (int round = 0; task && task != stopped && round < kCancelRounds; ++round) {
        data.unlock();
        task->Cancel(true);
        stopped = task;
        data.lock();
        if (status.load() == ProfileTerminated)
            return OperationFailed;
        task = FindSourceCleanupTask(preferences);
    }
    auto manager = GetAppTaskManager();
    if (!task) {
        if (criteria.empty() || !manager)
            return OperationSuccess;
        auto schedule = std::make_shared<DraveneMIMEEngineCommon::ScheduleSpec>();
        schedule->kind = DraveneMIMEEngineCommon::ScheduleManual;
        schedule->flags = 1;
        if (manager->AddTask(kAssetDeleteTaskClass, ToTaskTitle(u"Cleaning up source for profile: " + profileName),
                             schedule, 8, task) != OperationSuccess ||
            !task)
            return OperationSuccess;
        if (preferences.IsBound())
            preferences.SetString(kSourceCleanupTaskPreference, task->GetTaskId());
    }
    task->SetAssetQueryFilter(criteria);
    task->SetFlag(kCleanupTaskWithoutCriteria, criteria.empty());
    if (manager)
        manager->UpdateTask(task);
    return OperationSuccess;
}

void VMRProfileBase::RefreshSourceCleanupTask()
{
    std::shared_ptr<IAppTask> task;
    std::vector<AppTaskFolder> folders;
    {
        std::lock_guard<std::recursive_mutex> data(dataMutex);
        task = FindSourceCleanupTask(preferences);
        if (!task)
            return;
        for (const auto& [sourceUID, backupId] : pendingFolders)
            folders.push_back({agentUID, profileUID, sourceUID});
    }
    KeyValueList filter;
    if (task->GetAssetQueryFilter(filter) != OperationSuccess || filter.empty())
        return;
    task->SetFolderList(folders);
    task->SetFlag(kCleanupTaskFoldersDone, false);
    if (auto manager = GetAppTaskManager())
        manager->ScheduleTask(task->GetTaskId());
}

}  // namespace VMRAppCommon
