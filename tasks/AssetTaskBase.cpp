#include "tasks/AssetTaskBase.h"

#include <sqlite3.h>

#include "core/log/GlobalLog.h"
#include "core/sqlite/SQLiteConnection.h"
#include "core/sqlite/SQLiteLockedSavepoint.h"
#include "core/sqlite/SQLiteStatement.h"
#include "core/text/KeyValueJSON.h"
#include "platform/HostPath.h"

namespace VMRAppCommon {

namespace {

constexpr char kFilterKey[] = "ASSETQUERYFILTER";

bool OnlyBeforePair(const AssetTaskBase::Filter& filter)
{
    return filter.size() == 1 && filter.front().first == "before";
}

constexpr char kCreateAssetListSQL[] =
    "CREATE TABLE IF NOT EXISTS `AssetList` (AGENTUID TEXT NOT NULL, PROFILEUID TEXT NOT NULL, FOLDERUID TEXT NOT "
    "NULL, ASSETTRACKID TEXT NOT NULL, STATUS INTEGER, UNIQUE(AGENTUID, PROFILEUID, FOLDERUID, ASSETTRACKID));";
constexpr char kCreateFolderListSQL[] =
    "CREATE TABLE IF NOT EXISTS `FolderList` (AGENTUID TEXT NOT NULL, PROFILEUID TEXT NOT NULL, FOLDERUID TEXT NOT "
    "NULL, STATUS INTEGER, UNIQUE(AGENTUID, PROFILEUID, FOLDERUID));";
constexpr char kPromptsKey[] = "USERMESSAGEPROMPT";

std::shared_ptr<std::vector<uint8_t>> TextBytes(const std::string& text)
{
    return std::make_shared<std::vector<uint8_t>>(text.begin(), text.end());
}

}  // namespace

AssetTaskBase::AssetTaskBase(std::string classId, std::string taskId, std::wstring title,
                             std::shared_ptr<DraveneMIMEEngineCommon::ScheduleSpec> schedule, uint64_t flags,
                             std::u16string dataFolder)
    : AppTaskBase(std::move(classId), std::move(taskId), std::move(title), std::move(schedule), flags,
                  std::move(dataFolder))
{
}

AssetTaskBase::~AssetTaskBase()
{
    properties_.Close();
    if (workDb_ != nullptr)
        sqlite3_close_v2(workDb_);
}

OperationResultCode AssetTaskBase::Open()
{
    std::lock_guard<std::recursive_mutex> run(runLock_);
    std::lock_guard<std::recursive_mutex> flag(flagLock_);
    if (GetRunState() != AppTaskClosed)
        return DraveneCommon::OperationFailed;
    sqlite3* db = nullptr;
    const std::string path = DVPlatform::ToHostPath(GetDataFolder() + u"\\orvane.task");
    if (DraveneCommon::SQLiteOpenDatabase(path, 0, &db) != SQLITE_OK || db == nullptr) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: AssetTaskBase::Open - Unable to open the work database %s\n",
               path.c_str());
        return DraveneCommon::OperationFailed;
    }
    // One commit per marked item: the log keeps it durable across a crash of the program at a
    // fraction of the cost of a full sync.
    sqlite3_exec(db, "PRAGMA journal_mode=WAL;", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
    if (sqlite3_exec(db, kCreateAssetListSQL, nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_exec(db, kCreateFolderListSQL, nullptr, nullptr, nullptr) != SQLITE_OK ||
        properties_.Open(db, "") != 0) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: AssetTaskBase::Open - Unable to prepare the work database %s: %s\n",
               path.c_str(), sqlite3_errmsg(db));
        properties_.Close();
        sqlite3_close_v2(db);
        return DraveneCommon::OperationFailed;
    }
    workDb_ = db;
    return AppTaskBase::Open();
}

void AssetTaskBase::Close()
{
    if (GetRunState() == AppTaskClosed)
        return;
    AppTaskBase::Close();
    std::lock_guard<std::recursive_mutex> run(runLock_);
    std::lock_guard<std::recursive_mutex> flag(flagLock_);
    properties_.Close();
    if (workDb_ != nullptr)
        sqlite3_close_v2(workDb_);
    workDb_ = nullptr;
}

sqlite3* AssetTaskBase::GetWorkDatabase()
{
    std::lock_guard<std::recursive_mutex> flag(flagLock_);
    return workDb_;
}

