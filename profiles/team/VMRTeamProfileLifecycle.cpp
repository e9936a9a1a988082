// Removal of a team profile's data, the cloud-sync lock, the lifecycle operations that stop and
// clear cloud synchronisation, and the hooks that ask for one.
#include <sqlite3.h>

#include <cctype>
#include <charconv>
#include <exception>

#include "core/log/GlobalLog.h"
#include "core/sqlite/SQLiteLockedSavepoint.h"
#include "core/sqlite/SQLiteStatement.h"
#include "core/threads/WorkerQueue.h"
#include "core/text/StringConversions.h"
#include "core/types/OperationResultCode.h"
#include "profiles/engine/HeadlessProgressPresenter.h"
#include "profiles/team/ProfileDataRemoval.h"
#include "profiles/team/ProfileSpaces.h"
#include "profiles/team/VMRTeamProfile.h"
#include "streams/fs/DirectoryIterator.h"

namespace VMRAppCommon {

using namespace DraveneCommon;

namespace {

DraveneCommon::WorkerQueue& ProfileCloudSyncQueue()
{
    // Never destroyed: a job may still unwind at exit.
    static auto* queue = new DraveneCommon::WorkerQueue("ProfileCloudSyncQueue", 5);
    return *queue;
}

bool EqualsNoCase(std::string_view text, std::string_view wanted)
{
    if (text.size() != wanted.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != wanted[i])
            return false;
    return true;
}

}  // namespace

// --- lifecycle ---

int VMRTeamProfile::Initialize()
{
    std::lock_guard<std::recursive_mutex> cloud(cloudSyncMutex);
    cloudSyncStop.store(false);
    cloudSyncPending.store(false);
    return VMRProfileBase::Initialize();
}

int VMRTeamProfile::Terminate()
{
    if (status.load() == ProfileTerminated)
        return OperationSuccess;
    stopRequested.store(true);
    cloudSyncStop.store(true);
    interruptRequested.store(true);
    cancelRequested.store(true);
    std::lock_guard<std::recursive_mutex> cloud(cloudSyncMutex);
    return VMRProfileBase::Terminate();
}

bool VMRTeamProfile::RequestStop()
{
    cloudSyncPending.store(false);
    cloudSyncStop.store(true);
    return VMRProfileBase::RequestStop();
}

void VMRTeamProfile::SetSharedStoresSync(bool enable)
{
    if (enable) {
        VMRProfileBase::SetSharedStoresSync(true);
        return;
    }
    cloudSyncStop.store(true);
    std::lock_guard<std::recursive_mutex> cloud(cloudSyncMutex);
    cloudSyncStop.store(false);
    cloudSyncPending.store(false);
    VMRProfileBase::SetSharedStoresSync(false);
}

int VMRTeamProfile::CloseStores()
{
    bool schedule = false;
    int result;
    {
        std::lock_guard<std::recursive_mutex> storeLock(storeOpenMutex);
        result = VMRProfileBase::CloseStores();
        if (openCount == 0 && deferredCloudSync) {
            deferredCloudSync = false;
            schedule = true;
        }
    }
    if (schedule)
        ScheduleSyncWithCloud();
    return result;
}

void VMRTeamProfile::ReleaseStores()
{
    VMRProfileBase::ReleaseStores();
    cloudSyncRetryInvoker.reset();
    locationMap.clear();
}

int VMRTeamProfile::ReIndex(bool full)
{
    std::lock_guard<std::recursive_mutex> cloud(cloudSyncMutex);
    return VMRProfileBase::ReIndex(full);
}

int VMRTeamProfile::DoPurge(uint64_t& count)
{
    const int result = VMRProfileBase::DoPurge(count);
    auto self = std::static_pointer_cast<VMRTeamProfile>(shared_from_this());
    bool schedule = false;
    {
        std::lock_guard<std::recursive_mutex> data(dataMutex);
        schedule = cloudSyncEnabled && (count != 0 || (flags & kProfileCloudSyncPending) != 0);
    }
    if (schedule)
        self->ScheduleSyncWithCloud();
    return result;
}

// --- the cloud-sync lock and hooks ---

bool VMRTeamProfile::LockCloudSync(bool interrupt)
{
    if (interrupt)
        cloudSyncStop.store(true);
    cloudSyncMutex.lock();
    return cloudSyncStop.exchange(false);
}

void VMRTeamProfile::UnlockCloudSync()
{
    cloudSyncMutex.unlock();
}

void VMRTeamProfile::ScheduleSyncWithCloud()
{
    if (!cloudSyncEnabled)
        return;
    auto self = std::static_pointer_cast<VMRTeamProfile>(shared_from_this());
    ProfileCloudSyncQueue().Post(
        [self] {
            try {
                self->SyncWithCloud();
            } catch (...) {
                DV_LOG(LogError, "%s ERROR: Sync with cloud: An exception occurred. Please invesigate.\n");
            }
        },
        false);
}

int VMRTeamProfile::CreateProgressPresenter(std::shared_ptr<DraveneCommon::ICancelableProgressPresenter>& presenter,
                                            int kind, const std::u16string& icon, int value,
                                            std::function<bool()> cancelled)
{
    presenter = MakeDashboardProgressPresenter(GetAgentUID(), kind != 0, icon, value, std::move(cancelled));
    return presenter ? OperationSuccess : OperationFailed;
}

// --- removal ---

int VMRTeamProfile::RemoveProfileData()
{
    std::scoped_lock locks(operationMutex, profileMutex, storeOpenMutex, dataMutex);
    if (initialized)
        return OperationFailed;
    // Only the profile's own folder: a missing or odd name would otherwise point at the
    // manager's folder, which holds every profile's data, or somewhere outside it.
    int removed = 3;
    if (IsPlainFolderName(dataDirName) && dataDirectory == JoinProfileDataFolder(managerFolder, dataDirName))
        removed = RemoveProfileDataFolder(managerFolder, dataDirName);
    if (removed == 2)
        return OperationSuccess;  // logged; the rows stay, still marked for deletion
    if (removed == 3)
        DV_LOG(LogError, "%s ERROR: Profile %s has no data folder of its own; only its rows are removed\n",
               profileUID.c_str());
    DeleteProfileRows(database, agentUID, profileUID);
    return OperationSuccess;
}

int VMRTeamProfile::DeleteProfileRows(sqlite3* db, const std::string& agentUID, const std::string& profileUID)
{
    std::vector<std::string> spaceUIDs;
    {
        SQLiteLockedSavepoint savepoint(db, true);
        SQLiteStepToDone(SQLitePrepare(db,
                                       "DELETE FROM 'VMRTeamProfileManager.ProfileInfoV1' WHERE PROFILEUID=?1 AND "
                                       "AGENTUID=?2",
                                       -1, profileUID, agentUID));
        SQLiteStepToDone(SQLitePrepare(db,
                                       "DELETE FROM 'VMRTeamProfileManager.StoreInfo' WHERE PROFILEUID=?1 AND AGENTUID=?2",
                                       -1, profileUID, agentUID));
        auto select = SQLitePrepare(db,
                                    "SELECT SPACEUID FROM 'VMRTeamProfileManager.SpaceLocations' WHERE PROFILEUID=?1 "
                                    "AND AGENTUID=?2",
                                    -1, profileUID, agentUID);
        while (select && sqlite3_step(select.get()) == SQLITE_ROW) {
            std::string uid;
            SQLiteColumnText(select, 0, uid);
            spaceUIDs.push_back(uid);
        }
        select.reset();
        SQLiteStepToDone(SQLitePrepare(db,
                                       "DELETE FROM 'VMRTeamProfileManager.SpaceLocations' WHERE PROFILEUID=?1 AND "
                                       "AGENTUID=?2",
                                       -1, profileUID, agentUID));
        SQLiteStepToDone(SQLitePrepare(db,
                                       "DELETE FROM 'VMRTeamProfileManager.FolderQueryStatusV1' WHERE PROFILEUID=?1 "
                                       "AND AGENTUID=?2",
                                       -1, profileUID, agentUID));
        savepoint.End(true);
    }
    // After the location rows are gone: the space manager keeps a space that a row still names.
    if (auto spaces = GetProfileSpaces())
        for (const auto& uid : spaceUIDs)
            spaces->ReleaseSpace(uid);
    return OperationSuccess;
}

// --- the numbered meta files of a storage location ---

bool VMRTeamProfile::ParseMetaZipName(const std::string& fileName, int64_t& number)
{
    if (fileName.size() <= 7)
        return false;
    if (!EqualsNoCase(std::string_view(fileName).substr(0, 4), "meta") ||
        !EqualsNoCase(std::string_view(fileName).substr(fileName.size() - 4), ".zip"))
        return false;
    const char* begin = fileName.data() + 4;
    const char* end = fileName.data() + fileName.size() - 4;
    // "meta-0.zip" would otherwise count as the first batch.
    if (*begin < '0' || *begin > '9')
        return false;
    int64_t value = 0;
    auto [next, error] = std::from_chars(begin, end, value);
    if (error != std::errc() || next != end)
        return false;
    number = value;
    return true;
}

bool VMRTeamProfile::FindLatestMetaZipNumber(const DVFileSystem::DVPath& folder, int64_t& latest)
{
    latest = -1;
    try {
        for (const auto& entry : DVFileSystem::DVDirectoryIterator(folder)) {
            if (entry.isFolder)
                continue;
            const std::u16string& path = entry.path.path;
            const size_t slash = path.find_last_of(u"\\/");
            const std::string name =
                DraveneStringUtilities::WideToUTF8(slash == std::u16string::npos ? path : path.substr(slash + 1));
            int64_t number = 0;
            if (!ParseMetaZipName(name, number))
                continue;
            if (number > kMaxMetaZipNumber) {
                DV_LOG(LogError, "%s ERROR: FindLatestMetaZipNumber - Skipped a numbered file beyond the usable range: %s\n",
                       name.c_str());
                continue;
            }
            if (number > latest)
                latest = number;
        }
    } catch (...) {
        return false;
    }
    return true;
}

}  // namespace VMRAppCommon
