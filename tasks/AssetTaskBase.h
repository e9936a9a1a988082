// The base of the app tasks that work through a list of backed-up items (restore, delete from
// source): the work database "orvane.task" in the task's data folder with the item list, the
// folder list and the task properties, and the task's pending prompts kept in those properties.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/sqlite/AppPreferences.h"
#include "tasks/AppTaskBase.h"

struct sqlite3;

namespace VMRAppCommon {

// One backed-up item (all four values) or one folder (the first three).
struct AssetListEntry {
    std::string agentUID;
    std::string profileUID;
    std::string folderUID;
    std::string assetTrackId;
};

class AssetTaskBase : public AppTaskBase {
public:
    AssetTaskBase(std::string classId, std::string taskId, std::wstring title,
                  std::shared_ptr<DraveneMIMEEngineCommon::ScheduleSpec> schedule, uint64_t flags,
                  std::u16string dataFolder);
    ~AssetTaskBase() override;

    // 2 when the task is open already or its work database does not open (the task stays closed).
    OperationResultCode Open() override;
    void Close() override;
    OperationResultCode ClearLists() override;
    OperationResultCode AddUserPrompt(const std::string& promptId, const std::string& message,
                                      const std::vector<std::string>& options,
                                      std::shared_ptr<std::vector<uint8_t>> data) override;
    OperationResultCode RemoveUserPrompt(const std::string& promptId) override;
    std::vector<std::shared_ptr<UserPrompt>> GetUserPrompts() override;

    // Search terms of the finder's query language: a task with terms takes, of each folder of its
    // folder list, only the items the query selects.
    using Filter = std::vector<std::pair<std::string, std::string>>;
    // A filter other than a new date of a lone "before" pair empties the item list, so every
    // item is judged again.
    OperationResultCode SetAssetQueryFilter(const Filter& filter) override;
    // Leaves `filter` as it is when none is stored.
    OperationResultCode GetAssetQueryFilter(Filter& filter) override;

    OperationResultCode SetAssetList(const std::vector<AssetListEntry>& entries, bool clear);
    OperationResultCode SetFolderList(const std::vector<AssetListEntry>& entries, bool clear);
    OperationResultCode SetFolderList(const std::vector<AppTaskFolder>& folders) override;

    // Null while the task is closed.
    sqlite3* GetWorkDatabase();
    DraveneCommon::AppPreferences& GetTaskProperties() { return properties_; }

protected:
    // Properties holding arrays of texts; an absent key reads as an empty list.
    std::vector<std::string> ReadTextList(const std::string& key);
    int WriteTextList(const std::string& key, const std::vector<std::string>& texts);
    // A decimal property, or the fallback when absent or not a number.
    int64_t ReadInteger(const std::string& key, int64_t fallback);
    std::string ReadText(const std::string& key, const std::string& fallback);
    bool IsOpen() const { return GetRunState() != AppTaskClosed; }

private:
    std::vector<std::shared_ptr<std::vector<uint8_t>>> ReadPromptArray();
    int WritePromptArray(const std::vector<std::shared_ptr<std::vector<uint8_t>>>& items);
    OperationResultCode InsertEntries(const char* clearSQL, const char* insertSQL,
                                      const std::vector<AssetListEntry>& entries, bool clear, bool withTrackId);

    sqlite3* workDb_ = nullptr;
    DraveneCommon::AppPreferences properties_;
};

}  // namespace VMRAppCommon
