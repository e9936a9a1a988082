#include "core/sqlite/AppPreferences.h"

#include <filesystem>
#include <system_error>

#include <boost/lexical_cast.hpp>
#include <sqlite3.h>

#include "core/log/GlobalLog.h"
#include "core/sqlite/SQLiteConnection.h"
#include "core/sqlite/SQLiteExec.h"
#include "core/sqlite/SQLiteNames.h"
#include "core/sqlite/SQLiteStatement.h"
#include "platform/HostPath.h"
#include "platform/PrivateFile.h"

namespace DraveneCommon {

namespace {

constexpr int kSuccess = 0;
constexpr int kFailed = 2;
constexpr int kNoRow = 4;

}  // namespace

std::string AppPreferences::Statement(const char* first, const char* second) const
{
    return std::string(first) + suffix_ + second;
}

namespace {

bool IsPreferenceSuffixAccepted(const std::string& suffix)
{
    if (IsQuotableSQLiteName(suffix))
        return true;
    DV_LOG(LogError, "%s ERROR: AppPreferences::Open - refused table suffix with a quote or backtick\n");
    return false;
}

bool HasPreferenceTable(sqlite3* db, const std::string& tableSuffix)
{
    int result = SQLITE_OK;
    const SQLiteStatement lookup =
        SQLitePrepareStatement(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1;", -1, &result);
    if (!lookup)
        return false;
    const std::string name = "AppPreferences" + tableSuffix;
    sqlite3_bind_text(lookup.get(), 1, name.c_str(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    return sqlite3_step(lookup.get()) == SQLITE_ROW;
}

// True when the table is there afterwards. SQLite takes the file's write lock for the creation
// (waiting out another writer), so of two processes that start on a new file one creates the
// table and the other finds it.
bool CreatePreferenceTable(sqlite3* db, const std::string& tableSuffix)
{
    const std::string create =
        "CREATE TABLE IF NOT EXISTS `AppPreferences" + tableSuffix +
        "` (`ROWID`\t\t\tINTEGER PRIMARY KEY AUTOINCREMENT UNIQUE,`KEY`\t\tTEXT,`VALUE`\tBLOB,UNIQUE(`KEY`));";
    const int result = sqlite3_exec(db, create.c_str(), nullptr, nullptr, nullptr);
    if (result == SQLITE_OK || HasPreferenceTable(db, tableSuffix))
        return true;
    DV_LOG(LogError, "%s ERROR: AppPreferences - table AppPreferences%s could not be made (%d)\n", tableSuffix.c_str(),
           result);
    return false;
}

std::string PreferenceTableSuffix(const std::string& suffix)
{
    return suffix.empty() ? std::string() : "." + suffix;
}

}  // namespace

int AppPreferences::CreateTable(sqlite3* db, const std::string& suffix)
{
    if (!db || !IsPreferenceSuffixAccepted(suffix))
        return kFailed;
    return CreatePreferenceTable(db, PreferenceTableSuffix(suffix)) ? kSuccess : kFailed;
}

int AppPreferences::Open(sqlite3* db, const std::string& suffix)
{
    std::unique_lock<std::shared_mutex> connection(connectionMutex_);
    if (db_ || !db)
        return kFailed;
    if (!IsPreferenceSuffixAccepted(suffix))
        return kFailed;
    // A table that cannot be made leaves the object unbound: no setting could be stored in it.
    const std::string tableSuffix = PreferenceTableSuffix(suffix);
    if (!CreatePreferenceTable(db, tableSuffix))
        return kFailed;
    db_ = db;
    suffix_ = tableSuffix;
    ownsConnection_ = false;
    return kSuccess;
}

namespace {

// SQLite opens any file, even one that is not a database, and reports damage only when a page is
// read. Busy and locked answers come from other writers and say nothing about the file.
bool IsDamagedDatabase(sqlite3* db)
{
    int result = SQLITE_OK;
    const SQLiteStatement check = SQLitePrepareStatement(db, "PRAGMA quick_check(1);", -1, &result);
    bool damaged = false;
    if (check) {
        result = sqlite3_step(check.get());
        if (result == SQLITE_ROW) {
            const auto* verdict = reinterpret_cast<const char*>(sqlite3_column_text(check.get(), 0));
            damaged = verdict == nullptr || std::string(verdict) != "ok";
        }
    }
    if (result == SQLITE_BUSY || result == SQLITE_LOCKED)
        return false;
    return damaged || (result != SQLITE_OK && result != SQLITE_ROW && result != SQLITE_DONE);
}

}  // namespace

int AppPreferences::OpenFile(const std::u16string& path)
{
    if (db_)
        return kFailed;
    const std::string hostPath = DVPlatform::ToHostPath(path);
    // The file is made owner-only and writable before SQLite opens it (SQLite would make it
    // through the umask, which may leave it read-only). An empty file is a new one: SQLite reads
    // it as an empty database, and another process may have just made it. A file with content
    // holds the user's settings or what is left of them: it is never written over.
    std::error_code error;
    const bool exists = std::filesystem::exists(hostPath, error) || error;
    std::string why;
    if (!DVPlatform::PreparePrivateFile(hostPath, &why) && exists)
        DV_LOG(LogError, "%s ERROR: AppPreferences::OpenFile - %s %s\n", hostPath.c_str(), why.c_str());
    const bool fresh = !exists || std::filesystem::file_size(hostPath, error) == 0;
    sqlite3* db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | (exists ? 0 : SQLITE_OPEN_CREATE);
    if (SQLiteOpenDatabase(hostPath, flags, &db) != SQLITE_OK) {
        DV_LOG(LogError, "%s ERROR: AppPreferences::OpenFile - %s did not open\n", hostPath.c_str());
        return kFailed;
    }
    if (sqlite3_db_readonly(db, "main") == 1)
        DV_LOG(LogError, "%s ERROR: AppPreferences::OpenFile - %s cannot be written; no setting will be stored\n",
               hostPath.c_str());
    if (!fresh && IsDamagedDatabase(db)) {
        DV_LOG(LogError, "%s ERROR: AppPreferences::OpenFile - %s is damaged and is left as it is\n",
               hostPath.c_str());
        sqlite3_close(db);
        return kFailed;
    }
    const int opened = Open(db, std::string());
    if (opened != kSuccess) {
        DV_LOG(LogError, "%s ERROR: AppPreferences::OpenFile - %s holds no preference table and none could be made\n",
               hostPath.c_str());
        sqlite3_close(db);
        return opened;
    }
    std::unique_lock<std::shared_mutex> connection(connectionMutex_);
    ownsConnection_ = true;
    return opened;
}

void AppPreferences::ForgetStatements()
{
    std::lock_guard<std::mutex> lock(statementMutex_);
    select_.reset();
}

int AppPreferences::Close()
{
    std::unique_lock<std::shared_mutex> connection(connectionMutex_);
    return CloseHeld();
}

int AppPreferences::CloseHeld()
{
    ForgetStatements();
    if (ownsConnection_) {
        sqlite3_close(db_);
        ownsConnection_ = false;
    }
    db_ = nullptr;
    return kSuccess;
}

int AppPreferences::ReadValue(const std::string& key, const std::function<void(const uint8_t*, size_t)>& take)
{
    std::shared_lock<std::shared_mutex> connection(connectionMutex_);
    if (!db_)
        return kFailed;
    std::lock_guard<std::mutex> lock(statementMutex_);
    if (!select_) {
        const std::string sql = Statement("SELECT VALUE FROM `AppPreferences", "` WHERE KEY=?1;");
        select_ = SQLitePrepareStatement(db_, sql.c_str(), static_cast<int32_t>(sql.size()));
        if (!select_)
            return kNoRow;
    }
    sqlite3_stmt* statement = select_.get();
    // Reset at once after the read, so no read transaction outlives the call.
    struct ResetOnExit {
        sqlite3_stmt* statement;
        ~ResetOnExit()
        {
            sqlite3_reset(statement);
            sqlite3_clear_bindings(statement);
        }
    } resetOnExit{statement};
    if (SQLiteBindValues(select_, 1, key) != SQLITE_OK || sqlite3_step(statement) != SQLITE_ROW)
        return kNoRow;
    const auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(statement, 0));
    const int count = sqlite3_column_bytes(statement, 0);
    take(bytes, bytes ? static_cast<size_t>(count) : 0);
    return kSuccess;
}

int AppPreferences::GetValue(const std::string& key, std::shared_ptr<std::vector<uint8_t>>& value)
{
    return ReadValue(key, [&value](const uint8_t* bytes, size_t count) {
        value = bytes ? std::make_shared<std::vector<uint8_t>>(bytes, bytes + count)
                      : std::make_shared<std::vector<uint8_t>>();
    });
}

int AppPreferences::GetString(const std::string& key, std::string& value)
{
    return ReadValue(key, [&value](const uint8_t* bytes, size_t count) {
        if (bytes)
            value.assign(reinterpret_cast<const char*>(bytes), count);
        else
            value.clear();
    });
}

int AppPreferences::GetInt(const std::string& key, int32_t& value)
{
    std::string text;
    const int result = GetString(key, text);
    if (result == kSuccess)
        value = boost::lexical_cast<int32_t>(text);
    return result;
}

template <>
int AppPreferences::GetValue<bool>(const std::string& key, bool& value)
{
    std::string text;
    const int result = GetString(key, text);
    if (result == kSuccess)
        value = boost::lexical_cast<bool>(text);
    return result;
}

int AppPreferences::RunChange(const std::string& sql, const std::string* key, const void* bytes, size_t count)
{
    SQLiteStatement statement = key ? SQLitePrepare(db_, sql.c_str(), static_cast<int32_t>(sql.size()), *key)
                                    : SQLitePrepare(db_, sql.c_str(), static_cast<int32_t>(sql.size()));
    if (!statement)
        return kFailed;
    if (bytes) {
        if (sqlite3_bind_blob64(statement.get(), 2, bytes, count, SQLITE_TRANSIENT) != SQLITE_OK)
            return kFailed;
    }
    const int stepped = sqlite3_step(statement.get());
    if (stepped != SQLITE_DONE) {
        DV_LOG(LogError, "%s ERROR: AppPreferences - change of %s not stored (%d)\n", TableName().c_str(), stepped);
        return kFailed;
    }
    return kSuccess;
}

int AppPreferences::SetData(const std::string& key, const void* bytes, size_t count)
{
    std::shared_lock<std::shared_mutex> connection(connectionMutex_);
    if (!db_ || (!bytes && count != 0))
        return kFailed;
    // SQLite binds a null pointer as NULL; an empty value is an empty blob.
    static const uint8_t kEmpty = 0;
    return RunChange(Statement("INSERT OR REPLACE INTO `AppPreferences", "` VALUES(NULL, ?1, ?2)"), &key,
                     bytes ? bytes : &kEmpty, count);
}

int AppPreferences::SetString(const std::string& key, const std::string& value)
{
    return SetData(key, value.data(), value.size());
}

int AppPreferences::SetValue(const std::string& key, const std::shared_ptr<std::vector<uint8_t>>& value)
{
    if (!value)
        return kFailed;
    return SetData(key, value->data(), value->size());
}

int AppPreferences::SetInt(const std::string& key, int32_t value)
{
    return SetString(key, std::to_string(value));
}

int AppPreferences::Remove(const std::string& key)
{
    std::shared_lock<std::shared_mutex> connection(connectionMutex_);
    if (!db_)
        return kFailed;
    return RunChange(Statement("DELETE FROM `AppPreferences", "` WHERE KEY=?1;"), &key, nullptr, 0);
}

int AppPreferences::RemoveAll()
{
    std::shared_lock<std::shared_mutex> connection(connectionMutex_);
    if (!db_)
        return kFailed;
    return RunChange(Statement("DELETE FROM `AppPreferences", "`;"), nullptr, nullptr, 0);
}

int AppPreferences::Drop()
{
    std::unique_lock<std::shared_mutex> connection(connectionMutex_);
    if (!db_)
        return kFailed;
    ForgetStatements();
    const int dropped = SQLiteExecRetryBusy(db_, Statement("DROP TABLE `AppPreferences", "`;"));
    CloseHeld();
    return dropped == SQLITE_OK ? kSuccess : kFailed;
}

AppPreferences* GetAppPreferences()
{
    static AppPreferences preferences;
    return &preferences;
}

}  // namespace DraveneCommon