OperationResultCode AssetTaskBase::ClearLists()
{
    if (!IsOpen())
        return DraveneCommon::OperationFailed;
    Stop(true);
    std::lock_guard<std::recursive_mutex> run(runLock_);
    std::lock_guard<std::recursive_mutex> flag(flagLock_);
    if (workDb_ == nullptr)
        return DraveneCommon::OperationFailed;
    sqlite3_exec(workDb_, "DELETE FROM `FolderList`;", nullptr, nullptr, nullptr);
    sqlite3_exec(workDb_, "DELETE FROM `AssetList`;", nullptr, nullptr, nullptr);
    properties_.RemoveAll();
    return DraveneCommon::OperationSuccess;
}

OperationResultCode AssetTaskBase::InsertEntries(const char* clearSQL, const char* insertSQL,
                                                 const std::vector<AssetListEntry>& entries, bool clear,
                                                 bool withTrackId)
{
    std::lock_guard<std::recursive_mutex> flag(flagLock_);
    if (!IsOpen() || workDb_ == nullptr)
        return DraveneCommon::OperationFailed;
    DraveneCommon::SQLiteLockedSavepoint savepoint(workDb_, true);
    if (clear)
        sqlite3_exec(workDb_, clearSQL, nullptr, nullptr, nullptr);
    auto insert = DraveneCommon::SQLitePrepareStatement(workDb_, insertSQL, -1);
    if (!insert)
        return DraveneCommon::OperationFailed;
    for (const auto& entry : entries) {
        sqlite3_reset(insert.get());
        if (withTrackId)
            DraveneCommon::SQLiteBindValues(insert, 1, entry.agentUID, entry.profileUID, entry.folderUID,
                                            entry.assetTrackId);
        else
            DraveneCommon::SQLiteBindValues(insert, 1, entry.agentUID, entry.profileUID, entry.folderUID);
        // A row that is there already is passed over.
        sqlite3_step(insert.get());
    }
    insert.reset();
    return savepoint.End(true) == 0 ? DraveneCommon::OperationSuccess : DraveneCommon::OperationFailed;
}

OperationResultCode AssetTaskBase::SetAssetList(const std::vector<AssetListEntry>& entries, bool clear)
{
    return InsertEntries("DELETE FROM `AssetList`;", "INSERT INTO `AssetList` VALUES(?1, ?2, ?3, ?4, 0);", entries,
                         clear, true);
}

OperationResultCode AssetTaskBase::SetFolderList(const std::vector<AssetListEntry>& entries, bool clear)
{
    return InsertEntries("DELETE FROM `FolderList`;", "INSERT INTO `FolderList` VALUES(?1, ?2, ?3, 0);", entries,
                         clear, false);
}

std::vector<std::shared_ptr<std::vector<uint8_t>>> AssetTaskBase::ReadPromptArray()
{
    std::shared_ptr<std::vector<uint8_t>> blob;
    if (properties_.GetValue(kPromptsKey, blob) != 0 || !blob)
        return {};
    DVPropertyDataArray array(blob);
    return array.GetItems();
}

int AssetTaskBase::WritePromptArray(const std::vector<std::shared_ptr<std::vector<uint8_t>>>& items)
{
    DVPropertyDataArray array;
    array.SetItems(items);
    return properties_.SetValue(kPromptsKey, std::make_shared<std::vector<uint8_t>>(*array.Data()));
}

OperationResultCode AssetTaskBase::AddUserPrompt(const std::string& promptId, const std::string& message,
                                                 const std::vector<std::string>& options,
                                                 std::shared_ptr<std::vector<uint8_t>> data)
{
    UserPrompt prompt;
    prompt.SetDataProperty(1, TextBytes(promptId));
    prompt.SetDataProperty(2, TextBytes(message));
    std::vector<std::shared_ptr<std::vector<uint8_t>>> optionItems;
    for (const auto& option : options)
        optionItems.push_back(TextBytes(option));
    DVPropertyDataArray optionArray;
    optionArray.SetItems(optionItems);
    prompt.SetDataProperty(3, optionArray.Data());
    prompt.SetDataProperty(4, data ? std::make_shared<std::vector<uint8_t>>(*data)
                                   : std::make_shared<std::vector<uint8_t>>());
    auto items = ReadPromptArray();
    items.push_back(std::make_shared<std::vector<uint8_t>>(*prompt.Data()));
    return WritePromptArray(items) == 0 ? DraveneCommon::OperationSuccess : DraveneCommon::OperationFailed;
}

