#include "core/sqlite/SQLiteExec.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

#include <sqlite3.h>

#include "core/log/GlobalLog.h"

namespace DraveneCommon {

int SQLiteExecRetryBusy(sqlite3* db, const std::string& sql)
{
    return SQLiteExecRetryLocked(db, sql, [] { std::this_thread::sleep_for(std::chrono::milliseconds(250)); });
}

int SQLiteExecRetryLocked(sqlite3* db, const std::string& sql, const std::function<void()>& waitBetweenAttempts)
{
    if (!db)
        return SQLITE_MISUSE;
    int result = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    for (int64_t retries = 0; result == SQLITE_LOCKED;) {
        waitBetweenAttempts();
        result = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
        ++retries;
        if (result == SQLITE_LOCKED && retries % kLockedRetryLogInterval == 0)
            DV_LOG(LogError, "%s ERROR: SQLiteExecRetryBusy - table still locked after %lld retries: %s\n",
                   static_cast<long long>(retries), sql.c_str());
    }
    return result;
}

int SQLiteExecReadInt64(void* context, int columns, char** values, char**)
{
    if (columns == 1 && values[0])
        *static_cast<int64_t*>(context) = std::atoll(values[0]);
    return 0;
}

int SQLiteExecAppendText(void* context, int columns, char** values, char**)
{
    if (columns == 1 && values[0])
        static_cast<std::string*>(context)->append(values[0]);
    return 0;
}

int SQLiteExecCollectInt64(void* context, int columns, char** values, char**)
{
    auto* numbers = static_cast<std::vector<int64_t>*>(context);
    for (int i = 0; i < columns; ++i) {
        if (values[i])
            numbers->push_back(std::atoll(values[i]));
    }
    return 0;
}

int SQLiteExecCollectText(void* context, int columns, char** values, char**)
{
    if (columns == 1 && values[0])
        static_cast<std::vector<std::string>*>(context)->emplace_back(values[0]);
    return 0;
}

}  // namespace DraveneCommon
