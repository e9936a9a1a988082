// The backup run's step that finds what its backup locations lost and copies it again.
#include <chrono>
#include <mutex>
#include <thread>

#include "core/text/StringConversions.h"
#include "core/types/OperationResultCode.h"
#include "core/types/StoreType.h"
#include "profiles/engine/LostItemHeal.h"
#include "profiles/engine/VMRProfileBase.h"
#include "stores/archive/ArchiveCollectionStore.h"
#include "stores/viewcache/DVViewCacheAssetStore.h"

namespace VMRAppCommon {

using namespace DraveneMIMEEngineCommon;
using DraveneCommon::OperationCancelled;
using DraveneCommon::OperationFailed;
using DraveneCommon::OperationSuccess;

namespace {

constexpr int kLostItemsUncached = 3;

}  // namespace

int VMRProfileBase::HealLostBackupItems(const std::vector<AssetStorePtr>& sources, int result)
{
    LostItemHealing healing;
    for (const auto& store : GetStores(StoreRoleBackup))
        if (auto collection = std::dynamic_pointer_cast<ArchiveCollectionStore>(store))
            healing.backups.push_back(collection);
    healing.sources = sources;
    healing.viewCache = std::dynamic_pointer_cast<DVViewCacheAssetStore>(FirstStoreOfRole(StoreRoleViewCache));
    healing.cancel = syncCancel;
    healing.logger = GetLogger();
    if (healing.backups.empty())
        return result;
    // A purge moves the cache's archives and re-points their rows: the check waits for none to
    // run, as the write-out does, and gives way to a cancel.
    std::unique_lock<std::recursive_mutex> hold(profileMutex, std::defer_lock);
    while (!hold.try_lock()) {
        if (IsRunCancelled())
            return OperationCancelled;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const LostItemOutcome outcome = HealLostItems(healing);
    if (outcome.cancelled || IsRunCancelled())
        return OperationCancelled;
    const uint64_t missing = outcome.lost + outcome.notWritten;
    if (missing > 0)
        LogLine(u"[Error] " + DraveneStringUtilities::UTF8ToWide(std::to_string(missing)) +
                    (missing == 1 ? u" item of the backup is" : u" items of the backup are") +
                    u" missing from the backup location and could not be copied again (details above).",
                true);
    if ((missing > 0 || outcome.unreadableIndex) && (result == OperationSuccess || result == kLostItemsUncached))
        return OperationFailed;
    return result;
}

}  // namespace VMRAppCommon