OperationResultCode AssetTaskBase::RemoveUserPrompt(const std::string& promptId)
{
    auto items = ReadPromptArray();
    std::vector<std::shared_ptr<std::vector<uint8_t>>> kept;
    for (auto& item : items) {
        UserPrompt prompt(item);
        if (prompt.GetPromptId() != promptId)
            kept.push_back(item);
    }
    if (kept.size() == items.size())
        return DraveneCommon::OperationSuccess;
    return WritePromptArray(kept) == 0 ? DraveneCommon::OperationSuccess : DraveneCommon::OperationFailed;
}

std::vector<std::shared_ptr<AppTaskBase::UserPrompt>> AssetTaskBase::GetUserPrompts()
{
    std::vector<std::shared_ptr<UserPrompt>> prompts;
    for (auto& item : ReadPromptArray())
        prompts.push_back(std::make_shared<UserPrompt>(item ? item : std::make_shared<std::vector<uint8_t>>()));
    return prompts;
}

std::vector<std::string> AssetTaskBase::ReadTextList(const std::string& key)
{
    std::shared_ptr<std::vector<uint8_t>> blob;
    std::vector<std::string> texts;
    if (properties_.GetValue(key, blob) != 0 || !blob)
        return texts;
    DVPropertyDataArray array(blob);
    for (auto& item : array.GetItems())
        texts.emplace_back(item ? std::string(item->begin(), item->end()) : std::string());
    return texts;
}

int AssetTaskBase::WriteTextList(const std::string& key, const std::vector<std::string>& texts)
{
    std::vector<std::shared_ptr<std::vector<uint8_t>>> items;
    for (const auto& text : texts)
        items.push_back(TextBytes(text));
    DVPropertyDataArray array;
    array.SetItems(items);
    return properties_.SetValue(key, std::make_shared<std::vector<uint8_t>>(*array.Data()));
}

int64_t AssetTaskBase::ReadInteger(const std::string& key, int64_t fallback)
{
    std::string text;
    if (properties_.GetString(key, text) != 0 || text.empty())
        return fallback;
    try {
        size_t used = 0;
        const long long value = std::stoll(text, &used, 10);
        return used == text.size() ? value : fallback;
    } catch (...) {
        return fallback;
    }
}

std::string AssetTaskBase::ReadText(const std::string& key, const std::string& fallback)
{
    std::string text;
    return properties_.GetString(key, text) == 0 ? text : fallback;
}

OperationResultCode AssetTaskBase::SetFolderList(const std::vector<AppTaskFolder>& folders)
{
    std::vector<AssetListEntry> entries;
    entries.reserve(folders.size());
    for (const auto& folder : folders)
        entries.push_back({folder.agentUID, folder.profileUID, folder.folderUID, std::string()});
    return SetFolderList(entries, true);
}

OperationResultCode AssetTaskBase::GetAssetQueryFilter(Filter& filter)
{
    std::lock_guard<std::recursive_mutex> flag(flagLock_);
    if (!IsOpen())
        return DraveneCommon::OperationFailed;
    std::string json;
    if (GetTaskProperties().GetString(kFilterKey, json) == 0) {
        try {
            filter = DraveneCommon::ParseKeyValueListFromJSON(json);
        } catch (...) {
            // An unreadable stored filter reads as none.
            filter.clear();
        }
    }
    return DraveneCommon::OperationSuccess;
}

OperationResultCode AssetTaskBase::SetAssetQueryFilter(const Filter& filter)
{
    if (!IsOpen())
        return DraveneCommon::OperationFailed;
    const std::string json = DraveneCommon::SerializeKeyValueListToJSON(filter);
    Filter stored;
    GetAssetQueryFilter(stored);
    if (stored == filter)
        return DraveneCommon::OperationSuccess;
    // The worker records a run's result under the flag lock while it holds the run lock: waiting
    // for the run while holding the flag lock would block both.
    Stop(true);
    std::lock_guard<std::recursive_mutex> flag(flagLock_);
    sqlite3* db = GetWorkDatabase();
    if (!IsOpen() || db == nullptr)
        return DraveneCommon::OperationFailed;
    if (!(OnlyBeforePair(stored) && OnlyBeforePair(filter)))
        sqlite3_exec(db, "DELETE FROM `AssetList`;", nullptr, nullptr, nullptr);
    return static_cast<OperationResultCode>(GetTaskProperties().SetString(kFilterKey, json));
}

}  // namespace VMRAppCommon
