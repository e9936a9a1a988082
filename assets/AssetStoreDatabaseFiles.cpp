// Setting a store's side database aside before it is rebuilt, and putting it back.
#include <sqlite3.h>

#include <filesystem>
#include <utility>
#include <vector>

#include "assets/AssetStoreBase.h"
#include "core/log/GlobalLog.h"
#include "platform/HostPath.h"

namespace DraveneMIMEEngineCommon {

using namespace DraveneCommon;

namespace {

// The files SQLite may keep beside a database: a crash can leave any of them, and a database
// separated from its journal loses the transaction the journal was to roll back or finish.
constexpr const char* kCompanionSuffixes[] = {"-journal", "-wal", "-shm"};

bool MoveFile(const std::filesystem::path& from, const std::filesystem::path& to)
{
    std::error_code error;
    std::filesystem::rename(from, to, error);
    return !error;
}

bool Exists(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::exists(path, error) && !error;
}

}  // namespace

int AssetStoreBase::RenameDatabaseAsOld(int64_t tag, bool restore)
{
    std::lock_guard<std::recursive_mutex> hold(storeLock);
    if (isOpen)
        return OperationFailed;
    const int closed = CloseDatabase();
    if (closed != OperationSuccess)
        return closed;

    const std::filesystem::path databaseFile(DVPlatform::ToHostPath(databasePath));
    const std::string asideName = "OLD - " + std::to_string(tag) + " " + databaseFile.filename().string();
    const std::filesystem::path asideFile = databaseFile.parent_path() / asideName;
    const std::filesystem::path& from = restore ? asideFile : databaseFile;
    const std::filesystem::path& to = restore ? databaseFile : asideFile;

    // Never over an earlier file of that name, nor beside a journal that is not this database's.
    bool targetTaken = Exists(to);
    for (const char* suffix : kCompanionSuffixes) {
        std::filesystem::path companionTo = to;
        companionTo += suffix;
        targetTaken = targetTaken || Exists(companionTo);
    }
    if (targetTaken) {
        DV_LOG(LogError, "%s ERROR: AssetStoreBase::RenameDatabaseAsOld - %s is already there\n",
               to.string().c_str());
        return OperationFailed;
    }
    if (!MoveFile(from, to)) {
        DV_LOG(LogError, "%s ERROR: AssetStoreBase::RenameDatabaseAsOld - could not rename %s\n",
               from.string().c_str());
        return OperationFailed;
    }
    std::vector<std::pair<std::filesystem::path, std::filesystem::path>> moved;
    for (const char* suffix : kCompanionSuffixes) {
        std::filesystem::path companionFrom = from;
        companionFrom += suffix;
        if (!Exists(companionFrom))
            continue;
        std::filesystem::path companionTo = to;
        companionTo += suffix;
        if (!MoveFile(companionFrom, companionTo)) {
            DV_LOG(LogError, "%s ERROR: AssetStoreBase::RenameDatabaseAsOld - could not rename %s\n",
                   companionFrom.string().c_str());
            // Put everything back so the database and its journal stay together.
            for (auto it = moved.rbegin(); it != moved.rend(); ++it)
                MoveFile(it->second, it->first);
            MoveFile(to, from);
            return OperationFailed;
        }
        moved.emplace_back(std::move(companionFrom), std::move(companionTo));
    }
    return OperationSuccess;
}

}  // namespace DraveneMIMEEngineCommon
