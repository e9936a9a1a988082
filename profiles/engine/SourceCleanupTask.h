// Finding a profile's source clean-up task: the delete task whose id the profile keeps in its
// preferences.
#pragma once

#include <memory>
#include <string>

#include "core/sqlite/AppPreferences.h"
#include "profiles/engine/IAppTaskManager.h"

namespace VMRAppCommon {

extern const char* const kAssetDeleteTaskClass;  // "com.orvane.apptask.delete"

// Task flag set while a clean-up task has no criteria.
constexpr uint64_t kCleanupTaskWithoutCriteria = 0x200;
// Task flag that a backup run clears when it hands the task new folders.
constexpr uint64_t kCleanupTaskFoldersDone = 0x4;

// The task, or empty when no id is stored, the manager does not know it or it is no delete task.
std::shared_ptr<IAppTask> FindSourceCleanupTask(DraveneCommon::AppPreferences& preferences);

}  // namespace VMRAppCommon
